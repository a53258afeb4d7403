#include "kaframework/media/MoviePlayer.h"

#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/Threads.h"
#include "kaframework/media/MovieStream.h"
#include "kaframework/visual/render/Texture2D.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace media {
namespace {

// Runs of samples waiting for the device, and buffers queued on it: a second or two of sound either way.
constexpr size_t kMovieSoundsAhead = 64;
constexpr int kMovieQueuedBuffers = 48;
// A stalled stream plays on once this much more has come (or its download is over), not at every few bytes.
constexpr size_t kMovieRebufferBytes = 256 * 1024;

} // namespace

struct MoviePlayer::Decoding {
    explicit Decoding(const Options& options) : picturesAhead(options.picturesAhead), decoder(options.limits) {
        decoder.setSoundWanted(options.sound);
        decoder.setCancelFlag(&stopping);
    }
    // What the opened decoder says of its movie, kept for the main thread.
    void noteOpened(bool opened);
    // The worker's loop: opens, then decodes while there is room ahead, until the end or a stop.
    void loop(const Opener& open);
    // Decodes one step into the queues; false at the end.
    bool step();

    const int picturesAhead;
    MovieDecoder decoder;
    mutable std::mutex mutex;
    std::condition_variable room;
    std::deque<MovieFrame> pictures;
    // Pixel buffers of pictures already shown, for the next pictures: a movie's pictures all have one size, and a
    // fresh buffer each time cost its zeroing and a fresh mapping of its pages.
    std::vector<std::vector<uint8_t>> spareBuffers;
    std::deque<MovieSound> sounds;
    bool decodeEnded = false;
    // Also the decoder's cancel flag: a stop interrupts an open or a read in progress.
    std::atomic<bool> stopping{false};
    // The worker has opened the movie (or failed to); the facts below it wrote under the mutex.
    bool openDone = false;
    bool openOk = false;
    Facts openedFacts;
    bool firstPicture = false;
};

MoviePlayer::MoviePlayer() : MoviePlayer(Options{}) {}

MoviePlayer::MoviePlayer(Options options) : options_(options), decoding_(std::make_shared<Decoding>(options)) {}

MoviePlayer::~MoviePlayer() {
    stopWorker();
    freeSound();
    if (texture_) {
        texture_->pixels = nullptr;
        releaseAndNull(texture_);
    }
}

bool MoviePlayer::openFile(const std::string& path) {
    return start([path](MovieDecoder& decoder) { return decoder.openFile(path); });
}

bool MoviePlayer::openBytes(const uint8_t* data, size_t size) {
    if (size > options_.limits.maxFileBytes) {
        // Refused on its size alone, which the decoder says in its line; the bytes are never read.
        return start([size](MovieDecoder& decoder) { return decoder.openBytes(nullptr, size); });
    }
    return openBytes(std::vector<uint8_t>(data, data + size));
}

bool MoviePlayer::openBytes(std::vector<uint8_t>&& bytes) {
    auto held = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    return start([held](MovieDecoder& decoder) { return decoder.openBytes(std::move(*held)); });
}

bool MoviePlayer::openStream(std::shared_ptr<MovieStream> stream, const std::string& name) {
    if (!options_.threaded && !started_ && stream) {
        // In place the open would wait for bytes on this thread: it waits for the whole download instead.
        stream_ = std::move(stream);
        streamName_ = name;
        return true;
    }
    stream_ = stream;
    return start([stream, name](MovieDecoder& decoder) { return decoder.openStream(stream, name); });
}

bool MoviePlayer::start(Opener open) {
    if (started_) {
        KaLog::error("A movie player plays one movie; the second is not opened");
        return false;
    }
    started_ = true;
    Decoding& d = *decoding_;
    if (options_.threaded) {
        // Opening reads and probes the container: never on the frame loop's thread. The worker holds the decoding
        // state, so that the player may go without waiting for it.
        worker_ = std::thread([held = decoding_, open = std::move(open)] { held->loop(open); });
        return true;
    }
    d.noteOpened(open(d.decoder));
    takeOpened();
    // In place, the first picture is decoded at once: a movie without one is unplayable from the start.
    while (loading()) {
        d.step();
    }
    std::lock_guard lock(d.mutex);
    if (d.decodeEnded && !d.firstPicture) {
        ended_ = true;
        failed_ = true;
        return false;
    }
    return true;
}

void MoviePlayer::Decoding::noteOpened(bool opened) {
    std::lock_guard lock(mutex);
    openDone = true;
    openOk = opened;
    if (!opened) {
        decodeEnded = true;
        return;
    }
    openedFacts.width = decoder.width();
    openedFacts.height = decoder.height();
    openedFacts.frameStep = decoder.frameRate() > 0 ? 1.0 / decoder.frameRate() : 0;
    openedFacts.duration = decoder.duration();
}

void MoviePlayer::takeOpened() {
    if (opened_) {
        return;
    }
    std::lock_guard lock(decoding_->mutex);
    if (!decoding_->openDone) {
        return;
    }
    opened_ = true;
    facts_ = decoding_->openedFacts;
}

