/*
 * Assembles a modal popup from layers and runs it from show to close. The builder stacks the texts
 * and extra elements in a box and passes it to init, which adds button rows, sizes a frame to the
 * result and wires the timelines. The layers go in a fixed order: background, touch shield, then
 * frame, so the buttons lie above the shield. hide puts another shield over everything and plays
 * the frame's hide timeline, whose completion calls close; without a frame, hide calls close
 * directly.
 */
#include "kaframework/widgets/Pyx3Popup.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/VerticallyTiledImage.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/Popup.h"

namespace {

constexpr int8_t kPopupCentre = HCENTER | VCENTER;
constexpr uint8_t kImmediate = 1;
constexpr uint8_t kEaseInOut = 4;
constexpr float kFadeTime = 0.3f;

// The background's colour animation from one colour to the other.
Timeline* createTimeline(RGBAColor from, RGBAColor to) {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makeColor(from, kImmediate, 0));
    t->addKeyFrame(KeyFrame::makeColor(to, kEaseInOut, kFadeTime));
    return t;
}

} // namespace

Pyx3Popup* Pyx3Popup::allocAndAutorelease() {
    return kaAllocAndAutorelease<Pyx3Popup>();
}

// The close handler and the extra references to the shields go before the base class takes the
// element apart.
void Pyx3Popup::dealloc() {
    onClose = nullptr;
    shields.clear();
    BaseElement::dealloc();
}

Pyx3Popup* Pyx3Popup::init(BaseElement* content, const std::vector<Row>& rows, bool closeButton, bool decoration) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    background = BaseElement::create();
    background->setAnchors(kPopupCentre);
    RectangleElement* rectangle = RectangleElement::create();
    rectangle->color = RGBAColor(0, 0, 0, 0.35f);
    // The rectangle keeps its own alpha of 0.35; the fades animate the colour of the background
    // that holds it.
    rectangle->passColorToChildren = false;
    rectangle->setAnchors(TOP | LEFT);
    dim = rectangle;
    background->addChild(dim);
    if (decoration) {
        if (Image* decor = Image::createWithQuad(kDecoration)) {
            decor->setAnchors(HCENTER | TOP);
            background->addChild(decor);
            this->decoration = decor;
        }
    }
    addChild(background);
    addShield();
    // Has to follow the creation of background and dim, which fillWindow uses without a null
    // check.
    fillWindow();

    const Vector spacing = getQuadSize(kSpacing);
    VBox* box = EH::createVBox({content}, spacing.y, -1);
    for (const Row& row : rows) {
        addButtons(box, row);
    }
    box->setPivotQuadId(kContentPivot);
    // The rows must be in the box by now, since the frame's height is worked out from the box's
    // height.
    frame = createFrame(box->height, kContentPivot);
    // Without a frame there are no scale timelines and no close button, but the back button can
    // still hide the popup.
    if (!frame) {
        KaLog::error("Pyx3Popup: the frame pictures are not loaded; the content shows without a frame");
        box->setAnchors(kPopupCentre);
        addChild(box);
    } else {
        frame->setAnchors(kPopupCentre);
        addChild(frame);
        box->setAnchors(HCENTER | TOP);
        frame->addPivotChild(box);
        Timeline* showFrame = createPopupShowTimeline();
        frame->addTimelinewithID(showFrame, kShowTimeline);
        Timeline* hideFrame = createPopupHideTimeline();
        // The popup closes only when the shrink has ended, so the close handler runs after the
        // animation.
        hideFrame->completion = [this](Timeline*) { close(); };
        frame->addTimelinewithID(hideFrame, kHideTimeline);
        if (closeButton) {
            AnimatedButtonEx* close = BH::createButton(BH::CLOSE, Image::createWithQuad(kCloseImage));
            close->setPivotQuadId(kCloseButtonPlace);
            close->addPressHandler([this](Button*) { hide(); });
            close->setAnchors(TOP | RIGHT);
            frame->addPivotChild(close);
        }
    }
    // A back handler that is already set, for example by a derived class before it calls init, is
    // kept.
    if (!buttonHandlers.count(KA_BUTTON_BACK)) {
        setButtonHandler(KA_BUTTON_BACK, [this] {
            hide();
            playClickSound();
            return true;
        });
    }
    return this;
}

void Pyx3Popup::addButtons(VBox* box, const Row& row) {
    Children buttons;
    for (const ButtonParameters& p : row) {
        AnimatedButtonEx* button = BH::createButton(p.setting, p.caption.get());
        // Copied because p refers to the caller's row, which may be gone when the button is
        // pressed.
        auto handler = p.handler;
        button->addPressHandler([this, handler](Button*) {
            if (handler) {
                // The handler may close or release the popup. Pressing a button does not hide the
                // popup by itself; the handler has to call hide if that is wanted.
                KaKeepAlive alive(this);
                handler(this);
            }
        });
        buttons.push_back(button);
    }
    box->addChild(EH::createHBox(buttons, getQuadSize(kSpacing).x, -1));
}

