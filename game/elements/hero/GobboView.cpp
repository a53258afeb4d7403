/*
 * Shows the hero in one form at a time by switching the visibility of child elements. Setup
 * reserves a child slot and a maker function for each form. viewOf runs the maker on the first
 * ask, and placeStateView moves the form from the pending map to the states map and ties its
 * finished acts to actCallback. setState goes through viewOf, stops the form shown before and then
 * shows the new one; metamorphoseTo starts the effect and then does the same. A form whose maker
 * fails ends up in neither map.
 */
#include "game/elements/hero/GobboView.h"

#include "game/elements/hero/GobboFormViews.h"

#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <cmath>

namespace gobbo {

namespace {

constexpr int8_t kCentre = HCENTER | VCENTER;

// Gives every form's create function the same signature, returning the base class, so that the
// pointers fit in one table; function pointers with different return types do not convert to each
// other.
template <class T>
stateview::BaseStateView* makeForm() {
    return T::create();
}

// The forms in the order of their slots.
constexpr std::pair<State, stateview::BaseStateView* (*)()> kForms[] = {
    {PLAIN, makeForm<stateview::Plain>}, {DANGLING, makeForm<stateview::Dangling>}, {TINY, makeForm<stateview::Tiny>},
    {BIRD, makeForm<stateview::Bird>},   {GHOST, makeForm<stateview::Ghost>},       {FISH, makeForm<stateview::Fish>},
    {MOUSE, makeForm<stateview::Mouse>},
};

} // namespace

View* View::create(KaDictionary* design) {
    return autorelease(kaAlloc<View>()->initWithDesign(design));
}

// Returns null when the tree cannot be copied, which is why the glow members are tested before
// each use.
FlashAnimation* View::overlay(int timeline, float tx, float ty) {
    FlashAnimation* glow = copyAnimationResource(kOverlayResource);
    if (!glow) {
        return nullptr;
    }
    glow->setToInitialStateOfTimeline(timeline);
    glow->setAnchors(kCentre, kCentre);
    glow->setTranslate(Vector(tx, ty));
    glow->blendingMode = BLENDING_ALPHA_ADDITIVE;
    addChild(glow);
    return glow;
}

int View::slotOf(BaseElement* child) {
    KaArray<BaseElement>* list = getChildren();
    for (int i = 0; i <= list->lastIndex; ++i) {
        if (list->items[i] == child) {
            return i;
        }
    }
    return -1;
}

void View::placeStateView(State state, stateview::BaseStateView* view) {
    if (!view) {
        return;
    }
    // A first placement takes the slot reserved at setup, and a replacement takes the slot of the
    // view it removes. The states map holds the old view until the new one is stored below.
    int at = -1;
    if (auto waiting = pending_.find(state); waiting != pending_.end()) {
        at = waiting->second.slot;
        pending_.erase(waiting);
    } else if (auto old = states.find(state); old != states.end()) {
        at = slotOf(old->second.get());
        removeChildWithID(at);
    }
    states[state] = view;
    // actCallback is read when an act finishes, not here, so a callback set later also reaches the
    // views already made.
    view->actFinished = [this](Act a) {
        if (actCallback) {
            actCallback(a);
        }
    };
    view->setAnchors(kCentre, kCentre);
    view->setScale(bodyScale);
    view->visible = state == current;
    if (at >= 0 && !getChild(at)) {
        addChildwithID(view, at);
        return;
    }
    // No free slot of its own: it takes the transformation effect's, and the effect moves to the end.
    BaseElement* holder = effectHolder.get();
    at = holder ? slotOf(holder) : -1;
    if (at < 0) {
        addChild(view);
        return;
    }
    addChildwithID(holder, getChildren()->lastIndex + 1);
    addChildwithID(view, at);
}

View* View::initWithDesign(KaDictionary* design) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    design_ = design;
    frontOverlay = overlay(0, -8, -11);
    // The tiny glow is painted where the full-size one is; it is drawn at the tiny body's scale (fitToBody).
    tinyOverlay = overlay(1, -8, -11);
    // Each form keeps its slot from the start, so that a view made later stands where it would have stood:
    // among the forms, behind the transformation effect.
    int slot = getChildren()->lastIndex + 1;
    // If the two glows hold slots 0 and 1, the seven forms get 2 to 8 and the effect holder gets
    // 9.
    for (const auto& [state, make] : kForms) {
        pending_[state] = Pending{make, slot++};
    }
    effectHolder = BaseElement::create();
    effectHolder->setAnchors(kCentre, kCentre);
    addChildwithID(effectHolder.get(), slot);
    setState(PLAIN);

