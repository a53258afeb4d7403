// The digging level drawn offscreen with the bundle's art before a dig and right after it (the hole cut through the
// ice, its lit rim, glints and the decor's border pieces following the new outline, the candy still above it), a
// level's static polygons in the walking decor's art (its border pieces held with the quads before them), border
// pieces in a level whose first static shape is a rectangle, a static circle, static outlines of many points,
// surface objects and knots in the ghost decor, moving shapes and glass in wood, the seesaw's plank and glass
// breaking. The pictures were reviewed by eye.

#include "game/elements/polygon/LevelPolygon.h"
#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/elements/polygon/PolygonDecor.h"
#include "game/elements/polygon/TexturedPolygon.h"
#include "game/elements/terrain/ModifiableTerrain.h"
#include "game/elements/terrain/TerrainRenderData.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/BundleArt.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/terrain/IceSlab.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/MemoryAtlas.h"

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using playtest::Swipe;

class TerrainPictureTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        player.setUp();
        // The candy, hooks, hero and star atlases, the ice fill and glint, the walking and ghost decors' fills,
        // border atlases and areas, the snails decor's fill and border atlas, the wooden pieces and the effects'
        // particles; the hero's and star's trees.
        art = std::make_unique<elementtest::BundleArt>(
            std::vector<int>{92, 116, 160, 187, 121, 120, 103, 104, 113, 114, 110, 181, 180, 202, 99},
            std::vector<int>{54, 56});
        ASSERT_TRUE(art->loaded());
    }
    void TearDown() override {
        art.reset();
        player.tearDown();
        ModifiableTerrain::settleWorker();
        GLTest::TearDown();
    }
    void playTo(const std::vector<Swipe>& swipes, int last) {
        for (; player.step < last; ++player.step) {
            playtest::swipeAt(player.scene, swipes, player.step);
            player.scene->update(GameScene::kStep);
            ModifiableTerrain::settleWorker();
        }
    }
    void drawScene() {
        beginFrame();
        player.scene->draw();
    }
    playtest::Player player;
    std::unique_ptr<elementtest::BundleArt> art;
};

TEST_F(TerrainPictureTest, BeforeAndAfterADig) {
    ASSERT_TRUE(loadIceSlab(player));
    playTo({}, 20);
    drawScene();
    EXPECT_TRUE(screenMatches("terrain_before_dig", 12));
    // One stroke across the slab away from the candy: the candy stays, the hole shows.
    playTo({{20, 120, 330, 160, 430, 6}}, 30);
    drawScene();
    EXPECT_TRUE(screenMatches("terrain_after_dig", 12));
}

// The ice's fill, glints and border pieces are drawn outside the element tree, with pictures the terrain names for the
// level's first frame: a level with ice sends none of them in its first frame.
TEST_F(TerrainPictureTest, TheIceNamesThePicturesItIsDrawnWith) {
    ASSERT_TRUE(loadIceSlab(player));
    playTo({}, 20);
    elementtest::expectItNamesWhatItsFrameDraws(player.scene, [&] {
        drawScene();
        flushHeldTexturedQuads();
    });
}

