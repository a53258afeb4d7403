/*
 * Runs a stand on the map and the popup it opens to show promotional banners. A tap plays the
 * stand's press clip, and the end of that clip creates the popup, provided the banner system has
 * something to show. The popup becomes the system's delegate, asks for the current banner's
 * picture and, when that arrives, fits it, resizes the frame around it and reports the banner as
 * shown. The arrows step the system and load again. Closing marks the popup for removal, and its
 * destruction cancels a pending picture and lets go of the system.
 */
#include "game/promotion/MapCrossPromo.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/TiledImage.h"
#include "kaframework/visual/View.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int STAND_SOUND_A = 290;
constexpr int STAND_SOUND_B = 291;
// Scenes of the buttons' tree: the arrows' press and release, the close button's.
constexpr int STAND_ARROW_PRESS = 0;
constexpr int STAND_ARROW_RELEASE = 1;
constexpr int STAND_CLOSE_PRESS = 2;
constexpr int STAND_CLOSE_RELEASE = 3;
// Analytics payload values.
constexpr int STAND_AD_TYPE_CURTAIN = 4;
constexpr int STAND_AD_LOCATION_MAP = 1;

constexpr int standFrameQuad(int i) {
    return quadId(MapCrossPromo::ATLAS_FRAME, i);
}
constexpr int STAND_QUAD_FRAME = standFrameQuad(0);
constexpr int STAND_QUAD_TOP_EDGE = standFrameQuad(1);
constexpr int STAND_QUAD_BOTTOM_EDGE = standFrameQuad(2);
constexpr int STAND_QUAD_SIDE_EDGE = standFrameQuad(3);
constexpr int STAND_QUAD_BOTTOM_CORNER = standFrameQuad(4);
constexpr int STAND_QUAD_TOP_CORNER = standFrameQuad(5);
constexpr int STAND_QUAD_TITLE = standFrameQuad(6);
constexpr int STAND_QUAD_ARROW_PIVOT = standFrameQuad(7);
constexpr int STAND_QUAD_CLOSE_PIVOT = standFrameQuad(8);

void playStandSound() {
    playSound(std::rand() % 2 ? STAND_SOUND_A : STAND_SOUND_B);
}

// The button is made even when its art is missing; it then has no look but keeps its handler.
AnimatedButtonEx* crossPromoButton(int press, int release, std::function<void()> action) {
    FlashAnimation* look = FlashAnimation::createWithScenes(MapCrossPromo::TREE_BUTTONS, press, release);
    AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease();
    button->initWith(look, nullptr, press, release, -1);
    if (look) {
        // The art is drawn around its middle: the button would hang it from its top-left corner.
        look->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    }
    button->addPressHandler([action = std::move(action)](Button*) { action(); });
    return button;
}

// An element of the place quad's size at the frame's corner given by anchors, holding the button with its middle
// where the pivot quad lies against the place quad; mirrored, the pivot's place is mirrored too.
BaseElement* placeAt(int placeQuad, int8_t anchors, int pivotQuad, AnimatedButtonEx* button, bool mirrored) {
    BaseElement* place = BaseElement::create();
    place->setSize(getQuadSize(placeQuad));
    place->setAnchors(anchors, anchors);
    if (button) {
        button->setPivotQuadId(pivotQuad);
        PH::setPosition(button, placeQuad, TOP | LEFT, pivotQuad, HCENTER | VCENTER);
        // The pivot was measured in unmirrored art, so its distance from the left becomes its
        // distance from the right: in a place 80 wide, x 30 becomes 50. The scale of -1 flips the
        // button itself.
        if (mirrored) {
            button->x = place->width - button->x;
            button->setScale(Vector(-1, 1));
        }
        place->addChild(button);
    }
    return place;
}

// Accepts a null piece, so callers can pass the result of an image lookup straight in.
void addPiece(BaseElement* parent, BaseElement* piece, int8_t anchors, Vector at, bool mirrored) {
    if (!piece) {
        return;
    }
    piece->setAnchors(anchors, anchors);
    piece->x = at.x;
    piece->y = at.y;
    if (mirrored) {
        piece->setScale(Vector(-1, 1));
    }
    parent->addChild(piece);
}

} // namespace

// The stand.

MapCrossPromoElement* MapCrossPromoElement::create() {
    return kaAllocAndAutorelease<MapCrossPromoElement>()->init();
}

