// The cartoon screen in the running game, headless over the test bundle: reached from the map like the cartoons
// stand does; offline it shows the offline picture at once; online its lists fill from the catalogue on a loopback
// server with tiles popping in one after another, pictures fetched only near the view and cached, "new" badges
// until a video was watched; a tap on a picture plays the episode, the switch and a collection tile open the
// other lists, and back leads to the map.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/General/ViewIds.h"
#include "game/cartoons/VideoPlayer.h"
#include "game/cartoons/VideoPlayerImpl.h"
#include "game/screens/cartoons/CartoonScreens.h"
#include "game/screens/cartoons/PlayerController.h"
#include "game/screens/cartoons/PlaylistView.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapResourcePack.h"
#include "game/screens/map/MapView.h"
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
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    // The map, then what the cartoons stand does when pressed: the cartoon screen once it has come. Until holds
    // (delivering the main thread's queue) before the stand is pressed.
    PlayerController* openCartoons(const std::function<bool()>& until = {}) {
        if (!firstLevelWonThenMap()) {
            return nullptr;
        }
        run(0.3f);
        if (until && !brixtest::deliverUntil(until)) {
            ADD_FAILURE() << "the map waited in vain";
            return nullptr;
        }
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
    // The catalogue's answers: by default the playlists at once; holdPlaylists keeps them back until releaseHeld,
    // sponsored gives the first episode a sponsor and holds the bumper search back instead.
    void serveCatalogue(bool holdPlaylists = false, bool sponsored = false) {
        env.set("BRIX_VIDEO_SERVICE", (server.baseUrl() + "/").c_str());
        const std::string picture = server.baseUrl() + "/pictures/";
        Answer playlists = Answer::text(brixtest::catalogueJson({{Playlist::FEATURED_ID,
                                                                  {{1, sponsored ? "acme" : "", picture + "1.png"},
                                                                   {2, "", picture + "2.png"},
                                                                   {3, "", picture + "3.png"}}},
                                                                 {7, {{4}, {5}}, "Winter", picture + "7.png"}}));
        playlists.hold = holdPlaylists;
        Answer bumpers = Answer::text(brixtest::bumpersJson({{900, "acme_DE"}}));
        bumpers.hold = true;
        server.routeSequence("/services/library", {playlists, bumpers, playlists});
        for (const char* name : {"1.png", "2.png", "3.png", "7.png"}) {
            server.route(std::string("/pictures/") + name, Answer::fixture("images/rgba8.png"));
        }
    }
    void tapOn(BaseElement* e) {
        MapViewFlow::tapOn(e);
        run(0.1f);
    }
    // The catalogue's queries that reached the server: of the playlists, and of either kind.
    size_t libraryRequests() {
        size_t n = 0;
        for (const brixtest::Request& r : server.requests()) {
            n += r.path == "/services/library";
        }
        return n;
    }
    size_t playlistQueries() {
        size_t n = 0;
        for (const brixtest::Request& r : server.requests()) {
            n += r.query.find("command=find_all_playlists") != std::string::npos;
        }
        return n;
    }
    // Frames until every tile of the lists holds its picture: no picture is still on its way when the game goes.
    bool picturesArrive(std::vector<EpisodeContainer*> lists) {
        return runUntilDelivered([&] {
            for (EpisodeContainer* list : lists) {
                for (VideoElement* tile : tilesOf(list)) {
                    if (!tile->pictureLoaded) {
                        return false;
                    }
                }
            }
            return true;
        });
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
    ASSERT_TRUE(runUntilDelivered(
        [&] { return tiles[0]->pictureLoaded && tiles[1]->pictureLoaded && tiles[2]->pictureLoaded; }));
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
    ASSERT_TRUE(runUntilDelivered(
        [&] { return tiles[0]->pictureLoaded && tiles[1]->pictureLoaded && tiles[2]->pictureLoaded; }));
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

// The back key on a collection's screen leads back to the cartoon screen, as the collection's back button does;
// on the cartoon screen itself it leads to the map.
TEST_F(CartoonFlow, BackOnACollectionClosesItAndBackAgainLeadsToTheMap) {
    serveCatalogue();
    PlayerController* screen = openCartoons();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(brixtest::deliverUntil([&] { return tilesOf(screen->collections).size() == 1; }));
    screen->listSwitch->setState(1);
    tilesOf(screen->collections)[0]->onPressed();
    ASSERT_TRUE(runUntil([&] { return screen->getActiveView() != nullptr; }, 600));
    run(1.0f);
    // Kept for the checks, should the key leave the screen.
    retain(screen);
    EXPECT_TRUE(facade.onHardwareBackButtonPressed());
    EXPECT_TRUE(runUntil([&] { return screen->getView(PlayerController::PLAYLIST_VIEW) == nullptr; }, 600));
    EXPECT_TRUE(showing(VIEW_CARTOONS));
    EXPECT_EQ(0, events["exit"]);
    release(screen);
    EXPECT_TRUE(facade.onHardwareBackButtonPressed());
    EXPECT_TRUE(runUntil([&] { return showing(VIEW_MAP); }, 1200));
    EXPECT_EQ(1, events["exit"]);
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

// Playlists that come long after the screen opened (the list has popped in, empty): their tiles pop in as they come,
// without the switch being moved.
TEST_F(CartoonFlow, TilesThatComeLatePopInAsTheyCome) {
    serveCatalogue(true);
    PlayerController* screen = openCartoons();
    ASSERT_NE(nullptr, screen);
    ASSERT_TRUE(brixtest::deliverUntil([&] { return libraryRequests() == 1; }));
    run(1.0f);
    ASSERT_EQ(0.0f, screen->featured->pendingAppearance) << "the list has popped in";
    ASSERT_TRUE(tilesOf(screen->featured).empty());
    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return tilesOf(screen->featured).size() == 3; }));
    run(1.0f);
    for (VideoElement* tile : tilesOf(screen->featured)) {
        EXPECT_TRUE(tile->visible);
        EXPECT_FLOAT_EQ(1.0f, tile->color.a);
        EXPECT_FLOAT_EQ(1.0f, tile->scaleX);
    }
    // The collections list, hidden meanwhile, pops its tile in when it is shown.
    ASSERT_EQ(1u, tilesOf(screen->collections).size());
    EXPECT_FALSE(tilesOf(screen->collections)[0]->visible);
    screen->listSwitch->setState(1);
    run(1.0f);
    EXPECT_TRUE(tilesOf(screen->collections)[0]->visible);
    EXPECT_FLOAT_EQ(1.0f, tilesOf(screen->collections)[0]->color.a);
    EXPECT_TRUE(picturesArrive({screen->collections}));
}

