/*
 * Runs a looping queue of clip addresses through one playback controller, and draws the picture,
 * the loading ring and the close button over the game. playWithUrls fills the queue; what the
 * controller starts or ends comes back through playbackAdvanced and playbackLifecycle, which take
 * the next entry or close the view. update moves the controller on, hands its movie to the picture
 * and bounds how long the button stays hidden. The closed flag is the shared end state: once close
 * sets it, later events and updates stop short.
 */
#include "game/cartoons/VideoPlayerView.h"

#include "game/cartoons/PlaybackDelegate.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/MovieElement.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace {

constexpr const char* kCloseButtonImage = "close_button.png";

// True only for a regular file. A missing path or a folder gives false, and the close button is
// then drawn as shapes instead of a picture.
bool videoViewFileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

VideoPlayerView* VideoPlayerView::createWithPlaybackDelegate(PlaybackDelegate* delegate, Vector closeButtonSize,
                                                             CloseCallback const& closeCallback) {
    VideoPlayerView* view = kaAlloc<VideoPlayerView>()->initWithCloseButtonSize(closeButtonSize);
    view->playbackDelegate = delegate;
    view->closeCallback = closeCallback;
    return autorelease(view);
}

VideoPlayerView* VideoPlayerView::initWithCloseButtonSize(Vector size) {
    init();
    closeButtonSize = size;
    setup();
    return this;
}

void VideoPlayerView::setup() {
    setSize(FULLSCREEN);
    adPlaying = false;
    adClicked = false;
    playbackController.listener = this;
    picture_ = MovieElement::create();
    retain(picture_);
    picture_->scaling = MovieElement::Scaling::Fit;
    auto& center = KaNative::NotificationCenter::defaultCenter();
    center.addObserver(this, KaNative::AppNotification::WillEnterForeground, [this] { onWillEnterForeground(); });
    center.addObserver(this, KaNative::AppNotification::WillResignActive, [this] { onWillResignActive(); });
    const std::string imagePath = KaNative::Paths::bundlePath(kCloseButtonImage);
    if (videoViewFileExists(imagePath)) {
        closeImage_ = Texture2D::allocAndAutorelease()->initWithPath(KaString::createWithUtf8(imagePath.c_str()), false,
                                                                     kTexture2DPixelFormat_RGBA8888);
        retain(closeImage_);
    }
    closeButtonVisible = true;
}

void VideoPlayerView::onWillEnterForeground() {
    // An ad the viewer has clicked is not resumed here: adClicked stays set until the player
    // reports AD_RESUMED. A plain video paused by onWillResignActive is not resumed here either.
    if (adPlaying && !adClicked) {
        playbackController.resumeAd();
    }
}

void VideoPlayerView::onWillResignActive() {
    playbackController.pause();
    KaLog::info("resign");
}

void VideoPlayerView::dealloc() {
    // The observers' callbacks hold a bare pointer to this view, so they must be gone before it is
    // freed.
    KaNative::NotificationCenter::defaultCenter().removeObserver(this);
    playbackController.listener = nullptr;
    if (picture_) {
        // Something else may still hold the picture, so it is detached from the controller's movie
        // before the view lets go of it.
        picture_->player = nullptr;
    }
    releaseAndNull(picture_);
    releaseAndNull(closeImage_);
    if (closeCallback) {
        // A view freed without close() still tells its owner.
        CloseCallback callback = std::move(closeCallback);
        closeCallback = nullptr;
        callback();
    }
    BaseElement::dealloc();
}

void VideoPlayerView::playWithUrls(std::vector<std::string> const& urls) {
    videoQueue = urls;
    playVideoFromQueue();
}

void VideoPlayerView::playVideoFromQueue() {
    if (videoQueue.empty()) {
        return;
    }
    const bool adWanted = playbackDelegate ? playbackDelegate->shouldShowAd() : false;
    KaString* link = playbackDelegate ? playbackDelegate->adVastLink() : nullptr;
    ClipPlaybackController::Video video{videoQueue.front(), {}};
    // The tag is attached only when the delegate wants an ad and also names a clip; with either
    // missing the video plays alone.
    if (link && adWanted) {
        video.adTag = link->getUtf8();
    }
    // The first entry goes to the end first: a callback of the new video may already ask for the next one.
    std::rotate(videoQueue.begin(), videoQueue.begin() + 1, videoQueue.end());
    // The controller gets a list of one each time and the looping is done by the queue here, so
    // the ad question is asked afresh for every entry. A queue of A, B, C plays A and is left as
    // B, C, A.
    playVideos({video});
}

