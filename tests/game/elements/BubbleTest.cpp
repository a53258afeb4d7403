// The bubble: what it takes, how it carries the candy and its ropes, and the tap that pops it.

#include "game/elements/bubble/Bubble.h"
#include "game/elements/pump/Pump.h"
#include "game/elements/rope/Rope.h"
#include "game/world/scene/ContactListener.h"
#include "game/world/scene/GameCamera.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "tests/game/elements/AirLevelKit.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

class BubbleTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.setUp();
        // The burst's effect as the game has it.
        setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
    }
    void TearDown() override { player.tearDown(); }
    Bubble* load(const std::string& objects) {
        EXPECT_TRUE(airtest::loadLevel(player, objects));
        player.step = 0;
        return airtest::first<Bubble>(player.scene, "Bubble");
    }
    int played(int sound) const {
        const auto& sounds = player.env.sounds->played;
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
    }
    // The screen point over a level point.
    Vector screenAt(const Vector& level) const { return player.scene->camera->levelToScreen(level); }
    playtest::Player player;
};

// Whether a bubble takes what it touches (holding radius 0.42 m: blocks up to 0.84 m square).
TEST_F(BubbleTest, WhatABubbleMayTake) {
    struct Case {
        const char* what;
        const char* object;
        bool taken;
    };
    const Case cases[] = {
        {"a candy", "<candy id=\"candy\" x=\"160\" y=\"100\"/>", true},
        {"a loose block 0.8 m square",
         "<polygon_dynamic body_type=\"dynamic\" x=\"120\" y=\"60\" density=\"1\" "
         "polygon=\"0,0,80,0,80,80,0,80\"/>",
         true},
        {"a loose block 0.9 m wide",
         "<polygon_dynamic body_type=\"dynamic\" x=\"120\" y=\"60\" density=\"1\" "
         "polygon=\"0,0,90,0,90,20,0,20\"/>",
         false},
        {"a loose block 0.9 m tall",
         "<polygon_dynamic body_type=\"dynamic\" x=\"120\" y=\"60\" density=\"1\" "
         "polygon=\"0,0,20,0,20,90,0,90\"/>",
         false},
        {"a small fixed block",
         "<polygon_materialized material=\"wood\" body_type=\"static\" x=\"120\" y=\"60\" "
         "polygon=\"0,0,20,0,20,20,0,20\"/>",
         false},
        {"the hero in its own form", "<gobbo id=\"gobbo\" x=\"160\" y=\"100\"/>", false},
        {"a star", "<star x=\"160\" y=\"100\"/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bubble* bubble = load("<bubble x=\"40\" y=\"400\"/>" + std::string(c.object));
        ASSERT_NE(bubble, nullptr);
        const SceneObjects& o = player.scene->objects;
        auto firstOf = [](auto* list) -> SingleBodyObject* {
            return list && list->lastIndex >= 0 ? list->items[0] : nullptr;
        };
        SingleBodyObject* object = nullptr;
        for (SingleBodyObject* next : {firstOf(o.dynamicPolygons), firstOf(o.staticPolygons), firstOf(o.stars)}) {
            object = object ? object : next;
        }
        // The case's own hero or candy, not the one every level is given without it.
        if (!object) {
            object =
                std::string(c.object).find("<gobbo ") != std::string::npos ? firstOf(o.heroes) : firstOf(o.candies);
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(bubble->checkIfObjCanBeCaptured(object), c.taken);
    }
    // A candy another bubble holds is not taken.
    Bubble* bubble = load("<bubble x=\"160\" y=\"100\"/><bubble x=\"40\" y=\"400\"/><candy id=\"candy\" x=\"160\" "
                          "y=\"100\"/>");
    player.play({}, 2);
    SceneCandy* candy = player.scene->objects.firstCandy();
    ASSERT_EQ(bubble->holdee, candy);
    EXPECT_FALSE(static_cast<Bubble*>(player.scene->objects.bubbles->items[1])->checkIfObjCanBeCaptured(candy));
}

// A bubble over the candy at the start takes it quietly; from the next update the candy rides inside as a sensor
// and the bubble, solid now, carries it up.
TEST_F(BubbleTest, ABubbleOverTheCandyTakesItQuietlyAndCarriesItUp) {
    Bubble* bubble = load("<bubble x=\"160\" y=\"300\"/><candy id=\"candy\" x=\"160\" y=\"300\"/>");
    ASSERT_NE(bubble, nullptr);
    SceneCandy* candy = player.scene->objects.firstCandy();
    EXPECT_TRUE(bubble->sensor);
    player.play({}, 2);
    EXPECT_EQ(bubble->holdee, candy);
    EXPECT_EQ(candy->holdingBubble, bubble);
    EXPECT_TRUE(candy->sensor);
    EXPECT_FALSE(bubble->sensor);
    EXPECT_EQ(played(Bubble::kCaptureSound), 0);
    const float startY = candy->body->GetPosition().y;
    player.play({}, 60);
    EXPECT_LT(candy->body->GetPosition().y, startY - 0.05f);
    EXPECT_NEAR(candy->body->GetPosition().x, bubble->body->GetPosition().x, 1e-4);
    EXPECT_FLOAT_EQ(bubble->body->GetAngle(), 0);
}

// Turns a sensor solid from the callback of a contact it begins, as a bubble does to the candy it lets go when the
// hero or the boss takes the candy from it.
class SolidOnTouch : public ContactBeginDelegate {
public:
    explicit SolidOnTouch(SingleBodyObject* o) : object(o) {
        ContactListener::instance().addContactBeginDelegate(this);
    }
    ~SolidOnTouch() override { ContactListener::instance().removeContactBeginDelegate(this); }
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) override {
        if ((a == object || b == object) && object->sensor) {
            object->setSensor(false);
            ++turns;
        }
        return false;
    }
    SingleBodyObject* object;
    int turns = 0;
};

