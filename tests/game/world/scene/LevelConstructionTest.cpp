/*
 * Loads levels into a GameScene and checks what is built from them, in which order, and which
 * levels are refused. The levels come from fixture files, from XML written in the tests and from
 * the game's bundle. Each goes through loadMap, after which a test reads the scene's world, its
 * object lists and, where a message matters, the captured log. A refused level gives false and
 * leaves the one before it running. Small listeners and factories defined here record what a load
 * asks of its surroundings, and one fixture level is also stepped and hashed to show that the
 * simulation repeats exactly.
 */
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/KaMapLoader.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/GameCamera.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>

using worldtest::designOf;

// Worked out once from a run and kept: a change of it means the level no longer steps as it did.
constexpr uint64_t GOLDEN_TRANSFORM_HASH = 0x9e4e92f3d0606d8aULL;

namespace {

// A level of the given objects with a valid settings layer.
XMLNode* levelOf(const std::string& objects, const std::string& settings = "") {
    // Supplies the "level_design" block that a load insists on, so a test writes only what it is
    // about. Both texts are pasted in as they are and must be well-formed XML; extra settings land
    // after the design block, which therefore stays the first.
    return worldtest::parseXml("<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/>" +
                               settings + "<gobbo_abilities/></layer><layer name=\"Objects\">" + objects +
                               "</layer></level>");
}

// Gives each test a scene of its own with no level loaded yet.
class LevelConstructionTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        scene = env.newScene();
    }
    void TearDown() override { env.tearDown(); }

    // The children of the scene by class name, in order.
    std::vector<std::string> childClasses() {
        std::vector<std::string> out;
        for (BaseElement* child : *scene->children) {
            // The child list can hold empty slots, which are left out; the result therefore gives
            // the order of the children, not their indexes.
            if (child) {
                out.push_back(child->className());
            }
        }
        return out;
    }

    worldtest::WorldEnvironment env;
    GameScene* scene = nullptr;
};

class Intros : public GameSceneDelegate {
public:
    void requestPresentCharacterIntro(KaDictionary* intro) override {
        // An intro must carry a name, while the delay may be missing and then reads as an empty
        // string.
        name = design::text(intro, "name")->getUtf8();
        KaString* d = design::text(intro, "delay");
        delay = d ? d->getUtf8() : "";
    }
    std::string name, delay;
};

// Only the challenge type matters to the loader tests. It is a plain field, so one installed
// listener can play every type in turn.
class ChallengeState : public GameStateListener {
public:
    void onWin() override {}
    void onLose() override {}
    void onStarCollected() override {}
    int challengeType() override { return type; }
    int type = 0;
};

// Makes a bare element for each finger asked for, which is enough to count them.
class Fingers : public worldtest::TestFactory {
public:
    BaseElement* createTutorialFinger(GameScene*, KaDictionary*, int type) override {
        BaseElement* finger = BaseElement::create();
        finger->tag = type;
        return finger;
    }
};

} // namespace

