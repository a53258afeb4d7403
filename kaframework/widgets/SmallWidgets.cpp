/*
 * Shows values, countdowns and progress, and supplies a plain touch zone and a full-screen
 * rectangle. CountdownElement reads its clock in its own update, while TimerElement objects sit in
 * a shared registry and are brought up to date by refreshAll; both run a callback when their time
 * is up. ProgressElement lets the shown fraction glide to the target and crops its fill picture,
 * whereas ProgressBarFromFL draws a bar through a scaled mask in the stencil buffer. Both clocks
 * are function pointers, so the time source can be swapped.
 */
#include "kaframework/widgets/SmallWidgets.h"

#include "common/classes/Local/Helpers/TextHelpers.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/MaskedImage.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/Button.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace {

// Wall-clock seconds with a fraction. End times have to count from the same epoch, and a change of
// the device's clock shifts running countdowns.
double systemSeconds() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

bool playsAnyTimeline(BaseElement* e) {
    for (Timeline* t : *e->getCurrentTimelines()) {
        if (t && t->state == TIMELINE_PLAYING) {
            return true;
        }
    }
    return false;
}

std::list<TimerElement*>& timerRegistry() {
    // Built on first use, so the list exists whenever the first timer registers, whatever the
    // order of static initialisation.
    static std::list<TimerElement*> timers;
    return timers;
}

} // namespace

// ---- HudElement ----

void HudElement::setValue(int value) {
    KaKeepAlive alive(this);
    if (BaseElement* holder = textHolder.get()) {
        // The old text is replaced, not edited, so anything else placed in the holder goes as
        // well.
        holder->removeAllChildren();
        TextBuilder b(KaString::format("%1", value));
        b.boxSize = Vector(holder->width, holder->height);
        KaF::TextElement* text = b.build();
        text->setAnchors(LEFT | VCENTER);
        holder->addChild(text);
    }
    if (BaseElement* a = animation.get()) {
        // A timeline that is still playing is left to finish, so quickly changing values do not
        // restart the bump each time.
        if (!playsAnyTimeline(a)) {
            a->playTimeline(kBumpTimeline);
        }
    }
}

// ---- CountdownElement ----

double (*CountdownElement::clock)() = systemSeconds;

CountdownElement* CountdownElement::allocAndAutorelease() {
    return kaAllocAndAutorelease<CountdownElement>();
}

CountdownElement* CountdownElement::initWith(double end, KaString* newFormat, const TextBuilder& look) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    endTime = end;
    format = newFormat;
    textTemplate = look;
    // Nothing shown yet: the first update always writes the text.
    shownSeconds = INT_MIN;
    finished = false;
    return this;
}

void CountdownElement::dealloc() {
    finishedHandler = nullptr;
    format.reset();
    textTemplate = TextBuilder(nullptr);
    BaseElement::dealloc();
}

void CountdownElement::updateText(int seconds) {
    shownSeconds = seconds < 1 ? 0 : seconds;
    // Only the previous text is removed; other children of the element stay.
    if (currentText) {
        removeChild(currentText);
        currentText = nullptr;
    }
    // Works on a copy, so the template keeps its look for the next second and only the string
    // differs.
    TextBuilder b = textTemplate;
    KaString* time = TH::timeToString(shownSeconds);
    b.string = format ? KaString::format(format.get(), time) : time;
    currentText = b.build();
    currentText->setAnchors(LEFT | VCENTER);
    addChild(currentText);
}

void CountdownElement::update(float dt) {
    KaKeepAlive alive(this);
    BaseElement::update(dt);
    if (finished) {
        return;
    }
    const double remaining = std::trunc(endTime - clock());
    // Casting a double beyond the int range is undefined, hence the limits. The lower one is
    // INT_MIN + 1 because INT_MIN marks that nothing has been shown, and the first text must still
    // be written.
    const int seconds = remaining < INT_MIN ? INT_MIN + 1 : remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
    if (seconds != shownSeconds) {
        updateText(seconds);
    }
    // Fractions are cut off, so 5.9 s left shows 5, and the end is reached once less than one
    // second remains.
    if (shownSeconds < 1) {
        finished = true;
        if (finishedHandler) {
            // finished is already set, so the handler runs once. The copy keeps it intact if it
            // changes finishedHandler itself.
            auto handler = finishedHandler;
            handler(this);
        }
    }
}

