/*
 * Turns control points into cubic pieces for x and y that share the cumulative chord length as
 * their parameter. Both builders drop repeats, pad the list so that points near the ends have
 * neighbours, and run buildEuclidSpline() once per coordinate. They then cut off the padding's
 * pieces and shift the starts so that the first is 0. Evaluation scales t by the length, finds the
 * piece by halving and works out its cubic or the derivative. The tuples and the length belong
 * together and are rebuilt together.
 */
#include "game/world/geometry/AkimaSpline.h"

#include <algorithm>
#include <cmath>

namespace {

Vector scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s);
}

// Slope at x0 and x1 of the parabola through (x0, y0), (x1, y1), (x2, y2), with x0 as origin.
void parabolaSlopes(double x0, double x1, double x2, double y0, double y1, double y2, double& atFirst, double& atSecond,
                    double& atThird) {
    // Solves y = y0 + b u + a u^2 with u = x - x0. For x = 0, 1, 2 and y = 0, 1, 4 this gives a =
    // 1 and b = 0, so the slopes are 0, 2 and 4. The three x values must differ, or a division by
    // zero follows.
    const double h1 = x1 - x0;
    const double h2 = x2 - x0;
    const double a = ((y2 - y0) - (y1 - y0) * h2 / h1) / (h2 * h2 - h1 * h2);
    const double b = ((y1 - y0) - h1 * h1 * a) / h1;
    atFirst = b;
    atSecond = b + 2 * a * h1;
    atThird = b + 2 * a * h2;
}

} // namespace

std::vector<Vector> withoutRepeatedNeighbours(const std::vector<Vector>& points, bool closed) {
    std::vector<Vector> out;
    out.reserve(points.size());
    for (const Vector& p : points) {
        if (out.empty() || !(out.back() == p)) {
            out.push_back(p);
        }
    }
    // Only a closed outline drops its end: a, b, a becomes a, b, while an open path keeps all
    // three. The size test leaves one point when all are equal.
    while (closed && out.size() > 1 && out.back() == out.front()) {
        out.pop_back();
    }
    return out;
}

std::vector<double> AkimaSpline::getXs(const std::vector<Vector>& points) {
    std::vector<double> xs;
    xs.reserve(points.size());
    for (const Vector& p : points) {
        xs.push_back(p.x);
    }
    return xs;
}

std::vector<double> AkimaSpline::getYs(const std::vector<Vector>& points) {
    std::vector<double> ys;
    ys.reserve(points.size());
    for (const Vector& p : points) {
        ys.push_back(p.y);
    }
    return ys;
}

std::vector<double> AkimaSpline::getTs(const std::vector<Vector>& points) {
    std::vector<double> ts;
    ts.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0) {
            ts.push_back(0);
        } else {
            // Widened to double before the subtraction, so that long outlines don't gather float
            // error. Points (0, 0), (3, 4), (3, 10) give 0, 5, 11.
            const double dx = static_cast<double>(points[i].x) - points[i - 1].x;
            const double dy = static_cast<double>(points[i].y) - points[i - 1].y;
            ts.push_back(ts.back() + std::sqrt(dx * dx + dy * dy));
        }
    }
    return ts;
}

