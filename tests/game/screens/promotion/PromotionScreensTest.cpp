// The promotions' hooks in the running map and store: what each hook answers while a sponsorship is stored and after
// it goes, the bonus link of the game's own scheme taking the chest's bonus, the more-games shelf on the side panel
// once it is due, the cross-promotion stand once the map's curtain has banners and its popup, and the sponsor's
// chest, the shelf and the popup drawn with the generated bundle's art, compared with pictures reviewed by eye.
// BRIX_DUMP_DIR=<dir> writes the pictures there to take them again.

#include "game/screens/promotion/PromotionScreens.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/promotion/MapCrossPromo.h"
#include "game/promotion/MoreGames.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapView.h"
#include "game/screens/store/StorePopup.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/render/OutsidePicture.h"
#include "kaframework/visual/text/TextElement.h"
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/game/screens/promotion/BannerTestSupport.h"
#include "tests/game/screens/root/ScreenShapes.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bannertest::configureWithPictures;

class PromotionScreens : public mapviewtest::MapViewFlow {
protected:
    void SetUp() override {
        MapViewFlow::SetUp();
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
        saved = MapView::hooks;
        savedStore = StorePopup::sponsorElement();
        installPromotionScreens();
    }
    void TearDown() override {
        MapViewFlow::TearDown();
        MapView::hooks = saved;
        StorePopup::sponsorElement() = savedStore;
    }
    // The manager after a configuration holding one sponsorship of the code.
    static SponsorshipManager* sponsoredBy(const char* code) {
        const std::string xml = std::string("<config><response>change</response><banner id=\"41\" type=\"no_media\" "
                                            "code=\"") +
                                code + "\"><url>bonus::https://b.example/b,bonus_value::25</url></banner></config>";
        XMLDocument* document = kaAlloc<XMLDocument>();
        document->init();
        KaData* data = KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()));
        SponsorshipManager* m = SponsorshipManager::instance();
        m->cacheWithConfiguration(
            BannerConfiguration::readDocument(document->parseData(data) ? document->root : nullptr));
        release(document);
        m->updateState();
        return m;
    }

    // The map after the first level, the sponsorship stored while that level played: the map loads the sponsor's
    // art as it comes.
    MapView* mapSponsoredBy(const char* code, const std::function<void()>& meanwhile = {}) {
        launch();
        if (!runUntil([&] { return showing(VIEW_GAME); })) {
            ADD_FAILURE() << "no first level";
            return nullptr;
        }
        sponsoredBy(code);
        if (meanwhile) {
            meanwhile();
        }
        tapCentre();
        if (!runUntil([&] { return showing(VIEW_MAP); })) {
            ADD_FAILURE() << "no map after the first level";
            return nullptr;
        }
        return static_cast<MapView*>(root->getView(VIEW_MAP));
    }

    MapView::Hooks saved;
    std::function<BaseElement*(bool, StorePopup*)> savedStore;
};

TEST_F(PromotionScreens, TheHooksFollowTheStoredSponsorship) {
    MapView* m = mapSponsoredBy("sunline");
    ASSERT_TRUE(m);
    const MapView::Hooks& h = MapView::hooks;
    ASSERT_TRUE(h.sponsorNumber && h.needShowMapBonus && h.mapBonusShown && h.makeSponsorshipContent &&
                h.sponsorshipBonusTaken && h.makeCrossPromo && h.makeMoreGames && h.moreGamesShown);
    ASSERT_TRUE(StorePopup::sponsorElement());
    EXPECT_EQ(nullptr, h.makeCrossPromo()) << "no stand without curtain banners for the map";

    EXPECT_EQ(static_cast<int>(SponsorshipManager::SUNLINE), h.sponsorNumber());
    EXPECT_NE(nullptr, h.makeSponsorshipContent(SponsorshipManager::SUNLINE)) << "the chest";
    EXPECT_FALSE(h.sponsorshipBonusTaken());
    KaString* shownKey = KaString::createWithAscii(SponsorshipManager::MAP_BONUS_SHOWN_KEY);
    EXPECT_FALSE(Preferences::instance->getBooleanForKey(shownKey));
    h.mapBonusShown();
    EXPECT_TRUE(Preferences::instance->getBooleanForKey(shownKey));
    EXPECT_FALSE(h.needShowMapBonus()) << "shown once";
    SponsorshipManager::instance()->setPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN);
    EXPECT_TRUE(h.sponsorshipBonusTaken());

    // The hooks read the stored sponsorship each time: a configuration without it clears it at once.
    sponsoredBy("nowhere");
    EXPECT_EQ(0, h.sponsorNumber());
    EXPECT_FALSE(h.needShowMapBonus());
}

