// The first pack's page drawn on the headless context and compared with a picture reviewed by eye: nodes won with
// three, two, one and no stars, the open node with its ring, the locked ones and the locked boss, the hero on the
// last played level, in the test bundle's flat colours on the fixture trees. BRIX_DUMP_DIR=<dir> writes the
// picture there to take it again when the bundle's layouts change.

#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapLevel.h"
#include "tests/game/screens/map/MapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace maptest {
namespace {

class MapGoldenTest : public MapTest {
protected:
    bool realFonts() const override { return true; }
};

TEST_F(MapGoldenTest, TheFirstPageWithNodesInEveryState) {
    for (int level = 1; level <= 4; ++level) {
        setLevel(0, level, StateHelper::UNLOCKED | StateHelper::WON | (4 - level) << StateHelper::STARS_SHIFT);
    }
    setLevel(0, 5, StateHelper::UNLOCKED);
    LevelRegistry().setLastPlayedLevel(LEVEL_PACK_LEVITATION, 4);
    Book* book = makeBook(0);
    ASSERT_NE(nullptr, book);
    // Full size: the nodes are small on the whole page.
    setScreen(640, 960);
    // The whole page on the screen, the spread and every node.
    Vector extent(book->width, book->height);
    for (const auto& [id, node] : book->levelNodes) {
        extent.x = std::max(extent.x, node->x + node->width / 2);
        extent.y = std::max(extent.y, node->y + node->height / 2);
    }
    const float scale = std::min(640 / extent.x, 960 / extent.y);
    book->setScale(scale);
    book->setRotationCenter(TOP | LEFT);
    run(0.25f);
    EXPECT_TRUE(regionMatches("map/first-page", 0, 0, 640, 960, 24, 400));
}

} // namespace
} // namespace maptest
