// Every screen a player meets, walked once in each window shape over the generated bundle with every screen installed:
// the age question of a first start, the intro, the first level with its HUD and the house interstitial over it, the
// pause screen, the result screen (whose curtain, pulled down, the back key rolls up), the loading screen, the map on
// each pack's page with the unlock panel of a locked one, the interstitial over the map after it loads, the more-games
// shelf, the store on both tabs, its energy and ad-removal offers, the settings with their sub-screens (the cloud's
// question and the message of a link that cannot open among them), the question to leave, and the cartoon screen with
// an episode playing. On each, every button the frame drew lies wholly on the screen and a touch at its drawn centre
// reaches it. Each popup and menu screen is also seen in a window made another shape while it is open (in the tapping
// shapes also the sponsor's chest, the cross-promotion and a cartoon collection): whole, centred, its buttons where
// they are drawn, and over the whole window (dimming it to its edges, or covering it). In a narrow, a wide and a very
// tall window every screen is also played, from a table of screens and how each is shown again: the HUD, the pause and
// result screens, the map's page (levels, bookmarks, corners, the sponsor's chest, the cross-promotion stand), its side
// panel, the unlock panel, the store's tabs, the energy, ad-removal, chest, cross-promotion and leave popups, the
// settings with their sub-screens and the cartoon screen. Each button is tapped as a player taps it, down and up at its
// drawn centre through the window's input, and the player must see something follow: what it opens draws on the screen
// (the same moment drawn with and without it), or a screen, a toggle, a tab, a page or a banner changes, or a link goes
// out, or else the screen's pixels change; a call or an event alone counts for nothing. Escape closes whatever a tap
// opened, and each popup.
// Most frames are drawn for where things go alone (no pixels); the pixels are drawn where a check reads them.
// BRIX_SCREENS_DIR=<dir> writes each checked frame there as <shape>-<screen>.png; BRIX_WALK_TRACE=1 names each tap.

#include "tests/game/screens/root/ScreenShapes.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/Store.h"
#include "game/ads/Pyx3InterstitialSystem.h"
#include "game/cartoons/VideoPlayer.h"
#include "game/cartoons/VideoPlayerImpl.h"
#include "game/cartoons/VideoPlayerView.h"
#include "game/promotion/MapCrossPromo.h"
#include "game/promotion/PromoBanner.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/resources/SceneConstants.h"
#include "game/screens/cartoons/CartoonScreens.h"
#include "game/screens/cartoons/EpisodeContainer.h"
#include "game/screens/cartoons/PlayerController.h"
#include "game/screens/cartoons/PlaylistView.h"
#include "game/screens/cartoons/VideoElement.h"
#include "game/screens/game/GameController.h"
#include "game/screens/game/GameHud.h"
#include "game/screens/game/PauseScreen.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapInterstitial.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/MapOverlays.h"
#include "game/screens/mapoverlays/UnlockPanel.h"
#include "game/screens/promotion/PromotionScreens.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "game/screens/root/CoppaController.h"
#include "game/screens/root/GameScreens.h"
#include "game/screens/root/ViewFactory.h"
#include "game/screens/settings/SettingsController.h"
#include "game/screens/settings/SettingsSubScreens.h"
#include "game/screens/store/StorePopup.h"
#include "game/screens/store/StoreScreens.h"
#include "game/world/state/GameState.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/MovieMgr.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "kaframework/media/MovieController.h"
#include "kaframework/media/MoviePlayer.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/View.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "kaframework/widgets/Rollbar.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "kaframework/widgets/ToggleButton.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"
#include "tests/game/cartoons/CartoonTestSupport.h"
#include "tests/game/screens/promotion/BannerTestSupport.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using flowtest::WindowShape;

// The store's sales run at this time, so that their countdowns read the same in every run.
constexpr int64_t kSaleNow = 1800000000;
// Longer than a scroll container's wait before it passes a touch down to what it holds.
constexpr float kScrollTouchWait = 0.3f;
// Seconds of the wall clock the local purchase service is given to answer.
constexpr double kPurchaseWait = 10;
// More taps than any screen has buttons.
constexpr int kMostTaps = 40;
// More drags than any screen's lists need to bring every button into view.
constexpr int kMostDrags = 24;
// Longer than a framed popup's way out.
constexpr float kPopupHide = 0.35f;
// Seconds of the wall clock a worker is given to bring what a tap asked for.
constexpr double kWorkerWait = 20;
// The least share of the screen that what a tap opens draws: a popup's frame, a screen.
constexpr float kLeastDrawn = 0.02f;
// The least share of the screen a tap changes otherwise: a counter's digits.
constexpr float kLeastChanged = 0.001f;

// The shipped configuration's store products, as the local purchase service lists them.
constexpr const char* kShapeWalkProducts = R"({"products": [
  {"id": "org.brixgame.brix.hints3", "title": "3 hints", "price": 0.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.hints10", "title": "10 hints", "price": 2.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.hints25", "title": "25 hints", "price": 4.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.dust100", "title": "100 stardust", "price": 0.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.dust550", "title": "550 stardust", "price": 4.99, "locale": "en_US", "currency": "USD", "symbol": "$"},
  {"id": "org.brixgame.brix.dust1200", "title": "1200 stardust", "price": 9.99, "locale": "en_US", "currency": "USD", "symbol": "$"}
]})";