// The screen opened while the bumper search of the start's answer still runs asks for no second answer: every
// episode shows once.
TEST_F(CartoonFlow, OpeningDuringTheBumperSearchShowsEveryEpisodeOnce) {
    serveCatalogue(false, true);
    PlayerController* screen =
        openCartoons([&] { return VideoPlayer::instance()->bumperSearchInFlight && libraryRequests() == 2; });
    ASSERT_NE(nullptr, screen);
    run(0.5f);
    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([] { return !VideoPlayer::instance()->bumperSearchInFlight; }));
    EXPECT_TRUE(brixtest::deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }));
    run(0.5f);
    EXPECT_EQ(1u, playlistQueries());
    EXPECT_EQ(3u, tilesOf(screen->featured).size());
    EXPECT_EQ(1u, tilesOf(screen->collections).size());
    EXPECT_TRUE(VideoPlayer::instance()->isBumper(900));
    EXPECT_TRUE(picturesArrive({screen->featured}));
}

// The way in as a player takes it, over the generated bundle's own map: on the pages of packs 1 to 3 the cartoons
// stand is drawn where its quad puts it on the page (the pixels there change when it is hidden), and a tap there,
// through the root's touch handling, opens the cartoon screen; back leads to the map again. A tall and a wide
// window.
struct WindowSize {
    int width;
    int height;
};

