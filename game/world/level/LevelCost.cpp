/*
 * Estimates a level's work by adding up units from the text of its outlines and paths and from
 * counts of its parts. Outline text is only scanned for its number of points and its length; no
 * spline or triangle is made. addOutline also records the largest outline, which addContactsInPlay
 * multiplies by the dynamic triangles, so that call must come last. addRope only raises counts and
 * adds nothing to the total itself.
 */
#include "game/world/level/LevelCost.h"

#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/Triangulate.h"
#include "kaframework/ios/KaString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Spacing of a static outline's border decorations (the batch drawer's): int(length / 150) + 1 slots.
constexpr double kDecorationSpacing = 150;
// A smooth outline's rim samples its spline a thousand times and keeps at most that many points; each rim point
// and each decoration are twelve and six vertices.
constexpr uint64_t kSmoothRimSamples = 1000;
constexpr uint64_t kRimVertices = 12;
constexpr uint64_t kDecorationVertices = 6;

// Walks from the origin through each pair, doubled into design pixels, and back to the origin.
// "30,0,30,40" visits (60,0) and (60,80): 60 + 80 + 100 = 240.
double closedLength(const std::string& text) {
    std::vector<double> numbers;
    const char* at = text.c_str();
    const char* end = at + text.size();
    while (at < end) {
        const char* comma = std::find(at, end, ',');
        const std::string piece(at, comma);
        char* stop = nullptr;
        const double v = std::strtod(piece.c_str(), &stop);
        // An unreadable or non-finite piece still takes its place as 0; dropping it would shift
        // every later x and y.
        numbers.push_back(std::isfinite(v) ? v : 0);
        at = comma + 1;
    }
    double length = 0;
    double x = 0, y = 0;
    // A last number without a partner is ignored.
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
        const double nx = 2 * numbers[i], ny = 2 * numbers[i + 1];
        length += std::hypot(nx - x, ny - y);
        x = nx;
        y = ny;
    }
    return length + std::hypot(x, y);
}

// Negative amounts and NaN count as 0, since std::max keeps its first argument when the comparison
// fails. At the cap, over 18,000 amounts fit in a 64-bit sum.
uint64_t saturated(double units) {
    // Far past the budget is past it: many such outlines must not wrap the sum round.
    return units >= 1e15 ? static_cast<uint64_t>(1e15) : static_cast<uint64_t>(std::max(0.0, units));
}

} // namespace

size_t LevelCost::outlineSamples(size_t controlPoints, int smoothFactor) {
    if (smoothFactor <= 0) {
        return 0;
    }
    // As SmoothCyclePath lowers a factor that passes its cap.
    const size_t samples = controlPoints * static_cast<size_t>(smoothFactor);
    if (samples <= SmoothCyclePath::kMaxOutlineSamples) {
        return samples;
    }
    // Division by zero cannot happen, as zero points never pass the cap. Were the cap 1000, 300
    // points at factor 5 would drop to factor 3 and give 900.
    return controlPoints * std::max<size_t>(1, SmoothCyclePath::kMaxOutlineSamples / controlPoints);
}

// A true answer is proof, a false one is not. With 4 points and a bound of 100 the limit is about
// 1131, so a chord of 1200 must leave it. The negated comparison also counts a NaN chord, from
// coordinates that overflow, as beyond.
bool LevelCost::reachesBeyond(double chord, size_t points, double farthest) {
    // No side of an outline within the bound is longer than the bound's diagonal.
    return farthest > 0 && !(chord <= static_cast<double>(points) * 2 * std::sqrt(2.0) * farthest);
}

