// The map's cross-promotion: the popup over the map's curtain system (made only when it has something to show, a
// hidden text without a button, arrows only with two banners to page through, the next opening on the next banner,
// a configuration without banners closing it) and the stand taking its press.

#include "game/promotion/MapCrossPromo.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/promotion/PromotionTestSupport.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <memory>

namespace {

using brixtest::BannerTest;

// Drives the map popup and its stand through a real curtain banner system fed from banner markup.
// The fixture registers the system with the shared manager, and each configure() call gives it the
// banners a test needs. Tests then create a popup, let its picture arrive with landPictures(), and
// compare popup state with the ids that the AdShown subscription collects. The popup acts as the
// system's delegate while it lives, so clearing the autorelease pool is how a test closes it.
// Pictures must be stored before a popup is created, because a banner without one counts as
// nothing to show.
std::string mapBanner(int id, int picture, const char* text) {
    return "<banner id=\"" + std::to_string(id) + "\" type=\"curtain\" location=\"map_pop_up\" image_id=\"" +
           std::to_string(picture) + "\" weight=\"1\"><url>https://brixgame.org/sample/" + std::to_string(id) +
           "</url><text><en>" + text + "</en></text></banner>";
}

class MapCrossPromoTest : public promotiontest::PromotionTest {
protected:
    void SetUp() override {
        PromotionTest::SetUp();
        resources = std::make_unique<brixtest::TestResources>([](int id) {
            return brixtest::newGridAtlas(id, 256, 8, {{90, 60, 30, 255}, {30, 60, 90, 255}});
        });
        resources->addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements",
                                 {{30, "map_promo"}, {42, "btm_popup_more_apps"}});
        manager = BannerSystemManager::sharedInstance();
        // Stored only once the manager exists, since its first start clears old banner files. Only
        // these three ids get a picture, which is what makes 299 a missing one in the tests.
        for (int picture : {201, 202, 203}) {
            putPicture(picture);
        }
        system = kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_MAP_POP_UP);
        manager->addBannerSystem(system);
        // The manager's reference keeps the system alive from here on, so the member is a borrowed
        // pointer and must not be released again.
        release(system);
        // The checks on type and location run for each report in each test, so a wrong one fails
        // even where a test compares ids only.
        shown = sharedEventBus().subscribe<Events::AdShown>([this](Events::AdShown e) {
            EXPECT_EQ(4, e.adType);
            EXPECT_EQ(1, e.location);
            shownIds.push_back(e.bannerId);
        });
    }
    // Unsubscribing comes first because the handler writes to this fixture. The pool is cleared
    // while the resources still exist, as popups left in it may still refer to them.
    void TearDown() override {
        shown.unsubscribe();
        KaAutoReleasePool::instance()->clearPool(true);
        resources.reset();
        PromotionTest::TearDown();
    }
    // Can be called again while a popup is open: the system then holds the new banners and the
    // popup has to follow. An empty string stands for a configuration without banners.
    void configure(const std::string& banners) {
        system->cacheWithConfiguration(BannerConfiguration::readDocument(parse(changed(banners))));
    }

    std::unique_ptr<brixtest::TestResources> resources;
    BannerSystemManager* manager = nullptr;
    CurtainBannerSystem* system = nullptr;
    SubscriptionHandle shown;
    // Banner ids in the order they were reported. Tests clear it before a popup whose reports they
    // want to see alone.
    std::vector<int> shownIds;
};

TEST_F(MapCrossPromoTest, ThePopupShowsTheCurrentBannerAndPagesOnlyWhenItCan) {
    struct Case {
        const char* name;
        std::string banners;
        bool made;
        bool button;
        bool arrows;
    };
    const Case cases[] = {
        {"nothing to show", "", false, false, false},
        {"a picture that is missing", mapBanner(1, 299, "Gone"), false, false, false},
        {"one banner with a text", mapBanner(2, 201, "Sky islands"), true, true, false},
        {"a hidden text", mapBanner(3, 201, "#hidden"), true, false, false},
        {"two banners", mapBanner(4, 201, "Sky islands") + mapBanner(5, 202, "Rope garden"), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.banners);
        shownIds.clear();
        MapCrossPromo* popup = MapCrossPromo::create();
        ASSERT_EQ(c.made, popup != nullptr);
        if (!popup) {
            // A creation that yields no popup must not leave itself behind as the system's
            // delegate.
            EXPECT_EQ(nullptr, system->delegate);
            continue;
        }
        EXPECT_EQ(nullptr, popup->image) << "the frame that opens it decodes nothing";
        EXPECT_TRUE(shownIds.empty()) << "a page is shown once its picture has landed";
        landPictures();
        EXPECT_NE(nullptr, popup->image);
        EXPECT_EQ(c.button, popup->actionButton != nullptr);
        EXPECT_EQ(c.arrows, popup->nextButton->isEnabled());
        EXPECT_EQ(c.arrows, popup->prevButton->isEnabled());
        EXPECT_EQ(std::vector<int>{system->currentBanner()->id}, shownIds);
        // The cast compares the popup's delegate part, whose address can differ from that of the
        // popup object itself.
        EXPECT_EQ(static_cast<CurtainBannerSystemDelegate*>(popup), system->delegate);
        // The test holds no reference of its own, so this destroys the popup. It also leaves the
        // system without a delegate before the next row configures it.
        KaAutoReleasePool::instance()->clearPool(true);
        EXPECT_EQ(nullptr, system->delegate) << "a closed popup lets go of the system";
    }
}

