#pragma once
// An in-memory mixer standing in for the audio output: it keeps each source's state (initial, playing, paused,
// stopped), binding, gain and looping, and each buffer's samples, and plays nothing. A source stops at the end of
// its buffer only when the test says so (finish), so channel tests are deterministic. Like the real output,
// nothing happens to a source without a current context. Tests install it with KaNative::AudioDevice::install.

#include "kaframework/core/platform/audio/AudioDevice.h"

#include <map>
#include <mutex>
#include <vector>

namespace brixtest {

class MemoryAudioDevice : public KaNative::AudioDevice {
public:
    struct Source {
        KaNative::AudioSourceState state = KaNative::AudioSourceState::Initial;
        uint32_t buffer = 0;
        float gain = 1.0f;
        bool looping = false;
        float position[3] = {0, 0, 0};
        float referenceDistance = 1.0f;
        // Streaming: the queued buffers in order, and how many at the front were played.
        std::vector<uint32_t> queued;
        size_t processed = 0;
    };
    struct Buffer {
        KaNative::AudioFormat format = KaNative::AudioFormat::Mono16;
        int frequency = 0;
        std::vector<uint8_t> samples;
    };

    bool open() override;
    State state() const override;
    void suspend() override;
    void resume() override;

    uint32_t newSource() override;
    void deleteSource(uint32_t source) override;
    void setSourcePosition(uint32_t source, float x, float y, float z) override;
    void setSourceReferenceDistance(uint32_t source, float distance) override;
    void setSourceGain(uint32_t source, float gain) override;
    void setSourceBuffer(uint32_t source, uint32_t buffer) override;
    void setSourceLooping(uint32_t source, bool looping) override;
    KaNative::AudioSourceState sourceState(uint32_t source) override;
    void playSource(uint32_t source) override;
    void pauseSource(uint32_t source) override;
    void stopSource(uint32_t source) override;

    uint32_t newBuffer(KaNative::AudioFormat format, const void* samples, int size, int frequency) override;
    bool deleteBuffer(uint32_t buffer) override;
    // Only with queues on (as a device without queues, the default refuses).
    bool queueSourceBuffer(uint32_t source, uint32_t buffer) override;
    int unqueuePlayedBuffers(uint32_t source, uint32_t* out, int max) override;

    bool isOtherAudioPlaying() const override { return otherAudioPlaying; }

    // A playing, non-looping source reaches the end of its buffer.
    void finish(uint32_t source);

    // What a test sets up.
    bool opens = true;
    bool otherAudioPlaying = false;
    // Sources take queued buffers (movie sound); nothing queued is ever played until the source stops.
    bool queues = false;

    // What a test reads.
    Source source(uint32_t name) const;
    const Buffer* buffer(uint32_t name) const;
    size_t sourceCount() const;
    size_t bufferCount() const;
    // What the output would mix now: the bytes of sound queued on playing sources whose gain is above 0 that are
    // not all zero.
    size_t audibleQueuedBytes() const;

private:
    Source* find(uint32_t source);

    mutable std::mutex mutex_;
    State state_ = State::Closed;
    uint32_t nextName_ = 1;
    std::map<uint32_t, Source> sources_;
    std::map<uint32_t, Buffer> buffers_;
};

} // namespace brixtest