void AkimaSpline::buildEuclidSpline(const std::vector<double>& y, std::vector<double> t, Tuples& out) {
    const size_t m = y.size();
    if (m < 3 || t.size() < m) {
        return;
    }
    if (t.size() == m) {
        // Each value gets a piece, so the last one needs an end too. When the caller gives no
        // extra parameter, that piece is made one unit long.
        t.push_back(t[m - 1] + 1);
    }
    std::vector<double> s(m, 0.0);
    for (size_t i = 0; i + 1 < m; ++i) {
        // The slope of the chord from knot i to the next. The last entry stays 0, as no value
        // follows it.
        s[i] = (y[i + 1] - y[i]) / (t[i + 1] - t[i]);
    }
    std::vector<double> w(m, 0.0);
    for (size_t i = 1; i + 1 < m; ++i) {
        // How sharply the slope turns at knot i; these are the weights below.
        w[i] = std::fabs(s[i] - s[i - 1]);
    }
    std::vector<double> d(m + 1, 0.0);
    // A knot's slope needs two chords on each side, so this covers knots 2 to m - 3 only. The two
    // knots at each end are set by the parabolas further down.
    for (size_t k = 2; k + 2 < m; ++k) {
        const double weights = w[k - 1] + w[k + 1];
        if (std::fabs(w[k - 1]) + std::fabs(w[k + 1]) == 0) {
            // Straight runs on both sides make both weights 0, and the weighted form would be 0 /
            // 0. The chord slopes are blended by interval length instead: lengths 1 and 3 with
            // slopes 2 and 6 give (3 * 2 + 1 * 6) / 4 = 3.
            d[k] = ((t[k + 1] - t[k]) * s[k - 1] + (t[k] - t[k - 1]) * s[k]) / (t[k + 1] - t[k - 1]);
        } else {
            // Each slope is weighted by the turn on the opposite side, so the straighter side
            // wins. If the chords before the knot have slope 0 and those after it 1 and 3, the
            // weights are 0 and 2 and the result is 0: the straight run stays straight.
            d[k] = (w[k + 1] * s[k - 1] + w[k - 1] * s[k]) / weights;
        }
    }
    double unused;
    parabolaSlopes(t[0], t[1], t[2], y[0], y[1], y[2], d[0], d[1], unused);
    // The end parabola, through the last three points; for three points it overwrites d[1].
    parabolaSlopes(t[m - 3], t[m - 2], t[m - 1], y[m - 3], y[m - 2], y[m - 1], unused, d[m - 2], d[m - 1]);
    // The piece after the last value ends with slope 0.
    d[m] = 0;
    for (size_t i = 0; i < m; ++i) {
        const double h = t[i + 1] - t[i];
        spline_tuple tuple;
        tuple.a = y[i];
        tuple.b = d[i];
        // c and d are chosen so that the piece reaches the next value with the next slope, which
        // makes neighbours join smoothly. With h = 1, a rise from 0 to 1 and both slopes 0, c = 3
        // and d = -2, so the middle gives 0.75 - 0.25 = 0.5.
        tuple.c = (3 * s[i] - 2 * d[i] - d[i + 1]) / h;
        tuple.d = (d[i] + d[i + 1] - 2 * s[i]) / (h * h);
        tuple.x = t[i];
        out.push_back(tuple);
    }
}

void AkimaSpline::buildSpline(const std::vector<Vector>& given) {
    xTuples.clear();
    yTuples.clear();
    length = 0;
    const std::vector<Vector> p = withoutRepeatedNeighbours(given, false);
    const size_t n = p.size();
    if (n < 2) {
        return;
    }
    // The extra points continue the end chords in a straight line. For (0, 0) and (10, 0), front
    // is (-10, 0), back is (20, 0) and back2 is (30, 0).
    const Vector front = scaled(p[0], 2) - p[1];
    const Vector back = scaled(p[n - 1], 2) - p[n - 2];
    const Vector back2 = scaled(p[n - 1], 3) - scaled(p[n - 2], 2);
    std::vector<Vector> extended;
    size_t first = 0; // index of p[0] in the extended list
    size_t lastAdded = 0;
    // Short lists are filled up to five points, the fewest for which the weighted slope formula
    // applies to a knot. first and lastAdded record how much to take away again.
    if (n == 2) {
        extended = {front, p[0], p[1], back, back2};
        first = 1;
        lastAdded = 2;
    } else if (n == 3) {
        extended = {front, p[0], p[1], p[2], back};
        first = 1;
        lastAdded = 1;
    } else if (n == 4) {
        extended = {p[0], p[1], p[2], p[3], back};
        lastAdded = 1;
    } else {
        extended = p;
    }
    const std::vector<double> ts = getTs(extended);
    // Measured between the real end points only, so t = 0 and t = 1 fall on them and not on the
    // padding.
    length = static_cast<float>(ts[first + n - 1] - ts[first]);
    buildEuclidSpline(getXs(extended), ts, xTuples);
    buildEuclidSpline(getYs(extended), ts, yTuples);
    for (Tuples* tuples : {&xTuples, &yTuples}) {
        // Leaves one piece per real point: for two points, five pieces less one in front and two
        // behind. The last one starts at the end point and serves values of t past 1.
        tuples->erase(tuples->begin(), tuples->begin() + static_cast<long>(first));
        tuples->resize(tuples->size() - lastAdded);
        for (spline_tuple& tuple : *tuples) {
            tuple.x -= ts[first];
        }
    }
}

const AkimaSpline::spline_tuple* AkimaSpline::pieceAt(const Tuples& tuples, double p, float& u) {
    if (tuples.empty()) {
        return nullptr;
    }
    // The pieces start in increasing order: the first piece whose successor starts at or past p, found by halving
    // (a scan made sampling a long outline quadratic). A p that is not a number takes the last piece.
    const auto next = std::partition_point(tuples.begin() + 1, tuples.end(),
                                           [p](const spline_tuple& tuple) { return !(tuple.x >= p); });
    // The search begins at the second piece, so this can't go below 0. With starts 0, 5, 11, p = 7
    // gives piece 1 and u = 2, while p = 5 still belongs to piece 0 with u = 5.
    const size_t i = static_cast<size_t>(next - tuples.begin()) - 1;
    u = static_cast<float>(p - tuples[i].x);
    return &tuples[i];
}

