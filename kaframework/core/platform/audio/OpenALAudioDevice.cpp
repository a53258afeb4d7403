/*
 * Drives one OpenAL device and one context, which source and buffer calls then work on through
 * OpenAL's current context rather than through a handle. A caller opens the device first; suspend
 * and resume then take the context away and bring it back without closing anything. state_ follows
 * these steps, and newBuffer and deleteBuffer refuse to work unless it is Current. The other calls
 * go straight to OpenAL, then either clear its error or turn it into their answer.
 */
#include "kaframework/core/platform/audio/OpenALAudioDevice.h"

#include "kaframework/ios/KaLog.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace KaNative {
namespace {

ALCdevice* alDevice(void* device) {
    return static_cast<ALCdevice*>(device);
}

ALCcontext* alContext(void* context) {
    return static_cast<ALCcontext*>(context);
}

// The answer is of no use to the callers: a failed call simply changed nothing.
void clearError() {
    // OpenAL keeps the first error until it is read. Left standing, it would be taken for a
    // failure of the next call that judges itself by alGetError, such as queueSourceBuffer or
    // newBuffer.
    alGetError();
}

ALenum alFormat(AudioFormat format) {
    switch (format) {
    case AudioFormat::Mono8:
        return AL_FORMAT_MONO8;
    case AudioFormat::Stereo8:
        return AL_FORMAT_STEREO8;
    case AudioFormat::Stereo16:
        return AL_FORMAT_STEREO16;
    // Mono16 leaves the switch for the final return, so a value outside the enumeration is also
    // treated as 16-bit mono.
    case AudioFormat::Mono16:
        break;
    }
    return AL_FORMAT_MONO16;
}

// ALSA's error handler type (alsa/error.h), spelled out: the library is OpenAL's to load, not a dependency of ours.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void alsaToLog(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (err != 0) {
        // The code may come as a negative errno, and strerror wants it positive: -2 is looked up
        // as 2, "No such file or directory".
        KaLog::debug("ALSA: %s (%s: %s)", text, function ? function : "?", std::strerror(err < 0 ? -err : err));
    } else {
        KaLog::debug("ALSA: %s (%s)", text, function ? function : "?");
    }
}

// The ALSA library OpenAL would load, with our handler for its messages; nothing when it is not installed.
void sendAlsaMessagesToLog() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) {
        return;
    }
    // Kept open for the process: the handler must outlive every use of the library.
    auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) {
        set(alsaToLog);
    }
}

} // namespace

// The work is done once per process, and later calls repeat the first answer. That answer concerns
// OpenAL's logging alone: with our log at debug level it is false, although ALSA's messages have
// been redirected.
bool OpenALAudioDevice::quietenAudioLibraries() {
    static std::once_flag once;
    static bool quietened = false;
    std::call_once(once, [] {
        // The user's own setting asks for the libraries' diagnostics as they print them.
        if (std::getenv("ALSOFT_LOGLEVEL")) {
            return;
        }
        sendAlsaMessagesToLog();
        if (!KaLog::isEnabled(KaLog::Level::Debug)) {
            quietened = ::setenv("ALSOFT_LOGLEVEL", "0", 0) == 0;
        }
    });
    return quietened;
}

OpenALAudioDevice::~OpenALAudioDevice() {
    // The context must go before the device, because OpenAL does not close a device that still has
    // contexts; and it must not be current when it is destroyed.
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(alContext(context_));
    }
    if (device_) {
        alcCloseDevice(alDevice(device_));
    }
}

bool OpenALAudioDevice::open() {
    // Already open: the existing context is reused, so source and buffer names handed out earlier
    // stay valid.
    if (device_ && context_) {
        resume();
        return true;
    }
    // Device and context are made separately, so a retry picks up where the last attempt stopped:
    // after a failed alcOpenDevice it asks for the device again, after a failed alcCreateContext
    // it keeps the device and asks only for the context.
    if (!device_) {
        quietenAudioLibraries();
        device_ = alcOpenDevice(nullptr);
    }
    if (device_ && !context_) {
        context_ = alcCreateContext(alDevice(device_), nullptr);
    }
    if (!device_ || !context_ || alcMakeContextCurrent(alContext(context_)) != ALC_TRUE) {
        KaLog::warning("No audio output could be opened (%s): the game runs silent",
                       device_ ? "no context on the device" : "no device");
        state_ = State::Failed;
        return false;
    }
    clearError();
    state_ = State::Current;
    return true;
}

void OpenALAudioDevice::suspend() {
    // With no context the state is left alone, so Closed or Failed is not overwritten by
    // Suspended.
    if (!context_) {
        return;
    }
    alcMakeContextCurrent(nullptr);
    alcSuspendContext(alContext(context_));
    state_ = State::Suspended;
}

