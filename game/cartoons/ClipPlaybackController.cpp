#include "game/cartoons/ClipPlaybackController.h"

#include "game/cartoons/VideoCatalogueReader.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/MovieController.h"
#include "kaframework/media/MoviePlayer.h"
#include "kaframework/media/MovieStream.h"
#include "kaframework/net/Loader.h"

namespace {

// A local video's file: the URL without its query, a file:// prefix or the bundle's folder before a bare name.
std::string clipLocalPath(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    if (path.rfind("file://", 0) == 0) {
        return path.substr(7);
    }
    return !path.empty() && path[0] == '/' ? path : KaNative::Paths::bundlePath(path);
}

std::unique_ptr<media::MoviePlayer> newClipMovie() {
    media::MoviePlayer::Options options;
    options.threaded = MovieController::threadedPlayback();
    return std::make_unique<media::MoviePlayer>(options);
}

} // namespace

ClipPlaybackController::ClipPlaybackController() : alive_(std::make_shared<ClipPlaybackController*>(this)) {}

ClipPlaybackController::~ClipPlaybackController() {
    *alive_ = nullptr;
}

media::MoviePlayer* ClipPlaybackController::currentMovie() const {
    return ad_ ? ad_.get() : content_.get();
}

bool ClipPlaybackController::buffering() const {
    const media::MoviePlayer* movie = currentMovie();
    return !loading() && movie && movie->buffering();
}

bool ClipPlaybackController::emit(Lifecycle type, int adEvent) {
    const unsigned generation = generation_;
    if (listener) {
        listener->playbackLifecycle(type, adEvent);
    }
    return generation == generation_;
}

void ClipPlaybackController::setVideos(const std::vector<Video>& videos) {
    ++generation_;
    if (ad_) {
        retired_.push_back(std::move(ad_));
    }
    if (content_) {
        retired_.push_back(std::move(content_));
    }
    opening_ = false;
    paused_ = false;
    videos_ = videos;
    if (!videos_.empty()) {
        startVideo(videos_.front());
    }
}

void ClipPlaybackController::startVideo(const Video& video) {
    current_ = video;
    reportedDuration_ = -1;
    endReported_ = false;
    adWaited_ = 0;
    adStalled_ = 0;
    content_ = newClipMovie();
    if (!current_.adTag.empty()) {
        // The pre-roll is asked for first, as the plug-in does, and streams beside its episode: neither waits for
        // the other's download.
        ad_ = newClipMovie();
        if (VideoCatalogueReader::isRemoteClipAddress(current_.adTag)) {
            download(current_.adTag, true);
        } else {
            ad_->openFile(clipLocalPath(current_.adTag));
        }
    }
    fetchContent();
}

void ClipPlaybackController::fetchContent() {
    if (VideoCatalogueReader::isRemoteClipAddress(current_.url)) {
        download(current_.url, false);
        return;
    }
    content_->openFile(clipLocalPath(current_.url));
    settleOpening();
}

void ClipPlaybackController::settleOpening() {
    // The movies open on their workers (or, in place, once their download is over): the item starts once both
    // know whether they play.
    for (media::MoviePlayer* movie : {ad_.get(), content_.get()}) {
        if (movie) {
            movie->poll();
        }
    }
    if (ad_ && ad_->loading() && adWaited_ >= kAdDeadlineSeconds) {
        // An ad server that stalls does not hold the episode: the viewer sees it without the ad.
        dropAd();
    }
    opening_ = (ad_ && ad_->loading()) || (content_ && content_->loading());
    if (opening_) {
        return;
    }
    if (ad_ && ad_->unplayable()) {
        dropAd();
    }
    contentOpened(content_ && !content_->unplayable());
}

void ClipPlaybackController::dropAd() {
    if (ad_) {
        retired_.push_back(std::move(ad_));
    }
}