void VideoPlayerView::playVideos(std::vector<ClipPlaybackController::Video> const& list) {
    playbackController.autoAdvance = true;
    playbackController.autoPlay = true;
    playbackController.listener = this;
    playbackController.setVideos(list);
}

void VideoPlayerView::playbackAdvanced(const ClipPlaybackController::Item& item) {
    currentPlaybackItem = item;
    KaLog::debug("Video view plays %s", item.source.c_str());
    if (!item.hasVideo) {
        // With three entries and none playable, the count goes 1, 2, and at 3 the view closes. A
        // queue of one closes at the first failure. A playable item in between sets the count back
        // to 0.
        if (videoQueue.size() < 2 || ++unplayableInARow >= videoQueue.size()) {
            unplayableInARow = 0;
            close();
        } else {
            playVideoFromQueue();
        }
        return;
    }
    unplayableInARow = 0;
    if (playbackDelegate) {
        currentVideoId = getVideoIdFromUrl(item.source);
        // Cleared with the id, so that closing before the new video has reported its length gives
        // a progress of 0 and not the previous video's.
        currentDuration = 0;
        currentProgress = 0;
        playbackDelegate->onVideoStarted(currentVideoId);
    }
}

// Works in a fixed order: the event first updates the ad flags, the close button then follows
// those flags, and only then is the end reported and the queue moved on. Setting the button before
// the flags would show it by the state of the previous event.
void VideoPlayerView::playbackLifecycle(ClipPlaybackController::Lifecycle type, int adEvent) {
    using Lifecycle = ClipPlaybackController::Lifecycle;
    switch (type) {
    case Lifecycle::AdEvent:
        switch (adEvent) {
        case ClipPlaybackController::AD_ALL_COMPLETED:
        case ClipPlaybackController::AD_COMPLETED:
            adPlaying = false;
            break;
        case ClipPlaybackController::AD_CLICKED:
            adClicked = true;
            break;
        case ClipPlaybackController::AD_RESUMED:
            adClicked = false;
            break;
        case ClipPlaybackController::AD_STARTED:
            adPlaying = true;
            if (playbackDelegate) {
                playbackDelegate->onAdShown();
            }
            break;
        default:
            break;
        }
        break;
    // A loaded ad already counts as playing, so the close button hides from here on and not only
    // from AD_STARTED. A failed load or the start of the video itself takes that back.
    case Lifecycle::AdsLoaded:
        adPlaying = true;
        break;
    case Lifecycle::AdsFailed:
        KaLog::warning("The video's ad failed to load");
        adPlaying = false;
        break;
    case Lifecycle::Play:
        adPlaying = false;
        break;
    default:
        break;
    }
    // The flags above are kept up to date on a closed view too, but it reports nothing and starts
    // nothing.
    if (closed) {
        return;
    }
    // Terminate shows the button whatever the ad flag says; otherwise a bumper hides it even when
    // no ad is playing.
    if (type == Lifecycle::Terminate) {
        setCloseButtonVisible(true);
    } else if (playbackDelegate && playbackDelegate->isBumper(currentVideoId)) {
        setCloseButtonVisible(false);
    } else {
        setCloseButtonVisible(!adPlaying);
    }
    // A pause is reported like an end, with the share played so far: 30 s of 120 s gives 0.25. One
    // video can therefore be reported several times.
    if ((type == Lifecycle::End || type == Lifecycle::Pause) && playbackDelegate) {
        playbackDelegate->onVideoEnded(currentVideoId, percentProgress());
    }
    if (type == Lifecycle::End) {
        // A single video is not looped: its end closes the view.
        if (videoQueue.size() < 2) {
            close();
        } else {
            playVideoFromQueue();
        }
        return;
    }
    if (type == Lifecycle::Ready) {
        acceptsTouches = true;
    }
}

void VideoPlayerView::close() {
    if (closed) {
        return;
    }
    // Set before the controller is emptied and paused below, so that events raised by those calls
    // return early instead of reporting another end or closing again.
    closed = true;
    // Dismissing the view can drop the last reference to it, and the lines after that still read
    // its members.
    KaKeepAlive keep(this);
    if (playbackDelegate) {
        playbackDelegate->onVideoEnded(currentVideoId, percentProgress());
    }
    videoQueue.clear();
    playbackController.setVideos({});
    playbackController.pause();
    playbackController.listener = nullptr;
    adPlaying = false;
    picture_->player = nullptr;
    if (KaF::Application* app = KaF::Application::instance()) {
        app->dismissModal(this);
    }
    // Here the platform's view would be freed soon after its dismissal: the owner hears of it now.
    if (closeCallback) {
        // Moved out and emptied before it runs, so that dealloc finds nothing left to call.
        CloseCallback callback = std::move(closeCallback);
        closeCallback = nullptr;
        callback();
    }
}

