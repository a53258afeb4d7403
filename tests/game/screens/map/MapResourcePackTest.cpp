// The map's page layouts as the player meets them: every level of a pack has a node on the pack's page, inside the
// page and apart from the others, in level order along the path, with the boss look where the game's table has a
// boss; one bookmark per pack along the book's top edge. Then the path's geometry.

#include "game/screens/map/MapResourcePack.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapLevel.h"
#include "kaframework/visual/QuadHelpers.h"
#include "tests/game/screens/map/MapTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace maptest {
namespace {

class MapPageTest : public MapTest {};

// The nodes' touch zones are the middle half of their size: two of them overlap when the centres are closer than
// half the sum of the halves in both directions.
bool zonesOverlap(const MapLevel* a, const MapLevel* b) {
    return std::fabs(a->x - b->x) < (a->width + b->width) / 4 && std::fabs(a->y - b->y) < (a->height + b->height) / 4;
}

TEST_F(MapPageTest, EveryLevelHasANodeInsideItsPageApartFromTheOthers) {
    const auto& packs = GameMetainfo::defaultInfo().packs;
    for (int pack = 0; pack < static_cast<int>(packs.size()); ++pack) {
        SCOPED_TRACE(testing::Message() << "pack " << pack);
        StateHelper::setPackStatus(pack, StateHelper::PACK_OPEN);
        Book* book = makeBook(pack);
        ASSERT_NE(nullptr, book);
        // The open book's two pages, where the nodes stand.
        const Vector page(book->base->width, book->base->height);
        ASSERT_GT(page.x, 0);
        const auto& levels = packs[static_cast<size_t>(pack)].levels;
        ASSERT_EQ(levels.size(), book->levelNodes.size());
        std::vector<const MapLevel*> nodes;
        std::set<int> bosses;
        for (int k = 1; k <= static_cast<int>(levels.size()); ++k) {
            SCOPED_TRACE(testing::Message() << "level " << k);
            auto found = book->levelNodes.find(LevelId(pack, k));
            ASSERT_NE(found, book->levelNodes.end());
            const MapLevel* node = found->second;
            EXPECT_GE(node->x - node->width / 2, 0);
            EXPECT_GE(node->y - node->height / 2, 0);
            EXPECT_LE(node->x + node->width / 2, page.x);
            EXPECT_LE(node->y + node->height / 2, page.y);
            for (const MapLevel* other : nodes) {
                EXPECT_FALSE(zonesOverlap(node, other)) << "at (" << node->x << ", " << node->y << ")";
            }
            nodes.push_back(node);
            const bool boss = levels[static_cast<size_t>(k - 1)].boss == 1;
            EXPECT_EQ(boss, node->resources == &MapLevelResourcePack::boss());
            if (boss) {
                bosses.insert(k);
            }
        }
        std::set<int> bossNodes;
        for (const auto& [id, node] : book->bossNodes) {
            bossNodes.insert(id.level);
        }
        EXPECT_EQ(bosses, bossNodes);
        root()->removeChild(book);
    }
}

// The path is drawn through the nodes' places one after the other, from the first level to the last.
TEST_F(MapPageTest, ThePathRunsThroughTheNodesInLevelOrder) {
    for (int pack = 0; pack < 5; ++pack) {
        SCOPED_TRACE(testing::Message() << "pack " << pack);
        const MapResourcePack* layout = MapResourceManager::resourcePack(static_cast<LevelPack>(pack));
        ASSERT_NE(nullptr, layout);
        ASSERT_FALSE(layout->levels.empty());
        const std::vector<int>& path = layout->pathQuads;
        EXPECT_EQ(path.front(), layout->levels.front().quad);
        EXPECT_EQ(path.back(), layout->levels.back().quad);
        auto from = path.begin();
        for (const MapLevelDescription& level : layout->levels) {
            auto at = std::find(from, path.end(), level.quad);
            ASSERT_NE(at, path.end()) << "level " << level.id.level << " is off the path or out of order";
            from = at + 1;
        }
    }
}

// One bookmark per pack, in pack order along the book's top edge, none over another.
TEST_F(MapPageTest, EachPackHasItsBookmarkAlongTheTopEdge) {
    Book* book = makeBook(0);
    ASSERT_NE(nullptr, book);
    ASSERT_EQ(5u, book->bookmarks.size());
    for (size_t pack = 1; pack < book->bookmarks.size(); ++pack) {
        SCOPED_TRACE(testing::Message() << "pack " << pack);
        const BookmarkButton* before = book->bookmarks[pack - 1];
        const BookmarkButton* mark = book->bookmarks[pack];
        EXPECT_FLOAT_EQ(before->y, mark->y);
        EXPECT_GE(mark->x - before->x, (before->width + mark->width) / 2);
    }
}

TEST(MapResourcePack, APackWithoutAPageHasNoRecord) {
    brixtest::LogCapture log;
    EXPECT_EQ(nullptr, MapResourceManager::resourcePack(LEVEL_PACK_POWER));
    EXPECT_TRUE(log.contains("no page layout for pack 5"));
    EXPECT_EQ(5u, MapResourceManager::getPacks().size());
}

// The path band: Catmull-Rom samples through the points, then a 20-unit band with faded edges.
TEST(BookPath, SamplesPassThroughEveryPointTenTimesASegment) {
    const std::vector<Vector> points = {Vector(0, 0), Vector(100, 0), Vector(100, 100), Vector(0, 100)};
    const std::vector<Vector> samples = Book::pathSamples(points);
    ASSERT_EQ(30u, samples.size());
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, samples[10 * i].x, 1e-4);
        EXPECT_NEAR(points[i].y, samples[10 * i].y, 1e-4);
    }
    EXPECT_TRUE(Book::pathSamples({Vector(5, 5)}).empty());
}

TEST(BookPath, BandIsTwentyWideWithASolidCoreAndClearEdges) {
    std::vector<Vector> samples;
    for (int i = 0; i < 5; ++i) {
        samples.push_back(Vector(10.0f * i, 50));
    }
    std::vector<Vector> vertices;
    std::vector<RGBAColor> colors;
    Book::pathBand(samples, vertices, colors);
    ASSERT_EQ(4u * 18, vertices.size());
    ASSERT_EQ(vertices.size(), colors.size());
    float top = 1e9f, bottom = -1e9f, solidTop = 1e9f, solidBottom = -1e9f;
    for (size_t i = 0; i < vertices.size(); ++i) {
        top = std::min(top, vertices[i].y);
        bottom = std::max(bottom, vertices[i].y);
        if (colors[i].a > 0) {
            EXPECT_FLOAT_EQ(0.5f, colors[i].a);
            solidTop = std::min(solidTop, vertices[i].y);
            solidBottom = std::max(solidBottom, vertices[i].y);
        }
    }
    EXPECT_FLOAT_EQ(20, bottom - top);
    EXPECT_FLOAT_EQ(17, solidBottom - solidTop);
}

TEST(BookPath, RepeatedPointsGiveNoBrokenVertices) {
    const std::vector<Vector> points = {Vector(0, 0), Vector(0, 0), Vector(40, 0), Vector(40, 0)};
    std::vector<Vector> vertices;
    std::vector<RGBAColor> colors;
    Book::pathBand(Book::pathSamples(points), vertices, colors);
    ASSERT_FALSE(vertices.empty());
    for (const Vector& v : vertices) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}

} // namespace
} // namespace maptest