// The ice adds its light to what lies behind it and the lit band adds to the ice: a grey fill over a dark red
// ground shows both, and the frame's blending is back afterwards.
TEST_F(TerrainPictureTest, IceAndItsLitBandAddToWhatLiesBehind) {
    Texture2D* grey = brixtest::newGridAtlas(0, 16, 1, {{64, 64, 64, 255}});
    {
        ModifiableTerrainRenderData ice(grey);
        // A square from (40, 40) to (200, 200) pixels, clockwise on screen; its triangles in metres.
        ice.setData({{{40, 40}, {200, 40}, {200, 200}, {40, 200}}},
                    {{0.2f, 0.2f}, {1.0f, 0.2f}, {1.0f, 1.0f}, {0.2f, 0.2f}, {1.0f, 1.0f}, {0.2f, 1.0f}});
        beginFrame();
        glClearColor(0.5f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ice.draw();
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        EXPECT_EQ(source, GL_ONE);
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
    // Inside: ground plus ice. On the left side near the top, which faces the light: ground plus ice plus the band
    // (about 3 pixels wide there).
    EXPECT_PIXEL_NEAR(designPixel(120, 120), 192, 64, 64, 255, 3);
    EXPECT_PIXEL_NEAR(designPixel(41, 60), 255, 255, 255, 255, 3);
    release(grey);
}

} // namespace

// A shelf and a wall in the walking decor (location 3), between two ropes, the candy, two stars and the hero.
const char* const kWalkingDecorShelves =
    "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"3\"/>"
    "<gobbo_abilities crawl=\"0\" ghost=\"0\" dive=\"0\" scale=\"0\" cloud=\"0\" pump=\"0\"/>"
    "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">"
    "<grab x=\"60\" y=\"80\" length=\"138\"/><grab x=\"260\" y=\"80\" length=\"138\"/>"
    "<candy id=\"candy\" x=\"160\" y=\"175\"/>"
    "<polygon_materialized material=\"wood\" body_type=\"static\" x=\"0\" y=\"300\" polygon=\"110,0,110,14,0,14\"/>"
    "<polygon_materialized material=\"stone\" body_type=\"static\" x=\"190\" y=\"330\" "
    "polygon=\"14,0,14,150,0,150\"/>"
    "<star x=\"250\" y=\"250\"/><star x=\"262\" y=\"340\"/><gobbo id=\"gobbo\" x=\"262\" y=\"410\"/>"
    "</layer></level>";

// Static polygons of the walking decor (the level's location 3): the textured fill, the border pieces along the
// outlines, the lit edge.
TEST_F(TerrainPictureTest, StaticPolygonsTextured) {
    game_random::seed(1);
    ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(kWalkingDecorShelves)));
    playTo({}, 5);
    const uint64_t before = kaGLDrawCallCount();
    beginFrame();
    MultipleTexturedPolygonDrawer::getInstance()->drawPolygons();
    EXPECT_LE(kaGLDrawCallCount() - before, 10u);
    drawScene();
    EXPECT_TRUE(screenMatches("static_polygons_textured", 12));
}

// The drawer lends the frame's alpha to its shadow and lit edge: once the scene is drawn the shelf and the wall are
// opaque (narrow shelves lay wholly in the shadow and showed as holes in a window with an alpha channel) and wear
// their fill's earth, not the decor's yellow highlight.
TEST_F(TerrainPictureTest, ShelvesLeaveTheFrameOpaque) {
    game_random::seed(1);
    ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(kWalkingDecorShelves)));
    playTo({}, 5);
    drawScene();
    // Inside the shelf and the wall, clear of their edges (screen pixels: the level is as large as the screen).
    struct Box {
        int x0, y0, x1, y1;
    };
    for (const Box box : {Box{4, 303, 100, 311}, Box{193, 340, 201, 470}}) {
        int seeThrough = 0, notEarth = 0;
        for (int y = box.y0; y < box.y1; ++y) {
            for (int x = box.x0; x < box.x1; ++x) {
                const brixtest::Pixel p = pixel(x, y);
                seeThrough += p.a < 255 ? 1 : 0;
                notEarth += p.r > p.b + 40 && p.r < 240 ? 0 : 1;
            }
        }
        EXPECT_EQ(seeThrough, 0) << box.x0 << "," << box.y0;
        EXPECT_EQ(notEarth, 0) << box.x0 << "," << box.y0;
    }
}

// The walking decor (location 3) with these objects, no hero.
XMLNode* walkingDecorLevel(const std::string& objects) {
    return worldtest::parseXml(
        "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"3\"/>"
        "<gobbo_abilities crawl=\"0\" ghost=\"0\" dive=\"0\" scale=\"0\" cloud=\"0\" pump=\"0\"/>"
        "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">" +
        playtest::withHeroAndCandy(objects) + "</layer></level>");
}

// The walking decor's earth (its fill) and its yellow lit edge, told apart from the black ground.
bool isEarth(const brixtest::Pixel& p) {
    return p.a == 255 && p.r > p.b + 40 && p.r < 240;
}
bool isLit(const brixtest::Pixel& p) {
    return p.r > 200 && p.g > 200 && p.b < 150;
}

