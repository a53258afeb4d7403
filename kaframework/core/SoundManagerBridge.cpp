/*
 * Keeps one process-wide bridge pointer without owning it: a later install replaces the former,
 * and the reset hook puts null back.
 */
#include "kaframework/core/SoundManagerBridge.h"

#include "kaframework/ios/ProcessHooks.h"

namespace KaF {
namespace {
SoundManagerBridge* bridge = nullptr;
} // namespace

void SoundManagerBridge::install(SoundManagerBridge* b) {
    bridge = b;
}

SoundManagerBridge* SoundManagerBridge::installed() {
    return bridge;
}

} // namespace KaF

PROCESS_HOOK_RESET(ProcessHook::SoundManagerBridge, [] { KaF::SoundManagerBridge::install(nullptr); })
