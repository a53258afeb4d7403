/*
 * Models an audio output as two maps under one mutex, sources_ and buffers_, so that tests can
 * read back what the calls did. Samples go in through newBuffer, get bound to or queued on a
 * source, and from then on only the source's state and its processed count change. No time passes
 * here: a playing source moves on only through calls such as stopSource or finish. Calls that
 * change a source reach it through find, which gives nothing unless the device is Current, while
 * the reading methods at the end go to the maps directly.
 */
#include "tests/kaframework/media/MemoryAudioDevice.h"

#include <algorithm>

namespace brixtest {

using KaNative::AudioSourceState;

bool MemoryAudioDevice::open() {
    std::lock_guard<std::mutex> guard(mutex_);
    state_ = opens ? State::Current : State::Failed;
    return opens;
}

KaNative::AudioDevice::State MemoryAudioDevice::state() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return state_;
}

// Only a Current device suspends and only a Suspended one resumes, so a resume can't bring a
// closed or failed device to life. Sources and buffers are kept meanwhile.
void MemoryAudioDevice::suspend() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (state_ == State::Current) {
        state_ = State::Suspended;
    }
}

void MemoryAudioDevice::resume() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (state_ == State::Suspended) {
        state_ = State::Current;
    }
}

// The caller must already hold mutex_: it isn't recursive, so locking here would hang. The pointer
// is for use under that same lock. Null means an unknown name or a device that isn't Current.
MemoryAudioDevice::Source* MemoryAudioDevice::find(uint32_t source) {
    if (state_ != State::Current) {
        return nullptr;
    }
    auto it = sources_.find(source);
    return it == sources_.end() ? nullptr : &it->second;
}

uint32_t MemoryAudioDevice::newSource() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (state_ != State::Current) {
        return 0;
    }
    // Sources and buffers draw names from one counter that starts at 1, so 0 stays free to mean
    // none: a source, a buffer and a source made in turn get 1, 2 and 3.
    uint32_t name = nextName_++;
    sources_[name] = Source();
    return name;
}

void MemoryAudioDevice::deleteSource(uint32_t source) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (find(source)) {
        sources_.erase(source);
    }
}

void MemoryAudioDevice::setSourcePosition(uint32_t source, float x, float y, float z) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (Source* s = find(source)) {
        s->position[0] = x;
        s->position[1] = y;
        s->position[2] = z;
    }
}

void MemoryAudioDevice::setSourceReferenceDistance(uint32_t source, float distance) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (Source* s = find(source)) {
        s->referenceDistance = distance;
    }
}

void MemoryAudioDevice::setSourceGain(uint32_t source, float gain) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (Source* s = find(source)) {
        s->gain = gain;
    }
}

void MemoryAudioDevice::setSourceBuffer(uint32_t source, uint32_t buffer) {
    std::lock_guard<std::mutex> guard(mutex_);
    Source* s = find(source);
    // As OpenAL: a playing or paused source keeps its buffer, an unknown buffer is refused.
    if (!s || s->state == AudioSourceState::Playing || s->state == AudioSourceState::Paused ||
        (buffer != 0 && buffers_.count(buffer) == 0)) {
        return;
    }
    s->buffer = buffer;
    // Unbinding also empties the queue. The count goes to 0 with it, because processed may not
    // exceed the queue's length.
    if (buffer == 0) {
        s->queued.clear();
        s->processed = 0;
    }
}

void MemoryAudioDevice::setSourceLooping(uint32_t source, bool looping) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (Source* s = find(source)) {
        s->looping = looping;
    }
}

// While the device is suspended a playing source reads as Initial; its stored state is untouched
// and shows again after resume.
AudioSourceState MemoryAudioDevice::sourceState(uint32_t source) {
    std::lock_guard<std::mutex> guard(mutex_);
    Source* s = find(source);
    return s ? s->state : AudioSourceState::Initial;
}

void MemoryAudioDevice::playSource(uint32_t source) {
    std::lock_guard<std::mutex> guard(mutex_);
    Source* s = find(source);
    if (s) {
        // A source without a buffer has nothing to play and stops at once.
        const bool hasSound = s->buffer || s->processed < s->queued.size();
        s->state = hasSound ? AudioSourceState::Playing : AudioSourceState::Stopped;
    }
}

void MemoryAudioDevice::pauseSource(uint32_t source) {
    std::lock_guard<std::mutex> guard(mutex_);
    Source* s = find(source);
    if (s && s->state == AudioSourceState::Playing) {
        s->state = AudioSourceState::Paused;
    }
}

