#include "game/world/geometry/Triangulate.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

float areaOf(const std::vector<Vector>& triangles) {
    float sum = 0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const Vector& a = triangles[i];
        const Vector& b = triangles[i + 1];
        const Vector& c = triangles[i + 2];
        sum += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return sum;
}

} // namespace

TEST(Triangulate, ConvexAndConcaveOutlinesCoverTheirArea) {
    struct Case {
        const char* name;
        std::vector<Vector> contour;
        size_t triangles;
        float area;
    };
    const Case cases[] = {
        {"square", {Vector(0, 0), Vector(10, 0), Vector(10, 10), Vector(0, 10)}, 2, 100},
        {"square, other winding", {Vector(0, 0), Vector(0, 10), Vector(10, 10), Vector(10, 0)}, 2, 100},
        {"L shape",
         {Vector(0, 0), Vector(20, 0), Vector(20, 10), Vector(10, 10), Vector(10, 20), Vector(0, 20)},
         4,
         300},
    };
    for (const Case& c : cases) {
        std::vector<Vector> out;
        EXPECT_TRUE(Triangulate::Process(c.contour, out)) << c.name;
        EXPECT_EQ(out.size(), c.triangles * 3) << c.name;
        EXPECT_NEAR(areaOf(out), c.area, 1e-3) << c.name;
    }
}

TEST(Triangulate, DegenerateInputGivesWhatItFound) {
    std::vector<Vector> out;
    EXPECT_FALSE(Triangulate::Process({Vector(0, 0), Vector(5, 5)}, out));
    EXPECT_TRUE(out.empty());
    // All on one line: no ear, and it gives up instead of looping.
    EXPECT_FALSE(Triangulate::Process({Vector(0, 0), Vector(5, 0), Vector(10, 0), Vector(15, 0)}, out));
    EXPECT_TRUE(out.empty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Triangulate::Process({Vector(0, 0), Vector(nan, 0), Vector(10, 10)}, out));
    EXPECT_TRUE(out.empty());
}

// A band wound round as a spiral: walking on to the next corner after each ear, the clipping goes all the way round
// for each one. Its work stays within the limit of its points (it may stop there, unfinished); a round contour, every
// corner an ear, is finished in about half of it.
TEST(Triangulate, WorkStaysWithinTheLimitOfItsPoints) {
    auto band = [](int n, double turns) {
        std::vector<Vector> inner, outer;
        for (int i = 0; i < n / 2; ++i) {
            const double a = 2 * M_PI * turns * i / (n / 2);
            const double r = 20 + 30 * a;
            inner.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
            outer.emplace_back(static_cast<float>((r + 15) * std::cos(a)), static_cast<float>((r + 15) * std::sin(a)));
        }
        inner.insert(inner.end(), outer.rbegin(), outer.rend());
        return inner;
    };
    std::vector<Vector> round;
    for (int i = 0; i < 2000; ++i) {
        const double a = 2 * M_PI * i / 2000;
        round.emplace_back(static_cast<float>(500 * std::cos(a)), static_cast<float>(500 * std::sin(a)));
    }
    const struct {
        const char* what;
        std::vector<Vector> contour;
        bool finished;
    } cases[] = {
        {"round", round, true},
        {"spiral band", band(2000, 8), false},
    };
    for (const auto& c : cases) {
        std::vector<Vector> out;
        const size_t before = Triangulate::workDone();
        EXPECT_EQ(Triangulate::Process(c.contour, out), c.finished) << c.what;
        const size_t work = Triangulate::workDone() - before;
        EXPECT_LE(work, Triangulate::workLimit(c.contour.size())) << c.what;
        if (c.finished) {
            EXPECT_EQ(out.size(), 3 * (c.contour.size() - 2)) << c.what;
            EXPECT_LE(work, Triangulate::workLimit(c.contour.size()) / 3) << c.what;
        } else {
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
}

// A clipping stopped unfinished (at its work limit, or with no ear left of an area crossing edges leave) gave the
// triangles found so far, and a body made of them was part of its outline: it gives none, leaves what the caller
// had, and says so in one line. A sliver of collinear corners left over is no part of it.
TEST(Triangulate, AnOutlineLeftUnfinishedGivesNoTriangle) {
    // A band wound round eight times: each ear is a long way round from the last.
    std::vector<Vector> spiral, outer;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * M_PI * 8 * i / 1000;
        const double r = 20 + 30 * a;
        spiral.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
        outer.emplace_back(static_cast<float>((r + 15) * std::cos(a)), static_cast<float>((r + 15) * std::sin(a)));
    }
    spiral.insert(spiral.end(), outer.rbegin(), outer.rend());
    const struct {
        const char* what;
        std::vector<Vector> contour;
        const char* says;
    } cases[] = {
        {"a spiral band", spiral, "too much work"},
        {"a crossing outline",
         {Vector(0, 0), Vector(40, 40), Vector(40, 0), Vector(0, 30), Vector(-10, 10)},
         "no ear left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        brixtest::LogCapture log;
        const std::vector<Vector> before = {Vector(1, 2), Vector(3, 4), Vector(5, 6)};
        std::vector<Vector> out = before;
        EXPECT_FALSE(Triangulate::Process(c.contour, out));
        EXPECT_EQ(out, before);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains(c.says));
        EXPECT_TRUE(log.contains("it is refused"));
    }
    // A square with a corner on its edge: the corner is left over, in line with its neighbours.
    brixtest::LogCapture log;
    std::vector<Vector> out;
    EXPECT_TRUE(Triangulate::Process({Vector(0, 0), Vector(5, 0), Vector(10, 0), Vector(10, 10), Vector(0, 10)}, out));
    EXPECT_NEAR(areaOf(out), 100, 1e-3);
    EXPECT_TRUE(log.lines().empty());
}
