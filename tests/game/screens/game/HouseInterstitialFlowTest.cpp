// The house interstitial end to end over a running level (and the pause menu's promo strip beside it): the game's
// banner systems filled by the sample banner server on 127.0.0.1, the policy counting the level's ad events (the pause
// menu's press too), the interstitial shown at the first update of the next attempt with the server's picture, its tap
// opening the banner's link.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ScreenFlow.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/ads/GameBanners.h"
#include "game/ads/HouseInterstitialLogic.h"
#include "game/elements/GameElementFactory.h"
#include "game/promotion/PromoBanner.h"
#include "game/screens/game/GameController.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaString.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/kaframework/helpers/Banners/SampleBannerServer.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace {

class NoFlow : public ScreenFlow {
public:
    void loadView(int, KaDictionary*, Pyx2View*) override {}
    void setLoadingParams(KaDictionary*) override {}
    void registerView(View*, int) override {}
    void showSimpleLoading(Pyx2View*) override {}
    Pyx2View* createGameView() override { return nullptr; }
    Pyx2View* createMapView() override { return nullptr; }
    void noticeOnArrival(int) override {}
    bool switching() override { return false; }
    bool showAgain(Pyx2View*) override { return false; }
};

class HouseInterstitialFlow : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        env.preferences();
        ASSERT_TRUE(worldtest::useShippedLevels(BRIX_BUNDLE_SOURCES, brixtest::homePath("bundle")));
        GameElementFactory::install();
        ScreenFlow::install(&flow);
    }
    void TearDown() override {
        ScreenFlow::install(nullptr);
        // A promo banner's worker gives its banner back on the main thread.
        PromoBanner::waitForWorker(10);
        KaNative::MainThreadQueue::deliver(0);
        releaseAndNull(controller);
        server.kill(SIGTERM);
        server.wait();
        ::unsetenv("BRIX_BANNER_SERVICE");
        env.tearDown();
    }

    // The sample server's configuration and pictures in the game's systems.
    void fetchFromSampleServer() {
        const std::string address = brixtest::startSampleBannerServer(server);
        ASSERT_FALSE(address.empty());
        ::setenv("BRIX_BANNER_SERVICE", address.c_str(), 1);
        ::unsetenv("BRIX_OFFLINE");
        GameBanners::registerBannerSystems("brix", nullptr);
        GameBanners::fetchBannerConfiguration();
        BannerSystemManager* manager = BannerSystemManager::existingInstance();
        ASSERT_NE(nullptr, manager);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (manager->isBusy() && std::chrono::steady_clock::now() < deadline) {
            KaNative::MainThreadQueue::deliver(0);
            KaNative::MainThreadQueue::waitForPost(0.05);
        }
        ASSERT_FALSE(manager->isBusy()) << "the fetch ends";
        BaseBanner::waitForPictureChecks();
    }

    // The level of the test's prefs, loaded and shown as the loading screen would.
    void openLevel() {
        controller = GameController::create();
        retain(controller);
        controller->startPreLoading();
        ASSERT_TRUE(controller->isPleLoaded());
        controller->startPostLoading();
        controller->onActivated();
    }

    worldtest::WorldEnvironment env;
    NoFlow flow;
    GameController* controller = nullptr;
    brixtest::ChildProcess server;
};

