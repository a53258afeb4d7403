// The reward bowl on the running map: started with its button, full once its period (none configured here) has
// passed, and collected with its button for the default reward of one stardust; the state survives a new map.

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/Bowl.h"
#include "game/screens/mapoverlays/MapOverlays.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace {

class BowlFlow : public settingstest::SettingsBundleFlow {
protected:
    void SetUp() override {
        SettingsBundleFlow::SetUp();
        installMapOverlays();
    }
    static void press(AnimatedButtonEx* button) {
        ASSERT_NE(nullptr, button);
        button->fired = false;
        button->fireDelegate();
    }
};

TEST_F(BowlFlow, StartedThenFullThenCollectedForTheDefaultReward) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->bowl);
    ASSERT_STREQ("Bowl", map->bowl->className());
    auto* bowl = static_cast<Bowl*>(map->bowl);
    EXPECT_EQ(BowlRules::EMPTY, bowl->rules.state);
    EXPECT_FALSE(MapView::hooks.bowlReady(bowl));

    press(bowl->button);
    EXPECT_EQ(BowlRules::COOKING, bowl->rules.state);
    // The test bundle's bowl has no starting scene: the cooking state shows at once.
    EXPECT_EQ(nullptr, bowl->button) << "no button while cooking";
    EXPECT_EQ(1, CommonProps::COMMON_BOWL_LAUNCHES.get());
    EXPECT_TRUE(CommonProps::COMMON_BOWL_NOT_FINISHED.get());

    run(2.5f);
    EXPECT_EQ(BowlRules::FULL, bowl->rules.state);
    EXPECT_TRUE(MapView::hooks.bowlReady(bowl));
    EXPECT_EQ("stardust", SecureProps::SS_BOWL_REWARD_TYPE.get());
    run(2.0f);
    const int before = SecureProps::SS_STARDUST.get();
    press(bowl->button);
    EXPECT_EQ(BowlRules::EMPTY, bowl->rules.state);
    EXPECT_EQ(before + 1, SecureProps::SS_STARDUST.get());
    EXPECT_FALSE(CommonProps::COMMON_BOWL_NOT_FINISHED.get());
    EXPECT_EQ(1, CommonProps::COMMON_BOWL_GIFT_COLLECTED.get());
}

} // namespace
