// The more-games shelf: the rotation through the banners by weight from one build to the next, the fixed offers
// filling empty places, and a shelf built from a more-games system reporting its offers and opening their links.

#include "game/promotion/MoreGames.h"
#include "common/classes/Local/Events/Events.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"
#include "tests/game/promotion/PromotionTestSupport.h"
#include "tests/support/FakeXdgOpen.h"

namespace {

using brixtest::BannerTest;

// Checks how the more-games shelf picks its offers, first through the static choosing functions
// and then through a whole shelf. The rotation tests pass banners that carry little but a weight,
// together with the last stored weight, which the choice reads and updates. The shelf test goes
// through the banner manager instead, where that weight is kept in the preferences between builds.
// It then follows the offers from the built descriptions to the shown and pressed events and the
// opened link.
std::vector<int> weightsOf(const std::vector<BaseBanner*>& banners) {
    std::vector<int> out;
    for (BaseBanner* b : banners) {
        out.push_back(b->weight);
    }
    return out;
}

// Ids count up from 1 in the order given. The banners are left to the autorelease pool, so tests
// clear it once they have finished with them.
std::vector<BaseBanner*> bannersOfWeights(const std::vector<int>& weights) {
    std::vector<BaseBanner*> out;
    int id = 1;
    for (int w : weights) {
        out.push_back(BaseBanner::createWithRecord({id++, 0, 0, w, "", {}}));
    }
    return out;
}

TEST(MoreGamesRotation, BuildsWalkOnByWeightAndWrapAround) {
    const std::vector<BaseBanner*> valid = bannersOfWeights({1, 2, 3, 4});
    struct Build {
        std::vector<int> shelf;
        int stored;
    };
    // Each build takes the next three weights above the stored one, going back to the lowest when
    // they run out, and stores the last it took. From 3 that gives 4, then 1 and 2, and stores 2.
    // The fifth build equals the first, so the cycle closes.
    const Build builds[] = {{{1, 2, 3}, 3}, {{4, 1, 2}, 2}, {{3, 4, 1}, 1}, {{2, 3, 4}, 4}, {{1, 2, 3}, 3}};
    int last = 0;
    for (const Build& b : builds) {
        EXPECT_EQ(b.shelf, weightsOf(MoreGames::chooseBanners(valid, last)));
        EXPECT_EQ(b.stored, last);
    }
    KaAutoReleasePool::instance()->clearPool(true);
}

TEST(MoreGamesRotation, EqualWeightsAreOneStepAndFewBannersAreAllShown) {
    int last = 0;
    // The two banners of weight 2 take one place between them, which lets 5 onto the shelf. Only
    // weights are compared, so which of the two is chosen stays open.
    EXPECT_EQ((std::vector<int>{1, 2, 5}), weightsOf(MoreGames::chooseBanners(bannersOfWeights({1, 2, 2, 5}), last)));
    EXPECT_EQ(5, last);
    last = 7;
    // With no rotation to make, the banners keep the order they came in, not ascending weight.
    EXPECT_EQ((std::vector<int>{5, 1}), weightsOf(MoreGames::chooseBanners(bannersOfWeights({5, 1}), last)));
    EXPECT_EQ(7, last) << "fewer than four: the stored weight stays";
    // Two banner offers leave one place: the first fixed offer whose text differs from theirs.
    EXPECT_EQ(std::vector<int>{0}, MoreGames::chooseFixedOffers({"Tile towers", "Rope garden"}));
    // With no banner offers all three places go to fixed offers, returned as indexes.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), MoreGames::chooseFixedOffers({}));
    KaAutoReleasePool::instance()->clearPool(true);
}

class MoreGamesShelf : public promotiontest::PromotionTest {
protected:
    void SetUp() override {
        PromotionTest::SetUp();
        BannerSystemManager* manager = BannerSystemManager::sharedInstance();
        for (int picture : {301, 302, 303, 304}) {
            putPicture(picture);
        }
        MoreGamesBannerSystem* s = kaAlloc<MoreGamesBannerSystem>()->initWithLocation(BANNER_LOCATION_MAIN_MENU);
        // The banners are listed out of weight order, so an ascending shelf has to come from
        // sorting. Banner 35 has the highest weight but no stored picture; the other four are just
        // enough for the rotation to start.
        s->cacheWithConfiguration(BannerConfiguration::readDocument(parse(changed(R"(
          <banner id="34" type="more_games" location="main_menu" image_id="304" weight="4">
            <url>https://brixgame.org/sample/d</url><text><en>Star harbour</en></text></banner>
          <banner id="31" type="more_games" location="main_menu" image_id="301" weight="1">
            <url>https://brixgame.org/sample/a</url><text><en>Tile towers</en></text></banner>
          <banner id="33" type="more_games" location="main_menu" image_id="303" weight="3">
            <url>https://brixgame.org/sample/c</url></banner>
          <banner id="32" type="more_games" location="main_menu" image_id="302" weight="2">
            <url>https://brixgame.org/sample/b</url><text><en>Rope garden</en></text></banner>
          <banner id="35" type="more_games" location="main_menu" image_id="399" weight="9">
            <url>https://brixgame.org/sample/no-picture</url></banner>)"))));
        manager->addBannerSystem(s);
        release(s);
    }
};

TEST_F(MoreGamesShelf, TheShelfRotatesReportsAndOpensItsOffers) {
    std::vector<AdEventInfo> shown;
    std::vector<AdEventInfo> pressed;
    SubscriptionHandle a = sharedEventBus().subscribe<Events::AdShown>([&](Events::AdShown e) { shown.push_back(e); });
    SubscriptionHandle b =
        sharedEventBus().subscribe<Events::AdPressed>([&](Events::AdPressed e) { pressed.push_back(e); });
    MoreGames* shelf = MoreGames::create();
    ASSERT_NE(nullptr, shelf);
    std::vector<int> ids;
    for (const MoreGames::Description& d : shelf->descriptions) {
        ids.push_back(d.id);
    }
    EXPECT_EQ((std::vector<int>{31, 32, 33}), ids) << "ascending weight; the banner without a picture never";
    EXPECT_EQ(3, prefs->getIntForKey(KaString::createWithAscii(MoreGames::LAST_SHOWN_WEIGHT)));
    EXPECT_EQ("", shelf->descriptions[2].text) << "no text: an empty one";
    // The stored weight is 3 by now, so the rebuild takes 34 and wraps to 31 and 32. The checks
    // below rely on that order.
    sharedEventBus().post(Events::LanguageChanged{});
    EXPECT_EQ(34, shelf->descriptions[0].id) << "a rebuild moves the rotation on";

    shelf->onShown();
    // One report for each offer on the shelf, and none from building it twice.
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ(6, shown[0].adType);
    EXPECT_EQ(1, shown[0].location);
    EXPECT_EQ("Star harbour", shown[0].gameName->getUtf8());

    // Has to exist before the press, so that the link goes to it and not to a real browser.
    brixtest::FakeXdgOpen opener;
    MoreGames::press(shelf->descriptions[1]);
    ASSERT_EQ(1u, pressed.size());
    // Second on the rebuilt shelf, after 34; before the rebuild this place held 32.
    EXPECT_EQ(31, pressed[0].bannerId);
    // The whole record is compared, so a second opening would fail too.
    EXPECT_EQ("1\n[https://brixgame.org/sample/a]\n", opener.opened());
}

} // namespace
