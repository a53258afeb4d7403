#include "game/screens/map/MapResourcePack.h"
#include "game/screens/map/Book.h"
#include "kaframework/visual/QuadHelpers.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

struct PackCase {
    int pack;
    size_t levels;
    int atlas;
    int firstNode;
    int lastNode;
    size_t pathQuads;
    std::set<int> bosses;
};

TEST(MapResourcePack, EveryPackLaysOutItsLevelsAndPathOnItsOwnAtlas) {
    const PackCase cases[] = {
        {0, 15, 127, 69, 13, 57, {15}},     {1, 17, 128, 76, 12, 65, {8, 17}},  {2, 22, 129, 98, 14, 85, {12, 22}},
        {3, 22, 125, 96, 12, 85, {12, 22}}, {4, 22, 126, 96, 12, 85, {11, 22}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.pack);
        const MapResourcePack* p = MapResourceManager::resourcePack(static_cast<LevelPack>(c.pack));
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(c.levels, p->levels.size());
        EXPECT_EQ(quadId(c.atlas, c.firstNode), p->levels.front().quad);
        EXPECT_EQ(quadId(c.atlas, c.lastNode), p->levels.back().quad);
        for (size_t k = 0; k < p->levels.size(); ++k) {
            const MapLevelDescription& level = p->levels[k];
            EXPECT_EQ(LevelId(c.pack, static_cast<int>(k + 1)), level.id);
            EXPECT_EQ(c.bosses.count(level.id.level) ? 1 : 0, level.boss) << "level " << level.id.level;
        }
        // The path runs through every node and the three quads between two nodes, one quad at a time.
        ASSERT_EQ(c.pathQuads, p->pathQuads.size());
        for (size_t i = 0; i < p->pathQuads.size(); ++i) {
            EXPECT_EQ(quadId(c.atlas, c.firstNode - static_cast<int>(i)), p->pathQuads[i]);
        }
        EXPECT_EQ(quadId(330, 609 + c.pack), p->titleString);
        EXPECT_EQ(4 * c.pack, p->cornerScenes[0]);
        EXPECT_EQ(4 * c.pack + 3, p->cornerScenes[3]);
        EXPECT_EQ(c.atlas, p->sponsorshipQuad >> 16);
    }
}

TEST(MapResourcePack, BookmarksAreOnePerPackInOrder) {
    const auto& rows = MapResourceManager::bookmarks();
    ASSERT_EQ(5u, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(static_cast<int>(i), rows[i].pack);
        EXPECT_EQ(20, rows[i].resource);
        EXPECT_EQ(static_cast<int>(3 * i + 1), rows[i].sceneOn);
        EXPECT_EQ(static_cast<int>(3 * i + 2), rows[i].sceneOff);
        EXPECT_EQ(quadId(124, 92 - static_cast<int>(i)), rows[i].quad);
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
