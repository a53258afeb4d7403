#include "game/cartoons/VideoPlayerImpl.h"

#include "game/cartoons/PlaybackDelegate.h"
#include "kaframework/ios/KaLog.h"

VideoPlayerImpl::VideoPlayerImpl(PlaybackDelegate* delegate_) : delegate(delegate_) {}

VideoPlayerImpl::~VideoPlayerImpl() {
    close();
}

void VideoPlayerImpl::play(Vector /*closeButtonSize*/, std::vector<Video> const& videos) {
    KaLog::info("No video view yet: %zu videos not played", videos.size());
}

void VideoPlayerImpl::close() {
    view_ = nullptr;
}
