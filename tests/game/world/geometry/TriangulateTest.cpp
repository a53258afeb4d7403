#include "game/world/geometry/Triangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
