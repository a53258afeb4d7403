// The flow: its channel's cells and quads, the course a level may give it, what it does to an object inside
// (speed along the channel, pull to the centreline, no gravity), letting go, and its sparkles.

#include "game/elements/flow/Flow.h"
#include "game/elements/flow/FlowRenderer.h"
#include "tests/game/elements/AirLevelKit.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A straight channel from left to right at level y 200 (design y 400), 25 level units (50 design pixels) each side.
std::string straightFlow(const std::string& extra = "", float speed = 1, float force = 100) {
    return "<flow x=\"0\" y=\"0\" max_speed=\"" + std::to_string(speed) + "\" centerline_force=\"" +
           std::to_string(force) + "\" " + extra +
           " flow=\"[{'x':20,'y':200,'ex':20,'ey':175},{'x':170,'y':200,'ex':170,'ey':175},"
           "{'x':320,'y':200,'ex':320,'ey':175}]\"/>";
}

class FlowTest : public airtest::ElementLevelTest {
protected:
    Flow* flow(int i = 0) const { return static_cast<Flow*>(player.scene->objects.flows->objectAt(i)); }
};

std::vector<FlowContinuousData::PivotPoint> pivots(std::initializer_list<Vector> centres, float half = 40) {
    std::vector<FlowContinuousData::PivotPoint> out;
    for (const Vector& c : centres) {
        out.push_back({c.x, c.y, c.x, c.y - half, 100, 0.5f});
    }
    return out;
}

// Every line has (pivots - 1) x segments + 1 cells; two rows of quads lie between the three lines.
TEST(FlowDataTest, CellsAndQuadsOfTheChannel) {
    struct Case {
        std::initializer_list<Vector> centres;
        int segments;
        int cells;
    };
    const Case cases[] = {
        {{{0, 0}, {300, 0}}, 5, 6},
        {{{0, 0}, {300, 0}, {600, 100}}, 1, 3},
        {{{0, 0}, {200, 50}, {400, 0}, {600, 50}}, 4, 13},
        {{{0, 0}, {100, 0}, {200, 20}, {300, 0}, {400, 20}, {500, 0}}, 2, 11},
    };
    for (const Case& c : cases) {
        FlowContinuousData data;
        ASSERT_TRUE(data.build(pivots(c.centres), c.segments));
        for (const auto& line : data.cells) {
            EXPECT_EQ(static_cast<int>(line.size()), c.cells);
        }
        EXPECT_EQ(static_cast<int>(data.fixtures.size()), 2 * (c.cells - 1));
        EXPECT_EQ(data.fixtureData(2, c.cells - 1)->col, c.cells - 1);
        EXPECT_EQ(data.fixtureData(0, 1), nullptr);
        EXPECT_EQ(data.fixtureData(1, c.cells), nullptr);
    }
    // Two pivots: the bank B mirrors bank A over the centre; forces and speeds interpolate between pivots.
    FlowContinuousData data;
    auto two = pivots({{0, 0}, {300, 0}});
    two[1].maxSpeed = 1.5f;
    ASSERT_TRUE(data.build(two, 5));
    EXPECT_NEAR(data.cells[FlowContinuousData::kBankA][0].y, -40, 1e-3);
    EXPECT_NEAR(data.cells[FlowContinuousData::kBankB][0].y, 40, 1e-3);
    EXPECT_NEAR(data.cells[FlowContinuousData::kCentre][3].x, 180, 1e-2);
    EXPECT_NEAR(data.cells[FlowContinuousData::kCentre][3].maxSpeed, 0.5f + 0.6f, 1e-5);
    EXPECT_FLOAT_EQ(data.cells[FlowContinuousData::kCentre][5].maxSpeed, 1.5f);
    const Vector d = data.getCellDirection(1, 2);
    EXPECT_NEAR(d.x, 60, 1e-2);
    EXPECT_NEAR(d.y, 0, 1e-3);
    EXPECT_EQ(data.getCellDirection(3, 1), Vector());
}

