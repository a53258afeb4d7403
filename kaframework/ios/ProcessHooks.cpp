#include "kaframework/ios/ProcessHooks.h"

#include <array>
#include <cstddef>

namespace {

// Built on first use: registrations run during static initialisation, in no fixed order.
std::array<void (*)(), static_cast<size_t>(ProcessHook::Count)>& resets() {
    static std::array<void (*)(), static_cast<size_t>(ProcessHook::Count)> table{};
    return table;
}

} // namespace

bool registerProcessHookReset(ProcessHook hook, void (*reset)()) {
    resets()[static_cast<size_t>(hook)] = reset;
    return true;
}

void resetProcessHooks() {
    for (void (*reset)() : resets()) {
        if (reset) {
            reset();
        }
    }
}

bool isProcessHookRegistered(ProcessHook hook) {
    return resets()[static_cast<size_t>(hook)] != nullptr;
}
