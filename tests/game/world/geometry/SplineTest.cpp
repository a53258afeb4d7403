/*
 * Checks the curve code in two layers. The spline tests build AkimaSpline and CycleAkimaSpline
 * straight from point lists and probe them with a parameter t, where 0 is the start and 1 the end
 * of the curve. The path tests go through string dictionaries shaped like level entries, which are
 * parsed into doubled coordinates, fitted and then sampled relative to the path's position. In
 * both layers the sample and piece counts matter as much as the coordinates.
 */
#include "game/world/geometry/AkimaSpline.h"
#include "game/world/geometry/SmoothPath.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Entries are written key first, while setObjectforKey takes the value first. Numbers and flags
// are passed as strings too, so the creators' own parsing is exercised.
KaDictionary* designOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
    KaDictionary* d = KaDictionary::create();
    for (const auto& [key, value] : entries) {
        d->setObjectforKey(KaString::createWithUtf8(value), KaString::createWithUtf8(key));
    }
    return d;
}

// The tolerance applies to each axis separately, not to the distance between the points.
void expectNear(const Vector& actual, const Vector& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace

TEST(AkimaSpline, TwoPointsMakeAStraightLineThroughBoth) {
    AkimaSpline s;
    s.buildSpline({Vector(10, 20), Vector(110, 70)});
    EXPECT_NEAR(s.length, std::sqrt(100.0f * 100 + 50 * 50), 1e-3);
    expectNear(s.pointAt(0), Vector(10, 20));
    expectNear(s.pointAt(1), Vector(110, 70));
    for (float t : {0.25f, 0.5f, 0.8f}) {
        const Vector p = s.pointAt(t);
        // On the line y = 20 + (x - 10) / 2.
        EXPECT_NEAR(p.y, 20 + (p.x - 10) / 2, 1e-3) << "t = " << t;
        // The parameter runs evenly along a straight line: t = 0.25 gives x = 35 and y = 32.5.
        EXPECT_NEAR(p.x, 10 + 100 * t, 1e-2) << "t = " << t;
    }
}

TEST(AkimaSpline, PassesThroughItsPointsAndExtrapolatesTheLastPiece) {
    const std::vector<Vector> points = {Vector(0, 0),    Vector(30, 40),  Vector(60, 10),
                                        Vector(100, 50), Vector(140, 20), Vector(180, 60)};
    AkimaSpline s;
    s.buildSpline(points);
    ASSERT_EQ(s.xTuples.size(), points.size());
    const std::vector<float> base = s.getBasePointsTs();
    // There is one entry more than there are points: the first six are the parameters at which the
    // control points are met, and the closing one is exactly 1.
    ASSERT_EQ(base.size(), points.size() + 1);
    EXPECT_EQ(base.back(), 1.0f);
    for (size_t i = 0; i < points.size(); ++i) {
        expectNear(s.pointAt(base[i]), points[i], 2e-3f);
    }
    // At t = 1 the last point; beyond it the last piece goes on.
    expectNear(s.pointAt(1), points.back(), 2e-3f);
    EXPECT_GT(s.pointAt(1.1f).x, points.back().x);
}

TEST(AkimaSpline, ShortPointListsKeepOnePiecePerPoint) {
    // Three and four points are extended at the ends; the pieces of the added points go again.
    for (const std::vector<Vector>& points :
         {std::vector<Vector>{Vector(0, 0), Vector(10, 5), Vector(20, 0)},
          std::vector<Vector>{Vector(0, 0), Vector(10, 5), Vector(20, 0), Vector(30, 8)}}) {
        AkimaSpline s;
        s.buildSpline(points);
        EXPECT_EQ(s.xTuples.size(), points.size());
        EXPECT_EQ(s.xTuples.front().x, 0);
        expectNear(s.pointAt(1), points.back());
    }
}

TEST(AkimaSpline, RepeatedPointsAndTooFewPointsGiveNoNotANumber) {
    AkimaSpline s;
    s.buildSpline({Vector(0, 0), Vector(0, 0), Vector(10, 0), Vector(10, 0), Vector(20, 5)});
    // Neighbouring duplicates collapse, so five points leave three: (0, 0), (10, 0) and (20, 5).
    ASSERT_EQ(s.xTuples.size(), 3u);
    for (float t = 0; t <= 1; t += 0.1f) {
        EXPECT_TRUE(std::isfinite(s.pointAt(t).x) && std::isfinite(s.pointAt(t).y)) << t;
    }
    AkimaSpline one;
    one.buildSpline({Vector(5, 5)});
    // A single point gives no pieces, and evaluating an empty list must return 0 instead of
    // indexing into it.
    EXPECT_TRUE(one.xTuples.empty());
    EXPECT_EQ(one.getValue(one.xTuples, 0.5f), 0);
}

TEST(CycleAkimaSpline, BothWindingsGiveTheSameDirection) {
    const std::vector<Vector> clockwise = {Vector(0, 0), Vector(100, 0), Vector(100, 80), Vector(0, 80)};
    const std::vector<Vector> counter = {Vector(0, 0), Vector(0, 80), Vector(100, 80), Vector(100, 0)};
    CycleAkimaSpline a, b;
    a.buildSpline(clockwise);
    b.buildSpline(counter);
    ASSERT_EQ(a.xTuples.size(), 4u);
    // The closing edge counts: 100 + 80 + 100 + 80 = 360, where an open line through the same
    // corners would measure 280.
    EXPECT_NEAR(a.length, 360, 1e-3);
    EXPECT_NEAR(b.length, 360, 1e-3);
    for (float t : {0.0f, 0.1f, 0.3f, 0.6f, 0.9f}) {
        // The lists run in opposite directions from the same corner, so equal positions at each t
        // mean one of them was turned round.
        expectNear(a.pointAt(t), b.pointAt(t));
    }
    // Leaving the topmost point heading right, and closing the loop.
    EXPECT_GT(a.derivativeAt(0).x, 0);
    expectNear(a.pointAt(1), Vector(0, 0));
    // Whole turns are dropped on either side: 1.25 and -0.75 both land on 0.25.
    EXPECT_NEAR(a.getWrappedValue(a.xTuples, 1.25f), a.getValue(a.xTuples, 0.25f), 1e-4);
    EXPECT_NEAR(a.getWrappedValue(a.yTuples, -0.75f), a.getValue(a.yTuples, 0.25f), 1e-4);
}

TEST(SmoothPath, EditorPathsStartAtTheOriginAndAreDoubled) {
    const std::vector<Vector> points =
        SmoothPath::parseEditorPath(KaString::createWithUtf8("10,5,20,-5,7"), Vector(1, 2));
    // The start (0, 0) is put in front, the offset is added and the sum doubled: (10 + 1, 5 + 2)
    // becomes (22, 14). The trailing 7 has no partner and is dropped.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], Vector(2, 4));
    EXPECT_EQ(points[1], Vector(22, 14));
    EXPECT_EQ(points[2], Vector(42, -6));
    EXPECT_EQ(SmoothPath::parseEditorPath(nullptr, Vector()).size(), 1u);
}

TEST(SmoothPath, OpenPathsSampleThirtyFourPointsAndNeedAPath) {
    SmoothPath* path = SmoothPath::createWith(designOf({{"x", "10"}, {"y", "20"}, {"path", "50,0,100,30"}}));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->getPosition(), Vector(20, 40));
    // The doubled position divided by 200 on both axes: 20 / 200 = 0.1.
    EXPECT_EQ(path->getB2Position(), Vector(0.1f, 0.2f));
    const std::vector<Vector> samples = path->getSmoothPoints();
    ASSERT_EQ(samples.size(), 34u);
    // Samples are relative to the path's position, so the first is the origin and not (20, 40).
    expectNear(samples.front(), Vector(0, 0));
    EXPECT_EQ(path->getB2SmoothPoints().size(), 34u);
    EXPECT_EQ(SmoothPath::createWith(designOf({{"x", "10"}})), nullptr);
}