void OpenALAudioDevice::resume() {
    // Resuming never opens anything: after a failed open that left no context, the state remains
    // Failed.
    if (!context_) {
        return;
    }
    alcMakeContextCurrent(alContext(context_));
    alcProcessContext(alContext(context_));
    clearError();
    state_ = State::Current;
}

uint32_t OpenALAudioDevice::newSource() {
    // Starts at 0, so a call that generates nothing answers 0, the name for none.
    ALuint source = 0;
    alGenSources(1, &source);
    clearError();
    return source;
}

void OpenALAudioDevice::deleteSource(uint32_t source) {
    ALuint name = source;
    alDeleteSources(1, &name);
    clearError();
}

void OpenALAudioDevice::setSourcePosition(uint32_t source, float x, float y, float z) {
    const ALfloat position[3] = {x, y, z};
    alSourcefv(source, AL_POSITION, position);
    clearError();
}

void OpenALAudioDevice::setSourceReferenceDistance(uint32_t source, float distance) {
    alSourcef(source, AL_REFERENCE_DISTANCE, distance);
    clearError();
}

void OpenALAudioDevice::setSourceGain(uint32_t source, float gain) {
    alSourcef(source, AL_GAIN, gain);
    clearError();
}

void OpenALAudioDevice::setSourceBuffer(uint32_t source, uint32_t buffer) {
    // OpenAL refuses to change the buffer of a playing or paused source, and that error is dropped
    // here, so stop the source first. On a stopped source, 0 also empties its queue.
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    clearError();
}

void OpenALAudioDevice::setSourceLooping(uint32_t source, bool looping) {
    alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    clearError();
}

AudioSourceState OpenALAudioDevice::sourceState(uint32_t source) {
    // Preset so that a failed query, for example on an unknown source name, reads as Initial.
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    clearError();
    switch (state) {
    case AL_PLAYING:
        return AudioSourceState::Playing;
    case AL_PAUSED:
        return AudioSourceState::Paused;
    case AL_STOPPED:
        return AudioSourceState::Stopped;
    default:
        return AudioSourceState::Initial;
    }
}

void OpenALAudioDevice::playSource(uint32_t source) {
    // A paused source goes on from its position, while one that is already playing starts again
    // from the beginning.
    alSourcePlay(source);
    clearError();
}

bool OpenALAudioDevice::queueSourceBuffer(uint32_t source, uint32_t buffer) {
    ALuint name = buffer;
    alSourceQueueBuffers(source, 1, &name);
    // The error is the answer here, and reading it also clears it for the next call.
    return alGetError() == AL_NO_ERROR;
}

// Out must have room for max names. It is written only after OpenAL has released the buffers, so
// an answer of 0 leaves it untouched.
int OpenALAudioDevice::unqueuePlayedBuffers(uint32_t source, uint32_t* out, int max) {
    ALint played = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &played);
    if (alGetError() != AL_NO_ERROR || played <= 0 || max <= 0) {
        return 0;
    }
    // OpenAL rejects a request for more buffers than have been played, so the smaller number is
    // taken: 3 played with max 2 gives 2, and the third waits for the next call.
    const int count = played < max ? played : max;
    std::vector<ALuint> names(static_cast<size_t>(count));
    alSourceUnqueueBuffers(source, count, names.data());
    if (alGetError() != AL_NO_ERROR) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = names[static_cast<size_t>(i)];
    }
    return count;
}

void OpenALAudioDevice::pauseSource(uint32_t source) {
    alSourcePause(source);
    clearError();
}

void OpenALAudioDevice::stopSource(uint32_t source) {
    // Stopping marks the queued buffers as played, so unqueuePlayedBuffers can then take them all
    // back.
    alSourceStop(source);
    clearError();
}

uint32_t OpenALAudioDevice::newBuffer(AudioFormat format, const void* samples, int size, int frequency) {
    if (state_ != State::Current) {
        return 0;
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR || buffer == 0) {
        return 0;
    }
    // OpenAL copies the samples, so the caller may free them afterwards. The size must be whole
    // sample frames: a Stereo16 frame is 4 bytes, so 4098 bytes are rejected.
    alBufferData(buffer, alFormat(format), samples, size, frequency);
    if (alGetError() != AL_NO_ERROR) {
        // A buffer that got no samples is given back, so a failure leaks no name.
        alDeleteBuffers(1, &buffer);
        clearError();
        return 0;
    }
    return buffer;
}

bool OpenALAudioDevice::deleteBuffer(uint32_t buffer) {
    if (state_ != State::Current) {
        return false;
    }
    ALuint name = buffer;
    alDeleteBuffers(1, &name);
    // OpenAL refuses to delete a buffer that is attached to a source or still in its queue. On
    // false the buffer still exists and the caller keeps its name for a later try.
    return alGetError() == AL_NO_ERROR;
}

} // namespace KaNative
