// Every screen a player meets, walked once in each window shape over the generated bundle with every screen
// installed: the intro, the first level with its HUD, the pause screen, the result screen, the loading screen, the
// map on each pack's page with the unlock panel of a locked one, the store on both tabs, the settings with their
// sub-screens, and the cartoon screen. On each, every button the frame drew lies wholly on the screen and a touch at
// its drawn centre reaches it. BRIX_SCREENS_DIR=<dir> writes each checked frame there as <shape>-<screen>.png.

#include "tests/game/screens/root/ScreenShapes.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/Store.h"
#include "game/screens/cartoons/CartoonScreens.h"
#include "game/screens/game/GameController.h"
#include "game/screens/game/GameHud.h"
#include "game/screens/game/PauseScreen.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/MapOverlays.h"
#include "game/screens/mapoverlays/UnlockPanel.h"
#include "game/screens/promotion/PromotionScreens.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "game/screens/root/GameScreens.h"
#include "game/screens/settings/SettingsController.h"
#include "game/screens/store/StorePopup.h"
#include "game/screens/store/StoreScreens.h"
#include "game/world/state/GameState.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/MovieMgr.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/media/MovieController.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/View.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"
#include "tests/game/screens/promotion/BannerTestSupport.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using flowtest::WindowShape;

// The shipped configuration's store products, as the local purchase service lists them.
constexpr const char* kShapeWalkProducts = R"({"products": [
  {"id": "org.brixgame.brix.hints3", "title": "3 hints", "price": 0.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.hints10", "title": "10 hints", "price": 2.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.hints25", "title": "25 hints", "price": 4.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.dust100", "title": "100 stardust", "price": 0.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.dust550", "title": "550 stardust", "price": 4.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.dust1200", "title": "1200 stardust", "price": 9.99, "locale": "en_US", "currency": "USD", "symbol": "$"}
]})";

// The generated bundle, linked entry by entry into a folder of the test's own, with the store's products beside it.
std::string bundleWithProducts() {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("BRIX_HOME")) / "shape-bundle";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    for (const auto& entry : std::filesystem::directory_iterator(BRIX_REAL_BUNDLE)) {
        std::filesystem::create_symlink(entry.path(), dir / entry.path().filename(), error);
        if (error) {
            ADD_FAILURE() << "cannot link " << entry.path() << ": " << error.message();
            return "";
        }
    }
    if (!storetest::writeProducts(dir.string(), kShapeWalkProducts)) {
        ADD_FAILURE() << "cannot write the products";
        return "";
    }
    return dir.string();
}

class ScreenShapes : public settingstest::SettingsBundleFlow, public ::testing::WithParamInterface<WindowShape> {
protected:
    void SetUp() override {
        SettingsBundleFlow::SetUp();
        const std::string bundle = bundleWithProducts();
        ASSERT_FALSE(bundle.empty());
        ::setenv("BRIX_BUNDLE", bundle.c_str(), 1);
        ::unsetenv("BRIX_STORE_OUTCOME");
        installGameScreens();
        installMapOverlays();
        installStore();
        installPromotionScreens();
        installCartoonScreens();
        flowtest::switchStore(true);
        setScreen(GetParam().width, GetParam().height);
    }

