/*
 * Builds ready-placed elements by turning the offsets between atlas quads into positions. A
 * factory makes an element, gives it a pivot quad and then hands its children to EH::addElements,
 * which reads the pivot quads of both sides, so the parent's must be set before its children go
 * in. BH and Factory use the same offsets to lay out the content of a button, then combine it with
 * an animation whose press and release timelines are chosen by number. Apart from the constant
 * settings nothing is kept between calls; the current screen is looked up through the application
 * each time it is needed.
 */
#include "kaframework/widgets/ElementHelpers.h"

#include "common/classes/Local/General/Pyx2View.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/TiledImage.h"
#include "kaframework/visual/VerticallyTiledImage.h"
#include "kaframework/visual/View.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "kaframework/widgets/ToggleButton.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int8_t kCentre = HCENTER | VCENTER;
constexpr int8_t kTopLeft = TOP | LEFT;

// Quads of the button atlas and the others the helpers use.
constexpr int kButtonAtlas = 91;
// An id carries its resource number above the low 16 bits; createVSImage gets it back with a
// shift.
constexpr int kToggleMark = quadId(kButtonAtlas, 17);
constexpr int kBouncingIconReference = quadId(kButtonAtlas, 14);
constexpr int kRoundToggleMark = quadId(142, 14);
constexpr int kContainerWindow = quadId(192, 4);
constexpr int kMenuPivot = quadId(145, 0);
constexpr int kMenuTile = quadId(145, 1);
constexpr int kMenuCorner = quadId(145, 2);
constexpr int kMenuMirroredCorner = quadId(145, 3);
constexpr int kMenuPicture = quadId(146, 0);

// Both toggle factories: the quad's picture, and the same at half alpha holding its mark.
AnimatedToggleButton* toggleOfQuad(int quad, Image* mark, bool markAsPivotChild, AnimatedToggleButton::ToggleType type,
                                   int id, ButtonDelegate* delegate) {
    Image* first = Image::createWithQuad(quad);
    Image* second = Image::createWithQuad(quad);
    // Both faces are required, while a mark that failed to load just leaves the second face bare.
    if (!first || !second) {
        return nullptr;
    }
    second->color = RGBAColor(1, 1, 1, 0.5f);
    // Keeps the half alpha on the face itself, so the mark added below is not tinted with it.
    second->passColorToChildren = false;
    if (mark) {
        // A pivot child is placed by its own quad in the layout; otherwise the mark goes to the
        // lower right corner of the face.
        if (markAsPivotChild) {
            mark->setAnchors(kCentre);
            second->addPivotChild(mark);
        } else {
            mark->parentAnchor = BOTTOM | RIGHT;
            second->addChild(mark);
        }
    }
    // The same corner for both faces makes them lie exactly over each other, so toggling does not
    // shift the picture.
    first->parentAnchor = kTopLeft;
    second->parentAnchor = kTopLeft;
    AnimatedToggleButton* toggle = AnimatedToggleButton::allocAndAutorelease();
    toggle->initWithElement1Element2Bid(type, first, second, id);
    toggle->delegate = delegate;
    toggle->setPivotQuadId(-1);
    return toggle;
}

// A round button whose picture outgrows its clip's touch zone (the next-level and replay faces) takes taps over
// the whole picture; the zone decides only where the button sits. The picture is centred in the button, moved by
// its own position.
void touchWholePicture(AnimatedButtonEx* button, const BaseElement* picture) {
    // A button without a size has no zone to measure the picture against, and a missing picture
    // leaves the zone as it is.
    if (!button || !picture || button->width <= 0 || button->height <= 0) {
        return;
    }
    // Everything is measured from the button's centre. A picture 200 wide at x = 10 on a button
    // 120 wide gives halfW 100 and zoneW 60, so the left side grows by 100 - 10 - 60 = 30 and the
    // right side by 100 + 10 - 60 = 50; the zone then spans -90 to 110, just like the picture. A
    // side where the picture ends inside the zone grows by 0, so the zone is not made smaller.
    const float halfW = picture->width / 2, halfH = picture->height / 2;
    const float zoneW = button->width / 2, zoneH = button->height / 2;
    button->setTouchIncreaseLeftRightTopBottom(
        std::max(0.0f, halfW - picture->x - zoneW), std::max(0.0f, halfW + picture->x - zoneW),
        std::max(0.0f, halfH - picture->y - zoneH), std::max(0.0f, halfH + picture->y - zoneH));
}

} // namespace

