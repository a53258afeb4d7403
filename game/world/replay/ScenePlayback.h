#pragma once
// ScenePlayback: what a hint replay has still to play: the journal's events and snapshots in step order, and the
// state of the tap hints (a countdown in steps and the last hint's point, so that a tap hint close to the last one
// is not shown again at once).

#include "game/world/replay/LwRecorder.h"

#include <deque>

struct ScenePlayback {
    // Steps during which a tap hint close to the last one is not shown again, and how close that is.
    static constexpr int kTapHintSteps = 50;
    static constexpr float kTapHintDistance = 75;

    // The source's journal in step order. Within a step the recorded touches come before the rope cuts they made,
    // so a replayed swipe cuts its rope as it did when recorded; a rope cut no touch made is still applied after
    // them. Events and snapshots with a step below 0 or a non-finite point cannot be played: they are dropped,
    // with one log line for the lot.
    void load(const LwRecorder& source);
    void clear();
    // The touch kinds (1 to 6 and 12): those a caught candy drops, and those whose end shows the last hint.
    static bool isTouchKind(int type);
    // Counted, not searched: the replay asks at every step.
    bool hasTouchEvents() const { return touchEvents > 0; }
    // Drops the queued touch events, keeps the others.
    void dropTouchEvents();
    // Takes the queued event at that index out of the queue.
    RecordLw::Event takeEvent(size_t index);

    std::deque<RecordLw::Event> events;
    // How many of the queued events are of a touch kind.
    size_t touchEvents = 0;
    std::deque<RecordLw::Snapshot> snapshots;
    const LwRecorder* source = nullptr;
    int tapHintCountdown = 0;
    Vector lastHintPoint{-1000, -1000};
    bool tapOverHeroHint = false;
};
