// Outlines at the edge of what a terrain accepts, shared by the terrain tests and the terrain benchmark.
#pragma once

#include "kaframework/ios/Vector.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace craftedoutlines {

// A comb of 125 thin teeth whose points wander by a hundredth of a pixel: cut across, it falls into hundreds of
// pieces, which a strictly simple pass over the whole result took a minute to sort. With 2040 points whose heights
// wander by 5 pixels (tipSpread 500), every point is a stop of the clipping library's sweep, which crosses nearly every
// tooth at each: half a second a pass.
inline std::vector<Vector> jitteredComb(size_t points = 500, float tipSpread = 1) {
    std::vector<Vector> outline;
    uint32_t seed = 7;
    auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.02f;
    };
    for (int i = 0; outline.size() < points; ++i) {
        const float x = 4.0f * i;
        for (const Vector& p : {Vector(x, 0), Vector(x + 1, 300), Vector(x + 2, 0), Vector(x + 3, 300)}) {
            const float dx = jitter();
            outline.emplace_back(p.x + dx, p.y + jitter() * tipSpread);
        }
    }
    outline.resize(points);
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

// A star polygon through every (points / 2 - 1)-th corner of a circle: each edge crosses most of the others.
inline std::vector<Vector> tangle(int points) {
    std::vector<Vector> outline;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i * (points / 2 - 1) / points;
        outline.emplace_back(static_cast<float>(500 + 500 * std::cos(a)), static_cast<float>(500 + 500 * std::sin(a)));
    }
    return outline;
}

// Two sawtooth combs laid across each other: few points, but every crossing of their teeth is a corner of the union.
inline std::vector<std::vector<Vector>> lattice(int teeth) {
    const float side = 4.0f * teeth;
    std::vector<Vector> across, down;
    for (int i = 0; i < teeth; ++i) {
        const float t = 4.0f * i;
        for (const Vector& p : {Vector(t, 0), Vector(t + 1, 0), Vector(t + 1, side), Vector(t + 2, side)}) {
            down.push_back(p);
            across.emplace_back(p.y, p.x);
        }
    }
    down.insert(down.end(), {Vector(side, -10), Vector(0, -10)});
    across.insert(across.end(), {Vector(-10, side), Vector(-10, 0)});
    return {down, across};
}

} // namespace craftedoutlines