// ---- TimerElement ----

double (*TimerElement::clock)() = systemSeconds;

TimerElement* TimerElement::createWithFontStartEnd(int fontResourceId, int64_t startTime, int64_t endTime) {
    TimerElement* t = autorelease(kaAlloc<TimerElement>());
    t->initWithFontandString(fontResourceId, nullptr);
    t->start = startTime;
    t->end = endTime;
    t->remainingSeconds = 1;
    timerRegistry().push_back(t);
    // Its first text comes from the same rule as every refresh.
    t->showRemaining();
    return t;
}

TimerElement::~TimerElement() {
    // The registry holds plain pointers and owns nothing, so a timer must take itself out before
    // its memory goes.
    timerRegistry().remove(this);
}

const std::list<TimerElement*>& TimerElement::registered() {
    return timerRegistry();
}

void TimerElement::showRemaining() {
    const int64_t now = static_cast<int64_t>(std::trunc(clock()));
    // Both ends of the period count as inside: with end 100, a now of 40 gives 60, 100 gives 0 and
    // 101 gives -1. Outside the period the text shows zero, and refreshAll passes over values
    // below 1.
    remainingSeconds = (start <= now && now <= end) ? static_cast<int>(std::min<int64_t>(end - now, INT_MAX)) : -1;
    setString(TH::timeToString(std::max(remainingSeconds, 0)));
}

void TimerElement::refreshAll() {
    // A listener may drop timers: walk a copy and skip the ones that are gone.
    const std::list<TimerElement*> timers = timerRegistry();
    for (TimerElement* t : timers) {
        const auto& live = timerRegistry();
        // The lookup compares only the pointer and comes first, so a timer that is already gone is
        // not dereferenced for remainingSeconds.
        if (std::find(live.begin(), live.end(), t) == live.end() || t->remainingSeconds < 1) {
            continue;
        }
        // The listener may release the timer, which is still needed for stopAllTimelines.
        KaKeepAlive alive(t);
        t->showRemaining();
        if (t->remainingSeconds <= 0) {
            if (t->finishedListener) {
                auto listener = t->finishedListener;
                listener(t);
            }
            t->stopAllTimelines();
        }
    }
}

// ---- ProgressElement ----

ProgressElement* ProgressElement::allocAndAutorelease() {
    return kaAllocAndAutorelease<ProgressElement>();
}

ProgressElement* ProgressElement::init(int value, int max, const Setting& s) {
    maximum = max;
    // Not limited here: 3 of 12 gives 0.25 and 15 of 12 gives 1.25, which updateProgress draws as
    // full. A maximum below 1 gives 0.
    targetFraction = max < 1 ? 0 : static_cast<float>(value) / static_cast<float>(max);
    if (!BaseElement::init()) {
        return nullptr;
    }
    Image* background = Image::createWithQuad(s.background);
    fill = MaskedImage::createWithQuad(s.fill);
    if (!background || !fill) {
        KaLog::error("ProgressElement: its pictures are not loaded; the bar shows nothing");
        // The element stays usable without its pictures: updateProgress tests fill before touching
        // it, so setValue and update still work.
        fill = nullptr;
        return this;
    }
    background->setAnchors(HCENTER | VCENTER);
    addChild(background);
    fill->setAnchors(HCENTER | VCENTER);
    background->addPivotChild(fill);
    if (s.end != -1) {
        endElement = Image::createWithQuad(s.end);
        if (endElement) {
            endElement->setAnchors(HCENTER | VCENTER, LEFT | VCENTER);
            background->addChild(endElement);
        }
    }
    if (s.tick != -1 && max > 0) {
        for (int i = 1; i <= max; ++i) {
            if (Image* tick = Image::createWithQuad(s.tick)) {
                // Ticks split the fill evenly: a width of 200 and a maximum of 4 put them at 50,
                // 100, 150 and 200, the last one at the right end.
                tick->x = static_cast<float>(i) * fill->width / static_cast<float>(max);
                tick->setAnchors(HCENTER | VCENTER, LEFT | VCENTER);
                background->addChild(tick);
            }
        }
    }
    setPivotQuadId(background->getPivotQuadId());
    setSize(Vector(background->width, background->height));
    setAnchors(HCENTER | VCENTER);
    // Starting at the target shows the first value at once, without a glide from 0.
    shownFraction = targetFraction;
    updateProgress(shownFraction);
    return this;
}