    // The hero sets the middle value to the angle it turns back from before every play.
    Timeline* standup = Timeline::createWithMaxKeyFrames(3);
    standup->addKeyFrame(KeyFrame::makeRotation(0, 1, 0));
    standup->addKeyFrame(KeyFrame::makeRotation(90, 3, 0.4f));
    standup->addKeyFrame(KeyFrame::makeRotation(0, 1, 0));
    standup->delegate = this;
    standupTimeline = addTimeline(standup);
    return this;
}

stateview::BaseStateView* View::viewOf(State state) {
    if (auto found = states.find(state); found != states.end()) {
        return found->second.get();
    }
    auto waiting = pending_.find(state);
    if (waiting == pending_.end()) {
        return nullptr;
    }
    stateview::BaseStateView* made = waiting->second.make();
    // A form that cannot be built is dropped from the pending map, so later asks answer null at
    // once instead of trying again.
    if (!made || !made->initWithDesign(design_.get())) {
        pending_.erase(waiting);
        return nullptr;
    }
    placeStateView(state, made);
    return made;
}

// A radius of 40 gives a scale of 0.5, and the tiny glow, painted at half size, is then drawn at
// 0.5 / 0.5 = 1. Views made later take bodyScale when they are placed. The negated comparison
// turns away NaN as well as zero and negative radii.
void View::fitToBody(float bodyRadius) {
    if (!(bodyRadius > 0) || !std::isfinite(bodyRadius)) {
        return;
    }
    bodyScale = bodyRadius / kArtBodyRadius;
    for (auto& [state, view] : states) {
        view->setScale(bodyScale);
    }
    if (frontOverlay) {
        frontOverlay->setScale(bodyScale);
    }
    if (tinyOverlay) {
        tinyOverlay->setScale(bodyScale / kTinyGlowScale);
    }
}

stateview::BaseStateView* View::currentView() const {
    auto found = states.find(current);
    return found == states.end() ? nullptr : found->second.get();
}

State View::setState(State state) {
    // The view must exist before anything is stopped or hidden, so it is made first.
    if (!viewOf(state)) {
        current = states.empty() ? PLAIN : states.begin()->first;
        return PLAIN;
    }
    if (stateview::BaseStateView* old = currentView()) {
        old->stop();
    }
    for (auto& [s, view] : states) {
        view->visible = s == state;
    }
    current = state;
    if (frontOverlay) {
        frontOverlay->visible = state != TINY;
    }
    if (tinyOverlay) {
        tinyOverlay->visible = state == TINY;
    }
    return state;
}

State View::metamorphoseTo(State state) {
    if (effectHolder) {
        BaseElement* holder = effectHolder.get();
        // A bundle without the effect changes the form without it.
        FxFactory* effects = FxFactory::shared();
        if (BaseElement* fx = effects->available(FxFactory::transformation)
                                  ? effects->createCenteredFx(FxFactory::transformation, holder, holder, true)
                                  : nullptr) {
            holder->addChild(fx);
            effect = fx;
        }
        holder->setScale(1.2f);
    }
    return setState(state);
}

void View::timelineFinished(Timeline* timeline) {
    // The test for a set index keeps the initial -1 from matching before the rotation has been
    // added.
    if (standupTimeline >= 0 && getTimelineIndex(timeline) == standupTimeline && actCallback) {
        actCallback(STANDUP_ROTATION);
    }
}

} // namespace gobbo
