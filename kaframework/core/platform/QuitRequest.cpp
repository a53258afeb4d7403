/*
 * One atomic flag carries the request, so several posts before a take count as one.
 */
#include "kaframework/core/platform/QuitRequest.h"

#include "kaframework/ios/ProcessHooks.h"

#include <atomic>

namespace KaNative::QuitRequest {
namespace {
std::atomic<bool> waiting{false};
} // namespace

void post() {
    waiting.store(true);
}

bool pending() {
    return waiting.load();
}

bool take() {
    // Reading and clearing in one step lets only one caller see true.
    return waiting.exchange(false);
}

} // namespace KaNative::QuitRequest

PROCESS_HOOK_RESET(ProcessHook::QuitRequest, [] { KaNative::QuitRequest::take(); })
