#pragma once
// VideoPlayerView: the full-screen cartoon player presented over the game. It feeds its playback controller one
// video at a time from its own looping queue, attaches the catalogue's ad clip as a pre-roll when the delegate
// wants one, shows a loading state while the next item downloads or opens (or its download falls behind playback),
// shows a close button in the top-right corner that hides while an ad or a bumper plays, and reports opening, closing,
// starts, ends, ads and the close button to its PlaybackDelegate. The application retains it while it is presented;
// close() dismisses it and runs the close callback once. Main thread only.

#include "game/cartoons/ClipPlaybackController.h"
#include "kaframework/visual/BaseElement.h"

#include <functional>
#include <string>
#include <vector>

class MovieElement;
class PlaybackDelegate;
class Texture2D;

class VideoPlayerView : public BaseElement, public ClipPlaybackController::Listener {
public:
    using CloseCallback = std::function<void()>;

    // Autoreleased; delegate not owned.
    static VideoPlayerView* createWithPlaybackDelegate(PlaybackDelegate* delegate, Vector closeButtonSize,
                                                       CloseCallback const& closeCallback);
    VideoPlayerView* initWithCloseButtonSize(Vector size);
    void dealloc() override;
    const char* className() const override { return "VideoPlayerView"; }

    void playWithUrls(std::vector<std::string> const& urls);
    void playVideoFromQueue();
    void playVideos(std::vector<ClipPlaybackController::Video> const& list);
    // Reports the current video's end, empties the queue, stops the player and dismisses the view.
    void close();
    void closeButtonClicked();
    float percentProgress() const;
    // The decimal "videoId" of the URL's query, else 0.
    static long long getVideoIdFromUrl(std::string const& url);

    // The player's reports.
    void playbackAdvanced(const ClipPlaybackController::Item& item) override;
    void playbackLifecycle(ClipPlaybackController::Lifecycle type, int adEvent) override;
    void playbackDurationChanged(float seconds) override { currentDuration = seconds; }
    void playbackProgressChanged(float seconds) override { currentProgress = seconds; }

    void update(float dt) override;
    void draw() override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override { return true; }
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;

    // The close button's rectangle (design units) and whether it shows. The size is of an atlas quad in pixels of
    // the 640 x 960 art, where a phone's view takes half of it in points: a point is two design units, so the
    // button is as large as the quad (a finger's size), in the top right corner of the physical screen.
    Vector closeButtonOrigin() const;
    Vector closeButtonExtent() const { return closeButtonSize; }

    // The longest the close button stays hidden under one ad or bumper: a clip that never ends does not trap the
    // viewer, and a back press waiting for the button leaves then at the latest.
    static constexpr float kMaxHiddenCloseSeconds = 30;

    Vector closeButtonSize;
    ClipPlaybackController playbackController;
    ClipPlaybackController::Item currentPlaybackItem;
    bool adPlaying = false;
    bool adClicked = false;
    PlaybackDelegate* playbackDelegate = nullptr;
    std::vector<std::string> videoQueue;
    bool closeButtonVisible = false;
    float currentDuration = 0;
    float currentProgress = 0;
    long long currentVideoId = 0;
    // Entries in a row the player could not play: a whole round of them closes the view instead of looping.
    size_t unplayableInARow = 0;
    CloseCallback closeCallback;
    // Taps on the picture pause and play once the player is ready.
    bool acceptsTouches = false;
    bool closed = false;
    // Seconds the current item has been loading or buffering (the loading state shows), below 0 while it plays.
    float loadingSeconds = -1;
    // Seconds the close button has been hidden in a row, and a back press waiting for it to show.
    float closeHiddenSeconds = 0;
    bool backPending = false;

private:
    void setup();
    // Visibility by the rules of the lifecycle events, then the bounds above.
    void setCloseButtonVisible(bool visible);
    // The loading state: a ring of dots going round over the black picture.
    void drawLoading() const;
    void onWillEnterForeground();
    void onWillResignActive();

    MovieElement* picture_ = nullptr;
    Texture2D* closeImage_ = nullptr;
    bool closePressed_ = false;
};
