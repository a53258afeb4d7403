#pragma once
// gobbo::View: the hero's visual element. It holds one state view per form (exactly one visible), the glow
// overlays in front of the hero (one for the tiny form, one for the others), the holder of the transformation
// effect and the stand-up rotation. Finished acts of every state view come back through actCallback.

#include "game/elements/hero/GobboDefs.h"
#include "game/elements/hero/GobboStateView.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Timeline.h"

#include <functional>
#include <map>

class FlashAnimation;
class KaDictionary;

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
    stateview::BaseStateView* viewOf(State state) const;

    std::map<State, utility::shared<stateview::BaseStateView>> states;
    State current = PLAIN;
    utility::shared<FlashAnimation> frontOverlay;
    utility::shared<FlashAnimation> tinyOverlay;
    utility::shared<BaseElement> effect;
    utility::shared<BaseElement> effectHolder;
    std::function<void(Act)> actCallback;
    int standupTimeline = -1;

private:
    void addStateView(State state, stateview::BaseStateView* view, KaDictionary* design);
    FlashAnimation* overlay(int timeline, float tx, float ty);
};

} // namespace gobbo
