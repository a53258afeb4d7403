#include "game/elements/hero/GobboView.h"

#include "game/elements/hero/GobboFormViews.h"

#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/widgets/AnimatedButton.h"

namespace gobbo {

namespace {
constexpr int8_t kCentre = HCENTER | VCENTER;
} // namespace

View* View::create(KaDictionary* design) {
    return autorelease(kaAlloc<View>()->initWithDesign(design));
}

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

void View::addStateView(State state, stateview::BaseStateView* view, KaDictionary* design) {
    if (!view || !view->initWithDesign(design)) {
        return;
    }
    states[state] = view;
    view->actFinished = [this](Act a) {
        if (actCallback) {
            actCallback(a);
        }
    };
    view->setAnchors(kCentre, kCentre);
    addChild(view);
}

View* View::initWithDesign(KaDictionary* design) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    frontOverlay = overlay(0, -8, -11);
    tinyOverlay = overlay(1, -4, -35);
    addStateView(PLAIN, stateview::Plain::create(), design);
    addStateView(DANGLING, stateview::Dangling::create(), design);
    addStateView(TINY, stateview::Tiny::create(), design);
    addStateView(BIRD, stateview::Bird::create(), design);
    addStateView(GHOST, stateview::Ghost::create(), design);
    addStateView(FISH, stateview::Fish::create(), design);
    addStateView(MOUSE, stateview::Mouse::create(), design);
    effectHolder = BaseElement::create();
    effectHolder->setAnchors(kCentre, kCentre);
    addChild(effectHolder.get());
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

stateview::BaseStateView* View::viewOf(State state) const {
    auto found = states.find(state);
    return found == states.end() ? nullptr : found->second.get();
}

stateview::BaseStateView* View::currentView() const {
    return viewOf(current);
}

State View::setState(State state) {
    if (!states.count(state)) {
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
        if (BaseElement* fx = FxFactory::shared()->createCenteredFx(FxFactory::transformation, holder, holder, true)) {
            holder->addChild(fx);
            effect = fx;
        }
        holder->setScale(1.2f);
    }
    return setState(state);
}

void View::timelineFinished(Timeline* timeline) {
    if (standupTimeline >= 0 && getTimelineIndex(timeline) == standupTimeline && actCallback) {
        actCallback(STANDUP_ROTATION);
    }
}

} // namespace gobbo
