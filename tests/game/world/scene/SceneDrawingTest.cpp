/*
 * Checks the camera's arithmetic on plain numbers, then checks real drawing by reading pixels back
 * from a GL frame. The drawing tests share a fixture holding the GL context and a world
 * environment. They set up a scene or element, call beginFrame, draw, and only then sample pixels.
 * Box2D positions show at 200 design pixels per metre, the scale behind the expected coordinates
 * of the debug shapes.
 */
#include "game/world/scene/CheesyPath.h"
#include "game/world/scene/DebugDraw.h"
#include "game/world/scene/GameCamera.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <box2d/b2_world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using worldtest::designOf;

TEST(GameCamera, ConvertsBetweenScreenAndLevel) {
    GameCamera* camera = GameCamera::createWithSpeedandType(1000, 0);
    EXPECT_EQ(camera->speed, 1000);
    EXPECT_EQ(camera->zoom, 1);
    // With zoom and divisor both 1 the centre cancels out of the conversion, so at position (0, 0)
    // screen and level agree whatever the centre is.
    EXPECT_EQ(camera->divisor, 1);
    // The initial camera: the two coincide.
    EXPECT_EQ(camera->screenToLevel(Vector(123, 456)), Vector(123, 456));
    EXPECT_EQ(camera->levelToScreen(Vector(123, 456)), Vector(123, 456));

    camera->position = Vector(100, 50);
    camera->zoom = 2;
    camera->centre = Vector(320, 480);
    camera->divisor = 4;
    // level = (screen - centre) / zoom + position + centre / divisor.
    EXPECT_EQ(camera->screenToLevel(Vector(420, 580)), Vector(50 + 100 + 80, 50 + 50 + 120));
    // The two conversions must undo each other, also for points off the screen; the tolerance is
    // for float rounding in the divisions.
    for (const Vector& p : {Vector(0, 0), Vector(640, 960), Vector(-13.5f, 77)}) {
        const Vector back = camera->levelToScreen(camera->screenToLevel(p));
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
    }
}

TEST(GameCamera, StopsExactlyOnItsTarget) {
    GameCamera* camera = GameCamera::createWithSpeedandType(1000, 0);
    camera->moveToXYImmediate(100, 30, false);
    int steps = 0;
    // The cap of 100 ends the loop if the camera never lands exactly on its target, for instance
    // by swinging around it.
    while (!(camera->position == camera->target) && steps < 100) {
        camera->update(0.0167f);
        ++steps;
    }
    EXPECT_EQ(camera->position, Vector(100, 30));
    // 104.4 px at 1000 px/s: the seventh step would pass it.
    EXPECT_EQ(steps, 7);
    // A step covers 16.7 px, so six reach 100.2 px and the seventh has to be cut short at the
    // target. One more update must not carry the camera past it.
    camera->update(0.0167f);
    EXPECT_EQ(camera->position, Vector(100, 30));
}

namespace {

// The base class is set up first and torn down last, so the environment's textures and scenes are
// made and released while the GL context exists.
class SceneDrawingTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        env.setUp();
        setScreen(640, 960);
    }
    void TearDown() override {
        env.tearDown();
        GLTest::TearDown();
    }
    worldtest::WorldEnvironment env;
};

} // namespace

