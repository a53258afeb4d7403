#pragma once
// The state views of the hero's other forms. They differ from each other only in data: the element tree they
// animate and its placement, the clips that loop, the acts each environment shows (clip, sound), the clips that
// run on into others and the finished clip -> act table. FormStateView plays such a description; each form is a
// description and a class name. Made by the hero's view, one per form.

#include "game/elements/hero/GobboStateView.h"
#include "kaframework/ios/Vector.h"

#include <span>
#include <utility>

namespace gobbo::stateview {

struct FormSpec {
    int resource;
    Vector translate;
    std::span<const int> looping;
    int initialTimeline;
    std::span<const int> squashTimelines;
    // Whether the stand wobbles report STANDUP_LEFT and STANDUP_RIGHT.
    bool standEntries;
    // A finished clip started again with the next one, the ordinary way.
    std::span<const std::pair<int, int>> followUps;
    std::span<const std::pair<int, Act>> finished;
    // Per environment (GROUND, AIR, WATER): the rows looked up first, then the shared ones.
    std::span<const ActView> own[3];
    std::span<const ActView> shared[3];
};

class FormStateView : public BaseStateView {
public:
    BaseStateView* initWithDesign(KaDictionary* design) override;
    virtual const FormSpec& spec() const = 0;

protected:
    // Where the tree sits in the view (the mouse reads it from the design).
    virtual Vector placement(KaDictionary* design) const;
    ActTable& finishedActs() override { return table_; }
    bool followUp(int timeline) override;
    bool hasStandEntries() const override { return spec().standEntries; }

private:
    ActTable table_;
};

class Dangling : public FormStateView {
public:
    static Dangling* create();
    const char* className() const override { return "Dangling"; }
    const FormSpec& spec() const override;
};

class Ghost : public FormStateView {
public:
    static Ghost* create();
    const char* className() const override { return "Ghost"; }
    const FormSpec& spec() const override;
};

class Mouse : public FormStateView {
public:
    static Mouse* create();
    const char* className() const override { return "Mouse"; }
    const FormSpec& spec() const override;

protected:
    Vector placement(KaDictionary* design) const override;
};

class Bird : public FormStateView {
public:
    static Bird* create();
    const char* className() const override { return "Bird"; }
    const FormSpec& spec() const override;
};

class Tiny : public FormStateView {
public:
    static Tiny* create();
    const char* className() const override { return "Tiny"; }
    const FormSpec& spec() const override;
};

class Fish : public FormStateView {
public:
    static Fish* create();
    const char* className() const override { return "Fish"; }
    const FormSpec& spec() const override;
};

} // namespace gobbo::stateview
