// The unlock panel on the page of a locked pack, in the running game over the test bundle: this pack or all packs
// bought with stardust through taps, the store asked when the stardust is short, only the stars without the store;
// and the end-game popup's two links.

#include "game/screens/mapoverlays/UnlockPanel.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/EndGamePopup.h"
#include "game/screens/mapoverlays/MapOverlays.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/Image.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

class UnlockPanelFlow : public settingstest::SettingsBundleFlow {
protected:
    void SetUp() override {
        SettingsBundleFlow::SetUp();
        installMapOverlays();
        MapHud::storeHooks.showStore = [this](int tab, const std::string& place) {
            storeAsked.push_back({tab, place});
        };
    }
    // The map turned to the locked pack 1 with the store as given, stardust and prices set: its panel.
    UnlockPanel* panelOnPackOne(bool store, int dust) {
        flowtest::switchStore(store);
        map = firstLevelWonThenMap();
        if (!map) {
            return nullptr;
        }
        Configuration* c = Configuration::instance();
        if (!c->balance) {
            c->balance = std::make_unique<BalanceConfiguration>();
        }
        c->balance->packs[LEVEL_PACK_SCALE] = {10, 30};
        c->balance->totalPrice = 25;
        DustHelper::gainDust(dust, "test");
        // Pack 2 is already open: buying all packs leaves it as it is.
        StateHelper::setPackStatus(2, StateHelper::PACK_OPEN);
        map->book->currentPack = 1;
        map->book->updatePack();
        map->onPackShown();
        run(0.3f);
        BaseElement* found = map->getChildWithName(KaString::createWithAscii(UnlockPanel::kName));
        if (!found) {
            ADD_FAILURE() << "no unlock panel on the locked pack";
            return nullptr;
        }
        return static_cast<UnlockPanel*>(found);
    }

    MapView* map = nullptr;
    std::vector<std::pair<int, std::string>> storeAsked;
};

struct Purchase {
    const char* name;
    bool all;
    int dust;
    int dustAfter;
    std::vector<int> statuses; // packs 0 to 4 once the panel is gone
    const char* type;          // of the purchase told; null when none
};

std::ostream& operator<<(std::ostream& out, const Purchase& p) {
    return out << p.name;
}

class UnlockPanelPurchase : public UnlockPanelFlow, public ::testing::WithParamInterface<Purchase> {};

TEST_P(UnlockPanelPurchase, StardustBuysThisPackOrEveryLockedPackAndTooLittleOpensTheStore) {
    const Purchase& c = GetParam();
    UnlockPanel* panel = panelOnPackOne(true, c.dust);
    ASSERT_NE(nullptr, panel);
    utility::shared<UnlockPanel> kept(panel);
    std::vector<Events::SoftPurchase> bought;
    SubscriptionHandle h = sharedEventBus().subscribe<Events::SoftPurchase>([&](auto e) { bought.push_back(e); });
    tapOn(c.all ? panel->allPacksButton : panel->onePackButton);
    run(UnlockPanel::kExitTime + 0.5f);
    EXPECT_EQ(c.dustAfter, SecureProps::SS_STARDUST.get());
    std::vector<int> statuses;
    for (int p = 0; p < 5; ++p) {
        statuses.push_back(StateHelper::getPackStatus(p));
    }
    EXPECT_EQ(c.statuses, statuses);
    if (c.type) {
        ASSERT_EQ(1u, bought.size());
        EXPECT_EQ(c.type, bought[0].type->getUtf8());
        EXPECT_TRUE(panel->markedForRemoval || !panel->parent) << "the panel leaves after its fade";
        EXPECT_TRUE(storeAsked.empty());
    } else {
        EXPECT_TRUE(bought.empty());
        EXPECT_EQ((std::vector<std::pair<int, std::string>>{{1, "dustlack"}}), storeAsked);
        EXPECT_FALSE(panel->markedForRemoval);
    }
}

INSTANTIATE_TEST_SUITE_P(Purchases, UnlockPanelPurchase,
                         ::testing::Values(Purchase{"this pack", false, 50, 40, {2, 2, 2, 0, 0}, "levelpack"},
                                           Purchase{"all packs", true, 50, 25, {2, 2, 2, 1, 1}, "unlockall"},
                                           Purchase{"too little", false, 5, 5, {2, 0, 2, 0, 0}, nullptr}));

