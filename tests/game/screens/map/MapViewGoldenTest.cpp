// The world map drawn in the running game on the headless context, compared with pictures reviewed by eye: the
// view half way through its glide from the book to the side panel, and the hero standing on his node. The test
// bundle's flat layouts put the page below the screen, so the page is scaled to the screen's height first, as the
// map does with real art, and the frame's flat placeholder, which would cover the screen, is hidden.
// BRIX_DUMP_DIR=<dir> writes the pictures there to take them again.

#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/BookHero.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapView.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/game/screens/root/ScreenFlowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using Root = BrixRootController;

class MapViewGolden : public mapviewtest::MapViewFlow {
protected:
    MapView* mapAfterTheFirstLevel() {
        MapView* map = firstLevelWonThenMap();
        if (!map) {
            return nullptr;
        }
        // The whole page, its nodes included, as high as the screen, right of the side panel, and as wide as its
        // nodes reach.
        Book* book = map->book;
        Vector extent(book->width, book->height);
        for (const auto& [id, node] : book->levelNodes) {
            extent.x = std::max(extent.x, node->x + node->width / 2);
            extent.y = std::max(extent.y, node->y + node->height / 2);
        }
        const float scale = FULLSCREEN.y / extent.y;
        book->width = extent.x;
        book->setScale(scale);
        book->y = 0;
        map->scrollContainer->container->setSize(Vector(book->width * scale + map->sideWidth, FULLSCREEN.y));
        map->setScrollLimits(false);
        // The frame's placeholder is one opaque colour over the whole screen.
        if (map->frameOverlay) {
            map->frameOverlay->visible = false;
        }
        return map;
    }
};

TEST_F(MapViewGolden, HalfWayFromTheBookToTheSidePanel) {
    MapView* map = mapAfterTheFirstLevel();
    ASSERT_NE(nullptr, map);
    map->setScrollOffset(map->sideWidth);
    map->tweenActive = true;
    map->prepareScrollTweener(0, MapView::kSnapSpeed);
    const float half = map->scrollTween->duration / 2;
    run(half);
    EXPECT_GT(map->scrollOffset(), 0);
    EXPECT_LT(map->scrollOffset(), map->sideWidth);
    frame();
    EXPECT_TRUE(regionMatches("map-view/mid-scroll", 0, 0, 320, 480, 24, 300));
}

TEST_F(MapViewGolden, TheHeroStandsOnHisNode) {
    MapView* map = mapAfterTheFirstLevel();
    ASSERT_NE(nullptr, map);
    BookHero* hero = map->book->hero;
    ASSERT_NE(nullptr, hero);
    map->setScrollOffset(map->centringOffset(hero->x));
    run(0.5f);
    EXPECT_TRUE(regionMatches("map-view/hero-on-node", 0, 0, 320, 480, 24, 300));
}

} // namespace
