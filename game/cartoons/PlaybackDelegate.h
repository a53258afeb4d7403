#pragma once
// What the full-screen video view reports to its owner (the video catalogue) and asks of it. Called on the main
// thread from the view's frame updates and taps. The view does not own its delegate.

class KaString;

class PlaybackDelegate {
public:
    virtual ~PlaybackDelegate() = default;

    virtual void onViewOpened() = 0;
    virtual void onViewClosed() = 0;
    virtual void onVideoStarted(long long videoId) = 0;
    // progress: the played fraction 0..1 (0 when the duration is unknown).
    virtual void onVideoEnded(long long videoId, float progress) = 0;
    virtual void onAdShown() = 0;
    virtual void onCloseButtonClicked() = 0;
    // Asked once before each video starts.
    virtual bool shouldShowAd() = 0;
    // A bumper plays with the close button hidden.
    virtual bool isBumper(long long videoId) = 0;
    // The ad tag to play before the next video (here: the bundle or server path of an ad clip); null = no ad. Not
    // retained by the view beyond the call.
    virtual KaString* adVastLink() { return nullptr; }
};
