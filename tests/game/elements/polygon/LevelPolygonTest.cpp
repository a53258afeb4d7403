// The level polygons' own looks and sounds: the wooden piece a moving or glass circle or rectangle wears, the
// cracks and shards of breaking glass, the knock of a body that hits a static polygon fast, and the picture of a
// static shape lying where its body lies.

#include "game/elements/polygon/LevelPolygon.h"
#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/elements/polygon/PolygonDecor.h"
#include "game/elements/polygon/TexturedPolygon.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/Triangulate.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/GameScene.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The plank atlas's quads as the bundle lays them out (design pixels).
Vector bundlePlankQuad(int quad) {
    static const std::map<int, Vector> sizes = {{4, {48, 48}},  {2, {96, 96}},   {5, {192, 192}}, {1, {48, 48}},
                                                {0, {96, 96}},  {3, {192, 192}}, {7, {128, 28}},  {8, {256, 36}},
                                                {9, {512, 44}}, {6, {1024, 52}}};
    const auto found = sizes.find(quad);
    return found == sizes.end() ? Vector() : found->second;
}

struct RectanglePlankCase {
    int width, height;
    int quad;
    float stretchX, stretchY;
};

// Near squares wear crates stretched 5 % both ways, the rest planks stretched 3.5 % along and 6 % across; each
// takes the smallest piece it stretches by at most 10 %, else the largest.
TEST(PlankPictureTest, RectanglesWearTheFirstPieceTheyStretchLittle) {
    for (const RectanglePlankCase& c :
         {RectanglePlankCase{100, 100, 0, 1.05f, 1.05f}, RectanglePlankCase{52, 50, 1, 1.05f, 1.05f},
          RectanglePlankCase{100, 106, 7, 1.035f, 1.06f}, RectanglePlankCase{106, 100, 7, 1.035f, 1.06f},
          RectanglePlankCase{600, 32, 6, 1.035f, 1.06f}, RectanglePlankCase{563, 40, 9, 1.035f, 1.06f},
          RectanglePlankCase{3000, 60, 6, 1.035f, 1.06f}}) {
        const PlankPicture picture = plankPictureForRectangle(c.width, c.height, bundlePlankQuad);
        const Vector size = bundlePlankQuad(c.quad);
        EXPECT_EQ(picture.quad, c.quad) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(picture.scaleX, c.width * c.stretchX / size.x) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(picture.scaleY, c.height * c.stretchY / size.y) << c.width << " x " << c.height;
    }
    EXPECT_EQ(plankPictureForRectangle(0, 20, bundlePlankQuad).quad, -1);
    // An atlas without the pieces gives none.
    EXPECT_EQ(plankPictureForRectangle(100, 20, [](int) { return Vector(); }).quad, -1);
}

TEST(PlankPictureTest, CirclesWearARoundPieceScaledToTheirDiameter) {
    for (const auto& [diameter, quad] :
         {std::pair{40.0f, 4}, std::pair{52.0f, 4}, std::pair{53.0f, 2}, std::pair{200.0f, 5}, std::pair{500.0f, 5}}) {
        const PlankPicture picture = plankPictureForCircle(diameter, bundlePlankQuad);
        EXPECT_EQ(picture.quad, quad) << diameter;
        EXPECT_FLOAT_EQ(picture.scaleX, diameter / bundlePlankQuad(quad).x) << diameter;
        EXPECT_FLOAT_EQ(picture.scaleY, picture.scaleX) << diameter;
    }
}

