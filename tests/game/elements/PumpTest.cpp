// The pump: what one blow pushes and how hard, which taps are its own, and the bounds on the level's values.

#include "game/elements/pump/Pump.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/world/scene/GameCamera.h"
#include "tests/game/elements/AirLevelKit.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class PumpTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override { player.tearDown(); }
    Pump* load(const std::string& objects) {
        EXPECT_TRUE(airtest::loadLevel(player, objects));
        return airtest::first<Pump>(player.scene, "Pump");
    }
    int blowSounds() const {
        const auto& played = player.env.sounds->played;
        return static_cast<int>(std::count_if(played.begin(), played.end(), [](int id) {
            return id >= Pump::kFirstSound && id < Pump::kFirstSound + Pump::kSoundVariants;
        }));
    }
    playtest::Player player;
};

// The pump stands at (160, 300) level units, (1.6, 3.0) m; its cone reaches 1.6 m and is 0.65 m wide at the end.
struct BlowCase {
    const char* what;
    const char* pump;
    // The candy's place in level units (0.01 m each).
    int candyX, candyY;
    // The share of the impulse the candy gets (1 - distance / reach); below 0 when it gets none.
    float share;
    // The impulse's direction times the pump's power.
    b2Vec2 impulse;
};

const BlowCase kBlows[] = {
    {"straight up at half the reach", "angle=\"0\" power=\"0.1\"", 160, 220, 0.5f, {0, -0.1f}},
    {"close to the nose", "power=\"0.1\"", 160, 280, 0.875f, {0, -0.1f}},
    // Every ray starts inside a candy over the nose, and a ray misses the shape it starts in.
    {"over the nose, missed by every ray", "power=\"0.1\"", 160, 290, -1, {0, 0}},
    {"turned a quarter, it blows to the right", "angle=\"90\" power=\"0.1\"", 240, 300, 0.5f, {0.1f, 0}},
    {"turned half round, it blows down", "angle=\"180\" power=\"0.2\"", 160, 380, 0.5f, {0, 0.2f}},
    {"its edge within reach, its centre beyond", "power=\"0.1\"", 160, 130, -1, {0, 0}},
    {"beside the cone", "power=\"0.1\"", 260, 220, -1, {0, 0}},
    {"below the pump, behind its back", "power=\"0.1\"", 160, 380, -1, {0, 0}},
    {"a pump without power pushes with none", "", 160, 220, 0.5f, {0, 0}},
};

TEST_F(PumpTest, ABlowPushesWhatItsRaysMeetWithinReach) {
    for (const BlowCase& c : kBlows) {
        SCOPED_TRACE(c.what);
        Pump* pump = load("<pump x=\"160\" y=\"300\" " + std::string(c.pump) + "/><candy id=\"candy\" x=\"" +
                          std::to_string(c.candyX) + "\" y=\"" + std::to_string(c.candyY) + "\"/>");
        ASSERT_NE(pump, nullptr);
        b2Body* candy = player.scene->objects.firstCandy()->body;
        const std::vector<b2Body*> pushed = pump->blow();
        const b2Vec2 v = candy->GetLinearVelocity();
        if (c.share < 0) {
            EXPECT_EQ(std::count(pushed.begin(), pushed.end(), candy), 0);
            EXPECT_FLOAT_EQ(v.x, 0);
            EXPECT_FLOAT_EQ(v.y, 0);
        } else {
            EXPECT_EQ(std::count(pushed.begin(), pushed.end(), candy), 1);
            EXPECT_NEAR(v.x, c.impulse.x * c.share / candy->GetMass(), 1e-4);
            EXPECT_NEAR(v.y, c.impulse.y * c.share / candy->GetMass(), 1e-4);
        }
        EXPECT_EQ(blowSounds(), pump->blows);
        player.env.sounds->played.clear();
    }
}

// A wide block crossed by three rays gets one impulse; of a column of twelve, nine are pushed.
TEST_F(PumpTest, EachBodyIsPushedOnceAndNineAtMost) {
    Pump* pump = load("<pump x=\"160\" y=\"300\" power=\"0.1\"/><polygon_dynamic body_type=\"dynamic\" x=\"60\" "
                      "y=\"175\" density=\"1\" polygon=\"0,0,200,0,200,10,0,10\"/>");
    ASSERT_NE(pump, nullptr);
    b2Body* block = player.scene->objects.dynamicPolygons->items[0]->body;
    ASSERT_NE(block, nullptr);
    const float share = 1 - b2Distance(b2Vec2(1.6f, 3.0f), block->GetWorldCenter()) / 1.6f;
    EXPECT_EQ(pump->blow().size(), 1u);
    EXPECT_NEAR(block->GetLinearVelocity().y, -0.1f * share / block->GetMass(), 1e-4);

    std::string column = "<pump x=\"160\" y=\"300\" power=\"0.1\"/>";
    for (int i = 0; i < 12; ++i) {
        column += "<polygon_dynamic body_type=\"dynamic\" x=\"155\" y=\"" + std::to_string(280 - 12 * i) +
                  "\" density=\"1\" polygon=\"0,0,10,0,10,8,0,8\"/>";
    }
    pump = load(column);
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->blow().size(), static_cast<size_t>(PumpRayCastCallback::kMaxBodies));
    int moving = 0;
    for (ScenePolygon* polygon : *player.scene->objects.dynamicPolygons) {
        moving += polygon && polygon->body->GetLinearVelocity().y < 0 ? 1 : 0;
    }
    EXPECT_EQ(moving, PumpRayCastCallback::kMaxBodies);
}

