// The polygon batch drawer's geometry: decoration slots along an outline, the quads chosen for gentle and steep
// sides, no quad twice in a row, polygons without an atlas, smooth outlines, outlines placed like their owner, a
// polygon leaving without moving the others' decorations, and decorations that do not hang on where in memory the
// polygons lie. No GL: only the geometry is built.

#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/elements/polygon/PolygonDecor.h"
#include "game/elements/polygon/SceneDecorator.h"
#include "game/elements/polygon/TexturedPolygon.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/state/GameRandom.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class PolygonDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_random::seed(7);
        atlas = brixtest::newGridAtlas(175, 256, 4, {{200, 200, 200, 255}});
    }
    void TearDown() override {
        for (TexturedPolygon* p : made) {
            release(p);
        }
        release(atlas);
    }
    // An axis-aligned rectangle with its top-left corner at (x, y).
    TexturedPolygon* rectangle(float x, float y, float w, float h, Texture2D* border) {
        SmoothCyclePath* outline = SmoothCyclePath::createWith(Vector(), {{0, 0}, {w, 0}, {w, h}, {0, h}}, false, 1, 0);
        TexturedPolygon* p = TexturedPolygon::alloc()->initWith(outline, Vector(x, y), 0, nullptr, border);
        made.push_back(p);
        return p;
    }
    // The quad of each decoration, found by its texture coordinates.
    std::vector<int> quadsOf(const TexturedPolygon* p) const {
        std::vector<int> quads;
        for (size_t i = 0; i < p->borderTexCoords.size(); i += 6) {
            for (int q = 0; q < static_cast<int>(atlas->quadTexCoords.size()); ++q) {
                if (atlas->quadTexCoords[q].tl.x == p->borderTexCoords[i].x &&
                    atlas->quadTexCoords[q].tl.y == p->borderTexCoords[i].y) {
                    quads.push_back(q);
                    break;
                }
            }
        }
        return quads;
    }
    Texture2D* atlas = nullptr;
    std::vector<TexturedPolygon*> made;
};

TEST(PolygonDecorTest, SlotsAndDecors) {
    EXPECT_EQ(borderDecorationSlots(149), 1);
    EXPECT_EQ(borderDecorationSlots(150), 2);
    EXPECT_EQ(polygonConfigOf(3).fillTexture, 104);
    EXPECT_EQ(polygonConfigOf(5).borderAtlas, 113);
    EXPECT_EQ(polygonConfigOf(0).fillTexture, -1);
    EXPECT_EQ(polygonConfigOf(9).highlight.a, -1);
}

TEST_F(PolygonDrawerTest, DecorationsNeverRepeatAQuadAndFollowTheSlope) {
    TexturedPolygon* p = rectangle(0, 0, 3000, 20, atlas);
    MultipleTexturedPolygonDrawer::buildGeometry(p);
    const std::vector<int> quads = quadsOf(p);
    // Corners that turn keep a stretch of the outline free: fewer decorations than slots.
    ASSERT_GE(quads.size(), 6u);
    ASSERT_EQ(quads.size() * 6, p->borderVertices.size());
    for (size_t i = 1; i < quads.size(); ++i) {
        EXPECT_NE(quads[i], quads[i - 1]);
    }
    // The bottom side runs from right to left (180 degrees): steep quads there, gentle ones on the top side.
    for (size_t i = 0; i < quads.size(); ++i) {
        const Vector& corner = p->borderVertices[i * 6];
        if (corner.y < -30) {
            continue;
        }
        const bool onTop = corner.y < 10;
        if (onTop) {
            EXPECT_TRUE(quads[i] >= 2 && quads[i] <= 5) << quads[i];
        } else {
            EXPECT_TRUE(quads[i] >= 6 && quads[i] <= 8) << quads[i];
        }
    }
    // Twelve rim corners per outline point.
    EXPECT_EQ(p->rimVertices.size(), 4u * 12);
}

TEST_F(PolygonDrawerTest, NoAtlasNoDecorations) {
    TexturedPolygon* p = rectangle(0, 0, 1000, 100, nullptr);
    MultipleTexturedPolygonDrawer::buildGeometry(p);
    EXPECT_TRUE(p->borderVertices.empty());
    EXPECT_EQ(p->fillVertices.size(), 6u);
}

TEST_F(PolygonDrawerTest, LeavingPolygonKeepsTheOthersDecorations) {
    MultipleTexturedPolygonDrawer* drawer = MultipleTexturedPolygonDrawer::getInstance();
    TexturedPolygon* stays = rectangle(0, 0, 900, 50, atlas);
    TexturedPolygon* leaves = rectangle(0, 200, 900, 50, atlas);
    EXPECT_EQ(std::count(drawer->polygons.begin(), drawer->polygons.end(), stays), 1);
    MultipleTexturedPolygonDrawer::buildGeometry(stays);
    MultipleTexturedPolygonDrawer::buildGeometry(leaves);
    const std::vector<Vector> before = stays->borderVertices;
    made.pop_back();
    release(leaves);
    EXPECT_EQ(std::count(drawer->polygons.begin(), drawer->polygons.end(), leaves), 0);
    EXPECT_TRUE(drawer->fillVertices.empty());
    MultipleTexturedPolygonDrawer::buildGeometry(stays);
    EXPECT_EQ(stays->borderVertices.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(stays->borderVertices[i].x, before[i].x);
    }
}