// Cracks start where the glass was hit and stay on the pane, for hits inside, on the edge and off it.
TEST(GlassCracksTest, CracksSpreadFromTheHitAndStayOnThePane) {
    struct CrackCase {
        Vector hit, half;
        bool round;
    };
    for (const CrackCase& c :
         {CrackCase{{0, 0}, {100, 10}, false}, CrackCase{{-40, -10}, {100, 10}, false},
          CrackCase{{130, 0}, {100, 10}, false}, CrackCase{{0, 0}, {30, 0}, true}, CrackCase{{0, 45}, {30, 0}, true}}) {
        const std::vector<Vector> cracks = glassCracks(c.hit, c.half, c.round);
        ASSERT_FALSE(cracks.empty());
        ASSERT_EQ(cracks.size() % 3, 0u);
        // The crack lines are 3 pixels wide: their sides may stand out by half of that.
        const float spare = 1.5f + 1e-3f;
        for (const Vector& v : cracks) {
            if (c.round) {
                EXPECT_LE(std::hypot(v.x, v.y), c.half.x + spare);
            } else {
                EXPECT_LE(std::abs(v.x), c.half.x + spare);
                EXPECT_LE(std::abs(v.y), c.half.y + spare);
            }
        }
        const Vector start =
            c.round ? c.hit * std::min(1.0f, c.half.x / std::hypot(c.hit.x, c.hit.y))
                    : Vector(std::clamp(c.hit.x, -c.half.x, c.half.x), std::clamp(c.hit.y, -c.half.y, c.half.y));
        const Vector firstMiddle = (cracks[0] + cracks[4]) * 0.5f;
        EXPECT_NEAR(firstMiddle.x, start.x, 0.05f);
        EXPECT_NEAR(firstMiddle.y, start.y, 0.05f);
        EXPECT_EQ(glassCracks(c.hit, c.half, c.round), cracks);
    }
    EXPECT_TRUE(glassCracks({0, 0}, {0, 10}, false).empty());
}

class PolygonContactTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The effects' files are the bundle's sources (without the particles' art they show nothing).
        setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
        player.setUp();
    }
    void TearDown() override {
        player.tearDown();
        unsetenv("BRIX_BUNDLE");
    }
    int played(int sound) const {
        const std::vector<int>& sounds = player.env.sounds->played;
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
    }
    // A ball above a shelf (or a pane), thrown down onto it at the speed given (m/s).
    LevelPolygon* throwOnto(const std::string& shelf, float speed) {
        EXPECT_TRUE(player.scene->loadMap(
            playtest::levelOf(shelf + R"(<circle x="160" y="200" body_type="dynamic" density="1" radius="10"/>)")));
        EXPECT_EQ(player.scene->objects.staticPolygons->count(), 1);
        EXPECT_EQ(player.scene->objects.dynamicPolygons->count(), 1);
        if (player.scene->objects.staticPolygons->count() != 1 || player.scene->objects.dynamicPolygons->count() != 1) {
            return nullptr;
        }
        player.scene->objects.dynamicPolygons->items[0]->body->SetLinearVelocity(b2Vec2(0, speed));
        return static_cast<LevelPolygon*>(player.scene->objects.staticPolygons->items[0]);
    }
    void step(int count) {
        for (int i = 0; i < count; ++i) {
            player.scene->update(GameScene::kStep);
        }
    }
    playtest::Player player;
};

const char* const kWoodShelf =
    R"(<rectangle_materialized material="wood" body_type="static" x="160" y="300" width="100" height="10"/>)";
const char* const kStoneShelf =
    R"(<rectangle_materialized material="stone" body_type="static" x="160" y="300" width="100" height="10"/>)";

struct KnockCase {
    const char* shelf;
    float speed;
    // The knock's sounds (the two takes), or none for a touch too soft to hear.
    int firstTake, secondTake;
};

// A body that lands fast on a static polygon knocks where it lands, in the sound of the polygon's material and as
// loud as it came; a soft landing is remembered but silent. The memory of a landing fades after a second.
TEST_F(PolygonContactTest, AFastLandingOnAStaticPolygonKnocksOnce) {
    for (const KnockCase& c : {KnockCase{kWoodShelf, 6, 270, 271}, KnockCase{kStoneShelf, 6, 266, 267},
                               KnockCase{kWoodShelf, 1.5f, -1, -1}}) {
        player.tearDown();
        player.setUp();
        LevelPolygon* shelf = throwOnto(c.shelf, c.speed);
        ASSERT_NE(shelf, nullptr);
        ASSERT_EQ(shelf->polygonKind, ScenePolygon::Static);
        step(45);
        EXPECT_EQ(shelf->collisionEffects->impacts.size(), 1u) << c.speed;
        if (c.firstTake < 0) {
            EXPECT_EQ(shelf->knocks, 0);
            for (int sound : {266, 267, 270, 271}) {
                EXPECT_EQ(played(sound), 0) << sound;
            }
        } else {
            EXPECT_EQ(shelf->knocks, 1) << c.shelf;
            EXPECT_EQ(played(c.firstTake), 1) << c.shelf;
            EXPECT_EQ(played(c.secondTake), 0) << c.shelf;
        }
        step(60);
        EXPECT_TRUE(shelf->collisionEffects->impacts.empty()) << c.speed;
    }
}

