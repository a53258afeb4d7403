#include "kaframework/media/SoundMgrImpl.h"

#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/OALSound.h"
#include "kaframework/media/SoundContext.h"

#include <algorithm>

bool FEW_SOUND_SOURCES = false;

namespace {

using KaNative::AudioDevice;
using KaNative::AudioSourceState;

constexpr int FEW_CHANNELS = 20;
constexpr int MANY_CHANNELS = 36;

AudioDevice* device() {
    return AudioDevice::shared();
}

} // namespace

SoundMgrImpl* SoundMgrImpl::init() {
    channels.assign(FEW_SOUND_SOURCES ? FEW_CHANNELS : MANY_CHANNELS, Channel());
    suspended = false;
    // The platform's audio session (ambient, mixing with other programs) has no counterpart: only the output
    // itself can be missing.
    // The output says once that the game runs silent.
    unavailable = !SoundContext::open();
    if (unavailable) {
        return this;
    }
    for (Channel& c : channels) {
        c.source = device()->newSource();
        device()->setSourcePosition(c.source, SOURCE_X, SOURCE_Y, SOURCE_Z);
        device()->setSourceReferenceDistance(c.source, REFERENCE_DISTANCE);
    }
    SoundContext::setBufferUsers(this);
    return this;
}

void SoundMgrImpl::dealloc() {
    if (!unavailable) {
        SoundContext::removeBufferUsers(this);
        for (Channel& c : channels) {
            device()->deleteSource(c.source);
        }
    }
    KaObject::dealloc();
}

bool SoundMgrImpl::isExternalAudioPlaying() {
    return device()->isOtherAudioPlaying();
}

int SoundMgrImpl::channelCount() const {
    // The flag may change after the channels were made: never run past them.
    return std::min(FEW_SOUND_SOURCES ? FEW_CHANNELS : MANY_CHANNELS, int(channels.size()));
}

bool SoundMgrImpl::isPlaying(int i) const {
    return device()->sourceState(channels[i].source) == AudioSourceState::Playing;
}

void SoundMgrImpl::playMusic(OALSound* sound, float volume) {
    if (suspended || unavailable || isPlaying(MUSIC_CHANNEL)) {
        return;
    }
    // Music waits while another program plays audio.
    if (isExternalAudioPlaying() || !sound) {
        return;
    }
    sound->prepareBuffer();
    if (sound->buffer == 0) {
        return;
    }
    sound->looping = true;
    Channel& c = channels[MUSIC_CHANNEL];
    if (c.buffer != 0) {
        device()->stopSource(c.source);
    }
    c.buffer = sound->buffer;
    c.volume = volume;
    device()->setSourceBuffer(c.source, c.buffer);
    device()->setSourceLooping(c.source, true);
    device()->setSourceGain(c.source, volume);
    playChannel(MUSIC_CHANNEL);
}

void SoundMgrImpl::playEffect(OALSound* sound, int loop, float volume) {
    if (suspended || !sound) {
        return;
    }
    sound->looping = loop > 0 || loop == -1;
    if (unavailable) {
        return;
    }
    sound->prepareBuffer();
    // A sound without a buffer would match every free channel below.
    if (sound->buffer == 0) {
        return;
    }
    int n = channelCount();
    int chosen = -1;
    // A channel that played this very sound to its end keeps its buffer.
    for (int i = 1; i < n && chosen < 0; ++i) {
        if (channels[i].buffer == sound->buffer &&
            device()->sourceState(channels[i].source) == AudioSourceState::Stopped) {
            chosen = i;
        }
    }
    bool bind = chosen < 0;
    for (int i = 1; i < n && chosen < 0; ++i) {
        if (channels[i].buffer == 0) {
            chosen = i;
        }
    }
    // Else one that finished another sound; a playing or paused sound is never cut off.
    for (int i = 1; i < n && chosen < 0; ++i) {
        if (device()->sourceState(channels[i].source) == AudioSourceState::Stopped) {
            chosen = i;
        }
    }
    if (chosen < 0) {
        return;
    }
    Channel& c = channels[chosen];
    if (bind) {
        c.buffer = sound->buffer;
        device()->setSourceBuffer(c.source, c.buffer);
    }
    c.volume = volume;
    device()->setSourceLooping(c.source, sound->looping);
    device()->setSourceGain(c.source, volume);
    playChannel(chosen);
}

int SoundMgrImpl::stopSound(const OALSound* sound, int count) {
    int stopped = 0;
    if (suspended || unavailable || !sound || sound->buffer == 0) {
        return stopped;
    }
    int n = channelCount();
    for (int i = 0; i < n && (count < 0 || stopped < count); ++i) {
        if (channels[i].buffer == sound->buffer && isPlaying(i)) {
            stopChannel(i);
            ++stopped;
        }
    }
    return stopped;
}

void SoundMgrImpl::setVolume(const OALSound* sound, float volume) {
    if (unavailable || !sound || sound->buffer == 0) {
        return;
    }
    int n = channelCount();
    for (int i = 0; i < n; ++i) {
        if (channels[i].buffer == sound->buffer && isPlaying(i)) {
            channels[i].volume = volume;
            device()->setSourceGain(channels[i].source, volume);
        }
    }
}

void SoundMgrImpl::pauseAll() {
    if (suspended || unavailable) {
        return;
    }
    int n = channelCount();
    for (int i = 0; i < n; ++i) {
        if (isPlaying(i)) {
            device()->pauseSource(channels[i].source);
        }
    }
}

void SoundMgrImpl::unpauseAll() {
    if (suspended || unavailable) {
        return;
    }
    int n = channelCount();
    for (int i = 0; i < n; ++i) {
        if (device()->sourceState(channels[i].source) == AudioSourceState::Paused) {
            device()->playSource(channels[i].source);
        }
    }
}

void SoundMgrImpl::suspend() {
    if (suspended || unavailable) {
        return;
    }
    suspended = true;
    SoundContext::suspend();
}

void SoundMgrImpl::resume() {
    if (!suspended || unavailable) {
        return;
    }
    suspended = false;
    SoundContext::resume();
    // The music stays silent while another program plays; the next music play or toggle starts it again.
    if (isExternalAudioPlaying()) {
        stopChannel(MUSIC_CHANNEL);
    }
}

void SoundMgrImpl::releaseBuffer(uint32_t buffer) {
    // Every channel that was made, whatever the flag says now, and whether or not the context was suspended: the
    // deletion comes only with the context current.
    for (Channel& c : channels) {
        if (buffer != 0 && c.buffer == buffer) {
            device()->stopSource(c.source);
            device()->setSourceBuffer(c.source, 0);
            c.buffer = 0;
        }
    }
}

void SoundMgrImpl::playChannel(int i) {
    if (suspended || unavailable) {
        return;
    }
    device()->playSource(channels[i].source);
}

void SoundMgrImpl::stopChannel(int i) {
    if (suspended || unavailable || channels[i].buffer == 0) {
        return;
    }
    device()->stopSource(channels[i].source);
    device()->setSourceBuffer(channels[i].source, 0);
    channels[i].buffer = 0;
}

PROCESS_HOOK_RESET(ProcessHook::FewSoundSources, [] { FEW_SOUND_SOURCES = false; })