float AkimaSpline::getValue(const Tuples& tuples, float t) const {
    float u = 0;
    const spline_tuple* s = pieceAt(tuples, static_cast<double>(t * length), u);
    if (!s) {
        return 0;
    }
    const double du = u;
    return static_cast<float>(s->a + s->b * du + s->c * du * du + s->d * du * du * du);
}

float AkimaSpline::getDerivative(const Tuples& tuples, float t) const {
    float u = 0;
    const spline_tuple* s = pieceAt(tuples, static_cast<double>(t * length), u);
    if (!s) {
        return 0;
    }
    const double du = u;
    return static_cast<float>(s->b + 2 * s->c * du + 3 * s->d * du * du);
}

std::vector<float> AkimaSpline::getBasePointsTs() const {
    std::vector<float> ts;
    ts.reserve(xTuples.size() + 1);
    for (const spline_tuple& tuple : xTuples) {
        ts.push_back(static_cast<float>(tuple.x / length));
    }
    // An open spline has a piece starting at its end point, so its list closes with two values at
    // about 1. In a closed one the last piece starts short of 1. An empty spline gives just 1.
    ts.push_back(1.0f);
    return ts;
}

void CycleAkimaSpline::buildSpline(const std::vector<Vector>& given) {
    xTuples.clear();
    yTuples.clear();
    length = 0;
    std::vector<Vector> p = withoutRepeatedNeighbours(given, true);
    const size_t n = p.size();
    if (n < 3) {
        return;
    }
    size_t lowest = 0;
    // The strict comparison keeps the first of several points with the same smallest y.
    for (size_t i = 1; i < n; ++i) {
        if (p[i].y < p[lowest].y) {
            lowest = i;
        }
    }
    const Vector& l = p[lowest];
    const Vector& before = p[(lowest + n - 1) % n];
    const Vector& after = p[(lowest + 1) % n];
    // At an extreme point the sign of the turn tells the direction of the whole outline. For (0,
    // 0), (10, 0), (10, 10), (0, 10) the first point is chosen and the cross product is 100, so
    // the order is kept. A nearly straight top has no clear sign, and there the next point must
    // lie to the right.
    const float cross = (l.x - before.x) * (after.y - l.y) - (l.y - before.y) * (after.x - l.x);
    const bool keep = std::fabs(cross) < 0.001f ? after.x - l.x > 0 : cross > 0;
    if (!keep) {
        // The first point stays in place, so t = 0 is the same point whichever way the outline was
        // given.
        std::reverse(p.begin() + 1, p.end());
    }
    std::vector<Vector> extended;
    extended.reserve(n + 6);
    // Three points from the other end on each side give every real knot true neighbours, so its
    // slope comes from the weighted formula and the seam is as smooth as the rest.
    extended.insert(extended.end(), {p[n - 3], p[n - 2], p[n - 1]});
    extended.insert(extended.end(), p.begin(), p.end());
    extended.insert(extended.end(), {p[0], p[1], p[2]});
    const std::vector<double> ts = getTs(extended);
    // Index n + 3 is the second copy of the first point, so the closing edge counts towards the
    // length.
    length = static_cast<float>(ts[n + 3] - ts[3]);
    buildEuclidSpline(getXs(extended), ts, xTuples);
    buildEuclidSpline(getYs(extended), ts, yTuples);
    for (Tuples* tuples : {&xTuples, &yTuples}) {
        tuples->erase(tuples->begin(), tuples->begin() + 3);
        tuples->resize(tuples->size() - 3);
        for (spline_tuple& tuple : *tuples) {
            tuple.x -= ts[3];
        }
    }
}

namespace {
float wrapped(float t) {
    if (!std::isfinite(t)) {
        return 0;
    }
    float w = t - std::floor(t);
    // A tiny negative t can round up to exactly 1 after the subtraction; it is sent back to 0 to
    // stay in range. Otherwise 1.25 gives 0.25 and -0.25 gives 0.75.
    return w >= 1.0f ? 0.0f : w;
}
} // namespace

float CycleAkimaSpline::getWrappedValue(const Tuples& tuples, float t) const {
    return getValue(tuples, wrapped(t));
}

float CycleAkimaSpline::getWrappedDerivative(const Tuples& tuples, float t) const {
    return getDerivative(tuples, wrapped(t));
}