// A body at rest on a shelf never knocks, and glass knocks never: it breaks instead.
TEST_F(PolygonContactTest, RestingBodiesAndGlassDoNotKnock) {
    LevelPolygon* shelf = throwOnto(kWoodShelf, 0);
    ASSERT_NE(shelf, nullptr);
    // Moved to rest on the shelf's top (its half height is 5 design pixels, the ball's radius 10).
    player.scene->objects.dynamicPolygons->items[0]->body->SetTransform(b2Vec2(1.6f, 2.925f), 0);
    step(30);
    EXPECT_EQ(shelf->knocks, 0);
    EXPECT_TRUE(shelf->pendingContacts.empty());
    EXPECT_TRUE(shelf->collisionEffects->impacts.empty());

    player.tearDown();
    player.setUp();
    LevelPolygon* pane = throwOnto(
        R"(<rectangle_materialized material="glass_pane" x="160" y="300" width="100" height="10" hardness="1000"/>)",
        6);
    ASSERT_NE(pane, nullptr);
    step(30);
    EXPECT_EQ(pane->knocks, 0);
    EXPECT_EQ(pane->breaks, 0);
    EXPECT_TRUE(pane->collisionEffects->impacts.empty());
}

// Glass hit past its hardness breaks once, with one breaking sound; cracks spread from where it was hit; a second
// hit in the second before it leaves changes nothing.
TEST_F(PolygonContactTest, GlassBreaksOnceWithCracksAndASound) {
    LevelPolygon* pane = throwOnto(
        R"(<rectangle_materialized material="glass_pane" x="160" y="300" width="100" height="10" hardness="0.001"/>)",
        6);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->polygonKind, ScenePolygon::Glass);
    int steps = 0;
    while (pane->breaks == 0 && steps < 30) {
        step(1);
        ++steps;
    }
    ASSERT_EQ(pane->breaks, 1);
    EXPECT_EQ(played(273), 1);
    ASSERT_FALSE(pane->cracks.empty());
    // The ball landed at the pane's middle: the cracks start there, on its top edge (body frame, design pixels).
    const Vector start = (pane->cracks[0] + pane->cracks[4]) * 0.5f;
    EXPECT_NEAR(start.x, 0, 2);
    EXPECT_NEAR(start.y, -5, 2);
    // Thrown down again while the pane breaks.
    retain(pane);
    player.scene->objects.dynamicPolygons->items[0]->body->SetLinearVelocity(b2Vec2(0, -6));
    step(5);
    player.scene->objects.dynamicPolygons->items[0]->body->SetLinearVelocity(b2Vec2(0, 6));
    step(20);
    EXPECT_EQ(pane->breaks, 1);
    EXPECT_EQ(played(273), 1);
    step(40);
    EXPECT_EQ(player.scene->objects.staticPolygons->count(), 0);
    release(pane);
}

struct DropCase {
    const char* what;
    const char* pane;
    // Design pixels fallen before the ball meets the pane, and the drop whose knock the pane's hardness is.
    float drop, hardnessOfDrop;
    bool breaks;
};

