#pragma once
// BowlRules: what the map's reward bowl does, apart from its art: its state (empty, cooking, full), the persisted
// countdown (brix::Timer, anchored to the server time when there is one and else to the device clocks), the once-a-
// second countdown steps, the reward choice, the start, the collect and the forced first fill. The bowl element
// draws it and turns its buttons into start() and collect(). Values live in the preferences and the
// tamper-evident store; main thread only.

#include "common/classes/Local/General/ServerConfig/ServerTime.h"

#include <cstdint>
#include <string>

struct BowlConfiguration;

class BowlRules {
public:
    enum State { EMPTY = 0, COOKING = 1, FULL = 2 };
    // The most energy a potion reward fills to.
    static constexpr int kEnergyCap = 30;

    // The value clamped to 0..99 as exactly two digits.
    static std::string twoDigitsNumber(long long value);
    // The countdown shown for d seconds: h:m:s of d.
    static std::string countdownText(long long d);
    // The first output of the minimal-standard generator seeded with the seed (0 mod 2^31-1 becomes 1).
    static uint32_t firstRandom(int64_t seed);

    // The period from the configuration, the stored timer, and the state "COMMON_BOWL_NOT_FINISHED" implies.
    void restore(const BowlConfiguration& config);
    // The stored countdown: the timer re-anchored, then its 41 bytes in Base64 into "SS_TIMER_BOWL".
    void saveTimer();
    // The start of an empty bowl. Refused (false, nothing changed) after the first reward while offline or while
    // the countdown still runs.
    bool start(bool networkReachable);
    // One frame of the countdown: a step once more than a second has gathered; true when the bowl became full.
    bool tick(float dt);
    // The same seconds the timer says now, shown at the next frame (the clock may have moved).
    void resync();
    // Chooses the reward when none is chosen: the first random reward also switches to the regular period.
    void setReward(const BowlConfiguration& config, int64_t now);
    // Pays the chosen reward and empties the bowl; false when the bowl was not full.
    bool collect();
    // Full at once with the configuration's first reward (the first bowl, given by the map's tutorial).
    void forceFull(const BowlConfiguration& config);
    // A fully watched video shortens the running countdown by the share of the period; false when not cooking.
    bool speedUp(int percent);
    // The countdown's stored seconds, without advancing it.
    long long storedSecondsLeft() const { return timer.remaining; }

    State state = EMPTY;
    int period = 0;
    brix::Timer timer{0};
    long long secondsShown = 0;
    float tickAccumulator = 0;
    std::string shownText;
};