TEST_F(SceneDrawingTest, TheCheesyPathBrightensAwayFromTheHero) {
    CheesyPath* path = CheesyPath::create();
    // Dots 16 px apart (quad 1 of the dot picture), enough for the design screen's diagonal.
    ASSERT_EQ(path->spacing, 16);
    EXPECT_EQ(path->fadeLength, 112);
    // The diagonal of 640 x 960 is about 1153.8 px; divided by 16 that is 72.1, rounded up to 73
    // dots.
    EXPECT_EQ(path->dots.size(), 73u);
    path->start = Vector(100, 300);
    path->end = Vector(500, 300);
    beginFrame();
    path->draw();
    // Dot i at 100 + 16 i (phase 0), 16 px of white scaled by min(0.7 + 0.3 i / 7, 1), alpha min(i / 7, 1).
    EXPECT_PIXEL_NEAR(designPixel(100, 300), 0, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(100 + 16 * 8, 300), 255, 255, 255, 255, 2);
    // Dot 3 has alpha 3 / 7, and white at that alpha over black gives 255 x 3 / 7 = 109. The other
    // factor, 0.83 here, sets the dot's size and does not dim it.
    EXPECT_PIXEL_NEAR(designPixel(100 + 16 * 3 + 2, 300), 109, 109, 109, 255, 6);
    // 400 px hold 25 dots: the 26th onwards are hidden.
    EXPECT_TRUE(path->dots[24]->visible);
    EXPECT_FALSE(path->dots[25]->visible);
    EXPECT_PIXEL_NEAR(designPixel(100 + 16 * 26, 300), 0, 0, 0, 255, 2);

    // Half a cycle later every dot has drifted half a spacing towards the hero.
    path->update(1.25f);
    beginFrame();
    path->draw();
    // 100 + 16 x 9.5 = 252, against 260 at phase 0. As 1.25 s is half a cycle, a whole one lasts
    // 2.5 s.
    EXPECT_EQ(path->dots[10]->x, 100 + 16 * 9.5f);

    // Closer than one spacing: only dot 0, which is fully transparent.
    path->end = Vector(110, 300);
    beginFrame();
    path->draw();
    EXPECT_FALSE(path->dots[1]->visible);
    EXPECT_EQ(path->dots[0]->color.a, 0);
    EXPECT_PIXEL_NEAR(designPixel(105, 300), 0, 0, 0, 255, 2);
}

TEST_F(SceneDrawingTest, DebugDrawingInDesignPixels) {
    GameScene* scene = env.newScene();
    worldtest::bodyIn(
        scene, designOf({{"shapeType", "rectangle"}, {"width", "100"}, {"height", "60"}, {"x", "100"}, {"y", "100"}}),
        GameBody::LevelPolygon);
    worldtest::bodyIn(scene, designOf({{"shapeType", "circle"}, {"radius", "40"}, {"x", "250"}, {"y", "300"}}),
                      GameBody::Candy);
    scene->debugDraw->SetFlags(b2Draw::e_shapeBit);
    beginFrame();
    scene->world->DebugDraw();
    // Fills are green whatever Box2D's colour; the box's border is blue.
    EXPECT_PIXEL_NEAR(designPixel(200, 200), 0, 255, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(500, 600), 0, 255, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(300, 300), 0, 0, 0, 255, 2);
    bool blueEdge = false;
    // The box is centred on design pixel 200 and 100 wide, so its left edge falls at 150. A few
    // columns are searched because the thin border may be rasterised slightly to either side.
    for (int x = 148; x <= 152; ++x) {
        const brixtest::Pixel p = designPixel(static_cast<float>(x), 200);
        blueEdge = blueEdge || (p.b > 200 && p.g < 60);
    }
    EXPECT_TRUE(blueEdge);

    beginFrame();
    // At 200 px per metre the segment runs from (100, 600) to (500, 600) and the point lies at
    // (300, 800). Both must come out red although green and blue are passed.
    scene->debugDraw->DrawSegment(b2Vec2(0.5f, 3), b2Vec2(2.5f, 3), b2Color(0, 1, 0));
    scene->debugDraw->DrawPoint(b2Vec2(1.5f, 4), 10, b2Color(0, 0, 1));
    EXPECT_PIXEL_NEAR(designPixel(300, 600), 255, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(300, 800), 255, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(300, 620), 0, 0, 0, 255, 2);
}