// A static circle is solid and drawn like every static shape: the decor's earth inside, the lit edge on its top.
TEST_F(TerrainPictureTest, StaticCircleIsDrawn) {
    game_random::seed(1);
    ASSERT_TRUE(player.scene->loadMap(walkingDecorLevel(
        R"(<circle_materialized material="stone" body_type="static" x="160" y="240" radius="80"/>)")));
    ASSERT_EQ(player.scene->objects.staticPolygons->count(), 1);
    playTo({}, 2);
    drawScene();
    // The body's radius is 80 design pixels round (320, 480).
    int earth = 0, inside = 0;
    for (float angle = 0; angle < 6.28f; angle += 0.3f) {
        for (float radius : {0.0f, 30.0f, 60.0f}) {
            ++inside;
            earth += isEarth(designPixel(320 + radius * std::cos(angle), 480 + radius * std::sin(angle))) ? 1 : 0;
        }
    }
    EXPECT_EQ(earth, inside);
    EXPECT_TRUE(isLit(designPixel(320, 403))) << designPixel(320, 403).r;
    EXPECT_FALSE(isEarth(designPixel(320, 380)));
}

// A level polygon made straight from its design (not through a level file), kept until the test ends.
struct MadePolygon {
    MadePolygon(GameScene* scene, const std::string& polygon, int smoothFactor) {
        KaDictionary* design = KaDictionary::create();
        design::setText(design, "shapeType", "polygon");
        design::setText(design, "body_type", "static");
        design::setText(design, "material", "stone");
        design::setText(design, "x", "60");
        design::setText(design, "y", "240");
        design::setText(design, "smoothFactor", std::to_string(smoothFactor).c_str());
        design::setText(design, "polygon", polygon.c_str());
        made = LevelPolygon::alloc()->initWith(scene, design, ScenePolygon::Static);
    }
    ~MadePolygon() { release(made); }
    LevelPolygon* made = nullptr;
};

// A slab of n outline points through the origin, as an editor path (level units, the origin left out): a wavy top
// of n - 2 points 200 long, rising and falling by 10, and a flat bottom 60 below the origin.
std::string wavySlabPath(int n) {
    std::string path;
    for (int k = 1; k < n - 2; ++k) {
        const double x = 200.0 * k / (n - 3);
        path += std::to_string(x) + "," + std::to_string(10 * std::sin(x / 15)) + ",";
    }
    return path + "200,60,0,60";
}

// A static polygon's picture comes from its outline, whatever its number of points: the fill whole, the lit edge
// along its top and its border pieces (a picture made from the body's triangles lost the edge and the pieces at 240
// points and cracked with lit streaks at 1,500).
TEST_F(TerrainPictureTest, ManyPointedOutlinesAreDrawnWhole) {
    ASSERT_TRUE(player.scene->loadMap(walkingDecorLevel("")));
    struct OutlineCase {
        int points, smoothFactor;
    };
    // 240 and 1,500 corners, and 24 control points smoothed into 240.
    for (const OutlineCase c : {OutlineCase{240, 1}, OutlineCase{1500, 1}, OutlineCase{24, 10}}) {
        game_random::seed(1);
        MadePolygon polygon(player.scene, wavySlabPath(c.points), c.smoothFactor);
        ASSERT_NE(polygon.made, nullptr) << c.points;
        drawScene();
        // Design pixels: the slab spans x 120 to 520; its top waves round y 480, its bottom lies at 600.
        auto top = [](float x) { return 480 + 20 * std::sin((x - 120) / 30); };
        int notEarth = 0, lit = 0, samples = 0;
        for (float x = 140; x <= 500; x += 4) {
            for (float y = top(x) + 16; y <= 584; y += 4) {
                notEarth += isEarth(designPixel(x, y)) ? 0 : 1;
            }
            // The top faces the light all along: lit just inside it.
            ++samples;
            lit += isLit(designPixel(x, top(x) + 3)) || isLit(designPixel(x, top(x) + 5)) ? 1 : 0;
        }
        EXPECT_EQ(notEarth, 0) << c.points << " x " << c.smoothFactor;
        EXPECT_GE(lit, samples * 3 / 4) << c.points << " x " << c.smoothFactor;
        // The straight bottom keeps its three slots' pieces (the waves' bends leave little room on the top).
        ASSERT_NE(polygon.made->texturedPolygon, nullptr);
        EXPECT_GE(polygon.made->texturedPolygon->borderVertices.size(), 3u * 6) << c.points << " x " << c.smoothFactor;
    }
}

