/*
 * Builds the tiles and carries each picture from request to screen. A subclass's init calls
 * addElement for the frame and holders, then fills in title and badge; loadImage starts a loader
 * with the subclass's URL and file name. The delivered image waits in pendingPicture_ until update
 * turns it into a button inside the holder, and a press on that button goes through the virtual
 * onPressed to the tile's delegate.
 */
#include "game/screens/cartoons/VideoElement.h"

#include "game/cartoons/VideoPlayer.h"
#include "game/screens/cartoons/CartoonQuads.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/OutsidePicture.h" // Required for: the pixels a tile's picture is drawn at
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <sys/stat.h>

namespace {

const RGBAColor kTitleColour(173 / 255.0f, 38 / 255.0f, 4 / 255.0f, 1);
const RGBAColor kPictureBackground(253 / 255.0f, 225 / 255.0f, 97 / 255.0f, 1);

KaString* utf8(const std::string& text) {
    return KaString::createWithUtf8(text.c_str(), static_cast<int>(text.size()));
}

} // namespace

BaseElement* VideoElement::init() {
    return BaseElement::init();
}

// The loader points back at this tile without owning it and may outlive the release here, so its
// delegate is cleared first. A picture that was delivered but never attached is released as well.
void VideoElement::dealloc() {
    if (loader) {
        loader->delegate = nullptr;
        releaseAndNull(loader);
    }
    releaseAndNull(pendingPicture_);
    BaseElement::dealloc();
}

// Must run before setTitle and attachPicture, which do nothing without their holders. If the frame
// cannot be made there are no holders, but the press timeline is still added.
void VideoElement::addElement(int frameQuad) {
    if (BaseElement* frame = createFullElementWithLeftPart(frameQuad)) {
        frame->setPivotQuadId(frameQuad);
        setSize(Vector(frame->width, frame->height));
        setPivotQuadId(frameQuad);
        pictureHolder = EH::createElement(CartoonQuads::PICTURE, {});
        titleHolder = EH::createElement(CartoonQuads::TITLE, {});
        RectangleElement* background = RectangleElement::create();
        const Vector backgroundSize = getQuadSize(CartoonQuads::PICTURE_BACKGROUND);
        background->setSize(backgroundSize);
        background->rectangleColor = kPictureBackground;
        background->passColorToChildren = false;
        background->setPivotQuadId(CartoonQuads::PICTURE_BACKGROUND);
        // The order is back to front: background, picture, frame, title. The frame thus covers the
        // picture's edges, and the title lies over the frame.
        for (BaseElement* e : {static_cast<BaseElement*>(background), pictureHolder, frame, titleHolder}) {
            if (e) {
                e->setAnchors(TOP | LEFT);
                addPivotChild(e);
            }
        }
    }
    // Keyframe times count from the previous keyframe of the same track.
    Timeline* press = Timeline::createWithMaxKeyFrames(5);
    // The times add up to 3/42 + 4/42 + 5/42 + 7/42 = 19/42 s, the value of kPressSeconds; a
    // change here has to be made there too.
    press->addKeyFrame(KeyFrame::makeScale(1.0f, 1.0f, 0, 0));
    press->addKeyFrame(KeyFrame::makeScale(0.9f, 0.9f, 0, 1.0f / 14));
    press->addKeyFrame(KeyFrame::makeScale(1.05f, 1.05f, 0, 2.0f / 21));
    press->addKeyFrame(KeyFrame::makeScale(0.97f, 0.97f, 0, 5.0f / 42));
    press->addKeyFrame(KeyFrame::makeScale(1.0f, 1.0f, 0, 1.0f / 6));
    pressTimeline = addTimeline(press);
}

