#pragma once
// FlowContinuousData: the geometry of one flow's channel. The level's pivots (centre and one bank point each, the
// other bank mirrored) become three Akima lines (bank A, centreline, bank B), each sampled into cells; two rows of
// quads lie between them (row 1 bank A to centreline, row 2 centreline to bank B). The quads' records are the
// user data of the flow body's sensor fixtures; the affected map counts each object's contacts per quad.
// Plain data owned by its Flow; the renderer reads it.

#include "game/world/geometry/AkimaSpline.h"
#include "kaframework/ios/Vector.h"

#include <array>
#include <map>
#include <vector>

class SingleBodyObject;

// The parameters of a line's first n base points (a line through n points may carry one more piece past its end).
std::vector<float> flowBaseTs(const AkimaSpline& line, size_t n);

class FlowContinuousData {
public:
    struct PivotPoint {
        float x = 0;
        float y = 0;
        float ex = 0;
        float ey = 0;
        float centrelineForce = 0;
        float maxSpeed = 0;
    };
    struct Cell {
        float x = 0;
        float y = 0;
        float centrelineForce = 0;
        float maxSpeed = 0;
    };
    struct FlowFixtureUserData {
        int row = 0;
        int col = 0;
    };
    // Contacts of one object per quad it touches.
    using AffectedObjData = std::map<FlowFixtureUserData*, int>;

    static constexpr int kBankA = 0;
    static constexpr int kCentre = 1;
    static constexpr int kBankB = 2;

    // Splines and cells from the pivots (design pixels relative to the flow), `segments` cells per interval.
    // False when the lines cannot be built (fewer than two distinct points on a line).
    bool build(const std::vector<PivotPoint>& pivots, int segments);

    // The direction of quad (row, col): the mean of its two bounding lines' steps.
    Vector getCellDirection(int row, int col) const;
    // The quad's record (null outside the channel). The records stand in one block in (row, col) order, so the
    // affected map's order by address is that order in every run.
    FlowFixtureUserData* fixtureData(int row, int col);
    int cellCount() const { return static_cast<int>(cells[kCentre].size()); }

    std::vector<PivotPoint> pivots;
    std::array<AkimaSpline, 3> splines;
    std::array<std::vector<Cell>, 3> cells;
    std::vector<FlowFixtureUserData> fixtures;
    std::map<SingleBodyObject*, AffectedObjData> affected;
};