// A pane stands the knock of a drop shorter than the one its hardness was picked for and breaks under a taller one,
// as the knock's rule predicts, a rectangle as well as a free polygon (made of triangles). The broken pane lets the
// ball through at once.
TEST_F(PolygonContactTest, APaneStandsAShortDropAndBreaksUnderATallOne) {
    const char* const rectangle =
        R"(<rectangle_materialized material="glass_pane" x="160" y="300" width="200" height="10" hardness="%g"/>)";
    const char* const freePolygon =
        R"(<polygon_materialized material="glass_pane" x="110" y="300" polygon="0,0,50,0,100,0,100,10,50,10,0,10")"
        R"( hardness="%g"/>)";
    for (const DropCase& c : {DropCase{"rectangle, short", rectangle, 100, 200, false},
                              DropCase{"rectangle, tall", rectangle, 400, 200, true},
                              DropCase{"polygon, short", freePolygon, 100, 200, false},
                              DropCase{"polygon, tall", freePolygon, 400, 200, true}}) {
        player.tearDown();
        player.setUp();
        // The ball's mass is known only once it is built: the pane is built with it, its hardness set after.
        LevelPolygon* pane = throwOnto(std::string(c.pane).replace(std::string(c.pane).find("%g"), 2, "1"), 0);
        ASSERT_NE(pane, nullptr) << c.what;
        ASSERT_EQ(pane->polygonKind, ScenePolygon::Glass) << c.what;
        b2Body* ball = player.scene->objects.dynamicPolygons->items[0]->body;
        const float gravity = player.scene->world->GetGravity().y;
        pane->hardness = glassKnockImpulse(ball->GetMass(), c.hardnessOfDrop, gravity, 0);
        ASSERT_GT(pane->hardness, 0) << c.what;
        float paneTop = 1e9f;
        for (b2Fixture* f = pane->body->GetFixtureList(); f; f = f->GetNext()) {
            paneTop = std::min(paneTop, f->GetAABB(0).lowerBound.y + f->GetShape()->m_radius);
        }
        const float radius = ball->GetFixtureList()->GetShape()->m_radius;
        // Over the rectangle's middle, and over the polygon's top corner.
        ball->SetTransform(b2Vec2(1.6f, paneTop - radius - toWorld(c.drop)), 0);
        ball->SetLinearVelocity(b2Vec2(0, 0));
        // The thrown ball flies without gravity; this one falls.
        ball->SetGravityScale(1);
        ball->SetAwake(true);
        const float start = ball->GetPosition().y;
        step(60);
        EXPECT_EQ(pane->breaks, c.breaks ? 1 : 0) << c.what;
        // Through the broken pane, or held up by the whole one.
        EXPECT_EQ(ball->GetPosition().y > paneTop + 0.05f, c.breaks) << c.what << " " << ball->GetPosition().y - start;
    }
}

// A level of the walking decor holding one static shape (and the hero every level has), its fill a grey grid: the one
// static polygon it builds, or null (a failed expectation says why).
LevelPolygon* loadOneStaticShape(playtest::Player& player, brixtest::TestResources& resources,
                                 const std::string& shape) {
    const int fillTexture = polygonConfigOf(3).fillTexture;
    resources.addTexture(fillTexture, brixtest::newGridAtlas(fillTexture, 64, 1, {{90, 90, 90, 255}}));
    const bool loaded = player.scene->loadMap(worldtest::parseXml(
        std::string("<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"3\"/>"
                    "<gobbo_abilities/></layer><layer name=\"Objects\">") +
        playtest::withHeroAndCandy(shape) + "</layer></level>"));
    EXPECT_TRUE(loaded) << shape;
    const int built = loaded ? player.scene->objects.staticPolygons->count() : 0;
    EXPECT_EQ(built, 1) << shape;
    return built == 1 ? static_cast<LevelPolygon*>(player.scene->objects.staticPolygons->items[0]) : nullptr;
}

// A static shape's picture covers its body, as turned and moved as the body is: every fill triangle lies in the
// body's fixtures and together they are as large (a circle's 16 corners cut off a little), for a free polygon with an
// offset, a rectangle (whose body takes no offset) and a circle. The fill texture of the walking decor is a plain
// one.
TEST(StaticPictureTest, ThePictureCoversTheBody) {
    for (const char* shape :
         {R"(<polygon body_type="static" x="100" y="100" angle="30" offsetX="40" offsetY="-10" )"
          R"(polygon="80,0,80,20,40,50,0,20"/>)",
          R"(<rectangle body_type="static" x="160" y="300" angle="-20" offsetX="40" width="120" height="30"/>)",
          R"(<circle body_type="static" x="160" y="200" radius="50"/>)"}) {
        playtest::Player player;
        player.setUp();
        brixtest::TestResources resources;
        LevelPolygon* polygon = loadOneStaticShape(player, resources, shape);
        ASSERT_NE(polygon, nullptr) << shape;
        ASSERT_NE(polygon->texturedPolygon, nullptr) << shape;
        MultipleTexturedPolygonDrawer::buildGeometry(polygon->texturedPolygon);
        const std::vector<Vector>& fill = polygon->texturedPolygon->fillVertices;
        ASSERT_FALSE(fill.empty()) << shape;
        float pictureArea = 0;
        for (size_t i = 0; i + 2 < fill.size(); i += 3) {
            const Vector a = fill[i], b = fill[i + 1], c = fill[i + 2];
            pictureArea += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
            // Each corner, a step towards the middle of its triangle.
            const Vector centre = (a + b + c) * (1.0f / 3);
            for (const Vector corner : {a, b, c}) {
                const Vector near = corner + (centre - corner) * 0.02f;
                bool inside = false;
                for (b2Fixture* f = polygon->body->GetFixtureList(); f; f = f->GetNext()) {
                    inside = inside || f->TestPoint(toWorld(near));
                }
                EXPECT_TRUE(inside) << shape << ": " << near.x << ", " << near.y;
            }
        }
        float bodyArea = 0;
        for (b2Fixture* f = polygon->body->GetFixtureList(); f; f = f->GetNext()) {
            if (f->GetType() == b2Shape::e_circle) {
                const float r = toDesign(f->GetShape()->m_radius);
                bodyArea += static_cast<float>(M_PI) * r * r;
                continue;
            }
            const auto* corners = static_cast<const b2PolygonShape*>(f->GetShape());
            for (int i = 0; i < corners->m_count; ++i) {
                const Vector a = toDesign(corners->m_vertices[i]);
                const Vector b = toDesign(corners->m_vertices[(i + 1) % corners->m_count]);
                bodyArea += (a.x * b.y - b.x * a.y) / 2;
            }
        }
        EXPECT_NEAR(pictureArea / bodyArea, 1, 0.03) << shape;
        player.tearDown();
    }
}

