#include "game/world/geometry/Triangulate.h"

#include "kaframework/ios/KaLog.h"

#include <cmath>
#include <cstddef>

namespace Triangulate {

namespace {

constexpr float kEpsilon = 1e-10f;
// The share of an outline's area that ear clipping may leave unclipped as a sliver.
constexpr float kSliver = 1e-3f;

thread_local size_t work = 0;

bool snip(const std::vector<Vector>& contour, int u, int v, int w, int n, const std::vector<int>& index,
          size_t& spent) {
    ++spent;
    const Vector& a = contour[static_cast<size_t>(index[static_cast<size_t>(u)])];
    const Vector& b = contour[static_cast<size_t>(index[static_cast<size_t>(v)])];
    const Vector& c = contour[static_cast<size_t>(index[static_cast<size_t>(w)])];
    // Written so that a not-a-number corner is no ear.
    if (!((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) >= kEpsilon)) {
        return false;
    }
    for (int p = 0; p < n; ++p) {
        if (p == u || p == v || p == w) {
            continue;
        }
        const Vector& q = contour[static_cast<size_t>(index[static_cast<size_t>(p)])];
        ++spent;
        if (InsideTriangle(a.x, a.y, b.x, b.y, c.x, c.y, q.x, q.y)) {
            return false;
        }
    }
    return true;
}

// Whether the first `remaining` points of the index enclose more than a sliver of the whole outline's area (a
// thousandth of it). Written so that a not-a-number corner has area.
bool hasArea(const std::vector<Vector>& contour, const std::vector<int>& index, int remaining, float totalArea) {
    std::vector<Vector> rest;
    rest.reserve(static_cast<size_t>(remaining));
    for (int i = 0; i < remaining; ++i) {
        rest.push_back(contour[static_cast<size_t>(index[static_cast<size_t>(i)])]);
    }
    return !(std::fabs(Area(rest)) <= kSliver * std::fabs(totalArea));
}

} // namespace

size_t workLimit(size_t points) {
    return 2 * points * points + 16 * points;
}

size_t workDone() {
    return work;
}

float Area(const std::vector<Vector>& contour) {
    const size_t n = contour.size();
    float area = 0;
    for (size_t p = n - 1, q = 0; q < n; p = q++) {
        area += contour[p].x * contour[q].y - contour[q].x * contour[p].y;
    }
    return area * 0.5f;
}

bool InsideTriangle(float ax, float ay, float bx, float by, float cx, float cy, float px, float py) {
    const float bc = (cx - bx) * (py - by) - (cy - by) * (px - bx);
    const float ca = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
    const float ab = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    return bc >= 0 && ca >= 0 && ab >= 0;
}

bool Process(const std::vector<Vector>& contour, std::vector<Vector>& out) {
    const int n = static_cast<int>(contour.size());
    if (n < 3) {
        return false;
    }
    std::vector<int> index(static_cast<size_t>(n));
    const float totalArea = Area(contour);
    const bool counterClockwise = totalArea > 0;
    for (int i = 0; i < n; ++i) {
        index[static_cast<size_t>(i)] = counterClockwise ? i : n - 1 - i;
    }
    int remaining = n;
    int count = 2 * remaining;
    const size_t limit = workLimit(static_cast<size_t>(n));
    size_t spent = 0;
    struct Tally {
        size_t& spent;
        ~Tally() { work += spent; }
    } tally{spent};
    const size_t before = out.size();
    // Part of the triangles would be part of the body: the outline is refused whole.
    auto refuse = [&](const char* why) {
        KaLog::warning("Triangulate: an outline of %d points was left with %d of them unclipped (%s); it is refused", n,
                       remaining, why);
        out.resize(before);
        return false;
    };
    for (int v = remaining - 1; remaining > 2;) {
        if (count-- <= 0) {
            // No ear left: what remains is a sliver along the clipped part (collinear points, a spike), or part of
            // the outline's area that crossing edges leave over.
            if (!hasArea(contour, index, remaining, totalArea)) {
                return out.size() > before;
            }
            return refuse("no ear left");
        }
        // The next corner may test every remaining point: stopped before it would pass the limit.
        if (spent + static_cast<size_t>(remaining) + 1 > limit) {
            return refuse("too much work");
        }
        int u = v;
        if (remaining <= u) {
            u = 0;
        }
        v = u + 1;
        if (remaining <= v) {
            v = 0;
        }
        int w = v + 1;
        if (remaining <= w) {
            w = 0;
        }
        if (snip(contour, u, v, w, remaining, index, spent)) {
            out.push_back(contour[static_cast<size_t>(index[static_cast<size_t>(u)])]);
            out.push_back(contour[static_cast<size_t>(index[static_cast<size_t>(v)])]);
            out.push_back(contour[static_cast<size_t>(index[static_cast<size_t>(w)])]);
            index.erase(index.begin() + v);
            --remaining;
            count = 2 * remaining;
        }
    }
    return true;
}

} // namespace Triangulate
