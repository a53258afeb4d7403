#include "kaframework/ios/KaMath.h"

#include <cmath>

namespace math_util {

namespace {

constexpr double kPi = 3.141592653589793;

struct Tables {
    float sine[kTableSize];
    float cosine[kTableSize];
    Tables() {
        for (int i = 0; i < kTableSize; ++i) {
            const double a = i * 2.0 * kPi / kTableSize;
            sine[i] = static_cast<float>(std::sin(a));
            cosine[i] = static_cast<float>(std::cos(a));
        }
    }
};

// Made on first use, so a static initialiser elsewhere that rotates a vector finds them filled; never freed, so a
// static destructor can still use them.
const Tables& tables() {
    static const Tables* t = new Tables();
    return *t;
}

// Fills the tables before main, as the callers expect.
const bool filledAtStart = (tables(), true);

} // namespace

const float* sinTable() {
    return tables().sine;
}

const float* cosTable() {
    return tables().cosine;
}

int tableIndex(double angle) {
    const float scaled = static_cast<float>(angle) * 1024.0f;
    const double steps = static_cast<double>(scaled) / kPi * 0.5;
    if (std::fabs(steps) < 2147483647.0) {
        return static_cast<int>(steps) & (kTableSize - 1);
    }
    if (!std::isfinite(steps)) {
        return 0;
    }
    double wrapped = std::fmod(std::trunc(steps), static_cast<double>(kTableSize));
    if (wrapped < 0) {
        wrapped += kTableSize;
    }
    return static_cast<int>(wrapped) & (kTableSize - 1);
}

} // namespace math_util

Vector vectRotate(const Vector& v, double angle) {
    const int i = math_util::tableIndex(angle);
    const float s = math_util::sinTable()[i];
    const float c = math_util::cosTable()[i];
    return Vector(c * v.x - s * v.y, s * v.x + c * v.y);
}

bool lineInLine(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
    const float d1x = x2 - x1, d1y = y2 - y1;
    const float d2x = x4 - x3, d2y = y4 - y3;
    // Twice the vector between the two midpoints.
    const float sx = x3 - x1 + x4 - x2, sy = y3 - y1 + y4 - y2;
    const float d = d1y * d2x - d1x * d2y;
    // Parallel or of no length (a finger at rest): nothing is crossed, or a tap anywhere on a rope's line would cut it.
    if (d == 0) {
        return false;
    }
    const float n2 = d2x * sy - d2y * sx;
    if (std::fabs(n2) > std::fabs(d)) {
        return false;
    }
    const float n1 = d1x * sy - d1y * sx;
    return std::fabs(n1) <= std::fabs(d);
}
