/*
 * Turns level designs into smoothed curves. Comma-separated text becomes points in design pixels,
 * the points may be centred and turned, and a spline is built through them. Sampling reads that
 * spline on demand and answers design pixels, metres or, for closed outlines, triangles. An init
 * must therefore succeed before sampling; the factories release an object whose init answers null.
 */
#include "game/world/geometry/SmoothPath.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/Triangulate.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaMath.h"
#include "kaframework/ios/KaString.h"

#include <box2d/b2_math.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

Vector position(KaDictionary* design) {
    return Vector(design::number(design, "x", 0) * 2, design::number(design, "y", 0) * 2);
}

// The centre is the plain mean of the points, not the centroid of the area, so corners crowded on
// one side pull it there. Points (0,0), (200,0), (200,100), (0,100) give (100,50) and come back as
// offsets from it. Without normalising, or with no points, the centre is set to 0.
std::vector<Vector> normalised(const std::vector<Vector>& points, bool normalise, float& cx, float& cy) {
    cx = cy = 0;
    if (!normalise || points.empty()) {
        return points;
    }
    double sx = 0, sy = 0;
    for (const Vector& p : points) {
        sx += p.x;
        sy += p.y;
    }
    cx = static_cast<float>(sx / static_cast<double>(points.size()));
    cy = static_cast<float>(sy / static_cast<double>(points.size()));
    std::vector<Vector> out;
    out.reserve(points.size());
    for (const Vector& p : points) {
        out.push_back(Vector(p.x - cx, p.y - cy));
    }
    return out;
}

std::vector<b2Vec2> inMetres(const std::vector<Vector>& points) {
    std::vector<b2Vec2> out;
    out.reserve(points.size());
    for (const Vector& p : points) {
        out.push_back(toWorld(p));
    }
    return out;
}

} // namespace

// "10,20,30" has two commas, so three numbers and one pair; "10,20," also counts three at first,
// then loses one for the trailing comma. Empty text comes to 0.
size_t SmoothPath::editorPathPoints(const KaString* text) {
    if (!text) {
        return 0;
    }
    const std::string all = text->getUtf8();
    // One number more than commas, but for a comma that ends the text.
    size_t numbers = static_cast<size_t>(std::count(all.begin(), all.end(), ',')) + 1;
    if (all.empty() || all.back() == ',') {
        --numbers;
    }
    return numbers / 2;
}

std::vector<Vector> SmoothPath::parseEditorPath(const KaString* text, Vector offset) {
    std::vector<Vector> points{Vector(offset.x * 2, offset.y * 2)};
    if (!text) {
        return points;
    }
    // Checked before the text is split, so an oversized path costs only a count of its commas.
    if (const size_t pairs = editorPathPoints(text); pairs > kMaxEditorPathPoints) {
        KaLog::warning("SmoothPath: an editor path of %zu points, more than %zu, is refused", pairs,
                       kMaxEditorPathPoints);
        return points;
    }
    std::vector<float> numbers;
    const std::string all = text->getUtf8();
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) {
            comma = all.size();
        }
        std::string piece = all.substr(start, comma - start);
        // Only an empty piece at the very end is skipped. One in the middle, as in "1,,3", is kept
        // as 0 so that the numbers after it stay in their x or y place.
        if (!(comma == all.size() && piece.empty())) {
            numbers.push_back(design::numberOf(KaString::createWithUtf8(piece.c_str()), 0));
        }
        start = comma + 1;
    }
    // Testing i + 1 drops an unpaired last number. With no offset, "10,0,10,5" gives (0,0),
    // (20,0), (20,10).
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
        points.push_back(Vector(2 * (numbers[i] + offset.x), 2 * (numbers[i + 1] + offset.y)));
    }
    return points;
}

SmoothPath* SmoothPath::createWith(KaDictionary* design) {
    SmoothPath* path = kaAlloc<SmoothPath>();
    if (!path->initWith(design)) {
        release(path);
        return nullptr;
    }
    return autorelease(path);
}

// The qualified call binds to this class's own overload, so no override is chosen here.
SmoothPath* SmoothPath::initWith(KaDictionary* design) {
    return SmoothPath::initWith(position(design), parseEditorPath(design::text(design, "path"), Vector()),
                                design::flag(design, "normalizeShape", false),
                                design::integer(design, "smoothFactor", 0), 0);
}

SmoothPath* SmoothPath::initWith(Vector pos, const std::vector<Vector>& given, bool normalizeShape, int factor, float) {
    x = pos.x;
    y = pos.y;
    smoothFactor = factor;
    // Evaluating the argument also sets centreX and centreY. An empty xTuples after the build
    // means that no spline came of the points.
    spline.buildSpline(normalised(given, normalizeShape, centreX, centreY));
    return spline.xTuples.empty() ? nullptr : this;
}

std::vector<Vector> SmoothPath::getSmoothPoints() const {
    std::vector<Vector> out;
    // The step does not divide 1 evenly: after 0.99 comes 1.02, which ends the loop, so the end of
    // the curve is not among the samples.
    for (float t = 0; t <= 1; t += 0.03f) {
        out.push_back(spline.pointAt(t));
    }
    return out;
}

std::vector<b2Vec2> SmoothPath::getB2SmoothPoints() const {
    return inMetres(getSmoothPoints());
}

