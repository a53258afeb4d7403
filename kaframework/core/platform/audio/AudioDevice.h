#pragma once
// The platform's audio output as the sound layer sees it: one device with one context, sources that play
// buffers, buffers that hold a copy of their samples. Names are non-zero integers, 0 is none. Errors are cleared
// after each call and otherwise ignored, so a call without an open device or a current context changes nothing
// and a query answers its default. Only this folder includes OpenAL; the sound layer's channel logic is above.

#include <cstdint>

namespace KaNative {

// How a buffer's samples are laid out: 8-bit unsigned or 16-bit signed little-endian, channels interleaved.
enum class AudioFormat { Mono8, Mono16, Stereo8, Stereo16 };

enum class AudioSourceState { Initial, Playing, Paused, Stopped };

class AudioDevice {
public:
    enum class State {
        Closed,    // not opened yet
        Current,   // open, its context current
        Suspended, // open, no context current and the context suspended
        Failed,    // the last open found no device
    };

    virtual ~AudioDevice() = default;

    // Opens the default output device and makes a context on it current. An open device is made current again.
    virtual bool open() = 0;
    virtual State state() const = 0;
    // Leaves no context current and suspends the context; every source stays where it is.
    virtual void suspend() = 0;
    // Makes the context current again and processes it: the sources go on from where they were.
    virtual void resume() = 0;

    virtual uint32_t newSource() = 0;
    virtual void deleteSource(uint32_t source) = 0;
    virtual void setSourcePosition(uint32_t source, float x, float y, float z) = 0;
    virtual void setSourceReferenceDistance(uint32_t source, float distance) = 0;
    virtual void setSourceGain(uint32_t source, float gain) = 0;
    // 0 unbinds the source's buffer.
    virtual void setSourceBuffer(uint32_t source, uint32_t buffer) = 0;
    virtual void setSourceLooping(uint32_t source, bool looping) = 0;
    virtual AudioSourceState sourceState(uint32_t source) = 0;
    virtual void playSource(uint32_t source) = 0;
    virtual void pauseSource(uint32_t source) = 0;
    virtual void stopSource(uint32_t source) = 0;

    // Streaming (movie sound): appends a buffer to the source's queue; false when it was not queued (no context,
    // or a device without queues, which then plays the movie silent).
    virtual bool queueSourceBuffer(uint32_t /*source*/, uint32_t /*buffer*/) { return false; }
    // Takes up to max played buffers off the source's queue into out; answers how many.
    virtual int unqueuePlayedBuffers(uint32_t /*source*/, uint32_t* /*out*/, int /*max*/) { return 0; }

    // A new buffer with a copy of the samples (size bytes, frequency in Hz); 0 without a current context.
    virtual uint32_t newBuffer(AudioFormat format, const void* samples, int size, int frequency) = 0;
    // False when the buffer stays: a source still holds it, or no context is current.
    virtual bool deleteBuffer(uint32_t buffer) = 0;

    // The platform's audio session has no counterpart here: other programs' audio always mixes with ours and
    // none is ever reported as playing.
    virtual bool isOtherAudioPlaying() const { return false; }

    // The installed device, else the OpenAL one. Not owned.
    static AudioDevice* shared();
    // Null goes back to the OpenAL device. Tests install an in-memory mixer.
    static void install(AudioDevice* device);
};

} // namespace KaNative