// The generated bundle, linked entry by entry into a folder of the test's own, with the store's products of its own
// written over the link to the bundle's (writeProducts replaces a link, never writes through it).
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
        // Every read of the screen below follows a draw of its own: the waits end on frames drawn for places alone.
        lastFramePixels = false;
        // The links the taps send out go to a stand-in, never to a browser.
        opener.emplace();
    }
    // The episode's view is closed and its download ends before the game goes.
    void TearDown() override {
        VideoPlayer::instance()->impl()->close();
        EXPECT_TRUE(brixtest::deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }));
        SettingsBundleFlow::TearDown();
    }

    // Draws the frame it checks: every button drawn in it, under top, lies on the screen and takes a touch down at
    // its centre, given to touched (the root unless a presented view covers the game). The frame goes to
    // BRIX_SCREENS_DIR when asked.
    void checkScreen(const std::string& screen, BaseElement* top, BaseElement* touched = nullptr) {
        SCOPED_TRACE(screen);
        ASSERT_NE(nullptr, top) << "no " << screen;
        if (!touched) {
            touched = root;
        }
        flowtest::forgetDrawn(root);
        flowtest::forgetDrawn(top);
        // Places are all the check reads: the pixels only when a person asked for the pictures.
        if (const std::string folder = flowtest::screensFolder(); !folder.empty()) {
            frame();
            brixtest::writeRgbaPng(folder + "/" + GetParam().name + "-" + screen + ".png", readScreen(),
                                   static_cast<int>(ScreenSizeMgr::PHYSICAL_SCREEN.x),
                                   static_cast<int>(ScreenSizeMgr::PHYSICAL_SCREEN.y));
        } else {
            place();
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
            touched->processTouchDown(centre.x, centre.y, 0);
            if (!flowtest::pressed(b)) {
                // In a scrolling list the touch reaches the button once the list's short wait for a drag is over.
                run(kScrollTouchWait);
            }
            EXPECT_TRUE(flowtest::pressed(b))
                << what << " takes no touch at its centre " << centre.x << ", " << centre.y;
            touched->processTouchCancel(centre.x, centre.y, 0);
            flowtest::unpress(b);
        }
        checked.push_back(screen);
    }
    // The shapes in which the buttons are also tapped: a narrow, a wide and a very tall window.
    static bool tapsIn(const WindowShape& s) {
        return (s.width == 480 && s.height == 720) || (s.width == 1280 && s.height == 720) ||
               (s.width == 360 && s.height == 900);
    }

    // What a tap can change that the player meets: the screen shown, the line of active views from the root, what
    // stands on the innermost one (its children: a popup lands there) and its popup stack, a presented view, a paused
    // level, the toggles under the screen, the sound settings, the links handed to the system, the platform's Game
    // Center screens, the events posted, the store's tab, the map's page and the banners the curtains show.
    struct Seen {
        int screen = -1;
        std::vector<const void*> views;
        std::vector<const void*> over;
        size_t stacked = 0;
        const void* modal = nullptr;
        bool paused = false;
        std::vector<bool> toggles;
        int audio = 0;
        std::string opened;
        int gameCenterScreens = 0;
        int posted = 0;
        int storeTab = -1;
        int page = -1;
        int curtainBanner = -1;
        std::vector<std::pair<bool, int>> promos;
        bool operator==(const Seen&) const = default;
        // The same screens and as many popups stand, whatever their settings (a screen may rebuild its content
        // when a child screen closes).
        bool sameLayers(const Seen& o) const {
            return screen == o.screen && views == o.views && over.size() == o.over.size() && stacked == o.stacked &&
                   modal == o.modal && paused == o.paused;
        }
        // Something stands now that did not over the same screen: a screen further in, a popup, a paused level's menu.
        bool opens(const Seen& before) const {
            if (screen != before.screen) {
                return false;
            }
            if (views.size() != before.views.size()) {
                return views.size() > before.views.size();
            }
            return over.size() > before.over.size() || stacked > before.stacked || (modal && modal != before.modal) ||
                   (paused && !before.paused);
        }
    };
    static void togglesUnder(BaseElement* e, std::vector<bool>& out) {
        for (int i = 0; e && i <= e->children->lastIndex; ++i) {
            BaseElement* child = e->children->items[i];
            if (!child) {
                continue;
            }
            if (std::strcmp(child->className(), "AnimatedToggleButton") == 0 ||
                std::strcmp(child->className(), "ToggleButton") == 0) {
                out.push_back(static_cast<ToggleButton*>(child)->on());
            } else if (std::strcmp(child->className(), "SwitchButton") == 0) {
                out.push_back(static_cast<SwitchButton*>(child)->state != 0);
            }
            togglesUnder(child, out);
        }
    }
    // Each promotion curtain under e: whether it is closed, and the banner it shows.
    static void promosUnder(BaseElement* e, std::vector<std::pair<bool, int>>& out) {
        for (int i = 0; e && i <= e->children->lastIndex; ++i) {
            BaseElement* child = e->children->items[i];
            if (!child) {
                continue;
            }
            if (std::strcmp(child->className(), "PromoBanner") == 0) {
                auto* promo = static_cast<PromoBanner*>(child);
                out.emplace_back(promo->closed, promo->system ? promo->system->currentIndex : -1);
            }
            promosUnder(child, out);
        }
    }
    Seen seen(BaseElement* top) {
        Seen s;
        View* inner = root;
        for (View* v = root; v; v = v->getActiveView()) {
            s.views.push_back(v);
            inner = v;
        }
        for (int i = 0; i <= inner->children->lastIndex; ++i) {
            BaseElement* child = inner->children->items[i];
            // The unlock panel belongs to a locked pack's page, which the page's number tells.
            if (child && !child->markedForRemoval && !(child->name && child->name->getUtf8() == UnlockPanel::kName)) {
                s.over.push_back(child);
            }
        }
        if (auto* screen = dynamic_cast<Pyx2View*>(inner)) {
            s.stacked = screen->popups.size();
        }
        s.modal = KaF::Application::instance()->topModal();
        togglesUnder(top, s.toggles);
        s.audio = Preferences::instance->getIntForKey(KaString::createWithAscii("AUDIO_STATE"));
        s.opened = opener->opened();
        s.gameCenterScreens = KaNative::GameKit::Service::shared().screensShown();
        s.screen = root->currentScreen();
        GameController* level = game();
        s.paused = level && level->pauseScreen && level->pauseScreen->isShown();
        s.posted = posted;
        if (StorePopup* store = StorePopup::current(); store && !store->markedForRemoval && store->parent) {
            s.storeTab = static_cast<int>(store->tab);
        }
        if (auto* map = dynamic_cast<MapView*>(root->getView(VIEW_MAP)); map && map->book) {
            s.page = map->book->currentPack;
        }
        promosUnder(top, s.promos);
        // The banner the map's cross-promotion popup shows.
        if (auto* curtain = static_cast<CurtainBannerSystem*>(
                BannerSystemManager::sharedInstance()->getBannerSystemWithTypeLocation(BANNER_TYPE_CURTAIN,
                                                                                       BANNER_LOCATION_MAP_POP_UP))) {
            s.curtainBanner = curtain->currentIndex;
        }
        return s;
    }

    // Taps every button current() shows, one after the other, as a player does, and checks that each does
    // something; what a tap opens, Escape closes again, a toggle is tapped back, and a screen a tap closed is opened
    // again by current(). Buttons leaveOut names get only the touch check.
    void tapEveryButton(const std::string& screen, const std::function<BaseElement*()>& current,
                        const std::function<bool(BaseElement*)>& leaveOut = {}) {
        SCOPED_TRACE(screen + ", tapped");
        // Each round draws the frame it taps on; what follows a tap is waited for with the draws between frames.
        struct DrawLess {
            bool& flag;
            explicit DrawLess(bool& f) : flag(f) { flag = false; }
            ~DrawLess() { flag = true; }
        } drawLess(drawLastFrame);
        const flowtest::ScreenBox box = flowtest::screenBox();
        // Each button once, known by its place and its chain of parents: a screen shown again may list its buttons in
        // another order.
        std::set<std::string> tapped;
        std::set<std::string> unreachable;
        int drags = 0;
        for (int round = 0; round < kMostTaps + kMostDrags; ++round) {
            BaseElement* top = current();
            ASSERT_NE(nullptr, top) << "no " << screen << " to tap on";
            recordDrawnPlaces(top);
            flowtest::forgetDrawn(root);
            flowtest::forgetDrawn(top);
            // Drawn whole: a tap whose effect only the screen shows is compared with this picture.
            frame();
            const std::vector<uint8_t> picture = readScreen();
            std::vector<BaseElement*> drawn;
            drawnTappables(top, drawn);
            BaseElement* b = nullptr;
            // The first one that lies in a scrolling list out of its window, to be dragged into view when all in
            // view are tapped.
            BaseElement* hidden = nullptr;
            std::string hiddenKey;
            for (BaseElement* d : drawn) {
                std::vector<Vector> corners;
                for (auto [fx, fy] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}) {
                    corners.push_back(flowtest::drawnPoint(d, fx, fy));
                }
                const std::string key = placeKey(d);
                if (tapped.count(key) || (leaveOut && leaveOut(d))) {
                    continue;
                }
                if (flowtest::whollyOutside(box, corners) || !inItsList(d)) {
                    if (!hidden && scrollsIntoView(d) && !unreachable.count(key)) {
                        hidden = d;
                        hiddenKey = key;
                    }
                    continue;
                }
                tapped.insert(key);
                b = d;
                break;
            }
            if (!b && hidden) {
                // Dragged as a player drags a list, then tapped in the next round; what no drag brings closer is
                // out of a player's reach.
                ASSERT_LT(drags++, kMostDrags) << screen << " needs more drags than the walk makes";
                const float was = awayFromView(hidden);
                retain(hidden);
                dragIntoView(hidden);
                if (hidden->parent && flowtest::wasDrawn(hidden) && awayFromView(hidden) > was - 1) {
                    ADD_FAILURE() << flowtest::describe(hidden) << ", " << was << " away from the view, comes no "
                                  << "closer when its list is dragged";
                    unreachable.insert(hiddenKey);
                }
                release(hidden);
                continue;
            }
            if (!b) {
                return;
            }
            const std::string what = flowtest::describe(b);
            const Vector centre = flowtest::drawnPoint(b, 0.5f, 0.5f);
            if (std::getenv("BRIX_WALK_TRACE")) {
                std::printf("%s: tap %s at %.0f, %.0f\n", screen.c_str(), what.c_str(), centre.x, centre.y);
            }
            // A timed button fires only after its hold. In a scrolling list the touch reaches the button once the
            // list's short wait for a drag is over.
            const float hold = std::strcmp(b->className(), "AnimatedTimedButton") == 0
                                   ? static_cast<AnimatedTimedButton*>(b)->holdTime + 0.3f
                               : inScrollingList(b) ? kScrollTouchWait + 0.1f
                                                    : 0.1f;
            // The tap may free the button: what it is is known before.
            const bool card = std::strcmp(b->className(), "StoreButton") == 0;
            // A curtain's hook pulls the curtain down; it is rolled up again by the hook.
            const bool hook = onHook(b);
            // The cross-promotion stand opens its popup once its press has played.
            const float opensLate = std::strcmp(b->className(), "MapCrossPromoElement") == 0 ? 2.5f : 0.0f;
            retain(top);
            const Seen before = seen(top);
            playerTap(centre, hold);
            settle();
            run(opensLate);
            // A purchase's thanks board, on the screen or on its top popup, goes by itself.
            auto thanks = [&]() -> BaseElement* {
                if (BaseElement* found = named(root, StorePopup::kThanksName)) {
                    return found;
                }
                for (View* v = root; v; v = v->getActiveView()) {
                    auto* screen = dynamic_cast<Pyx2View*>(v);
                    BaseElement* popup = screen ? screen->topPopup() : nullptr;
                    if (popup && named(popup, StorePopup::kThanksName)) {
                        return named(popup, StorePopup::kThanksName);
                    }
                }
                return nullptr;
            };
            if (card) {
                // A card's purchase holds the busy overlay until the platform store answers; the thanks come then.
                EXPECT_TRUE(runUntilDelivered([&] { return !Store::instance()->isPending(); }, kPurchaseWait))
                    << "the purchase of " << what << " gets no answer";
            }
            const bool thanked = thanks() != nullptr;
            if (thanked) {
                EXPECT_TRUE(runUntil([&] { return !thanks(); }, 600)) << "the thanks after " << what << " stay";
            }
            Seen after = seen(top);
            if (after == before) {
                // A popup's way out, a curtain's fall.
                run(1.0f);
                after = seen(top);
            }
            if (after == before) {
                // A page a worker builds (a banner's next picture): on a loaded machine it lands later.
                runUntilDelivered([&] { return !(seen(top) == before); }, kWorkerWait);
                after = seen(top);
            }
            EXPECT_FALSE(after == before) << what << " does nothing when tapped at " << centre.x << ", " << centre.y;
            if (!(after == before)) {
                expectShown(before, after, picture, thanked, what);
            }
            if (after.opens(before)) {
                for (int k = 0; k < 3 && !seen(top).sameLayers(before); ++k) {
                    EXPECT_TRUE(pressEscape());
                    settle();
                    // A popup's fade out, then the update that drops it.
                    run(kPopupHide);
                }
                EXPECT_TRUE(seen(top).sameLayers(before)) << "Escape does not close what " << what << " opened";
            } else if (after.sameLayers(before) && after.toggles != before.toggles) {
                playerTap(centre, hold);
                settle();
            } else if (hook && after.promos != before.promos) {
                flowtest::forgetDrawn(b);
                place();
                playerTap(flowtest::drawnPoint(b, 0.5f, 0.5f), hold);
                settle();
                run(1.0f);
                EXPECT_EQ(before.promos, seen(top).promos) << "the hook does not roll its curtain up again";
            }
            release(top);
        }
        ADD_FAILURE() << screen << " has more buttons than the walk taps";
    }

    // What a tap changed is shown to the player: what it opened (a screen further in, a popup, a presented view)
    // draws on the screen, or the screen itself, a toggle, a tab, a page or a banner changed, or a link went out to
    // the system. A tap that only posts an event or calls a platform screen that draws nothing shows nothing.
    void expectShown(const Seen& before, const Seen& after, const std::vector<uint8_t>& picture, bool thanked,
                     const std::string& what) {
        if (after.opens(before)) {
            std::vector<BaseElement*> opened;
            for (size_t i = before.views.size(); i < after.views.size(); ++i) {
                opened.push_back(static_cast<View*>(const_cast<void*>(after.views[i])));
            }
            for (const void* e : after.over) {
                if (std::find(before.over.begin(), before.over.end(), e) == before.over.end()) {
                    opened.push_back(static_cast<BaseElement*>(const_cast<void*>(e)));
                }
            }
            if (after.modal && after.modal != before.modal) {
                opened.push_back(static_cast<BaseElement*>(const_cast<void*>(after.modal)));
            }
            if (after.paused && !before.paused) {
                opened.push_back(game()->pauseScreen);
            }
            if (opened.empty() && after.stacked > before.stacked) {
                // A popup stacked on the screen stands over it: its top popup.
                for (View* v = root; v; v = v->getActiveView()) {
                    if (auto* screen = dynamic_cast<Pyx2View*>(v); screen && screen->topPopup()) {
                        opened.push_back(screen->topPopup());
                    }
                }
            }
            std::string names;
            for (BaseElement* e : opened) {
                names += std::string(names.empty() ? "" : ", ") + e->className();
            }
            const float share = drawnShare(opened);
            EXPECT_GT(share, kLeastDrawn)
                << what << " opens " << names << ", which draws only " << share * 100 << "% of the screen";
            return;
        }
        const bool seen = after.screen != before.screen || after.views != before.views ||
                          after.toggles != before.toggles || after.storeTab != before.storeTab ||
                          after.page != before.page || after.curtainBanner != before.curtainBanner ||
                          after.promos != before.promos || after.opened != before.opened ||
                          after.paused != before.paused || after.over.size() < before.over.size() ||
                          after.stacked < before.stacked || (before.modal && !after.modal) || thanked;
        if (seen) {
            return;
        }
        // A platform screen called up shows the player nothing unless it draws: it opens something, above.
        EXPECT_EQ(before.gameCenterScreens, after.gameCenterScreens)
            << what << " calls a platform screen that draws nothing";
        // Anything else (a level started again, a counter) shows on the screen drawn before the tap.
        frame();
        const float changed = differingShare(picture, readScreen());
        EXPECT_GT(changed, kLeastChanged)
            << what << " changes nothing a player sees (only "
            << (after.gameCenterScreens != before.gameCenterScreens ? "a platform screen call"
                : after.posted != before.posted                     ? "an event"
                                                                    : "a setting")
            << "; " << changed * 100 << "% of the screen changed)";
    }
    // Takes e out of the next draw and gives back what shows it again. A screen's popup stack and the presented
    // views are drawn whatever their visibility: what stands there is taken out of them, anything else hidden.
    std::function<void()> hideFromTheDraw(BaseElement* e) {
        for (View* v = root; v; v = v->getActiveView()) {
            auto* screen = dynamic_cast<Pyx2View*>(v);
            if (!screen) {
                continue;
            }
            auto& stack = screen->popups;
            auto it = std::find_if(stack.begin(), stack.end(), [e](const auto& p) { return p.get() == e; });
            if (it != stack.end()) {
                const auto at = it - stack.begin();
                utility::shared<BaseElement> kept = *it;
                stack.erase(it);
                return [screen, at, kept] { screen->popups.insert(screen->popups.begin() + at, kept); };
            }
        }
        std::vector<BaseElement*>& modals = KaF::Application::instance()->modals;
        if (auto it = std::find(modals.begin(), modals.end(), e); it != modals.end()) {
            const auto at = it - modals.begin();
            modals.erase(it);
            return [&modals, at, e] { modals.insert(modals.begin() + at, e); };
        }
        const bool was = e->visible;
        e->visible = false;
        return [e, was] { e->visible = was; };
    }
    // The part of the screen that shows what opened: the same moment drawn with it and without it, compared on a grid.
    float drawnShare(const std::vector<BaseElement*>& opened) {
        redraw();
        const std::vector<uint8_t> with = readScreen();
        std::vector<std::function<void()>> restore;
        for (BaseElement* e : opened) {
            retain(e);
            restore.push_back(hideFromTheDraw(e));
        }
        redraw();
        const std::vector<uint8_t> without = readScreen();
        for (auto it = restore.rbegin(); it != restore.rend(); ++it) {
            (*it)();
        }
        for (BaseElement* e : opened) {
            release(e);
        }
        if (const std::string folder = flowtest::screensFolder(); !folder.empty()) {
            const int w = static_cast<int>(ScreenSizeMgr::PHYSICAL_SCREEN.x);
            const int h = static_cast<int>(ScreenSizeMgr::PHYSICAL_SCREEN.y);
            const std::string name = folder + "/" + GetParam().name + "-opened-" + std::to_string(++openedPictures);
            brixtest::writeRgbaPng(name + "-with.png", with, w, h);
            brixtest::writeRgbaPng(name + "-without.png", without, w, h);
        }
        return differingShare(with, without);
    }
    // The share of grid points where two screens differ visibly.
    static float differingShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        const int w = static_cast<int>(ScreenSizeMgr::PHYSICAL_SCREEN.x);
        const int h = static_cast<int>(ScreenSizeMgr::PHYSICAL_SCREEN.y);
        int all = 0, differing = 0;
        for (int y = 2; y < h; y += 5) {
            for (int x = 2; x < w; x += 5) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 4;
                ++all;
                differing += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
            }
        }
        return all > 0 ? static_cast<float>(differing) / static_cast<float>(all) : 0.0f;
    }

    // A curtain's hook, as the walk taps it: the hook's picture.
    static bool onHook(BaseElement* e) { return e->parent && std::strcmp(e->parent->className(), "HookButton") == 0; }
    // The scrolling list an element stands in, or null.
    static ScrollableContainer* listOf(BaseElement* e) {
        for (BaseElement* p = e->parent.get(); p; p = p->parent.get()) {
            if (std::strcmp(p->className(), "ScrollableContainer") == 0) {
                return static_cast<ScrollableContainer*>(p);
            }
        }
        return nullptr;
    }
    // An element's name and place; in a scrolling list its place on the list's content, which a scroll leaves as
    // it is.
    static std::string placeKey(BaseElement* e) {
        if (onHook(e)) {
            // A hook swings where its curtain hangs: one per curtain.
            return flowtest::describe(e);
        }
        Vector c = flowtest::drawnPoint(e, 0.5f, 0.5f);
        if (ScrollableContainer* list = listOf(e); list && list->container) {
            // Laid out, before any scale of a tile's pop-in or press.
            c = Vector(e->drawX + e->width / 2 - list->container->drawX,
                       e->drawY + e->height / 2 - list->container->drawY);
        }
        return flowtest::describe(e) + " at " + std::to_string(std::lround(c.x)) + ", " +
               std::to_string(std::lround(c.y));
    }
    // Whether e lies out of view only along a way its list scrolls (a list scrolled sideways leaves what lies below
    // the screen there on purpose).
    static bool scrollsIntoView(BaseElement* e) {
        ScrollableContainer* list = listOf(e);
        if (!list || !list->container) {
            return false;
        }
        const Vector c = flowtest::drawnPoint(e, 0.5f, 0.5f);
        const flowtest::ScreenBox box = flowtest::screenBox();
        const Vector from = flowtest::drawnPoint(list, 0, 0);
        const Vector to = flowtest::drawnPoint(list, 1, 1);
        const bool offX = c.x < std::max(box.left, from.x) || c.x > std::min(box.right, to.x);
        const bool offY = c.y < std::max(box.top, from.y) || c.y > std::min(box.bottom, to.y);
        const bool sideways = list->container->width > list->width;
        const bool upDown = list->container->height > list->height;
        return (offX || offY) && (!offX || sideways) && (!offY || upDown);
    }
    // How far e's centre lies from the part of its list on the screen, along both ways.
    static float awayFromView(BaseElement* e) {
        ScrollableContainer* list = listOf(e);
        const Vector c = flowtest::drawnPoint(e, 0.5f, 0.5f);
        const flowtest::ScreenBox box = flowtest::screenBox();
        const Vector from = flowtest::drawnPoint(list, 0, 0);
        const Vector to = flowtest::drawnPoint(list, 1, 1);
        auto away = [](float v, float low, float high) { return v < low ? low - v : v > high ? v - high : 0.0f; };
        return away(c.x, std::max(box.left, from.x), std::min(box.right, to.x)) +
               away(c.y, std::max(box.top, from.y), std::min(box.bottom, to.y));
    }
    // A switch and a curtain's hook test a touch against their drawn place themselves and keep no transform of the
    // draw; the draw is asked to keep it, so that the walk knows where a player sees them.
    static void recordDrawnPlaces(BaseElement* e) {
        for (int i = 0; e && i <= e->children->lastIndex; ++i) {
            BaseElement* child = e->children->items[i];
            if (!child) {
                continue;
            }
            if (std::strcmp(child->className(), "SwitchButton") == 0) {
                child->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
            } else if (std::strcmp(child->className(), "HookButton") == 0) {
                if (BaseElement* picture = static_cast<HookButton*>(child)->getVisualElement()) {
                    picture->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
                }
            }
            recordDrawnPlaces(child);
        }
    }
    // Drags e's list, from the middle of the list's part on the screen, by the way to that middle (at most part of
    // the window per drag, so that the finger stays on the list), and draws the frame after.
    void dragIntoView(BaseElement* e) {
        ScrollableContainer* list = listOf(e);
        const flowtest::ScreenBox box = flowtest::screenBox();
        const Vector from = flowtest::drawnPoint(list, 0, 0);
        const Vector to = flowtest::drawnPoint(list, 1, 1);
        const float left = std::max(box.left, std::min(from.x, to.x));
        const float right = std::min(box.right, std::max(from.x, to.x));
        const float upper = std::max(box.top, std::min(from.y, to.y));
        const float lower = std::min(box.bottom, std::max(from.y, to.y));
        const Vector middle((left + right) / 2, (upper + lower) / 2);
        const Vector c = flowtest::drawnPoint(e, 0.5f, 0.5f);
        const float reachX = 0.4f * (right - left);
        const float reachY = 0.4f * (lower - upper);
        // Only along the ways it lies off the list's window.
        auto towards = [](float v, float low, float high, float reach) {
            return v < low || v > high ? std::clamp((low + high) / 2 - v, -reach, reach) : 0.0f;
        };
        const Vector way(towards(c.x, left, right, reachX), towards(c.y, upper, lower, reachY));
        if (std::getenv("BRIX_WALK_TRACE")) {
            std::printf("drag %s by %.0f, %.0f\n", flowtest::describe(e).c_str(), way.x, way.y);
        }
        playerDrag(middle, Vector(middle.x + way.x, middle.y + way.y));
        settle();
        flowtest::forgetDrawn(root);
        place();
    }

    // What a player taps, drawn, shown and touchable: the buttons, and what is no button class (a bookmark, a level's
    // node, the cross-promotion stand, a curtain's hook, a switch), in scrolling lists too.
    static void drawnTappables(BaseElement* e, std::vector<BaseElement*>& out) {
        static const char* const kinds[] = {"MapLevel", "MapCrossPromoElement", "HookButton", "StoreButton",
                                            "SwitchButton"};
        for (int i = 0; e && i <= e->children->lastIndex; ++i) {
            BaseElement* child = e->children->items[i];
            if (!child || !child->visible || !(child->touchFlags & TOUCH_FLAG_TOUCHABLE) || child->markedForRemoval) {
                continue;
            }
            bool tappable = flowtest::buttonKind(child) != flowtest::ButtonKind::NONE && child->color.a > 0;
            // A card of the store's list that takes its taps through handlers of its own (the sponsor's offer).
            tappable = tappable || ((child->touchFlags & TOUCH_FLAG_OWN_HANDLERS) &&
                                    child->touchHandlers.count(KA_TOUCH_DOWN) && inStoreList(child));
            for (const char* kind : kinds) {
                tappable = tappable || std::strcmp(child->className(), kind) == 0;
            }
            if (std::strcmp(child->className(), "HookButton") == 0) {
                // A hook takes its touch around its body, where its picture hangs.
                BaseElement* picture = static_cast<HookButton*>(child)->getVisualElement();
                if (picture && flowtest::wasDrawn(picture) && picture->width > 0 && picture->height > 0) {
                    out.push_back(picture);
                }
                continue;
            }
            if (std::strcmp(child->className(), "BookmarkButton") == 0) {
                // A bookmark takes its touch on one part of its tab.
                auto* mark = static_cast<BookmarkButton*>(child);
                BaseElement* part = mark->tab
                                        ? mark->tab->getChildWithName(KaString::createWithUtf8(mark->touchPart.c_str()))
                                        : nullptr;
                if (part && flowtest::wasDrawn(part) && part->width > 0 && part->height > 0) {
                    out.push_back(part);
                }
            } else if (tappable && flowtest::wasDrawn(child) && child->width > 0 && child->height > 0) {
                out.push_back(child);
            }
            drawnTappables(child, out);
        }
    }
    // The element of that name under e, shown and staying, or null.
    static BaseElement* named(BaseElement* e, const char* name) {
        for (int i = 0; e && i <= e->children->lastIndex; ++i) {
            BaseElement* child = e->children->items[i];
            if (!child || child->markedForRemoval) {
                continue;
            }
            if (child->name && child->name->getUtf8() == name) {
                return child;
            }
            if (BaseElement* found = named(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    // Shown in its scrolling list's window, when it stands in one: what lies below it needs a scroll first.
    static bool inItsList(BaseElement* e) {
        for (BaseElement* p = e->parent.get(); p; p = p->parent.get()) {
            if (std::strcmp(p->className(), "ScrollableContainer") == 0) {
                const Vector c = flowtest::drawnPoint(e, 0.5f, 0.5f);
                const Vector from = flowtest::drawnPoint(p, 0, 0);
                const Vector to = flowtest::drawnPoint(p, 1, 1);
                return c.x > from.x && c.x < to.x && c.y > from.y && c.y < to.y;
            }
        }
        return true;
    }
    static bool inStoreList(BaseElement* e) {
        if (!inScrollingList(e)) {
            return false;
        }
        for (BaseElement* p = e->parent.get(); p; p = p->parent.get()) {
            if (std::strcmp(p->className(), "StorePopup") == 0) {
                return true;
            }
        }
        return false;
    }
    static bool inScrollingList(BaseElement* e) {
        for (BaseElement* p = e->parent.get(); p; p = p->parent.get()) {
            if (std::strcmp(p->className(), "ScrollableContainer") == 0) {
                return true;
            }
        }
        return false;
    }

    // A screen of the walk: how it is shown (again, when a tap left it) and what stands under its buttons, and the
    // buttons only touched there.
    struct TappedScreen {
        std::string name;
        std::function<BaseElement*()> open;
        std::function<bool(BaseElement*)> leaveOut = {};
        // A popup, which Escape closes.
        bool popup = false;
        // The box of a popup also seen in a window made another shape.
        std::function<BaseElement*(BaseElement*)> box = {};
    };

    // Counts the events a tap may post (a press reported, a level restarted, a purchase, a store shown).
    void countPosts() {
        countPostsOf<Events::StoreShown, Events::HintNumberChanged, Events::Purchase, Events::SoftPurchase,
                     Events::PurchaseReason, Events::PauseButtonPressed, Events::Start, Events::Restart,
                     Events::LevelRestartedByPlayer, Events::CrossstandPressed, Events::SponsorshipStandPressed,
                     Events::SponsorshipBannerPressed, Events::AdPressed, Events::CartoonPressed,
                     Events::CartoonScreenExit, Events::BowlLaunched, Events::BowlGiftCollected,
                     Events::SponsorshipGiftAdded, Events::AdsDisabled, Events::VideoAdWatched,
                     Events::EnergyRestored>();
    }
    template <class... E>
    void countPostsOf() {
        (counters.push_back(sharedEventBus().subscribe<E>([this](E) { ++posted; })), ...);
    }

    // Runs until no view of the line from the root switches any more.
    void settle() {
        run(0.1f);
        runUntil(
            [&] {
                if (root->currentScreen() == VIEW_LOADING) {
                    return false;
                }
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

    // The page's animated buttons (the corners that turn the page) draw their picture centred on the box that takes
    // their touch, as the frame just drawn shows.
    static void checkPicturesOnTheirButtons(BaseElement* e) {
        for (int i = 0; e && i <= e->children->lastIndex; ++i) {
            BaseElement* child = e->children->items[i];
            if (!child) {
                continue;
            }
            if (std::strcmp(child->className(), "AnimatedButtonEx") == 0) {
                if (BaseElement* picture = static_cast<AnimatedButtonEx*>(child)->animation) {
                    EXPECT_NEAR(child->drawX + child->width / 2, picture->drawX + picture->width / 2, 1)
                        << flowtest::describe(child);
                    EXPECT_NEAR(child->drawY + child->height / 2, picture->drawY + picture->height / 2, 1)
                        << flowtest::describe(child);
                }
            }
            checkPicturesOnTheirButtons(child);
        }
    }

    // Whether a flag of the language screen carries the mark of the language in use.
    static bool marked(BaseElement* e) {
        for (int i = 0; e && i <= e->children->lastIndex; ++i) {
            BaseElement* child = e->children->items[i];
            if (child && std::strcmp(child->className(), "Image") == 0 &&
                static_cast<Image*>(child)->quadToDraw == LanguageController::kSelectionMark % 65536) {
                return true;
            }
            if (marked(child)) {
                return true;
            }
        }
        return false;
    }

    // The window made another shape, as the shell reports it, and the frame drawn anew.
    void resizeWindow(const WindowShape& shape) {
        setScreen(shape.width, shape.height);
        facade.onPhysicalSizeChanged(static_cast<float>(shape.width), static_cast<float>(shape.height));
        run(0.2f);
    }
    // The next of the walk's shapes after this walk's own.
    static const WindowShape& otherShape() {
        const size_t n = std::size(flowtest::kWindowShapes);
        for (size_t i = 0; i < n; ++i) {
            if (std::strcmp(flowtest::kWindowShapes[i].name, GetParam().name) == 0) {
                return flowtest::kWindowShapes[(i + 1) % n];
            }
        }
        return flowtest::kWindowShapes[0];
    }
    // Points a few pixels in from the window's edges, all around it.
    static std::vector<std::pair<int, int>> edgePoints() {
        const int w = static_cast<int>(ScreenSizeMgr::PHYSICAL_SCREEN.x);
        const int h = static_cast<int>(ScreenSizeMgr::PHYSICAL_SCREEN.y);
        std::vector<std::pair<int, int>> points;
        for (int k = 0; k <= 24; ++k) {
            const int x = 3 + (w - 7) * k / 24, y = 3 + (h - 7) * k / 24;
            points.insert(points.end(), {{x, 3}, {x, h - 4}, {3, y}, {w - 4, y}});
        }
        return points;
    }
    static int brightness(const std::vector<uint8_t>& screen, std::pair<int, int> p) {
        const size_t i = (static_cast<size_t>(p.second) * static_cast<size_t>(ScreenSizeMgr::PHYSICAL_SCREEN.x) +
                          static_cast<size_t>(p.first)) *
                         4;
        return screen[i] + screen[i + 1] + screen[i + 2];
    }
    // What stands open, with the window made another shape and then its own again: in the new window it stands
    // whole (its box on the screen, centred on the design area's middle), its buttons drawn on the screen take their
    // touch, and it reaches over the whole window: dimming what lies behind it to the window's edges when it dims,
    // covering the window to its edges (no black band) when it is a screen.
    void checkFollowsTheWindow(const std::string& what, BaseElement* shown, BaseElement* box, bool dims) {
        ASSERT_NE(nullptr, shown) << "no " << what;
        const WindowShape& to = otherShape();
        SCOPED_TRACE(what + " in a window made " + to.name);
        retain(shown);
        resizeWindow(to);
        if (box) {
            box->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
        }
        checkScreen(what + "-resized-" + to.name, shown);
        if (box) {
            const flowtest::ScreenBox window = flowtest::screenBox();
            for (auto [fx, fy] : {std::pair{0.f, 0.f}, {1.f, 1.f}}) {
                const Vector corner = flowtest::drawnPoint(box, fx, fy);
                EXPECT_TRUE(window.holds(corner, 1)) << what << " is cut at " << corner.x << ", " << corner.y;
            }
            const Vector middle = flowtest::drawnPoint(box, 0.5f, 0.5f);
            EXPECT_NEAR(middle.x, ScreenSizeMgr::SCREEN.x / 2, 2) << what << " stands off the middle";
            EXPECT_NEAR(middle.y, ScreenSizeMgr::SCREEN.y / 2, 2) << what << " stands off the middle";
        }
        redraw();
        const std::vector<uint8_t> with = readScreen();
        const std::vector<std::pair<int, int>> points = edgePoints();
        if (dims) {
            const std::function<void()> showAgain = hideFromTheDraw(shown);
            redraw();
            const std::vector<uint8_t> without = readScreen();
            showAgain();
            // Where the screen behind is lit, the popup dims it or covers it with its own picture.
            int lit = 0, over = 0;
            for (const auto& p : points) {
                if (brightness(without, p) > 90) {
                    ++lit;
                    over += std::abs(brightness(with, p) - brightness(without, p)) > 30;
                }
            }
            EXPECT_GT(lit, static_cast<int>(points.size()) / 8) << "the screen behind " << what << " is dark";
            EXPECT_GE(over, lit * 9 / 10)
                << "of " << lit << " lit points at the window's edges, " << what << " dims or covers " << over;
        } else {
            int covered = 0;
            for (const auto& p : points) {
                covered += brightness(with, p) > 30;
            }
            EXPECT_GE(covered, static_cast<int>(points.size()) * 95 / 100)
                << "of " << points.size() << " points at the window's edges " << what << " covers " << covered;
        }
        resizeWindow(GetParam());
        release(shown);
    }

    // The cloud's question, as the progress screen's last entry opens it, checked and closed again.
    void checkCloudQuestion(ProgressController* progress) {
        ASSERT_NE(nullptr, progress);
        std::vector<BaseElement*> entries;
        flowtest::drawnButtons(progress->buttonBox, entries);
        ASSERT_FALSE(entries.empty()) << "no entry on the progress screen";
        playerTap(flowtest::drawnPoint(entries.back(), 0.5f, 0.5f));
        settle();
        View* question = progress->getActiveView();
        ASSERT_TRUE(question && std::strcmp(question->className(), "CloudController") == 0)
            << "the progress screen's last entry opens no cloud question";
        checkScreen("settings-cloud", question);
        checkFollowsTheWindow("settings-cloud", question, nullptr, false);
        EXPECT_TRUE(pressEscape());
        settle();
        EXPECT_EQ(nullptr, progress->getActiveView()) << "Escape leaves the cloud question open";
    }
    // A link of the about screen on a machine that cannot open links: the message that says so, checked and closed.
    void checkLinkMessage(AboutController* about) {
        ASSERT_NE(nullptr, about);
        std::vector<BaseElement*> buttons;
        flowtest::drawnButtons(about, buttons);
        // The links hang from the screen's foot, placed along it.
        auto link = std::find_if(buttons.begin(), buttons.end(), [about](BaseElement* b) {
            return b->parent.get() == about && b->parentAnchor == (BOTTOM | LEFT) && b->anchor == (BOTTOM | HCENTER);
        });
        ASSERT_NE(buttons.end(), link) << "no link on the about screen";
        opener->remove();
        playerTap(flowtest::drawnPoint(*link, 0.5f, 0.5f));
        run(1.5f);
        opener.emplace();
        auto* message = static_cast<Pyx3Popup*>(flowtest::firstOfClass(about, "Pyx3Popup"));
        ASSERT_NE(nullptr, message) << "a link that cannot open says nothing";
        retain(message);
        checkScreen("settings-about-link", message);
        checkFollowsTheWindow("settings-about-link", message, message->frame, true);
        EXPECT_TRUE(pressEscape());
        run(1.0f);
        EXPECT_TRUE(message->markedForRemoval || !message->parent) << "Escape leaves the link's message open";
        release(message);
    }

    // Shows what show() puts on top of the screen, checks it and closes it again.
    void checkPopup(const std::string& screen, View* on, const std::function<void()>& show) {
        const int before = on->childrenCount();
        show();
        run(1.5f);
        if (on->childrenCount() <= before) {
            ADD_FAILURE() << "no " << screen;
            return;
        }
        auto* popup = static_cast<Pyx3Popup*>(on->getChild(on->childrenCount() - 1));
        checkScreen(screen, popup);
        checkFollowsTheWindow(screen, popup, popup->frame, true);
        // Escape closes it.
        retain(popup);
        EXPECT_TRUE(pressEscape());
        run(1.0f);
        EXPECT_TRUE(popup->markedForRemoval || !popup->parent) << "Escape leaves the " << screen << " popup open";
        if (!popup->closed) {
            popup->close();
        }
        release(popup);
        run(0.5f);
    }

    // Whether the list holds that many tiles, each with its picture.
    static bool picturesShown(EpisodeContainer* list, int tiles) {
        if (!list || !list->box || list->box->childrenCount() != tiles) {
            return false;
        }
        for (int i = 0; i < tiles; ++i) {
            if (!static_cast<VideoElement*>(list->box->getChild(i))->pictureButton) {
                return false;
            }
        }
        return true;
    }

    // The catalogue on the loopback server: one featured list of two episodes and one collection of two more, each
    // episode the sample sea clip, each tile with its picture.
    void serveCartoons() {
        env.set("BRIX_OFFLINE", nullptr);
        env.set("BRIX_VIDEO_SERVICE", (server.baseUrl() + "/").c_str());
        env.set("BRIX_BANNER_SERVICE", (server.baseUrl() + "/").c_str());
        server.route("/feeder/geo", brixtest::Answer::text("de"));
        const std::string picture = server.baseUrl() + "/pictures/";
        std::string catalogue = brixtest::catalogueJson(
            {{Playlist::FEATURED_ID, {{1, "", picture + "1.png"}, {2, "", picture + "2.png"}}},
             {7, {{4, "", picture + "4.png"}, {5, "", picture + "5.png"}}, "Winter", picture + "7.png"}});
        for (const char* name : {"1.png", "2.png", "4.png", "5.png", "7.png"}) {
            server.route(std::string("/pictures/") + name, brixtest::Answer::fixture("images/rgba8.png"));
        }
        const std::string anyHost = "http://127.0.0.1/clips/";
        for (size_t at = catalogue.find(anyHost); at != std::string::npos; at = catalogue.find(anyHost, at + 1)) {
            catalogue.replace(at, anyHost.size(), server.baseUrl() + "/clips/");
        }
        server.route("/services/library", brixtest::Answer::text(catalogue));
        std::ifstream in(std::string(BRIX_CARTOON_CLIPS) + "/cartoon_sea.mp4", std::ios::binary);
        brixtest::Answer clip =
            brixtest::Answer::text(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        clip.contentType = "video/mp4";
        for (const char* path : {"/clips/1.mkv", "/clips/2.mkv", "/clips/4.mkv", "/clips/5.mkv"}) {
            server.route(path, clip);
        }
    }

    brixtest::EnvGuard env;
    brixtest::LoopbackHttpServer server;
    std::optional<brixtest::FakeXdgOpen> opener;
    std::vector<std::string> checked;
    int openedPictures = 0;
    std::vector<SubscriptionHandle> counters;
    int posted = 0;
};

TEST_P(ScreenShapes, EveryButtonOfEveryScreenIsOnTheScreenAndTakesItsTouch) {
    // A first start where the age question applies: it is seen, also in a window made another shape, and answered
    // with an adult's age, which keeps every banner of the walk.
    coppaApplies = true;
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_COPPA); }));
    {
        auto* coppa = static_cast<CoppaController*>(root->getView(VIEW_COPPA));
        ASSERT_TRUE(coppa->rollbar && coppa->continueButton);
        run(CoppaController::kContinueDelay);
        checkScreen("coppa", coppa);
        checkFollowsTheWindow("coppa", coppa, nullptr, false);
        // The roller's rows run from 99 down, with the dash after the default age.
        constexpr int kAdult = 30;
        const int row = kAdult < coppa->rollbar->defaultAge ? kAdult : kAdult + 1;
        coppa->rollbar->position = -static_cast<double>(Rollbar::kPassRows - 1 - row) * coppa->rollbar->rowHeight;
        ASSERT_EQ(kAdult, coppa->rollbar->getNumber());
        place();
        playerTap(flowtest::drawnPoint(coppa->continueButton, 0.5f, 0.5f));
    }
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    // Cached banners: the pause screen's promo strip and the result screen's curtain.
    bannertest::configureWithPictures(BANNER_TYPE_CURTAIN, "curtain", BANNER_LOCATION_PAUSE_MENU, "pause_menu",
                                      Vector(640, 300), {{7, 211, "Rope garden"}});
    bannertest::configureWithPictures(BANNER_TYPE_CURTAIN, "curtain", BANNER_LOCATION_BETWEEN_LEVELS, "between_levels",
                                      Vector(640, 700), {{8, 212, "Sky islands"}});
    // The interstitials, in the level and over the map after it loads, painted at the design's size.
    bannertest::configureWithPictures(BANNER_TYPE_INTERSTITIAL, "interstitial", BANNER_LOCATION_BETWEEN_LEVELS,
                                      "between_levels", Vector(640, 960), {{9, 213, "Tile towers"}});
    bannertest::configureWithPictures(BANNER_TYPE_INTERSTITIAL, "interstitial", BANNER_LOCATION_AFTER_LOAD,
                                      "after_load", Vector(640, 960), {{10, 214, "Rope garden"}});
    // The more-games shelf, due on the map once the bowl was shown.
    bannertest::configureWithPictures(BANNER_TYPE_MORE_GAMES, "more_games", BANNER_LOCATION_MAIN_MENU, "main_menu",
                                      Vector(240, 240), {{31, 301, "Tile towers"}, {32, 302, "Rope garden"}});
    CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true);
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

    game()->showHouseInterstitial();
    run(1.0f);
    if (auto* interstitial =
            static_cast<InterstitialBanner*>(game()->getChildWithName(KaString::createWithAscii("interstitial")))) {
        checkScreen("interstitial", interstitial);
        EXPECT_TRUE(pressEscape());
        run(1.0f);
        EXPECT_EQ(nullptr, game()->getChildWithName(KaString::createWithAscii("interstitial")))
            << "Escape leaves the interstitial open";
    } else {
        ADD_FAILURE() << "no interstitial in the level";
    }

    game()->onGameHudEvent(GameHud::PAUSE);
    run(1.0f);
    ASSERT_TRUE(game()->pauseScreen && game()->pauseScreen->isShown());
    checkScreen("pause", game()->pauseScreen);
    // Escape resumes the level.
    EXPECT_TRUE(pressEscape());
    run(1.0f);
    EXPECT_FALSE(game()->pauseScreen->isShown()) << "Escape leaves the level paused";

    // The level running, started again from the map as its play button does when a tap left it.
    auto inLevel = [&]() -> BaseElement* {
        if (!game() || !showing(VIEW_GAME) || game()->resultShown) {
            root->loadView(-1, nullptr, ViewFactory::createGameView());
            // Started, past its intro (which the movie player's thread ends): a win before the start is taken back.
            if (!runUntilDelivered([&] {
                    return showing(VIEW_GAME) && game() && game()->scene && game()->scene->updateable &&
                           !game()->fadeRectangle;
                })) {
                return nullptr;
            }
            run(1.0f);
        }
        return game();
    };
    auto running = [&]() -> BaseElement* {
        BaseElement* level = inLevel();
        if (level && game()->pauseScreen && game()->pauseScreen->isShown()) {
            pressEscape();
            run(1.0f);
        }
        return level;
    };
    auto paused = [&]() -> BaseElement* {
        if (!inLevel()) {
            return nullptr;
        }
        if (!game()->pauseScreen->isShown()) {
            game()->onGameHudEvent(GameHud::PAUSE);
            run(1.0f);
        }
        return game()->pauseScreen;
    };
    // The level won with two stars: the stars, the rewards' flights, then the buttons' panel in place.
    auto won = [&]() -> BaseElement* {
        if (game() && showing(VIEW_GAME) && game()->resultShown && game()->resultScreen) {
            return game()->resultScreen;
        }
        if (!running()) {
            return nullptr;
        }
        GameState::instance()->collectedStars = 2;
        GameState::instance()->onWin();
        if (!runUntil([&] { return game() && game()->resultShown && game()->resultScreen; }, 600)) {
            return nullptr;
        }
        run(8.0f);
        // Below three stars the hint offer pops in last, its button growing from nothing: a screen whose showing
        // ran late would be checked while the button is still too small to touch. It is checked once it stands and
        // takes touches.
        Pyx3ResultScreen* result = game()->resultScreen;
        BaseElement* holder = result->hintButton ? result->hintButton->parent.get() : nullptr;
        if (!runUntil(
                [&] {
                    return holder && holder->scaleX == 1 && holder->scaleY == 1 &&
                           !result->hint->isTimelineAtIndexPlaying(FL_RESULT_SCREEN_HINT) &&
                           (result->hint->touchFlags & TOUCH_FLAG_TOUCHABLE);
                },
                600)) {
            ADD_FAILURE() << "the result screen offers no hint";
        }
        // A curtain forced down comes down once its page lands from the picture worker, at no set frame: the check
        // waits for it and rolls it up with the back key, as a player would, so the buttons under it are theirs.
        if (auto* curtain = static_cast<PromoBanner*>(flowtest::firstOfClass(result, "PromoBanner"))) {
            runUntil([&] { return !curtain->openWhenReady; }, 600);
            if (!curtain->closed) {
                EXPECT_TRUE(pressEscape());
                EXPECT_TRUE(runUntil([&] { return curtain->closed; }, 600)) << "the back key leaves the curtain down";
                run(1.5f);
            }
        }
        return result;
    };
    if (tapsIn(GetParam())) {
        countPosts();
        // The map button of the result screen is tapped last, on the way to the map.
        const TappedScreen inTheLevel[] = {
            {"level", running},
            {"pause", paused},
            // A rolled-up curtain's own buttons hang behind the window's top edge and the counter there: only its
            // hook is the player's.
            {"result", won,
             [&](BaseElement* b) {
                 auto* curtain = static_cast<PromoBanner*>(flowtest::firstOfClass(game()->resultScreen, "PromoBanner"));
                 bool inCurtain = false;
                 for (BaseElement* p = b; p && curtain; p = p->parent.get()) {
                     inCurtain = inCurtain || p == curtain;
                 }
                 return b == game()->resultScreen->levelSelectButton || (inCurtain && curtain->closed && !onHook(b));
             }},
        };
        for (const TappedScreen& s : inTheLevel) {
            tapEveryButton(s.name, s.open, s.leaveOut);
        }
    }
    ASSERT_TRUE(won()) << "no result screen";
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
    {
        // The curtain pulled down by its hook: the back key rolls it up, and the result screen stays.
        auto* promo = static_cast<PromoBanner*>(flowtest::firstOfClass(game()->resultScreen, "PromoBanner"));
        ASSERT_TRUE(promo && promo->hook);
        BaseElement* picture = promo->hook->getVisualElement();
        ASSERT_NE(nullptr, picture);
        picture->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
        flowtest::forgetDrawn(picture);
        place();
        playerTap(flowtest::drawnPoint(picture, 0.5f, 0.5f), 0.1f);
        run(1.5f);
        ASSERT_FALSE(promo->closed) << "a tap on the hook leaves the curtain up";
        EXPECT_TRUE(pressEscape());
        run(1.5f);
        EXPECT_TRUE(promo->closed) << "Escape leaves the curtain down";
        EXPECT_TRUE(showing(VIEW_GAME) && game()->resultShown) << "Escape with the curtain down leaves the level";
    }

    {
        BaseElement* toMap = game()->resultScreen->levelSelectButton;
        ASSERT_NE(nullptr, toMap);
        place();
        playerTap(flowtest::drawnPoint(toMap, 0.5f, 0.5f), 0.2f);
    }
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_LOADING); }, 600))
        << "no loading screen, on " << root->currentScreen() << " after " << activations.size();
    checkScreen("loading", root->getView(VIEW_LOADING));
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); })) << "no map";
    settle();
    auto* map = static_cast<MapView*>(root->getView(VIEW_MAP));
    run(1.0f);
    checkScreen("map-pack1", map);
    checkPicturesOnTheirButtons(map->book);

    // The interstitial after the map loads, as a later launch's session start allows it.
    Preferences::instance->setIntForKey(2, Preferences::PREFS_LAUNCHES_COUNT, false);
    {
        brixtest::EnvGuard online;
        online.set("BRIX_OFFLINE", nullptr);
        online.set("BRIX_BANNER_SERVICE", "http://127.0.0.1:1/");
        Pyx3InterstitialSystem::onSessionStart();
        MapInterstitial::tryToShow(map);
    }
    run(1.0f);
    if (auto* interstitial = static_cast<InterstitialBanner*>(
            map->getChildWithName(KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME)))) {
        checkScreen("interstitial-map", interstitial);
        EXPECT_TRUE(pressEscape());
        run(1.0f);
        EXPECT_EQ(nullptr, map->getChildWithName(KaString::createWithAscii(Pyx3InterstitialSystem::AFTERLOAD_NAME)))
            << "Escape leaves the interstitial open";
        EXPECT_EQ(nullptr, map->getChildWithName(KaString::createWithAscii("leave_popup")))
            << "Escape asks to leave over the interstitial";
    } else {
        ADD_FAILURE() << "no interstitial over the map";
    }

    // The side panel with the bowl and the more-games shelf, scrolled into view and back.
    // Scrolled as the bowl's badge does: the map's own tween holds the offset once it has run, until a touch.
    const float pageOffset = map->scrollOffset();
    auto scrollTo = [&](float offset) {
        map->tweenActive = true;
        map->prepareScrollTweener(offset, 4000);
        run(1.0f);
        ASSERT_NEAR(offset, map->scrollOffset(), 1);
    };
    scrollTo(0);
    checkScreen("more-games", map->moreGames);
    scrollTo(pageOffset);

    // The shipped catalogue, its products described by the local purchase service; a sponsorship and a sale on each
    // tab running at a fixed clock: the sponsor's free offer heads each list and a card shows its bonus.
    Store::instance()->requestProductsData();
    brix::Time::setClocks([] { return kSaleNow; }, [] { return kSaleNow; });
    std::string watched;
    for (const char* product : {"hints_10", "dust_100"}) {
        Configuration::instance()->sales->add(product, Sale{product, 50, kSaleNow - 10, kSaleNow + 3600, false},
                                              kSaleNow, "", watched);
    }
    Preferences::instance->setIntForKey(SponsorshipManager::SUNLINE,
                                        KaString::createWithAscii(SponsorshipManager::SPONSOR_KEY), false);
    Preferences::instance->setStringForKey(KaString::createWithAscii("sp-41"),
                                           KaString::createWithAscii(SponsorshipManager::ID_KEY), false);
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
        checkFollowsTheWindow(tab == StorePopup::HINTS ? "store-hints" : "store-stardust", StorePopup::current(), frame,
                              true);
        tapOn(StorePopup::current()->closeButton);
        run(1.0f);
        ASSERT_EQ(nullptr, StorePopup::current());
    }
    Preferences::instance->setIntForKey(SponsorshipManager::NONE,
                                        KaString::createWithAscii(SponsorshipManager::SPONSOR_KEY), false);
    SponsorshipManager::instance()->sponsor = SponsorshipManager::NONE;
    brix::Time::setClocks({}, {});

    // The thanks board after a purchase, over the map.
    Store::interface().showThanks(false);
    run(1.0f);
    BaseElement* thanks = map->getChildWithName(KaString::createWithAscii(StorePopup::kThanksName));
    checkScreen("thanks", thanks);
    ASSERT_TRUE(
        runUntil([&] { return !map->getChildWithName(KaString::createWithAscii(StorePopup::kThanksName)); }, 600));

    // The store's offers over the map: the energy refill and the ad removal.
    checkPopup("energy", map, [&] { MapView::hooks.openEnergyPopup(map); });
    checkPopup("disable-ads", map, [&] { MapView::hooks.showDisableAdsPopup(map); });

    tapOn(map->hud->settingsButton);
    settle();
    View* shown = map->getActiveView();
    ASSERT_TRUE(shown && std::string(shown->className()) == "SettingsController");
    auto* settings = static_cast<SettingsController*>(shown);
    checkScreen("settings", settings);
    checkFollowsTheWindow("settings", settings, nullptr, false);
    for (auto [view, name] : {std::pair{SettingsController::LANGUAGE_VIEW, "language"},
                              {SettingsController::PROGRESS_VIEW, "progress"},
                              {SettingsController::ABOUT_VIEW, "about"}}) {
        settings->showView(view);
        settle();
        checkScreen(std::string("settings-") + name, settings->getActiveView());
        checkFollowsTheWindow(std::string("settings-") + name, settings->getActiveView(), nullptr, false);
        if (view == SettingsController::PROGRESS_VIEW) {
            checkCloudQuestion(static_cast<ProgressController*>(settings->getActiveView()));
        } else if (view == SettingsController::ABOUT_VIEW) {
            checkLinkMessage(static_cast<AboutController*>(settings->getActiveView()));
        }
        EXPECT_TRUE(pressEscape());
        settle();
    }
    if (tapsIn(GetParam())) {
        // The settings as the map's gear opens them, again when a tap closed them.
        auto openSettings = [&]() -> View* {
            View* open = map->getActiveView();
            if (!open) {
                tapOn(map->hud->settingsButton);
                settle();
                open = map->getActiveView();
            }
            return open && std::string(open->className()) == "SettingsController" ? open : nullptr;
        };
        tapEveryButton("settings", openSettings);
        // Each sub-screen opened from the settings, again when a tap closed it. Only the flag of the language in use
        // is tapped: another flag would turn the rest of the walk into that language.
        for (auto [view, name] : {std::pair{SettingsController::LANGUAGE_VIEW, "language"},
                                  {SettingsController::PROGRESS_VIEW, "progress"},
                                  {SettingsController::ABOUT_VIEW, "about"}}) {
            auto openSub = [&, view = view]() -> BaseElement* {
                View* open = openSettings();
                if (!open) {
                    return nullptr;
                }
                if (!open->getActiveView()) {
                    open->showView(view);
                    settle();
                }
                return open->getActiveView();
            };
            const bool flags = view == SettingsController::LANGUAGE_VIEW;
            tapEveryButton(std::string("settings-") + name, openSub, [flags](BaseElement* b) {
                return flags && std::string(b->className()) == "Button" && !marked(b);
            });
            if (View* open = openSettings(); open && open->getActiveView()) {
                EXPECT_TRUE(pressEscape());
                settle();
            }
        }
        ASSERT_TRUE(openSettings());
    }
    EXPECT_TRUE(pressEscape());
    settle();
    EXPECT_EQ(nullptr, map->getActiveView()) << "Escape does not close the settings";

    // The question to leave, which Escape on the bare map asks and closes again.
    EXPECT_TRUE(pressEscape());
    run(1.0f);
    if (auto* leave = static_cast<Pyx3Popup*>(map->getChildWithName(KaString::createWithAscii("leave_popup")))) {
        retain(leave);
        checkScreen("leave", leave);
        checkFollowsTheWindow("leave", leave, leave->frame, true);
        EXPECT_TRUE(pressEscape());
        run(1.0f);
        EXPECT_TRUE(leave->markedForRemoval || !leave->parent) << "Escape leaves the question to leave open";
        release(leave);
    } else {
        ADD_FAILURE() << "Escape on the map asks nothing";
    }

    if (tapsIn(GetParam())) {
        // The map on the first pack's page, with the sponsor's chest and the cross-promotion stand on it; loaded again
        // when a tap left it.
        Preferences::instance->setIntForKey(SponsorshipManager::SUNLINE,
                                            KaString::createWithAscii(SponsorshipManager::SPONSOR_KEY), false);
        SponsorshipManager::instance()->updateState();
        bannertest::configureWithPictures(BANNER_TYPE_CURTAIN, "curtain", BANNER_LOCATION_MAP_POP_UP, "map_pop_up",
                                          Vector(420, 260), {{5, 201, "Rope garden"}, {6, 202, "Sky islands"}});
        // Both pictures checked: the popup's arrows page between them.
        auto* mapCurtain =
            static_cast<CurtainBannerSystem*>(BannerSystemManager::sharedInstance()->getBannerSystemWithTypeLocation(
                BANNER_TYPE_CURTAIN, BANNER_LOCATION_MAP_POP_UP));
        ASSERT_NE(nullptr, mapCurtain);
        ASSERT_TRUE(runUntilDelivered([&] { return mapCurtain->canChangeBanner(); }));
        // The sales of the store's walk run on.
        brix::Time::setClocks([] { return kSaleNow; }, [] { return kSaleNow; });
        // Yes on the question to leave is written down, never obeyed.
        MapView::hooks.leaveGame = [&] { ++posted; };
        // The sponsor's art comes with the map's loading: the map is loaded again first.
        bool loadMap = true;
        auto onPage = [&](int pack) -> MapView* {
            if (!showing(VIEW_MAP) || loadMap) {
                loadMap = false;
                View* before = showing(VIEW_MAP) ? root->getView(VIEW_MAP) : nullptr;
                root->loadView(-1, nullptr, ViewFactory::createMapView());
                if (!runUntil([&] { return showing(VIEW_MAP) && root->getView(VIEW_MAP) != before; }, 2400)) {
                    return nullptr;
                }
                settle();
                run(1.0f);
            }
            map = static_cast<MapView*>(root->getView(VIEW_MAP));
            if (map->book->currentPack != pack) {
                map->book->bookmarks[pack]->toggle();
                run(2.0f);
            }
            // Back from the side panel; a page dragged further on stays where the drag left it.
            if (map->scrollOffset() < map->sideWidth - 1) {
                scrollTo(pageOffset);
            }
            return map;
        };
        auto onMap = [&] { return onPage(0); };
        // What stands over the map, of that class, or null.
        auto overMap = [&](const char* name) -> BaseElement* {
            for (int i = 0; map && i <= map->children->lastIndex; ++i) {
                BaseElement* child = map->children->items[i];
                if (child && !child->markedForRemoval && std::strcmp(child->className(), name) == 0) {
                    return child;
                }
            }
            return nullptr;
        };
        auto store = [&](StorePopup::Tab tab) {
            return [&, tab]() -> BaseElement* {
                if (!onMap()) {
                    return nullptr;
                }
                StorePopup* open = StorePopup::current();
                if (open && (open->markedForRemoval || !open->parent)) {
                    // On its way out.
                    run(1.0f);
                    open = StorePopup::current();
                }
                if (open && open->tab != tab) {
                    pressEscape();
                    run(1.0f);
                    open = StorePopup::current();
                }
                if (!open) {
                    MapHud::openStore(tab);
                    run(1.5f);
                    open = StorePopup::current();
                }
                return open;
            };
        };
        // A popup over the map, shown again by show() when a tap closed it.
        auto popup = [&](const char* name, std::function<void()> show) {
            return [&, name, show]() -> BaseElement* {
                if (!onMap()) {
                    return nullptr;
                }
                if (BaseElement* open = overMap(name)) {
                    return open;
                }
                show();
                run(1.5f);
                return overMap(name);
            };
        };
        // A tap on what the page shows (scrolled into view), as a player opens a popup from it.
        auto tapOnPage = [&](std::function<BaseElement*()> onPage, std::function<BaseElement*()> tapped) {
            return [&, onPage, tapped] {
                BaseElement* placed = onPage();
                BaseElement* t = placed ? tapped() : nullptr;
                if (!t) {
                    ADD_FAILURE() << "nothing to tap on the page";
                    return;
                }
                scrollTo(map->centringOffset(placed->x));
                playerTap(flowtest::drawnPoint(t, 0.5f, 0.5f), 0.4f);
                run(2.5f);
            };
        };
        auto chest = [&] { return map->book->sponsorshipElement; };
        auto chestButton = [&]() -> BaseElement* { return flowtest::firstOfClass(chest(), "KaButton"); };
        auto stand = [&] { return map->book->crossPromoElement; };
        auto standArt = [&]() -> BaseElement* { return static_cast<MapCrossPromoElement*>(stand())->animation; };
        // Escape on the bare map asks to leave.
        auto leaveQuestion = [&]() -> BaseElement* {
            if (!onMap()) {
                return nullptr;
            }
            if (BaseElement* open = map->getChildWithName(KaString::createWithAscii("leave_popup"))) {
                return open;
            }
            pressEscape();
            run(1.0f);
            return map->getChildWithName(KaString::createWithAscii("leave_popup"));
        };
        // The side panel, scrolled into view as the bowl's badge does.
        auto sidePanel = [&]() -> BaseElement* {
            if (!onMap()) {
                return nullptr;
            }
            scrollTo(0);
            return map;
        };
        // The second pack's page with its unlock panel.
        auto unlockPanel = [&]() -> BaseElement* {
            return onPage(1) ? map->getChildWithName(KaString::createWithAscii(UnlockPanel::kName)) : nullptr;
        };
        // The page and the side panel share the map's scrolling: each screen leaves the other's part to it.
        auto under = [](BaseElement* e, BaseElement* part) {
            for (BaseElement* p = e; p && part; p = p->parent.get()) {
                if (p == part) {
                    return true;
                }
            }
            return false;
        };
        const TappedScreen onTheMap[] = {
            {"map", onMap,
             [&](BaseElement* b) {
                 return b == map->hud->settingsButton || under(b, map->sidePanel) || under(b, map->moreGames);
             }},
            {"side-panel", sidePanel,
             [&](BaseElement* b) { return b == map->hud->settingsButton || under(b, map->book); }},
            {"unlock", unlockPanel},
            {"store-hints", store(StorePopup::HINTS), {}, true},
            {"store-stardust", store(StorePopup::MONEY), {}, true},
            {"energy",
             popup("EnergyPopup",
                   [&] {
                       // A hungry hero's energy, which the refill fills up.
                       SecureProps::SS_SATIETY_ENERGY.set(1);
                       MapView::hooks.openEnergyPopup(map);
                   }),
             {},
             true},
            {"disable-ads", popup("Pyx3Popup", [&] { MapView::hooks.showDisableAdsPopup(map); }), {}, true},
            {"sponsor-chest",
             popup("Pyx3Popup", tapOnPage(chest, chestButton)),
             {},
             true,
             [](BaseElement* p) -> BaseElement* { return static_cast<Pyx3Popup*>(p)->frame; }},
            {"cross-promotion",
             popup("MapCrossPromo", tapOnPage(stand, standArt)),
             {},
             true,
             [](BaseElement* p) -> BaseElement* { return static_cast<MapCrossPromo*>(p)->frame; }},
            {"leave", leaveQuestion, {}, true},
        };
        for (const TappedScreen& s : onTheMap) {
            tapEveryButton(s.name, s.open, s.leaveOut);
            // Escape closes what the walk left open, and only that.
            if (BaseElement* open = s.popup ? s.open() : nullptr) {
                retain(open);
                if (s.box) {
                    checkFollowsTheWindow(s.name, open, s.box(open), true);
                }
                EXPECT_TRUE(pressEscape());
                run(1.0f);
                EXPECT_TRUE(open->markedForRemoval || !open->parent) << "Escape leaves the " << s.name << " open";
                EXPECT_EQ(nullptr, map->getChildWithName(KaString::createWithAscii("leave_popup")))
                    << "Escape on the " << s.name << " asks to leave";
                release(open);
                run(0.5f);
            }
        }
        MapView::hooks.leaveGame = nullptr;
        brix::Time::setClocks({}, {});
        Preferences::instance->setIntForKey(SponsorshipManager::NONE,
                                            KaString::createWithAscii(SponsorshipManager::SPONSOR_KEY), false);
        SponsorshipManager::instance()->updateState();
        ASSERT_TRUE(onMap());
    }

    for (int pack = 1; pack < 5; ++pack) {
        SCOPED_TRACE(pack);
        map->book->bookmarks[pack]->toggle();
        run(2.0f);
        const std::string page = "map-pack" + std::to_string(pack + 1);
        if (BaseElement* panel = map->getChildWithName(KaString::createWithAscii(UnlockPanel::kName))) {
            // The page's title stays readable above the panel's board: the title keeps its drawn transform to say
            // where it went; the board is neither scaled nor turned.
            BaseElement* title = map->book->getChildWithName(KaString::createWithAscii(Book::kTitleName));
            ASSERT_NE(nullptr, title);
            title->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
            checkScreen(page + "-unlock", panel);
            BaseElement* board = static_cast<UnlockPanel*>(panel)->base;
            ASSERT_NE(nullptr, board);
            const float titleFoot = flowtest::drawnPoint(title, 0.5f, 1).y;
            EXPECT_LE(titleFoot, board->drawY + 1)
                << "the board at " << board->drawY << " covers the title down to " << titleFoot;
            panel->markedForRemoval = true;
            run(0.1f);
        }
        checkScreen(page, map);
        checkPicturesOnTheirButtons(map->book);
    }

    serveCartoons();
    // The cartoon screen as the map's cartoons stand opens it, once its episodes have come with their pictures (a
    // tile takes its tap on its picture).
    auto cartoonScreen = [&]() -> PlayerController* {
        const bool load = !showing(VIEW_CARTOONS);
        if (load) {
            root->loadView(VIEW_CARTOONS, nullptr, nullptr);
            if (!runUntil([&] { return showing(VIEW_CARTOONS); }, 1200)) {
                ADD_FAILURE() << "no cartoons; on " << root->currentScreen();
                return nullptr;
            }
        }
        auto* shown = static_cast<PlayerController*>(root->getView(VIEW_CARTOONS));
        if (!runUntilDelivered([&] { return picturesShown(shown->featured, 2); })) {
            ADD_FAILURE() << "the episodes do not come with their pictures";
            return nullptr;
        }
        if (load) {
            // The tiles' pop-in.
            run(1.0f);
        }
        return shown;
    };
    auto* cartoons = cartoonScreen();
    ASSERT_NE(nullptr, cartoons);
    run(1.0f);
    checkScreen("cartoons", cartoons);
    checkFollowsTheWindow("cartoons", cartoons, nullptr, false);
    if (tapsIn(GetParam())) {
        // Each episode opens the player, which Escape closes; the switch shows the collections, and is slid back.
        tapEveryButton("cartoons", cartoonScreen);
        // The collections, as the switch shows them to a player: a collection's tile opens its own screen.
        auto collectionList = [&]() -> BaseElement* {
            PlayerController* screen = cartoonScreen();
            if (!screen || !screen->listSwitch) {
                return nullptr;
            }
            if (screen->listSwitch->state == 0) {
                screen->listSwitch->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
                place();
                playerTap(flowtest::drawnPoint(screen->listSwitch, 0.5f, 0.5f));
                settle();
                // The tiles' pop-in.
                run(1.0f);
            }
            if (screen->listSwitch->state != 1) {
                ADD_FAILURE() << "a tap on the switch does not show the collections";
                return nullptr;
            }
            if (!runUntilDelivered([&] { return picturesShown(screen->collections, 1); })) {
                ADD_FAILURE() << "the collection's tile does not come with its picture";
                return nullptr;
            }
            return screen;
        };
        // The back button is the one the featured list showed, tapped there.
        tapEveryButton("cartoon-collections", collectionList, [&](BaseElement* b) {
            auto* screen = static_cast<PlayerController*>(root->getView(VIEW_CARTOONS));
            return screen && b == screen->backButton;
        });
        // A collection's screen, as its tile opens it: its episodes and its back button.
        auto collection = [&]() -> BaseElement* {
            if (!collectionList()) {
                return nullptr;
            }
            auto* screen = static_cast<PlayerController*>(root->getView(VIEW_CARTOONS));
            if (!screen->getActiveView()) {
                auto* tile = static_cast<VideoElement*>(screen->collections->box->getChild(0));
                BaseElement* picture = tile ? tile->pictureButton : nullptr;
                if (!picture) {
                    ADD_FAILURE() << "no collection tile to tap";
                    return nullptr;
                }
                // The list's pop-in, which the switch's slide back may have started.
                run(1.0f);
                place();
                playerTap(flowtest::drawnPoint(picture, 0.5f, 0.5f), kScrollTouchWait + 0.1f);
                settle();
            }
            auto* playlist = dynamic_cast<PlaylistView*>(screen->getActiveView());
            if (!playlist) {
                ADD_FAILURE() << "a tap on the collection's tile opens no screen";
                return nullptr;
            }
            if (!runUntilDelivered([&] { return picturesShown(playlist->episodes, 2); })) {
                ADD_FAILURE() << "the collection's screen does not come with its episodes' pictures: "
                              << (playlist->episodes && playlist->episodes->box
                                      ? playlist->episodes->box->childrenCount()
                                      : -1)
                              << " tiles";
                return nullptr;
            }
            return playlist;
        };
        tapEveryButton("cartoon-collection", collection);
        checkFollowsTheWindow("cartoon-collection", collection(), nullptr, false);
        cartoons = cartoonScreen();
        ASSERT_NE(nullptr, cartoons);
        if (cartoons->listSwitch->state != 0) {
            cartoons->listSwitch->setState(0);
            settle();
        }
    }

    // The first episode, tapped, plays over everything.
    auto* episode = static_cast<VideoEpisodeElement*>(cartoons->featured->box->getChild(0));
    episode->onPressed();
    VideoPlayerImpl* player = VideoPlayer::instance()->impl();
    ASSERT_TRUE(runUntilDelivered([&] {
        media::MoviePlayer* movie = player->isOpen() ? player->view()->playbackController.currentMovie() : nullptr;
        return movie && movie->texture() && movie->clock() > 0.5;
    })) << "the episode does not play";
    BaseElement* presented = KaF::Application::instance()->topModal();
    checkScreen("cartoon-episode", presented, presented);
}

// One instantiation per shape, each its own entry of the test run: the shapes' walks run side by side.
INSTANTIATE_TEST_SUITE_P(W480h720, ScreenShapes, ::testing::Values(flowtest::kWindowShapes[0]));
INSTANTIATE_TEST_SUITE_P(W1280h720, ScreenShapes, ::testing::Values(flowtest::kWindowShapes[1]));
INSTANTIATE_TEST_SUITE_P(W360h900, ScreenShapes, ::testing::Values(flowtest::kWindowShapes[2]));
INSTANTIATE_TEST_SUITE_P(W900h400, ScreenShapes, ::testing::Values(flowtest::kWindowShapes[3]));
INSTANTIATE_TEST_SUITE_P(W2560h1080, ScreenShapes, ::testing::Values(flowtest::kWindowShapes[4]));

} // namespace
