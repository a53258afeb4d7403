#include "kaframework/ios/KaMath.h"
#include "kaframework/ios/MovingAverage.h"

#include <box2d/b2_math.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;

TEST(MathTables, EntriesAreTheFloatSineAndCosineOfTheirStep) {
    for (int i : {0, 1, 128, 256, 512, 768, 1023}) {
        EXPECT_EQ(math_util::sinTable()[i], static_cast<float>(std::sin(i * 2.0 * kPi / 1024))) << i;
        EXPECT_EQ(math_util::cosTable()[i], static_cast<float>(std::cos(i * 2.0 * kPi / 1024))) << i;
    }
}

TEST(MathTables, IndexRule) {
    struct Case {
        double angle;
        int index;
    } cases[] = {
        {0.0, 0},
        {0.006, 0},
        {2 * kPi / 1024 * 1.01, 1},
        {kPi / 4, 128},
        {kPi / 2, 256},
        {-kPi / 2, 768},
        {-0.006, 0},
        {-0.01, 1023},
        {2 * kPi, 0},
        {-2 * kPi, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(math_util::tableIndex(c.angle), c.index) << c.angle;
    }
    // Beyond the range of an int the rule goes on modulo the table instead of overflowing.
    for (double huge : {1e12, -1e12, 1e300, -std::numeric_limits<double>::max()}) {
        const int i = math_util::tableIndex(huge);
        EXPECT_GE(i, 0) << huge;
        EXPECT_LT(i, 1024) << huge;
    }
}

TEST(MathTables, VectRotate) {
    const Vector unit(1, 0);
    EXPECT_EQ(vectRotate(unit, 0), Vector(1, 0));
    const Vector quarter = vectRotate(unit, kPi / 2);
    EXPECT_NEAR(quarter.x, 0, 1e-6);
    EXPECT_NEAR(quarter.y, 1, 1e-6);
    const Vector back = vectRotate(unit, -kPi / 2);
    EXPECT_EQ(back.x, math_util::cosTable()[768]);
    EXPECT_EQ(back.y, math_util::sinTable()[768]);
    const Vector general = vectRotate(Vector(3, 4), kPi / 4);
    const float c = math_util::cosTable()[128], s = math_util::sinTable()[128];
    EXPECT_EQ(general, Vector(c * 3 - s * 4, s * 3 + c * 4));
}

TEST(MathTables, LineInLine) {
    struct Case {
        float x1, y1, x2, y2, x3, y3, x4, y4;
        bool crossing;
    } cases[] = {
        {0, 0, 2, 2, 0, 2, 2, 0, true},   // an X
        {0, 0, 1, 1, 1, 1, 2, 0, true},   // a shared end point
        {0, 0, 2, 0, 1, 0, 1, 5, true},   // one end touching the other's middle
        {0, 0, 2, 0, 0, 1, 2, 1, false},  // parallel, one unit apart
        {0, 0, 1, 0, 3, 0, 4, 0, false},  // on one line, disjoint
        {0, 0, 2, 0, 1, 0, 3, 0, false},  // on one line, overlapping: a swipe along a rope is no cut
        {5, 0, 5, 0, 0, 0, 2, 0, false},  // a touch at rest on the other's line, far from it
        {1, 0, 1, 0, 0, 0, 2, 0, false},  // a touch at rest on the other's middle
        {0, 1, 0, -1, 0, 5, 0, 5, false}, // the second of no length, on the first's line
        {0, 0, 1, 0, 2, 1, 2, 3, false},  // apart
        {0, 0, 4, 0, 2, 1, 2, 3, false},  // would cross only if extended
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineInLine(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.crossing)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " / " << c.x3 << "," << c.y3 << " " << c.x4 << ","
            << c.y4;
    }
}

template <class Average, class T>
void feed(Average& average, const T& sample, int times) {
    for (int i = 0; i < times; ++i) {
        average.ring[average.index] = sample;
        average.advance();
    }
}

TEST(MovingAverage, RingSizeAndConstantInput) {
    math_util::mavg<float, 5, 14, 29, 59> average;
    static_assert(sizeof(average.ring) / sizeof(float) == 60);
    feed(average, 1.0f, 60);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(average.mean(k), 1.0f, 1e-5) << k;
    }
    EXPECT_EQ(average.index, 0u);
}

TEST(MovingAverage, MeansRampUpOverTheZeroFilledRing) {
    math_util::mavg<float, 5, 59> average;
    feed(average, 0.0f, 10);
    feed(average, 1.0f, 5);
    EXPECT_NEAR(average.mean(0), 1.0f, 1e-6);
    EXPECT_NEAR(average.mean(1), 5.0f / 59.0f, 1e-6);
    feed(average, 0.0f, 5);
    EXPECT_NEAR(average.mean(0), 0.0f, 1e-6);
}

TEST(MovingAverage, VectorSamplesUpdateBothComponents) {
    math_util::mavg<b2Vec2, 5, 14, 29, 59> velocity;
    feed(velocity, b2Vec2(2.0f, -1.0f), 14);
    EXPECT_NEAR(velocity.mean(0).x, 2.0f, 1e-5);
    EXPECT_NEAR(velocity.mean(0).y, -1.0f, 1e-5);
    EXPECT_NEAR(velocity.mean(1).x, 2.0f, 1e-5);
    EXPECT_NEAR(velocity.mean(3).y, -14.0f / 59.0f, 1e-5);

    math_util::mavg<Vector, 5> position;
    feed(position, Vector(5, 10), 5);
    EXPECT_NEAR(position.mean(0).x, 5.0f, 1e-5);
    EXPECT_NEAR(position.mean(0).y, 10.0f, 1e-5);
}

} // namespace