bool MoviePlayer::loading() const {
    if (!started_ && stream_) {
        return true;
    }
    if (!started_ || ended_) {
        return false;
    }
    std::lock_guard lock(decoding_->mutex);
    return !decoding_->openDone || (!decoding_->firstPicture && !decoding_->decodeEnded);
}

bool MoviePlayer::hasPicture() const {
    std::lock_guard lock(decoding_->mutex);
    return decoding_->firstPicture;
}

bool MoviePlayer::unplayable() const {
    if (!started_) {
        return false;
    }
    std::lock_guard lock(decoding_->mutex);
    return decoding_->openDone && decoding_->decodeEnded && !decoding_->firstPicture;
}

void MoviePlayer::Decoding::loop(const Opener& open) {
    const bool opened = !stopping && open(decoder);
    noteOpened(opened);
    if (!opened) {
        return;
    }
    while (true) {
        {
            std::unique_lock lock(mutex);
            // Sound alone does not hold the worker up before a picture comes: the oldest is dropped instead.
            room.wait(lock, [this] {
                return stopping || (pictures.size() < static_cast<size_t>(picturesAhead) &&
                                    (sounds.size() < kMovieSoundsAhead || pictures.empty()));
            });
            if (stopping) {
                return;
            }
        }
        if (!step()) {
            return;
        }
    }
}

bool MoviePlayer::Decoding::step() {
    MovieFrame frame;
    {
        std::lock_guard lock(mutex);
        if (!spareBuffers.empty()) {
            frame.rgba = std::move(spareBuffers.back());
            spareBuffers.pop_back();
        }
    }
    MovieSound sound;
    const MovieDecoder::Step got = decoder.next(frame, sound);
    std::lock_guard lock(mutex);
    if (got != MovieDecoder::Step::Picture && !frame.rgba.empty()) {
        spareBuffers.push_back(std::move(frame.rgba));
    }
    switch (got) {
    case MovieDecoder::Step::Picture:
        pictures.push_back(std::move(frame));
        firstPicture = true;
        return true;
    case MovieDecoder::Step::Sound:
        sounds.push_back(std::move(sound));
        if (sounds.size() > kMovieSoundsAhead) {
            sounds.pop_front();
        }
        return true;
    case MovieDecoder::Step::End:
        break;
    }
    decodeEnded = true;
    return false;
}

void MoviePlayer::stopWorker() {
    {
        std::lock_guard lock(decoding_->mutex);
        decoding_->stopping = true;
    }
    if (stream_) {
        // A read waiting for the network gives up at once.
        stream_->stop();
    }
    decoding_->room.notify_all();
    // The worker ends within one decoding step of its own, holding what it uses: it is joined elsewhere.
    KaNative::Threads::joinLater(std::move(worker_));
}

void MoviePlayer::poll() {
    if (!started_ && stream_ && stream_->finished()) {
        std::shared_ptr<MovieStream> stream = stream_;
        start([stream, name = streamName_](MovieDecoder& decoder) { return decoder.openStream(stream, name); });
    }
}

void MoviePlayer::update(float dt) {
    poll();
    if (!started_ || ended_) {
        return;
    }
    takeOpened();
    // The clock waits for the first picture: a slow open or download starts the movie late, never skipped ahead.
    checkBuffering();
    if (!paused_ && !buffering_ && dt > 0 && hasPicture()) {
        clock_ += dt;
    }
    if (!options_.threaded) {
        // In place: decode until a picture beyond the clock waits (or the movie ends).
        Decoding& d = *decoding_;
        while (true) {
            {
                std::lock_guard lock(d.mutex);
                if (d.decodeEnded || (!d.pictures.empty() && d.pictures.back().pts > clock_)) {
                    break;
                }
            }
            d.step();
        }
    }
    takeDuePicture();
    checkBuffering();
    feedSound();
}

void MoviePlayer::checkBuffering() {
    if (!options_.threaded || ended_ || !shown_.width) {
        return;
    }
    bool starved = false;
    bool refilled = false;
    {
        const Decoding& d = *decoding_;
        std::lock_guard lock(d.mutex);
        starved = d.pictures.empty() && !d.decodeEnded;
        refilled = d.decodeEnded || d.pictures.size() >= static_cast<size_t>(options_.picturesAhead);
    }
    if (!buffering_) {
        if (!starved || clock_ < lastPictureEnd_) {
            return;
        }
        // The shown picture's time is over and the next is not decoded: the clock waits for it, so that late
        // pictures are never shown in a burst.
        clock_ = lastPictureEnd_;
        buffering_ = true;
        bufferingFrom_ = stream_ ? stream_->received() : 0;
        if (source_) {
            KaNative::AudioDevice::shared()->pauseSource(source_);
        }
        return;
    }
    const bool streamReady =
        !stream_ || stream_->finished() || stream_->received() >= bufferingFrom_ + kMovieRebufferBytes;
    if (refilled && streamReady) {
        buffering_ = false;
        if (source_ && !paused_ && queuedBuffers_ > 0) {
            KaNative::AudioDevice::shared()->playSource(source_);
        }
    }
}

