/*
 * Builds the minimal state view of a form whose full view cannot be had. ensureFormView first asks
 * the hero's view for the form, and only on null creates a RestingForm, initialises it and places
 * it. create must store the form before initWithDesign runs, since that picks the element tree by
 * it.
 */
#include "game/elements/hero/forms/FormStateViews.h"

#include "game/elements/hero/GobboView.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/FlashAnimation.h"

namespace gobbo::forms {

int RestingForm::resourceOf(State state) {
    switch (state) {
    case BIRD:
        return 50;
    case FISH:
        return 52;
    case GHOST:
        return 53;
    case MOUSE:
        return 55;
    case TINY:
        return 58;
    default:
        return -1;
    }
}

RestingForm* RestingForm::create(State state) {
    if (resourceOf(state) < 0) {
        return nullptr;
    }
    RestingForm* made = kaAlloc<RestingForm>();
    made->form = state;
    return autorelease(made);
}

stateview::BaseStateView* RestingForm::initWithDesign(KaDictionary* design) {
    if (!BaseStateView::initWithDesign(design) || !buildAnimation(resourceOf(form), 0, 0, {0}, 0)) {
        return nullptr;
    }
    // All three environments share this answer, so the act and the environment passed in make no
    // difference.
    for (Handler& handler : handlers) {
        handler = [this](Act, Environment) {
            if (animation) {
                animation->playTimeline(0);
            }
            return IDLE;
        };
    }
    return this;
}

void ensureFormView(View* view, State state, float scale) {
    // A form with a full view of its own (made now if it was not yet) keeps it.
    if (!view || view->viewOf(state)) {
        return;
    }
    RestingForm* resting = RestingForm::create(state);
    if (!resting || !resting->initWithDesign(KaDictionary::create())) {
        return;
    }
    view->placeStateView(state, resting);
    // placeStateView sets the view's own body scale, so the caller's scale has to come after it.
    resting->setScale(scale);
}

} // namespace gobbo::forms