void LevelCost::addOutline(const KaString* editorPath, int smoothFactor, bool drawn, double farthest) {
    const size_t pairs = SmoothPath::editorPathPoints(editorPath);
    if (pairs > SmoothPath::kMaxEditorPathPoints) {
        return;
    }
    const size_t points = pairs + 1;
    const size_t samples = outlineSamples(points, smoothFactor);
    largestOutline = std::max<uint64_t>(largestOutline, samples);
    this->samples += samples;
    outlines += points * kControlPoint + samples * kSample;
    triangulation += Triangulate::workLimit(samples) * kEarWork;
    const double chord = drawn ? editorPathChord(editorPath) : 0;
    // The spline and ear clipping are already charged at this point, and stay charged for an
    // outline that is not drawn.
    if (!drawn || reachesBeyond(chord, points, farthest)) {
        return;
    }
    // A chord of 240 gives 2 slots; with 3 control points each costs 3 * 30 + 6 * 30 = 270 units,
    // 540 together.
    const double slots = std::floor(chord / kDecorationSpacing) + 1;
    const uint64_t rim = smoothFactor >= 2 ? kSmoothRimSamples : points;
    drawing += saturated(slots * (static_cast<double>(points) * kDecorationTest + kDecorationVertices * kVertex));
    // Three vertices per sample cover the fill, since clipping n points leaves n - 2 triangles.
    drawing += (3 * samples + rim * kRimVertices) * kVertex;
    if (smoothFactor >= 2) {
        drawing += kSmoothRimSamples * kSample;
    }
}

double LevelCost::editorPathChord(const KaString* editorPath) {
    return editorPath ? closedLength(editorPath->getUtf8()) : 0;
}

// No spline is charged and largestOutline stays as it is.
void LevelCost::addPlainOutline(const KaString* editorPath) {
    const size_t pairs = SmoothPath::editorPathPoints(editorPath);
    if (pairs > SmoothPath::kMaxEditorPathPoints) {
        return;
    }
    outlines += (pairs + 1) * kControlPoint;
    triangulation += Triangulate::workLimit(pairs + 1) * kEarWork;
}

// A length of 240 gives 9 + 1 = 10 dots. The 1e12 cap keeps the conversion to an integer in range.
size_t LevelCost::pathDots(double length) {
    // As MovableBodyObject::makePathDots: one every 26 pixels, one more at the far end.
    return length > 0 && std::isfinite(length) ? static_cast<size_t>(std::min(length / 26, 1e12)) + 1 : 0;
}

void LevelCost::addPath(const KaString* editorPath, int smoothFactor) {
    const size_t pairs = SmoothPath::editorPathPoints(editorPath);
    if (pairs > SmoothPath::kMaxEditorPathPoints) {
        return;
    }
    const size_t points = pairs + 1;
    outlines += points * kControlPoint + outlineSamples(points, smoothFactor) * kSample;
    paths += saturated(static_cast<double>(pathDots(editorPathChord(editorPath))) * kPathDot);
}

void LevelCost::addPhysics(int bodies, int joints, int fixtures, int overlaps) {
    // Negative counts are raised to 0 before the cast, which would otherwise turn them into huge
    // values.
    physics += static_cast<uint64_t>(std::max(0, bodies)) * kBody +
               static_cast<uint64_t>(std::max(0, joints)) * kJoint +
               static_cast<uint64_t>(std::max(0, fixtures)) * kFixture +
               static_cast<uint64_t>(std::max(0, overlaps)) * kOverlap;
}

void LevelCost::addRope(int points) {
    // The two ends are bodies that exist already, so 5 points add 3 bodies and 4 links; fewer than
    // 2 points still count one link.
    const uint64_t inner = static_cast<uint64_t>(std::max(0, points - 2));
    ropePoints += inner;
    ropeLinks += static_cast<uint64_t>(std::max(1, points - 1));
    fixtures += inner;
}

void LevelCost::addContactsInPlay() {
    // Multiplied as doubles so that a huge product saturates instead of wrapping: 100 triangles
    // against a largest outline of 50 give 100 * 74 * 100 = 740,000.
    play = saturated(static_cast<double>(dynamicTriangles) * static_cast<double>(largestOutline + kPileNeighbours) *
                     kPairInPlay);
}

std::string LevelCost::describe() const {
    char line[320];
    auto m = [](uint64_t units) { return static_cast<double>(units) / 1e6; };
    std::snprintf(line, sizeof line,
                  "elements %.1f M, outlines %.1f M, triangulation %.1f M, drawing %.1f M, terrain %.1f M, physics "
                  "%.1f M, nodes %.1f M, paths %.1f M, play %.1f M",
                  m(elements), m(outlines), m(triangulation), m(drawing), m(terrain), m(physics), m(nodes), m(paths),
                  m(play));
    return line;
}