// Without its art the stand is still a valid element, but empty and without a touch handler. With
// it, the idle clip repeats, and the stand listens as delegate for the end of the press clip.
MapCrossPromoElement* MapCrossPromoElement::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setAnchors(HCENTER | VCENTER, TOP | LEFT);
    animation = copyAnimationResource(TREE_STAND);
    if (!animation) {
        return this;
    }
    setSize(Vector(animation->width, animation->height));
    animation->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    animation->setTimelineLoopType(IDLE, TIMELINE_REPLAY);
    animation->setDelegate(this);
    animation->playTimeline(IDLE);
    addChild(animation);
    // The handler is stored in the animation it plays, so it holds the animation weakly.
    utility::weak<FlashAnimation> art(animation);
    animation->addTouchHandler(KA_TOUCH_DOWN, [art](float, float, int) {
        // Another tap during the press clip starts the clip over. The event and the sound come
        // with each tap, while the popup waits for the clip to end.
        if (FlashAnimation* a = art.get()) {
            a->stopAllTimelines();
            a->playTimeline(PRESS);
        }
        sharedEventBus().post(Events::CrossstandPressed{});
        playStandSound();
        return true;
    });
    return this;
}

// Reacts to the end of the press clip alone. With no banner to show, create gives null and the
// stand just returns to idle; with no active view, the autoreleased popup is left unattached.
void MapCrossPromoElement::timelineFinished(Timeline* t) {
    if (!animation || t != animation->getTimeline(PRESS)) {
        return;
    }
    animation->stopAllTimelines();
    animation->playTimeline(IDLE);
    if (MapCrossPromo* popup = MapCrossPromo::create()) {
        if (View* top = PH::innermostActiveView()) {
            top->addChild(popup);
        }
    }
}

// The popup.

MapCrossPromo* MapCrossPromo::create() {
    // Until autorelease the popup is owned here, so a failed init must release it.
    MapCrossPromo* popup = kaAlloc<MapCrossPromo>();
    if (!popup->init()) {
        release(popup);
        return nullptr;
    }
    return autorelease(popup);
}

