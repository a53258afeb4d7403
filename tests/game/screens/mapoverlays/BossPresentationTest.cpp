// Where the boss goes next: the next boss level after a level, and the next one still locked.

#include "game/screens/mapoverlays/BossPresentation.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/StateHelper.h"

#include <gtest/gtest.h>

namespace {

class BossPresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = kaAlloc<BrixPreferences>()->init();
        StateHelper::resetCache();
    }
    void TearDown() override { release(prefs); }
    BrixPreferences* prefs = nullptr;
};

TEST_F(BossPresentationTest, TheNextBossLevelFollowsTheTableAndSkipsWonOnesWhenAskedForLockedOnes) {
    // The boss of pack 0 (its last level) is won.
    StateHelper::setLevelStatus(0, 14, StateHelper::UNLOCKED | StateHelper::WON);
    const struct {
        LevelId from;
        bool onlyLocked;
        LevelId next;
    } cases[] = {
        {{0, 3}, false, {0, 15}}, {{0, 15}, false, {1, 8}},  {{4, 22}, false, {0, 0}},
        {{0, 10}, true, {1, 8}},  {{0, 10}, false, {0, 15}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.next, BossPresentation::getNextBossLevel(c.from, c.onlyLocked))
            << c.from.asString() << (c.onlyLocked ? " locked" : "");
    }
}

} // namespace
