#pragma once
// The least a form needs to be seen: a state view that shows the form's element tree at rest (its timeline 0,
// looping) and answers every act by staying at rest. The hero's view gets one for a form it has no view of at
// the moment the hero takes that form; a full state view of the form, once the view holds one, is kept.

#include "game/elements/hero/GobboStateView.h"

namespace gobbo {

class View;

namespace forms {

class RestingForm : public stateview::BaseStateView {
public:
    // An autoreleased view of the form's element tree; null for a form without a tree of its own.
    static RestingForm* create(State state);
    const char* className() const override { return "RestingForm"; }
    BaseStateView* initWithDesign(KaDictionary* design) override;
    // The element tree of a form (bird 50, fish 52, ghost 53, mouse 55, tiny 58); -1 for the others.
    static int resourceOf(State state);

    State form = PLAIN;

protected:
    ActTable& finishedActs() override { return table_; }
    bool hasStandEntries() const override { return false; }

private:
    ActTable table_;
};

// Gives the view a resting view of the form, drawn at that scale, when it has none of its own.
void ensureFormView(View* view, State state, float scale);

} // namespace forms
} // namespace gobbo