TEST_F(MapCrossPromoTest, ArrowsPageAndAReopenedPopupStartsOnTheNextBanner) {
    configure(mapBanner(4, 201, "Sky islands") + mapBanner(5, 202, "Rope garden") + mapBanner(6, 203, "Star harbour"));
    MapCrossPromo* popup = MapCrossPromo::create();
    ASSERT_NE(nullptr, popup);
    // Balanced by the release further down. Both are needed in that order, or the pool clear would
    // not destroy the popup and the rotation would not move on.
    retain(popup);
    landPictures();
    popup->nextButton->pressHandlers.call(popup->nextButton);
    landPictures();
    popup->nextButton->pressHandlers.call(popup->nextButton);
    landPictures();
    // Two taps before the picture lands: only the page the last one turned to is shown.
    popup->prevButton->pressHandlers.call(popup->prevButton);
    popup->nextButton->pressHandlers.call(popup->nextButton);
    popup->prevButton->pressHandlers.call(popup->prevButton);
    landPictures();
    // Opening reports 4 and the two separate taps 5 and 6. The three quick taps go from 6 to 5, 6
    // and 5 again, and add a single 5.
    EXPECT_EQ((std::vector<int>{4, 5, 6, 5}), shownIds);
    release(popup);
    KaAutoReleasePool::instance()->clearPool(true);
    shownIds.clear();
    popup = MapCrossPromo::create();
    ASSERT_NE(nullptr, popup);
    landPictures();
    EXPECT_EQ(std::vector<int>{6}, shownIds) << "closing moved the rotation on";

    // A configuration that keeps one banner disables the arrows; one without banners closes the popup.
    configure(mapBanner(5, 202, "Rope garden"));
    landPictures();
    EXPECT_FALSE(popup->markedForRemoval);
    EXPECT_FALSE(popup->nextButton->isEnabled());
    // Banner 6 was on show and is gone from the new configuration, so the popup has to turn to the
    // one that is left.
    EXPECT_EQ(5, system->currentBanner()->id);
    configure("");
    // Checked straight after configure(), with no picture landed and no pool cleared: the popup is
    // marked during the call itself.
    EXPECT_TRUE(popup->markedForRemoval);
}

TEST_F(MapCrossPromoTest, TheStandTakesThePressAndReportsIt) {
    configure(mapBanner(2, 201, "Sky islands"));
    int pressed = 0;
    SubscriptionHandle h =
        sharedEventBus().subscribe<Events::CrossstandPressed>([&pressed](Events::CrossstandPressed) { ++pressed; });
    MapCrossPromoElement* stand = MapCrossPromoElement::create();
    ASSERT_NE(nullptr, stand->animation);
    stand->x = 320;
    stand->y = 480;
    // Drawn before the centre is read, so that the touch is aimed at where the animation really
    // lies.
    stand->draw();
    const float cx = stand->animation->drawX + stand->animation->width / 2;
    const float cy = stand->animation->drawY + stand->animation->height / 2;
    EXPECT_TRUE(stand->processTouchDown(cx, cy, 0));
    // The event comes with the touch going down; no touch up is sent.
    EXPECT_EQ(1, pressed);
    EXPECT_NE(nullptr, stand->animation->getTimeline(MapCrossPromoElement::PRESS));
}

// A picture 2 wide and 4096 high across the frame would make it thousands of screens tall, its close far off the
// screen: the picture is held to what keeps the whole frame on the screen.
TEST_F(MapCrossPromoTest, APictureFarTallerThanWideKeepsTheFrameOnTheScreen) {
    const std::vector<uint8_t> pixels(size_t(2) * 4096 * 4, 200);
    const std::vector<uint8_t> raw = ImageDecoding::encodeRaw(pixels.data(), 2, 4096, 0);
    // Replaces the picture that SetUp stored under 201, and does so before the popup is created
    // and loads it.
    putPictureBytes(201, raw.data(), raw.size());
    configure(mapBanner(2, 201, "Sky islands"));
    MapCrossPromo* popup = MapCrossPromo::create();
    ASSERT_NE(nullptr, popup);
    landPictures();
    ASSERT_NE(nullptr, popup->image);
    // Holding the width instead would fail here: at 1 to 2048, even a picture 10 wide would be
    // 20480 high.
    EXPECT_LE(popup->frame->height, ScreenSizeMgr::SCREEN.y);
}

} // namespace