// A sensor turned solid in the middle of a step, where it overlaps a block: the change waits for the step's end (the
// physics solver would meet the contact it began as a sensor with no point, and abort); from the next step the block
// pushes the candy out.
TEST_F(BubbleTest, ASensorTurnedSolidInsideABlockDuringAStepIsPushedOut) {
    ASSERT_TRUE(airtest::loadLevel(player, "<candy id=\"candy\" x=\"160\" y=\"200\"/>"
                                           "<rectangle_materialized material=\"wood\" body_type=\"static\" x=\"160\" "
                                           "y=\"400\" width=\"200\" height=\"40\"/>"));
    SceneCandy* candy = player.scene->objects.firstCandy();
    ASSERT_NE(candy, nullptr);
    b2Body* block = player.scene->objects.staticPolygons->items[0]->body;
    // Held, as in a bubble.
    candy->setSensor(true);
    SolidOnTouch turner(candy);
    // The block's top half through the candy.
    block->SetTransform(candy->body->GetPosition() + b2Vec2(0, 0.02f), 0);
    player.play({}, 1);
    EXPECT_EQ(turner.turns, 1);
    EXPECT_FALSE(candy->sensor);
    player.play({}, 30);
    bool touchesWithPoints = false;
    for (b2ContactEdge* edge = candy->body->GetContactList(); edge; edge = edge->next) {
        touchesWithPoints = touchesWithPoints || (edge->other == block && edge->contact->IsTouching() &&
                                                  edge->contact->GetManifold()->pointCount > 0);
    }
    EXPECT_TRUE(touchesWithPoints);
}

