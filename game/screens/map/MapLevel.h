#pragma once
// MapLevel: one level node of the pack page. It shows the level's state (locked, open with its ring, won with its
// stars), animates what the player caused (a level opening, a boss level completed, the boss arriving or sitting on
// it) and reports a tap inside the middle half of its size to the page. MapLevelResourcePack says which element
// tree and timelines a kind of node (boss or ordinary) uses. Main thread only.

#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/visual/BaseElement.h"

#include <functional>
#include <vector>

class FlashAnimation;

// The resources of one kind of node: timelines of the node's tree, -1 for none.
struct MapLevelResourcePack {
    int resource = -1;
    int availableTimeline = -1;
    int becomeAvailableTimeline = -1;
    int lockedTimeline = -1;
    int tapTimeline = -1;
    int arrivalTimeline = -1;
    int occupiedTimeline = -1;
    int completedTimeline = -1;
    int highlightResource = -1;
    int highlightScene = -1;
    std::vector<const char*> starParts;

    // Process-wide constants.
    static const MapLevelResourcePack& boss();
    static const MapLevelResourcePack& ordinary();
};

class MapLevel : public BaseElement {
public:
    // Sounds of the node's animations.
    static constexpr int SOUND_OPENED = 306;
    static constexpr int SOUND_BOSS_ARRIVES = 217;
    static constexpr int SOUND_BOSS_WON = 218;
    static constexpr int SOUND_BOSS_LEAVES = 216;
    static constexpr int SOUND_BOSS_WAITS = 215;
    // The ring of an open node (its tree and scene).
    static constexpr int RING_RESOURCE = 39;

    static MapLevel* allocAndAutorelease();
    // A node of the kind showing the level's state, sized, with its touch zone; autoreleased. Null when the node's
    // tree is not loaded (logged).
    static MapLevel* createWith(const MapLevelResourcePack& resources, const LevelInfo& info);

    MapLevel* init() override;
    void dealloc() override;
    const char* className() const override { return "MapLevel"; }
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;

    // The open idle directly; runs the post-unlock hook once.
    void playAvailable();
    // The opening animation; the pre-unlock hook runs at once, the post-unlock hook when the animation ends.
    void playBecomeAvailable();
    // A won boss level; the caller waits the completed timeline's length.
    void playCompleted();
    // The boss lands on the node, then sits on it.
    void playArrival();
    // The boss sits on the node (looped).
    void playOccupied();

    // Set by the page; called on a tap inside the touch zone.
    std::function<void(MapLevel*)> onTap;
    // One-shot hooks around the node's opening; do nothing by default.
    std::function<void()> m_onPostUnlocked = [] {};
    std::function<void()> m_onPreUnlocked = [] {};
    bool pressed = false;
    FlashAnimation* highlight = nullptr; // child of the container, or null
    FlashAnimation* animation = nullptr; // child of the container
    FlashAnimation* ring = nullptr;      // child, or null
    const MapLevelResourcePack* resources = nullptr;
    bool occupied = false;
};
