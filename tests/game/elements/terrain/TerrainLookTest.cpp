// The terrain's looks: glints on the lit rim, the decor's border pieces that stay on the sides a dig leaves alone,
// the chips of a digging finger and the one burst sound of a cut.

#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/elements/terrain/ModifiableTerrain.h"
#include "game/elements/terrain/TerrainRenderData.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/terrain/IceSlab.h"
#include "tests/support/MemoryAtlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

namespace {

// A circle of n points turning clockwise on screen (y down): an outer contour; reversed, a hole.
std::vector<Vector> circle(Vector centre, float radius, int n, bool hole) {
    std::vector<Vector> points;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * static_cast<float>(M_PI) * i / n;
        points.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    if (hole) {
        std::reverse(points.begin(), points.end());
    }
    return points;
}

float distance(Vector a, Vector b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(TerrainShineTest, GlintsSitWhereTheRimFacesTheLightAtLeast100PixelsApart) {
    const Vector light = ModifiableTerrainRenderData::lightDirection();
    const Vector centre(0, 0);
    const struct {
        const char* what;
        std::vector<Vector> contour;
        // The glints face the light from outside (outline) or from inside (hole).
        float side;
    } cases[] = {
        {"large outline", circle(centre, 2000, 720, false), 1},
        {"large hole", circle(centre, 2000, 720, true), -1},
    };
    for (const auto& c : cases) {
        std::vector<Vector> strip, shines;
        buildTerrainRimStrip({c.contour}, strip, &shines);
        // The lit arc (within about 8 degrees of the light) is some 560 pixels long: several glints.
        ASSERT_GE(shines.size(), 3u) << c.what;
        for (size_t i = 0; i < shines.size(); ++i) {
            const Vector out = shines[i] * (1.0f / 2000);
            EXPECT_GE((out.x * light.x + out.y * light.y) * c.side, 0.98f) << c.what;
            if (i > 0) {
                EXPECT_GE(distance(shines[i], shines[i - 1]), 100.0f) << c.what;
            }
        }
    }
    // A small round hole: its lit points lie within 100 pixels of one another, one glint at most.
    std::vector<Vector> strip, shines;
    buildTerrainRimStrip({circle(centre, 30, 12, true)}, strip, &shines);
    EXPECT_LE(shines.size(), 1u);
}

// The band goes inside the solid along the lit sides only: up and left for a box, nothing down or right.
TEST(TerrainShineTest, TheBandFollowsOnlyTheLitSides) {
    std::vector<Vector> strip;
    buildTerrainRimStrip({{{0, 0}, {100, 0}, {100, 50}, {0, 50}}}, strip);
    std::set<std::pair<float, float>> inner;
    for (const Vector& v : strip) {
        const bool corner = (v.x == 0 || v.x == 100) && (v.y == 0 || v.y == 50);
        if (!corner) {
            inner.insert({v.x, v.y});
        }
    }
    // The top-left corner and the bottom-left one (lit by the left side) get band vertices, the others none.
    ASSERT_EQ(inner.size(), 2u);
    for (const auto& [x, y] : inner) {
        EXPECT_GT(x, 0);
        EXPECT_LT(x, 5);
    }
}

class ContourPiecesTest : public ::testing::Test {
protected:
    void SetUp() override { style.atlas = brixtest::newGridAtlas(103, 256, 4, {{200, 200, 200, 255}}); }
    void TearDown() override { release(style.atlas); }
    using Piece = std::array<float, 12>;
    std::vector<Piece> piecesOf(const std::vector<Vector>& contour) const {
        std::vector<Vector> vertices, texCoords;
        placeContourBorderPieces(contour, style, vertices, texCoords);
        std::vector<Piece> pieces;
        for (size_t i = 0; i + 6 <= vertices.size(); i += 6) {
            Piece p{};
            for (size_t k = 0; k < 6; ++k) {
                p[2 * k] = vertices[i + k].x;
                p[2 * k + 1] = vertices[i + k].y;
            }
            pieces.push_back(p);
        }
        return pieces;
    }
    BorderPieceStyle style;
};

// A notch dug into the top side: what is left of that side keeps its pieces, and so do the other sides; only
// pieces where the ground went (or next to the notch's new corners) go, and only the notch's own sides get new ones.
TEST_F(ContourPiecesTest, WhatADigLeavesOfTheOutlineKeepsItsPieces) {
    const std::vector<Vector> before = {{0, 0}, {1500, 0}, {1500, 400}, {0, 400}};
    const std::vector<Vector> after = {{0, 0},   {600, 0},  {600, 100},  {900, 100},
                                       {900, 0}, {1500, 0}, {1500, 400}, {0, 400}};
    ASSERT_EQ(piecesOf(before), piecesOf(before)) << "the same outline places the same pieces";
    const std::vector<Piece> a = piecesOf(before), b = piecesOf(after);
    const std::set<Piece> setA(a.begin(), a.end()), setB(b.begin(), b.end());
    // With the grid atlas every quad lies at the same offset: a piece's first corner is its point.
    auto inNotch = [](const Piece& p) { return p[0] >= 600 - 32 && p[0] <= 900 + 32 && p[1] <= 100.5f; };
    int kept = 0;
    for (const Piece& p : a) {
        if (setB.count(p)) {
            ++kept;
        } else {
            EXPECT_TRUE(inNotch(p)) << "a piece at (" << p[0] << ", " << p[1] << ") away from the dig went";
        }
    }
    for (const Piece& p : b) {
        if (!setA.count(p)) {
            EXPECT_TRUE(inNotch(p)) << "a new piece at (" << p[0] << ", " << p[1] << ") away from the dig";
        }
    }
    EXPECT_GE(kept, 15);
    EXPECT_GT(b.size(), static_cast<size_t>(kept)) << "the notch's sides carry pieces of their own";
}

// Gentle sides take quads 2 to 5, sides pointing more than 90 degrees from the x axis 6 to 8; a side 1500 long
// carries about ten pieces, none within 20 pixels per radian of turn from a corner, no quad twice in a row.
TEST_F(ContourPiecesTest, PiecesFollowTheSlopeAndKeepClearOfCorners) {
    const struct {
        const char* what;
        Vector from, to;
        int first, last;
    } sides[] = {
        {"rightwards", {0, 0}, {1500, 0}, 2, 5},
        {"leftwards", {1500, 400}, {0, 400}, 6, 8},
        {"rising gently", {0, 400}, {1500, 0}, 2, 5},
    };
    for (const auto& side : sides) {
        // A thin triangle whose first side is the one looked at; the others turn sharply away.
        const Vector apex = (side.from + side.to) * 0.5f + Vector(0, side.to.x > side.from.x ? 600.0f : -600.0f);
        std::vector<Vector> vertices, texCoords;
        std::vector<Vector> contour = {side.from, side.to, apex};
        placeContourBorderPieces(contour, style, vertices, texCoords);
        const float length = distance(side.from, side.to);
        int onSide = 0;
        int lastQuad = -1;
        for (size_t i = 0; i < vertices.size(); i += 6) {
            // With the grid atlas every quad lies at the same offset: a piece's first corner is its point.
            const Vector at = vertices[i];
            const float along = distance(at, side.from);
            const float across = std::fabs((side.to.x - side.from.x) * (at.y - side.from.y) -
                                           (side.to.y - side.from.y) * (at.x - side.from.x)) /
                                 length;
            if (across > 0.5f) {
                continue;
            }
            ++onSide;
            int quad = -1;
            for (int q = 0; q < static_cast<int>(style.atlas->quadTexCoords.size()); ++q) {
                if (style.atlas->quadTexCoords[q].tl.x == texCoords[i].x &&
                    style.atlas->quadTexCoords[q].tl.y == texCoords[i].y) {
                    quad = q;
                }
            }
            EXPECT_GE(quad, side.first) << side.what;
            EXPECT_LE(quad, side.last) << side.what;
            EXPECT_NE(quad, lastQuad) << side.what;
            lastQuad = quad;
            const float turnAtStart = static_cast<float>(M_PI) / 2;
            EXPECT_GT(along, 0.5f * turnAtStart * 20) << side.what;
            EXPECT_GT(length - along, 0.5f * turnAtStart * 20) << side.what;
        }
        EXPECT_GE(onSide, 7) << side.what;
        EXPECT_LE(onSide, 11) << side.what;
    }
}

TEST_F(ContourPiecesTest, AnAtlasWithoutTheQuadsPlacesNothing) {
    BorderPieceStyle small = style;
    small.steepLast = 40;
    std::vector<Vector> vertices, texCoords;
    placeContourBorderPieces({{0, 0}, {1500, 0}, {1500, 400}}, small, vertices, texCoords);
    EXPECT_TRUE(vertices.empty());
    small.atlas = nullptr;
    placeContourBorderPieces({{0, 0}, {1500, 0}, {1500, 400}}, small, vertices, texCoords);
    EXPECT_TRUE(vertices.empty());
}

// The 1.5 scale's textures are drawn at 1.56 times their coordinates, the others as they are: the terrain's fill
// and the polygon drawer's alike.
TEST(TerrainFillTest, TheFillTexturesFactorFollowsTheResolution) {
    KaF::Application* app = KaF::Application::instance();
    app->resourceManager = kaAlloc<ResourceMgr>()->init();
    const std::vector<b2Vec2> square = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1)};
    for (const auto& [resolution, factor] : {std::pair{RESOLUTION_SCALE_1_5, 1.56f}, std::pair{RESOLUTION_SMALL, 1.0f},
                                             std::pair{RESOLUTION_1536x2048, 1.0f}}) {
        app->resourceManager->resolution = resolution;
        EXPECT_FLOAT_EQ(fillTextureFactor(), factor) << resolution;
        ModifiableTerrainRenderData render(nullptr);
        render.setData({}, square);
        ASSERT_EQ(render.fillTexCoords.size(), 3u);
        // 200 pixels over the stand-in width of 256.
        EXPECT_FLOAT_EQ(render.fillTexCoords[1].x, factor * 200 / 256) << resolution;
    }
    ResourceMgr::waitForLoadingThreads();
    KaF::Application::destroyInstance();
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_FLOAT_EQ(fillTextureFactor(), 1.0f);
}

