// The map's side of the after-load interstitial: what its owner does with a press and a show, and which attempt
// the map makes (its hooks, when set, replace the game's own).

#include "game/screens/map/MapInterstitial.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/ads/Pyx3InterstitialSystem.h"
#include "game/screens/map/MapView.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/support/FakeXdgOpen.h"

#include <gtest/gtest.h>

namespace {

class MapInterstitialTest : public ::testing::Test {
protected:
    // Each test works on its own Preferences object, set up before its body runs.
    void SetUp() override { prefs = kaAlloc<Preferences>()->init(); }
    void TearDown() override {
        // The pool is emptied first, so whatever it still holds is let go while the preferences
        // exist.
        KaAutoReleasePool::instance()->clearPool(true);
        release(prefs);
    }
    Preferences* prefs = nullptr;
};

TEST_F(MapInterstitialTest, APressOpensTheLinkAndBothAreReportedWithTheMapsPlace) {
    brixtest::FakeXdgOpen opener;
    prefs->setIntForKey(2, Pyx2Preferences::PREFS_CURRENT_PACK, false);
    // Level 9 is stored only to show that it is not picked up: the events below must carry pack 2
    // but level -1.
    prefs->setIntForKey(9, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    std::vector<AdEventInfo> shown;
    std::vector<AdEventInfo> pressed;
    SubscriptionHandle a = sharedEventBus().subscribe<Events::AdShown>([&](Events::AdShown e) { shown.push_back(e); });
    SubscriptionHandle b =
        sharedEventBus().subscribe<Events::AdPressed>([&](Events::AdPressed e) { pressed.push_back(e); });
    BaseBanner* banner = BaseBanner::createWithRecord({21, 201, 0, 1, "https://brixgame.org/sample/tall", {}});
    MapInterstitialOwner::shared().interstitialOpened(banner);
    MapInterstitialOwner::shared().interstitialActionPressed(banner);
    EXPECT_EQ("1\n[https://brixgame.org/sample/tall]\n", opener.opened());
    ASSERT_EQ(1u, shown.size());
    ASSERT_EQ(1u, pressed.size());
    for (const AdEventInfo& e : {shown[0], pressed[0]}) {
        EXPECT_EQ(21, e.bannerId);
        EXPECT_EQ(1, e.location) << "the map";
        EXPECT_EQ(5, e.adType) << "an interstitial";
        EXPECT_EQ(2, e.pack);
        EXPECT_EQ(-1, e.level) << "no level on the map";
    }
    BaseBanner* linkless = BaseBanner::createWithRecord({22, 202, 0, 1, "", {}});
    MapInterstitialOwner::shared().interstitialActionPressed(linkless);
    // The opener's record must read the same as after the first press, while the press count goes
    // from 1 to 2: a press is reported whether or not the banner has a link.
    EXPECT_EQ("1\n[https://brixgame.org/sample/tall]\n", opener.opened()) << "no link, nothing opened";
    EXPECT_EQ(2u, pressed.size());
}

TEST_F(MapInterstitialTest, TheAttemptIsDueOncePerSessionUnlessHooksSayOtherwise) {
    EXPECT_FALSE(MapInterstitial::due());
    Pyx3InterstitialSystem::onSessionStart();
    EXPECT_TRUE(MapInterstitial::due());
    // No map is needed here: the attempt must turn due() false even when it is given null.
    MapInterstitial::tryToShow(nullptr);
    EXPECT_FALSE(MapInterstitial::due()) << "the attempt closes the session's chance";
    Pyx3InterstitialSystem::onSessionStart();
    int hooked = 0;
    // A session has just started again, so the game's own answer would be true; a hook returning
    // false shows that due() asks the hook instead.
    MapView::hooks.takeSessionStarted = [] { return false; };
    MapView::hooks.tryAfterloadInterstitial = [&](MapView*) { ++hooked; };
    EXPECT_FALSE(MapInterstitial::due());
    MapInterstitial::tryToShow(nullptr);
    EXPECT_EQ(1, hooked);
    // The game's own attempt uses up the session start, as the unhooked call above showed, so a
    // flag that is still set proves the hook ran in its place.
    EXPECT_TRUE(Pyx3InterstitialSystem::sessionStarted()) << "the game's own attempt did not run";
}

} // namespace
