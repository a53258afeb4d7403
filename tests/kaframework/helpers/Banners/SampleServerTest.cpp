// The sample banner server of tools/banner-server, started on 127.0.0.1 as a person starts it by hand: its
// configuration and pictures fill every system the game registers, and its second answer announces no change.

#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"
#include "tests/kaframework/helpers/Banners/BannerTestSupport.h"
#include "tests/kaframework/helpers/Banners/SampleBannerServer.h"

#include <csignal>
#include <filesystem>
#include <string>

namespace {

using brixtest::BannerTest;

class SampleServerTest : public BannerTest {};

TEST_F(SampleServerTest, ItsConfigurationAndPicturesFillTheSystems) {
    brixtest::ChildProcess server;
    // The script is started with port 0, so its address is known only from the line it prints. An
    // empty answer means it did not start or printed something else, and the test stops here
    // before the environment points at nothing.
    const std::string address = brixtest::startSampleBannerServer(server);
    ASSERT_FALSE(address.empty());
    env.set("BRIX_BANNER_SERVICE", address.c_str());
    env.set("BRIX_OFFLINE", nullptr);

    BannerSystemManager* m = kaAlloc<BannerSystemManager>()->init();
    struct Row {
        int type;
        int location;
        size_t banners;
    };
    // One table drives both halves of the test: the loop below registers a system for each row,
    // and the later loop looks it up by the same type and location. A curtain between levels, for
    // example, must end with 2 banners, and the main menu's more games with 4.
    const Row rows[] = {
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_BETWEEN_LEVELS, 2},
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_PAUSE_MENU, 2},
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_MAP_POP_UP, 2},
        {BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_AFTER_LOAD, 2},
        {BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_BETWEEN_LEVELS, 2},
        {BANNER_TYPE_MORE_GAMES, BANNER_LOCATION_MAIN_MENU, 4},
    };
    for (const Row& r : rows) {
        BaseBannerSystem* s = nullptr;
        if (r.type == BANNER_TYPE_CURTAIN) {
            s = kaAlloc<CurtainBannerSystem>()->initWithLocation(r.location);
        } else if (r.type == BANNER_TYPE_INTERSTITIAL) {
            s = kaAlloc<InterstitialBannerSystem>()->initWithLocationCaps(r.location, {});
        } else {
            s = kaAlloc<MoreGamesBannerSystem>()->initWithLocation(r.location);
        }
        m->addBannerSystem(s);
        // The test gives up its own reference here. The lookups after the fetch go through the
        // manager, so they rely on the manager keeping the system.
        release(s);
    }
    m->fetchXml();
    // The fetch finishes through deliveries on this thread, so the test keeps delivering until the
    // manager is idle. The checks below would otherwise read systems that are still being filled.
    ASSERT_TRUE(brixtest::deliverUntil([&] { return !m->isBusy(); }));
    // Each picture was handed to the checking worker as it landed.
    BaseBanner::waitForPictureChecks();
    for (const Row& r : rows) {
        BaseBannerSystem* s = m->getBannerSystemWithTypeLocation(r.type, r.location);
        EXPECT_EQ(r.banners, static_cast<size_t>(s->banners->count())) << r.type << "/" << r.location;
        for (BaseBanner* b : *s->banners) {
            // This comes after the wait for the checking worker, because a picture may have landed
            // while its check was still to be done.
            EXPECT_TRUE(b->checkValid()) << "picture " << b->imageId;
        }
    }
    EXPECT_EQ(1, m->gameParameter(BannerConfiguration::SHOW_CROSS_PROMO_AFTER));
    EXPECT_TRUE(m->coppaAnswerReceived);
    // The hash comes back: no change, nothing fetched again.
    std::string cached;
    // The stored configuration is read before the second fetch, to be compared with the file after
    // it. Two failed reads would also compare equal, as two empty strings; the search for the hash
    // element below rules that out.
    KaNative::FileManager::readFile(KaNative::ApplicationFunctionality::internalPath(BannerSystemManager::CONFIG_FILE),
                                    cached);
    m->fetchXml();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return !m->isBusy(); }));
    std::string after;
    KaNative::FileManager::readFile(KaNative::ApplicationFunctionality::internalPath(BannerSystemManager::CONFIG_FILE),
                                    after);
    EXPECT_EQ(cached, after);
    EXPECT_NE(std::string::npos, cached.find("<hash>")) << "the server names its hash";
    release(m);
    server.kill(SIGTERM);
    server.wait();
}

// Writing the pictures is a tool's run of its own, beside a server that may hold the port: it takes none.
TEST_F(SampleServerTest, WritingItsPicturesTakesNoPort) {
    // The holder keeps its port taken while the script runs with that same number. A script that
    // tried to listen there would find the port in use, and one that sent a request there would
    // show in the count at the end.
    brixtest::LoopbackHttpServer holder;
    const std::string folder = brixtest::homePath("pictures");
    brixtest::ChildProcess painter;
    ASSERT_TRUE(painter.start("/usr/bin/python3",
                              {brixtest::fixturePath() + "/../../tools/banner-server/banner_server.py", "--port",
                               std::to_string(holder.port()), "--write-pictures", folder},
                              {}, true));
    painter.waitForLine("the end of its output");
    EXPECT_EQ(0, painter.wait()) << painter.output();
    // Each id names one file in the folder: 101 must give banner_101.png.
    for (int id : {101, 102, 201, 202, 301, 302, 303, 304}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/banner_" + std::to_string(id) + ".png")) << id;
    }
    EXPECT_EQ(0u, holder.requestCount());
}

} // namespace