// The course of a level node: what builds, and what is refused with one line.
TEST_F(FlowTest, TheCourseIsCheckedBeforeAnythingIsBuilt) {
    struct Case {
        std::string node;
        bool built;
    };
    const std::string ok = "[{'x':20,'y':200,'ex':20,'ey':175},{'x':170,'y':200,'ex':170,'ey':175}]";
    std::string many = "[";
    for (int i = 0; i <= Flow::kMaxPivots; ++i) {
        many += (i ? "," : "") + std::string("{'x':") + std::to_string(i * 5) + ",'y':0,'ex':" + std::to_string(i * 5) +
                ",'ey':10}";
    }
    many += "]";
    const Case cases[] = {
        {"<flow flow=\"" + ok + "\"/>", true},
        {"<flow/>", false},
        {"<flow flow=\"not json\"/>", false},
        {"<flow flow=\"[{'x':20,'y':200,'ex':20,'ey':175}]\"/>", false},
        {"<flow flow=\"" + many + "\"/>", false},
        {"<flow flow=\"[{'x':20,'y':200,'ex':20,'ey':175},{'x':170,'y':200,'ex':170}]\"/>", false},
        {"<flow flow=\"[{'x':20,'y':200,'ex':20,'ey':200},{'x':170,'y':200,'ex':170,'ey':175}]\"/>", false},
        {"<flow flow=\"[{'x':20,'y':200,'ex':20,'ey':175},{'x':20,'y':200,'ex':20,'ey':175}]\"/>", false},
        {"<flow flow=\"[{'x':20,'y':200,'ex':20,'ey':175},{'x':1e9,'y':200,'ex':170,'ey':175}]\"/>", false},
        {"<flow segments=\"0\" flow=\"" + ok + "\"/>", false},
        {"<flow segments=\"1000\" flow=\"" + ok + "\"/>", false},
        {"<flow max_speed=\"-1\" flow=\"" + ok + "\"/>", false},
        {"<flow centerline_force=\"nan\" flow=\"" + ok + "\"/>", true},
        {"<flow x=\"1e30\" flow=\"" + ok + "\"/>", false},
        // Pivots a unit apart: quads of 0.4 design pixels, which Box2D would weld to nothing.
        {"<flow flow=\"[{'x':20,'y':200,'ex':20,'ey':175},{'x':21,'y':200,'ex':21,'ey':175}]\"/>", false},
        {"<flow flow=\"[{'x':20,'y':200,'ex':20,'ey':175},{'x':21,'y':200,'ex':21,'ey':175},"
         "{'x':170,'y':200,'ex':170,'ey':175}]\"/>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        brixtest::LogCapture log;
        ASSERT_TRUE(load(c.node));
        EXPECT_EQ(player.scene->objects.flows->count(), c.built ? 1 : 0);
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Flow:") != std::string::npos; }),
                  c.built ? 0 : 1);
    }
}

// A candy at rest in the channel loses its gravity and speeds up along it to the local speed, at the centreline;
// a fast one is braked to it. Past the channel's end its gravity and damping come back.
TEST_F(FlowTest, AnObjectIsCarriedAtTheChannelsSpeed) {
    ASSERT_TRUE(load(straightFlow() + "<candy id=\"candy\" x=\"40\" y=\"200\"/>"));
    SceneCandy* candy = player.scene->objects.firstCandy();
    b2Body* body = candy->body;
    const float gravity = body->GetGravityScale();
    const float damping = body->GetLinearDamping();
    steps(2);
    EXPECT_TRUE(candy->isTrappedByFlow());
    EXPECT_TRUE(candy->isDraggedByFlow());
    EXPECT_EQ(body->GetGravityScale(), 0);
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), Flow::kDraggedDamping);
    steps(90);
    EXPECT_NEAR(body->GetLinearVelocity().x, 1, 0.03);
    EXPECT_NEAR(body->GetLinearVelocity().y, 0, 0.02);
    EXPECT_NEAR(body->GetPosition().y, 2.0f, 0.01);

    body->SetLinearVelocity(b2Vec2(4, 0));
    steps(60);
    EXPECT_NEAR(body->GetLinearVelocity().x, 1, 0.05);

    // Out at the right end: falling again.
    body->SetTransform(b2Vec2(3.3f, 2.0f), 0);
    steps(40);
    EXPECT_FALSE(candy->isTrappedByFlow());
    EXPECT_FALSE(candy->isDraggedByFlow());
    EXPECT_TRUE(flow()->data.affected.empty());
    EXPECT_EQ(body->GetGravityScale(), gravity);
    EXPECT_EQ(body->GetLinearDamping(), damping);
}

// Off the centreline an object drifts back to it; with no centreline force it keeps its offset (its sideways
// motion damped away).
TEST_F(FlowTest, TheCentrelinePullsAsStrongAsItsForce) {
    struct Case {
        float force;
        float nearest;
        float farthest;
    };
    // Metres from the centreline (2.0) after 150 steps, starting 0.1 above it.
    for (const Case& c : {Case{100, 0, 0.012f}, Case{0, 0.05f, 0.1f}}) {
        SCOPED_TRACE(c.force);
        ASSERT_TRUE(load(straightFlow("", 0.5f, c.force) + "<candy id=\"candy\" x=\"40\" y=\"190\"/>"));
        b2Body* body = player.scene->objects.firstCandy()->body;
        steps(150);
        EXPECT_GE(std::abs(body->GetPosition().y - 2.0f), c.nearest);
        EXPECT_LE(std::abs(body->GetPosition().y - 2.0f), c.farthest);
        EXPECT_GT(body->GetLinearVelocity().x, 0.4f);
    }
}