    // Draws the frame it checks: every button drawn in it, under top, lies on the screen and takes a touch down at
    // its centre. The frame goes to BRIX_SCREENS_DIR when asked.
    void checkScreen(const std::string& screen, BaseElement* top) {
        SCOPED_TRACE(screen);
        ASSERT_NE(nullptr, top) << "no " << screen;
        flowtest::forgetDrawn(root);
        frame();
        if (const std::string folder = flowtest::screensFolder(); !folder.empty()) {
            brixtest::writeRgbaPng(folder + "/" + GetParam().name + "-" + screen + ".png", readScreen(),
                                   GetParam().width, GetParam().height);
        }
        std::vector<BaseElement*> buttons;
        flowtest::drawnButtons(top, buttons);
        const flowtest::ScreenBox box = flowtest::screenBox();
        for (BaseElement* b : buttons) {
            const std::string what = flowtest::describe(b);
            std::vector<Vector> corners;
            for (auto [fx, fy] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}) {
                corners.push_back(flowtest::drawnPoint(b, fx, fy));
            }
            if (flowtest::whollyOutside(box, corners)) {
                // Hidden behind a window edge on purpose (a curtain rolled up above the top).
                continue;
            }
            for (const Vector& corner : corners) {
                EXPECT_TRUE(box.holds(corner, 1))
                    << what << " has a corner off the screen at " << corner.x << ", " << corner.y;
            }
            const Vector centre = flowtest::drawnPoint(b, 0.5f, 0.5f);
            root->processTouchDown(centre.x, centre.y, 0);
            EXPECT_TRUE(flowtest::pressed(b))
                << what << " takes no touch at its centre " << centre.x << ", " << centre.y;
            root->processTouchCancel(centre.x, centre.y, 0);
            flowtest::unpress(b);
        }
        checked.push_back(screen);
    }
    // Runs until no view of the line from the root switches any more.
    void settle() {
        run(0.1f);
        runUntil(
            [&] {
                for (View* v = root; v; v = v->getActiveView()) {
                    if (v->getTransition() && v->getTransition()->inProgress()) {
                        return false;
                    }
                }
                return true;
            },
            600);
        run(0.1f);
    }
    GameController* game() { return dynamic_cast<GameController*>(root->getView(VIEW_GAME)); }

    std::vector<std::string> checked;
};