// A smooth outline (a 16-point circle of radius 200 smoothed fourfold) is filled from its 64 samples, and its rim
// follows the spline round: each corner on the circle, the next one kept where the line turns by 5 degrees or passes
// 30 pixels (sampled every thousandth of the length, about 1.3 pixels).
TEST_F(PolygonDrawerTest, SmoothOutlinesFillAndRimAlongTheSpline) {
    std::vector<Vector> circle;
    for (int k = 0; k < 16; ++k) {
        const float angle = 2 * static_cast<float>(M_PI) * static_cast<float>(k) / 16;
        circle.emplace_back(200 * std::cos(angle), 200 * std::sin(angle));
    }
    SmoothCyclePath* outline = SmoothCyclePath::createWith(Vector(), circle, false, 4, 0);
    TexturedPolygon* p = TexturedPolygon::alloc()->initWith(outline, Vector(300, 400), 0, nullptr, atlas);
    made.push_back(p);
    MultipleTexturedPolygonDrawer::buildGeometry(p);
    EXPECT_EQ(p->fillVertices.size(), 62u * 3);
    const size_t corners = p->rimVertices.size() / 12;
    EXPECT_GE(corners, 60u);
    EXPECT_LE(corners, 80u);
    for (size_t j = 0; j < corners; ++j) {
        const Vector a = p->rimVertices[j * 12] - Vector(300, 400), b = p->rimVertices[j * 12 + 1] - Vector(300, 400);
        EXPECT_NEAR(std::hypot(a.x, a.y), 200, 2) << j;
        EXPECT_LE(std::hypot(b.x - a.x, b.y - a.y), 31.3f) << j;
    }
    // About 1,250 pixels round: nine slots; the bends round the control points keep about a quarter of it free.
    EXPECT_GE(quadsOf(p).size(), 5u);
}

// The picture stands where its owner stands, turned as it is.
TEST_F(PolygonDrawerTest, OutlinesArePlacedLikeTheirOwner) {
    SmoothCyclePath* outline =
        SmoothCyclePath::createWith(Vector(), {{0, 0}, {100, 0}, {100, 20}, {0, 20}}, false, 1, 0);
    TexturedPolygon* p =
        TexturedPolygon::alloc()->initWith(outline, Vector(50, 50), static_cast<float>(M_PI) / 2, nullptr, nullptr);
    made.push_back(p);
    MultipleTexturedPolygonDrawer::buildGeometry(p);
    ASSERT_EQ(p->fillVertices.size(), 6u);
    for (const Vector& v : p->fillVertices) {
        EXPECT_GE(v.x, 30 - 1e-3f);
        EXPECT_LE(v.x, 50 + 1e-3f);
        EXPECT_GE(v.y, 50 - 1e-3f);
        EXPECT_LE(v.y, 150 + 1e-3f);
    }
}

// The decorations come from the game's random source in the order the polygons were added, not in the order of
// their addresses: the same level draws the same pieces on every run. The polygon added first lies higher in memory
// than the one added after it, and still draws what it draws alone.
TEST_F(PolygonDrawerTest, DecorationsFollowTheOrderOfAdding) {
    MultipleTexturedPolygonDrawer* drawer = MultipleTexturedPolygonDrawer::getInstance();
    TexturedPolygon* alone = rectangle(0, 0, 900, 50, atlas);
    game_random::seed(3);
    drawer->gatherGeometry();
    const std::vector<Vector> expected = alone->borderVertices;
    ASSERT_FALSE(expected.empty());
    made.pop_back();
    release(alone);

    TexturedPolygon* a = rectangle(0, 0, 900, 50, atlas);
    TexturedPolygon* b = rectangle(0, 200, 900, 50, atlas);
    TexturedPolygon* high = std::max(a, b);
    TexturedPolygon* low = std::min(a, b);
    // Both joined the drawer when made; the higher one joins again first.
    drawer->removePolygon(a);
    drawer->removePolygon(b);
    drawer->addPolygonToDraw(high);
    drawer->addPolygonToDraw(low);
    drawer->addPolygonToDraw(high);
    ASSERT_EQ(drawer->polygons, (std::vector<TexturedPolygon*>{high, low}));
    // Same outline as the one drawn alone, placed where it was.
    if (high == b) {
        std::swap(a->outline, b->outline);
        std::swap(a->position, b->position);
    }
    game_random::seed(3);
    drawer->gatherGeometry();
    ASSERT_EQ(high->borderVertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(high->borderVertices[i].x, expected[i].x);
        EXPECT_EQ(high->borderVertices[i].y, expected[i].y);
    }
}

// The drawer draws with the decor's textures: a level whose first polygon is a rectangle (which gets no atlas) still
// draws the border pieces of the free polygons after it.
TEST_F(PolygonDrawerTest, TexturesAreTheDecorsNotTheFirstPolygons) {
    MultipleTexturedPolygonDrawer* drawer = MultipleTexturedPolygonDrawer::getInstance();
    rectangle(0, 0, 100, 50, nullptr);
    rectangle(200, 0, 100, 50, atlas);
    Texture2D* fill = nullptr;
    Texture2D* border = nullptr;
    drawer->decorTextures(fill, border);
    EXPECT_EQ(border, atlas);

    brixtest::TestResources resources;
    const PolygonConfig config = polygonConfigOf(3);
    Texture2D* decorFill = brixtest::newGridAtlas(config.fillTexture, 64, 1, {{90, 90, 90, 255}});
    Texture2D* decorAtlas = brixtest::newGridAtlas(config.borderAtlas, 256, 4, {{10, 200, 10, 255}});
    resources.addTexture(config.fillTexture, decorFill);
    resources.addTexture(config.borderAtlas, decorAtlas);
    drawer->setDecorator(GameSceneDecorator::createWithDecor(3));
    drawer->decorTextures(fill, border);
    EXPECT_EQ(fill, decorFill);
    EXPECT_EQ(border, decorAtlas);
    drawer->setDecorator(nullptr);
}

} // namespace
