#include "game/world/geometry/Triangulate.h"

#include <cstddef>

namespace Triangulate {

namespace {

constexpr float kEpsilon = 1e-10f;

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
    const bool counterClockwise = Area(contour) > 0;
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
    for (int v = remaining - 1; remaining > 2;) {
        // The next corner may test every remaining point: stopped before it would pass the limit.
        if (count-- <= 0 || spent + static_cast<size_t>(remaining) + 1 > limit) {
            return false;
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