// ---- PH ----

namespace PH {

void setPosition(BaseElement* e, int parentQuad, signed char parentAnchor, int quad, signed char anchor) {
    if (!e) {
        return;
    }
    e->anchor = anchor;
    e->parentAnchor = parentAnchor;
    const Vector offset = getRelativeQuadOffsetEx(parentQuad, parentAnchor, quad, anchor);
    // Added, not assigned: a position set beforehand survives as a shift from the designed place,
    // and a second call would move the element by the offset again.
    e->x += offset.x;
    e->y += offset.y;
}

void addElement(BaseElement* parent, BaseElement* e, signed char anchors) {
    if (!parent || !e) {
        return;
    }
    e->setAnchors(anchors);
    const Vector offset = getQuadOffset(e->getPivotQuadId());
    // With TOP | HCENTER only y grows and x stays what the caller made it; with both axes centred
    // the quad has no influence on the position.
    if (!(anchors & HCENTER)) {
        e->x += offset.x;
    }
    if (!(anchors & VCENTER)) {
        e->y += offset.y;
    }
    parent->addChild(e);
}

void addPivotChild(VBox* box, BaseElement* e) {
    if (!box || !e) {
        return;
    }
    BaseElement* last = nullptr;
    // Searches backwards past empty slots for the last real child. In an empty box there is none,
    // and the new child starts at the box's current position without a gap.
    for (int i = box->children->lastIndex; i >= 0 && !last; --i) {
        last = box->children->items[i];
    }
    if (last) {
        // Must come before addChild, which places the child at nextPosition. If the last child's
        // quad ends at y = 300 in the layout and the new one's begins at y = 320, the position
        // moves on by 20.
        box->nextPosition +=
            getRelativeQuadOffsetEx(last->getPivotQuadId(), BOTTOM | HCENTER, e->getPivotQuadId(), TOP | HCENTER).y;
    }
    box->addChild(e);
}

View* innermostActiveView() {
    KaF::Application* app = KaF::Application::existingInstance();
    View* view = app ? app->rootView : nullptr;
    if (!view) {
        KaLog::error("there is no root view to show an element on");
        return nullptr;
    }
    // Each view may have an active child view of its own; the walk stops at the first one that has
    // none, which can be the root itself.
    while (View* active = view->getActiveView()) {
        view = active;
    }
    return view;
}

void showOnTop(BaseElement* e) {
    // A null element ends here without the lookup, so it does not log a missing root view.
    View* view = e ? innermostActiveView() : nullptr;
    if (!view) {
        return;
    }
    BaseElement* target = view;
    // Popups are known only to Pyx2View; on any other kind of view the element goes to the view
    // itself.
    if (auto* screen = dynamic_cast<Pyx2View*>(view)) {
        if (BaseElement* popup = screen->topPopup()) {
            target = popup;
        }
    }
    // The count serves as the next free index: with children 0 to 2 the element becomes child 3.
    target->addChildwithID(e, target->childrenCount());
}

} // namespace PH

// ---- EH ----

