// The cartoon screen in the running game, headless over the test bundle: reached from the map like the cartoons
// stand does; offline it shows the offline picture at once; online its lists fill from the catalogue on a loopback
// server with tiles popping in one after another, pictures fetched only near the view and cached, "new" badges
// until a video was watched; a tap on a picture plays the episode, the switch and a collection tile open the
// other lists, and back leads to the map.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ViewIds.h"
#include "game/cartoons/VideoPlayer.h"
#include "game/cartoons/VideoPlayerImpl.h"
#include "game/screens/cartoons/CartoonScreens.h"
#include "game/screens/cartoons/PlayerController.h"
#include "game/screens/cartoons/PlaylistView.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/ToggleButton.h"
#include "tests/game/cartoons/CartoonTestSupport.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using brixtest::Answer;

std::vector<VideoElement*> tilesOf(EpisodeContainer* list) {
    std::vector<VideoElement*> tiles;
    for (int i = 0; list && list->box && i <= list->box->children->lastIndex; ++i) {
        if (BaseElement* child = list->box->children->items[i]) {
            tiles.push_back(static_cast<VideoElement*>(child));
        }
    }
    return tiles;
}

class CartoonFlow : public settingstest::SettingsBundleFlow {
protected:
    void SetUp() override {
        SettingsBundleFlow::SetUp();
        installCartoonScreens();
        env.set("BRIX_OFFLINE", nullptr);
        env.set("BRIX_BANNER_SERVICE", (server.baseUrl() + "/").c_str());
        server.route("/feeder/geo", Answer::text("de"));
        for (const char* event : {"pressed", "started", "shown", "exit"}) {
            events[event] = 0;
        }
        subscriptions.push_back(sharedEventBus().subscribe(std::function([this](Events::CartoonPressed e) {
            ++events["pressed"];
            lastPressed = e.cartoonId;
        })));
        subscriptions.push_back(sharedEventBus().subscribe(
            std::function([this](Events::CartoonScreenShown e) { shown.push_back(e.screen->getUtf8()); })));
        subscriptions.push_back(
            sharedEventBus().subscribe(std::function([this](Events::CartoonScreenExit) { ++events["exit"]; })));
    }
    // The video view a tap opened is closed and its downloads end before the game goes.
    void TearDown() override {
        subscriptions.clear();
        VideoPlayer::instance()->impl()->close();
        EXPECT_TRUE(brixtest::deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }));
        SettingsBundleFlow::TearDown();
    }
    // The map, then what the cartoons stand does when pressed: the cartoon screen once it has come.
    PlayerController* openCartoons() {
        if (!firstLevelWonThenMap()) {
            return nullptr;
        }
        run(0.3f);
        root->loadView(VIEW_CARTOONS, nullptr, nullptr);
        if (!runUntil([&] { return showing(VIEW_CARTOONS); }, 1200)) {
            ADD_FAILURE() << "the cartoon screen did not come";
            return nullptr;
        }
        View* view = root->getView(VIEW_CARTOONS);
        if (!view || std::string(view->className()) != "PlayerController") {
            ADD_FAILURE() << "not the cartoon screen";
            return nullptr;
        }
        return static_cast<PlayerController*>(view);
    }
    void serveCatalogue() {
        env.set("BRIX_VIDEO_SERVICE", (server.baseUrl() + "/").c_str());
        const std::string picture = server.baseUrl() + "/pictures/";
        server.route("/services/library",
                     Answer::text(brixtest::catalogueJson(
                         {{Playlist::FEATURED_ID,
                           {{1, "", picture + "1.png"}, {2, "", picture + "2.png"}, {3, "", picture + "3.png"}}},
                          {7, {{4}, {5}}, "Winter", picture + "7.png"}})));
        for (const char* name : {"1.png", "2.png", "3.png", "7.png"}) {
            server.route(std::string("/pictures/") + name, Answer::fixture("images/rgba8.png"));
        }
    }
    void tapOn(BaseElement* e) {
        MapViewFlow::tapOn(e);
        run(0.1f);
    }
    size_t picturesAsked() {
        size_t n = 0;
        for (const brixtest::Request& r : server.requests()) {
            n += r.path.rfind("/pictures/", 0) == 0;
        }
        return n;
    }

    brixtest::EnvGuard env;
    brixtest::LoopbackHttpServer server;
    std::map<std::string, int> events;
    std::vector<std::string> shown;
    long long lastPressed = 0;
    std::vector<SubscriptionHandle> subscriptions;
};