// Chips fly at a finger's point unless the same stroke's last chips flew within 77 to 100 pixels of it.
TEST(TerrainChipsTest, ChipsAreSpacedPerStroke) {
    const struct {
        const char* what;
        std::vector<float> xs;
        size_t expected;
    } cases[] = {
        {"within the least spacing of the first chips", {0, 20, 40, 60, 76}, 1},
        {"beyond the most spacing each time", {0, 101, 202, 303, 404}, 5},
        // Spacing counts from the last chips, not from the last point.
        {"small steps add up", {0, 60, 120, 180, 240}, 3},
    };
    for (const auto& c : cases) {
        ModifiableTerrainRenderData data(nullptr);
        for (float x : c.xs) {
            data.addTouchPoint(Vector(x, 10), 1);
        }
        // Another stroke keeps its own spacing.
        data.addTouchPoint(Vector(0, 10), 2);
        EXPECT_EQ(data.digPoints[1].size(), c.expected) << c.what;
        EXPECT_EQ(data.digPoints[2].size(), 1u) << c.what;
    }
}

class TerrainCutSoundTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override {
        player.tearDown();
        ModifiableTerrain::settleWorker();
    }
    void step(int count) {
        for (int i = 0; i < count; ++i) {
            player.scene->update(GameScene::kStep);
            ModifiableTerrain::settleWorker();
        }
    }
    size_t cutSounds() const {
        const std::vector<int>& played = player.env.sounds->played;
        return static_cast<size_t>(std::count(played.begin(), played.end(), 273));
    }
    playtest::Player player;
};

