#pragma once
// MovieStream: the bytes of a movie as they arrive from the network, for a decoder on another thread. The
// download appends them (on the network thread) and says when it is over; the decoder reads and seeks within what
// has come, waiting for bytes not there yet until they come, the download ends or the reader gives up. Everything
// kept is bounded by the size given at creation. Shared by the download and the player (std::shared_ptr).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace media {

class MovieStream {
public:
    explicit MovieStream(size_t maxBytes) : maxBytes_(maxBytes) {}

    // Download side. False over the bound, or once the reader has stopped: the download then stops.
    bool append(const char* bytes, size_t size);
    // The download is over: complete when every byte came (a later read past them is the end of the movie).
    void finish(bool complete);

    // Reader side. Copies up to size bytes from position into out, waiting until some are there: the count, 0 at
    // the end of a complete download, -1 when it failed or the reader was stopped (by stop() or cancel).
    int64_t read(int64_t position, uint8_t* out, size_t size, const std::atomic<bool>* cancel);
    // The whole size once every byte came; -1 while the download runs, after a failure or a stop.
    int64_t size() const;
    // Wakes every waiting read with -1 and refuses further bytes.
    void stop();

    size_t received() const;
    // stop() was called: the download may end.
    bool stopped() const;
    bool finished() const;
    bool complete() const;
    size_t maxBytes() const { return maxBytes_; }

private:
    // Whether a waiting reader should give up.
    bool givenUp(const std::atomic<bool>* cancel) const { return stopped_ || (cancel && cancel->load()); }

    const size_t maxBytes_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<uint8_t> bytes_;
    bool finished_ = false;
    bool complete_ = false;
    bool stopped_ = false;
};

} // namespace media