// The stardust spent and the pack opened reach the file in the same write: a kill right after the unlock cannot
// keep the spend without the pack.
TEST_F(UnlockPanelFlow, TheSpendAndTheUnlockReachTheFileTogether) {
    UnlockPanel* panel = panelOnPackOne(true, 50);
    ASSERT_NE(nullptr, panel);
    utility::shared<UnlockPanel> kept(panel);
    Preferences::instance->savePreferences();
    ASSERT_TRUE(panel->unlockThisPack());
    // What a new process would read now.
    const KaNative::UserDefaults stored(brixtest::homePath(KaNative::UserDefaults::FILE_NAME));
    EXPECT_EQ(40, stored.integerForKey(SecureProps::SS_STARDUST.key()->getUtf8()));
    EXPECT_EQ(StateHelper::PACK_UNLOCKED, stored.integerForKey(StateHelper::packStatusKey(1)->getUtf8()));
}

TEST_F(UnlockPanelFlow, WithoutTheStoreThePanelOnlyTellsTheStars) {
    UnlockPanel* panel = panelOnPackOne(false, 0);
    ASSERT_NE(nullptr, panel);
    EXPECT_NE(nullptr, panel->starsBlock);
    EXPECT_EQ(nullptr, panel->onePackButton);
    EXPECT_EQ(nullptr, panel->allPacksButton);
}

// Compared with a picture reviewed by eye (the test bundle's flat colours): the stars block above the two offers.
// BRIX_DUMP_DIR=<dir> writes the picture there to take it again.
TEST_F(UnlockPanelFlow, ThePanelOverTheLockedPage) {
    ASSERT_NE(nullptr, panelOnPackOne(true, 0));
    run(0.5f);
    EXPECT_TRUE(regionMatches("map-overlays/unlock-panel", 0, 0, 320, 480, 24, 300));
}

// The same over the generated bundle's own art: the shade dark under the white title, the star beside the count,
// the long green faces with the price tags at their right ends.
class UnlockPanelArt : public UnlockPanelFlow {
protected:
    void SetUp() override {
        UnlockPanelFlow::SetUp();
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    }
};

// The star beside the count is drawn inside the count's plate (not at the screen's corner).
TEST_F(UnlockPanelArt, TheStarSitsInsideTheCountsPlate) {
    UnlockPanel* panel = panelOnPackOne(true, 0);
    ASSERT_TRUE(panel && panel->starsBlock);
    BaseElement* plate = panel->starsBlock->getChild(0);
    ASSERT_NE(nullptr, plate);
    BaseElement* star = nullptr;
    for (BaseElement* c : *plate->getChildren()) {
        if (c && c->getPivotQuadId() == UnlockPanel::kStarIcon) {
            star = c;
        }
    }
    ASSERT_NE(nullptr, star);
    frame();
    EXPECT_GE(star->drawX, plate->drawX);
    EXPECT_GE(star->drawY, plate->drawY);
    EXPECT_LE(star->drawX + star->width, plate->drawX + plate->width);
    EXPECT_LE(star->drawY + star->height, plate->drawY + plate->height);
}

TEST_F(UnlockPanelArt, ThePanelOverTheLockedPage) {
    ASSERT_NE(nullptr, panelOnPackOne(true, 0));
    run(0.5f);
    EXPECT_TRUE(regionMatches("map-overlays/unlock-panel-art", 0, 0, 320, 480, 24, 300));
}

// The end-game popup over the bundle's art: its two social buttons on their faces, the close button at the frame's
// corner.
TEST_F(UnlockPanelArt, TheEndGamePopupOverTheBundlesArt) {
    ASSERT_NE(nullptr, firstLevelWonThenMap());
    ASSERT_NE(nullptr, EndGamePopup::show(false, true, 12, 300));
    run(0.8f);
    EXPECT_TRUE(regionMatches("map-overlays/end-game-art", 0, 0, 320, 480, 24, 300));
}

