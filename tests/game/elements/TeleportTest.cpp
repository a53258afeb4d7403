// The teleport: the journey through a pair of portals, the choice among several, the way out, and what never goes.

#include "game/elements/teleport/Teleport.h"
#include "game/elements/rope/Rope.h"
#include "game/world/state/GameRandom.h"
#include "tests/game/elements/AirLevelKit.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

class TeleportTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override { player.tearDown(); }
    bool load(const std::string& objects) {
        player.step = 0;
        return airtest::loadLevel(player, objects);
    }
    Teleport* portal(size_t i) const { return static_cast<Teleport*>(player.scene->objects.teleports.at(i).get()); }
    int played(int sound) const {
        const auto& sounds = player.env.sounds->played;
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
    }
    // Steps one update at a time until the test holds; false when it does not within the steps.
    template <class Test>
    bool stepUntil(Test test, int steps) {
        for (int i = 0; i < steps; ++i) {
            if (test()) {
                return true;
            }
            player.play({}, player.step + 1);
        }
        return test();
    }
    playtest::Player player;
};

// A candy falls into a portal, waits hidden at the other one of its group and comes out there with the velocity it
// went in with; it is not sent back while it still overlaps the portal it came out of.
TEST_F(TeleportTest, ACandyComesOutOfThePartnerWithItsVelocity) {
    ASSERT_TRUE(load("<teleport x=\"80\" y=\"250\" group_name=\"a\"/><teleport x=\"240\" y=\"100\" group_name=\"a\"/>"
                     "<teleport x=\"160\" y=\"100\" group_name=\"b\"/><candy id=\"candy\" x=\"80\" y=\"150\"/>"));
    Teleport* in = portal(0);
    Teleport* out = portal(1);
    SceneCandy* candy = player.scene->objects.firstCandy();
    EXPECT_FLOAT_EQ(in->delay, 0.45f);
    ASSERT_TRUE(stepUntil([&] { return !in->transfers.empty(); }, 120));
    const b2Vec2 velocity = in->transfers[0].velocity;
    EXPECT_GT(velocity.y, 0.5f);
    EXPECT_EQ(in->transfers[0].target.get(), out);
    player.play({}, player.step + 1);
    EXPECT_FALSE(candy->visible);
    EXPECT_FALSE(candy->body->IsEnabled());
    EXPECT_EQ(played(Teleport::kInSound), 1);
    const int parkedAt = player.step;
    ASSERT_TRUE(stepUntil([&] { return candy->visible; }, 60));
    EXPECT_NEAR((player.step - parkedAt) * GameScene::kStep, in->delay, GameScene::kStep);
    EXPECT_TRUE(candy->body->IsEnabled());
    EXPECT_FLOAT_EQ(candy->body->GetLinearVelocity().x, velocity.x);
    EXPECT_FLOAT_EQ(candy->body->GetLinearVelocity().y, velocity.y);
    EXPECT_FLOAT_EQ(candy->body->GetPosition().y, out->body->GetPosition().y);
    EXPECT_EQ(played(Teleport::kOutSound), 1);
    // Falling on through the portal it came out of, it is not taken again.
    player.play({}, player.step + 40);
    EXPECT_TRUE(out->transfers.empty());
    EXPECT_FALSE(out->contains(candy));
    EXPECT_GT(candy->body->GetPosition().y, out->body->GetPosition().y + 0.3f);
}

// The rules of one contact, on a portal of each group size: who is taken, who is left, and where it goes.
TEST_F(TeleportTest, WhoIsTakenAndWhereItGoes) {
    ASSERT_TRUE(load("<teleport x=\"40\" y=\"50\" group_name=\"three\"/><teleport x=\"160\" y=\"50\" "
                     "group_name=\"three\"/><teleport x=\"280\" y=\"50\" group_name=\"three\"/>"
                     "<teleport x=\"160\" y=\"400\" group_name=\"alone\"/><candy id=\"candy\" x=\"160\" y=\"250\"/>"));
    SceneCandy* candy = player.scene->objects.firstCandy();
    Teleport* source = portal(0);
    Teleport* alone = portal(3);

    // Alone in its group, a portal swallows the contact and sends nothing.
    EXPECT_TRUE(alone->handleBeginCollision(candy, alone, nullptr));
    EXPECT_TRUE(alone->transfers.empty());

    // Of three, the destination is one of the other two, each now and then; never the source.
    std::set<Teleport*> targets;
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(source->handleBeginCollision(candy, source, nullptr));
        ASSERT_EQ(source->transfers.size(), 1u);
        // A second contact of the same journey is taken without a second journey.
        EXPECT_TRUE(source->handleBeginCollision(source, candy, nullptr));
        EXPECT_EQ(source->transfers.size(), 1u);
        targets.insert(source->transfers[0].target.get());
        source->releaseBody(candy);
    }
    EXPECT_EQ(targets, (std::set<Teleport*>{portal(1), portal(2)}));

    // Arrived with one fixture: left alone until it has left, taken again once it comes back.
    source->arrivals[candy] = Teleport::Held{candy, 1};
    EXPECT_TRUE(source->contains(candy));
    EXPECT_FALSE(source->handleBeginCollision(candy, source, nullptr));
    EXPECT_TRUE(source->handleEndCollision(candy, source, nullptr));
    EXPECT_FALSE(source->contains(candy));
    EXPECT_TRUE(source->handleBeginCollision(candy, source, nullptr));
    source->releaseBody(candy);

    // Ignored: its entries are counted, not taken, until it has left once.
    source->ignore(candy);
    EXPECT_FALSE(source->contains(candy));
    EXPECT_FALSE(source->handleBeginCollision(candy, source, nullptr));
    EXPECT_TRUE(source->contains(candy));
    EXPECT_TRUE(source->handleEndCollision(candy, source, nullptr));
    EXPECT_FALSE(source->contains(candy));
    EXPECT_TRUE(source->transfers.empty());

    // Never travelling: a rope point, a sensor, a contact of two other objects.
    const GameBodyType candyKind = candy->kind;
    for (GameBodyType stay : {GameBody::RopePoint, GameBody::WheelchairWheel, GameBodyType(0x1)}) {
        candy->kind = stay;
        EXPECT_FALSE(source->handleBeginCollision(candy, source, nullptr));
        EXPECT_FALSE(source->handleEndCollision(candy, source, nullptr));
    }
    candy->kind = candyKind;
    candy->setSensor(true);
    EXPECT_FALSE(source->handleBeginCollision(candy, source, nullptr));
    candy->setSensor(false);
    EXPECT_FALSE(source->handleBeginCollision(candy, alone, nullptr));
    EXPECT_TRUE(source->transfers.empty());
}

