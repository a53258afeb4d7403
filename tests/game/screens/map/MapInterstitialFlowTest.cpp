// The after-load interstitial end to end: the running game fetches the sample banner server's configuration and
// pictures on 127.0.0.1 in its first start; in the second start, with the server gone, the cached configuration and
// pictures bring the interstitial over the map, drawn and compared with pictures reviewed by eye.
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
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/kaframework/helpers/Banners/SampleBannerServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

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

    brixtest::ChildProcess server;
};

TEST_F(MapInterstitialFlow, TheSecondStartShowsTheCachedInterstitialOverTheMap) {
    ASSERT_TRUE(startServer());
    // The draw lands on the first banner, the tall picture.
    InterstitialBannerSystem::random = [] { return 0u; };
    ASSERT_NE(nullptr, firstLevelWonThenMap());
    EXPECT_EQ(nullptr, root->getView(VIEW_MAP)->getChildWithName(
                           KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME)))
        << "never in the first start";
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    ASSERT_NE(nullptr, manager);
    ASSERT_TRUE(runUntil([&] { return !manager->isBusy(); }));
    for (int picture : {201, 202}) {
        EXPECT_TRUE(KaNative::FileManager::fileExists(BaseBanner::getImagePath(picture)->getUtf8()))
            << "picture " << picture << " downloaded";
    }

    // The server goes; the next start's request is refused and the cache stays in force.
    server.kill(SIGTERM);
    server.wait();
    quit();
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    View* map = root->getView(VIEW_MAP);
    InterstitialBanner* interstitial = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            interstitial = static_cast<InterstitialBanner*>(
                map->getChildWithName(KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME)));
            return interstitial != nullptr;
        },
        600));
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

} // namespace
