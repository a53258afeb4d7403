#pragma once
// The stars way: the curved row of star slots on the result screen that shows the player's collected stars moving
// on. Each slot stands for one star total (the slot after the middle one is the next star); a slot whose total
// carries a reward in the configuration shows a prize. One step collects the next slot (a reward pauses the way and
// goes to the reward handler) and, on the next frame, slides the row by one slot. Built once with the result
// screen, filled again by each show. Main thread only.

#include "common/classes/Local/General/ServerConfig/StarWayConfiguration.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/utility/Option.h"
#include "kaframework/visual/BaseElement.h"

#include <functional>
#include <map>

class FlashAnimation;

// One slot: a star (or a prize) of element tree 67, shown, collected, moved and hidden by timelines it makes.
class StarsWayItem : public BaseElement {
public:
    using Reward = StarWayConfiguration::Reward;

    // Autoreleased; invisible until shown. A collected slot starts on its collected look, a prize on the prize.
    static StarsWayItem* create(const utility::Option<Reward>& reward, bool collected);

    const char* className() const override { return "StarsWayItem"; }

    // Remembers both, turns the slot to face the design screen's centre and scales it.
    void applyParams(float newScale, float newAlpha);
    // Grows in after delay seconds and fades in to the slot's alpha.
    void show(float delay);
    // Once: the collect animation, its sound and a burst of sparkles.
    void collect();
    // Over 0.25 s to the target's place, turn, scale and colour as they are now.
    void move(const BaseElement* target);
    // Shrinks and fades out over 0.5 s.
    void hide();

    FlashAnimation* animation = nullptr; // child
    utility::Option<Reward> reward;
    float scale = 1;
    float alpha = 1;
    bool collected = false;
};

class StarsWay : public BaseElement {
public:
    using Reward = StarWayConfiguration::Reward;

    // The points of the way, "_star_transform_01" to "_star_transform_15" of the way's animation.
    static constexpr int POINTS = 15;
    // Slots past the last point wait on it.
    static constexpr int EXTRA_SLOTS = 3;

    static StarsWay* create();

    // Builds the way's animation and takes its points.
    StarsWay* init() override;
    void dealloc() override;
    const char* className() const override { return "StarsWay"; }
    // A step, then the element tree.
    void update(float dt) override;

    // Every slot made again for a player with `total` collected stars: slots for the totals total - 6 to
    // total + 11, the first seven collected, each placed on its point. The first argument is not used.
    void show(int unused, int total, const std::map<int, Reward>& rewards);
    // The middle point, where the result screen puts its gift and its hint.
    Vector getGiftPosition() const;
    // One step at once: what the result screen asks for each new star.
    void stepOnce();
    // Runs again after a reward paused it, while steps are left.
    void resume();

    KaArray<StarsWayItem>* items = nullptr; // retained, display order
    KaArray<BaseElement>* points = nullptr; // retained
    size_t steps = 0;
    int shifted = 0;
    bool running = false;
    bool shiftPending = false;
    float stepDelay = 0;
    float elapsed = 0;
    int stepsLeft = 0;
    std::function<void(const Reward&)> rewardHandler;
};