void VideoElement::addAppearanceTimeline(float delay) {
    // Five is the limit for one track, not for the timeline: scale uses five keyframes and colour
    // three.
    Timeline* appear = Timeline::createWithMaxKeyFrames(5);
    appear->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), 1, 0));
    appear->addKeyFrame(KeyFrame::makeScale(0.1f, 0.1f, 1, 0));
    // Repeats the starting value to hold it for the delay. With a delay of 0.2 s the tile is
    // opaque at about 0.37 s and reaches its final scale at about 0.57 s.
    appear->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), 0, delay));
    appear->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 0, 1.0f / 6));
    appear->addKeyFrame(KeyFrame::makeScale(0.1f, 0.1f, 4, delay));
    appear->addKeyFrame(KeyFrame::makeScale(1.03f, 1.03f, 4, 2.0f / 15));
    appear->addKeyFrame(KeyFrame::makeScale(0.97f, 0.97f, 4, 2.0f / 15));
    appear->addKeyFrame(KeyFrame::makeScale(1.0f, 1.0f, 3, 0.1f));
    appearanceTimeline = addTimeline(appear);
}

// pressTimeline is -1 until addElement has run. The touch goes on to the base class either way, so
// the squeeze does not take it from the picture's button.
bool VideoElement::processTouchDown(float x, float y, int touchId) {
    if (pressTimeline >= 0 && isInTouchZone(x, y)) {
        playTimeline(pressTimeline);
    }
    return BaseElement::processTouchDown(x, y, touchId);
}