// A ghost hero in the cone is passed by: not pushed, and none of the nine places is his. As himself he is pushed.
TEST_F(PumpTest, AGhostHeroTakesNoPlaceInTheBlow) {
    for (bool ghost : {false, true}) {
        SCOPED_TRACE(ghost);
        Pump* pump = load("<pump x=\"160\" y=\"300\" power=\"0.1\"/><gobbo id=\"gobbo\" x=\"160\" y=\"220\"/>");
        ASSERT_NE(pump, nullptr);
        auto* hero = dynamic_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
        hero->setGhostMode(ghost);
        const std::vector<b2Body*> pushed = pump->blow();
        EXPECT_EQ(std::count(pushed.begin(), pushed.end(), hero->body), ghost ? 0 : 1);
    }
}

// A tap within 90 design pixels of the pump's centre is the pump's and blows; one at 90 or beyond goes on.
TEST_F(PumpTest, OnlyATapNearThePumpBlows) {
    struct Tap {
        float dx, dy;
        bool taken;
    };
    const Tap taps[] = {{0, 0, true}, {89, 0, true}, {0, -89.5f, true}, {90, 0, false}, {0, 120, false}};
    Pump* pump = load("<pump x=\"160\" y=\"300\" power=\"0.1\"/>");
    ASSERT_NE(pump, nullptr);
    int blows = 0;
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.dx + tap.dy);
        const Vector screen = player.scene->camera->levelToScreen(Vector(pump->x + tap.dx, pump->y + tap.dy));
        EXPECT_EQ(pump->processTouchDown(screen.x, screen.y, 0), tap.taken);
        blows += tap.taken ? 1 : 0;
        EXPECT_EQ(pump->blows, blows);
    }
    // Through the scene the tap reaches the pump too.
    const Vector screen = player.scene->camera->levelToScreen(Vector(pump->x, pump->y));
    player.scene->processTouchDown(screen.x, screen.y, 0);
    player.scene->processTouchUp(screen.x, screen.y, 0);
    EXPECT_EQ(pump->blows, blows + 1);
}

// Values no level should hold are kept within bounds, with a line in the log.
TEST_F(PumpTest, OutlandishValuesAreBounded) {
    struct Case {
        const char* attributes;
        float power;
        bool logged;
    };
    const Case cases[] = {
        {"x=\"160\" y=\"300\" power=\"nan\"", 0, false},
        {"x=\"160\" y=\"300\" power=\"-1e30\"", -Pump::kMaxPower, true},
        {"x=\"160\" y=\"300\" power=\"1e30\"", Pump::kMaxPower, true},
        {"x=\"1e12\" y=\"-inf\" power=\"2\"", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        brixtest::LogCapture log;
        Pump* pump = load("<pump " + std::string(c.attributes) + "/>");
        ASSERT_NE(pump, nullptr);
        EXPECT_EQ(pump->power, c.power);
        EXPECT_EQ(log.contains("Pump:"), c.logged);
        pump->blow();
    }
}

// Pumps take their numbers from the level's one counter of stars, triggers and pumps, in document order.
TEST_F(PumpTest, APumpTakesANumberBeforeTheStarAfterIt) {
    ASSERT_NE(load("<pump x=\"60\" y=\"300\"/><star x=\"160\" y=\"200\"/><pump x=\"260\" y=\"300\"/>"
                   "<star x=\"160\" y=\"100\"/>"),
              nullptr);
    KaArray<CollectibleItem>* stars = player.scene->objects.stars;
    ASSERT_EQ(stars->lastIndex, 1);
    EXPECT_EQ(stars->items[0]->id & 0xffffffffu, 2u);
    EXPECT_EQ(stars->items[1]->id & 0xffffffffu, 4u);
    EXPECT_EQ(player.scene->objects.pumps->lastIndex, 1);
}

} // namespace
