#include "kaframework/core/platform/audio/AudioDevice.h"

#include "kaframework/core/platform/audio/OpenALAudioDevice.h"
#include "kaframework/ios/ProcessHooks.h"

#include <atomic>

namespace KaNative {
namespace {
std::atomic<AudioDevice*> installed{nullptr};
} // namespace

AudioDevice* AudioDevice::shared() {
    if (AudioDevice* device = installed.load()) {
        return device;
    }
    // Made on first use and kept for the process: the context outlives every sound and manager.
    static OpenALAudioDevice openAL;
    return &openAL;
}

void AudioDevice::install(AudioDevice* device) {
    installed.store(device);
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::AudioOutput, [] { KaNative::AudioDevice::install(nullptr); })
