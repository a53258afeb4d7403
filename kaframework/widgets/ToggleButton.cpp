/*
 * Keeps two-state controls consistent: one pair of buttons whose enabled flags are flipped
 * together, and one sliding knob run as a small state machine. For the knob, a touch down picks
 * mode 1 or 2, moves in mode 2 drag it and measure its speed, and the release hands over to mode
 * 3. From then on update drives the knob until it passes a limit, where setState fixes the state,
 * calls the handler and returns to mode 0. The init methods must run first, since they create the
 * buttons, the knob and the limits the rest relies on.
 */
#include "kaframework/widgets/ToggleButton.h"

#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <algorithm>
#include <cmath>

namespace {} // namespace

// ---- ToggleButton ----

ToggleButton* ToggleButton::initWithUpElement1DownElement1UpElement2DownElement2andID(BaseElement* up1,
                                                                                      BaseElement* down1,
                                                                                      BaseElement* up2,
                                                                                      BaseElement* down2, int newId) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    id = newId;
    // The ids 0 and 1 are the ones onButtonPressed toggles on; newId is kept apart and goes only
    // to the delegate.
    Button* first = Button::create(up1, down1, 0);
    Button* second = Button::create(up2, down2, 1);
    first->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    second->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    adoptButtons(first, second);
    return this;
}

void ToggleButton::adoptButtons(Button* first, Button* second) {
    firstButton = first;
    secondButton = second;
    width = first->width;
    height = first->height;
    addChildwithID(first, 0);
    addChildwithID(second, 1);
    // toggle() flips both flags, so the pair must start out unequal for exactly one button to stay
    // enabled; on() reads the second one's flag.
    second->setEnabled(false);
    first->delegate = this;
    second->delegate = this;
}

void ToggleButton::onButtonPressed(int buttonId) {
    // The delegate may let go of this toggle, yet pressHandlers is still used after that call.
    KaKeepAlive alive(this);
    if (buttonId == 0 || buttonId == 1) {
        // The swap comes before the callbacks, so on() already gives the new state inside them.
        toggle();
    }
    if (delegate) {
        delegate->onButtonPressed(id);
    }
    pressHandlers.call(this);
}

void ToggleButton::toggle() {
    for (Button* b : {firstButton, secondButton}) {
        if (b) {
            b->setEnabled(!b->isEnabled());
        }
    }
}

bool ToggleButton::on() {
    return secondButton && secondButton->isEnabled();
}

void ToggleButton::setTouchIncreaseLeftRightTopBottom(float left, float right, float top, float bottom) {
    for (Button* b : {firstButton, secondButton}) {
        if (b) {
            b->setTouchIncreaseLeftRightTopBottom(left, right, top, bottom);
        }
    }
}

// ---- AnimatedToggleButton ----

AnimatedToggleButton* AnimatedToggleButton::allocAndAutorelease() {
    return kaAllocAndAutorelease<AnimatedToggleButton>();
}

AnimatedToggleButton* AnimatedToggleButton::initWithElement1Element2Bid(ToggleType type, BaseElement* e1,
                                                                        BaseElement* e2, int newId) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    id = newId;
    if (type != TOGGLE_ROUND && type != TOGGLE_SMALL) {
        KaLog::error("AnimatedToggleButton: toggle type %d is not one; type 0 is used", static_cast<int>(type));
        type = TOGGLE_ROUND;
    }
    const int press = type == TOGGLE_ROUND ? 4 : 7;
    const int release = type == TOGGLE_ROUND ? 6 : 8;
    AnimatedButtonEx* first = AnimatedButtonEx::allocAndAutorelease()->initWith(copyAnimationResource(kButtonAnimation),
                                                                                e1, press, release, 0);
    AnimatedButtonEx* second = AnimatedButtonEx::allocAndAutorelease()->initWith(
        copyAnimationResource(kButtonAnimation), e2, press, release, 1);
    first->setAnchors(TOP | LEFT, TOP | LEFT);
    second->setAnchors(TOP | LEFT, TOP | LEFT);
    adoptButtons(first, second);
    return this;
}

// ---- SwitchButton ----

SwitchButton* SwitchButton::allocAndAutorelease() {
    return kaAllocAndAutorelease<SwitchButton>();
}

SwitchButton* SwitchButton::init(KaString* first, KaString* second) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    // Both texts are kept because setState builds the knob's caption anew at each change.
    firstText = first;
    secondText = second;
    BaseElement* track = createFullElementWithLeftPart(quadId(kSwitchAtlas, 1));
    knob = Image::createWithQuad(kKnobQuad);
    if (!track || !knob) {
        KaLog::error("SwitchButton: its pictures are not loaded; the switch shows nothing");
        // A null knob marks the empty switch: setState, fadeCaptions, update and processTouchDown
        // all test it before they use the knob.
        knob = nullptr;
        return this;
    }
    track->setPivotQuadId(quadId(kSwitchAtlas, 0));
    track->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    addChild(track);
    width = track->width;
    height = track->height;

    const RGBAColor captionColour{254 / 255.0f, 147 / 255.0f, 40 / 255.0f, 1};
    TextBuilder firstBuilder(first);
    firstBuilder.fitQuad = quadId(kSwitchAtlas, 3);
    firstBuilder.colour = captionColour;
    firstCaption = firstBuilder.build();
    track->addPivotChild(firstCaption);
    TextBuilder secondBuilder(second);
    secondBuilder.fitQuad = quadId(kSwitchAtlas, 4);
    secondBuilder.colour = captionColour;
    secondCaption = secondBuilder.build();
    track->addPivotChild(secondCaption);

    knob->scaleToFitSize(getQuadSize(quadId(kSwitchAtlas, 2)), false, false);
    // The knob has just been scaled to its quad; its caption is added as a child and must not take
    // on that scale.
    knob->passTransformationsToChildren = false;
    knob->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    knob->y =
        getRelativeQuadOffsetEx(quadId(kSwitchAtlas, 1), HCENTER | VCENTER, quadId(kSwitchAtlas, 2), HCENTER | VCENTER)
            .y;
    track->addChild(knob);

    // The limits are offsets from the track's centre and mirror each other: a track 200 wide with
    // a knob 100 wide gives 40 - 60 = -20 and 60 - 40 = 20.
    leftLimit = 0.4f * knob->width - 0.3f * width;
    rightLimit = 0.3f * width - 0.4f * knob->width;
    // Comes last because it places the knob by the limits and reads the stored texts.
    setState(0);
    return this;
}