// An object removed from the level is let go; the flow's contacts and impulses ignore rope points.
TEST_F(FlowTest, ReleaseAndKindsItIgnores) {
    ASSERT_TRUE(load(straightFlow() + "<candy id=\"candy\" x=\"40\" y=\"200\"/>"));
    SceneCandy* candy = player.scene->objects.firstCandy();
    steps(2);
    ASSERT_EQ(flow()->data.affected.count(candy), 1u);
    flow()->releaseBody(candy);
    EXPECT_FALSE(candy->isTrappedByFlow());
    EXPECT_TRUE(flow()->data.affected.empty());
    const GameBodyType kind = candy->kind;
    candy->kind = GameBody::RopePoint;
    EXPECT_FALSE(flow()->handleBeginCollision(candy, flow(), nullptr));
    candy->kind = kind;
    EXPECT_FALSE(flow()->handleBeginCollision(candy, candy, nullptr));
}

// The renderer's rate follows the channel's length; a long channel starts four per frame until 256 - rate live;
// a sparkle lives 53 to 143 frames.
TEST(FlowRendererTest, RateCapAndLifetime) {
    FlowContinuousData shortChannel;
    ASSERT_TRUE(shortChannel.build(pivots({{0, 0}, {240, 0}}), 5));
    FlowMainRenderer small(&shortChannel);
    // The guide lines run a tenth of the last piece past the end: 264 of 960.
    EXPECT_NEAR(small.spawnRate(), FlowMainRenderer::kFullRate * 264 / 960, 0.01f);
    small.advance(0);
    EXPECT_EQ(small.sparkles().size(), 1u);

    FlowContinuousData longChannel;
    ASSERT_TRUE(longChannel.build(pivots({{0, 0}, {600, 0}, {1200, 0}}), 5));
    FlowMainRenderer big(&longChannel);
    EXPECT_FLOAT_EQ(big.spawnRate(), FlowMainRenderer::kFullRate);
    big.advance(0);
    EXPECT_EQ(big.sparkles().size(), 4u);
    size_t most = 0;
    for (int frame = 0; frame < 400; ++frame) {
        big.advance(0);
        most = std::max(most, big.sparkles().size());
        for (const auto& live : big.sparkles()) {
            ASSERT_GE(live->speed, 0.007f - 1e-6f);
            ASSERT_LE(live->speed, 0.019f + 1e-6f);
            ASSERT_LE(live->progress, 1.0f);
            ASSERT_GE(live->scale, 0.3f - 1e-5f);
            ASSERT_LE(live->alpha, 0.85f + 1e-5f);
        }
    }
    // Started in fours while fewer than 256 - 3.328 live: the pools' 256 at most.
    EXPECT_EQ(most, static_cast<size_t>(FlowMainRenderer::kPoolCapacity));
}

// The curves kept for the flow stand in for each sparkle's own: on a winding channel, a sparkle's place read from
// them lies within half a design pixel of its curve, on both banks, at the first and last starts and between kept
// ones, from birth to death.
TEST(FlowRendererTest, KeptCurvesFollowEachSparklesOwn) {
    FlowContinuousData winding;
    ASSERT_TRUE(winding.build(pivots({{0, 0}, {200, 120}, {420, -60}, {640, 80}, {900, 0}}, 60), 5));
    FlowMainRenderer renderer(&winding);
    FlowMainRenderer::Sparklet s;
    for (int bank : {0, 1}) {
        for (float start : {0.0f, 0.003f, 0.257f, 0.5f, 0.799f, 0.8f}) {
            const AkimaSpline own = renderer.sparklePath(bank, start);
            for (float progress : {0.0f, 0.013f, 0.37f, 0.5f, 0.961f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << bank << " " << start << " " << progress);
                s.bank = bank;
                s.start = start;
                s.progress = progress;
                const Vector kept = renderer.placeOf(s);
                const Vector exact = own.pointAt(progress);
                EXPECT_NEAR(kept.x, exact.x, 0.5f);
                EXPECT_NEAR(kept.y, exact.y, 0.5f);
            }
        }
    }
    // The curves bend from the bank into the channel: a sparkle starts on its bank and ends on the centreline.
    s.bank = 1;
    s.start = 0.4f;
    s.progress = 0;
    const Vector born = renderer.placeOf(s);
    s.progress = 1;
    const Vector dies = renderer.placeOf(s);
    const Vector bankAt = renderer.guides()[FlowContinuousData::kBankB].pointAt(0.4f);
    const Vector centreAt = renderer.guides()[FlowContinuousData::kCentre].pointAt(0.6f);
    EXPECT_NEAR(born.x, bankAt.x, 0.5f);
    EXPECT_NEAR(born.y, bankAt.y, 0.5f);
    EXPECT_NEAR(dies.x, centreAt.x, 0.5f);
    EXPECT_NEAR(dies.y, centreAt.y, 0.5f);
}

} // namespace