// True only for a regular file; a directory of that name or an empty path counts as missing.
bool VideoElement::pictureFileExists() {
    KaString* name = getImageFilename();
    if (!name) {
        return false;
    }
    const std::string path = KaNative::ApplicationFunctionality::internalPath(name->getUtf8());
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void VideoElement::loadImage() {
    KaString* url = getImageUrl();
    KaString* name = getImageFilename();
    // A loader that is still set blocks a second fetch; onImageLoaded clears it once a picture has
    // arrived.
    if (!url || !name || url->getUtf8().empty() || name->getUtf8().empty() || loader) {
        return;
    }
    loader = kaAlloc<ImageBatchLoader>()->initWith(url, name, this);
    if (loader) {
        // The picture is fitted into its holder: no texel beyond the holder's pixels is ever drawn.
        if (pictureHolder) {
            loader->drawnWidth = OutsidePicture::pixelsOf(pictureHolder->width);
            loader->drawnHeight = OutsidePicture::pixelsOf(pictureHolder->height);
        }
        loader->start();
    }
}

void VideoElement::onImageLoaded(Image* image) {
    if (!image) {
        return;
    }
    // Retained before the old one is released, so the same image delivered twice survives. A newer
    // picture replaces one still waiting for update.
    retain(image);
    releaseAndNull(pendingPicture_);
    pendingPicture_ = image;
    if (loader) {
        loader->delegate = nullptr;
        releaseAndNull(loader);
    }
}

void VideoElement::update(float dt) {
    KaKeepAlive alive(this);
    if (pendingPicture_) {
        // The member is cleared before attaching, so the picture is used once. The release
        // afterwards balances the retain in onImageLoaded, also when attachPicture returns early.
        Image* image = pendingPicture_;
        pendingPicture_ = nullptr;
        attachPicture(image);
        release(image);
    }
    BaseElement::update(dt);
}

void VideoElement::attachPicture(Image* image) {
    if (!pictureHolder) {
        return;
    }
    // The old button is only marked, so it is not taken out of the tree in the middle of this
    // call.
    if (pictureButton) {
        pictureButton->markedForRemoval = true;
    }
    // The button takes one image for each state; if the clone fails, the same image serves for
    // both.
    BaseElement* pressed = image->clone(true, false, false);
    Button* button = Button::create(image, pressed ? pressed : image, 0);
    if (!button) {
        return;
    }
    button->setAnchors(CartoonQuads::CENTRE, CartoonQuads::CENTRE);
    button->scaleToFitSize(Vector(pictureHolder->width, pictureHolder->height), false, true);
    utility::weak<VideoElement> self(this);
    button->addPressHandler([self](Button*) {
        if (VideoElement* tile = self.get()) {
            tile->onPressed();
        }
    });
    pictureHolder->addChild(button);
    pictureButton = button;
    pictureLoaded = true;
}

// Also discards a picture still waiting, which the next update would otherwise attach again.
void VideoElement::dropPicture() {
    if (pictureButton) {
        pictureButton->markedForRemoval = true;
        pictureButton = nullptr;
    }
    releaseAndNull(pendingPicture_);
    pictureLoaded = false;
    visibleTime = 0;
}

// Adds a new text and removes no earlier one, so it is meant to be called once per tile, as both
// init methods do.
void VideoElement::setTitle(const std::string& text) {
    if (!titleHolder) {
        return;
    }
    TextBuilder builder(utf8(text));
    builder.fitQuad = CartoonQuads::TITLE;
    builder.colour = kTitleColour;
    if (KaF::TextElement* title = builder.build()) {
        title->setAnchors(CartoonQuads::CENTRE, CartoonQuads::CENTRE);
        titleHolder->addChild(title);
    }
}

// ---- episode ----

VideoEpisodeElement* VideoEpisodeElement::allocAndAutorelease() {
    return autorelease(kaAlloc<VideoEpisodeElement>());
}

VideoEpisodeElement* VideoEpisodeElement::init(const Video& v, VideoEpisodeElementDelegate* d) {
    if (!VideoElement::init()) {
        return nullptr;
    }
    addElement(CartoonQuads::EPISODE_FRAME);
    // Stored before updateBadge, which looks up the watched state by video.id.
    video = v;
    delegate = d;
    setTitle(getTitle(video.title, "title_"));
    updateBadge();
    return this;
}

KaString* VideoEpisodeElement::getImageUrl() {
    return utf8(video.videoStillURL);
}

// Video 42 gives "video_episodeimage_42". The prefix differs from that of collections, so a video
// and a playlist with the same id do not share a file.
KaString* VideoEpisodeElement::getImageFilename() {
    return utf8("video_episodeimage_" + std::to_string(video.id));
}

void VideoEpisodeElement::onPressed() {
    if (!delegate) {
        return;
    }
    // The delegate may drop the tile while it handles the press.
    KaKeepAlive alive(this);
    // The badge goes at once, without waiting for the video to count as watched. If it still does
    // not count at the next updateBadge, the badge is made again.
    if (badge) {
        badge->markedForRemoval = true;
        badge = nullptr;
    }
    delegate->onEpisodePressed(this);
}

// Can be called repeatedly: a watched video loses its badge, an unwatched one gets a badge only if
// it has none.
void VideoEpisodeElement::updateBadge() {
    if (VideoPlayer::isWatched(video.id)) {
        if (badge) {
            badge->markedForRemoval = true;
            badge = nullptr;
        }
        return;
    }
    if (!badge) {
        if (Image* image = Image::createWithQuad(CartoonQuads::NEW_BADGE)) {
            image->setAnchors(TOP | LEFT);
            addPivotChild(image);
            badge = image;
        }
    }
}

// ---- collection ----

VideoCollectionElement* VideoCollectionElement::allocAndAutorelease() {
    return autorelease(kaAlloc<VideoCollectionElement>());
}

VideoCollectionElement* VideoCollectionElement::init(const Playlist& p, VideoCollectionElementDelegate* d) {
    if (!VideoElement::init()) {
        return nullptr;
    }
    addElement(CartoonQuads::COLLECTION_FRAME);
    playlist = p;
    delegate = d;
    setTitle(getTitle(playlist.title, "title_"));
    if (Image* count = Image::createWithQuad(CartoonQuads::COUNT_BADGE)) {
        // The number is the size of the playlist when the tile is made; twelve videos show "12".
        // It is not updated afterwards.
        TextBuilder builder(utf8(std::to_string(playlist.videos.size())));
        builder.fitQuad = CartoonQuads::COUNT_TEXT;
        if (KaF::TextElement* number = builder.build()) {
            number->setScale(0.5f);
            number->setAnchors(CartoonQuads::CENTRE, CartoonQuads::CENTRE);
            count->addChild(number);
        }
        count->setAnchors(CartoonQuads::CENTRE, TOP | LEFT);
        addChild(count);
    }
    return this;
}

KaString* VideoCollectionElement::getImageUrl() {
    return utf8(playlist.thumbnailURL);
}

KaString* VideoCollectionElement::getImageFilename() {
    return utf8("video_collectionimage_" + std::to_string(playlist.id));
}

void VideoCollectionElement::onPressed() {
    if (delegate) {
        KaKeepAlive alive(this);
        delegate->onCollectionPressed(this);
    }
}
