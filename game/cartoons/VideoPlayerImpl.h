#pragma once
// The catalogue's handle on the full-screen video view: opens it over the game on the first play, hands it the
// videos to loop through, and forgets it when the view closes. Made once by the catalogue; main thread only.

#include "game/cartoons/Video.h"
#include "kaframework/ios/Vector.h"

#include <vector>

class PlaybackDelegate;
class VideoPlayerView;

class VideoPlayerImpl {
public:
    // delegate: not owned, outlives this object (the catalogue owns both).
    explicit VideoPlayerImpl(PlaybackDelegate* delegate);
    // Closes an open view (its close callback reaches the delegate once more).
    ~VideoPlayerImpl();
    VideoPlayerImpl(const VideoPlayerImpl&) = delete;
    VideoPlayerImpl& operator=(const VideoPlayerImpl&) = delete;

    // Opens the view when none is open (then onViewOpened), and plays the videos in order, looping while there
    // are two or more. A call while the view is open replaces its queue. closeButtonSize: the close button takes
    // half of each side, in design pixels.
    void play(Vector closeButtonSize, std::vector<Video> const& videos);
    // Closes the open view, if any: onVideoEnded for the current video, then onViewClosed.
    void close();

    bool isOpen() const { return view_ != nullptr; }
    // The open view, or null; owned by the root view while presented.
    VideoPlayerView* view() const { return view_; }

    PlaybackDelegate* delegate = nullptr;

private:
    VideoPlayerView* view_ = nullptr;
};