TEST_P(ScreenShapes, EveryButtonOfEveryScreenIsOnTheScreenAndTakesItsTouch) {
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    // Cached banners: the pause screen's promo strip and the result screen's curtain.
    bannertest::configureWithPictures(BANNER_TYPE_CURTAIN, "curtain", BANNER_LOCATION_PAUSE_MENU, "pause_menu",
                                      Vector(640, 300), {{7, 211, "Rope garden"}});
    bannertest::configureWithPictures(BANNER_TYPE_CURTAIN, "curtain", BANNER_LOCATION_BETWEEN_LEVELS, "between_levels",
                                      Vector(640, 700), {{8, 212, "Sky islands"}});
    // The intro movie plays over the first level.
    run(1.5f);
    checkScreen("intro", root->getView(VIEW_GAME));
    // Skipped, as a tap does: the level starts under it.
    MovieMgr* movies = KaF::Application::instance()->movieManager;
    ASSERT_TRUE(movies && movies->movieView);
    static_cast<MovieController*>(movies->movieView)->stop();
    ASSERT_TRUE(runUntil([&] { return game() && game()->scene && game()->scene->updateable; }, 2400))
        << "the first level does not start";
    run(1.0f);
    checkScreen("level", game());

    game()->onGameHudEvent(GameHud::PAUSE);
    run(1.0f);
    ASSERT_TRUE(game()->pauseScreen && game()->pauseScreen->isShown());
    checkScreen("pause", game()->pauseScreen);
    game()->onPauseScreenEvent(PauseScreen::RESUME);
    run(1.0f);

    GameState::instance()->collectedStars = 2;
    GameState::instance()->onWin();
    ASSERT_TRUE(runUntil([&] { return game() && game()->resultShown && game()->resultScreen; }, 600));
    // The stars, the rewards' flights, then the buttons' panel in place.
    run(8.0f);
    checkScreen("result", game()->resultScreen);
    {
        // The curtain's hook hangs clear of the stardust counter's digits.
        BaseElement* hook = flowtest::firstOfClass(game()->resultScreen, "HookButton");
        BaseElement* digits = game()->resultScreen->counter
                                  ? game()->resultScreen->counter->getChildWithName(KaString::createWithAscii("_text"))
                                  : nullptr;
        ASSERT_TRUE(hook && digits);
        // Neither is scaled or turned: their drawn places are screen places.
        EXPECT_TRUE(hook->drawX + hook->width < digits->drawX || hook->drawX > digits->drawX + digits->width)
            << "the hook at " << hook->drawX << " hangs over the digits at " << digits->drawX;
    }

    tapOn(game()->resultScreen->levelSelectButton);
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_LOADING); }, 600))
        << "no loading screen, on " << root->currentScreen() << " after " << activations.size();
    checkScreen("loading", root->getView(VIEW_LOADING));
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); })) << "no map";
    settle();
    auto* map = static_cast<MapView*>(root->getView(VIEW_MAP));
    run(1.0f);
    checkScreen("map-pack1", map);

    // The shipped catalogue, its products described by the local purchase service.
    Store::instance()->requestProductsData();
    run(0.1f);
    for (StorePopup::Tab tab : {StorePopup::HINTS, StorePopup::MONEY}) {
        MapHud::openStore(tab);
        run(1.5f);
        checkScreen(tab == StorePopup::HINTS ? "store-hints" : "store-stardust", StorePopup::current());
        // The store's window frame stands in the middle of the design area, whatever the window's shape.
        BaseElement* frame = StorePopup::current()->window ? StorePopup::current()->window->getChild(0) : nullptr;
        ASSERT_NE(nullptr, frame);
        EXPECT_NEAR(frame->drawX + frame->width / 2, ScreenSizeMgr::SCREEN.x / 2, 1);
        EXPECT_NEAR(frame->drawY + frame->height / 2, ScreenSizeMgr::SCREEN.y / 2, 1);
        tapOn(StorePopup::current()->closeButton);
        run(1.0f);
        ASSERT_EQ(nullptr, StorePopup::current());
    }

    // The thanks board after a purchase, over the map.
    Store::interface().showThanks(false);
    run(1.0f);
    BaseElement* thanks = map->getChildWithName(KaString::createWithAscii(StorePopup::kThanksName));
    checkScreen("thanks", thanks);
    ASSERT_TRUE(
        runUntil([&] { return !map->getChildWithName(KaString::createWithAscii(StorePopup::kThanksName)); }, 600));

    tapOn(map->hud->settingsButton);
    settle();
    View* shown = map->getActiveView();
    ASSERT_TRUE(shown && std::string(shown->className()) == "SettingsController");
    auto* settings = static_cast<SettingsController*>(shown);
    checkScreen("settings", settings);
    for (auto [view, name] : {std::pair{SettingsController::LANGUAGE_VIEW, "language"},
                              {SettingsController::PROGRESS_VIEW, "progress"},
                              {SettingsController::ABOUT_VIEW, "about"}}) {
        settings->showView(view);
        settle();
        checkScreen(std::string("settings-") + name, settings->getActiveView());
        EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
        settle();
    }
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    settle();

    for (int pack = 1; pack < 5; ++pack) {
        SCOPED_TRACE(pack);
        map->book->bookmarks[pack]->toggle();
        run(2.0f);
        const std::string page = "map-pack" + std::to_string(pack + 1);
        if (BaseElement* panel = map->getChildWithName(KaString::createWithAscii(UnlockPanel::kName))) {
            checkScreen(page + "-unlock", panel);
            panel->markedForRemoval = true;
            run(0.1f);
        }
        checkScreen(page, map);
    }

    root->loadView(VIEW_CARTOONS, nullptr, nullptr);
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_CARTOONS); }, 1200));
    run(1.0f);
    checkScreen("cartoons", root->getView(VIEW_CARTOONS));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenShapes, ::testing::ValuesIn(flowtest::kWindowShapes),
                         [](const ::testing::TestParamInfo<WindowShape>& info) {
                             return std::string("w") + std::to_string(info.param.width) + "h" +
                                    std::to_string(info.param.height);
                         });

} // namespace
