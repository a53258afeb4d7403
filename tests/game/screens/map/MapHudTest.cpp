// The map HUD: its counters show the player's stars and stardust and follow the wallet and the progress events;
// without the store it has no stardust, no shop and ignores stardust; its buttons reach settings (through the
// owner view) and the store popup's two tabs from "map"; the sale badge follows the sales model.

#include "game/screens/map/MapHud.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/Pyx2View.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "common/classes/Local/Store/Sources.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/screens/map/MapTestSupport.h"
#include "tests/game/screens/root/SwitchedStoreServices.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The view the HUD lives on: it writes down which child views it was asked to show.
class OwnerView : public Pyx2View {
public:
    const char* className() const override { return "OwnerView"; }
    void onShowView(int id) override { shown.push_back(id); }
    std::vector<int> shown;
};

class MapHudTest : public maptest::MapTest {
protected:
    // The text a counter holder shows ("<none>" without one).
    static std::string shownText(BaseElement* holder) {
        BaseElement* text = holder ? holder->getChild(0) : nullptr;
        if (!text) {
            return "<none>";
        }
        std::string out;
        for (char32_t c : static_cast<KaF::TextElement*>(text)->text.plainText()) {
            out += static_cast<char>(c);
        }
        return out;
    }
    // Draws a frame, then taps the centre of the element as drawn.
    bool tapElement(BaseElement* element) {
        if (!element) {
            ADD_FAILURE() << "nothing to tap";
            return false;
        }
        frame();
        return tap(element->drawX + element->width / 2, element->drawY + element->height / 2);
    }
    void SetUp() override {
        MapTest::SetUp();
        // The standard buttons' animation, as the widget tests have it.
        KaData* button = KaData::dataWithContentsOfFile(
            KaString::createWithUtf8(brixtest::fixturePath("widgets/button.bin").c_str()));
        BaseElement* tree = button ? ElementFactory::create()->generateElement(button) : nullptr;
        ASSERT_NE(nullptr, tree);
        resources->addElementTree(kButtonAnimation, tree);
        owner = kaAllocAndAutorelease<OwnerView>();
        owner->init();
        show(owner);
        MapHud::storeHooks.showStore = [this](int tab, const std::string& place) { opened.emplace_back(tab, place); };
    }
    MapHud* makeHud(bool storeEnabled) {
        flowtest::switchStore(storeEnabled);
        MapHud* hud = MapHud::create(owner);
        EXPECT_NE(nullptr, hud);
        owner->addChild(hud);
        frame();
        return hud;
    }
    void setStars(int levels) {
        for (int level = 0; level < levels; ++level) {
            StateHelper::setLevelStatus(0, level,
                                        StateHelper::UNLOCKED | StateHelper::WON | 3 << StateHelper::STARS_SHIFT);
        }
    }

    OwnerView* owner = nullptr;
    std::vector<std::pair<int, std::string>> opened;
};

TEST_F(MapHudTest, TheCountersFollowTheWalletAtOnceAndTheProgressEventsOnTheirWay) {
    setStars(2);
    DustHelper::gainDust(40, Sources::CAULDRON);
    MapHud* hud = makeHud(true);
    EXPECT_EQ("6", shownText(hud->starsCounter));
    EXPECT_EQ("40", shownText(hud->dustCounter));

    // A gain or a spend anywhere shows as soon as the wallet returns.
    DustHelper::gainDust(25, Sources::IAP);
    EXPECT_EQ("65", shownText(hud->dustCounter));
    DustHelper::spendDust(60, Sources::PACK);
    EXPECT_EQ("5", shownText(hud->dustCounter));

    // Stars are read again only when the progress is reset or restored from the cloud.
    setStars(4);
    SecureProps::SS_STARDUST.set(300);
    EXPECT_EQ("6", shownText(hud->starsCounter));
    sharedEventBus().post(Events::CloudProgressRestored{});
    EXPECT_EQ("12", shownText(hud->starsCounter));
    EXPECT_EQ("300", shownText(hud->dustCounter));
    StateHelper::setLevelStatus(0, 3, StateHelper::UNLOCKED);
    SecureProps::SS_STARDUST.set(7);
    sharedEventBus().post(Events::ProgressReset{});
    EXPECT_EQ("9", shownText(hud->starsCounter));
    EXPECT_EQ("7", shownText(hud->dustCounter));
}

TEST_F(MapHudTest, WithoutTheStoreOnlyTheStarsAndTheSettingsButtonAreThereAndStardustChangesNothing) {
    setStars(1);
    MapHud* hud = makeHud(false);
    EXPECT_EQ("3", shownText(hud->starsCounter));
    EXPECT_EQ(nullptr, hud->dustCounter);
    EXPECT_EQ(nullptr, hud->dustButton);
    EXPECT_EQ(nullptr, hud->shopButton);
    EXPECT_EQ(nullptr, hud->saleBadge);
    EXPECT_NE(nullptr, hud->settingsButton);
    DustHelper::gainDust(25, Sources::IAP);
    sharedEventBus().post(Events::ProgressReset{});
    EXPECT_EQ("3", shownText(hud->starsCounter));
}

TEST_F(MapHudTest, TheButtonsReachTheSettingsAndBothTabsOfTheStoreFromTheMap) {
    MapHud* hud = makeHud(true);
    ASSERT_TRUE(tapElement(hud->settingsButton));
    run(1);
    EXPECT_EQ(std::vector<int>{0}, owner->shown);
    ASSERT_TRUE(tapElement(hud->shopButton));
    run(1);
    ASSERT_TRUE(tapElement(hud->dustButton));
    run(1);
    const std::vector<std::pair<int, std::string>> expected = {{MapHud::kHintsTab, "map"},
                                                               {MapHud::kStardustTab, "map"}};
    EXPECT_EQ(expected, opened);

    // Without a store popup installed a press is only a log line.
    MapHud::storeHooks.showStore = nullptr;
    ASSERT_TRUE(tapElement(hud->shopButton));
    run(1);
    EXPECT_EQ(expected, opened);
}

TEST_F(MapHudTest, TheSaleBadgeShowsWhileASaleRunsAskingEveryFiveSeconds) {
    bool sale = false;
    MapHud::storeHooks.saleRunning = [&sale] { return sale; };
    MapHud* hud = makeHud(true);
    ASSERT_NE(nullptr, hud->saleBadge);
    EXPECT_FALSE(hud->saleBadge->visible);
    sale = true;
    run(4.5f);
    EXPECT_FALSE(hud->saleBadge->visible);
    run(0.6f);
    EXPECT_TRUE(hud->saleBadge->visible);
    sale = false;
    run(5);
    EXPECT_FALSE(hud->saleBadge->visible);
    sale = true;
    run(5);
    EXPECT_TRUE(hud->saleBadge->visible);
}

} // namespace