TEST(SmoothCyclePath, ShapesOfTheDesign) {
    SmoothCyclePath* rectangle = SmoothCyclePath::createWith(
        designOf({{"shapeType", "rectangle"}, {"width", "10"}, {"height", "20"}, {"x", "3"}, {"y", "4"}}));
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->getPosition(), Vector(6, 8));
    // Corners lie around the centre: width 10 doubles to 20, giving x from -10 to 10.
    const std::vector<Vector> expected = {Vector(-10, -20), Vector(10, -20), Vector(10, 20), Vector(-10, 20)};
    EXPECT_EQ(rectangle->points, expected);
    EXPECT_EQ(rectangle->getSmoothPoints().size(), 4u);

    SmoothCyclePath* circle =
        SmoothCyclePath::createWith(designOf({{"shapeType", "circle"}, {"radius", "20"}, {"smoothFactor", "7"}}));
    ASSERT_NE(circle, nullptr);
    ASSERT_EQ(circle->points.size(), 16u);
    expectNear(circle->points[0], Vector(40, 0));
    circle->smoothFactor = 4;
    // The factor is read at sampling time and multiplies the control points: 16 * 4 = 64, and 0
    // gives no samples.
    EXPECT_EQ(circle->getSmoothPoints().size(), 64u);
    circle->smoothFactor = 0;
    EXPECT_TRUE(circle->getSmoothPoints().empty());

    SmoothCyclePath* polygon = SmoothCyclePath::createWith(designOf(
        {{"shapeType", "polygon"}, {"polygon", "40,0,40,20,0,20"}, {"normalizeShape", "true"}, {"smoothFactor", "2"}}));
    ASSERT_NE(polygon, nullptr);
    // With the implied origin the doubled corners are (0, 0), (80, 0), (80, 40) and (0, 40), whose
    // middle is (40, 20).
    EXPECT_EQ(polygon->centreX, 40);
    EXPECT_EQ(polygon->centreY, 20);
    EXPECT_EQ(polygon->getSmoothPoints().size(), 8u);
    // The points form a plain triangle list, and a four-cornered outline needs at least two
    // triangles.
    EXPECT_EQ(polygon->getTrianglePoints().size() % 3, 0u);
    EXPECT_GE(polygon->getTrianglePoints().size(), 6u);

    EXPECT_EQ(SmoothCyclePath::createWith(designOf({{"shapeType", "star"}})), nullptr);
    EXPECT_EQ(SmoothCyclePath::createWith(designOf({{"radius", "4"}})), nullptr);
}

