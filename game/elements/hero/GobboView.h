#pragma once
// gobbo::View: the hero's visual element. It holds one state view per form (exactly one visible), the glow
// overlays in front of the hero (one for the tiny form, one for the others), the holder of the transformation
// effect and the stand-up rotation. Finished acts of every state view come back through actCallback.
// A form's state view copies the form's element tree, and most levels show one or two forms: each view is made
// the first time it is asked for, in the child slot it always has.

#include "game/elements/hero/GobboDefs.h"
#include "game/elements/hero/GobboStateView.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Timeline.h"

#include <functional>
#include <map>

class FlashAnimation;

namespace gobbo {

class View : public BaseElement, public TimelineDelegate {
public:
    static constexpr int kOverlayResource = 54;

    // An autoreleased view built with its state views and set to PLAIN.
    static View* create(KaDictionary* design);
    const char* className() const override { return "View"; }
    View* initWithDesign(KaDictionary* design);

    // A state without a view (DRAGON) keeps the view as it is and answers PLAIN.
    State setState(State state);
    // setState with the transformation effect.
    State metamorphoseTo(State state);
    void timelineFinished(Timeline* timeline) override;

    State currentState() const { return current; }
    stateview::BaseStateView* currentView() const;
    // The form's state view, made now when it is the first ask; null for a form without one.
    stateview::BaseStateView* viewOf(State state);
    // Puts a view made elsewhere in the form's place (its own slot, behind the transformation effect).
    void placeStateView(State state, stateview::BaseStateView* view);
    // Draws the forms and their glow at the size of a body of that radius (design pixels).
    void fitToBody(float bodyRadius);

    // The radius of the round body the trees draw at scale 1 (160 units across; design pixels).
    static constexpr float kArtBodyRadius = 80;
    // The tiny hero's glow is painted half as large as the full-size one.
    static constexpr float kTinyGlowScale = 0.5f;

    // The state views made so far.
    std::map<State, utility::shared<stateview::BaseStateView>> states;
    State current = PLAIN;
    utility::shared<FlashAnimation> frontOverlay;
    utility::shared<FlashAnimation> tinyOverlay;
    utility::shared<BaseElement> effect;
    utility::shared<BaseElement> effectHolder;
    std::function<void(Act)> actCallback;
    int standupTimeline = -1;
    // The scale fitToBody set.
    float bodyScale = 1;

private:
    // A form whose state view is not made yet, and the child slot it goes in.
    struct Pending {
        stateview::BaseStateView* (*make)();
        int slot;
    };
    FlashAnimation* overlay(int timeline, float tx, float ty);
    // The child's slot; -1 when it is not a child.
    int slotOf(BaseElement* child);

    std::map<State, Pending> pending_;
    // Kept for the views made later (the mouse reads its placement from it).
    utility::shared<KaDictionary> design_;
};

} // namespace gobbo