namespace EH {

void addElements(BaseElement* parent, const Children& children) {
    if (!parent) {
        return;
    }
    for (BaseElement* child : children) {
        if (!child) {
            continue;
        }
        parent->addChild(child);
        // Replaces the anchors the child came with, but keeps its x and y as an extra shift. If
        // the parent's quad has its top left corner at (100, 50) and the child's quad its centre
        // at (160, 90), the child moves by (60, 40).
        PH::setPosition(child, parent->getPivotQuadId(), kTopLeft, child->getPivotQuadId(), kCentre);
    }
}

BaseElement* createElement(int quad, const Children& children) {
    BaseElement* e = BaseElement::create();
    // The quad gives only a place and a size here, no picture; both are set before the children,
    // which are placed against this quad.
    e->setPivotQuadId(quad);
    e->setSize(getQuadSize(quad));
    addElements(e, children);
    e->setAnchors(kCentre);
    return e;
}

Image* createImage(int quad, const Children& children) {
    Image* image = Image::createWithQuad(quad);
    if (!image) {
        return nullptr;
    }
    image->setPivotQuadId(-1);
    image->setAnchors(kCentre);
    addElements(image, children);
    return image;
}

Image* createImage(int quad, int pivotQuad, bool fit, const Children& children) {
    Image* image = Image::createWithQuad(quad);
    if (!image) {
        return nullptr;
    }
    if (fit) {
        // The picture comes from one quad and its room from another, so a picture of any size can
        // stand in a place designed for pivotQuad.
        image->scaleToFitSize(getQuadSize(pivotQuad), false, true);
    }
    image->setPivotQuadId(pivotQuad);
    image->setAnchors(kCentre);
    addElements(image, children);
    return image;
}

BaseElement* createVSImage(int top, int centre, int bottom, const Children& children, int) {
    // One texture serves the whole image and is found through the top quad alone, so centre and
    // bottom have to belong to the same resource.
    Texture2D* texture = textureOfResource(top >> 16);
    if (!texture) {
        return nullptr;
    }
    VerticallyStretchableImage* image = kaAlloc<VerticallyStretchableImage>();
    if (!image->initWithTexture(texture)) {
        // The fresh object is still owned here: it is released at once on failure and goes to the
        // autorelease pool on success.
        release(image);
        return nullptr;
    }
    autorelease(image);
    image->setStretchVerticallyTopCenterBottom(top, centre, bottom);
    image->setPivotQuadId(top);
    // Spans from the top left of the top quad to the bottom right of the bottom quad. With these
    // corners at (40, 100) and (240, 500) the image is 200 by 400, so the layout distance of the
    // two quads decides how far the centre stretches.
    image->setSize(getRelativeQuadOffsetEx(top, kTopLeft, bottom, BOTTOM | RIGHT));
    addElements(image, children);
    return image;
}

FlashAnimation* createAnimation(int resource, int quad, bool fit, const Children& children) {
    FlashAnimation* animation = copyAnimationResource(resource);
    if (!animation) {
        return nullptr;
    }
    if (fit) {
        animation->scaleToFitSize(getQuadSize(quad), false, true);
    }
    animation->setPivotQuadId(quad);
    addElements(animation, children);
    return animation;
}

VBox* createVBox(const Children& children, float spacing, int pivotQuad, int) {
    // The box needs its width before it gets children, hence a first pass over them. Widths are
    // taken without the children's scale, and a list that is empty or holds only nulls gives 0.
    float widest = 0;
    for (BaseElement* c : children) {
        if (c) {
            widest = std::max(widest, c->width);
        }
    }
    VBox* box = VBox::allocAndAutorelease();
    box->initWithOffsetAlignWidth(spacing, HCENTER, widest);
    box->setPivotQuadId(pivotQuad);
    for (BaseElement* c : children) {
        if (c) {
            box->addChild(c);
        }
    }
    return box;
}

HBox* createHBox(const Children& children, float spacing, int pivotQuad) {
    // Measured ahead as in createVBox, here with heights because the box runs sideways.
    float tallest = 0;
    for (BaseElement* c : children) {
        if (c) {
            tallest = std::max(tallest, c->height);
        }
    }
    HBox* box = HBox::allocAndAutorelease();
    box->initWithOffsetAlignHeight(spacing, VCENTER, tallest);
    box->setPivotQuadId(pivotQuad);
    for (BaseElement* c : children) {
        if (c) {
            box->addChild(c);
        }
    }
    return box;
}

RectangleElement* createRectangle(Vector size, RGBAColor colour) {
    RectangleElement* r = RectangleElement::create();
    r->setSize(size);
    r->color = colour;
    // Children put on the rectangle keep their own colours instead of taking on its tint and
    // alpha.
    r->passColorToChildren = false;
    r->setAnchors(kTopLeft);
    return r;
}

ScrollableContainer* createSContainer(BaseElement* content, int) {
    const Vector window = getQuadSize(kContainerWindow);
    ScrollableContainer* sc = ScrollableContainer::allocAndAutorelease();
    // The window's size is fixed by its quad and the inner container takes the content's; without
    // content it is 0 by 0 and the window still exists.
    sc->initWithWidthHeightContainerWidthHeight(window.x, window.y, content ? content->width : 0,
                                                content ? content->height : 0);
    sc->setPivotQuadId(kContainerWindow);
    if (content) {
        sc->addChild(content);
        // Runs after addChild and uses top left corners on both sides, so the content starts at
        // its designed distance from the window's corner.
        PH::setPosition(content, kContainerWindow, kTopLeft, content->getPivotQuadId(), kTopLeft);
    }
    return sc;
}

BaseElement* createUntouchable(Vector size) {
    BaseElement* e = BaseElement::create();
    e->setSize(size);
    e->touchFlags |= TOUCH_FLAG_TOUCHABLE | TOUCH_FLAG_OWN_HANDLERS;
    // Returning true claims the touch. All three events are covered, so the moves and the release
    // of a finger are taken as well as its touch down.
    for (KA_BASE_EVENT event : {KA_TOUCH_DOWN, KA_TOUCH_MOVE, KA_TOUCH_UP}) {
        e->addTouchHandler(event, [](float, float, int) { return true; });
    }
    e->setAnchors(kCentre);
    return e;
}

} // namespace EH