void ProgressElement::setValue(int value) {
    targetFraction = maximum < 1 ? 0 : static_cast<float>(value) / static_cast<float>(maximum);
}

void ProgressElement::updateProgress(float f) {
    f = std::clamp(f, 0.0f, 1.0f);
    if (fill) {
        // Cuts off the part not reached: a fill 200 wide at 0.25 loses 150, and the end piece
        // stands at x = 50.
        fill->setCutSizes(Rectangle{0, 0, (1 - f) * fill->width, 0});
    }
    if (endElement && fill) {
        endElement->x = fill->width * f;
    }
}

void ProgressElement::update(float dt) {
    BaseElement::update(dt);
    if (shownFraction == targetFraction) {
        return;
    }
    const float step = kGlideSpeed * dt;
    // Taking over the target when less than one step is left prevents swinging around it, and
    // makes the equality test above end the glide.
    if (std::fabs(targetFraction - shownFraction) < step) {
        shownFraction = targetFraction;
    } else {
        shownFraction += targetFraction > shownFraction ? step : -step;
    }
    updateProgress(shownFraction);
}

// ---- ProgressBarFromFL ----

ProgressBarFromFL* ProgressBarFromFL::create(int resource, int scene, const KaString* barName,
                                             const KaString* maskName) {
    ProgressBarFromFL* p = kaAlloc<ProgressBarFromFL>();
    // Both are set before init, which already scales the mask by progress.
    p->progress = 0;
    p->maskBaseScale = 1;
    if (!p->init(resource, scene, barName, maskName)) {
        release(p);
        return nullptr;
    }
    return autorelease(p);
}

ProgressBarFromFL* ProgressBarFromFL::init(int resource, int scene, const KaString* barName, const KaString* maskName) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    animation = FlashAnimation::createWithScenes(resource, scene);
    if (!animation) {
        return nullptr;
    }
    animation->setToInitialStateOfTimeline(scene);
    bar = animation->getChildWithName(barName);
    mask = animation->getChildWithName(maskName);
    if (!bar || !mask) {
        KaLog::error("ProgressBarFromFL: the animation has no bar or mask part of those names");
        return nullptr;
    }
    // The mask's horizontal scale acts about this pivot.
    mask->rotationCenterX = -mask->height / 2;
    maskBaseScale = mask->scaleX;
    mask->scaleX = maskBaseScale * progress;
    setSize(Vector(animation->width, animation->height));
    // Hidden so that the normal drawing of children leaves it out; draw brings out the mask and
    // the bar by themselves.
    animation->visible = false;
    // The tree fills the bar from its top left, whatever anchor its own root carries (a centred one put the parts
    // half a tree up and to the left).
    animation->setAnchors(TOP | LEFT, TOP | LEFT);
    addChild(animation);
    return this;
}

void ProgressBarFromFL::dealloc() {
    bar.reset();
    mask.reset();
    BaseElement::dealloc();
}