TEST(SmoothCyclePath, AnAngleTurnsThePoints) {
    SmoothCyclePath* path = SmoothCyclePath::createWith(
        Vector(), {Vector(10, 0), Vector(0, 10), Vector(-10, 0), Vector(0, -10)}, false, 1, 90);
    ASSERT_NE(path, nullptr);
    // The angle is in degrees: a quarter turn takes (10, 0) to (0, 10).
    expectNear(path->points[0], Vector(0, 10), 0.05f);
}

TEST(SmoothCyclePath, AHugeSmoothingFactorIsLowered) {
    SmoothCyclePath* path = SmoothCyclePath::createWith(
        designOf({{"shapeType", "polygon"}, {"polygon", "40,0,40,20,0,20"}, {"smoothFactor", "2000000000"}}));
    ASSERT_NE(path, nullptr);
    // Four corners times the requested factor would be eight billion samples, more than 32 bits
    // can count.
    EXPECT_LE(path->getSmoothPoints().size(), 4096u);
}

// Each sample finds its piece by halving: on a long outline every control point is still met exactly, in order.
TEST(SmoothCyclePath, ALongOutlineSamplesEachControlPoint) {
    std::vector<Vector> ring;
    for (int i = 0; i < 20000; ++i) {
        const double a = -2 * M_PI * i / 20000;
        ring.emplace_back(static_cast<float>(1000 * std::cos(a)), static_cast<float>(1000 * std::sin(a)));
    }
    SmoothCyclePath* path = SmoothCyclePath::createWith(Vector(), ring, false, 1, 0);
    ASSERT_NE(path, nullptr);
    const std::vector<Vector> samples = path->getSmoothPoints();
    ASSERT_EQ(samples.size(), ring.size());
    // The spline may run the other way round from the given points.
    const bool reversed = std::hypot(samples[1].x - ring[1].x, samples[1].y - ring[1].y) > 0.05f;
    for (size_t i = 0; i < samples.size(); i += 997) {
        // Neighbouring ring points are about 0.31 apart, so a tolerance of 0.05 catches a sample
        // that slips by one. When reversed, sample i matches point 20000 - i, and the modulo keeps
        // i = 0 at point 0.
        expectNear(samples[i], ring[reversed ? (ring.size() - i) % ring.size() : i], 0.05f);
    }
}
