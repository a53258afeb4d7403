// The bowl and the boss drawn on the running map with the generated bundle's own art, compared with pictures
// reviewed by eye: the side panel with the bowl empty under its start button, and full with its first reward under
// the collect button; the first pack's boss landed on its level. BRIX_DUMP_DIR=<dir> writes the pictures there to
// take them again.

#include "common/classes/Local/General/ServerConfig/BowlConfiguration.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/BossPresentation.h"
#include "game/screens/mapoverlays/Bowl.h"
#include "game/screens/mapoverlays/MapOverlays.h"
#include "game/screens/settings/SettingsController.h"
#include "tests/game/screens/map/MapViewTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class MapOverlayPicture : public mapviewtest::MapViewFlow {
protected:
    void SetUp() override {
        MapViewFlow::SetUp();
        // The generated bundle in place of the test bundle's flat placeholders.
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
        installSettingsScreen();
        installMapOverlays();
    }
    MapView* map() {
        MapView* m = firstLevelWonThenMap();
        run(1);
        return m;
    }
};

TEST_F(MapOverlayPicture, TheBowlEmptyThenFullWithItsFirstReward) {
    MapView* m = map();
    ASSERT_TRUE(m && m->bowl);
    m->setScrollOffset(0);
    run(1);
    EXPECT_TRUE(regionMatches("map-overlays/bowl-empty", 0, 0, 320, 480, 24, 300));
    BowlConfiguration first;
    first.firstRewardType = "stardust";
    first.firstRewardAmount = 25;
    Configuration::instance()->bowl = std::make_unique<BowlConfiguration>(first);
    static_cast<Bowl*>(m->bowl)->forceFull();
    run(3);
    EXPECT_TRUE(regionMatches("map-overlays/bowl-full", 0, 0, 320, 480, 24, 300));
}

TEST_F(MapOverlayPicture, TheFirstBossLandedOnItsLevel) {
    MapView* m = map();
    ASSERT_TRUE(m && m->book);
    CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.set(true);
    const LevelId boss(0, BossPresentation::kFirstBossLevel);
    auto node = m->book->levelNodes.find(boss);
    ASSERT_NE(m->book->levelNodes.end(), node);
    m->setScrollOffset(m->centringOffset(node->second->x));
    m->showBoss();
    EXPECT_EQ(1, CommonProps::COMMON_BOSS_LANDING_SHOWN.get() & 1) << "landed";
    run(3);
    EXPECT_TRUE(regionMatches("map-overlays/boss-landed", 0, 0, 320, 480, 24, 300));
}

} // namespace