// The atlas layout gives the margins: top runs from the top cap's upper edge to the content
// area's, bottom from the content area's lower edge to the bottom cap's. With margins of 60 and 40
// and content 300 high, the frame is 400 high.
BaseElement* Pyx3Popup::createFrame(float contentHeight, int contentPivotQuad) {
    Texture2D* atlas = textureOfResource(kAtlas);
    if (!atlas) {
        return nullptr;
    }
    const float top = getRelativeQuadOffsetEx(kTopCap, HCENTER | TOP, contentPivotQuad, HCENTER | TOP).y;
    const float bottom = getRelativeQuadOffsetEx(contentPivotQuad, HCENTER | BOTTOM, kBottomCap, HCENTER | BOTTOM).y;
    VerticallyTiledImage* tiled = kaAlloc<VerticallyTiledImage>();
    if (!tiled->initWithTexture(atlas)) {
        release(tiled);
        return nullptr;
    }
    autorelease(tiled);
    tiled->setTileVerticallyTopCenterBottom(kTopCap, kCentreTile, kBottomCap);
    tiled->setPivotQuadId(kTopCap);
    tiled->width = getQuadSize(kTopCap).x;
    tiled->height = top + contentHeight + bottom;
    if (Image* strip = Image::createWithQuad(kInnerStrip)) {
        // The strip fills the space between the caps. In a frame 400 high with caps of 80 and 70
        // that is 250, so a strip picture 10 high gets a scaleY of 25.
        const float stretch = tiled->height - getQuadSize(kTopCap).y - getQuadSize(kBottomCap).y;
        if (strip->height > 0) {
            strip->scaleY = stretch / strip->height;
        }
        // Scaling from the top edge makes the strip grow downwards from the top cap instead of
        // both ways from its middle.
        strip->setRotationCenter(static_cast<int8_t>(HCENTER | TOP));
        strip->setAnchors(HCENTER | TOP);
        strip->y = getQuadSize(kTopCap).y;
        tiled->addChild(strip);
    }
    return tiled;
}

// The new shield lies above the children added so far, which is why init calls this before adding
// the frame and hide calls it last. The list lets fillWindow resize every shield.
void Pyx3Popup::addShield() {
    shields.emplace_back(EH::createUntouchable(FULLSCREEN));
    addChild(shields.back().get());
}

void Pyx3Popup::fillWindow() {
    setSize(FULLSCREEN);
    background->setSize(FULLSCREEN);
    dim->setSize(FULLSCREEN);
    if (decoration && decoration->width > 0) {
        // Only the width is stretched: a picture 320 wide in a window 960 wide gets a scaleX of 3
        // and keeps its height.
        decoration->scaleX = FULLSCREEN.x / decoration->width;
    }
    for (const auto& shield : shields) {
        shield->setSize(FULLSCREEN);
    }
}

void Pyx3Popup::fadeBackground(RGBAColor from, RGBAColor to) {
    background->stopAllTimelines();
    // Showing and hiding share timeline 0, so the previous fade is removed before the new one
    // takes its id.
    background->removeTimeline(0);
    background->addTimelinewithID(createTimeline(from, to), 0);
    background->playTimeline(0);
}

void Pyx3Popup::show() {
    setAnchors(TOP | LEFT, ANCHOR_NONE);
    PH::showOnTop(this);
    ScreenSizeMgr::attach(this, ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP);
    // Window size changes after this point reach the background, the dim and the shields through
    // fillWindow.
    ScreenSizeMgr::follow(this, [this] { fillWindow(); });
    if (frame) {
        frame->stopAllTimelines();
        frame->playTimeline(kShowTimeline);
    }
    fadeBackground(RGBAColor(0, 0, 0, 0), RGBAColor(1, 1, 1, 1));
}

void Pyx3Popup::hide() {
    // Without a frame close runs inside this call, and its handler may release the popup.
    KaKeepAlive alive(this);
    addShield();
    fadeBackground(RGBAColor(1, 1, 1, 1), RGBAColor(0, 0, 0, 0));
    if (frame) {
        frame->stopAllTimelines();
        frame->playTimeline(kHideTimeline);
    } else {
        close();
    }
}

void Pyx3Popup::close() {
    KaKeepAlive alive(this);
    markedForRemoval = true;
    closed = true;
    if (onClose) {
        // The copy keeps the running function alive even if the handler replaces or clears
        // onClose. Both flags are set beforehand, so the handler already sees a closed popup.
        auto handler = onClose;
        handler(this);
    }
}

PopupBuilder& PopupBuilder::addElement(BaseElement* e) {
    elements.emplace_back(e);
    return *this;
}

PopupBuilder& PopupBuilder::addButton(const Pyx3Popup::ButtonParameters& parameters) {
    rows.push_back(Pyx3Popup::Row{parameters});
    return *this;
}

PopupBuilder& PopupBuilder::addButtonRow(const Pyx3Popup::Row& row) {
    rows.push_back(row);
    return *this;
}

// Order in the box is title, description, then the extra elements in the order added, skipping
// null ones; init puts the button rows below. Both texts are fitted to the content area and may
// shrink to half size.
Pyx3Popup* PopupBuilder::build() {
    const Vector textBox = getQuadSize(Pyx3Popup::kContentPivot);
    VBox* box = VBox::allocAndAutorelease();
    box->initWithOffsetAlignWidth(getQuadSize(Pyx3Popup::kSpacing).y, HCENTER, textBox.x);
    if (title) {
        TextBuilder b(title.get());
        b.fitQuad = Pyx3Popup::kContentPivot;
        b.minScale = 0.5f;
        b.highlighted = true;
        box->addChild(b.build());
    }
    if (description) {
        TextBuilder b(description.get());
        b.fitQuad = Pyx3Popup::kContentPivot;
        b.minScale = 0.5f;
        b.colour = RGBAColor(175 / 255.0f, 73 / 255.0f, 56 / 255.0f, 1);
        box->addChild(b.build());
    }
    for (const auto& e : elements) {
        if (e) {
            box->addChild(e.get());
        }
    }
    Pyx3Popup* popup = Pyx3Popup::allocAndAutorelease();
    popup->init(box, rows, closeButton, false);
    popup->onClose = onClose;
    return popup;
}
