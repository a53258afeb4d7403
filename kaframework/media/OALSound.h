#pragma once
// OALSound: one sound of the resource catalogue held in one audio buffer. The resource manager makes one for
// every sound and music entry from its CAF file and owns it; the sound manager binds its buffer to channels.

#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/ios/KaObject.h"

#include <cstdint>

class KaString;

class OALSound : public KaObject {
public:
    // The resource manager's sound loader: an autoreleased sound read from a full path in the bundle, or null
    // (with a log line naming the file and the reason) when the file cannot be read or decoded.
    static OALSound* createWithPath(KaString* path);

    // Reads the CAF file at path, decodes IMA4 to 16-bit samples and hands the samples to a new buffer. Answers
    // the sound, or null when the file cannot be read or decoded (logged; the caller releases the object).
    // While no audio context is current (the sound manager is not made yet, or is suspended) the samples wait,
    // and the buffer is made when the context is current again. Any thread.
    virtual OALSound* initWithPath(KaString* path);
    // Deletes the buffer (or forgets the samples still waiting for one).
    void dealloc() override;
    const char* className() const override { return "OALSound"; }

    KaNative::AudioFormat format = KaNative::AudioFormat::Mono16;
    // Bytes of samples given to the buffer.
    int32_t size = 0;
    // Sample rate in Hz.
    int32_t frequency = 0;
    // The audio buffer's name: the sound manager finds a sound's channels by it. 0 while there is none.
    uint32_t buffer = 0;
    // Set by the sound manager before each play and handed to the source; false after loading.
    bool looping = false;
};