// The lit edge borrows the alpha of the band alone and gives it back where it draws: the shelves take their
// decorations, fill, rim, shadow, lit edge and highlight in one call each, with no pass over the whole screen to
// make the frame opaque again, and the frame they leave is opaque everywhere.
TEST_F(TerrainPictureTest, ShelvesGiveTheFrameItsAlphaBackWithoutAWholeScreenPass) {
    game_random::seed(1);
    ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(kWalkingDecorShelves)));
    playTo({}, 5);
    beginFrame();
    const uint64_t before = kaGLDrawCallCount();
    {
        OpaqueTargetScope opaque;
        MultipleTexturedPolygonDrawer::getInstance()->drawPolygons();
    }
    EXPECT_EQ(kaGLDrawCallCount() - before, 6u);
    const std::vector<uint8_t> screen = readScreen();
    int seeThrough = 0;
    for (size_t i = 3; i < screen.size(); i += 4) {
        seeThrough += screen[i] < 255 ? 1 : 0;
    }
    EXPECT_EQ(seeThrough, 0);
}

// The border pieces are held with the quads before them on their texture (the decor's atlas shares its page with the
// background): a quad of the atlas and the shelves go out in the shelves' six calls, and draw what they draw one by
// one.
TEST_F(TerrainPictureTest, TheBorderGoesOutWithTheQuadsBeforeIt) {
    game_random::seed(1);
    ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(kWalkingDecorShelves)));
    playTo({}, 5);
    Texture2D* atlas = ResourceProvider::installed()->getTextureResource(polygonConfigOf(3).borderAtlas);
    ASSERT_NE(atlas, nullptr);
    auto draw = [&](bool oneByOne) {
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        {
            std::optional<ImmediateDrawScope> immediate;
            if (oneByOne) {
                immediate.emplace();
            }
            OpaqueTargetScope opaque;
            drawImageQuad(atlas, 0, 180, 200);
            MultipleTexturedPolygonDrawer::getInstance()->drawPolygons();
        }
        flushHeldTexturedQuads();
        return std::pair(kaGLDrawCallCount() - before, readScreen());
    };
    const auto [separate, expected] = draw(true);
    const auto [joined, drawn] = draw(false);
    EXPECT_TRUE(drawn == expected);
    EXPECT_EQ(separate, 7u);
    EXPECT_EQ(joined, 6u);
}

// A level whose first static shape is a rectangle: the free polygons after it still wear the decor's border
// pieces (the snails decor's), the rectangle none.
TEST_F(TerrainPictureTest, BorderPiecesWhenTheFirstShapeIsARectangle) {
    game_random::seed(1);
    ASSERT_TRUE(player.load("tiny_puff.xml"));
    playTo({}, 5);
    drawScene();
    EXPECT_TRUE(screenMatches("border_pieces_after_a_rectangle", 12));
}

// The ghost decor (location 5): two surface objects, one with a sun stroke lying under the shelf it touches, a
// shelf over them, and a grab whose knot is the decor's own.
const char* const kGhostDecorSurfaces =
    "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"5\"/>"
    "<gobbo_abilities crawl=\"0\" ghost=\"0\" dive=\"0\" scale=\"0\" cloud=\"0\" pump=\"0\"/>"
    "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">"
    "<grab x=\"160\" y=\"80\" length=\"100\"/><candy id=\"candy\" x=\"160\" y=\"180\"/>"
    "<surface_object area_type=\"ghost_in1\" x=\"90\" y=\"330\" sun_stroke=\"true\" thickness=\"6\" "
    "sun_angle=\"90\"/>"
    "<surface_object area_type=\"ghost_step\" x=\"230\" y=\"340\" scale=\"0.7\"/>"
    "<polygon_materialized material=\"stone\" body_type=\"static\" x=\"40\" y=\"260\" "
    "polygon=\"120,0,120,16,0,16\"/><gobbo id=\"gobbo\" x=\"-60\" y=\"240\"/>"
    "</layer></level>";