// The first frame draws the triangles the body was made from: no static outline is ear-clipped again on the main
// thread (90 outlines of 4096 samples took 2.5 s there), and the fill is the one a fresh clipping gives.
TEST(StaticPictureTest, TheFirstFrameReusesTheTrianglesMadeAtLoad) {
    std::string outline;
    for (int i = 0; i < 24; ++i) {
        const double a = 2 * M_PI * i / 24, r = i % 2 ? 40 : 60;
        outline += (i ? "," : "") + std::to_string(r * std::cos(a)) + "," + std::to_string(r * std::sin(a));
    }
    const std::string shapes[] = {R"(<polygon body_type="static" x="160" y="200" smoothFactor="8" polygon=")" +
                                      outline + R"("/>)",
                                  std::string(R"(<rectangle body_type="static" x="160" y="300" width="120" )"
                                              R"(height="30"/>)")};
    for (const std::string& shape : shapes) {
        playtest::Player player;
        player.setUp();
        brixtest::TestResources resources;
        LevelPolygon* polygon = loadOneStaticShape(player, resources, shape);
        ASSERT_NE(polygon, nullptr) << shape;
        TexturedPolygon* picture = polygon->texturedPolygon;
        ASSERT_NE(picture, nullptr) << shape;
        const size_t loaded = Triangulate::workDone();
        MultipleTexturedPolygonDrawer::getInstance()->gatherGeometry();
        EXPECT_EQ(Triangulate::workDone(), loaded) << shape;
        const std::vector<Vector> fresh = picture->outline->getTrianglePoints();
        ASSERT_FALSE(fresh.empty()) << shape;
        ASSERT_EQ(picture->fillVertices.size(), fresh.size()) << shape;
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(picture->fillVertices[i].x, picture->place(fresh[i]).x) << shape << " " << i;
            EXPECT_EQ(picture->fillVertices[i].y, picture->place(fresh[i]).y) << shape << " " << i;
        }
        player.tearDown();
    }
}

// A static shape's fill and border, which the polygon batch drawer draws with, are among the pictures the scene's tree
// names for its first frame: they are made ready while the loading screen shows, not sent by that frame.
TEST(StaticPictureTest, TheSceneNamesThePicturesItsPolygonsAreDrawnWith) {
    playtest::Player player;
    player.setUp();
    brixtest::TestResources resources;
    LevelPolygon* polygon = loadOneStaticShape(
        player, resources, R"(<rectangle body_type="static" x="160" y="300" width="120" height="30"/>)");
    ASSERT_NE(polygon, nullptr);
    Texture2D* fill = nullptr;
    Texture2D* atlas = nullptr;
    MultipleTexturedPolygonDrawer::getInstance()->decorTextures(fill, atlas);
    ASSERT_TRUE(fill || atlas);
    std::vector<Texture2D*> named;
    player.scene->collectPictures(named);
    for (Texture2D* drawnWith : {fill, atlas}) {
        EXPECT_TRUE(!drawnWith || std::find(named.begin(), named.end(), drawnWith) != named.end());
    }
    player.tearDown();
}

} // namespace
