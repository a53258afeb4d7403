#include "kaframework/core/SoundManagerBridge.h"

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
