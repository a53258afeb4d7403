/*
 * Feeds createBodyFor with designs, which are dictionaries of strings as a level file gives them,
 * and reads the result back from the Box2D body: its units, type, filter bits, fixtures and mass.
 * The rule behind the failing cases is that a design either yields a body with at least one
 * fixture or yields null and leaves no body in the world. The last test turns to queries and uses
 * the world of a whole scene, which its environment must set up first and tear down at the end.
 * Point queries, the AABB collector and ray casts then run against bodies whose places are worked
 * out by hand.
 */
#include "game/world/scene/BodyFactory.h"
#include "kaframework/ios/KaDictionary.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using worldtest::designOf;

namespace {

class BodyFactoryTest : public ::testing::Test {
protected:
    // Gravity points along positive y and is not zero, so a body that stays put does so because of
    // its own gravity scale. The world owns the bodies made in it and frees them after each test.
    b2World world{b2Vec2(0, 10)};
};

// Reads the first fixture only and needs one to exist; a body without fixtures would be a null
// access here.
b2Filter filterOf(const b2Body* body) {
    return body->GetFixtureList()->GetFilterData();
}

} // namespace

TEST_F(BodyFactoryTest, BodyKeysAndTheirDefaults) {
    b2Body* body = createBodyFor(&world,
                                 designOf({{"shapeType", "circle"},
                                           {"radius", "20"},
                                           {"x", "50"},
                                           {"y", "100"},
                                           {"angle", "90"},
                                           {"body_type", "dynamic"},
                                           {"linearVelocityX", "1.5"},
                                           {"angularVelocity", "-2"},
                                           {"linearDamping", "0.5"},
                                           {"bullet", "true"},
                                           {"friction", "0.7"},
                                           {"density", "2"},
                                           {"isSensor", "true"}}),
                                 nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // Level units are half design pixels; 200 design pixels make a metre.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 0.5f);
    // Positions are doubled before they become metres: y = 100 level units is 200 design pixels,
    // or 1 m. Velocities and damping are taken as they stand.
    EXPECT_FLOAT_EQ(body->GetPosition().y, 1.0f);
    EXPECT_NEAR(body->GetAngle(), 3.14159265f / 2, 1e-6);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 1.5f);
    EXPECT_FLOAT_EQ(body->GetAngularVelocity(), -2);
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.5f);
    EXPECT_TRUE(body->IsBullet());
    EXPECT_FALSE(body->IsFixedRotation());
    // No "gravityScale": gravity does not move it.
    EXPECT_EQ(body->GetGravityScale(), 0);
    const b2Fixture* f = body->GetFixtureList();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetNext(), nullptr);
    EXPECT_FLOAT_EQ(f->GetFriction(), 0.7f);
    EXPECT_FLOAT_EQ(f->GetDensity(), 2);
    EXPECT_TRUE(f->IsSensor());
    // The radius is already in design pixels and is not doubled: 20 / 200 = 0.1 m. The cast relies
    // on the design being a circle.
    EXPECT_FLOAT_EQ(static_cast<const b2CircleShape*>(f->GetShape())->m_radius, 0.1f);

    struct TypeCase {
        const char* value;
        b2BodyType type;
    };
    // The value must match exactly, capitals included: "Dynamic" is not recognised and falls back
    // to a static body.
    for (const TypeCase& c : {TypeCase{"kinematic", b2_kinematicBody}, TypeCase{"static", b2_staticBody},
                              TypeCase{"Dynamic", b2_staticBody}}) {
        EXPECT_EQ(
            createBodyFor(&world, designOf({{"shapeType", "circle"}, {"body_type", c.value}}), nullptr)->GetType(),
            c.type)
            << c.value;
    }
}

TEST_F(BodyFactoryTest, DesignsWithoutGravityStayPut) {
    b2Body* body = createBodyFor(
        &world, designOf({{"shapeType", "circle"}, {"radius", "10"}, {"body_type", "dynamic"}, {"density", "1"}}),
        nullptr);
    // Thirty steps are about half a second. At a gravity scale of 1 the body would have fallen
    // more than a metre, so the exact zero below leaves no doubt.
    for (int i = 0; i < 30; ++i) {
        world.Step(0.0167f, 15, 30);
    }
    EXPECT_EQ(body->GetPosition().y, 0);
}