class CartoonStand : public CartoonArt, public testing::WithParamInterface<WindowSize> {
protected:
    // The stand on the map's page: the element tree whose part is "cartoons_base" (found at any depth), or null.
    static BaseElement* standOn(MapView* map) {
        BaseElement* part = map->book->base->getChildWithName(KaString::createWithAscii("cartoons_base"));
        return part ? part->parent : nullptr;
    }
    // Where the pack's cartoons quad lies on the screen (design units), as the page of the map was last drawn.
    static Vector quadOnScreen(MapView* map, int pack, BaseElement* stand) {
        const MapResourcePack* record = MapResourceManager::resourcePack(static_cast<LevelPack>(pack));
        const Vector q =
            getRelativeQuadOffsetEx(BookBase::REFERENCE_QUAD, TOP | LEFT, record->cartoonsQuad, HCENTER | VCENTER);
        // The stand and the page's layer are drawn in one frame of reference: the stand's saved transform maps it.
        const BaseElement* layer = map->book->base->layer;
        const Vector p(layer->drawX + q.x, layer->drawY + q.y);
        const Matrix3x3& m = stand->touchMatrix;
        return Vector(m.m[0] * p.x + m.m[3] * p.y + m.m[6], m.m[1] * p.x + m.m[4] * p.y + m.m[7]);
    }
    // Points around a place on the screen (design units) whose pixels change when the stand is hidden.
    int pointsDrawnBy(BaseElement* stand, Vector centre) {
        const float reach = stand->width * std::fabs(stand->touchMatrix.m[0]) * 0.15f;
        std::vector<brixtest::Pixel> shown;
        std::vector<Vector> points;
        for (int i = -2; i <= 2; ++i) {
            for (int j = -2; j <= 2; ++j) {
                points.push_back(
                    Vector(centre.x + reach * static_cast<float>(i), centre.y + reach * static_cast<float>(j)));
                shown.push_back(designPixel(points.back().x, points.back().y));
            }
        }
        stand->visible = false;
        frame();
        int changed = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const brixtest::Pixel hidden = designPixel(points[k].x, points[k].y);
            changed +=
                std::abs(hidden.r - shown[k].r) + std::abs(hidden.g - shown[k].g) + std::abs(hidden.b - shown[k].b) >
                30;
        }
        stand->visible = true;
        frame();
        return changed;
    }
};

TEST_P(CartoonStand, ATapOnTheStandWhereItsQuadPutsItOpensTheCartoonScreen) {
    env.set("BRIX_VIDEO_SERVICE", nullptr);
    setScreen(GetParam().width, GetParam().height);
    ASSERT_NE(nullptr, firstLevelWonThenMap());
    for (int pack = 1; pack <= 3; ++pack) {
        SCOPED_TRACE(testing::Message() << "pack " << pack);
        StateHelper::setPackStatus(pack, StateHelper::PACK_OPEN);
        auto* map = static_cast<MapView*>(root->getView(VIEW_MAP));
        ASSERT_NE(nullptr, map);
        // The page of the pack, its stand's quad scrolled into the middle of the view.
        map->book->bookmarks.at(static_cast<size_t>(pack))->toggle();
        ASSERT_TRUE(runUntil([&] { return map->book->currentPack == pack && standOn(map); }, 600));
        run(2.0f);
        const MapResourcePack* record = MapResourceManager::resourcePack(static_cast<LevelPack>(pack));
        map->setScrollOffset(map->centringOffset(
            getRelativeQuadOffsetEx(BookBase::REFERENCE_QUAD, TOP | LEFT, record->cartoonsQuad, HCENTER | VCENTER).x));
        run(0.2f);
        BaseElement* stand = standOn(map);
        ASSERT_NE(nullptr, stand);
        const Vector p = quadOnScreen(map, pack, stand);
        EXPECT_GE(pointsDrawnBy(stand, p), 10) << "the stand is drawn at " << p.x << ", " << p.y;
        tap(p.x, p.y);
        ASSERT_TRUE(runUntil([&] { return showing(VIEW_CARTOONS); }, 1200)) << "a tap at " << p.x << ", " << p.y;
        EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
        ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }, 1200));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, CartoonStand, testing::Values(WindowSize{480, 720}, WindowSize{1280, 720}),
                         [](const testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
