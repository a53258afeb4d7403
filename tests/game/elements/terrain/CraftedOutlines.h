// Outlines at the edge of what a terrain accepts, shared by the terrain tests and the terrain benchmark.
#pragma once

#include "kaframework/ios/Vector.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace craftedoutlines {

// A comb of 125 thin teeth whose points wander by a hundredth of a pixel: cut across, it falls into hundreds of
// pieces, which a strictly simple pass over the whole result took a minute to sort.
inline std::vector<Vector> jitteredComb() {
    std::vector<Vector> outline;
    uint32_t seed = 7;
    auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.02f;
    };
    for (int i = 0; outline.size() < 500; ++i) {
        const float x = 4.0f * i;
        for (const Vector& p : {Vector(x, 0), Vector(x + 1, 300), Vector(x + 2, 0), Vector(x + 3, 300)}) {
            outline.emplace_back(p.x + jitter(), p.y + jitter());
        }
    }
    outline.resize(500);
    outline.emplace_back(outline.back().x, 400);
    outline.emplace_back(0, 400);
    return outline;
}

// Spikes of length 495 around a 5-pixel core.
inline std::vector<Vector> needleStar(int spikes) {
    std::vector<Vector> outline;
    for (int i = 0; i < 2 * spikes; ++i) {
        const double a = M_PI * i / spikes;
        const double r = i % 2 ? 5 : 500;
        outline.emplace_back(static_cast<float>(500 + r * std::cos(a)), static_cast<float>(500 + r * std::sin(a)));
    }
    return outline;
}

} // namespace craftedoutlines