// Loads one fixture level twice and steps it equally often both times. The state after loading is
// checked first, then the resting places, then the hash of the world's transforms.
TEST_F(LevelConstructionTest, AFixtureLevelStepsToTheSameWorldEveryTime) {
    brixtest::LogCapture log;
    ASSERT_TRUE(scene->loadMap(env.fixtureLevel("golden.xml")));
    // Settings: gravity from the design block, the ordered abilities, the decor, the level size, the hash.
    EXPECT_EQ(scene->world->GetGravity(), b2Vec2(-1, 10));
    EXPECT_EQ(scene->levelTemplate.abilities.size(), 2u);
    EXPECT_EQ(scene->decor, 1);
    EXPECT_EQ(scene->levelSize, Vector(640, 960));
    EXPECT_EQ(scene->levelHash->length(), 32);
    ASSERT_NE(scene->background, nullptr);
    // Built: the hero, the candy, a grab and its rope, a rope between two ids, a star, two polygons.
    EXPECT_EQ(scene->objects.heroes->count(), 1);
    EXPECT_EQ(scene->objects.candies->count(), 1);
    EXPECT_EQ(scene->objects.grabs->count(), 1);
    EXPECT_EQ(scene->objects.stars->count(), 1);
    EXPECT_EQ(scene->objects.staticPolygons->count(), 2);
    EXPECT_EQ(scene->objects.dynamicPolygons->count(), 1);
    // One rope comes from the grab and one from the element that names two ids. Both end at the
    // candy, hence its rope count of 2 below.
    EXPECT_EQ(scene->objects.liveRopes().size(), 2u);
    EXPECT_EQ(scene->objects.candies->objectAt(0)->ropeCount, 2);
    // The bubble has no builder here: logged and skipped; the mystery box builds nothing and says nothing.
    EXPECT_TRUE(log.contains("1 \"bubble\" element not built"));
    EXPECT_FALSE(log.contains("mystery_box"));

    for (int i = 0; i < 240; ++i) {
        scene->update(GameScene::kStep);
    }
    // Taken before the second load, which replaces the world that is hashed here.
    const uint64_t hash = worldtest::transformHash(scene->world);
    // The candy hangs under its two anchors, the dynamic block has landed on the shelf.
    const b2Vec2 candy = scene->objects.candies->objectAt(0)->body->GetPosition();
    // Gravity points towards positive y, so a larger y is lower down. At 200 design pixels to the
    // metre the candy must be between 120 and 380 pixels.
    EXPECT_GT(candy.y, 0.6f);
    EXPECT_LT(candy.y, 1.9f);
    const b2Vec2 block = scene->objects.dynamicPolygons->objectAt(0)->body->GetPosition();
    // The block's centre rests 60 pixels above 760, at 700, give or take 6.
    EXPECT_NEAR(toDesign(block.y), 760 - 60, 6);
    // The same file again, from the start: the same world after the same steps.
    ASSERT_TRUE(scene->loadMap(env.fixtureLevel("golden.xml")));
    for (int i = 0; i < 240; ++i) {
        scene->update(GameScene::kStep);
    }
    // Equal hashes within one run show that loading leaves nothing behind from the level before.
    // The stored constant below also catches a change that alters both runs alike; on failure the
    // new value is printed in hex.
    EXPECT_EQ(worldtest::transformHash(scene->world), hash);
    EXPECT_EQ(hash, GOLDEN_TRANSFORM_HASH) << std::hex << hash;
}

