/*
 * Turns pivots into the grid that the flow's fixtures and forces are read from. build runs one
 * spline along each bank and one along the centre, samples all three at matching places, and lists
 * a record for each quad between neighbouring lines. getCellDirection and fixtureData then look
 * quads up by row 1 to 2 and column from 1, where a quad lies between cells col - 1 and col.
 */
#include "game/elements/flow/FlowData.h"

namespace {

float lerpFlow(float a, float b, float u) {
    return a + (b - a) * u;
}

} // namespace

// Empty when the spline has fewer than n parameters; extra ones are cut off.
std::vector<float> flowBaseTs(const AkimaSpline& line, size_t n) {
    std::vector<float> ts = line.getBasePointsTs();
    if (ts.size() < n) {
        return {};
    }
    ts.resize(n);
    return ts;
}

bool FlowContinuousData::build(const std::vector<PivotPoint>& points, int segments) {
    pivots = points;
    for (auto& line : cells) {
        line.clear();
    }
    fixtures.clear();
    // The keys in affected point into fixtures, so both are emptied together.
    affected.clear();
    const size_t n = pivots.size();
    if (n < 2 || segments < 1) {
        return false;
    }
    std::array<std::vector<Vector>, 3> bases;
    for (const PivotPoint& p : pivots) {
        bases[kBankA].emplace_back(p.ex, p.ey);
        bases[kCentre].emplace_back(p.x, p.y);
        // The second bank mirrors the first through the centre: centre (100, 50) and bank (100,
        // 80) give (100, 20).
        bases[kBankB].emplace_back(2 * p.x - p.ex, 2 * p.y - p.ey);
    }
    for (int k = 0; k < 3; ++k) {
        splines[k] = AkimaSpline();
        splines[k].buildSpline(bases[k]);
        const std::vector<float> ts = flowBaseTs(splines[k], n);
        // A line that lost a point (a repeat) no longer matches the pivots.
        if (ts.size() != n) {
            return false;
        }
        std::vector<Cell>& line = cells[k];
        line.reserve((n - 1) * static_cast<size_t>(segments) + 1);
        for (size_t l = 0; l + 1 < n; ++l) {
            // Each span stops short of its end pivot, which the next span or the closing cell
            // adds, so no cell is doubled. Three pivots with 5 segments give 11 cells.
            for (int m = 0; m < segments; ++m) {
                const float u = static_cast<float>(m) / static_cast<float>(segments);
                const Vector at = splines[k].pointAt(lerpFlow(ts[l], ts[l + 1], u));
                line.push_back(Cell{at.x, at.y, lerpFlow(pivots[l].centrelineForce, pivots[l + 1].centrelineForce, u),
                                    lerpFlow(pivots[l].maxSpeed, pivots[l + 1].maxSpeed, u)});
            }
        }
        const Vector last = splines[k].pointAt(ts.back());
        line.push_back(Cell{last.x, last.y, pivots.back().centrelineForce, pivots.back().maxSpeed});
    }
    const int count = cellCount();
    fixtures.reserve(static_cast<size_t>(2 * (count - 1)));
    for (int row = 1; row <= 2; ++row) {
        for (int col = 1; col < count; ++col) {
            fixtures.push_back(FlowFixtureUserData{row, col});
        }
    }
    return true;
}

Vector FlowContinuousData::getCellDirection(int row, int col) const {
    if (row < 1 || row > 2 || col < 1 || col >= cellCount()) {
        return Vector();
    }
    const Cell& a0 = cells[row - 1][col - 1];
    const Cell& a1 = cells[row - 1][col];
    const Cell& b0 = cells[row][col - 1];
    const Cell& b1 = cells[row][col];
    // The mean of the quad's two long edges, pointing in pivot order: (10, 0) and (6, 2) give (8,
    // 1).
    return Vector(((a1.x - a0.x) + (b1.x - b0.x)) / 2, ((a1.y - a0.y) + (b1.y - b0.y)) / 2);
}

FlowContinuousData::FlowFixtureUserData* FlowContinuousData::fixtureData(int row, int col) {
    const int count = cellCount();
    if (row < 1 || row > 2 || col < 1 || col >= count) {
        return nullptr;
    }
    // Row 1 is stored whole before row 2: with 11 cells, row 2 column 1 is index 10.
    return &fixtures[static_cast<size_t>((row - 1) * (count - 1) + (col - 1))];
}
