// A banner configuration naming a sponsor lands while the map loads, after the map asked which sponsor's art to load:
// the map built for that sponsor has the sponsor's art (the chest on the page, the bowl) in the same session.

#include "game/promotion/SponsorshipManager.h"
#include "game/screens/map/MapView.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/View.h"
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MapSponsorArt : public mapviewtest::MapViewFlow {};

// Sponsor 3 ("sahel"): its chest is element tree 73, its bowl tree 26.
const std::string kSponsorConfig = "<config><response>change</response>"
                                   "<banner id=\"spring-7\" type=\"no_media\" code=\"sahel\">"
                                   "<url>terms::https://brixgame.org/sample/terms</url></banner></config>";

TEST_F(MapSponsorArt, ASponsorNamedWhileTheMapLoadsHasItsArtOnThatMap) {
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    KaData* bytes = KaData::dataWithBytes(kSponsorConfig.data(), static_cast<int>(kSponsorConfig.size()));
    const bool parsed = document->parseData(bytes);
    // The sponsorship's hooks as the game installs them; the configuration lands just after the map's pre-load has
    // asked for the sponsor (none yet).
    const MapView::Hooks before = MapView::hooks;
    bool landed = false;
    MapView::hooks.sponsorNumber = [&landed, document] {
        SponsorshipManager* m = SponsorshipManager::instance();
        m->updateState();
        const int sponsor = m->sponsor;
        if (!landed) {
            landed = true;
            m->cacheWithConfiguration(BannerConfiguration::readDocument(document->root));
        }
        return sponsor;
    };
    MapView::hooks.makeSponsorshipContent = [](int) -> BaseElement* {
        SponsorshipManager* m = SponsorshipManager::instance();
        m->updateState();
        return m->createBonusMapElement();
    };
    brixtest::LogCapture log;
    if (parsed) {
        tapCentre();
        EXPECT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
        run(1.0f);
    }
    MapView::hooks = before;
    release(document);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(landed);
    EXPECT_EQ(SponsorshipManager::SAHEL, SponsorshipManager::instance()->sponsor);
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(std::string::npos, line.find("no element-tree resource")) << line;
    }
    View* map = root->getView(VIEW_MAP);
    ASSERT_NE(nullptr, map);
    BaseElement* chest = map->getChildWithName(KaString::createWithAscii("sponsorship-chest"));
    ASSERT_NE(nullptr, chest) << "the page carries the sponsor's chest";
    EXPECT_GT(chest->childrenCount(), 0) << "with the sponsor's art in it";
}

} // namespace