// A portal removed from the level leaves the scene's portals: it is no destination any more (it stayed one,
// invisible). The destination is the game's draw: seeded alike, two choices alike.
TEST_F(TeleportTest, ARemovedPortalIsNoDestination) {
    ASSERT_TRUE(load("<teleport x=\"40\" y=\"50\" group_name=\"g\"/><teleport x=\"160\" y=\"50\" group_name=\"g\"/>"
                     "<teleport x=\"280\" y=\"50\" group_name=\"g\"/><candy id=\"candy\" x=\"160\" y=\"250\"/>"));
    SceneCandy* candy = player.scene->objects.firstCandy();
    Teleport* source = portal(0);
    Teleport* gone = portal(1);
    Teleport* kept = portal(2);
    auto targets = [&](uint32_t seed) {
        game_random::seed(seed);
        std::vector<Teleport*> chosen;
        for (int i = 0; i < 20; ++i) {
            source->handleBeginCollision(candy, source, nullptr);
            chosen.push_back(source->transfers.at(0).target.get());
            source->releaseBody(candy);
        }
        return chosen;
    };
    EXPECT_EQ(targets(5), targets(5));
    player.scene->scheduleRemoveGameObject(gone);
    player.play({}, player.step + 1);
    EXPECT_EQ(player.scene->objects.teleports.size(), 2u);
    for (Teleport* target : targets(5)) {
        EXPECT_EQ(target, kept);
    }
}

// On its way the candy loses its ropes; removed from the level while travelling, it is dropped by every portal.
TEST_F(TeleportTest, TheJourneyCutsTheRopesAndEndsWithTheObject) {
    ASSERT_TRUE(load("<teleport x=\"160\" y=\"250\" group_name=\"a\"/><teleport x=\"60\" y=\"100\" "
                     "group_name=\"a\"/><grab x=\"160\" y=\"60\" length=\"200\"/><candy id=\"candy\" x=\"160\" "
                     "y=\"130\"/>"));
    SceneCandy* candy = player.scene->objects.firstCandy();
    EXPECT_EQ(player.scene->objects.liveRopes().size(), 1u);
    EXPECT_TRUE(portal(0)->handleBeginCollision(candy, portal(0), nullptr));
    player.play({}, player.step + 2);
    for (SceneRope* rope : player.scene->objects.liveRopes()) {
        auto* tied = static_cast<Rope*>(rope);
        EXPECT_TRUE(tied->markedForRemoval || (tied->firstBody != candy->body && tied->secondBody != candy->body));
    }
    EXPECT_EQ(candy->ropeCount, 0);
    EXPECT_EQ(portal(0)->transfers.size(), 1u);
    EXPECT_TRUE(portal(1)->contains(candy));
    player.scene->scheduleRemoveGameObject(candy);
    player.play({}, player.step + 1);
    EXPECT_TRUE(portal(0)->transfers.empty());
    EXPECT_FALSE(portal(1)->contains(candy));
}

// With no delay the object is parked on the first update after the contact and comes out on the next; the design's
// delay (milliseconds) is kept within bounds.
TEST_F(TeleportTest, TheDelayOfTheDesign) {
    struct Case {
        const char* value;
        float seconds;
        bool logged;
    };
    const Case cases[] = {
        {"0", 0, false},
        {"nan", 0, false},
        {"-200", 0, true},
        {"1e12", Teleport::kMaxDelay, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(airtest::useDesignWith("delay=\"450\"", "delay=\"" + std::string(c.value) + "\""));
        brixtest::LogCapture log;
        ASSERT_TRUE(load("<teleport x=\"160\" y=\"250\" group_name=\"a\"/><teleport x=\"60\" y=\"100\" "
                         "group_name=\"a\"/><candy id=\"candy\" x=\"260\" y=\"130\"/>"));
        EXPECT_FLOAT_EQ(portal(0)->delay, c.seconds);
        EXPECT_EQ(log.contains("Teleport:"), c.logged);
        if (c.seconds == 0) {
            SceneCandy* candy = player.scene->objects.firstCandy();
            portal(0)->handleBeginCollision(candy, portal(0), nullptr);
            player.play({}, player.step + 1);
            EXPECT_FALSE(candy->visible);
            player.play({}, player.step + 1);
            EXPECT_TRUE(candy->visible);
            EXPECT_TRUE(portal(0)->transfers.empty());
        }
    }
}

} // namespace