TEST_F(BodyFactoryTest, Filters) {
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> keys;
        uint16_t category;
        uint16_t mask;
    };
    // A category n becomes bit n, so 3 gives 0x0008. "like me" makes the mask that same bit, and
    // "not like me" all the others: 0xFFFF without 0x0004 is 0xFFFB. Exclusions are cleared last,
    // from whatever mask was chosen: 0, 5 and 37 clear bits 0 and 5, since 37 wraps to 5, which
    // leaves 0xFFDE. Excluding one's own category after "like me" therefore leaves nothing to
    // collide with.
    const Case cases[] = {
        {{}, 0x0001, 0xFFFF},
        {{{"filter.category", "3"}, {"filter.collideWith", "like me"}}, 0x0008, 0x0008},
        {{{"filter.category", "3"}, {"filter.collideWith", "like me"}, {"filter.excludeCategories", "3"}}, 0x0008, 0},
        {{{"filter.category", "2"}, {"filter.collideWith", "not like me"}}, 0x0004, 0xFFFB},
        {{{"filter.category", "2"}, {"filter.collideWith", "everything"}, {"filter.excludeCategories", "0,5,37"}},
         0x0004,
         0xFFDE},
        // Categories wrap at 32 bits and keep 16: 35 is bit 3, 20 is no bit at all.
        {{{"filter.category", "35"}}, 0x0008, 0xFFFF},
        {{{"filter.category", "20"}}, 0, 0xFFFF},
        {{{"filter.category", "-1"}, {"filter.collideWith", "like me"}}, 0, 0},
    };
    for (const Case& c : cases) {
        KaDictionary* design = designOf(c.keys);
        // The cases list filter keys only. A shape is added to each, because without one no body
        // would be made and filterOf would have nothing to read.
        design->setObjectforKey(KaString::createWithUtf8("circle"), KaString::createWithUtf8("shapeType"));
        const b2Filter filter = filterOf(createBodyFor(&world, design, nullptr));
        EXPECT_EQ(filter.categoryBits, c.category) << filter.categoryBits;
        EXPECT_EQ(filter.maskBits, c.mask) << filter.maskBits;
        // A group index of zero leaves the decision to category and mask; Box2D lets equal nonzero
        // groups override both.
        EXPECT_EQ(filter.groupIndex, 0);
    }
}

TEST_F(BodyFactoryTest, ShapesOfTheDesign) {
    // A rectangle of 200 x 100 design pixels is a 1 m x 0.5 m box, centred on the body.
    b2Body* box = createBodyFor(
        &world,
        designOf({{"shapeType", "rectangle"}, {"width", "200"}, {"height", "100"}, {"x", "300"}, {"angle", "30"}}),
        nullptr);
    // The bounds come from the shapes before the body's transform, so x = 300 and the 30 degrees
    // must not show in them. Bounds in world space would be shifted and wider.
    const b2AABB bounds = getHonestAABB(box);
    // The body's own frame: its position and angle do not count (the polygon skin does).
    EXPECT_NEAR(bounds.lowerBound.x, -0.5f - b2_polygonRadius, 1e-5);
    EXPECT_NEAR(bounds.upperBound.x, 0.5f + b2_polygonRadius, 1e-5);
    EXPECT_NEAR(bounds.lowerBound.y, -0.25f - b2_polygonRadius, 1e-5);
    EXPECT_NEAR(bounds.upperBound.y, 0.25f + b2_polygonRadius, 1e-5);

    // An editor polygon: triangles of its outline, offset, each with the small level skin.
    b2Body* polygon = createBodyFor(
        &world,
        designOf({{"shapeType", "polygon"}, {"polygon", "100,0,100,50,0,50"}, {"offsetX", "20"}, {"offsetY", "-20"}}),
        nullptr);
    // Three points are given but two triangles come out: the outline starts at the body's origin,
    // which the text leaves out, and so has four corners.
    int triangles = 0;
    for (const b2Fixture* f = polygon->GetFixtureList(); f; f = f->GetNext()) {
        ++triangles;
        EXPECT_EQ(f->GetShape()->m_radius, kPolygonSkin);
    }
    EXPECT_EQ(triangles, 2);
    const b2AABB outline = getHonestAABB(polygon);
    // Points are in level units and offsets in design pixels. The corner at 100 lands at 200 / 200
    // + 20 / 200 = 1.1 m, and the one at 50 at 0.5 - 0.1 = 0.4 m.
    EXPECT_NEAR(outline.lowerBound.x, 0.1f - kPolygonSkin, 1e-5);
    EXPECT_NEAR(outline.upperBound.x, 1.1f + kPolygonSkin, 1e-5);
    EXPECT_NEAR(outline.lowerBound.y, -0.1f - kPolygonSkin, 1e-5);
    EXPECT_NEAR(outline.upperBound.y, 0.4f + kPolygonSkin, 1e-5);

    // Triangles given by the caller, one of them clockwise: both become fixtures.
    const std::vector<b2Vec2> given = {b2Vec2(0, 0), b2Vec2(1, 0),  b2Vec2(0, 1),
                                       b2Vec2(0, 0), b2Vec2(-1, 1), b2Vec2(-1, 0)};
    b2Body* fromTriangles =
        createBodyFor(&world, designOf({{"body_type", "dynamic"}, {"density", "1"}}), b2Vec2(0, 0), 0, &given);
    // Each triangle has an area of 0.5 square metres, so at density 1 a mass of 1 means that both
    // were kept. The design names no shape, as the given triangles take its place.
    EXPECT_NEAR(fromTriangles->GetMass(), 1.0f, 1e-4);

    // An unknown shape and a missing one end alike: null, and not some default shape.
    EXPECT_EQ(createBodyFor(&world, designOf({{"shapeType", "star"}}), nullptr), nullptr);
    EXPECT_EQ(createBodyFor(&world, designOf({{"radius", "4"}}), nullptr), nullptr);
    {
        brixtest::LogCapture log;
        EXPECT_EQ(createBodyFor(&world, nullptr, nullptr), nullptr);
        EXPECT_TRUE(log.contains("no design"));
    }
    // A shape that makes no fixture makes no body: every element reads its body's fixture.
    const int bodies = world.GetBodyCount();
    EXPECT_EQ(createBodyFor(&world, designOf({{"shapeType", "polygon"}}), nullptr), nullptr);
    EXPECT_EQ(world.GetBodyCount(), bodies);
}