// The header's stars and the counter's star lie inside their parents' pictures and each social icon inside its
// button (fresh images were anchored to nothing and drawn at the screen's corner).
TEST_F(UnlockPanelArt, TheEndGamePopupsPiecesSitOnTheirParents) {
    ASSERT_NE(nullptr, firstLevelWonThenMap());
    EndGamePopup* popup = EndGamePopup::show(false, true, 12, 300);
    ASSERT_NE(nullptr, popup);
    run(0.8f);
    const auto atlasQuad = [](int index) { return quadId(EndGamePopup::kAtlas, index); };
    // Every element under root with its parent.
    const auto walk = [](BaseElement* root, const auto& visit) {
        std::vector<BaseElement*> open = {root};
        while (!open.empty()) {
            BaseElement* e = open.back();
            open.pop_back();
            for (BaseElement* c : *e->getChildren()) {
                if (c) {
                    visit(c, e);
                    open.push_back(c);
                }
            }
        }
    };
    int stars = 0;
    walk(popup, [&](BaseElement* c, BaseElement* parent) {
        const int pivot = c->getPivotQuadId();
        if (pivot != atlasQuad(19) && (pivot < atlasQuad(24) || pivot > atlasQuad(29))) {
            return;
        }
        ++stars;
        EXPECT_TRUE(c->drawX >= parent->drawX && c->drawY >= parent->drawY &&
                    c->drawX + c->width <= parent->drawX + parent->width &&
                    c->drawY + c->height <= parent->drawY + parent->height)
            << "star on place " << (pivot & 0xffff) << " at " << c->drawX << ", " << c->drawY;
    });
    EXPECT_EQ(6, stars) << "five around the header, one on the counter";
    for (BaseElement* EndGamePopup::*b : {&EndGamePopup::pageButton, &EndGamePopup::accountButton}) {
        BaseElement* button = popup->*b;
        ASSERT_NE(nullptr, button);
        Vector centre, size;
        ASSERT_TRUE(pictureOf(button, centre, size));
        int icons = 0;
        walk(button, [&](BaseElement* c, BaseElement*) {
            auto* image = dynamic_cast<Image*>(c);
            if (!image || !image->texture || image->quadToDraw < 12 || image->quadToDraw > 13 ||
                image->getPivotQuadId() != BH::MEDIUM.frameQuad) {
                return;
            }
            ++icons;
            const float x = c->drawX + c->width / 2, y = c->drawY + c->height / 2;
            EXPECT_LT(std::abs(x - centre.x), size.x / 2) << x << ", " << y;
            EXPECT_LT(std::abs(y - centre.y), size.y / 2) << x << ", " << y;
        });
        EXPECT_EQ(1, icons);
    }
}

// A popup's close button takes taps on its picture and none beside it (towards the frame, where a zone as wide as
// a long button reached).
TEST_F(UnlockPanelArt, ThePopupsCloseButtonClosesOnItsPictureOnly) {
    ASSERT_NE(nullptr, firstLevelWonThenMap());
    EndGamePopup* popup = EndGamePopup::show(false, false, 12, 300);
    ASSERT_NE(nullptr, popup);
    utility::shared<EndGamePopup> kept(popup);
    run(0.8f);
    const std::vector<AnimatedButtonEx*> buttons = widgettest::animatedButtonsIn(popup);
    ASSERT_EQ(1u, buttons.size()) << "without the social row only the close button";
    Vector centre, size;
    ASSERT_TRUE(pictureOf(buttons[0], centre, size));
    const float beside = size.x / 2 + 40;
    for (const Vector& miss : {Vector(centre.x - beside, centre.y), Vector(centre.x - beside, centre.y + beside)}) {
        SCOPED_TRACE(testing::Message() << miss.x << ", " << miss.y);
        tap(miss.x, miss.y);
        run(0.8f);
        EXPECT_FALSE(popup->closed);
    }
    tap(centre.x, centre.y);
    run(0.8f);
    EXPECT_TRUE(popup->closed) << "a tap on the close button's picture closes the popup";
}

TEST_F(UnlockPanelFlow, TheEndGamePopupOpensTheSocialPageAndAccount) {
    ASSERT_NE(nullptr, firstLevelWonThenMap());
    const struct {
        BaseElement* EndGamePopup::*button;
        const char* address;
    } cases[] = {{&EndGamePopup::pageButton, "[https://example.org/brix]"},
                 {&EndGamePopup::accountButton, "[https://example.org/brix/news]"}};
    for (const auto& c : cases) {
        brixtest::FakeXdgOpen xdg;
        EndGamePopup* popup = EndGamePopup::show(false, true, 12, 300);
        ASSERT_NE(nullptr, popup);
        run(0.8f);
        auto* button = static_cast<AnimatedButtonEx*>(popup->*c.button);
        ASSERT_NE(nullptr, button);
        button->fired = false;
        button->fireDelegate();
        EXPECT_NE(std::string::npos, xdg.opened().find(c.address)) << xdg.opened();
        popup->hide();
        run(0.8f);
    }
}

} // namespace