TEST_F(TerrainPictureTest, SurfaceObjectsAndKnotsOfTheGhostDecor) {
    game_random::seed(1);
    ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(kGhostDecorSurfaces)));
    ASSERT_EQ(player.scene->objects.surfaceObjects.size(), 2u);
    playTo({}, 5);
    drawScene();
    EXPECT_TRUE(screenMatches("surface_objects_ghost", 12));
}

// Moving and glass circles and rectangles wear wooden pieces that fit their bodies: round pieces on the balls, a
// crate on the square, planks on the long ones (one turned with its body, one a pane of glass).
TEST_F(TerrainPictureTest, MovingAndGlassShapesWearWood) {
    ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(
        R"(<circle x="60" y="60" body_type="dynamic" radius="40"/>)"
        R"(<circle x="200" y="60" body_type="dynamic" radius="14"/>)"
        R"(<rectangle x="160" y="160" body_type="dynamic" width="90" height="90"/>)"
        R"(<rectangle x="160" y="270" body_type="dynamic" angle="15" width="400" height="24"/>)"
        R"(<rectangle_materialized material="glass_pane" x="160" y="380" width="260" height="14"/>)")));
    playTo({}, 2);
    drawScene();
    EXPECT_TRUE(screenMatches("wooden_pieces", 12));
}

// The plank of the seesaw level is a wooden plank, tipped on its pin by the candy cut down onto it.
TEST_F(TerrainPictureTest, TheSeesawIsAWoodenPlank) {
    ASSERT_TRUE(player.load("pin_seesaw.xml"));
    playTo({{30, 440, 100, 440, 320, 3}, {240, 40, 160, 320, 160, 3}}, 285);
    drawScene();
    EXPECT_TRUE(screenMatches("seesaw_wood", 12));
}

// A crate thrown onto a soft pane of glass: a quarter of a second later the pane is cracked from where the crate
// landed, fading, and shards fly.
TEST_F(TerrainPictureTest, GlassBreaking) {
    // The shards' effect is read from the built bundle.
    setenv("BRIX_BUNDLE", BRIX_TEST_BUNDLE, 1);
    ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(
        R"(<rectangle_materialized material="glass_pane" x="160" y="300" width="300" height="16" hardness="0.001"/>)"
        R"(<rectangle x="130" y="200" body_type="dynamic" density="1" width="60" height="60"/>)")));
    ASSERT_EQ(player.scene->objects.staticPolygons->count(), 1);
    auto* pane = static_cast<LevelPolygon*>(player.scene->objects.staticPolygons->items[0]);
    player.scene->objects.dynamicPolygons->items[0]->body->SetLinearVelocity(b2Vec2(0, 4));
    for (player.step = 0; pane->breaks == 0 && player.step < 60; ++player.step) {
        player.scene->update(GameScene::kStep);
    }
    ASSERT_EQ(pane->breaks, 1);
    playTo({}, player.step + 15);
    drawScene();
    EXPECT_TRUE(screenMatches("glass_breaking", 12));
    unsetenv("BRIX_BUNDLE");
}

// Every terrain level's polygons and terrains (fill, rim, border pieces, glints) in a few draw calls: the heaviest
// holds two terrains or three shelves beside its terrain.
TEST_F(TerrainPictureTest, TerrainLevelsDrawTheirGroundInFewCalls) {
    for (const char* level : {"dig_down.xml", "dig_two_layers.xml", "dig_for_walker.xml", "dig_opens_door.xml",
                              "mouse_dig_down.xml", "ghost_dig_drop.xml", "ghost_earth_slope.xml"}) {
        ASSERT_TRUE(player.load(level)) << level;
        player.step = 0;
        playTo({}, 3);
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        MultipleTexturedPolygonDrawer::getInstance()->drawPolygons();
        for (const auto& terrain : player.scene->objects.modifiableTerrains) {
            terrain->draw();
        }
        EXPECT_LE(kaGLDrawCallCount() - before, 10u) << level;
    }
}
