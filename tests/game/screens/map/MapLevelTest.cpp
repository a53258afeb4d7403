/*
 * Puts single level nodes, ordinary and boss, on a root view and checks what they show, which
 * touches they take and when their animations, sounds and hooks come. showNode builds and draws a
 * node and wires its tap to a counter; the tests then touch it at offsets from its drawn centre,
 * or call its play methods and step time with frame or run. Tests that loop over cases remove the
 * node at the end of each round, because every node stands at the same place. Sounds gather in one
 * list, so it is emptied before the action being measured.
 */
#include "game/screens/map/MapLevel.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "tests/game/screens/map/MapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace maptest {
namespace {

class MapLevelTest : public MapTest {
protected:
    // A node shown on the root view at (200, 200), counting its taps.
    MapLevel* showNode(bool boss, LevelInfo::State state, int stars = 0) {
        LevelInfo info;
        info.state = state;
        info.stars = stars;
        MapLevel* node =
            MapLevel::createWith(boss ? MapLevelResourcePack::boss() : MapLevelResourcePack::ordinary(), info);
        if (!node) {
            ADD_FAILURE() << "no node";
            return nullptr;
        }
        node->setPos(Vector(200, 200));
        node->onTap = [this](MapLevel*) { ++taps; };
        root()->addChild(node);
        // A frame of zero length draws the node without advancing time. The draw has to come
        // before any tap, because nodeCentre reads the place and matrix of the last draw.
        frame(0);
        return node;
    }
    int taps = 0;
};

struct StateCase {
    bool boss;
    LevelInfo::State state;
    int stars;
    bool touchable;
    bool ring;
    // Index of the timeline that must be running on the node's animation. The boss rows expect the
    // ordinary index plus 7: locked is 0 or 7, open and won are 2 or 9.
    int playing;
};

TEST_F(MapLevelTest, ANodeShowsItsLevelsState) {
    const StateCase cases[] = {
        {false, LevelInfo::LOCKED, 0, false, false, 0}, {false, LevelInfo::OPEN, 0, true, true, 2},
        {false, LevelInfo::WON, 0, true, false, 2},     {false, LevelInfo::WON, 1, true, false, 2},
        {false, LevelInfo::WON, 2, true, false, 2},     {false, LevelInfo::WON, 3, true, false, 2},
        {true, LevelInfo::LOCKED, 0, false, false, 7},  {true, LevelInfo::OPEN, 0, true, true, 9},
        {true, LevelInfo::WON, 3, true, false, 9},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "boss " << c.boss << " state " << c.state << " stars " << c.stars);
        MapLevel* node = showNode(c.boss, c.state, c.stars);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.touchable, (node->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0);
        EXPECT_EQ(c.ring, node->ring != nullptr);
        EXPECT_TRUE(node->animation->isTimelineAtIndexPlaying(c.playing));
        EXPECT_EQ(c.boss, node->highlight != nullptr);
        // A won node shows exactly as many of its three stars as the level's best.
        int shown = 0;
        // The stars are looked up in the siblings of the animation, not in the animation itself. A
        // star that is missing or hidden adds nothing, so a level won with 2 stars must give
        // exactly 2.
        for (const char* name : {"star_01", "star_02", "star_03"}) {
            BaseElement* container = node->animation->parent;
            for (int i = 0; i < container->childrenCount(); ++i) {
                BaseElement* child = container->getChild(i);
                if (child && child != node->animation) {
                    BaseElement* star = child->getChildWithName(KaString::createWithAscii(name));
                    shown += star && star->visible ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(c.state == LevelInfo::WON ? c.stars : 0, shown);
        // Only the middle half of the node takes taps.
        EXPECT_FLOAT_EQ(-node->width / 4, node->touchMarginX);
        EXPECT_FLOAT_EQ(-node->height / 4, node->touchMarginY);
        root()->removeChild(node);
    }
}

struct TouchCase {
    const char* what;
    // The touch zone ends at 0.25 from the centre and the node itself at 0.5, so 0.4 is still on
    // the picture but outside the zone.
    float downX, downY, upX, upY; // node widths from the centre
    int taps;
};

TEST_F(MapLevelTest, OnlyATapInsideTheMiddleHalfChoosesTheLevel) {
    const TouchCase cases[] = {
        {"centre", 0, 0, 0, 0, 1},
        {"inside the middle half", 0.2f, -0.2f, 0.2f, -0.2f, 1},
        {"near the border", 0.4f, 0, 0.4f, 0, 0},
        {"down inside, up outside", 0, 0, 0.45f, 0.45f, 0},
        {"down outside, up inside", 0.45f, 0, 0, 0, 0},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.what);
        MapLevel* node = showNode(false, LevelInfo::OPEN);
        ASSERT_NE(nullptr, node);
        taps = 0;
        // Both points are worked out before the touch, so the frame drawn between down and up
        // cannot shift the second one.
        const Vector down = nodeCentre(node, c.downX, c.downY);
        const Vector up = nodeCentre(node, c.upX, c.upY);
        // The local vectors hide the fixture's methods of the same names, hence the explicit this.
        this->down(down.x, down.y);
        frame();
        this->up(up.x, up.y);
        EXPECT_EQ(c.taps, taps);
        // The node must not stay pressed, even when the finger lifts outside it.
        EXPECT_FALSE(node->pressed);
        root()->removeChild(node);
    }
}

TEST_F(MapLevelTest, ALockedNodeTakesNoTap) {
    MapLevel* node = showNode(false, LevelInfo::LOCKED);
    ASSERT_NE(nullptr, node);
    tapNode(node);
    EXPECT_EQ(0, taps);
}

TEST_F(MapLevelTest, ATapPlaysTheTapAnimationUnlessTheBossSitsThere) {
    for (bool occupied : {false, true}) {
        SCOPED_TRACE(occupied);
        MapLevel* node = showNode(true, LevelInfo::OPEN);
        ASSERT_NE(nullptr, node);
        // An occupied node still reports the tap; only its tap animation is left out.
        node->occupied = occupied;
        taps = 0;
        tapNode(node);
        EXPECT_EQ(1, taps);
        EXPECT_EQ(!occupied, node->animation->isTimelineAtIndexPlaying(MapLevelResourcePack::boss().tapTimeline));
        root()->removeChild(node);
    }
}

TEST_F(MapLevelTest, TheOpeningSoundComesLaterOnABossNode) {
    struct {
        bool boss;
        float delay;
    } cases[] = {{false, 0.01f}, {true, 1.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boss);
        MapLevel* node = showNode(c.boss, LevelInfo::OPEN);
        ASSERT_NE(nullptr, node);
        // Drops the sounds made so far, so that only those of the opening are compared.
        takeSounds();
        node->playBecomeAvailable();
        const float dt = 0.005f;
        float waited = 0;
        // Stops about 0.01 s short of the expected sound. For the boss that is near 1.19 s, and
        // the 0.02 s run below then spans 1.2 s. For the ordinary node the loop does not run at
        // all, so silence is checked right after the call.
        while (waited + dt < c.delay - 0.005f) {
            frame(dt);
            waited += dt;
        }
        EXPECT_TRUE(takeSounds().empty()) << "after " << waited;
        run(0.02f, dt);
        EXPECT_EQ(std::vector<int>{MapLevel::SOUND_OPENED}, takeSounds());
        root()->removeChild(node);
    }
}

TEST_F(MapLevelTest, TheUnlockHooksRunOnceAroundTheOpening) {
    MapLevel* node = showNode(false, LevelInfo::OPEN);
    ASSERT_NE(nullptr, node);
    std::vector<std::string> calls;
    node->m_onPreUnlocked = [&] { calls.push_back("pre"); };
    node->m_onPostUnlocked = [&] { calls.push_back("post"); };
    // Set by hand so that the end of the opening can be seen to clear it.
    node->occupied = true;
    node->playBecomeAvailable();
    // The pre hook has to run inside the call itself, before any frame.
    EXPECT_EQ(std::vector<std::string>{"pre"}, calls);
    EXPECT_TRUE(node->animation->isTimelineAtIndexPlaying(1));
    // The post hook waits for the opening to end; the ring pulses again then.
    run(0.5f);
    EXPECT_EQ(1u, calls.size());
    EXPECT_TRUE(node->occupied);
    run(0.2f);
    // The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ((std::vector<std::string>{"pre", "post"}), calls);
    EXPECT_FALSE(node->occupied);
    EXPECT_TRUE(node->ring->isTimelineAtIndexPlaying(0));
    // A second opening must not call the hooks again, so the count stays at two.
    node->playAvailable();
    node->playBecomeAvailable();
    run(1.0f);
    EXPECT_EQ(2u, calls.size());
}

TEST_F(MapLevelTest, OnlyABossNodeTakesTheBossAnimations) {
    MapLevel* ordinary = showNode(false, LevelInfo::OPEN);
    // Both nodes lie on the same spot, which does no harm here because the test sends no touches.
    MapLevel* boss = showNode(true, LevelInfo::OPEN);
    ASSERT_TRUE(ordinary && boss);
    takeSounds();
    for (MapLevel* node : {ordinary, boss}) {
        node->playArrival();
    }
    EXPECT_TRUE(boss->animation->isTimelineAtIndexPlaying(6));
    EXPECT_FALSE(ordinary->animation->isTimelineAtIndexPlaying(6));
    // After the landing the boss stays seated.
    run(1.0f);
    EXPECT_TRUE(boss->animation->isTimelineAtIndexPlaying(5));
    // Comparing the whole list also shows that the ordinary node's call made no sound.
    EXPECT_EQ(std::vector<int>{MapLevel::SOUND_BOSS_ARRIVES}, takeSounds());
    ordinary->playCompleted();
    boss->playCompleted();
    run(2.4f);
    EXPECT_EQ((std::vector<int>{MapLevel::SOUND_BOSS_WON, MapLevel::SOUND_BOSS_LEAVES}), takeSounds());
}

} // namespace
} // namespace maptest
