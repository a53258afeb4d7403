/*
 * One process-wide pointer holds the focus, and setting it replaces the former receiver without
 * telling it.
 */
#include "kaframework/core/platform/TextInput.h"

#include "kaframework/ios/ProcessHooks.h"

namespace KaNative::TextInput {

namespace {

TextInputReceiver*& focusHolder() {
    static TextInputReceiver* receiver = nullptr;
    return receiver;
}

} // namespace

TextInputReceiver* focused() {
    return focusHolder();
}

void setFocus(TextInputReceiver* receiver) {
    focusHolder() = receiver;
}

void resign(TextInputReceiver* receiver) {
    // A receiver that resigns late must not take the focus from the one that followed it.
    if (focusHolder() == receiver) {
        focusHolder() = nullptr;
    }
}

} // namespace KaNative::TextInput

PROCESS_HOOK_RESET(ProcessHook::TextInputFocus, [] { KaNative::TextInput::setFocus(nullptr); })