TEST_F(HouseInterstitialFlow, TheLevelsEventsBringTheServersInterstitialAtTheNextAttempt) {
    ASSERT_NO_FATAL_FAILURE(fetchFromSampleServer());
    HouseInterstitialLogic* policy = HouseInterstitialLogic::create();
    policy->game.appMode = [] { return HouseInterstitialLogic::APP_MODE_NORMAL; };
    policy->game.gameScreenActive = [] { return true; };
    policy->game.levelsWon = [] { return 3; };
    policy->game.requestHouseInterstitial = [this] { controller->requestHouseInterstitial(); };
    ASSERT_NO_FATAL_FAILURE(openLevel());
    controller->update(GameScene::kStep);

    // The sample server's interval is 2: the menu's own press (event 1) never counts, its restart (9) does, then
    // the HUD's restart (8) reaches the interval.
    controller->onGameHudEvent(GameHud::PAUSE);
    EXPECT_NE(nullptr, controller->pauseScreen->promoBanner) << "the menu's strip of the server's curtain banners";
    controller->pauseScreen->onButtonPressed(PauseScreen::RESTART);
    EXPECT_EQ(1, HouseInterstitialLogic::eventsWithoutAds());
    EXPECT_FALSE(controller->interstitialPending);
    controller->update(GameScene::kStep);
    controller->onGameHudEvent(GameHud::RESTART);
    for (int i = 0; i < 3; ++i) {
        controller->update(GameScene::kStep);
    }
    auto* interstitial =
        static_cast<InterstitialBanner*>(controller->getChildWithName(KaString::createWithAscii("interstitial")));
    ASSERT_NE(nullptr, interstitial) << "shown at the first update of the restarted attempt";
    EXPECT_EQ(0, Preferences::instance->getIntForKey(Pyx2Preferences::INTERSTITIAL_TIMES_SHOWN)) << "not yet open";
    ASSERT_NE(nullptr, interstitial->banner);
    EXPECT_TRUE(interstitial->banner->id == 21 || interstitial->banner->id == 22) << interstitial->banner->id;
    EXPECT_GT(interstitial->childrenCount(), 2) << "the picture and both buttons";

    // Open, a tap on the picture opens the banner's link; back closes it and the count starts again.
    brixtest::FakeXdgOpen opener;
    for (int i = 0; i < 40; ++i) {
        controller->update(GameScene::kStep);
    }
    // Open: the level, its HUD and its sound stop under it, and the show is counted.
    EXPECT_EQ(1, Preferences::instance->getIntForKey(Pyx2Preferences::INTERSTITIAL_TIMES_SHOWN));
    EXPECT_FALSE(controller->scene->updateable);
    EXPECT_FALSE(controller->scene->touchFlags & TOUCH_FLAG_TOUCHABLE);
    EXPECT_FALSE(controller->hud->updateable);
    EXPECT_TRUE(controller->menuShown);
    interstitial->processTouchDown(160, 200, 0);
    interstitial->processTouchUp(160, 200, 0);
    EXPECT_NE(std::string::npos, opener.opened().find("https://brixgame.org/sample/")) << opener.opened();
    EXPECT_EQ(1, Preferences::instance->getIntForKey(Pyx2Preferences::INTERSTITIAL_TIMES_CLICKED));
    interstitial->processButtonDown(KA_BUTTON_BACK);
    for (int i = 0; i < 40; ++i) {
        controller->update(GameScene::kStep);
    }
    EXPECT_EQ(nullptr, controller->getChildWithName(KaString::createWithAscii("interstitial")));
    EXPECT_EQ(0, HouseInterstitialLogic::eventsWithoutAds());
    EXPECT_TRUE(controller->scene->updateable) << "closed: play goes on";
    EXPECT_TRUE(controller->scene->touchFlags & TOUCH_FLAG_TOUCHABLE);
    EXPECT_TRUE(controller->hud->updateable);
    EXPECT_FALSE(controller->menuShown);

    // The game's own links stay in the game (the hints replay); a store link goes out to the store's page.
    const struct {
        const char* link;
        const char* opens;
    } links[] = {{"lk:hints", nullptr}, {"lk:unknown", nullptr}, {"lk:app:12345", "id=12345"}};
    for (const auto& l : links) {
        const size_t before = opener.opened().size();
        controller->interstitialActionPressed(BaseBanner::createWithRecord({23, 201, 0, 1, l.link, {}}));
        const std::string opened = opener.opened().substr(before);
        if (l.opens) {
            EXPECT_NE(std::string::npos, opened.find(l.opens)) << l.link << ": " << opened;
        } else {
            EXPECT_EQ(std::string::npos, opened.find("[")) << l.link << " is not opened as an address: " << opened;
        }
    }
    EXPECT_EQ(4, Preferences::instance->getIntForKey(Pyx2Preferences::INTERSTITIAL_TIMES_CLICKED));
}

