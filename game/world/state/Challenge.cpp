/*
 * Holds three process-wide sets of challenge rules and counters, and passes player actions on to
 * listeners. Setting up a challenge first resets it, then takes over only the attributes within
 * their limits, so nothing survives from an earlier level.
 */
#include "game/world/state/Challenge.h"

#include "game/world/geometry/DesignValues.h"
#include "kaframework/ios/KaString.h"

#include <sstream>
#include <vector>

namespace {

Challenge levelChallenge;
Challenge fruitChallenge;
Challenge threeStarChallenge;

} // namespace

PlayerActionsTracker* PlayerActionsTracker::instance() {
    static PlayerActionsTracker tracker;
    return &tracker;
}

void PlayerActionsTracker::notify() {
    const std::vector<PlayerActionListener*> now(listeners.begin(), listeners.end());
    for (PlayerActionListener* listener : now) {
        // A listener removed by an earlier callback is skipped, so its pointer is not used after
        // it has gone. One added meanwhile is not in the copy and first hears the next action.
        if (listeners.count(listener)) {
            listener->onPlayerAction();
        }
    }
}

Challenge* Challenge::instance() {
    return &levelChallenge;
}

Challenge* Challenge::fruitInstance() {
    return &fruitChallenge;
}

Challenge* Challenge::threeStarInstance() {
    return &threeStarChallenge;
}

void Challenge::resetAll() {
    levelChallenge.reset();
    fruitChallenge.reset();
    threeStarChallenge.reset();
    // Has to follow the reset, which puts the field back to -1.
    threeStarChallenge.desiredStars = 3;
}

void Challenge::reset() {
    *this = Challenge();
}

uint32_t Challenge::elementBit(const std::string& name) {
    for (size_t i = 0; i < std::size(kElementNames); ++i) {
        if (name == kElementNames[i]) {
            // The match is exact: "pump" at index 2 gives 4, while " pump" with a leading space
            // gives 0.
            return 1u << i;
        }
    }
    return 0;
}

void Challenge::setupWith(const KaDictionary* attributes) {
    reset();
    struct Rule {
        const char* key;
        int32_t Challenge::*field;
        uint32_t limit;
    };
    for (const Rule& rule :
         {Rule{"minScore", &Challenge::minScore, 6000}, Rule{"minFruits", &Challenge::minFruits, 125},
          Rule{"desiredStars", &Challenge::desiredStars, 3}, Rule{"maxRopes", &Challenge::maxRopes, 30},
          Rule{"timer", &Challenge::timer, 120}}) {
        // A missing key reads as -1, which becomes 4294967295 and fails the limit, leaving the
        // field at the -1 from reset. A timer of 0 or 120 is accepted, 121 is not.
        const int value = design::integer(attributes, rule.key, -1);
        // A negative value read as unsigned is beyond every limit.
        if (static_cast<uint32_t>(value) <= rule.limit) {
            this->*rule.field = value;
        }
    }
    if (KaString* names = design::text(attributes, "forbiddenElements")) {
        std::istringstream pieces(names->getUtf8());
        std::string piece;
        while (std::getline(pieces, piece, ',')) {
            // "pump,frog" gives 4 | 8 = 12; unknown names add no bit.
            forbiddenElements |= elementBit(piece);
        }
    }
}