// Looks for banners before building anything. On failure system goes back to null, so that dealloc
// does not step or detach a system this popup never took over.
MapCrossPromo* MapCrossPromo::init() {
    BannerSystemManager* manager = BannerSystemManager::sharedInstance();
    system = static_cast<CurtainBannerSystem*>(
        manager ? manager->getBannerSystemWithTypeLocation(BANNER_TYPE_CURTAIN, BANNER_LOCATION_MAP_POP_UP) : nullptr);
    if (!system || !system->hasBannersToShow()) {
        system = nullptr;
        return nullptr;
    }
    if (!BaseElement::init()) {
        system = nullptr;
        return nullptr;
    }
    // Must be undone when the popup goes; dealloc does it.
    system->delegate = this;
    setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    RectangleElement* backdrop = EH::createRectangle(FULLSCREEN, RGBAColor(0, 0, 0, 0.7f));
    if (backdrop) {
        backdrop->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        addChild(backdrop);
    }
    BaseElement* untouchable = EH::createUntouchable(FULLSCREEN);
    untouchable->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    addChild(untouchable);
    // Centred on the screen, the backdrop and the shield cover the window at each of its sizes.
    ScreenSizeMgr::follow(this, [this, backdrop, untouchable] {
        setSize(FULLSCREEN);
        if (backdrop) {
            backdrop->setSize(FULLSCREEN);
        }
        untouchable->setSize(FULLSCREEN);
    });
    frame = BaseElement::create();
    frame->setSize(getQuadSize(STAND_QUAD_FRAME));
    frame->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    addChild(frame);
    // Added before the frame's pieces and buttons, so that the banner lies beneath them.
    container = BaseElement::create();
    container->setSize(Vector(frame->width, frame->height));
    container->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    frame->addChild(container);
    // Needs the frame and the container and returns early without them. If the picture comes at
    // once, decorateFrame fits the sides to the new height; if it comes later, showPage fits them
    // again.
    updateBanner();
    decorateFrame();

    // The popup owns the buttons that store the handlers below, so they hold it weakly and check
    // it before use.
    utility::weak<MapCrossPromo> self(this);
    AnimatedButtonEx* closeButton = crossPromoButton(STAND_CLOSE_PRESS, STAND_CLOSE_RELEASE, [self] {
        if (MapCrossPromo* p = self.get()) {
            p->close();
        }
    });
    frame->addChild(placeAt(STAND_QUAD_TOP_CORNER, TOP | RIGHT, STAND_QUAD_CLOSE_PIVOT, closeButton, false));
    nextButton = crossPromoButton(STAND_ARROW_PRESS, STAND_ARROW_RELEASE, [self] {
        if (MapCrossPromo* p = self.get(); p && p->system) {
            p->system->showNextBanner();
            p->updateBanner();
        }
    });
    frame->addChild(placeAt(STAND_QUAD_BOTTOM_CORNER, BOTTOM | RIGHT, STAND_QUAD_ARROW_PIVOT, nextButton, false));
    prevButton = crossPromoButton(STAND_ARROW_PRESS, STAND_ARROW_RELEASE, [self] {
        if (MapCrossPromo* p = self.get(); p && p->system) {
            p->system->showPrevBanner();
            p->updateBanner();
        }
    });
    // Uses the same art and pivot as the next arrow, mirrored into the left corner.
    frame->addChild(placeAt(STAND_QUAD_BOTTOM_CORNER, BOTTOM | LEFT, STAND_QUAD_ARROW_PIVOT, prevButton, true));
    // bannerSystemUpdated sets the arrows again when the system reports a change.
    const bool canChange = system->canChangeBanner();
    nextButton->setEnabled(canChange);
    prevButton->setEnabled(canChange);

    TextBuilder title(nullptr);
    title.stringId = stringIdOf(TEXT_TITLE);
    title.colour = RGBAColor(1, 1, 1, 1);
    // The text is fitted to this quad. Its box is placed from the frame's top left corner, so the
    // title stays at the top when the frame changes height.
    title.fitQuad = STAND_QUAD_TITLE;
    if (KaF::TextElement* text = title.build()) {
        BaseElement* box = BaseElement::create();
        box->setSize(getQuadSize(STAND_QUAD_TITLE));
        box->setAnchors(TOP | LEFT, TOP | LEFT);
        PH::setPosition(box, STAND_QUAD_FRAME, TOP | LEFT, STAND_QUAD_TITLE, TOP | LEFT);
        text->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        box->addChild(text);
        frame->addChild(box);
    }
    // Answers true even when the popup is already gone, so the back press counts as handled.
    setButtonHandler(KA_BUTTON_BACK, [self] {
        if (MapCrossPromo* p = self.get()) {
            p->close();
        }
        playStandSound();
        return true;
    });
    return this;
}

// The art is drawn for the right side and mirrored for the left. Pieces are anchored to the
// frame's corners and edges, so the bottom ones move with its height. The top and bottom edges
// fill the width between the corners: a frame 300 wide with corners of 40 leaves 220. showPage
// keeps the frame's width, so these two are not sized again.
void MapCrossPromo::decorateFrame() {
    const Vector topCorner = getQuadSize(STAND_QUAD_TOP_CORNER);
    const Vector bottomCorner = getQuadSize(STAND_QUAD_BOTTOM_CORNER);
    addPiece(frame, Image::createWithQuad(STAND_QUAD_TOP_CORNER), TOP | RIGHT, Vector(), false);
    addPiece(frame, Image::createWithQuad(STAND_QUAD_TOP_CORNER), TOP | LEFT, Vector(), true);
    addPiece(frame, Image::createWithQuad(STAND_QUAD_BOTTOM_CORNER), BOTTOM | RIGHT, Vector(), false);
    addPiece(frame, Image::createWithQuad(STAND_QUAD_BOTTOM_CORNER), BOTTOM | LEFT, Vector(), true);
    if (TiledImage* top = TiledImage::createWithQuad(STAND_QUAD_TOP_EDGE, false)) {
        top->setSize(Vector(frame->width - 2 * topCorner.x, getQuadSize(STAND_QUAD_TOP_EDGE).y));
        addPiece(frame, top, TOP | HCENTER, Vector(), false);
    }
    if (TiledImage* bottom = TiledImage::createWithQuad(STAND_QUAD_BOTTOM_EDGE, false)) {
        bottom->setSize(Vector(frame->width - 2 * bottomCorner.x, getQuadSize(STAND_QUAD_BOTTOM_EDGE).y));
        addPiece(frame, bottom, BOTTOM | HCENTER, Vector(), false);
    }
    for (bool left : {false, true}) {
        if (TiledImage* side = TiledImage::createWithQuad(STAND_QUAD_SIDE_EDGE, false)) {
            addPiece(frame, side, TOP | (left ? LEFT : RIGHT), Vector(0, topCorner.y), left);
            // Remembered because the length of the sides follows the frame's height; fitSideEdges
            // sizes them.
            sideEdges[left ? 1 : 0] = side;
        }
    }
    fitSideEdges();
}