void ClipPlaybackController::download(const std::string& url, bool forAd) {
    // The movie is fed from the download as it arrives: it plays once its first picture is there.
    auto stream = std::make_shared<media::MovieStream>(kMaxDownloadBytes);
    media::MoviePlayer* player = forAd ? ad_.get() : content_.get();
    player->openStream(stream, KaNative::Http::describe(url));
    opening_ = true;
    const unsigned generation = generation_;
    std::shared_ptr<ClipPlaybackController*> alive = alive_;
    LoaderEx* loader = LoaderEx::newWithCompletion(nullptr);
    // The loader outlives its own completion: the completion may ask it why it failed.
    loader->completion = [loader, alive, generation, forAd, url, stream](KaData*, KaString*, bool ok) {
        stream->finish(ok);
        ClipPlaybackController* self = *alive;
        if (!self || self->generation_ != generation || stream->stopped()) {
            return; // the view moved on (or went, or gave the ad up) while the video came
        }
        if (!ok) {
            // The one line of a failed download: the movie ends quietly where its bytes did.
            const media::MoviePlayer* movie = forAd ? self->ad_.get() : self->content_.get();
            const bool playing = movie && !movie->loading() && !movie->unplayable();
            const std::string why =
                loader->error.empty() ? "status " + std::to_string(loader->statusCode) : loader->error;
            KaLog::warning("Video %s could not be downloaded (%s)%s", KaNative::Http::describe(url).c_str(),
                           why.c_str(), playing ? "; it stops where the download did" : "");
        }
        if (self->opening_) {
            // Unthreaded, the movie opens now; threaded, it may have started long before the download ended.
            self->settleOpening();
        }
    };
    loader->maxAnswerSize = kMaxDownloadBytes;
    loader->timeout = kMaxDownloadSeconds;
    loader->onBody = [stream](const char* bytes, size_t size) { return stream->append(bytes, size); };
    // A player that is gone stops its stream, and so the download, also while nothing arrives.
    loader->cancelled = [stream] { return stream->stopped(); };
    loader->loadUrl(KaString::createWithUtf8(url.c_str()));
}

void ClipPlaybackController::contentOpened(bool ok) {
    const unsigned generation = generation_;
    if (!ok) {
        retired_.push_back(std::move(content_));
        // Without its episode an item's ad never plays.
        dropAd();
        if (listener) {
            listener->playbackAdvanced(Item{false, current_.url});
        }
        return;
    }
    if (listener) {
        listener->playbackAdvanced(Item{true, current_.url});
    }
    if (generation != generation_) {
        return;
    }
    if (current_.adTag.empty()) {
        startContent();
    } else if (!ad_) {
        if (emit(Lifecycle::AdsFailed)) {
            startContent();
        }
    } else if (emit(Lifecycle::AdsLoaded)) {
        emit(Lifecycle::AdEvent, AD_STARTED);
    }
}

void ClipPlaybackController::startContent() {
    if (!emit(Lifecycle::Ready) || !emit(Lifecycle::Play)) {
        return;
    }
    reportDuration();
}

void ClipPlaybackController::reportDuration() {
    if (!content_ || !listener) {
        return;
    }
    const auto duration = static_cast<float>(content_->duration());
    if (duration != reportedDuration_) {
        reportedDuration_ = duration;
        listener->playbackDurationChanged(duration);
    }
}

void ClipPlaybackController::update(float dt) {
    retired_.clear();
    if (opening_) {
        adWaited_ += dt;
        settleOpening();
        return;
    }
    if (paused_) {
        return;
    }
    if (ad_) {
        ad_->update(dt);
        adStalled_ = ad_->buffering() ? adStalled_ + dt : 0;
        if (!ad_->ended() && adStalled_ < kAdDeadlineSeconds) {
            return;
        }
        if (!ad_->ended()) {
            KaLog::warning("Video ad %s waited %.0f s for its download; the episode plays on without the rest",
                           KaNative::Http::describe(current_.adTag).c_str(), static_cast<double>(kAdDeadlineSeconds));
        }
        dropAd();
        if (emit(Lifecycle::AdEvent, AD_COMPLETED) && emit(Lifecycle::AdEvent, AD_ALL_COMPLETED)) {
            startContent();
        }
        return;
    }
    if (!content_ || endReported_) {
        return;
    }
    content_->update(dt);
    const unsigned generation = generation_;
    reportDuration();
    if (listener) {
        listener->playbackProgressChanged(static_cast<float>(content_->clock()));
    }
    if (generation == generation_ && content_ && content_->ended()) {
        endReported_ = true;
        emit(Lifecycle::End);
    }
}

void ClipPlaybackController::pause() {
    if (paused_ || (!ad_ && !content_)) {
        return;
    }
    paused_ = true;
    if (media::MoviePlayer* movie = currentMovie()) {
        movie->pause();
    }
    emit(Lifecycle::Pause);
}

void ClipPlaybackController::play() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    if (media::MoviePlayer* movie = currentMovie()) {
        movie->resume();
    }
    emit(Lifecycle::Play);
}

void ClipPlaybackController::resumeAd() {
    if (ad_) {
        play();
    }
}