TEST_F(SceneDrawingTest, TheCameraMovesTheLevelOnTheScreen) {
    GameScene* scene = env.newScene();
    worldtest::bodyIn(scene, designOf({{"shapeType", "circle"}, {"radius", "30"}, {"x", "100"}, {"y", "100"}}),
                      GameBody::Candy);
    scene->debugDraw->SetFlags(b2Draw::e_shapeBit);
    scene->camera->position = Vector(100, 0);
    beginFrame();
    scene->camera->applyCameraTransformation();
    scene->world->DebugDraw();
    scene->camera->cancelCameraTransformation();
    // Cancelling must pop what applying pushed; a matrix left on the stack would shift everything
    // drawn afterwards.
    EXPECT_EQ(KaGLBatch::matrixDepth(), 1u);
    // The disc at (200, 200) of the level shows at (100, 200) on the screen.
    EXPECT_PIXEL_NEAR(designPixel(100, 200), 0, 255, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(200, 200), 0, 0, 0, 255, 2);
    // Touches have to go through the same shift as the drawing: 100 + 100 = 200, the disc's place
    // in the level.
    const Vector touched = scene->camera->screenToLevel(Vector(100, 200));
    EXPECT_EQ(touched, Vector(200, 200));
}

// The window stretches a level's background to its own shape: a layer as wide as the background stretches with it
// and covers the window to its edges, while a narrower piece (a pennant of 100 x 140) is only moved, and keeps its
// shape in every window.
TEST_F(SceneDrawingTest, TheWindowStretchesABackgroundsLayersButNotItsPieces) {
    const struct { int width, height; } windows[] = {{2520, 1080}, {360, 900}, {1280, 720}, {640, 960}};
    for (const auto& window : windows) {
        SCOPED_TRACE(std::to_string(window.width) + "x" + std::to_string(window.height));
        // The window is set before the scene loads its map, so the background is laid out for this
        // shape.
        setScreen(window.width, window.height);
        BaseElement* tree = BaseElement::create();
        tree->setSize(Vector(768, 1136));
        auto place = [tree](Vector size, Vector at, RGBAColor colour) {
            RectangleElement* e = RectangleElement::create();
            e->setSize(size);
            e->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            e->x = at.x;
            e->y = at.y;
            e->color = colour;
            tree->addChild(e);
        };
        place(Vector(768, 1136), Vector(0, 0), RGBAColor(0, 0, 1, 1));
        place(Vector(100, 140), Vector(150, -250), RGBAColor(1, 1, 1, 1));
        // Takes the place of the plain tree that WorldResources registers under 69, and has to be
        // there before loadMap builds the background.
        env.resources->addElementTree(69, tree);
        GameScene* scene = env.newScene();
        ASSERT_TRUE(scene->loadMap(env.fixtureLevel("golden.xml")));
        ASSERT_NE(nullptr, scene->background);
        beginFrame();
        scene->background->draw();
        const std::vector<uint8_t> screen = readScreen();
        // The bounds start inside out, so the first white pixel sets all four; if none is found,
        // right stays below left and the assertion after the scan fails.
        int left = window.width, right = -1, top = window.height, bottom = -1;
        for (int y = 0; y < window.height; ++y) {
            for (int x = 0; x < window.width; ++x) {
                const uint8_t* p = &screen[(static_cast<size_t>(y) * static_cast<size_t>(window.width) + x) * 4];
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GE(right, left) << "the piece is not drawn";
        const float drawnWidth = static_cast<float>(right - left + 1);
        const float drawnHeight = static_cast<float>(bottom - top + 1);
        // Stretched with the 2520 x 1080 window, the piece would be about 328 x 133, a ratio near
        // 2.5 instead of 0.71. Only the ratio is checked, as the drawn size differs between
        // windows.
        EXPECT_NEAR(drawnWidth / drawnHeight, 100.f / 140, 0.03f)
            << "the piece is drawn " << drawnWidth << " x " << drawnHeight;
        for (auto [x, y] :
             {std::pair{1, 1}, {window.width - 2, 1}, {1, window.height - 2}, {window.width - 2, window.height - 2}}) {
            const brixtest::Pixel p = pixel(x, y);
            EXPECT_TRUE(p.b > 200 && p.r < 50) << "the layer leaves the corner " << x << ", " << y << " uncovered";
        }
    }
}
