#pragma once
// OALSound: one sound of the resource catalogue held in one audio buffer. The resource manager makes one for
// every sound and music entry from its CAF file and owns it; the sound manager binds its buffer to channels.
// A screen's packs load many sounds that it never plays, and a buffer holds about four times the file: a sound
// reads its file again and makes its buffer when it is first about to play.

#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/ios/KaObject.h"

#include <cstdint>
#include <string>

class KaString;

class OALSound : public KaObject {
public:
    // The resource manager's sound loader: an autoreleased sound read from a full path in the bundle, or null
    // (with a log line naming the file and the reason) when the file cannot be read or decoded.
    static OALSound* createWithPath(KaString* path);

    // Reads the CAF file at path and checks that it decodes (IMA4 to 16-bit samples). Answers the sound, or null
    // when the file cannot be read or decoded (logged; the caller releases the object). Any thread.
    virtual OALSound* initWithPath(KaString* path);
    // Before the first play: reads and decodes the file again into a new buffer (a file gone since is logged, and
    // the sound stays silent). While no audio context is current (the sound manager is not made yet, or is
    // suspended) the samples wait, and the buffer is made when the context is current again. Nothing once the
    // buffer is made or asked for. Main thread.
    void prepareBuffer();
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

private:
    // The CAF file, until the buffer is asked for.
    std::string path_;
};