void VideoPlayerView::closeButtonClicked() {
    if (playbackDelegate) {
        playbackDelegate->onCloseButtonClicked();
    }
    close();
}

// A fraction, not a percentage: 45 s of 60 s gives 0.75. A duration not yet reported is 0 and
// gives 0 instead of a division by zero.
float VideoPlayerView::percentProgress() const {
    return currentDuration == 0 ? 0 : currentProgress / currentDuration;
}

// Cuts out the query, then walks its pieces between the ampersands. For
// "clip.mp4?a=1&videoId=42#t" the query is "a=1&videoId=42", the piece "a=1" is passed over and
// the second gives 42. The first videoId found decides: an empty value, "42x" or a number too
// large for the type gives 0, and later pieces are not tried.
long long VideoPlayerView::getVideoIdFromUrl(std::string const& url) {
    const size_t question = url.find('?');
    if (question == std::string::npos) {
        return 0;
    }
    std::string query = url.substr(question + 1);
    query = query.substr(0, query.find('#'));
    size_t start = 0;
    // start may equal the size, for an empty query or one ending in an ampersand; that last empty
    // piece is looked at and the next start ends the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string piece = query.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string::npos && piece.compare(0, equals, "videoId") == 0) {
            long long id = 0;
            const char* first = piece.data() + equals + 1;
            const char* last = piece.data() + piece.size();
            const auto [ptr, ec] = std::from_chars(first, last, id);
            return ec == std::errc() && ptr == last ? id : 0;
        }
        start = end + 1;
    }
    return 0;
}

// SCREEN_OFFSET moves the corner from the design area to the edge of the physical screen. With a
// FULLSCREEN width of 700, an offset of 30 and a button 60 wide, the left side is at 610 and the
// right side at 670.
Vector VideoPlayerView::closeButtonOrigin() const {
    return Vector(FULLSCREEN.x - SCREEN_OFFSET.x - closeButtonExtent().x, -SCREEN_OFFSET.y);
}

void VideoPlayerView::update(float dt) {
    BaseElement::update(dt);
    if (closed) {
        return;
    }
    // The controller's update can report an end that closes the view, so the view is held to the
    // end of this method and closed is checked a second time below.
    KaKeepAlive keep(this);
    playbackController.update(dt);
    if (closed) {
        picture_->player = nullptr;
        return;
    }
    picture_->player = playbackController.currentMovie();
    const bool loading = playbackController.loading();
    // A value of -1 means playing, so the first loading frame counts from 0: with a dt of 0.02 it
    // gives 0.02, not -0.98.
    loadingSeconds = loading || playbackController.buffering() ? std::max(0.0f, loadingSeconds) + dt : -1;
    // The flag is set directly and not through setCloseButtonVisible, so the hidden time counted
    // so far is kept for the next ad or bumper.
    if (loading) {
        // Nothing of the next item is on screen yet, no ad or bumper among it: the viewer may leave.
        closeButtonVisible = true;
    } else if (!closeButtonVisible) {
        closeHiddenSeconds += dt;
        if (closeHiddenSeconds >= kMaxHiddenCloseSeconds) {
            KaLog::warning("Video view: the close button was hidden for %.0f s; it shows again",
                           static_cast<double>(kMaxHiddenCloseSeconds));
            closeButtonVisible = true;
        }
    }
    // Spends a back press kept by processButtonDown, once this update has settled whether the
    // button shows. It comes last because it closes the view.
    if (backPending && closeButtonVisible) {
        backPending = false;
        closeButtonClicked();
    }
}

void VideoPlayerView::drawLoading() const {
    // A ring of dots, the brightest going round once a second, in the middle of the screen.
    constexpr int kDots = 8;
    // Only the fraction of the second counts: at 2.25 s turn is 0.25, which is exactly the place
    // of dot 2 of 8.
    const float turn = loadingSeconds - std::floor(loadingSeconds);
    const Vector centre(FULLSCREEN.x / 2 - SCREEN_OFFSET.x, FULLSCREEN.y / 2 - SCREEN_OFFSET.y);
    const float radius = std::min(FULLSCREEN.x, FULLSCREEN.y) * 0.06f;
    for (int i = 0; i < kDots; ++i) {
        const float at = static_cast<float>(i) / kDots;
        const float angle = at * 2 * static_cast<float>(M_PI);
        // How far the bright point has moved past this dot, wrapped into 0 to 1. With turn at
        // 0.25, dot 2 gives 0 and full light, dot 1 gives 0.125 and light 0.9, and dot 3 wraps to
        // 0.875 and light 0.3, so the tail fades behind the bright dot.
        const float behind = turn - at < 0 ? turn - at + 1 : turn - at;
        const float light = 1.0f - 0.8f * behind;
        drawCircle(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), radius * 0.18f, 12,
                   RGBAColor{light, light, light, light});
    }
}

