// The after-load interstitial end to end: the running game fetches the sample banner server's configuration and
// pictures on 127.0.0.1 in its first start; in the second start, with the server gone, the cached configuration and
// pictures bring the interstitial over the map, drawn and compared with pictures reviewed by eye, in the test
// bundle's flat colours and over the generated bundle's own art (its action and close buttons on their faces).
// BRIX_DUMP_DIR=<dir> writes the pictures there to take them again.

#include "game/ads/Pyx3InterstitialSystem.h"
#include "game/screens/map/MapView.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/kaframework/helpers/Banners/SampleBannerServer.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

class MapInterstitialFlow : public mapviewtest::MapViewFlow {
protected:
    void TearDown() override {
        MapViewFlow::TearDown();
        server.kill(SIGTERM);
        server.wait();
        ::unsetenv("BRIX_BANNER_SERVICE");
    }

    // The sample server on a free loopback port, named as the game's banner service.
    bool startServer() {
        const std::string address = brixtest::startSampleBannerServer(server);
        if (address.empty()) {
            return false;
        }
        ::setenv("BRIX_BANNER_SERVICE", address.c_str(), 1);
        ::unsetenv("BRIX_OFFLINE");
        return true;
    }

    // The first start fetches the configuration and pictures; the server goes and the second start brings the
    // cached interstitial over the map. Null with a test failure.
    InterstitialBanner* cachedInterstitialInTheSecondStart() {
        if (!startServer()) {
            ADD_FAILURE() << "no sample server";
            return nullptr;
        }
        // The draw lands on the first banner, the tall picture.
        InterstitialBannerSystem::random = [] { return 0u; };
        if (!firstLevelWonThenMap()) {
            return nullptr;
        }
        EXPECT_EQ(nullptr, root->getView(VIEW_MAP)->getChildWithName(
                               KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME)))
            << "never in the first start";
        BannerSystemManager* manager = BannerSystemManager::existingInstance();
        if (!manager || !runUntil([&] { return !manager->isBusy(); })) {
            ADD_FAILURE() << "the first start's fetch does not end";
            return nullptr;
        }
        for (int picture : {201, 202}) {
            EXPECT_TRUE(KaNative::FileManager::fileExists(BaseBanner::getImagePath(picture)->getUtf8()))
                << "picture " << picture << " downloaded";
        }

        // The server goes; the next start's request is refused and the cache stays in force.
        server.kill(SIGTERM);
        server.wait();
        quit();
        launch();
        if (!runUntil([&] { return showing(VIEW_MAP); })) {
            ADD_FAILURE() << "no map in the second start";
            return nullptr;
        }
        View* map = root->getView(VIEW_MAP);
        InterstitialBanner* interstitial = nullptr;
        runUntil(
            [&] {
                interstitial = static_cast<InterstitialBanner*>(
                    map->getChildWithName(KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME)));
                return interstitial != nullptr;
            },
            600);
        EXPECT_NE(nullptr, interstitial) << "no interstitial over the map";
        // Its picture is decoded on the picture worker; it lands at the next frame.
        OutsidePicture::waitForWorker();
        return interstitial;
    }

    brixtest::ChildProcess server;
};

class MapInterstitialArt : public MapInterstitialFlow {
protected:
    void SetUp() override {
        MapInterstitialFlow::SetUp();
        // The generated bundle in place of the test bundle's flat placeholders.
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    }
};

TEST_F(MapInterstitialFlow, TheSecondStartShowsTheCachedInterstitialOverTheMap) {
    InterstitialBanner* interstitial = cachedInterstitialInTheSecondStart();
    ASSERT_NE(nullptr, interstitial);
    View* map = root->getView(VIEW_MAP);
    ASSERT_NE(nullptr, interstitial->banner);
    EXPECT_EQ(21, interstitial->banner->id);

    // Half way through its appear animation the map shows around it; then it covers the screen.
    run(0.25f);
    EXPECT_TRUE(regionMatches("map-view/interstitial-appearing", 0, 0, 320, 480, 24, 300));
    run(0.5f);
    EXPECT_TRUE(regionMatches("map-view/interstitial-open", 0, 0, 320, 480, 24, 300));

    // Back closes it; the map is the map again.
    root->processButtonDown(KA_BUTTON_BACK);
    run(0.7f);
    EXPECT_EQ(nullptr, map->getChildWithName(KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME)));
}

TEST_F(MapInterstitialArt, TheOpenInterstitialOverTheBundlesArt) {
    InterstitialBanner* interstitial = cachedInterstitialInTheSecondStart();
    ASSERT_NE(nullptr, interstitial);
    run(0.75f);
    EXPECT_TRUE(regionMatches("map-view/interstitial-open-art", 0, 0, 320, 480, 24, 300));
}

// The close cross takes taps on its picture and none beside it (towards the screen's middle, where a zone as wide
// as a long button reached).
TEST_F(MapInterstitialArt, TheCloseCrossClosesOnItsPictureOnly) {
    InterstitialBanner* interstitial = cachedInterstitialInTheSecondStart();
    ASSERT_NE(nullptr, interstitial);
    run(0.75f);
    View* map = root->getView(VIEW_MAP);
    auto shown = [&] {
        return map->getChildWithName(KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME)) != nullptr;
    };
    Button* close = nullptr;
    for (AnimatedButtonEx* b : widgettest::animatedButtonsIn(interstitial)) {
        if (b->id == InterstitialBanner::BUTTON_CLOSE) {
            close = b;
        }
    }
    ASSERT_NE(nullptr, close);
    Vector centre, size;
    ASSERT_TRUE(pictureOf(close, centre, size));
    const float beside = size.x / 2 + 40;
    for (const Vector& miss : {Vector(centre.x - beside, centre.y), Vector(centre.x - beside, centre.y + beside)}) {
        SCOPED_TRACE(testing::Message() << miss.x << ", " << miss.y);
        // A tap on the picture beside the cross is the banner's own: it opens the banner's page.
        brixtest::FakeXdgOpen xdg;
        tap(miss.x, miss.y);
        run(0.7f);
        EXPECT_TRUE(shown());
        EXPECT_NE(std::string::npos, xdg.opened().find("https://")) << xdg.opened();
    }
    tap(centre.x, centre.y);
    run(0.7f);
    EXPECT_FALSE(shown()) << "a tap on the cross closes it";
}

} // namespace
