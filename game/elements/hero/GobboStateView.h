#pragma once
// The hero's state views: one per form, each playing the hero's acts as clips of the form's element tree. A state
// view turns an act and an environment into clips and sounds, tells its owner which act a finished clip was, and
// adds six timelines every form shares: the two bumps, the two stand-up wobbles and the landing squash in and out.
// Plain is the hero's own form; the other forms derive from BaseStateView the same way.

#include "game/elements/hero/GobboDefs.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Timeline.h"

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

class FlashAnimation;
class KaDictionary;

namespace gobbo::stateview {

// How a row's clip is played: BaseStateView's start, startThenIdle, end, play with the squash, the stand wobble of
// the act's side over what plays, or nothing (a sound alone).
enum class Clip : uint8_t { Start, StartThenIdle, End, Squash, Stand, None };

// What one act shows in one environment: its clip and the sound it makes. A row of several sounds makes one of them
// at random, drawn after the clip starts (kNoSound is silence); the sound waits soundDelay seconds when there is one.
// answer, when set, is the act the view reports instead of the one asked for.
struct ActView {
    static constexpr int kNoSound = -1;
    static constexpr int kSameAct = -1;

    Act act;
    Clip how;
    int timeline = -1;
    std::span<const int> sounds = {};
    float soundDelay = 0;
    int answer = kSameAct;
};

class BaseStateView : public BaseElement, public TimelineDelegate {
public:
    using Handler = std::function<Act(Act, Environment)>;
    using ActTable = std::unordered_map<int, Act>;

    static constexpr float kSquashTime = 0.125f;
    static constexpr float kSquashAmount = 0.125f;

    void dealloc() override;
    const char* className() const override { return "BaseStateView"; }
    // The landing squash: a clip of squashTimelines near its end starts the squash in.
    void update(float dt) override;

    virtual BaseStateView* initWithDesign(KaDictionary* design);
    void timelineFinished(Timeline* timeline) override;
    // The bumps are the same in every form; any other act goes to the environment's handler.
    virtual Act doAction(Act newAct, Environment environment);
    // Stops every timeline of the animation.
    virtual void stop();

    // Adds the six shared timelines to the animation, after its own.
    void setupTimelines(TimelineDelegate* delegate, FlashAnimation* tree);
    // Squash-and-play: squashes by amount, then plays the clip when the squash in ends.
    void play(int timeline, float amount);
    void setBumpImpulse(int direction, float amount);
    void playSoundWithDelay(int sound, float delay);

    // The ordinary start: scale (1, 1), everything stopped, the clip played, nothing pending.
    void start(int timeline);
    // The same, with the idle clip following the landing squash.
    void startThenIdle(int timeline);
    // Straight into the clip with the squash out, keeping the scale and what is pending.
    void end(int timeline);
    // Plays the row's clip and sound.
    void show(const ActView& row);
    // The act's row of the first list that has one shown, and its answer; the current act kept when none has.
    Act showRowOf(std::initializer_list<std::span<const ActView>> lists, Act a);

    FlashAnimation* animation = nullptr; // retained
    Act act = IDLE;
    std::function<void(Act)> actFinished;
    Handler handlers[3];
    std::vector<int> squashTimelines;
    int pending = -1;
    int squashIn = -1;
    int squashOut = -1;
    int standLeft = -1;
    int standRight = -1;
    int bumpVertical = -1;
    int bumpHorizontal = -1;

protected:
    // The form's tree cloned, retained, placed and made the view's only animation; false when the tree is missing.
    bool buildAnimation(int resourceId, float translateX, float translateY, const std::vector<int>& looping,
                        int initialTimeline);
    // The form's finished clip -> act table, with the shared timelines' entries added by initWithDesign.
    virtual ActTable& finishedActs() = 0;
    // A clip that runs on into another when it finishes; true when it was handled.
    virtual bool followUp(int timeline) { return false; }
    // Adds the stand-up entries besides the bump ones (forms that stand up).
    virtual bool hasStandEntries() const { return true; }
    void addSharedEntries();
};

class Plain : public BaseStateView {
public:
    static constexpr int kResource = 56;

    static Plain* create();
    const char* className() const override { return "Plain"; }
    BaseStateView* initWithDesign(KaDictionary* design) override;

    int64_t exciteCount = 0;

protected:
    ActTable& finishedActs() override { return table_; }
    bool followUp(int timeline) override;

private:
    Act onGround(Act newAct);
    Act inAir(Act newAct);
    Act inWater(Act newAct);
    ActTable table_;
};

} // namespace gobbo::stateview
