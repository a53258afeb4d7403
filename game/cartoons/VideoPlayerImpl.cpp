/*
 * Keeps at most one video view open on behalf of the catalogue. A play either presents a new view
 * or refills the open one, and the view's close callback clears the pointer kept here before it
 * tells the delegate.
 */
#include "game/cartoons/VideoPlayerImpl.h"

#include "game/cartoons/PlaybackDelegate.h"
#include "game/cartoons/VideoPlayerView.h"
#include "kaframework/core/Application.h"

#include <string>

VideoPlayerImpl::VideoPlayerImpl(PlaybackDelegate* delegate_) : delegate(delegate_) {}

VideoPlayerImpl::~VideoPlayerImpl() {
    close();
}

void VideoPlayerImpl::play(Vector closeButtonSize, std::vector<Video> const& videos) {
    std::vector<std::string> urls;
    urls.reserve(videos.size());
    for (const Video& video : videos) {
        // The FLV address wins when a video has both; the HLS one is used only when FLV is empty.
        urls.push_back(video.FLVURL.empty() ? video.HLSURL : video.FLVURL);
    }
    if (!view_) {
        view_ = VideoPlayerView::createWithPlaybackDelegate(delegate, closeButtonSize, [this] {
            view_ = nullptr;
            if (delegate) {
                delegate->onViewClosed();
            }
        });
        if (KaF::Application* app = KaF::Application::instance()) {
            app->presentModal(view_);
        }
        if (delegate) {
            delegate->onViewOpened();
        }
        // The close callback may already have run inside onViewOpened and cleared view_.
        if (!view_) {
            return; // the delegate closed it at once (nobody listens)
        }
    }
    view_->playWithUrls(urls);
}

void VideoPlayerImpl::close() {
    if (view_) {
        view_->close();
    }
    view_ = nullptr;
}