// A candy falling into a bubble is caught with the wobble's sound; a second candy falls through the holding bubble,
// a block lands on it.
TEST_F(BubbleTest, AHoldingBubbleLetsCandiesThroughAndStopsBlocks) {
    Bubble* bubble = load("<bubble x=\"160\" y=\"300\" gravityScale=\"0\"/><candy id=\"candy\" x=\"160\" y=\"200\"/>"
                          "<candy id=\"candy2\" x=\"160\" y=\"100\"/>");
    ASSERT_NE(bubble, nullptr);
    SceneCandy* first = player.scene->objects.candies->items[0];
    SceneCandy* second = player.scene->objects.candies->items[1];
    // Kept: the second candy falls out of the level, and the scene lets it go.
    retain(second);
    player.play({}, 60);
    ASSERT_EQ(bubble->holdee, first);
    EXPECT_EQ(played(Bubble::kCaptureSound), 1);
    float lowest = -1;
    player.playMoves({}, 160, [&](GameScene*) {
        if (second->body) {
            lowest = second->body->GetPosition().y;
        }
    });
    EXPECT_EQ(second->holdingBubble, nullptr);
    EXPECT_GT(lowest, bubble->body->GetPosition().y + 0.5f);
    release(second);

    bubble = load("<bubble x=\"160\" y=\"300\" gravityScale=\"0\"/><candy id=\"candy\" x=\"160\" y=\"300\"/>"
                  "<polygon_dynamic body_type=\"dynamic\" x=\"150\" y=\"150\" density=\"1\" "
                  "polygon=\"0,0,100,0,100,20,0,20\"/>");
    ASSERT_NE(bubble, nullptr);
    player.play({}, 160);
    b2Body* block = player.scene->objects.dynamicPolygons->items[0]->body;
    EXPECT_LT(block->GetWorldCenter().y, bubble->body->GetPosition().y);
}

// A tap on a holding bubble pops it: the candy is let go and falls, the burst sounds and plays, and the bubble
// leaves the scene when its burst ends.
// A tap beside it, or on an empty bubble, is not taken.
TEST_F(BubbleTest, ATapPopsAHoldingBubble) {
    struct Tap {
        const char* what;
        bool holding;
        float dx;
        bool taken;
    };
    const Tap taps[] = {
        {"on its centre", true, 0, true},
        {"inside its holding radius", true, 80, true},
        {"beside it", true, 90, false},
        {"on an empty bubble", false, 0, false},
    };
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.what);
        Bubble* bubble = load(tap.holding ? "<bubble x=\"160\" y=\"300\"/><candy id=\"candy\" x=\"160\" y=\"300\"/>"
                                          : "<bubble x=\"160\" y=\"300\"/><candy id=\"candy\" x=\"60\" y=\"100\"/>");
        ASSERT_NE(bubble, nullptr);
        player.play({}, 2);
        player.env.sounds->played.clear();
        const Vector screen = screenAt(Vector(bubble->x + tap.dx, bubble->y));
        EXPECT_EQ(bubble->view->processTouchDown(screen.x, screen.y, 0), tap.taken);
        SceneCandy* candy = player.scene->objects.firstCandy();
        EXPECT_EQ(candy->holdingBubble, tap.taken ? nullptr : (tap.holding ? bubble : nullptr));
        EXPECT_EQ(played(Bubble::kBurstSound), tap.taken ? 1 : 0);
        if (tap.taken) {
            EXPECT_FALSE(candy->sensor);
            auto* burst = static_cast<KaF::ParticleSystem::KaParticleSystem*>(bubble->view->burst);
            ASSERT_NE(burst, nullptr);
            // Watched past the bubble's end.
            retain(burst);
            player.play({}, 4);
            EXPECT_GT(candy->body->GetLinearVelocity().y, 0);
            // The empty bubble stays while its burst plays and goes when the burst ends; out of play, without its
            // body, from the step after the tap, however long the burst lasts.
            int burstSteps = 0;
            while (burst->activeEmitters > 0 && burstSteps < 240) {
                EXPECT_EQ(player.scene->objects.bubbles->lastIndex, 0);
                EXPECT_EQ(bubble->body, nullptr);
                player.play({}, player.step + 1);
                ++burstSteps;
            }
            release(burst);
            EXPECT_GT(burstSteps, 10);
            player.play({}, player.step + 1);
            EXPECT_EQ(player.scene->objects.bubbles->lastIndex, -1);
        }
    }
}

