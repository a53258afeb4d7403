#pragma once
// SmoothPath: an open Akima spline with a position (design pixels), along which objects move; SmoothCyclePath:
// a closed one, the outline of polygons and terrain, which also samples and triangulates itself. Both read
// level-editor paths: comma-separated x,y pairs in level units (half design pixels), starting at the origin.
// Counted objects: create... factories answer autoreleased paths, null when the design has no usable shape.

#include "game/world/geometry/AkimaSpline.h"
#include "game/world/geometry/WorldScale.h"
#include "kaframework/ios/KaObject.h"

#include <box2d/b2_math.h>

#include <vector>

class KaDictionary;
class KaString;

class SmoothPath : public KaObject {
public:
    // The most points an editor path may have: the spline and the triangulation of an outline cost the square of
    // its points (fifty thousand took 20 s), and no level comes near.
    static constexpr size_t kMaxEditorPathPoints = 2048;

    // The points of an editor path: 2 * offset first, then (2 (x + offset.x), 2 (y + offset.y)) for every pair.
    // Text that is not a number reads 0; an unpaired last number is dropped. A path of more than
    // kMaxEditorPathPoints pairs is refused (logged): it reads as the offset point alone.
    static std::vector<Vector> parseEditorPath(const KaString* text, Vector offset);
    // The pairs parseEditorPath would read from the text, counted without reading a number: what a reader checks
    // against kMaxEditorPathPoints before it parses.
    static size_t editorPathPoints(const KaString* text);

    static SmoothPath* createWith(KaDictionary* design);

    const char* className() const override { return "SmoothPath"; }

    // "x", "y" (doubled), "normalizeShape", "smoothFactor" (0), "path". Null when there is no usable path.
    virtual SmoothPath* initWith(KaDictionary* design);
    // The angle (degrees) turns the points of a closed path only. Null with fewer points than the spline needs.
    virtual SmoothPath* initWith(Vector position, const std::vector<Vector>& points, bool normalizeShape,
                                 int smoothFactor, float angle);
    virtual Vector getPosition() const { return Vector(x, y); }
    // In metres.
    virtual Vector getB2Position() const { return Vector(toWorld(x), toWorld(y)); }
    // 34 samples at t = 0, 0.03, ... 0.99, relative to the position.
    virtual std::vector<Vector> getSmoothPoints() const;
    virtual std::vector<b2Vec2> getB2SmoothPoints() const;
    virtual const AkimaSpline& getSpline() const { return spline; }

    float x = 0;
    float y = 0;
    float centreX = 0;
    float centreY = 0;
    int smoothFactor = 0;
    AkimaSpline spline;
};

class SmoothCyclePath : public SmoothPath {
public:
    // An outline is sampled into at most this many points; a larger smoothing factor is lowered to fit.
    static constexpr size_t kMaxOutlineSamples = 4096;

    static SmoothCyclePath* createWith(KaDictionary* design);
    static SmoothCyclePath* createWith(Vector position, const std::vector<Vector>& points, bool normalizeShape,
                                       int smoothFactor, float angle);

    const char* className() const override { return "SmoothCyclePath"; }

    // "x", "y" (doubled) and "shapeType": "polygon" (its "polygon" path), "rectangle" ("width", "height"
    // centred) or "circle" ("radius", 16 points). Anything else: null.
    SmoothCyclePath* initWith(KaDictionary* design) override;
    SmoothCyclePath* initWith(Vector position, const std::vector<Vector>& points, bool normalizeShape, int smoothFactor,
                              float angle) override;
    // smoothFactor samples per control point, spread evenly over each piece; none for a factor below 1.
    std::vector<Vector> getSmoothPoints() const override;
    std::vector<b2Vec2> getB2SmoothPoints() const override;
    const AkimaSpline& getSpline() const override { return spline; }
    // The sampled outline cut into triangles, three points each; none for an outline the clipping cannot finish,
    // which it has logged (*refused, when given, says so).
    std::vector<Vector> getTrianglePoints(bool* refused = nullptr) const;

    CycleAkimaSpline spline;
    std::vector<Vector> points;
};
