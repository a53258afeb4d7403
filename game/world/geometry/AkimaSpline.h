#pragma once
// Akima splines through control points, parameterised by chord length and evaluated at a normalised t in [0, 1]:
// the open form for paths, the closed form (CycleAkimaSpline) for outlines. Plain values, not counted objects.

#include "kaframework/ios/Vector.h"

#include <vector>

class AkimaSpline {
public:
    // One cubic piece of one coordinate: on [x, next x) the value is a + b u + c u^2 + d u^3, u = t * length - x.
    struct spline_tuple {
        double a = 0;
        double b = 0;
        double c = 0;
        double d = 0;
        double x = 0;
    };
    using Tuples = std::vector<spline_tuple>;

    virtual ~AkimaSpline() = default;

    // Not wrapped: before the start the first piece, past the end the last piece extrapolated. 0 without pieces.
    virtual float getValue(const Tuples& tuples, float t) const;
    // Per unit of chord length.
    virtual float getDerivative(const Tuples& tuples, float t) const;
    // At least two points; fewer (after dropping repeated neighbours, which have no chord) leave it empty.
    virtual void buildSpline(const std::vector<Vector>& points);

    static std::vector<double> getXs(const std::vector<Vector>& points);
    static std::vector<double> getYs(const std::vector<Vector>& points);
    // Cumulative chord length: 0, then t[i + 1] = t[i] + |p[i + 1] - p[i]|.
    static std::vector<double> getTs(const std::vector<Vector>& points);
    // Appends one tuple per value; needs at least three values (fewer append nothing).
    static void buildEuclidSpline(const std::vector<double>& y, std::vector<double> t, Tuples& out);

    // Each x tuple's start over the length, then 1.
    std::vector<float> getBasePointsTs() const;
    // The point at t from both coordinates.
    Vector pointAt(float t) const { return Vector(getValue(xTuples, t), getValue(yTuples, t)); }
    Vector derivativeAt(float t) const { return Vector(getDerivative(xTuples, t), getDerivative(yTuples, t)); }

    Tuples xTuples;
    Tuples yTuples;
    float length = 0;

protected:
    // The piece for a parameter in chord-length units and the offset into it (rounded to float).
    static const spline_tuple* pieceAt(const Tuples& tuples, double p, float& u);
};

class CycleAkimaSpline : public AkimaSpline {
public:
    // At least three points; the loop closes back to the first. Oriented so that it leaves its topmost point
    // (smallest y) heading right.
    void buildSpline(const std::vector<Vector>& points) override;

    // t wrapped into [0, 1) first.
    float getWrappedValue(const Tuples& tuples, float t) const;
    float getWrappedDerivative(const Tuples& tuples, float t) const;
};

// The points without exact repeats of their predecessor (closed: nor of the first at the end); a repeat has no
// chord and would divide by zero.
std::vector<Vector> withoutRepeatedNeighbours(const std::vector<Vector>& points, bool closed);
