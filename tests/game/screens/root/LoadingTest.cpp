// The loading screens and the startup screen over the test bundle: the progress runs up at least 1.8 points a
// frame and a switch that finds everything loaded still ends; a screen's pictures are ready at its first frame; back
// does nothing while loading; the game's music is one track (the boss track on a boss level); a restore never shows 100
// before its last texture; the splash keeps its minimum time after the bar is full.

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/root/LoadingControllers.h"
#include "game/screens/root/LoadingView.h"
#include "game/screens/root/StandInScreens.h"
#include "game/screens/root/StartupController.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/game/screens/root/ScreenFlowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace flowtest;

namespace {

using Root = BrixRootController;

class Loading : public ScreenFlow {
protected:
    // A launch that reaches the first level, then the map.
    void reachMap() {
        launch();
        ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
        tapCentre();
        ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    }
    LoadingView* loader() { return static_cast<LoadingView*>(root->loadingController->loadingView); }
};

TEST_F(Loading, ASwitchThatFindsEverythingLoadedStillRunsTheBarUpAndEnds) {
    reachMap();
    Pyx2View* map = ViewFactory::createMapView();
    root->loadView(-1, nullptr, map);
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_LOADING); }));

    std::vector<float> shown;
    ASSERT_TRUE(runUntil([&] {
        shown.push_back(loader()->shownPercent);
        return showing(VIEW_MAP);
    }));
    EXPECT_EQ(root->getView(VIEW_MAP), map);
    // The bar rose from 0 in steps of at least 1.8 until it reached 100; only then the map came.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_LT(shown.front(), 50.0f);
    float last = -1;
    for (float p : shown) {
        // It waits while the target pre-loads; each rise is a step of at least 1.8.
        if (last >= 0 && last < 100 && p != last) {
            EXPECT_GE(p - last, LoadingView::kMinimumStep - 1e-3f);
        }
        last = p;
    }
    EXPECT_GE(last, 100.0f);
    EXPECT_TRUE(loader()->animationEnded);
}

// A switch asked while another runs waits for its transition to end, then takes the loading screen over: the
// screen that gave up its place is never shown. Back does nothing while loading.
TEST_F(Loading, ASecondSwitchWaitsForTheFirstsTransitionAndBackDoesNothingWhileLoading) {
    reachMap();
    Pyx2View* game = ViewFactory::createGameView();
    Pyx2View* map = ViewFactory::createMapView();
    retain(map);
    root->loadView(-1, nullptr, game);
    root->loadView(-1, nullptr, map);
    EXPECT_EQ(root->loadingController->getTarget(), game);
    EXPECT_EQ(root->pendingLoads(), 1u);
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_LOADING); }));
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    frame();
    EXPECT_EQ(root->currentScreen(), VIEW_LOADING);
    EXPECT_EQ(root->pendingLoads(), 0u);
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    EXPECT_EQ(root->getView(VIEW_MAP), map);
    EXPECT_EQ(root->getView(VIEW_GAME), nullptr);
    release(map);
}

// The next level's short switch asked while another switch runs waits for it too, then goes through the simple
// loading screen to its target.
TEST_F(Loading, TheNextLevelsShortSwitchWaitsForARunningSwitch) {
    reachMap();
    Pyx2View* first = ViewFactory::createGameView();
    Pyx2View* next = ViewFactory::createMapView();
    retain(next);
    root->loadView(-1, nullptr, first);
    root->showSimpleLoading(next);
    EXPECT_EQ(root->loadingController->getTarget(), first);
    EXPECT_EQ(root->pendingLoads(), 1u);
    // The screens in the order they came: the loading screen's switch ends, then the short one takes over.
    std::vector<int> seen;
    ASSERT_TRUE(runUntil([&] {
        if (seen.empty() || seen.back() != root->currentScreen()) {
            seen.push_back(root->currentScreen());
        }
        return seen.back() == VIEW_MAP && seen.size() > 1 && showing(VIEW_MAP);
    }));
    EXPECT_EQ(seen, (std::vector<int>{VIEW_MAP, VIEW_LOADING, VIEW_SIMPLE_LOADING, VIEW_MAP}));
    EXPECT_EQ(root->pendingLoads(), 0u);
    EXPECT_EQ(root->getView(VIEW_MAP), next);
    EXPECT_EQ(root->getView(VIEW_GAME), nullptr);
    release(next);
}

TEST_F(Loading, TheGameByIdLoadsOneTrackOfMusicAndTheBossTrackOnABossLevel) {
    reachMap();
    GamePacks::queued().clear();
    // Pack 0's last level is its boss.
    Preferences::instance->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_PACK, false);
    Preferences::instance->setIntForKey(14, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    root->addViewWithID(StandInGameView::create(), VIEW_GAME);
    root->loadView(VIEW_GAME, nullptr, nullptr);
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    EXPECT_EQ(Preferences::instance->getIntForKey(Pyx2Preferences::PREFS_GAME_MUSIC), GamePacks::BOSS_MUSIC);
    EXPECT_EQ(GamePacks::queued().count(PACK_OPTIONAL_GAME_MUSIC), 1u);
    ResourceMgr* manager = KaF::Application::instance()->resourceManager;
    EXPECT_TRUE(manager->hasResource(GamePacks::BOSS_MUSIC));
    for (int track : GamePacks::GAME_MUSIC) {
        EXPECT_FALSE(manager->hasResource(track)) << track;
    }
}

// The stand-in map with elements a test adds to its tree, each time the tree is built.
class MapWithPictures : public StandInMapView {
public:
    void startPostLoading() override {
        StandInMapView::startPostLoading();
        addExtras();
    }
    void onActivated() override {
        StandInMapView::onActivated();
        addExtras();
    }
    std::vector<utility::shared<BaseElement>> extras;

private:
    void addExtras() {
        for (const utility::shared<BaseElement>& e : extras) {
            addChild(e.get());
        }
    }
};