// ---- BH ----

namespace BH {

const Setting LONG{quadId(kButtonAtlas, 23), quadId(kButtonAtlas, 18), 0, 1};
// Shares frame and text quads with LONG, so captions fit both alike; only the timelines differ.
const Setting LONG_DARK{quadId(kButtonAtlas, 23), quadId(kButtonAtlas, 18), 2, 3};
// The release timeline is not always the one after the press timeline, here 4 and 6, so each
// setting names both.
const Setting MEDIUM{quadId(kButtonAtlas, 24), quadId(kButtonAtlas, 21), 4, 6};
const Setting SMALL{quadId(kButtonAtlas, 25), quadId(kButtonAtlas, 22), 7, 8};
const Setting CLOSE{quadId(kButtonAtlas, 32), quadId(kButtonAtlas, 31), 10, 11};

AnimatedButtonEx* createButton(const Setting& s, const Children& children) {
    BaseElement* content = BaseElement::create();
    for (BaseElement* child : children) {
        if (!child) {
            continue;
        }
        child->setAnchors(kCentre);
        // Assigns the position, unlike EH::addElements: a shift the caller gave the child earlier
        // is lost. The offset runs from centre to centre, as the content's origin stands for the
        // middle of the frame.
        child->setPos(getRelativeQuadOffsetEx(s.frameQuad, kCentre, child->getPivotQuadId(), kCentre));
        content->addChild(child);
    }
    // Asks only for the two timelines this setting plays; the same two numbers must then go to
    // initWith.
    FlashAnimation* animation =
        FlashAnimation::createWithScenes(kButtonAnimation, true, {s.pressTimeline, s.releaseTimeline});
    AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease();
    button->initWith(animation, content, s.pressTimeline, s.releaseTimeline, -1);
    button->setAnchors(kCentre);
    return button;
}

AnimatedButtonEx* createButton(const Setting& s, BaseElement* e) {
    // A null element becomes a list with one null entry, which is skipped, and the button comes
    // out without content.
    return createButton(s, Children{e});
}

AnimatedButtonEx* createButton(const Setting& s, KaString* text) {
    TextBuilder b(text);
    b.fitQuad = s.textQuad;
    b.highlighted = true;
    return createButton(s, b.build());
}

AnimatedButtonEx* createTextButton(const Setting& s, int stringId, const Children& children) {
    KaString* caption = KaF::TextServices::current().getString(stringId);
    if (!caption) {
        // Goes on with the null string, so a missing text costs the caption but not the button.
        KaLog::error("BH::createTextButton: no text %d; the caption is empty", stringId);
    }
    TextBuilder b(caption);
    b.fitQuad = s.textQuad;
    b.highlighted = true;
    b.singleLine = true;
    KaF::TextElement* text = b.build();
    Children all = children;
    // Last in the list, so the caption is added after the other children.
    all.push_back(text);
    // Has to happen before the measuring below: createButton gives the caption and the other
    // children the x values that are compared there.
    AnimatedButtonEx* button = createButton(s, all);

    // Narrow the caption into the room between the other children and centre it there, when one of them reaches
    // under it. The room is what the caption's box leaves beside the children: narrowing the box by the overlap alone
    // left a caption shorter than its box at full size, still reaching under the icon by half the overlap (a short
    // Chinese caption beside a price tag). The caption shrinks only when the room is narrower than it.
    const float t = text->x;
    const float w = text->width;
    const Vector box = text->boundingBox;
    // The largest float as box width stands for no limit; the text's own width then bounds the
    // room.
    const float half = box.x < std::numeric_limits<float>::max() ? box.x / 2 : w / 2;
    bool intruded = false;
    float roomLeft = t - half;
    float roomRight = t + half;
    for (BaseElement* c : children) {
        if (!c) {
            continue;
        }
        // Half the width as drawn, scale included, since x is the centre of the child.
        const float v = c->width * c->scaleX / 2;
        // The child's centre decides its side, and one exactly at the caption's centre counts as
        // right. Overlap is tested against the text's width w, while the room starts from the
        // wider box: a child that reaches into the box but not under the text does not set
        // intruded. With the caption at 0, w = 160 and a box of 200, a child at -80 with v = 30
        // ends at -50, beyond -80, so it intrudes and roomLeft becomes -50.
        if (c->x < t) {
            intruded = intruded || c->x + v > t - w / 2;
            roomLeft = std::max(roomLeft, c->x + v);
        } else {
            intruded = intruded || c->x - v < t + w / 2;
            roomRight = std::min(roomRight, c->x - v);
        }
    }
    if (intruded) {
        // Continuing those numbers, the room from -50 to 100 gives a box 150 wide centred at 25.
        // Children that meet in the middle would make the width negative, so it stops at 0. The
        // height limit is left alone.
        text->setBoundingBox(Vector(std::max(0.0f, roomRight - roomLeft), box.y));
        text->x = (roomLeft + roomRight) / 2;
    }
    return button;
}

KaButton* createKaButton(BaseElement* e) {
    if (!e) {
        KaLog::error("BH::createKaButton: no element");
        return nullptr;
    }
    // The element itself becomes the up state and a clone of it the down state. With no delegate
    // and id -1, presses are received through addPressHandler unless the caller sets these fields.
    KaButton* button = KaButton::create(e, e->clone(true, true, false), -1, nullptr);
    // Lets the button be placed by EH::addElements just as the element would have been.
    button->setPivotQuadId(e->getPivotQuadId());
    return button;
}

AnimatedToggleButton* createAnimatedToggleButton(int quad, int) {
    // The mark is a pivot child here, so its own quad places it, unlike in the round toggle of
    // Factory.
    return toggleOfQuad(quad, Image::createWithQuad(kToggleMark), true, AnimatedToggleButton::TOGGLE_ROUND, -1,
                        nullptr);
}

} // namespace BH