void SwitchButton::dealloc() {
    firstText.reset();
    secondText.reset();
    stateHandler = nullptr;
    BaseElement::dealloc();
}

// Also ends a glide, so the motion fields are cleared to let the next touch in. The handler is
// called even when s equals the old state, as when the knob is dragged a little and slides back.
// Any s other than 0 uses the right end and the second text.
void SwitchButton::setState(SwitchButtonState s) {
    state = s;
    touchMode = 0;
    velocity = 0;
    dragTime = 0;
    if (!knob) {
        return;
    }
    knob->x = s == 0 ? leftLimit : rightLimit;
    knob->removeAllChildren();
    TextBuilder b(s == 0 ? firstText.get() : secondText.get());
    b.fitQuad = kKnobCaptionQuad;
    b.singleLine = true;
    knob->addChild(b.build());
    if (stateHandler) {
        // A copy: the handler may replace itself.
        auto handler = stateHandler;
        handler(s);
        playClickSound();
    }
}

void SwitchButton::fadeCaptions() {
    // Half the knob's travel. With limits -20 and 20 it is 20: at x = 20 the first caption has
    // alpha 0.7 and the second, at -0.7, is cut to 0; at x = 0 both are 0. Each caption thus
    // appears only while the knob is on the other side.
    const float h = (rightLimit - leftLimit) / 2;
    if (!knob || h <= 0) {
        return;
    }
    const float x = knob->x;
    if (firstCaption) {
        firstCaption->color.a = std::max(0.0f, 0.7f * (1 - (rightLimit - x) / h));
    }
    if (secondCaption) {
        secondCaption->color.a = std::max(0.0f, 0.7f * (1 - (x - leftLimit) / h));
    }
}

void SwitchButton::update(float dt) {
    // setState may run a handler that releases this switch.
    KaKeepAlive alive(this);
    BaseElement::update(dt);
    fadeCaptions();
    if (!knob) {
        return;
    }
    if (touchMode == 2) {
        dragTime += dt;
    } else if (touchMode == 3) {
        // A slow release settles at the nearer end: at x = 5 with velocity -300 the knob turns
        // round and moves at 500. A faster flick keeps its direction from wherever it is.
        if (std::fabs(velocity) < kMinimumSpeed) {
            velocity = knob->x > 0 ? kMinimumSpeed : -kMinimumSpeed;
        }
        knob->x += velocity * dt;
        if (knob->x > rightLimit) {
            setState(1);
        } else if (knob->x < leftLimit) {
            setState(0);
        }
    }
}

bool SwitchButton::processTouchDown(float px, float py, int) {
    // Refuses a second finger during a touch, and any touch while the knob is gliding.
    if (touchMode != 0 || !knob) {
        return false;
    }
    touchDownPoint = Vector(px, py);
    if (px >= knob->drawX && px <= knob->drawX + knob->width && py >= knob->drawY && py <= knob->drawY + knob->height) {
        // Keeps the distance between finger and knob centre, so the knob doesn't jump to the
        // finger on the first move.
        dragOffset = Vector(knob->x, knob->y) - touchDownPoint;
        dragTime = 0;
        touchMode = 2;
        return true;
    }
    if (px >= drawX && px <= drawX + width && py >= drawY && py <= drawY + height) {
        touchMode = 1;
        return true;
    }
    return false;
}

bool SwitchButton::processTouchMove(float px, float, int) {
    if (touchMode != 2) {
        return false;
    }
    const float newX = dragOffset.x + px;
    // dragTime grows only in update, so a second move within the same frame finds 0 here; it keeps
    // the earlier velocity instead of dividing by zero. A move of 30 in 0.05 s gives 600.
    if (dragTime > 0.000001f) {
        velocity = (newX - knob->x) / dragTime;
    }
    // Only the position is clamped; the velocity above comes from the unclamped one, so a pull
    // beyond the end still counts.
    knob->x = std::clamp(newX, leftLimit, rightLimit);
    dragTime = 0;
    return true;
}

bool SwitchButton::processTouchUp(float px, float py, int) {
    if (touchMode != 1 && touchMode != 2) {
        return false;
    }
    const float dx = px - touchDownPoint.x;
    const float dy = py - touchDownPoint.y;
    // Measured straight from the touch-down point, so a drag that returns there is a tap too. The
    // tap replaces any drag velocity and heads for the end opposite to the current state.
    if (std::sqrt(dx * dx + dy * dy) < kTapDistance) {
        velocity = state == 0 ? kTapSpeed : -kTapSpeed;
    }
    // The state is unchanged until update carries the knob past a limit.
    touchMode = 3;
    return true;
}