// The rope tied to a caught candy pulls the bubble from the next update and goes back to the candy when the bubble
// pops.
TEST_F(BubbleTest, TheCandysRopesFollowItIntoTheBubbleAndBack) {
    Bubble* bubble = load("<grab x=\"160\" y=\"100\" length=\"150\"/><bubble x=\"160\" y=\"300\"/>"
                          "<candy id=\"candy\" x=\"160\" y=\"300\"/>");
    ASSERT_NE(bubble, nullptr);
    std::vector<SceneRope*> ropes = player.scene->objects.liveRopes();
    ASSERT_EQ(ropes.size(), 1u);
    Rope* rope = static_cast<Rope*>(ropes[0]);
    b2Body* candy = player.scene->objects.firstCandy()->body;
    auto tiedTo = [rope](b2Body* b) { return rope->firstBody == b || rope->secondBody == b; };
    EXPECT_TRUE(tiedTo(candy));
    player.play({}, 2);
    EXPECT_TRUE(tiedTo(bubble->body));
    EXPECT_FALSE(tiedTo(candy));
    const Vector screen = screenAt(Vector(bubble->x, bubble->y));
    ASSERT_TRUE(bubble->view->processTouchDown(screen.x, screen.y, 0));
    EXPECT_TRUE(tiedTo(candy));
}

// A rope of no length (its two ends joined straight, twice) moves over to the bubble and back like any other.
TEST_F(BubbleTest, ARopeOfNoLengthMovesOverToo) {
    Bubble* bubble = load("<grab x=\"250\" y=\"460\"/><bubble x=\"250\" y=\"400\"/><candy id=\"candy\" "
                          "x=\"250\" y=\"400\"/>");
    ASSERT_NE(bubble, nullptr);
    player.play({}, 3);
    ASSERT_EQ(player.scene->objects.liveRopes().size(), 1u);
    Rope* rope = static_cast<Rope*>(player.scene->objects.liveRopes()[0]);
    EXPECT_TRUE(rope->firstBody == bubble->body || rope->secondBody == bubble->body);
    const Vector screen = screenAt(Vector(bubble->x, bubble->y));
    ASSERT_TRUE(bubble->view->processTouchDown(screen.x, screen.y, 0));
    b2Body* candy = player.scene->objects.firstCandy()->body;
    EXPECT_TRUE(rope->firstBody == candy || rope->secondBody == candy);
    player.play({}, 10);
}

// The pump pushes the bubble, never the candy inside it (a sensor while held).
TEST_F(BubbleTest, APumpPushesTheBubbleNotItsHoldee) {
    load("<pump x=\"160\" y=\"400\" power=\"0.1\"/><bubble x=\"160\" y=\"320\"/><candy id=\"candy\" x=\"160\" "
         "y=\"320\"/>");
    player.play({}, 2);
    Pump* pump = airtest::first<Pump>(player.scene, "Pump");
    ASSERT_NE(pump, nullptr);
    Bubble* bubble = airtest::first<Bubble>(player.scene, "Bubble");
    ASSERT_NE(bubble->holdee, nullptr);
    const std::vector<b2Body*> pushed = pump->blow();
    EXPECT_EQ(pushed, std::vector<b2Body*>{bubble->body});
}

// The design's holding radius (hundredths of a metre) within bounds, with a line in the log when it is not.
TEST_F(BubbleTest, TheHoldingRadiusIsBounded) {
    struct Case {
        const char* value;
        float metres;
        bool logged;
    };
    const Case cases[] = {
        {"42", 0.42f, false},
        {"nan", 0.01f, false},
        {"-3", 0, true},
        {"1e20", Bubble::kMaxHoldingRadius, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(airtest::useDesignWith("holding_radius=\"42\"", "holding_radius=\"" + std::string(c.value) + "\""));
        brixtest::LogCapture log;
        Bubble* bubble = load("<bubble x=\"160\" y=\"300\"/>");
        ASSERT_NE(bubble, nullptr);
        EXPECT_NEAR(bubble->holdingRadius, c.metres, 1e-6);
        EXPECT_EQ(log.contains("Bubble:"), c.logged);
    }
}

} // namespace