// With the forced campaign due (second ad session), neither the result screen's curtain nor the pause menu's strip
// is reported before the player sees it: the strip when the menu shows, the curtain when the level is won.
TEST_F(HouseInterstitialFlow, AnAdIsReportedOnlyWhenThePlayerCanSeeIt) {
    ASSERT_NO_FATAL_FAILURE(fetchFromSampleServer());
    while (Preferences::instance->getCurrentAdSession() < 2) {
        Preferences::instance->incrementAdSessionNumber();
    }
    std::vector<AdEventInfo> shown;
    SubscriptionHandle subscription =
        sharedEventBus().subscribe<Events::AdShown>([&](Events::AdShown e) { shown.push_back(e); });
    ASSERT_NO_FATAL_FAILURE(openLevel());
    for (int i = 0; i < 5; ++i) {
        controller->update(GameScene::kStep);
    }
    EXPECT_TRUE(shown.empty()) << "nothing in view at the level's start; first location "
                               << (shown.empty() ? -1 : shown[0].location);
    // Each page is built on the worker: it is reported once it lands on show.
    auto untilShown = [&](size_t count) {
        return brixtest::deliverUntil([&] {
            controller->update(GameScene::kStep);
            return shown.size() >= count;
        });
    };
    controller->onGameHudEvent(GameHud::PAUSE);
    ASSERT_TRUE(untilShown(1));
    ASSERT_EQ(1u, shown.size()) << "the strip, once the menu shows";
    EXPECT_EQ(3, shown[0].location);
    controller->onPauseScreenEvent(PauseScreen::RESUME);
    controller->update(GameScene::kStep);
    controller->onGameHudEvent(GameHud::PAUSE);
    EXPECT_TRUE(untilShown(2));
    controller->update(GameScene::kStep);
    EXPECT_EQ(2u, shown.size()) << "a later pause: a new strip, reported once";
    controller->onPauseScreenEvent(PauseScreen::RESUME);
    controller->update(GameScene::kStep);
    shown.clear();
    controller->onWin();
    ASSERT_TRUE(untilShown(1));
    controller->update(GameScene::kStep);
    ASSERT_EQ(1u, shown.size()) << "the forced campaign opens the curtain in view";
    EXPECT_EQ(2, shown[0].location);
    EXPECT_EQ(1, shown[0].forced);
    EXPECT_EQ(12, shown[0].bannerId);
    subscription.unsubscribe();
}

// A first start: no configuration cached, the sample server's answer (here the loopback server's copy of it) lands
// while the first level runs. Left untouched, the level shows no ad: the result screen's curtain is not even built
// before a win, and nothing reports a show; the pause menu's strip is reported once the menu is up and its page is.
TEST_F(HouseInterstitialFlow, AnUntouchedFirstLevelReportsNoAdWhileTheConfigurationLands) {
    brixtest::LoopbackHttpServer loopback;
    std::string sample;
    ASSERT_TRUE(KaNative::FileManager::readFile(
        brixtest::fixturePath() + "/../../tools/banner-server/sample_config.xml", sample));
    brixtest::Answer configuration = brixtest::Answer::text(sample);
    // Held until the level runs.
    configuration.hold = true;
    loopback.route("/feeder/csp", configuration);
    loopback.route("/feeder/images", brixtest::Answer::fixture("images/rgb8.png"));
    ::setenv("BRIX_BANNER_SERVICE", (loopback.baseUrl() + "/").c_str(), 1);
    ::unsetenv("BRIX_OFFLINE");
    std::vector<AdEventInfo> shown;
    SubscriptionHandle subscription =
        sharedEventBus().subscribe<Events::AdShown>([&](Events::AdShown e) { shown.push_back(e); });
    GameBanners::registerBannerSystems("brix", nullptr);
    GameBanners::fetchBannerConfiguration();
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    ASSERT_NE(nullptr, manager);
    ASSERT_NO_FATAL_FAILURE(openLevel());
    EXPECT_EQ(nullptr, controller->resultScreen->curtain) << "no curtain before a win";
    controller->update(GameScene::kStep);

    // A held answer waits for a release that comes after its request: on a busy machine the request may still be on
    // its way.
    ASSERT_TRUE(brixtest::deliverUntil([&] { return loopback.requestCount() > 0; }));
    loopback.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([&] {
        controller->update(GameScene::kStep);
        return !manager->isBusy();
    }));
    BaseBanner::waitForPictureChecks();
    ASSERT_TRUE(static_cast<CurtainBannerSystem*>(
                    manager->getBannerSystemWithTypeLocation(BANNER_TYPE_CURTAIN, BANNER_LOCATION_PAUSE_MENU))
                    ->hasBannersToShow())
        << "the configuration and its pictures landed";
    for (int i = 0; i < 30; ++i) {
        controller->update(GameScene::kStep);
        KaNative::MainThreadQueue::deliver(0);
    }
    EXPECT_TRUE(shown.empty()) << "first location " << (shown.empty() ? -1 : shown[0].location);
    EXPECT_EQ(nullptr, controller->resultScreen->curtain);

    controller->onGameHudEvent(GameHud::PAUSE);
    ASSERT_TRUE(brixtest::deliverUntil([&] {
        controller->update(GameScene::kStep);
        return !shown.empty();
    }));
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(3, shown[0].location) << "the pause menu's strip";
    subscription.unsubscribe();
}

} // namespace
