#pragma once
// The audio device over OpenAL Soft: the default output device, one context made current for the whole process.
// Without an output (ALSOFT_DRIVERS naming no usable driver, no sound card) open fails with one log line and every
// call does nothing.

#include "kaframework/core/platform/audio/AudioDevice.h"

#include <atomic>

namespace KaNative {

class OpenALAudioDevice : public AudioDevice {
public:
    ~OpenALAudioDevice() override;

    // OpenAL Soft and the ALSA library it may load print their own diagnostics on standard error while a device
    // opens (a dozen lines on a machine without a sound card). Unless the user set ALSOFT_LOGLEVEL, or our log is
    // at debug level, OpenAL's are switched off (ALSOFT_LOGLEVEL=0); unless the user set it, ALSA's go to our log
    // at debug level. Called before the first device opens; true when OpenAL's logging was switched off.
    static bool quietenAudioLibraries();

    bool open() override;
    State state() const override { return state_.load(); }
    void suspend() override;
    void resume() override;

    uint32_t newSource() override;
    void deleteSource(uint32_t source) override;
    void setSourcePosition(uint32_t source, float x, float y, float z) override;
    void setSourceReferenceDistance(uint32_t source, float distance) override;
    void setSourceGain(uint32_t source, float gain) override;
    void setSourceBuffer(uint32_t source, uint32_t buffer) override;
    void setSourceLooping(uint32_t source, bool looping) override;
    AudioSourceState sourceState(uint32_t source) override;
    void playSource(uint32_t source) override;
    void pauseSource(uint32_t source) override;
    void stopSource(uint32_t source) override;

    bool queueSourceBuffer(uint32_t source, uint32_t buffer) override;
    int unqueuePlayedBuffers(uint32_t source, uint32_t* out, int max) override;
    uint32_t newBuffer(AudioFormat format, const void* samples, int size, int frequency) override;
    bool deleteBuffer(uint32_t buffer) override;

private:
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::atomic<State> state_{State::Closed};
};

} // namespace KaNative
