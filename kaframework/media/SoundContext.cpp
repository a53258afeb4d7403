/*
 * Puts each change of the audio context and each buffer made or deleted under one mutex, so a
 * buffer is not made while the context is being suspended. Work that needs a current context is
 * parked in two lists, samples waiting for a buffer and buffers waiting to be deleted, and settled
 * right after open or resume. The functions in the unnamed namespace expect the caller to hold the
 * lock already.
 */
#include "kaframework/media/SoundContext.h"

#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/OALSound.h"

#include <algorithm>
#include <mutex>

namespace SoundContext {
namespace {

using KaNative::AudioDevice;

// The sound is a plain pointer, not a reference that keeps it alive: forget takes the entry out
// before the sound is freed.
struct Waiting {
    OALSound* sound;
    std::vector<uint8_t> samples;
};

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

// Sounds loaded while no context was current; guarded by lock().
std::vector<Waiting>& waiting() {
    static std::vector<Waiting> list;
    return list;
}

// Buffers of sounds freed while the context was suspended; guarded by lock().
std::vector<uint32_t>& doomed() {
    static std::vector<uint32_t> list;
    return list;
}

// Not owned, guarded by lock().
BufferUsers* users = nullptr;

// With the lock held and the context current.
void deleteBuffer(AudioDevice* device, uint32_t buffer) {
    // Called with the mutex held, and the mutex is not recursive: an implementation that calls
    // back into SoundContext would deadlock.
    if (users) {
        users->releaseBuffer(buffer);
    }
    if (!device->deleteBuffer(buffer)) {
        KaLog::error("The audio device kept buffer %u of a freed sound (a source still holds it): its samples stay "
                     "in memory",
                     buffer);
    }
}

void makeBuffer(AudioDevice* device, OALSound* sound, const std::vector<uint8_t>& samples) {
    // The byte count comes from the sound, not from the vector, so the sound's size must match the
    // samples when they are handed over.
    sound->buffer = device->newBuffer(sound->format, samples.data(), sound->size, sound->frequency);
    if (sound->buffer == 0) {
        KaLog::error("The audio device refused a sound of %d bytes at %d Hz", sound->size, sound->frequency);
    }
}

// Called with the lock held, once the context is current or the device is known to be missing.
void settleWaiting(AudioDevice* device) {
    std::vector<Waiting> list;
    // Both lists are emptied before the state is looked at: if the device did not become current,
    // the samples are freed on return and those sounds keep buffer 0.
    list.swap(waiting());
    std::vector<uint32_t> buffers;
    buffers.swap(doomed());
    if (device->state() != AudioDevice::State::Current) {
        return;
    }
    for (uint32_t buffer : buffers) {
        deleteBuffer(device, buffer);
    }
    for (Waiting& w : list) {
        makeBuffer(device, w.sound, w.samples);
    }
}

} // namespace

void setBufferUsers(BufferUsers* newUsers) {
    std::lock_guard<std::mutex> guard(lock());
    users = newUsers;
}

void removeBufferUsers(BufferUsers* oldUsers) {
    std::lock_guard<std::mutex> guard(lock());
    // A newer set of users may already be in place when the old one goes; it is then left alone.
    if (users == oldUsers) {
        users = nullptr;
    }
}

bool open() {
    std::lock_guard<std::mutex> guard(lock());
    AudioDevice* device = AudioDevice::shared();
    bool ok = device->open();
    settleWaiting(device);
    return ok;
}

void suspend() {
    std::lock_guard<std::mutex> guard(lock());
    AudioDevice::shared()->suspend();
}

void resume() {
    std::lock_guard<std::mutex> guard(lock());
    AudioDevice* device = AudioDevice::shared();
    device->resume();
    settleWaiting(device);
}

void upload(OALSound* sound, std::vector<uint8_t> samples) {
    std::lock_guard<std::mutex> guard(lock());
    AudioDevice* device = AudioDevice::shared();
    switch (device->state()) {
    case AudioDevice::State::Current:
        makeBuffer(device, sound, samples);
        break;
    case AudioDevice::State::Closed:
    case AudioDevice::State::Suspended:
        waiting().push_back(Waiting{sound, std::move(samples)});
        break;
    case AudioDevice::State::Failed:
        break;
    }
}

void forget(OALSound* sound) {
    std::lock_guard<std::mutex> guard(lock());
    std::vector<Waiting>& list = waiting();
    // An entry left here would make settleWaiting write a buffer name into a freed sound.
    list.erase(std::remove_if(list.begin(), list.end(), [sound](const Waiting& w) { return w.sound == sound; }),
               list.end());
    if (sound->buffer == 0) {
        return;
    }
    AudioDevice* device = AudioDevice::shared();
    if (device->state() == AudioDevice::State::Suspended) {
        // The name alone is enough for the later delete, so the sound itself can be freed now.
        doomed().push_back(sound->buffer);
    } else {
        deleteBuffer(device, sound->buffer);
    }
    sound->buffer = 0;
}

} // namespace SoundContext