// Level files are outside input: values Box2D would stop the program for are replaced or dropped, with a log line;
// a shape left with no fixture makes no body.
TEST_F(BodyFactoryTest, ValuesBox2DWouldRefuseAreCaught) {
    brixtest::LogCapture log;
    struct Case {
        const char* what;
        std::initializer_list<std::pair<const char*, const char*>> keys;
        // Zero stands for no body at all, not for a body without fixtures.
        int fixtures;
    };
    // Values that have a sensible substitute still give a body: an absurd position, a negative
    // damping or density, text that is no number. Geometry that cannot make a shape gives none: a
    // negative radius, a rectangle without sides, a polygon with no area.
    const Case cases[] = {
        {"position beyond any level", {{"shapeType", "circle"}, {"x", "3e38"}, {"y", "-1e30"}}, 1},
        {"negative dampings", {{"shapeType", "circle"}, {"linearDamping", "-1"}, {"angularDamping", "-0.5"}}, 1},
        {"negative density", {{"shapeType", "circle"}, {"body_type", "dynamic"}, {"density", "-3"}}, 1},
        {"huge density", {{"shapeType", "circle"}, {"body_type", "dynamic"}, {"density", "1e30"}}, 1},
        {"negative radius", {{"shapeType", "circle"}, {"radius", "-5"}}, 0},
        {"empty rectangle", {{"shapeType", "rectangle"}, {"body_type", "dynamic"}, {"density", "1"}}, 0},
        {"sliver polygon",
         {{"shapeType", "polygon"}, {"body_type", "dynamic"}, {"density", "1"}, {"polygon", "100,0,200,0.00001"}},
         0},
        {"collinear polygon", {{"shapeType", "polygon"}, {"polygon", "10,0,20,0"}}, 0},
        {"offset beyond any level", {{"shapeType", "polygon"}, {"polygon", "10,0,10,10"}, {"offsetX", "1e9"}}, 1},
        {"not numbers", {{"shapeType", "circle"}, {"radius", "big"}, {"x", "nan"}, {"angle", "inf"}}, 1},
    };
    for (const Case& c : cases) {
        b2Body* body = createBodyFor(&world, designOf(c.keys), nullptr);
        if (c.fixtures == 0) {
            EXPECT_EQ(body, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(body, nullptr) << c.what;
        int fixtures = 0;
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            ++fixtures;
        }
        EXPECT_EQ(fixtures, c.fixtures) << c.what;
        // IsValid is false for NaN and infinity, so it catches a position that was passed on as it
        // was read.
        EXPECT_TRUE(body->GetPosition().IsValid()) << c.what;
        EXPECT_GE(body->GetLinearDamping(), 0) << c.what;
        EXPECT_GE(body->GetMass(), 0) << c.what;
    }
    // The bodies of all the cases are still in the world, so stepping it puts the accepted values
    // through Box2D's solver, where a bad one could spread or trip an assertion after creation had
    // gone well.
    for (int i = 0; i < 10; ++i) {
        world.Step(0.0167f, 15, 30);
    }
    EXPECT_TRUE(log.contains("out of range; no body is made"));
    EXPECT_TRUE(log.contains("no usable triangle; no body is made"));

    // A small dynamic polygon far from its body's origin: its inertia would vanish in Box2D's single precision.
    const std::vector<b2Vec2> far = {b2Vec2(9000, 0), b2Vec2(9000.01f, 0), b2Vec2(9000, 0.01f)};
    EXPECT_EQ(createBodyFor(&world, designOf({{"body_type", "dynamic"}, {"density", "1"}}), b2Vec2(0, 0), 0, &far),
              nullptr);
    EXPECT_TRUE(log.contains("too far from its body's origin"));
}

// An outline the ear clipping leaves unfinished (a band wound round as a spiral, past its work limit) made a body of
// part of it: it makes none, with the clipping's one line.
TEST_F(BodyFactoryTest, AnOutlineLeftUnfinishedMakesNoBody) {
    std::string path;
    std::vector<std::string> outer;
    // Traces the inner edge outwards over eight turns. Successive turns lie about 94 units apart
    // (15 x 2 pi) and the band is 8 wide, so it does not cross itself: it is refused for the work
    // it takes, not for being malformed.
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * M_PI * 8 * i / 1000;
        const double r = 10 + 15 * a;
        path += (i ? "," : "") + std::to_string(r * std::cos(a)) + "," + std::to_string(r * std::sin(a));
        outer.push_back(std::to_string((r + 8) * std::cos(a)) + "," + std::to_string((r + 8) * std::sin(a)));
    }
    // The outer edge is added backwards, from the far end to the middle, so that the path goes out
    // along one side and back along the other. In forward order the outline would cut across
    // itself.
    for (auto it = outer.rbegin(); it != outer.rend(); ++it) {
        path += "," + *it;
    }
    brixtest::LogCapture log;
    const int bodies = world.GetBodyCount();
    EXPECT_EQ(createBodyFor(&world, designOf({{"shapeType", "polygon"}, {"polygon", path.c_str()}}), nullptr), nullptr);
    EXPECT_EQ(world.GetBodyCount(), bodies);
    // One line exactly: the factory must not add its own message about missing triangles to the
    // one already logged.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("it is refused"));
}

