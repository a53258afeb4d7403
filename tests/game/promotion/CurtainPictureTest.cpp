// The result screen's curtain banner pulled down, drawn with the generated bundle's own art (the curtain's bar,
// hook, hanger and close button, the link button on its dark face) over the sample banner server's picture, and
// compared with a picture reviewed by eye. BRIX_DUMP_DIR=<dir> writes the picture there to take it again.

#include "game/promotion/PromoBanner.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/elements/BundleArt.h"
#include "tests/game/promotion/PromotionTestSupport.h"
#include "tests/kaframework/core/ChildProcess.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <box2d/box2d.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using brixtest::BannerTest;

// The sample server's curtain banners, as its configuration gives them.
const std::string kSampleCurtains = BannerTest::changed(R"(
  <banner id="11" type="curtain" location="between_levels" image_id="101" weight="1">
    <url>https://brixgame.org/sample/sky</url><text><en>Sky islands</en></text></banner>
  <banner id="12" type="curtain" location="between_levels" image_id="102" weight="1">
    <url>https://brixgame.org/sample/sunset</url><text><en>Sunset run</en></text></banner>)");

// The promotion atlas, the buttons' atlases, and the trees of the curtain's buttons and of the standard button.
const std::vector<int> kCurtainImages = {PromoBanner::IMAGE_PROMO, 91, 142};
const std::vector<int> kCurtainTrees = {PromoBanner::TREE_BUTTONS, 4};
constexpr int kCurtainCaption = stringIdOf(38);

class CurtainPicture : public promotiontest::PromotionTest {
protected:
    // The shared context's drawing and reading, for this fixture's frame.
    struct Screen : brixtest::GLTest {
        void TestBody() override {}
        using GLTest::beginFrame;
        using GLTest::regionMatches;
    };

    void SetUp() override {
        PromotionTest::SetUp();
        // The shipped design document, for the hook's dragger.
        ::setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
        MasterGameDesign::dropInstance();
        std::string document;
        KaNative::FileManager::readFile(std::string(BRIX_BUNDLE_SOURCES) + "/" + MasterGameDesign::kDocumentName,
                                        document);
        MasterGameDesign::instance()->xmlLoaderFinished(parse(document), KaString::createWithAscii("design"), true);
        art = std::make_unique<elementtest::BundleArt>(kCurtainImages, kCurtainTrees);
        ASSERT_TRUE(art->loaded());
        text = std::make_unique<widgettest::WidgetServices>(true);
        text->strings[kCurtainCaption] = "More games";
        // The manager's first start clears old banner files: the pictures come after it.
        manager = BannerSystemManager::sharedInstance();
        ASSERT_TRUE(writeSamplePictures({101, 102}));
        CurtainBannerSystem* s = kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS);
        s->cacheWithConfiguration(BannerConfiguration::readDocument(parse(kSampleCurtains)));
        // Sessions never make the forced campaign fire here.
        s->curtainSessions = -1;
        manager->addBannerSystem(s);
        release(s);
    }
    void TearDown() override {
        PromoBanner::waitForWorker(10);
        KaNative::MainThreadQueue::deliver(0);
        // Null when the set-up stopped early.
        releaseAndNull(stage);
        KaAutoReleasePool::instance()->clearPool(true);
        text.reset();
        art.reset();
        MasterGameDesign::dropInstance();
        ::unsetenv("BRIX_BUNDLE");
        PromotionTest::TearDown();
    }

    // The pictures the sample server paints, where the manager keeps downloaded ones.
    static bool writeSamplePictures(const std::vector<int>& ids) {
        const std::string folder = brixtest::homePath("sample-pictures");
        std::filesystem::create_directories(folder);
        brixtest::ChildProcess painter;
        const std::string script = brixtest::fixturePath() + "/../../tools/banner-server/banner_server.py";
        if (!painter.start("/usr/bin/python3", {script, "--write-pictures", folder}) || painter.wait() != 0) {
            return false;
        }
        for (int id : ids) {
            std::string bytes;
            KaNative::FileManager::readFile(folder + "/banner_" + std::to_string(id) + ".png", bytes);
            if (bytes.empty()) {
                return false;
            }
            putPictureBytes(id, bytes.data(), bytes.size());
        }
        return true;
    }

    static void steps(PromoBanner* p, int n) {
        for (int i = 0; i < n; ++i) {
            p->update(1.0f / 60);
        }
    }

    std::unique_ptr<elementtest::BundleArt> art;
    std::unique_ptr<widgettest::WidgetServices> text;
    BannerSystemManager* manager = nullptr;
    BaseElement* stage = nullptr; // the screen the curtain hangs in
    Screen screen;
};

TEST_F(CurtainPicture, TheCurtainPulledDownOverTheBundlesArt) {
    // Held in a plain element as wide as the screen: the curtain hangs from the middle of its holder's top.
    stage = BaseElement::create();
    retain(stage);
    stage->setSize(ScreenSizeMgr::SCREEN);
    stage->setAnchors(TOP | LEFT);
    BaseElement* holder = BaseElement::create();
    holder->setSize(ScreenSizeMgr::SCREEN);
    holder->setAnchors(TOP | LEFT);
    stage->addChild(holder);
    PromoBanner* curtain = PromoBanner::allocAndAutorelease()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS, {});
    ASSERT_NE(nullptr, curtain);
    holder->addChild(curtain);
    ASSERT_NE(nullptr, curtain->hook);
    // Its page is built on the worker and lands at the next frame.
    ASSERT_TRUE(PromoBanner::waitForWorker(10));
    curtain->showBanner();
    steps(curtain, 30);
    const Vector hookAt = toDesign(curtain->hook->getB2Body()->GetPosition());
    ASSERT_TRUE(curtain->processTouchDown(hookAt.x, hookAt.y, 0));
    curtain->processTouchMove(hookAt.x, hookAt.y + 200, 0);
    steps(curtain, 10);
    ASSERT_TRUE(curtain->processTouchUp(hookAt.x, hookAt.y + 200, 0));
    ASSERT_EQ(1, curtain->openState) << "released: the curtain opens";
    steps(curtain, 240);
    screen.beginFrame();
    stage->draw();
    EXPECT_TRUE(screen.regionMatches("promotion/curtain-open-art", 0, 0, 320, 480, 24, 300));
    // Each button's picture lies on the screen: the close button and the arrows once hung from a corner.
    const std::vector<AnimatedButtonEx*> buttons = widgettest::animatedButtonsIn(curtain);
    EXPECT_EQ(4u, buttons.size()) << "the link, the two arrows and the close button";
    for (AnimatedButtonEx* b : buttons) {
        const BaseElement* look = b->getChild(0);
        ASSERT_NE(nullptr, look);
        EXPECT_GE(look->drawX, 0);
        EXPECT_GE(look->drawY, 0);
        EXPECT_LE(look->drawX + look->width, ScreenSizeMgr::SCREEN.x);
        EXPECT_LE(look->drawY + look->height, ScreenSizeMgr::SCREEN.y);
    }
}

} // namespace