// ---- Factory ----

namespace Factory {

AnimatedButtonEx* createLongAnimatedButtonExWithStringBidDelegate(KaString* text, int, ButtonDelegate*) {
    TextBuilder b(text);
    b.fitQuad = BH::LONG.textQuad;
    // Channels run from 0 to 1, hence the division of the 8-bit values.
    b.colour = RGBAColor(254 / 255.0f, 1, 207 / 255.0f, 1);
    KaF::TextElement* caption = b.build();
    caption->setAnchors(kCentre);
    // The caption is handed over as the content itself, without BH::createButton to place it, so
    // the same centre offset is worked out here.
    caption->setPos(getRelativeQuadOffsetEx(BH::LONG.frameQuad, kCentre, BH::LONG.textQuad, kCentre));
    AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease();
    button->initWith(copyAnimationResource(kButtonAnimation), caption, 0, 1, 0);
    return button;
}

AnimatedButtonEx* createSmallAnimatedButtonExWithQuadBidDelegate(int quad, int, ButtonDelegate*) {
    Image* icon = Image::createWithQuad(quad);
    AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease();
    // The pair 10 and 11 is the one BH::CLOSE uses; the scenes asked for and the timelines given
    // to the button must agree.
    button->initWith(FlashAnimation::createWithScenes(kButtonAnimation, 10, 11), icon, 10, 11, -1);
    touchWholePicture(button, icon);
    return button;
}

BouncingButton* createBouncingButtonWithQuadBidDelegate(int quad, int id, ButtonDelegate* delegate) {
    Image* icon = Image::createWithQuad(quad);
    if (icon) {
        // Set before touchWholePicture below, which reads the icon's position to widen each side
        // by the right amount.
        icon->setPos(getRelativeQuadOffsetEx(kBouncingIconReference, kCentre, quad, kCentre));
    }
    // Copies the whole animation, because the button needs timeline 9 for its bounce besides the
    // press and release pair 7 and 8.
    FlashAnimation* animation = copyAnimationResource(kButtonAnimation);
    BouncingButton* button = BouncingButton::allocAndAutorelease();
    button->initWith(animation, icon, 7, 8, id);
    if (animation) {
        // Makes the button the receiver of the animation's callbacks; the check covers a resource
        // that is not loaded.
        animation->setDelegate(button);
    }
    touchWholePicture(button, icon);
    button->bounceTimeline = 9;
    button->bounce = false;
    button->delegate = delegate;
    return button;
}

AnimatedButtonEx* backButtonForBidDelegate(int id, ButtonDelegate*, int quad, bool) {
    Image* icon = Image::createWithQuad(quad);
    if (icon) {
        icon->setAnchors(kCentre);
    }
    AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease();
    button->initWith(copyAnimationResource(kButtonAnimation), icon, 7, 8, id);
    touchWholePicture(button, icon);
    button->setAnchors(BOTTOM | LEFT);
    // The anchors above choose the button's own lower left corner, and this ties that corner to
    // the same corner of the screen.
    ScreenSizeMgr::attach(button, ScreenSizeMgr::BOTTOM | ScreenSizeMgr::LEFT);
    return button;
}

AnimatedToggleButton* createRoundAnimatedToggleButtonWithQuadBidDelegate(int quad, int id, ButtonDelegate* delegate) {
    // Passing false puts the mark in the lower right corner of the half-transparent face.
    return toggleOfQuad(quad, Image::createWithQuad(kRoundToggleMark), false, AnimatedToggleButton::TOGGLE_SMALL, id,
                        delegate);
}

BaseElement* createMenuBackground(bool withDecor) {
    TiledImage* background = TiledImage::createWithQuad(kMenuTile, false);
    // Only the tile is indispensable; without the picture or the corners the background is still
    // built.
    if (!background) {
        return nullptr;
    }
    // Set before the corners are added as pivot children, since they are placed against this quad.
    background->setPivotQuadId(kMenuPivot);
    background->setSize(FULLSCREEN);
    background->setAnchors(kCentre);
    Image* picture = Image::createWithQuad(kMenuPicture);
    if (picture) {
        picture->setAnchors(kCentre);
        background->addChild(picture);
    }
    if (withDecor) {
        if (Image* corner = Image::createWithQuad(kMenuCorner)) {
            corner->setAnchors(kTopLeft);
            background->addPivotChild(corner);
        }
        if (Image* mirrored = Image::createWithQuad(kMenuCorner)) {
            // The right corner reuses the left one's picture, flipped by the negative scale, and
            // takes only its place from the mirrored quad.
            mirrored->scaleX = -1;
            mirrored->setPivotQuadId(kMenuMirroredCorner);
            mirrored->setAnchors(TOP | RIGHT);
            background->addPivotChild(mirrored);
        }
    }
    // Tiles and picture cover the window at each of its sizes; the corners, anchored to the background's, go along.
    ScreenSizeMgr::follow(background, [background, picture] {
        background->setSize(FULLSCREEN);
        // The picture may have failed to load, so the captured pointer is tested at every size
        // change.
        if (picture) {
            picture->scaleToFitSize(FULLSCREEN, false, false);
        }
    });
    return background;
}

} // namespace Factory