// A screen's pictures come ready while the loading screen shows: those its tree draws with, even those that gave
// their pixels back while they waited, are decoded again off the frame's thread and uploaded before the screen takes
// over, so that its first frame neither decodes nor uploads. Those it loaded but does not draw (a hidden popup's) are
// not sent: they wait for their own first draw.
TEST_F(Loading, AScreensPicturesAreReadyAtItsFirstFrameAndNeverDecodedOnTheFrame) {
    reachMap();
    MapWithPictures* next = autorelease(kaAlloc<MapWithPictures>());
    next->init();
    next->viewId = VIEW_MAP;
    next->packs = StandInMapView::create()->packs;
    root->loadView(-1, nullptr, next);
    LoadingLogic& logic = root->loadingController->logic;
    ASSERT_TRUE(runUntil([&] { return logic.target && logic.state == LoadingLogic::LOADING; }));
    ResourceMgr* manager = KaF::Application::instance()->resourceManager;
    ASSERT_TRUE(manager->isAllLoaded()) << "each frame waits for the loading thread";
    // Everything the map loaded gives its pixels back now, as after a long wait.
    ASSERT_GT(Texture2D::parkIdlePixels(0, -1), 0u);
    const int decodesBefore = Texture2D::mainThreadFileLoads();

    // Two of the map's pictures from files of their own: one in an element of its tree, one in a hidden element.
    Pyx2View* map = logic.target.get();
    std::vector<Texture2D*> pages;
    for (int id : map->requiredResources().resources) {
        if (manager->getResourceEntry(id, RESOLUTION_ANY).type != RES_TYPE_IMAGE || !manager->hasResource(id)) {
            continue;
        }
        auto* texture = static_cast<Texture2D*>(manager->getResource(id));
        Texture2D* page = texture->sharedPage() ? texture->sharedPage() : texture;
        if (std::find(pages.begin(), pages.end(), page) == pages.end() && !page->isUploaded()) {
            pages.push_back(page);
        }
    }
    ASSERT_GE(pages.size(), 2u);
    Texture2D* drawn = pages[0];
    Texture2D* hidden = pages[1];
    Image* popup = Image::create(hidden);
    popup->visible = false;
    next->extras = {utility::shared<BaseElement>(Image::create(drawn)), utility::shared<BaseElement>(popup)};

    bool drawnReady = false;
    bool hiddenSent = true;
    std::vector<unsigned> drawsAtHandOver;
    auto handOver = logic.completion;
    logic.completion = [&](Pyx2View* screen) {
        drawnReady = drawn->isUploaded();
        hiddenSent = hidden->isUploaded();
        for (Texture2D* page : pages) {
            // A picture ready at the hand-over counts as undrawn since whatever it drew.
            drawsAtHandOver.push_back(page->isUploaded() ? ~0u : page->drawRequests);
        }
        handOver(screen);
    };
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    frame();
    EXPECT_TRUE(drawnReady) << "uploaded when the map takes over";
    EXPECT_FALSE(hiddenSent) << "a picture the first frame does not draw is not sent";
    EXPECT_GT(drawn->drawRequests, 0u);
    EXPECT_EQ(hidden->drawRequests, 0u);
    // No picture that was not ready when the map took over has been drawn since.
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(drawsAtHandOver[i] == ~0u || pages[i]->drawRequests == drawsAtHandOver[i])
            << "a picture left for the map's frames";
    }
    EXPECT_EQ(Texture2D::mainThreadFileLoads(), decodesBefore) << "no picture decoded on the frame's thread";
}

TEST_F(Loading, ARestoreNeverShows100BeforeItsLastTexture) {
    reachMap();
    RestoreLoadingController* restore = RestoreLoadingController::allocAndAutorelease();
    retain(restore);
    restore->initWithParent(nullptr);
    restore->onActivated();
    ASSERT_GT(restore->texturesTotal, 2);
    int previous = 0;
    int frames = 0;
    while (!restore->finished && frames < 10000) {
        const int p = restore->getPercentLoaded();
        EXPECT_LT(p, 100);
        EXPECT_GE(p, previous);
        previous = p;
        restore->loadNext();
        ++frames;
    }
    EXPECT_TRUE(restore->finished);
    EXPECT_EQ(restore->getPercentLoaded(), 100);
    EXPECT_LE(frames, restore->texturesTotal + 1);
    release(restore);
}

TEST_F(Loading, TheSplashStaysLongerInTheFirstSessionBeforeTheConfiguration) {
    struct Case {
        const char* session;
        float minimum;
    };
    const Case cases[] = {{"first", StartupController::kFirstSessionSplash}, {"second", StartupController::kSplash}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        launch();
        frame();
        auto* startup = static_cast<StartupController*>(root->getView(VIEW_STARTUP));
        ASSERT_NE(startup, nullptr);
        retain(startup);
        // Offline the bundle's configuration is applied at launch: here the service has not answered yet.
        Configuration::instance()->loaded = false;
        ASSERT_TRUE(runUntil([&] { return startup->progressImage == nullptr; }));
        EXPECT_NEAR(startup->timeAtFullProgress, c.minimum, 1.5f * kFrame);
        ASSERT_TRUE(runUntil([&] { return root->currentScreen() != VIEW_STARTUP; }));
        // Without the remote configuration the bundle's (or the cache's) is applied when the screen ends.
        EXPECT_TRUE(Configuration::instance()->loaded);
        release(startup);
        quit();
    }
}

} // namespace
