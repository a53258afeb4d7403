#include "kaframework/media/MoviePlayer.h"

#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/Texture2D.h"

#include <utility>

namespace media {
namespace {

// Runs of samples waiting for the device, and buffers queued on it: a second or two of sound either way.
constexpr size_t kMovieSoundsAhead = 64;
constexpr int kMovieQueuedBuffers = 48;

} // namespace

MoviePlayer::MoviePlayer() : MoviePlayer(Options{}) {}

MoviePlayer::MoviePlayer(Options options) : options_(options), decoder_(options.limits) {
    decoder_.setSoundWanted(options.sound);
}

MoviePlayer::~MoviePlayer() {
    stopWorker();
    freeSound();
    if (texture_) {
        texture_->pixels = nullptr;
        releaseAndNull(texture_);
    }
}

bool MoviePlayer::openFile(const std::string& path) {
    return start(decoder_.openFile(path));
}

bool MoviePlayer::openBytes(const uint8_t* data, size_t size) {
    return start(decoder_.openBytes(data, size));
}

bool MoviePlayer::start(bool opened) {
    if (started_) {
        KaLog::error("A movie player plays one movie; the second is not opened");
        return false;
    }
    started_ = true;
    if (!opened) {
        ended_ = true;
        failed_ = true;
        return false;
    }
    width_ = decoder_.width();
    height_ = decoder_.height();
    frameStep_ = decoder_.frameRate() > 0 ? 1.0 / decoder_.frameRate() : 0;
    containerDuration_ = decoder_.duration();
    if (options_.threaded) {
        worker_ = std::thread([this] { decodeLoop(); });
    }
    return true;
}

void MoviePlayer::decodeLoop() {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [this] {
                return stopping_ || (pictures_.size() < static_cast<size_t>(options_.picturesAhead) &&
                                     sounds_.size() < kMovieSoundsAhead);
            });
            if (stopping_) {
                return;
            }
        }
        if (!decodeStep()) {
            return;
        }
    }
}

bool MoviePlayer::decodeStep() {
    MovieFrame frame;
    MovieSound sound;
    const MovieDecoder::Step step = decoder_.next(frame, sound);
    std::lock_guard lock(mutex_);
    switch (step) {
    case MovieDecoder::Step::Picture:
        pictures_.push_back(std::move(frame));
        return true;
    case MovieDecoder::Step::Sound:
        sounds_.push_back(std::move(sound));
        return true;
    case MovieDecoder::Step::End:
        break;
    }
    decodeEnded_ = true;
    return false;
}

void MoviePlayer::stopWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void MoviePlayer::update(float dt) {
    if (!started_ || ended_) {
        return;
    }
    if (!paused_ && dt > 0) {
        clock_ += dt;
    }
    if (!options_.threaded) {
        // In place: decode until a picture beyond the clock waits (or the movie ends).
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (decodeEnded_ || (!pictures_.empty() && pictures_.back().pts > clock_)) {
                    break;
                }
            }
            decodeStep();
        }
    }
    takeDuePicture();
    feedSound();
}

void MoviePlayer::takeDuePicture() {
    bool taken = false;
    bool over = false;
    {
        std::lock_guard lock(mutex_);
        while (!pictures_.empty() && pictures_.front().pts <= clock_) {
            shown_ = std::move(pictures_.front());
            pictures_.pop_front();
            taken = true;
            ++picturesShown_;
        }
        over = decodeEnded_ && pictures_.empty();
    }
    room_.notify_all();
    if (taken) {
        lastPictureEnd_ = shown_.pts + frameStep_;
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
        failed_ = decoder_.failed();
        freeSound();
    }
}

void MoviePlayer::feedSound() {
    std::deque<MovieSound> fresh;
    {
        std::lock_guard lock(mutex_);
        fresh.swap(sounds_);
    }
    room_.notify_all();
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
    if (source_ && !paused_ && queuedBuffers_ > 0 &&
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
    if (source_ && queuedBuffers_ > 0) {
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
    return containerDuration_ > 0 ? containerDuration_ : lastPictureEnd_;
}

} // namespace media