// Loads a good level first, so that each refusal has something it could damage, then offers levels
// that lack a design block, a design or the whole document.
TEST_F(LevelConstructionTest, ALevelWithoutItsDesignBlockIsNotLoaded) {
    ASSERT_TRUE(scene->loadMap(env.fixtureLevel("golden.xml")));
    const int bodies = scene->world->GetBodyCount();
    brixtest::LogCapture log;
    // "what" names the case in a failure, "message" is the part of the log line that gives the
    // reason.
    struct Case {
        const char* what;
        XMLNode* level;
        const char* message;
    };
    // In the third case a block with the right id does exist, but second; as only the first block
    // is read, the level is refused all the same.
    const Case cases[] = {
        {"another design block", env.fixtureLevel("no_design.xml"), "has no design block"},
        {"no settings layer",
         worldtest::parseXml("<level><layer name=\"Objects\"><candy id=\"candy\"/></layer></level>"),
         "has no design block"},
        {"a first design block of another id",
         worldtest::parseXml("<level><layer name=\"settings\"><gameDesign id=\"other\" gravity_x=\"5\"/>"
                             "<gameDesign id=\"level_design\" gravity_x=\"-3\"/><gobbo_abilities/></layer></level>"),
         "has no design block"},
        {"a material the document lacks", env.fixtureLevel("missing_material.xml"), "no design \"unobtainium\""},
        {"a surface object of no design", levelOf("<surface_object area_type=\"moss\"/>"), "no design \"moss\""},
        {"no document", nullptr, "no level document"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(scene->loadMap(c.level)) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        // The level that was there is untouched and steps on.
        EXPECT_EQ(scene->world->GetBodyCount(), bodies) << c.what;
        // Matching body counts alone would not show a half-cleared scene; a step over the old
        // level would trip on it.
        scene->update(GameScene::kStep);
    }
    // Refusals must not leave the scene unable to load a good level afterwards.
    EXPECT_TRUE(scene->loadMap(env.fixtureLevel("golden.xml")));
}

// Swaps in a design document that knows only the star. The candy level is refused and the star
// level loads, so it is the designs a level names that must exist, not a fixed set.
TEST_F(LevelConstructionTest, ALevelNamingADesignTheDocumentLacksIsNotLoaded) {
    brixtest::LogCapture log;
    // A document without the candy's design.
    MasterGameDesign::instance()->xmlLoaderFinished(
        worldtest::parseXml("<d><g><circle id=\"star\" radius=\"3\"/></g></d>"), KaString::createWithUtf8("small"),
        true);
    EXPECT_FALSE(scene->loadMap(levelOf("<candy id=\"candy\" x=\"10\" y=\"10\"/>")));
    EXPECT_TRUE(log.contains("no design \"candy\" (needed by a \"candy\" element)"));
    EXPECT_TRUE(scene->loadMap(levelOf("<star x=\"10\" y=\"10\"/>")));
    EXPECT_EQ(scene->objects.stars->count(), 1);
}

// The first rope stands in the file before both of its ends, so it can only be tied if ropes wait
// until the other objects are there.
TEST_F(LevelConstructionTest, CandiesAndRopesAreBuiltAfterEverythingElse) {
    // The rope names the candy before the candy stands in the file; the grab has no target id: "candy".
    ASSERT_TRUE(
        scene->loadMap(levelOf("<rope_instance body1_id=\"post\" body2_id=\"candy\" length=\"20\"/>"
                               "<candy id=\"candy\" x=\"100\" y=\"150\"/>"
                               "<grab x=\"100\" y=\"50\" length=\"100\"/>"
                               "<circle_static id=\"post\" x=\"150\" y=\"100\" radius=\"5\" body_type=\"static\"/>"
                               "<rope_instance body1_id=\"post\" body2_id=\"nobody\" length=\"20\"/>")));
    // Three elements ask for a rope: post to candy, grab to candy, and post to "nobody". The last
    // finds no second body and is left out, without failing the load.
    EXPECT_EQ(scene->objects.liveRopes().size(), 2u);
    // The cast holds because the test factory makes its grabs as TestGrab.
    auto* grab = static_cast<worldtest::TestGrab*>(scene->objects.grabs->objectAt(0));
    EXPECT_NE(grab->rope, nullptr);
    EXPECT_EQ(scene->objects.candies->objectAt(0)->ropeCount, 2);
}

// The file lists star, candy, hero, two polygons and another hero, an order unlike the expected
// one, so the result cannot come from the file's order by chance.
TEST_F(LevelConstructionTest, ChildrenStandInDrawingOrder) {
    ASSERT_TRUE(scene->loadMap(levelOf("<star x=\"10\" y=\"10\"/><candy id=\"candy\" x=\"100\" y=\"150\"/>"
                                       "<gobbo x=\"200\" y=\"400\"/><polygon_dynamic body_type=\"dynamic\" "
                                       "polygon=\"10,0,10,10\"/><circle_static body_type=\"static\" radius=\"4\"/>"
                                       "<gobbo x=\"300\" y=\"400\"/>")));
    // Made during set-up: the cheesy path, two effect pools, the background; then the objects by kind.
    EXPECT_EQ(childClasses(), (std::vector<std::string>{"CheesyPath", "AnimationsPool", "AnimationsPool", "BaseElement",
                                                        "TestPolygon", "TestPolygon", "TestCandy", "TestHero",
                                                        "TestHero", "TestStar", "UniversalSoundGenerator"}));
    // Two heroes: both built; the first is the scene's hero.
    EXPECT_EQ(scene->objects.heroes->count(), 2);
    // Level x 200 doubles to 400 design pixels; the second hero would give 600.
    EXPECT_EQ(scene->objects.firstHero()->x, 400);
}

// Loads a pump, a star, a trigger and a star, in that order, and looks at the ids that the stars
// were created with.
TEST_F(LevelConstructionTest, StarsTriggersAndPumpsShareOneCounterInTheirIds) {
    Preferences* prefs = env.preferences();
    prefs->setIntForKey(3, KaString::createWithUtf8("PREFS_CURRENT_PACK"), false);
    prefs->setIntForKey(0x10007, KaString::createWithUtf8("PREFS_CURRENT_LEVEL"), false);
    ASSERT_TRUE(scene->loadMap(levelOf("<pump x=\"1\" y=\"1\"/><star x=\"10\" y=\"10\"/><trigger x=\"5\"/>"
                                       "<star x=\"30\" y=\"10\"/>")));
    ASSERT_EQ(env.factory.starIds.size(), 2u);
    // The pack number 3 sits from bit 48 and the level's 7 from bit 32, which makes
    // 0x0003000700000000; the lower half is left for the counter.
    const unsigned long long prefix = 3ULL << 48 | 7ULL << 32;
    // The pump takes 1, this star 2, the trigger 3 and the next star 4. Inserting such an element
    // ahead of a star in a level file thus changes that star's id.
    EXPECT_EQ(env.factory.starIds[0], prefix | 2);
    EXPECT_EQ(env.factory.starIds[1], prefix | 4);
}

TEST_F(LevelConstructionTest, SettingsReachTheSceneAndItsOwner) {
    Intros owner;
    // Set before the load, because the intro is requested while the settings are being read.
    scene->delegate = &owner;
    ASSERT_TRUE(scene->loadMap(worldtest::parseXml(
        "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"4\" gravity_y=\"4\" "
        "characterPreview=\"ghost\" characterPreviewDelay=\"2\"/><map width=\"500\" height=\"300\"/>"
        "<gobbo_abilities/></layer></level>")));
    EXPECT_EQ(owner.name, "ghost");
    EXPECT_EQ(owner.delay, "2");
    // No gravity_x is given, so x falls back to 0 while y takes the 4.
    EXPECT_EQ(scene->world->GetGravity(), b2Vec2(0, 4));
    EXPECT_EQ(scene->decor, 4);
    // The map's 500 by 300 doubles into design pixels, like positions do.
    EXPECT_EQ(scene->levelSize, Vector(1000, 600));
}

// Both blocks are valid here and differ in location and gravity, so each value shows which block
// it came from.
TEST_F(LevelConstructionTest, OfSeveralDesignBlocksTheFirstIsRead) {
    brixtest::LogCapture log;
    ASSERT_TRUE(scene->loadMap(worldtest::parseXml(
        "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"4\" gravity_x=\"-3\"/>"
        "<gameDesign id=\"level_design\" location=\"5\" gravity_x=\"7\"/><gobbo_abilities/></layer></level>")));
    // -3 is the first block's, and the missing gravity_y falls back to 10.
    EXPECT_EQ(scene->world->GetGravity(), b2Vec2(-3, 10));
    EXPECT_EQ(scene->decor, 4);
    // A surplus block is worth a message but does not stop the load.
    EXPECT_TRUE(log.contains("2 \"gameDesign\" elements; only the first is read"));
}

// Two areas are given and one is kept: "no_fly" is not a purpose the scene stores.
TEST_F(LevelConstructionTest, HittestAreasOfOnePurposeOnly) {
    ASSERT_TRUE(scene->loadMap(
        levelOf("<hittest_area purpose=\"no_grow_up\" x=\"10\" y=\"10\" hittestarea=\"50,0,50,50,0,50\"/>"
                "<hittest_area purpose=\"no_fly\" hittestarea=\"50,0,50,50,0,50\"/>")));
    ASSERT_EQ(scene->hittestAreas.size(), 1u);
    EXPECT_TRUE(scene->testPointAgainstArea(Vector(50, 50), GameScene::NoGrowUp));
    // The point is (5, 5), short of the area's own position on both axes, so it is outside however
    // the corners are joined.
    EXPECT_FALSE(scene->testPointAgainstArea(Vector(10, 10) - Vector(5, 5), GameScene::NoGrowUp));
}

// Loads the same two fingers under each challenge type, by changing the one listener that is
// installed.
TEST_F(LevelConstructionTest, TutorialFingersAreDroppedInChallenges) {
    Fingers fingers;
    worldtest::FactoryInstalled installed(&fingers);
    ChallengeState state;
    GameStateListener::install(&state);
    const std::string level = "<tutorial_tap x=\"1\"/><tutorial_swipe x=\"2\"/>";
    for (int type : {0, 1, 2, 3}) {
        state.type = type;
        ASSERT_TRUE(scene->loadMap(levelOf(level)));
        // Types 1 and 2 drop both fingers; 0 and 3 keep both.
        const size_t expected = type == 1 || type == 2 ? 0 : 2;
        EXPECT_EQ(scene->objects.tutorialFingers.size(), expected) << type;
    }
    // The listener is a local, so it must be uninstalled before it goes.
    GameStateListener::install(nullptr);
}

TEST_F(LevelConstructionTest, GlassAndStaticPolygonsByTheirDesign) {
    // Notes the kind and shape that each polygon is requested with, then lets the base class build
    // it, so that the scene's lists still fill up.
    struct Kinds : public worldtest::TestFactory {
        ScenePolygon* createPolygon(GameScene* scene, KaDictionary* design, int kind) override {
            kinds.push_back(kind);
            shapes.push_back(design::text(design, "shapeType")->getUtf8());
            return TestFactory::createPolygon(scene, design, kind);
        }
        std::vector<int> kinds;
        std::vector<std::string> shapes;
    } kinds;
    worldtest::FactoryInstalled installed(&kinds);
    ASSERT_TRUE(scene->loadMap(levelOf(
        "<polygon_materialized material=\"glass_pane\" body_type=\"dynamic\" polygon=\"10,0,10,10\"/>"
        "<rectangle_materialized material=\"wood\" width=\"20\" height=\"10\"/>"
        "<circle_whatever radius=\"5\" body_type=\"dynamic\" shapeType=\"rectangle\" width=\"9\" height=\"9\"/>")));
    // Glass asks for 2 although it is dynamic, the static wood for 1 and the other dynamic polygon
    // for 0.
    EXPECT_EQ(kinds.kinds, (std::vector<int>{2, 1, 0}));
    // The shape follows the element's name unless the element states one: "circle_whatever" is a
    // rectangle because its own shapeType says so.
    EXPECT_EQ(kinds.shapes, (std::vector<std::string>{"polygon", "rectangle", "rectangle"}));
    // "body_type" alone decides the list: the glass is dynamic here, the wood static by its material.
    EXPECT_EQ(scene->objects.staticPolygons->count(), 1);
    EXPECT_EQ(scene->objects.dynamicPolygons->count(), 2);
}

// Objects that cannot be built are logged and passed over; unlike a missing design, this does not
// refuse the level.
TEST_F(LevelConstructionTest, WithoutAFactoryEveryObjectIsSkippedAndTheLevelStillRuns) {
    worldtest::FactoryInstalled none(nullptr);
    brixtest::LogCapture log;
    ASSERT_TRUE(scene->loadMap(env.fixtureLevel("golden.xml")));
    EXPECT_EQ(scene->objects.candies->count(), 0);
    EXPECT_TRUE(log.contains("1 \"candy\" element not built"));
    EXPECT_TRUE(log.contains("1 \"rope_instance\" element not built"));
    // Shows that the scene's update copes without a candy, a hero or ropes.
    for (int i = 0; i < 10; ++i) {
        scene->update(GameScene::kStep);
    }
}

TEST_F(LevelConstructionTest, ObjectsKeptElsewhereOutliveTheirLevel) {
    ASSERT_TRUE(scene->loadMap(env.fixtureLevel("golden.xml")));
    SceneCandy* candy = scene->objects.candies->objectAt(0);
    // Without this reference the second load could free the candy and leave the pointer below
    // dangling.
    retain(candy);
    ASSERT_TRUE(scene->loadMap(env.fixtureLevel("golden.xml")));
    // Its world is gone: it no longer reaches a body.
    EXPECT_EQ(candy->body, nullptr);
    // Balances the retain above.
    release(candy);
}

// The levels shipped with the game build with the shipped design document.
TEST_F(LevelConstructionTest, EveryShippedLevelBuilds) {
    // A load is refused when a level names a design that the document lacks, so the shipped levels
    // are tried against the shipped document and not the fixture's.
    ASSERT_TRUE(worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml"));
    const std::string folder = std::string(BRIX_BUNDLE_SOURCES) + "/levels/";
    // The index is two deep: packs, and in each pack entries whose "short" attribute is a level's
    // file name.
    XMLNode* index = worldtest::readXml(folder + "sortedlist.xml");
    ASSERT_NE(index, nullptr);
    int levels = 0;
    for (XMLNode* pack : *index->children()) {
        for (XMLNode* entry : *pack->children()) {
            KaString* name = entry->stringAttr(KaString::createWithUtf8("short"), nullptr);
            ASSERT_NE(name, nullptr);
            // Checked before the name is joined to the folder's path.
            ASSERT_TRUE(isPlainLevelFileName(name));
            XMLNode* level = worldtest::readXml(folder + name->getUtf8());
            ASSERT_NE(level, nullptr) << name->getUtf8();
            brixtest::LogCapture log;
            ASSERT_TRUE(scene->loadMap(level)) << name->getUtf8();
            EXPECT_EQ(scene->objects.candies->count(), 1) << name->getUtf8();
            EXPECT_EQ(scene->objects.heroes->count(), 1) << name->getUtf8();
            for (int i = 0; i < 60; ++i) {
                scene->update(GameScene::kStep);
            }
            // The candy hangs on the screen at first.
            SceneCandy* candy = scene->objects.candies->objectAt(0);
            // Allows a margin of 40 around a 640 by 960 level after the 60 steps, so a rope that
            // failed to hold the candy would show here.
            EXPECT_FALSE(candy->isOutOfScreen(40, 640, 960)) << name->getUtf8();
            ++levels;
        }
    }
    // An index without entries would pass every check above by never reaching one; the count rules
    // that out.
    EXPECT_GE(levels, 16);
}
