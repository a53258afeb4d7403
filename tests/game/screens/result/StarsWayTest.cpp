// The stars way alone: which slots a total shows, where the rewards sit, one step (collect, then slide), the pause
// on a reward, and showing again.

#include "game/screens/result/StarsWay.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "tests/game/screens/result/ResultTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace resulttest {
namespace {

constexpr float DT = 1 / 60.0f;

class StarsWayTest : public ResultScreenTest {
protected:
    StarsWay* makeWay() {
        StarsWay* way = StarsWay::create();
        EXPECT_NE(nullptr, way);
        EXPECT_EQ(18u, way->steps);
        root()->addChild(way);
        return way;
    }
    // Frames through the root view, as the game runs them.
    void frames(float seconds) { run(seconds, DT); }
    StarsWayItem* slot(StarsWay* way, int i) { return way->items->objectAt(i); }
};

TEST_F(StarsWayTest, EighteenSlotsShowTheTotalsAroundThePlayersStars) {
    StarsWay* way = makeWay();
    const BaseElement* lastPoint = way->points->objectAt(StarsWay::POINTS - 1);
    // The first slot shown is the one whose total is 1; the slots past the fifteenth point wait there, hidden.
    for (int total : {0, 3, 6, 7, 40}) {
        way->show(0, total, {});
        ASSERT_EQ(18, way->items->count()) << total;
        EXPECT_EQ(18, way->childrenCount()) << total;
        for (int i = 0; i < 18; ++i) {
            StarsWayItem* item = slot(way, i);
            const bool shown = i >= std::max(0, 7 - total) && i <= 15;
            EXPECT_EQ(shown, item->visible) << "total " << total << " slot " << i;
            EXPECT_EQ(i <= 6, item->collected) << "total " << total << " slot " << i;
            const BaseElement* point = i < StarsWay::POINTS ? way->points->objectAt(i) : lastPoint;
            EXPECT_FLOAT_EQ(point->x, item->x);
            EXPECT_FLOAT_EQ(point->y, item->y);
        }
    }
    // With 3 stars: totals -3 to 0 hidden, total 1 (slot 4) the first one shown.
    way->show(0, 3, {});
    EXPECT_FALSE(slot(way, 3)->visible);
    EXPECT_TRUE(slot(way, 4)->visible);
}

TEST_F(StarsWayTest, TheWayStandsHalfAMarginHigherThanItsArtAndGivesTheMiddleForTheGift) {
    StarsWay* way = makeWay();
    const BaseElement* middle = way->points->objectAt(7);
    EXPECT_FLOAT_EQ(middle->x, way->getGiftPosition().x);
    EXPECT_FLOAT_EQ(middle->y, way->getGiftPosition().y);
    // The fixture's middle point is at (320, 490) in the art.
    EXPECT_FLOAT_EQ(490 - SCREEN_OFFSET.y / 2, way->getGiftPosition().y);
}

TEST_F(StarsWayTest, RewardsSitOnTheirTotalsAndFarOnesWaitOutOfSight) {
    StarsWay* way = makeWay();
    // Total 20: slot 7 is 21, slot 17 (hidden, on the last point) is 31; 32 is beyond the way.
    way->show(
        0, 20,
        {{21, Reward("stardust", 5)}, {31, Reward("potion", 1)}, {32, Reward("hints", 2)}, {14, Reward("hints", 1)}});
    for (int i = 0; i < 18; ++i) {
        const int total = 20 - 6 + i;
        EXPECT_EQ(total == 21 || total == 31 || total == 14, slot(way, i)->reward.hasValue()) << i;
    }
    EXPECT_EQ(Reward::Stardust, slot(way, 7)->reward->type);
    EXPECT_EQ(5, slot(way, 7)->reward->amount);
    EXPECT_FALSE(slot(way, 17)->visible);
}

TEST_F(StarsWayTest, AStepCollectsTheNextSlotAndSlidesTheRowOnTheNextFrame) {
    StarsWay* way = makeWay();
    way->show(0, 10, {});
    frames(2);
    takeSounds();
    const Vector firstPlace(slot(way, 0)->x, slot(way, 0)->y);
    const float firstScale = slot(way, 0)->scaleX;

    way->stepOnce();
    frame(DT);
    EXPECT_TRUE(slot(way, 7)->collected);
    EXPECT_FALSE(slot(way, 8)->collected);
    EXPECT_TRUE(way->shiftPending);
    EXPECT_FALSE(way->running);
    EXPECT_EQ(std::vector<int>{310}, takeSounds());
    // Not running any more: the slide waits.
    frames(0.5f);
    EXPECT_TRUE(way->shiftPending);
    EXPECT_FLOAT_EQ(firstPlace.x, slot(way, 0)->x);

    // The next step slides the row first, then collects the next slot.
    way->stepOnce();
    frame(DT);
    EXPECT_TRUE(slot(way, 8)->collected);
    EXPECT_EQ(2, way->shifted);
    frames(0.6f);
    // Slot 1 took slot 0's place, turn and scale; slot 0 shrank away; slot 15 came into sight.
    EXPECT_NEAR(firstPlace.x, slot(way, 1)->x, 0.01f);
    EXPECT_NEAR(firstPlace.y, slot(way, 1)->y, 0.01f);
    EXPECT_NEAR(firstScale, slot(way, 1)->scaleX, 0.01f);
    EXPECT_NEAR(0, slot(way, 0)->scaleX, 0.01f);
    EXPECT_TRUE(slot(way, 15)->visible);
    EXPECT_GT(slot(way, 15)->scaleX, 0.1f);
}

TEST_F(StarsWayTest, AStepOntoARewardPausesTheWayAndHandsTheRewardOver) {
    StarsWay* way = makeWay();
    std::vector<Reward> handed;
    way->rewardHandler = [&](const Reward& r) { handed.push_back(r); };
    way->show(0, 10, {{11, Reward("hints", 3)}});
    frames(2);
    takeSounds();
    const float secondX = slot(way, 1)->x;

    way->stepOnce();
    frame(DT);
    ASSERT_EQ(1u, handed.size());
    EXPECT_EQ(Reward::Hints, handed[0].type);
    EXPECT_EQ(3, handed[0].amount);
    EXPECT_FALSE(way->running);
    EXPECT_EQ(std::vector<int>{319}, takeSounds());
    // Resuming with no step left changes nothing; the slide waits for the next step.
    way->resume();
    frames(1);
    EXPECT_FLOAT_EQ(secondX, slot(way, 1)->x);
    EXPECT_TRUE(way->shiftPending);

    way->stepOnce();
    frames(0.6f);
    EXPECT_EQ(1u, handed.size());
    EXPECT_NE(secondX, slot(way, 1)->x);
    EXPECT_TRUE(slot(way, 8)->collected);
}

TEST_F(StarsWayTest, ShowingAgainRebuildsEverySlot) {
    StarsWay* way = makeWay();
    way->show(0, 10, {{11, Reward("stardust", 1)}});
    way->rewardHandler = [](const Reward&) {};
    way->stepOnce();
    frame(DT);
    std::vector<StarsWayItem*> before(way->items->begin(), way->items->end());
    retain(before[7]);

    way->show(0, 20, {});
    EXPECT_EQ(0, way->shifted);
    EXPECT_FALSE(way->running);
    EXPECT_FALSE(way->shiftPending);
    ASSERT_EQ(18, way->items->count());
    EXPECT_EQ(18, way->childrenCount());
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(i <= 6, slot(way, i)->collected) << i;
        EXPECT_FALSE(slot(way, i)->reward.hasValue()) << i;
    }
    // The old slot is no longer on the way.
    EXPECT_EQ(nullptr, before[7]->parent.get());
    release(before[7]);
}

TEST_F(StarsWayTest, EverySlotTurnsToFaceTheScreensCentre) {
    struct Case {
        Vector place;
        float rotation;
    };
    // The design screen's centre is (320, 480).
    const Case cases[] = {
        {{320, 100}, 0},   {{320, 900}, 0},  {{100, 480}, 90}, {{540, 480}, 90},
        {{100, 260}, -45}, {{540, 260}, 45}, {{320, 480}, 90},
    };
    for (const Case& c : cases) {
        StarsWayItem* item = StarsWayItem::create({}, false);
        item->setPos(c.place);
        item->applyParams(0.8f, 0.5f);
        EXPECT_NEAR(c.rotation, item->rotation, 0.01f) << c.place.x << "," << c.place.y;
        EXPECT_FLOAT_EQ(0.8f, item->scaleX);
        EXPECT_FLOAT_EQ(0.5f, item->alpha);
    }
}

} // namespace
} // namespace resulttest
