#include "game/world/level/MasterGameDesign.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

KaString* designText(const char* s) {
    return KaString::createWithUtf8(s);
}

std::string valueOf(KaDictionary* d, const char* key) {
    KaObject* v = d ? d->stringForKey(designText(key)) : nullptr;
    return v ? static_cast<KaString*>(v)->getUtf8() : "<missing>";
}

// A source that counts what it is asked and has nothing.
class EmptyLocation : public KaMapLoader::Location {
public:
    void setProject(KaString*) override {}
    bool isLocalLoader() override { return true; }
    KaData* getAllMaps() override { return nullptr; }
    KaData* getSortedMaps() override { return nullptr; }
    KaData* getMap(KaString*) override {
        ++requests;
        return nullptr;
    }
    int requests = 0;
};

// A design holder of its own (the process-wide one is shared by every test), reading from an empty bundle.
class DesignTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("BRIX_BUNDLE", brixtest::homePath("nothing").c_str(), 1);
        brixtest::LogCapture quiet;
        designs = kaAlloc<MasterGameDesign>()->init();
    }
    void TearDown() override {
        release(designs);
        unsetenv("BRIX_BUNDLE");
    }
    void feed(const char* xml) {
        XMLNode* root = worldtest::parseXml(xml);
        ASSERT_NE(root, nullptr);
        designs->xmlLoaderFinished(root, designText("doc"), true);
    }
    MasterGameDesign* designs = nullptr;
};

} // namespace

TEST_F(DesignTest, DesignsAreTheElementsTwoLevelsDownKeyedByIdWithTheirTagAsShape) {
    feed("<root><group><circle id=\"x\" radius=\"10\"/><rectangle id=\"r\" shapeType=\"polygon\" width=\"4\"/>"
         "<polygon radius=\"1\"/><circle id=\"\" radius=\"2\"/><circle id=\"x2\"><deeper id=\"d\"/></circle></group>"
         "<other><circle id=\"x\" radius=\"30\"/></other><loose id=\"top\"/></root>");
    KaDictionary* x = designs->designCopyFor(designText("x"));
    ASSERT_NE(x, nullptr);
    // The later of two designs with one id wins.
    EXPECT_EQ(x->count(), 3);
    EXPECT_EQ(valueOf(x, "radius"), "30");
    EXPECT_EQ(valueOf(x, "shapeType"), "circle");
    EXPECT_EQ(valueOf(x, "id"), "x");
    EXPECT_EQ(valueOf(designs->designCopyFor(designText("r")), "shapeType"), "rectangle");
    EXPECT_NE(designs->designCopyFor(designText("x2")), nullptr);
    for (const char* absent : {"d", "top", "", "nothing"}) {
        EXPECT_EQ(designs->designCopyFor(designText(absent)), nullptr) << absent;
    }
    EXPECT_EQ(designs->designCopyFor(static_cast<const KaString*>(nullptr)), nullptr);
}

TEST_F(DesignTest, CopiesAreTheCallersToChange) {
    feed("<root><group><circle id=\"x\" radius=\"10\"/></group></root>");
    KaDictionary* first = designs->designCopyFor(designText("x"));
    first->setObjectforKey(designText("99"), designText("radius"));
    first->setObjectforKey(designText("extra"), designText("added"));
    KaDictionary* second = designs->designCopyFor(designText("x"));
    EXPECT_EQ(valueOf(second, "radius"), "10");
    EXPECT_EQ(valueOf(second, "added"), "<missing>");
}

TEST_F(DesignTest, AFailedLoadIsRetriedOnceOnly) {
    brixtest::LogCapture log;
    // init already failed twice against the empty bundle: one try and its one retry.
    EXPECT_EQ(designs->retryCount, 2);

    MasterGameDesign* fresh = kaAlloc<MasterGameDesign>();
    fresh->designs = kaAlloc<KaDictionary>()->init();
    fresh->fileLoader = kaAlloc<KaMapLoader>()->init(designText("pyx3"), fresh);
    EmptyLocation* location = kaAlloc<EmptyLocation>();
    location->init();
    fresh->fileLoader->setLocation(location);
    release(location);

    fresh->xmlLoaderFinished(nullptr, designText("doc"), false);
    // The retry itself failed (the location has nothing): no third request.
    EXPECT_EQ(location->requests, 1);
    EXPECT_EQ(fresh->retryCount, 2);
    fresh->xmlLoaderFinished(nullptr, designText("doc"), false);
    EXPECT_EQ(location->requests, 1);
    EXPECT_TRUE(log.contains("design document could not be read"));
    release(fresh);
}

TEST_F(DesignTest, ADocumentLaterReplacesEveryDesign) {
    feed("<root><group><circle id=\"a\"/></group></root>");
    feed("<root><group><circle id=\"b\"/></group></root>");
    EXPECT_EQ(designs->designCopyFor(designText("a")), nullptr);
    EXPECT_NE(designs->designCopyFor(designText("b")), nullptr);
}

TEST(ShippedDesignDocument, HoldsEveryDesignTheProgramAsksFor) {
    setenv("BRIX_BUNDLE", brixtest::fixturePath("world/bundle").c_str(), 1);
    MasterGameDesign* designs = kaAlloc<MasterGameDesign>()->init();
    XMLNode* root = worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/" + MasterGameDesign::kDocumentName);
    ASSERT_NE(root, nullptr);
    designs->xmlLoaderFinished(root, designText("shipped"), true);
    for (const char* id : {"star",
                           "trigger",
                           "grab",
                           "candy",
                           "walking_candy_design",
                           "boss",
                           "boss_magnet_design",
                           "teleport",
                           "teleport_design",
                           "water_design",
                           "pump_design",
                           "bubble",
                           "bubble_design",
                           "tutorial_sensor",
                           "modifiable_terrain",
                           "modifiable_terrain_design",
                           "rope_design",
                           "ropeMaterialPoint",
                           "ropeMaterialPoint_menu",
                           "gobbo",
                           "gobbo_design",
                           "gobbo_bird",
                           "gobbo_mouse",
                           "gobbo_fish",
                           "hook_dragger"}) {
        EXPECT_TRUE(designs->hasDesign(designText(id))) << id;
    }
    release(designs);
    unsetenv("BRIX_BUNDLE");
}

// The process-wide holder goes between tests: designs one test gave it never reach the next, which reads the
// document of its own bundle again.
TEST(ProcessWideDesigns, DesignsGivenInOneTestAreGoneInTheNext) {
    ASSERT_TRUE(isProcessHookRegistered(ProcessHook::MasterGameDesign));
    setenv("BRIX_BUNDLE", brixtest::homePath("nothing").c_str(), 1);
    {
        brixtest::LogCapture quiet;
        XMLNode* root = worldtest::parseXml("<designs><group><circle id=\"only-here\"/></group></designs>");
        ASSERT_NE(root, nullptr);
        MasterGameDesign::instance()->xmlLoaderFinished(root, designText("given"), true);
    }
    ASSERT_TRUE(MasterGameDesign::instance()->hasDesign(designText("only-here")));
    resetProcessHooks();
    brixtest::LogCapture log;
    EXPECT_FALSE(MasterGameDesign::instance()->hasDesign(designText("only-here")));
    EXPECT_TRUE(log.contains("the design document could not be read")) << "the next instance reads it again";
    unsetenv("BRIX_BUNDLE");
}