void MoviePlayer::takeDuePicture() {
    bool taken = false;
    bool over = false;
    Decoding& d = *decoding_;
    {
        std::lock_guard lock(d.mutex);
        while (!d.pictures.empty() && d.pictures.front().pts <= clock_) {
            // The texture takes the new picture's pixels below, before any draw.
            if (!shown_.rgba.empty() && d.spareBuffers.size() <= static_cast<size_t>(options_.picturesAhead)) {
                d.spareBuffers.push_back(std::move(shown_.rgba));
            }
            shown_ = std::move(d.pictures.front());
            d.pictures.pop_front();
            taken = true;
            ++picturesShown_;
        }
        over = d.decodeEnded && d.pictures.empty();
    }
    d.room.notify_all();
    if (taken) {
        lastPictureEnd_ = shown_.pts + facts_.frameStep;
        if (!texture_ || texture_->width != static_cast<unsigned>(shown_.width) ||
            texture_->height != static_cast<unsigned>(shown_.height)) {
            if (texture_) {
                texture_->pixels = nullptr;
                releaseAndNull(texture_);
            }
            texture_ = Texture2D::allocAndAutorelease()->initWithData(
                nullptr, kTexture2DPixelFormat_RGBA8888, static_cast<unsigned>(shown_.width),
                static_cast<unsigned>(shown_.height), false, false);
            retain(texture_);
        }
        // The texture reads the shown picture's pixels at its next draw; they stay ours.
        texture_->ownsPixels = false;
        texture_->pixels = shown_.rgba.data();
        texture_->dirty = true;
    }
    if (over && clock_ >= lastPictureEnd_) {
        ended_ = true;
        // The worker has said its last word: the decoder's verdict can be read.
        failed_ = d.decoder.failed();
        freeSound();
    }
}

void MoviePlayer::feedSound() {
    std::deque<MovieSound> fresh;
    {
        std::lock_guard lock(decoding_->mutex);
        fresh.swap(decoding_->sounds);
    }
    decoding_->room.notify_all();
    KaNative::AudioDevice* device = KaNative::AudioDevice::shared();
    if (source_) {
        uint32_t played[kMovieQueuedBuffers];
        const int n = device->unqueuePlayedBuffers(source_, played, kMovieQueuedBuffers);
        for (int i = 0; i < n; ++i) {
            device->deleteBuffer(played[i]);
        }
        queuedBuffers_ -= n;
    }
    for (MovieSound& sound : fresh) {
        if (muted_ || soundBroken_ || !options_.sound || queuedBuffers_ >= kMovieQueuedBuffers) {
            // Sound that cannot be heard in time is dropped: the pictures keep the clock.
            continue;
        }
        if (!source_) {
            source_ = device->newSource();
            if (!source_) {
                soundBroken_ = true;
                continue;
            }
        }
        const auto format = sound.channels == 2 ? KaNative::AudioFormat::Stereo16 : KaNative::AudioFormat::Mono16;
        const uint32_t buffer = device->newBuffer(format, sound.samples.data(),
                                                  static_cast<int>(sound.samples.size() * sizeof(int16_t)), sound.rate);
        if (!buffer || !device->queueSourceBuffer(source_, buffer)) {
            if (buffer) {
                device->deleteBuffer(buffer);
            }
            KaLog::debug("Movie sound: the audio device takes no queued sound; the movie plays silent");
            soundBroken_ = true;
            continue;
        }
        ++queuedBuffers_;
    }
    if (source_ && !paused_ && !buffering_ && queuedBuffers_ > 0 &&
        device->sourceState(source_) != KaNative::AudioSourceState::Playing) {
        device->playSource(source_);
    }
}

void MoviePlayer::freeSound() {
    if (!source_) {
        return;
    }
    KaNative::AudioDevice* device = KaNative::AudioDevice::shared();
    device->stopSource(source_);
    uint32_t played[kMovieQueuedBuffers];
    int n = 0;
    while ((n = device->unqueuePlayedBuffers(source_, played, kMovieQueuedBuffers)) > 0) {
        for (int i = 0; i < n; ++i) {
            device->deleteBuffer(played[i]);
        }
    }
    device->setSourceBuffer(source_, 0);
    device->deleteSource(source_);
    source_ = 0;
    queuedBuffers_ = 0;
}

void MoviePlayer::pause() {
    paused_ = true;
    if (source_) {
        KaNative::AudioDevice::shared()->pauseSource(source_);
    }
}

void MoviePlayer::resume() {
    paused_ = false;
    if (source_ && !buffering_ && queuedBuffers_ > 0) {
        KaNative::AudioDevice::shared()->playSource(source_);
    }
}

void MoviePlayer::setMuted(bool muted) {
    muted_ = muted;
    if (muted) {
        freeSound();
    }
}

double MoviePlayer::duration() const {
    return facts_.duration > 0 ? facts_.duration : lastPictureEnd_;
}

} // namespace media
