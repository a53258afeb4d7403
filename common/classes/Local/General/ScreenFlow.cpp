/*
 * Holds the installed flow as a borrowed pointer, null until install and replaced by each later
 * call.
 */
#include "common/classes/Local/General/ScreenFlow.h"

#include "kaframework/ios/ProcessHooks.h"

namespace {

ScreenFlow* installedFlow = nullptr;

} // namespace

void ScreenFlow::install(ScreenFlow* flow) {
    installedFlow = flow;
}

ScreenFlow* ScreenFlow::installed() {
    return installedFlow;
}

PROCESS_HOOK_RESET(ProcessHook::ScreenFlow, [] { installedFlow = nullptr; })