SmoothCyclePath* SmoothCyclePath::createWith(KaDictionary* design) {
    SmoothCyclePath* path = kaAlloc<SmoothCyclePath>();
    if (!path->initWith(design)) {
        release(path);
        return nullptr;
    }
    return autorelease(path);
}

SmoothCyclePath* SmoothCyclePath::createWith(Vector pos, const std::vector<Vector>& given, bool normalizeShape,
                                             int factor, float angle) {
    SmoothCyclePath* path = kaAlloc<SmoothCyclePath>();
    if (!path->initWith(pos, given, normalizeShape, factor, angle)) {
        release(path);
        return nullptr;
    }
    return autorelease(path);
}

SmoothCyclePath* SmoothCyclePath::initWith(KaDictionary* design) {
    const Vector pos = position(design);
    if (design::is(design, "shapeType", "polygon")) {
        return initWith(pos, parseEditorPath(design::text(design, "polygon"), Vector()),
                        design::flag(design, "normalizeShape", false), design::integer(design, "smoothFactor", 0), 0);
    }
    if (design::is(design, "shapeType", "rectangle")) {
        const int w = design::integer(design, "width", 0);
        const int h = design::integer(design, "height", 0);
        // Only three corners are written, because the parser puts the origin in front. Width 100
        // and height 50 become (0,0), (200,0), (200,100), (0,100), and normalising moves them to
        // 100 either side in x and 50 in y. Factor 1 adds no samples between the corners.
        const std::string outline =
            std::to_string(w) + ",0," + std::to_string(w) + "," + std::to_string(h) + ",0," + std::to_string(h);
        return initWith(pos, parseEditorPath(KaString::createWithUtf8(outline.c_str()), Vector()), true, 1, 0);
    }
    if (design::is(design, "shapeType", "circle")) {
        // Doubled in float: an integer radius near the int limit stays finite.
        const float r = static_cast<float>(design::integer(design, "radius", 0)) * 2;
        x = pos.x;
        y = pos.y;
        smoothFactor = 1;
        points.clear();
        for (int k = 0; k < 16; ++k) {
            // Each step is a sixteenth of a full turn, 22.5 degrees, so k = 4 is a quarter turn.
            // The circle is already centred on the origin and needs no normalising.
            points.push_back(vectRotate(Vector(r, 0), 6.2831855f * 0.0625f * static_cast<float>(k)));
        }
        spline.buildSpline(points);
        return spline.xTuples.empty() ? nullptr : this;
    }
    return nullptr;
}

// The spline built here is this class's own field, which hides the base's field of the same name.
// Code holding a SmoothPath pointer has to call getSpline to reach it.
SmoothCyclePath* SmoothCyclePath::initWith(Vector pos, const std::vector<Vector>& given, bool normalizeShape,
                                           int factor, float angle) {
    x = pos.x;
    y = pos.y;
    smoothFactor = factor;
    points = normalised(given, normalizeShape, centreX, centreY);
    // Turning comes after normalising, so a normalised shape turns about its mean point and any
    // other about the path's origin.
    if (angle != 0) {
        for (Vector& p : points) {
            p = vectRotate(p, angle * kDegreesToRadians);
        }
    }
    spline.buildSpline(points);
    return spline.xTuples.empty() ? nullptr : this;
}

std::vector<Vector> SmoothCyclePath::getSmoothPoints() const {
    std::vector<Vector> out;
    if (smoothFactor <= 0 || spline.xTuples.empty()) {
        return out;
    }
    const std::vector<float> base = spline.getBasePointsTs();
    // Each piece runs between two neighbouring base values, hence one piece fewer than values.
    const size_t pieces = base.size() - 1;
    int factor = smoothFactor;
    // With 1000 pieces and a factor of 10, the 10000 samples are too many, so the factor falls to
    // 4096 / 1000 = 4, giving 4000. The floor of 1 keeps the division for step below from dividing
    // by zero.
    if (pieces * static_cast<size_t>(factor) > kMaxOutlineSamples) {
        factor = std::max(1, static_cast<int>(kMaxOutlineSamples / pieces));
        KaLog::warning("SmoothCyclePath: smoothing factor %d lowered to %d (%zu control points)", smoothFactor, factor,
                       pieces);
    }
    for (size_t i = 0; i < pieces; ++i) {
        const float step = (base[i + 1] - base[i]) / static_cast<float>(factor);
        // Restarting from the base value keeps rounding from building up across pieces. A piece's
        // end is left to the next piece, so no joint is sampled twice and the closed outline does
        // not repeat its first point.
        float t = base[i];
        for (int j = 0; j < factor; ++j) {
            out.push_back(spline.pointAt(t));
            t += step;
        }
    }
    return out;
}

std::vector<b2Vec2> SmoothCyclePath::getB2SmoothPoints() const {
    return inMetres(getSmoothPoints());
}

// An outline of fewer than three samples, such as one with factor 0, gives no triangles but leaves
// refused false, as there was nothing to clip.
std::vector<Vector> SmoothCyclePath::getTrianglePoints(bool* refused) const {
    std::vector<Vector> out;
    const std::vector<Vector> outline = getSmoothPoints();
    const bool whole = Triangulate::Process(outline, out);
    if (refused) {
        *refused = !whole && outline.size() >= 3;
    }
    return out;
}