// Fits the sides between the corners: a frame 260 tall with corners of 50 leaves 160. Empty slots
// are skipped, so showPage may call this before decorateFrame has made the sides.
void MapCrossPromo::fitSideEdges() {
    const float sideHeight =
        frame->height - getQuadSize(STAND_QUAD_TOP_CORNER).y - getQuadSize(STAND_QUAD_BOTTOM_CORNER).y;
    for (BaseElement* side : sideEdges) {
        if (side) {
            side->setSize(Vector(getQuadSize(STAND_QUAD_SIDE_EDGE).x, sideHeight));
        }
    }
}

// Asks for the current banner's picture; showPage does the showing once it lands. The index is
// checked against the list before currentBanner is called.
void MapCrossPromo::updateBanner() {
    if (!system) {
        return;
    }
    const int index = system->currentIndex;
    if (index < 0 || !system->banners || index >= static_cast<int>(system->banners->count())) {
        return;
    }
    BaseBanner* banner = system->currentBanner();
    if (!banner || !frame || !container) {
        return;
    }
    // The page the arrows turned to last is the one shown: an older picture still on its way is dropped.
    OutsidePicture::cancel(pictureTicket);
    const float topEdge = getQuadSize(STAND_QUAD_TOP_EDGE).y;
    const float bottomEdge = getQuadSize(STAND_QUAD_BOTTOM_EDGE).y;
    // The room between the side edges: a frame 300 wide with sides of 20 leaves 260. The floor of
    // 1 keeps the limit positive.
    const float width = std::max(1.0f, frame->width - 2 * getQuadSize(STAND_QUAD_SIDE_EDGE).x);
    // A picture far taller than wide would take the frame, and its close button, off the screen.
    const float tallest = std::max(1.0f, ScreenSizeMgr::SCREEN.y - topEdge - bottomEdge);
    // What the page shows is copied now: a configuration may free the banner before its picture lands.
    Page page;
    page.bannerId = banner->id;
    page.url = banner->url;
    if (KaString* text = banner->getString()) {
        page.hasText = true;
        page.text = text->getUtf8();
    }
    // The callback holds a bare this, so the ticket must be cancelled before the popup goes, as
    // dealloc does. The page is captured by value and does not depend on the banner.
    pictureTicket = banner->getImage(false, Vector(width, tallest), [this, page](Image* picture) {
        pictureTicket = 0;
        showPage(page, picture);
    });
}