void VideoPlayerView::setCloseButtonVisible(bool visible) {
    // Hidden past its bound, it stays until something shows it by the rules again; the time counts across
    // items, so that bumpers one after another do not hide it for longer.
    if (visible) {
        closeHiddenSeconds = 0;
    }
    // Two bumpers of 18 s each, with no event showing the button between them, reach the bound 12
    // s into the second, and a further request to hide is then refused.
    closeButtonVisible = visible || closeHiddenSeconds >= kMaxHiddenCloseSeconds;
}

void VideoPlayerView::draw() {
    picture_->draw();
    if (!closed && loadingSeconds >= 0) {
        drawLoading();
    }
    if (closed || !closeButtonVisible) {
        return;
    }
    const Vector o = closeButtonOrigin();
    const Vector e = closeButtonExtent();
    if (closeImage_) {
        // Both quads list their corners in the same order: top left, top right, bottom left,
        // bottom right. Changing one without the other would twist the picture.
        const Quad2D tex{
            {0, 0}, {closeImage_->maxS, 0}, {0, closeImage_->maxT}, {closeImage_->maxS, closeImage_->maxT}};
        closeImage_->drawRectAtRect(tex, Quad2D{o, {o.x + e.x, o.y}, {o.x, o.y + e.y}, o + e}, false);
        return;
    }
    // Without the bundle's picture: a white disc with a dark cross.
    const float r = std::min(e.x, e.y) / 2;
    const Vector c(o.x + e.x / 2, o.y + e.y / 2);
    drawCircle(c.x, c.y, r, 24, RGBAColor{1, 1, 1, 1});
    // Each arm reaches 0.45 of the radius from the centre: a button 60 units wide has a radius of
    // 30 and arms of 13.5, and the offsets of 3 give the strokes their thickness.
    const float d = r * 0.45f;
    const Vector a[4] = {
        {c.x - d - 3, c.y - d}, {c.x - d, c.y - d - 3}, {c.x + d + 3, c.y + d}, {c.x + d, c.y + d + 3}};
    const Vector b[4] = {
        {c.x + d, c.y - d - 3}, {c.x + d + 3, c.y - d}, {c.x - d, c.y + d + 3}, {c.x - d - 3, c.y + d}};
    drawSolidPolygonWOBorder(a, 4, RGBAColor{0.2f, 0.2f, 0.25f, 1}, 6);
    drawSolidPolygonWOBorder(b, 4, RGBAColor{0.2f, 0.2f, 0.25f, 1}, 6);
}

// Only notes whether the press began on a visible button; the action waits for the touch to end.
// True is returned wherever the touch lands.
bool VideoPlayerView::processTouchDown(float x, float y, int touchId) {
    const Vector o = closeButtonOrigin();
    const Vector e = closeButtonExtent();
    closePressed_ = closeButtonVisible && x >= o.x && x <= o.x + e.x && y >= o.y && y <= o.y + e.y;
    return true;
}

bool VideoPlayerView::processTouchUp(float x, float y, int touchId) {
    const Vector o = closeButtonOrigin();
    const Vector e = closeButtonExtent();
    const bool inside = x >= o.x && x <= o.x + e.x && y >= o.y && y <= o.y + e.y;
    // The press must begin and end on the button, and the button must still show, as an ad may
    // have hidden it while the finger was down.
    if (closePressed_ && inside && closeButtonVisible) {
        closePressed_ = false;
        closeButtonClicked();
        return true;
    }
    closePressed_ = false;
    // A press that began on the button but slid off it also lands here and counts as a tap on the
    // picture. Taps during an ad change nothing.
    if (acceptsTouches && !playbackController.adPlaying()) {
        // The player's own controls: a tap pauses and plays.
        if (playbackController.paused()) {
            playbackController.play();
        } else {
            playbackController.pause();
        }
    }
    return true;
}

bool VideoPlayerView::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    // Other keys are answered with true as well, without doing anything.
    if (event != KA_BUTTON_BACK) {
        return true;
    }
    if (closeButtonVisible) {
        closeButtonClicked();
    } else {
        // Under an ad or a bumper back waits for the close button, which shows within a bounded time.
        backPending = true;
    }
    return true;
}