// A hole made with no finger has no chips: no burst and no sound. A finger's stroke bursts at each of its chips
// with one sound when the cut lands.
TEST_F(TerrainCutSoundTest, OnlyACutWithChipsBurstsWithOneSound) {
    // The effects' files are the bundle's sources; nothing has read them before.
    setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
    ASSERT_TRUE(loadIceSlab(player));
    ASSERT_EQ(player.scene->objects.modifiableTerrains.size(), 1u);
    auto* ground = static_cast<ModifiableTerrain*>(player.scene->objects.modifiableTerrains.front().get());
    // Beside the stroke below: chips fly only over ice.
    player.scene->makeHole(Vector(560, 380), 25);
    step(2);
    ASSERT_EQ(ground->appliedCuts, 1u);
    EXPECT_EQ(cutSounds(), 0u);
    EXPECT_EQ(ground->renderData->bursts, 0);

    player.scene->processTouchDown(200, 380, 0);
    step(1);
    for (int x = 220; x <= 440; x += 20) {
        player.scene->processTouchMove(static_cast<float>(x), 380, 0);
        step(1);
    }
    size_t chips = 0;
    for (const auto& [stroke, points] : ground->renderData->digPoints) {
        chips += points.size();
    }
    EXPECT_GE(chips, 3u);
    EXPECT_LE(chips, 4u);
    // The chips fly: the effect's file is read at its first use.
    EXPECT_EQ(ground->renderData->effects->childrenCount(), static_cast<int>(chips));
    player.scene->processTouchUp(440, 380, 0);
    step(3);
    EXPECT_EQ(ground->appliedCuts, 2u);
    EXPECT_EQ(cutSounds(), 1u);
    EXPECT_EQ(ground->renderData->bursts, static_cast<int>(chips));
    EXPECT_EQ(ground->renderData->effects->childrenCount(), static_cast<int>(chips));
    EXPECT_TRUE(ground->renderData->digPoints.empty());
    unsetenv("BRIX_BUNDLE");
}

} // namespace

namespace {

// The dig sound loops silent from the start, rises over half a second once a finger's stroke covers ground, and
// falls as the finger lifts; a hole made with no finger leaves it silent.
TEST_F(TerrainCutSoundTest, TheDigSoundFollowsTheFinger) {
    ASSERT_TRUE(loadIceSlab(player));
    auto* ground = static_cast<ModifiableTerrain*>(player.scene->objects.modifiableTerrains.front().get());
    const std::vector<int>& played = player.env.sounds->played;
    EXPECT_EQ(std::count(played.begin(), played.end(), 272), 1);
    player.scene->makeHole(Vector(320, 380), 25);
    step(3);
    EXPECT_FALSE(ground->digSoundOn);
    EXPECT_EQ(ground->digVolume, 0);

    player.scene->processTouchDown(200, 380, 0);
    step(3);
    EXPECT_TRUE(ground->digSoundOn);
    EXPECT_GT(ground->digVolume, 0);
    EXPECT_LT(ground->digVolume, 1);
    step(30);
    EXPECT_EQ(ground->digVolume, 1);
    player.scene->processTouchUp(200, 380, 0);
    step(1);
    EXPECT_FALSE(ground->digSoundOn);
    EXPECT_LT(ground->digVolume, 1);
    step(30);
    EXPECT_EQ(ground->digVolume, 0);
}

} // namespace