void MapCrossPromo::showPage(const Page& page, Image* picture) {
    if (!frame || !container) {
        return;
    }
    // The old picture goes first, even when the new one turns out to be missing.
    if (image) {
        image->markedForRemoval = true;
        image = nullptr;
    }
    // Without a usable picture the page ends here: the frame keeps its size, nothing is logged as
    // shown, and the division by the width below is avoided.
    if (!picture || picture->width <= 0) {
        return;
    }
    const float topEdge = getQuadSize(STAND_QUAD_TOP_EDGE).y;
    const float bottomEdge = getQuadSize(STAND_QUAD_BOTTOM_EDGE).y;
    const float width = std::max(1.0f, frame->width - 2 * getQuadSize(STAND_QUAD_SIDE_EDGE).x);
    const float tallest = std::max(1.0f, ScreenSizeMgr::SCREEN.y - topEdge - bottomEdge);
    // The smaller ratio makes the picture fit both ways. With 260 by 420 free, a picture of 520 by
    // 400 gives 0.5 and 1.05, so it is shown at 0.5, as 260 by 200. Small pictures are enlarged by
    // the same rule.
    const float scale = std::min(width / picture->width, tallest / std::max(1.0f, picture->height));
    picture->setScale(scale);
    // With its centre at the top middle, a scaled picture still begins right under the top edge
    // instead of shrinking towards its own middle.
    picture->setRotationCenter(TOP | HCENTER);
    picture->setAnchors(TOP | HCENTER, TOP | HCENTER);
    picture->y = topEdge;
    container->addChild(picture);
    image = picture;
    // The height follows the picture: 200 shown between edges of 30 makes a frame of 260. The
    // container must match, since the action button hangs from its bottom.
    frame->setSize(Vector(frame->width, topEdge + picture->height * scale + bottomEdge));
    container->setSize(Vector(frame->width, frame->height));
    // A picture of another height moves the bottom pieces with the frame; the sides follow.
    fitSideEdges();

    // The old button's handler carries the previous banner's id and address, so it cannot be kept
    // for the new page.
    if (actionButton) {
        actionButton->markedForRemoval = true;
        actionButton = nullptr;
    }
    const int bannerId = page.bannerId;
    if (page.hasText && page.text != NO_BUTTON_TEXT) {
        // Copied for the press handler, which runs long after the page reference has ended.
        const std::string url = page.url;
        if (AnimatedButtonEx* button = BH::createButton(BH::LONG_DARK, KaString::createWithUtf8(page.text.c_str()))) {
            button->setAnchors(BOTTOM | HCENTER, BOTTOM | HCENTER);
            button->y = BUTTON_Y;
            button->addPressHandler([bannerId, url](Button*) {
                // A press is logged even when the banner has no address to open.
                logEvent(EVENT_PRESSED, bannerId);
                if (!url.empty()) {
                    utility::openURL(KaString::createWithUtf8(url.c_str()));
                }
            });
            container->addChild(button);
            actionButton = button;
        }
    }
    // Reached once the picture is in place. Turning back to a banner shows it anew and logs it
    // again.
    logEvent(EVENT_SHOWN, bannerId);
}

// Sends the same data for both kinds of event and drops other event numbers. Without preferences
// the pack is reported as 0.
void MapCrossPromo::logEvent(int event, int bannerId) {
    if (event != EVENT_SHOWN && event != EVENT_PRESSED) {
        return;
    }
    AdEventInfo info;
    info.level = -1;
    info.pack = Preferences::instance ? Preferences::instance->getIntForKey(Pyx2Preferences::PREFS_CURRENT_PACK) : 0;
    info.bannerId = bannerId;
    info.adType = STAND_AD_TYPE_CURTAIN;
    info.location = STAND_AD_LOCATION_MAP;
    info.forced = -1;
    if (event == EVENT_SHOWN) {
        Events::AdShown shown;
        // Assigning through the base reference fills the shared fields and leaves alone whatever
        // the event type adds.
        static_cast<AdEventInfo&>(shown) = info;
        sharedEventBus().post(shown);
    } else {
        Events::AdPressed pressed;
        static_cast<AdEventInfo&>(pressed) = info;
        sharedEventBus().post(pressed);
    }
}

// Called by the banner system through the delegate set in init. It closes an emptied popup, or
// refreshes the arrows and the page.
void MapCrossPromo::bannerSystemUpdated(bool canChange) {
    if (!system) {
        return;
    }
    if (!system->hasBannersToShow()) {
        // close merely marks the popup, so touches are switched off here at once for the time
        // until it is removed.
        touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
        close();
    }
    if (nextButton) {
        nextButton->setEnabled(canChange);
    }
    if (prevButton) {
        prevButton->setEnabled(canChange);
    }
    if (system->hasBannersToShow()) {
        // If each step moves by one, going back and then forward ends on the same page, such as 2
        // to 1 to 2, before updateBanner loads it again. The system is asked between the steps
        // whether it still has banners.
        system->showPrevBanner();
        if (system->hasBannersToShow()) {
            system->showNextBanner();
            updateBanner();
        }
    }
}

// Marks instead of removing, because this is called from handlers of the popup's own buttons,
// which are still running.
void MapCrossPromo::close() {
    markedForRemoval = true;
}

// Cancels the picture first, since its callback would reach into the destroyed popup. system is
// null when init failed, and then the banner system is left untouched.
void MapCrossPromo::dealloc() {
    OutsidePicture::cancel(pictureTicket);
    if (system) {
        // The next popup starts on another banner.
        system->showNextBanner();
        // Another popup may have become the delegate since; its registration must stay.
        if (system->delegate == this) {
            system->delegate = nullptr;
        }
        system->setFilter({});
        system = nullptr;
    }
    BaseElement::dealloc();
}