TEST_F(CartoonFlow, OfflineTheListsShowTheOfflinePictureAtOnceAndBackLeadsToTheMap) {
    env.set("BRIX_VIDEO_SERVICE", nullptr);
    PlayerController* screen = openCartoons();
    ASSERT_NE(nullptr, screen);
    EXPECT_TRUE(screen->featured->offline);
    EXPECT_TRUE(screen->collections->offline);
    run(1.0f);
    EXPECT_TRUE(tilesOf(screen->featured).empty());
    EXPECT_EQ(std::vector<std::string>{"featured"}, shown);
    for (const brixtest::Request& r : server.requests()) {
        EXPECT_EQ(std::string::npos, r.path.find("services")) << r.path;
    }
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    EXPECT_TRUE(runUntil([&] { return showing(VIEW_MAP); }, 1200));
    EXPECT_EQ(1, events["exit"]);
    EXPECT_EQ(nullptr, VideoPlayer::instance()->listener);
}

// The same screen over the generated bundle's own art.
class CartoonArt : public CartoonFlow {
protected:
    void SetUp() override {
        CartoonFlow::SetUp();
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    }
};

// The switch over the lists: the knob under the chosen caption carries it, the other caption beside it; the
// episodes' tiles with their pictures and badges.
TEST_F(CartoonArt, TheFeaturedListUnderItsSwitch) {
    serveCatalogue();
    PlayerController* screen = openCartoons();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(brixtest::deliverUntil([&] { return tilesOf(screen->featured).size() == 3; }));
    std::vector<VideoElement*> tiles = tilesOf(screen->featured);
    ASSERT_TRUE(runUntil(
        [&] {
            brixtest::deliverUntil([] { return true; }, 0.05);
            return tiles[0]->pictureLoaded && tiles[1]->pictureLoaded && tiles[2]->pictureLoaded;
        },
        600));
    run(1.0f);
    EXPECT_TRUE(regionMatches("cartoons/featured-art", 0, 0, 320, 480, 24, 300));
}

TEST_F(CartoonFlow, TilesPopInFetchTheirPicturesNearTheViewAndATapPlaysTheEpisode) {
    serveCatalogue();
    PlayerController* screen = openCartoons();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(brixtest::deliverUntil([&] { return tilesOf(screen->featured).size() == 3; }));
    std::vector<VideoElement*> tiles = tilesOf(screen->featured);
    EXPECT_EQ(Playlist::FEATURED_ID, screen->featured->playlistId);
    ASSERT_EQ(1u, tilesOf(screen->collections).size());
    // Every unwatched episode carries its badge; the collection tile counts its two videos.
    for (VideoElement* tile : tiles) {
        EXPECT_NE(nullptr, static_cast<VideoEpisodeElement*>(tile)->badge);
    }
    // The tiles are near the view: their pictures are asked for once they were near it long enough.
    EXPECT_EQ(0u, picturesAsked());
    ASSERT_TRUE(runUntil(
        [&] {
            brixtest::deliverUntil([] { return true; }, 0.05);
            return tiles[0]->pictureLoaded && tiles[1]->pictureLoaded && tiles[2]->pictureLoaded;
        },
        600));
    EXPECT_TRUE(tiles[0]->visible);
    EXPECT_TRUE(std::filesystem::exists(KaNative::ApplicationFunctionality::internalPath("video_episodeimage_1")));

    EXPECT_EQ(3u, picturesAsked());
    tapOn(tiles[1]->pictureButton);
    EXPECT_EQ(1, events["pressed"]);
    EXPECT_EQ(2, lastPressed);
    EXPECT_EQ(nullptr, static_cast<VideoEpisodeElement*>(tiles[1])->badge);

    // The player reports the start: the tile of the watched video loses its badge for good.
    VideoPlayer::instance()->onVideoStarted(3);
    run(0.1f);
    EXPECT_EQ(nullptr, static_cast<VideoEpisodeElement*>(tiles[2])->badge);
    EXPECT_TRUE(screen->videoWatched);
    EXPECT_EQ(3, screen->lastStartedVideoId);
}