TEST(Triangles, UsableTrianglesAreThoseBox2DKeeps) {
    EXPECT_TRUE(isUsableTriangle(b2Vec2(0, 0), b2Vec2(0.1f, 0), b2Vec2(0, 0.1f)));
    // Two corners 0.002 m apart are closer than half of Box2D's usual linear slop of 0.005 m.
    // Box2D merges such points, and a triangle would be left with two corners.
    EXPECT_FALSE(isUsableTriangle(b2Vec2(0, 0), b2Vec2(0.002f, 0), b2Vec2(0, 0.1f)));
    EXPECT_FALSE(isUsableTriangle(b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0)));
    // A comparison with NaN is false, so a check that only rejects areas found too small would let
    // this corner through.
    EXPECT_FALSE(isUsableTriangle(b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(NAN, 1)));
}

TEST_F(BodyFactoryTest, QueriesOverTheWorld) {
    worldtest::WorldEnvironment env;
    env.setUp();
    GameScene* scene = env.newScene();
    // The bodies below live in the scene's world, not in the fixture's own, which stays empty in
    // this test.
    b2World* w = scene->world;
    worldtest::TestPolygon* box = worldtest::bodyIn(
        scene, designOf({{"shapeType", "rectangle"}, {"width", "100"}, {"height", "100"}, {"x", "100"}, {"y", "100"}}),
        GameBody::LevelPolygon);
    worldtest::TestPolygon* disc = worldtest::bodyIn(
        scene,
        designOf({{"shapeType", "circle"}, {"radius", "30"}, {"x", "110"}, {"y", "100"}, {"body_type", "dynamic"}}),
        GameBody::LevelPolygon);
    // (200, 200) design pixels lies in both; (250, 200) in the box only; (400, 400) in none.
    EXPECT_EQ(queryForMultipleFixturesAt(w, Vector(200, 200)).size(), 2u);
    // The box reaches from 150 to 250 design pixels in x and the disc from 190 to 250, so x = 160
    // is in the box alone.
    ASSERT_EQ(queryForMultipleFixturesAt(w, Vector(160, 200)).size(), 1u);
    EXPECT_EQ(queryForMultipleFixturesAt(w, Vector(160, 200))[0]->GetBody(), box->body);
    EXPECT_TRUE(queryForMultipleFixturesAt(w, Vector(400, 400)).empty());

    // The AABB collector keeps dynamic level polygons only.
    AABBQueryCallback collector;
    b2AABB everywhere;
    everywhere.lowerBound.Set(-10, -10);
    everywhere.upperBound.Set(10, 10);
    // The area covers both bodies, so it is the collector that leaves out the box, whose design
    // asks for no dynamic type.
    w->QueryAABB(&collector, everywhere);
    ASSERT_EQ(collector.bodies.size(), 1u);
    EXPECT_EQ(collector.bodies[0], disc->body);

    // A fan of four rays from 0 to pi tests 0, pi/4, pi/2 and 3pi/4 (never pi): rays point along (-sin a, cos a).
    worldtest::TestPolygon* caster = worldtest::bodyIn(
        scene, designOf({{"shapeType", "circle"}, {"radius", "4"}, {"x", "500"}, {"y", "500"}}), GameBody::Candy);
    worldtest::TestPolygon* target =
        worldtest::bodyIn(scene, designOf({{"shapeType", "circle"}, {"radius", "10"}, {"x", "500"}, {"y", "500"}}),
                          GameBody::LevelPolygon);
    // Kind 0 is the fan. Its step is the range divided by the count, pi / 4 here, which is why the
    // fourth ray stops at 3pi/4 and the end angle itself is not tested.
    RayRange fan;
    fan.kind = 0;
    fan.startAngle = 0;
    fan.endAngle = 3.14159265f;
    fan.count = 4;
    struct Aim {
        float angle;
        bool hit;
    };
    for (const Aim& aim : {Aim{3.14159265f * 0.75f, true}, Aim{3.14159265f, false}, Aim{3.14159265f * 1.5f, false}}) {
        // The target is put half a metre away along the direction of the aim. With a radius of
        // 0.05 m it covers about 6 degrees to each side while the rays are 45 degrees apart, so a
        // neighbouring ray cannot hit it by chance.
        const b2Vec2 at = caster->body->GetPosition() + 0.5f * b2Vec2(-std::sin(aim.angle), std::cos(aim.angle));
        target->body->SetTransform(at, 0);
        EXPECT_EQ(fan.castFrom(caster, 1.0f, 0), aim.hit) << aim.angle;
    }
    // The caster's own kind is not hit, nor, in a row, the kinds of the mask.
    target->kind = GameBody::Candy;
    // The place is straight along the ray of angle 0, which would hit, so only the kind shared
    // with the caster can explain the miss.
    target->body->SetTransform(caster->body->GetPosition() + b2Vec2(0, 0.5f), 0);
    EXPECT_FALSE(fan.castFrom(caster, 1.0f, 0));
    // Kind 1 is a row of level rays from startX to endX, at heights between firstY and lastY. The
    // first runs through the target's centre; the 0.05 m radius is too small for the next one to
    // reach it.
    RayRange row;
    row.kind = 1;
    row.startX = caster->body->GetPosition().x - 1;
    row.endX = caster->body->GetPosition().x + 1;
    row.firstY = caster->body->GetPosition().y + 0.5f;
    row.lastY = row.firstY - 0.2f;
    row.count = 2;
    target->kind = GameBody::Hero;
    // The length argument is 0 and the row still hits: its reach comes from startX and endX. The
    // next call differs only in the mask, so the mask alone turns the hit into a miss.
    EXPECT_TRUE(row.castFrom(caster, 0, 0));
    EXPECT_FALSE(row.castFrom(caster, 0, GameBody::Hero));
    // A ray without length is skipped, not handed to Box2D.
    row.endX = row.startX;
    EXPECT_FALSE(row.castFrom(caster, 0, 0));
    env.tearDown();
}