void ProgressBarFromFL::draw() {
    preDraw();
    if (bar && mask && animation) {
        // The parts stand in the hidden animation, which is not drawn: place it.
        calculateTopLeft(animation, false);
        // Quads held back from earlier drawing must go out before the stencil and colour state
        // changes, or they would be drawn under it.
        flushHeldTexturedQuads();
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        // The mask writes 1 into the stencil wherever it is drawn, while the colour mask keeps it
        // off the screen. The target needs a stencil buffer: without one the test passes
        // everywhere and the bar appears unmasked.
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilFunc(GL_ALWAYS, 1, 0xff);
        GLboolean colourMask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // Applied at each draw, so a changed progress needs no further call. With a base scale of
        // 0.8, a progress of 0.5 gives 0.4.
        mask->scaleX = maskBaseScale * progress;
        mask->draw();
        // The mask's quads have to be drawn while colours are still off and the stencil is being
        // written.
        flushHeldTexturedQuads();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        // From here on only pixels marked by the mask let the bar through, and the marks stay
        // unchanged.
        glStencilFunc(GL_EQUAL, 1, 0xff);
        bar->draw();
        // Held quads of the bar must go out before the stencil test is switched off, or the whole
        // bar would show.
        flushHeldTexturedQuads();
        glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
        glDisable(GL_STENCIL_TEST);
    }
    postDraw();
}

// ---- TouchElement ----

TouchElement* TouchElement::create(int newId, ButtonDelegate* newDelegate) {
    TouchElement* t = autorelease(kaAlloc<TouchElement>());
    t->init();
    t->id = newId;
    t->delegate = newDelegate;
    return t;
}

bool TouchElement::processTouchDown(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    if (parent && !parent->visible) {
        return false;
    }
    // Children get the touch first, and one taken by them does not reach the delegate from here.
    if (BaseElement::processTouchDown(px, py, touchId)) {
        return true;
    }
    // Positions are worked out afresh, so the hit test does not depend on an earlier drawing.
    calculateTopLeftRecursively(this);
    if (hitMode == HIT_RECTANGLE) {
        const float left = drawX + xShift;
        const float top = drawY + yShift;
        const float w = width + widthChange;
        const float h = height + heightChange;
        // The left and top edges belong to the area, the right and bottom ones do not, so two
        // adjoining areas never both match.
        if (!(px >= left && px < left + w && py >= top && py < top + h)) {
            return false;
        }
        // More than half of it must be on the screen.
        const float visibleStart = std::max(left, 0.0f);
        const float visibleEnd = std::min(left + w, ScreenSizeMgr::SCREEN.x);
        // Only the horizontal extent counts: on a screen 320 wide, an area 60 wide at 300 shows 20
        // and is refused, while at 280 it shows 40 and is accepted.
        if (!(visibleEnd - visibleStart > w / 2)) {
            return false;
        }
    } else if (hitMode == HIT_TOUCH_ZONE) {
        if (!isInTouchZone(px, py)) {
            return false;
        }
    } else {
        return false;
    }
    // The touch counts as taken even without a delegate, so the element can also serve to block
    // touches.
    if (delegate) {
        delegate->onButtonPressed(id);
    }
    return true;
}

// ---- IgnoringRectangleElement ----

IgnoringRectangleElement* IgnoringRectangleElement::create() {
    IgnoringRectangleElement* e = kaAlloc<IgnoringRectangleElement>();
    if (!e->init()) {
        release(e);
        return nullptr;
    }
    return autorelease(e);
}

IgnoringRectangleElement* IgnoringRectangleElement::init() {
    if (!RectangleElement::init()) {
        return nullptr;
    }
    filled = true;
    setAnchors(HCENTER | VCENTER);
    passColorToChildren = false;
    touchFlags |= TOUCH_FLAG_TOUCHABLE;
    // Attached for both width and height, so the caller does not have to give the rectangle a
    // size.
    ScreenSizeMgr::attach(this, ScreenSizeMgr::FULLSCREEN_WIDTH | ScreenSizeMgr::FULLSCREEN_HEIGHT);
    return this;
}