// A catalogue answer of 99 featured lists of 500 videos each (a fuzz seed): the episode list builds at most its
// bound of tiles, says so once, and the screen keeps running.
TEST_F(CartoonFlow, AHugeCatalogueBuildsABoundedList) {
    std::ifstream in(std::string(BRIX_CRAFTED_ANSWERS) + "/many_tiles.json", std::ios::binary);
    const std::string answer{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(answer.size(), 100000u);
    env.set("BRIX_VIDEO_SERVICE", (server.baseUrl() + "/").c_str());
    server.route("/services/library", Answer::text(answer));
    brixtest::LogCapture log;
    PlayerController* screen = openCartoons();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(brixtest::deliverUntil([&] { return !VideoPlayer::instance()->playlists.empty(); }));
    run(0.5f);
    EXPECT_EQ(static_cast<size_t>(EpisodeContainer::kMaxTiles), tilesOf(screen->featured).size());
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.find("more than 200 tiles") != std::string::npos;
              }));
}

TEST_F(CartoonFlow, TheSwitchShowsTheCollectionsAndACollectionOpensItsOwnScreen) {
    serveCatalogue();
    PlayerController* screen = openCartoons();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(brixtest::deliverUntil([&] { return tilesOf(screen->collections).size() == 1; }));
    screen->listSwitch->setState(1);
    run(0.1f);
    EXPECT_FALSE(screen->featured->visible);
    EXPECT_TRUE(screen->collections->visible);
    EXPECT_EQ((std::vector<std::string>{"featured", "collections"}), shown);
    VideoElement* collection = tilesOf(screen->collections)[0];
    collection->onPressed();
    EXPECT_TRUE(runUntil([&] { return screen->getView(PlayerController::PLAYLIST_VIEW) != nullptr; }, 10));
    auto* playlistView = static_cast<PlaylistView*>(screen->getView(PlayerController::PLAYLIST_VIEW));
    ASSERT_NE(nullptr, playlistView);
    EXPECT_EQ(7, playlistView->playlist.id);
    EXPECT_EQ(2u, tilesOf(playlistView->episodes).size());
    // An episode of the collection arrives at the cartoon screen with the collection's list.
    static_cast<VideoEpisodeElement*>(tilesOf(playlistView->episodes)[1])->onPressed();
    EXPECT_EQ(5, lastPressed);
    run(1.0f);
    playlistView->deactivate();
    EXPECT_TRUE(runUntil([&] { return screen->getView(PlayerController::PLAYLIST_VIEW) == nullptr; }, 600));
}

TEST_F(CartoonFlow, AfterBackTapsOnEpisodesDoNothing) {
    serveCatalogue();
    PlayerController* screen = openCartoons();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(brixtest::deliverUntil([&] { return tilesOf(screen->featured).size() == 3; }));
    // The test bundle's iris switches at once: the screen is kept for the tap that comes during the switch.
    VideoEpisodeElement* tile = static_cast<VideoEpisodeElement*>(tilesOf(screen->featured)[0]);
    retain(screen);
    retain(tile);
    screen->onBackPressed();
    tile->onPressed();
    EXPECT_EQ(0, events["pressed"]);
    EXPECT_EQ(1, events["exit"]);
    release(tile);
    release(screen);
    EXPECT_TRUE(runUntil([&] { return showing(VIEW_MAP); }, 1200));
}

} // namespace