TEST_F(PromotionScreens, TheSponsorsChestOnTheMapPage) {
    MapView* m = mapSponsoredBy("sunline");
    ASSERT_TRUE(m && m->book);
    BaseElement* chest = m->book->sponsorshipElement;
    ASSERT_TRUE(chest) << "the page places the chest for a sponsor";
    m->setScrollOffset(m->centringOffset(chest->x));
    run(2);
    EXPECT_TRUE(regionMatches("promotion/sponsor-chest", 0, 0, 320, 480, 24, 300));
}

// Escape goes to the topmost popup first: the popups a player opens from the map's page, the sponsor's chest popup
// and the cross-promotion popup, each close on it, and the map does not ask to leave over them.
TEST_F(PromotionScreens, EscapeClosesThePopupsOpenedFromThePageWithoutAskingToLeave) {
    MapView* m = mapSponsoredBy("sunline", [] {
        configureWithPictures(BANNER_TYPE_CURTAIN, "curtain", BANNER_LOCATION_MAP_POP_UP, "map_pop_up",
                              Vector(420, 260), {{5, 201, "Rope garden"}});
    });
    ASSERT_TRUE(m && m->book && m->book->sponsorshipElement && m->book->crossPromoElement);
    struct Case {
        const char* name;
        BaseElement* onPage;
        BaseElement* tapped;
        const char* popup;
    };
    const Case cases[] = {
        {"the locked chest", m->book->sponsorshipElement,
         flowtest::firstOfClass(m->book->sponsorshipElement, "KaButton"), "Pyx3Popup"},
        {"the stand", m->book->crossPromoElement,
         static_cast<MapCrossPromoElement*>(m->book->crossPromoElement)->animation, "MapCrossPromo"},
    };
    auto popupsOfClass = [&](const char* name) {
        int n = 0;
        for (int i = 0; i <= m->children->lastIndex; ++i) {
            BaseElement* child = m->children->items[i];
            n += child && std::string(child->className()) == name && !child->markedForRemoval;
        }
        return n;
    };
    // Autoreleased names go with each frame: one made at each look.
    auto leaveQuestion = [&] { return m->getChildWithName(KaString::createWithAscii("leave_popup")); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.tapped);
        m->setScrollOffset(m->centringOffset(c.onPage->x));
        run(1.0f);
        playerTap(onScreen(c.tapped), 0.4f);
        run(2.5f);
        ASSERT_EQ(1, popupsOfClass(c.popup)) << "the tap opens no popup";
        EXPECT_TRUE(pressEscape());
        run(1.0f);
        EXPECT_EQ(0, popupsOfClass(c.popup)) << "Escape leaves the popup open";
        EXPECT_EQ(nullptr, leaveQuestion()) << "Escape asks to leave over the popup";
        run(1.0f);
    }
    // With no popup left, Escape asks to leave.
    EXPECT_TRUE(pressEscape());
    run(1.0f);
    EXPECT_NE(nullptr, leaveQuestion());
}

TEST_F(PromotionScreens, TheBonusLinkMarksTheBonusTakenAndRebuildsTheChestOnTheScreenShownNow) {
    MapView* m = mapSponsoredBy("sunline");
    ASSERT_TRUE(m && m->book);
    BaseElement* chest = m->book->sponsorshipElement;
    ASSERT_TRUE(chest && chest->childrenCount() == 1);
    BaseElement* locked = chest->getChild(0);
    retain(locked);
    KaString* udid = Device::getUDID();
    ASSERT_TRUE(udid);
    const std::string device = udid->getUtf8();
    const std::string signature = SponsorshipManager::linkSignature(device);

    EXPECT_FALSE(openBonusLink("brix://bonus?u=" + device + "&sig=" + SponsorshipManager::linkSignature("other")));
    EXPECT_FALSE(openBonusLink("brix://bonus?u=" + device + "&sig=" + signature + "&then=more"));
    EXPECT_FALSE(MapView::hooks.sponsorshipBonusTaken());
    EXPECT_EQ(locked, chest->getChild(0)) << "nothing changes for a link that is not the bonus page's";

    EXPECT_TRUE(openBonusLink("brix://bonus?u=" + device + "&sig=" + signature));
    EXPECT_TRUE(MapView::hooks.sponsorshipBonusTaken());
    ASSERT_EQ(1, chest->childrenCount());
    EXPECT_NE(locked, chest->getChild(0)) << "the chest is built again, taken";
    release(locked);
    run(2);
}

// The shelf's captions, in shelf order.
std::vector<KaF::TextElement*> captionsOf(MoreGames* shelf) {
    std::vector<KaF::TextElement*> captions;
    for (int i = 0; i <= shelf->children->lastIndex; ++i) {
        BaseElement* holder = shelf->children->items[i]->getChildWithName(KaString::createWithAscii("_game_text"));
        if (holder && holder->children->count() == 1) {
            captions.push_back(static_cast<KaF::TextElement*>(holder->children->items[0]));
        }
    }
    return captions;
}