void MemoryAudioDevice::stopSource(uint32_t source) {
    std::lock_guard<std::mutex> guard(mutex_);
    Source* s = find(source);
    if (s && s->state != AudioSourceState::Initial) {
        s->state = AudioSourceState::Stopped;
    }
    if (s) {
        // As OpenAL: a stopped source has played its whole queue.
        s->processed = s->queued.size();
    }
}

bool MemoryAudioDevice::queueSourceBuffer(uint32_t source, uint32_t buffer) {
    std::lock_guard<std::mutex> guard(mutex_);
    Source* s = find(source);
    if (!queues || !s || buffers_.count(buffer) == 0) {
        return false;
    }
    s->queued.push_back(buffer);
    return true;
}

int MemoryAudioDevice::unqueuePlayedBuffers(uint32_t source, uint32_t* out, int max) {
    std::lock_guard<std::mutex> guard(mutex_);
    Source* s = find(source);
    int n = 0;
    // Removing the front and lowering the count go together, so the rest stays aligned. With 5, 6,
    // 7 queued, 2 processed and max 1, out gets 5, leaving 6, 7 with 1 processed. out needs room
    // for max names.
    while (s && n < max && s->processed > 0) {
        out[n++] = s->queued.front();
        s->queued.erase(s->queued.begin());
        --s->processed;
    }
    return n;
}

uint32_t MemoryAudioDevice::newBuffer(KaNative::AudioFormat format, const void* samples, int size, int frequency) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (state_ != State::Current || size < 0 || frequency <= 0) {
        return 0;
    }
    uint32_t name = nextName_++;
    Buffer& b = buffers_[name];
    b.format = format;
    b.frequency = frequency;
    const uint8_t* bytes = static_cast<const uint8_t*>(samples);
    // The samples are copied, so the caller's memory may go after the call. A size of 0 still
    // makes a buffer with a name.
    b.samples.assign(bytes, bytes + size);
    return name;
}

bool MemoryAudioDevice::deleteBuffer(uint32_t buffer) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (state_ != State::Current) {
        return false;
    }
    // Played buffers count as queued until unqueuePlayedBuffers takes them off, so they block
    // deletion too.
    for (const auto& [name, s] : sources_) {
        // As OpenAL: a buffer bound to or queued on a source stays.
        if (s.buffer == buffer || std::find(s.queued.begin(), s.queued.end(), buffer) != s.queued.end()) {
            return false;
        }
    }
    return buffers_.erase(buffer) == 1;
}

// Unlike stopSource, this leaves the processed count as it was.
void MemoryAudioDevice::finish(uint32_t source) {
    std::lock_guard<std::mutex> guard(mutex_);
    Source* s = find(source);
    if (s && s->state == AudioSourceState::Playing && !s->looping) {
        s->state = AudioSourceState::Stopped;
    }
}

// Returns a copy, also while suspended; an unknown name looks like a fresh source.
MemoryAudioDevice::Source MemoryAudioDevice::source(uint32_t name) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = sources_.find(name);
    return it == sources_.end() ? Source() : it->second;
}

// The pointer outlives the lock: map entries don't move when others come or go, so it holds until
// this buffer is deleted.
const MemoryAudioDevice::Buffer* MemoryAudioDevice::buffer(uint32_t name) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = buffers_.find(name);
    return it == buffers_.end() ? nullptr : &it->second;
}

size_t MemoryAudioDevice::sourceCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sources_.size();
}

size_t MemoryAudioDevice::bufferCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return buffers_.size();
}

size_t MemoryAudioDevice::audibleQueuedBytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t bytes = 0;
    for (const auto& [name, s] : sources_) {
        if (s.state != AudioSourceState::Playing || s.gain <= 0) {
            continue;
        }
        // Starts past the played buffers. One nonzero byte makes the whole buffer count: 4096
        // bytes with a single nonzero one add 4096, all zero add none. A buffer bound with
        // setSourceBuffer isn't counted.
        for (size_t i = s.processed; i < s.queued.size(); ++i) {
            auto b = buffers_.find(s.queued[i]);
            if (b != buffers_.end() &&
                std::any_of(b->second.samples.begin(), b->second.samples.end(), [](uint8_t v) { return v != 0; })) {
                bytes += b->second.samples.size();
            }
        }
    }
    return bytes;
}

} // namespace brixtest
