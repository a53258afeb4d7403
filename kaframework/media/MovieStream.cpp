/*
 * Keeps a download's bytes in one growing vector behind a mutex, with a condition variable to wake
 * readers. Bytes are only added and each flag only goes from false to true, so a position once
 * readable stays readable until the stream is stopped. Writers change state under the lock and
 * notify after releasing it, so a woken reader does not run straight into a held mutex.
 */
#include "kaframework/media/MovieStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace media {
namespace {

// A waiting reader looks at its cancel flag this often: the flag is set by a thread that cannot notify us.
constexpr std::chrono::milliseconds kMovieStreamPoll{50};

} // namespace

bool MovieStream::append(const char* bytes, size_t size) {
    {
        std::lock_guard lock(mutex_);
        // The subtraction cannot wrap, as the bytes held never exceed the bound. With a bound of
        // 10 and 8 held, 3 more are refused whole and 2 fit.
        if (stopped_ || finished_ || size > maxBytes_ - bytes_.size()) {
            return false;
        }
        bytes_.insert(bytes_.end(), bytes, bytes + size);
    }
    arrived_.notify_all();
    return true;
}

void MovieStream::finish(bool complete) {
    {
        std::lock_guard lock(mutex_);
        // The first call decides: a later one cannot turn a failed download into a complete one.
        if (finished_) {
            return;
        }
        finished_ = true;
        complete_ = complete;
    }
    arrived_.notify_all();
}

void MovieStream::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    arrived_.notify_all();
}

int64_t MovieStream::read(int64_t position, uint8_t* out, size_t size, const std::atomic<bool>* cancel) {
    if (position < 0) {
        return -1;
    }
    std::unique_lock lock(mutex_);
    while (!givenUp(cancel) && !finished_ && static_cast<uint64_t>(position) >= bytes_.size()) {
        arrived_.wait_for(lock, kMovieStreamPoll);
    }
    // Tested before the bytes, so a stopped reader gets -1 even where data is there.
    if (givenUp(cancel)) {
        return -1;
    }
    if (static_cast<uint64_t>(position) >= bytes_.size()) {
        return complete_ ? 0 : -1;
    }
    // May be a short read: position 90 of 100 received, asked for 64, gives 10.
    const size_t n = std::min(size, bytes_.size() - static_cast<size_t>(position));
    std::memcpy(out, bytes_.data() + position, n);
    return static_cast<int64_t>(n);
}

int64_t MovieStream::size() const {
    std::lock_guard lock(mutex_);
    return finished_ && complete_ && !stopped_ ? static_cast<int64_t>(bytes_.size()) : -1;
}

size_t MovieStream::received() const {
    std::lock_guard lock(mutex_);
    return bytes_.size();
}

bool MovieStream::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool MovieStream::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool MovieStream::complete() const {
    std::lock_guard lock(mutex_);
    return finished_ && complete_;
}

} // namespace media