// The caption's box holds one line of its font at full size: every caption fits its box on at most two lines at a
// size that reads on the card; a short name stays whole, and a sentence or a server's longest text is cut and ends
// in an ellipsis rather than shrinking out of reading or spilling over the card.
TEST_F(PromotionScreens, EveryShelfCaptionFitsItsBoxLegibly) {
    std::string longest;
    while (longest.size() + 12 <= BannerConfiguration::MAX_TEXT_BYTES) {
        longest += "Sky islands ";
    }
    static std::string texts[2];
    texts[0] = "Rope garden";
    texts[1] = longest;
    MapView* m = mapSponsoredBy("nowhere", [] {
        CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true);
        configureWithPictures(BANNER_TYPE_MORE_GAMES, "more_games", BANNER_LOCATION_MAIN_MENU, "main_menu",
                              Vector(240, 240), {{31, 301, texts[0].c_str()}, {32, 302, texts[1].c_str()}});
    });
    ASSERT_TRUE(m);
    m->setScrollOffset(0);
    run(2);
    ASSERT_TRUE(m->moreGames);
    MoreGames* shelf = static_cast<MoreGames*>(m->moreGames);
    const std::vector<KaF::TextElement*> captions = captionsOf(shelf);
    ASSERT_EQ(3u, captions.size()) << "two banners and the first of our own games, a sentence";
    const Vector box = getQuadSize(quadId(MoreGames::IMAGE_SIDE, 34));
    for (size_t i = 0; i < captions.size(); ++i) {
        KaF::TextElement* caption = captions[i];
        const std::u32string shown = caption->text.plainText();
        const std::u32string wanted = KaString::createWithUtf8(shelf->descriptions[i].text.c_str())->text();
        EXPECT_LE(caption->width, box.x) << i;
        EXPECT_LE(caption->height, box.y) << i;
        EXPECT_LE(caption->lineCount, 2u) << i;
        EXPECT_GE(caption->layoutScale, 0.45f) << i;
        if (shown != wanted) {
            ASSERT_GT(shown.size(), 4u) << i << ": as much as fits";
            EXPECT_EQ(U'\u2026', shown.back()) << i;
            EXPECT_EQ(0u, wanted.rfind(shown.substr(0, shown.size() - 1), 0)) << i << ": its start";
        }
    }
    EXPECT_EQ(KaString::createWithUtf8("Rope garden")->text(), captions[0]->text.plainText()) << "whole";
    EXPECT_NE(captions[1]->text.plainText(), KaString::createWithUtf8(longest.c_str())->text()) << "cut";
}

TEST_F(PromotionScreens, TheMapPutsTheShelfOnItsSidePanel) {
    MapView* m = mapSponsoredBy("nowhere", [] {
        CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true);
        configureWithPictures(BANNER_TYPE_MORE_GAMES, "more_games", BANNER_LOCATION_MAIN_MENU, "main_menu",
                              Vector(240, 240), {{31, 301, "Tile towers"}, {32, 302, "Rope garden"}});
    });
    ASSERT_TRUE(m);
    m->setScrollOffset(0);
    run(2);
    ASSERT_TRUE(m->moreGames) << "the shelf is due once the bowl was shown";
    EXPECT_EQ(std::string("MoreGames"), m->moreGames->className());
    // The cards' pictures are decoded on the picture worker and land at the next frame.
    OutsidePicture::waitForWorker();
    run(0.1f);
    // Under the bowl: the two banners' pictures cut to the card's shape, then the first of our own games.
    EXPECT_TRUE(regionMatches("promotion/more-games", 0, 0, 320, 480, 24, 300));
}

TEST_F(PromotionScreens, CurtainBannersForTheMapPutTheStandOnThePage) {
    MapView* m = mapSponsoredBy("nowhere", [] {
        configureWithPictures(BANNER_TYPE_CURTAIN, "curtain", BANNER_LOCATION_MAP_POP_UP, "map_pop_up",
                              Vector(420, 260), {{5, 201, "Rope garden"}, {6, 202, "Sky islands"}});
    });
    ASSERT_TRUE(m && m->book);
    EXPECT_TRUE(m->book->crossPromoElement) << "the stand on the page";
    MapCrossPromo* popup = MapCrossPromo::create();
    ASSERT_TRUE(popup) << "the popup the stand opens";
    m->addChild(popup);
    OutsidePicture::waitForWorker();
    run(2);
    EXPECT_TRUE(regionMatches("promotion/cross-promo", 0, 0, 320, 480, 24, 300));
}

} // namespace
