#pragma once
// LevelCost: what building a level and drawing its first frame cost, counted from the level file before anything is
// built, in work units of about a nanosecond of one core (the world benchmark sets a crafted file beside a shipped
// level). One budget for the whole level: outlines within their own caps, elements within theirs, add up. The
// bodies, joints, fixtures and overlapping pairs are counted again once built, before the first step.

#include <cstddef>
#include <cstdint>
#include <string>

class KaString;

struct LevelCost {
    // The most one level may cost: some 40 ms of one core, about what an ordinary level's load and first frame take
    // with its art and drawing (crafted files at the budget load and make their first frame's geometry in 37 to 42
    // ms; the shipped levels, which cost at most 0.2 M, in half a millisecond without their art).
    static constexpr uint64_t kBudget = 40'000'000;

    // One element of the file built: its object, views and body, its first update and draw.
    static constexpr uint64_t kElement = 5'000;
    // A control point of an outline read and splined; a sample of the spline taken.
    static constexpr uint64_t kControlPoint = 100;
    static constexpr uint64_t kSample = 60;
    // One unit of the ear clipping's work (Triangulate::workLimit).
    static constexpr uint64_t kEarWork = 1;
    // A vertex of a static outline's fill, rim or decorations made and drawn.
    static constexpr uint64_t kVertex = 30;
    // A decoration slot of a static outline tried against one control point.
    static constexpr uint64_t kDecorationTest = 30;
    // Built bodies, joints and fixtures, and pairs of shapes that overlap as the level starts (a contact solved from
    // the first step on).
    static constexpr uint64_t kBody = 500;
    static constexpr uint64_t kJoint = 500;
    static constexpr uint64_t kFixture = 400;
    static constexpr uint64_t kOverlap = 3'000;

    uint64_t elements = 0;
    uint64_t outlines = 0;
    uint64_t triangulation = 0;
    uint64_t drawing = 0;
    uint64_t terrain = 0;
    uint64_t physics = 0;
    // The sampled points of the level's terrain pieces so far (their union's sweep grows with their square).
    uint64_t terrainPoints = 0;

    uint64_t total() const { return elements + outlines + triangulation + drawing + terrain + physics; }
    bool overBudget() const { return total() > kBudget; }
    // The parts, for the one log line of a refusal: "outlines 1 M, triangulation 30 M, ...".
    std::string describe() const;

    void addElement() { elements += kElement; }
    // A closed outline of that editor path (its control points with the origin first) sampled with that smoothing
    // factor and ear-clipped, as a body from a design makes it; drawn: a static level polygon's fill, rim and border
    // decorations too, unless a point lies farther than `farthest` design pixels (0: no bound), which leaves the
    // outline without a body and so undrawn. A path past SmoothPath's cap is refused before its spline and costs
    // nothing here.
    void addOutline(const KaString* editorPath, int smoothFactor, bool drawn, double farthest = 0);
    // Whether a closed chord that long (design pixels) through that many points must reach beyond `farthest`.
    static bool reachesBeyond(double chord, size_t points, double farthest);
    // An outline's points ear-clipped as they are written (a hittest area).
    void addPlainOutline(const KaString* editorPath);
    void addPhysics(int bodies, int joints, int fixtures, int overlaps);

    // The samples a closed outline of that many control points gives at most with that smoothing factor.
    static size_t outlineSamples(size_t controlPoints, int smoothFactor);
    // The closed chord length (design pixels) of an editor path as SmoothPath::parseEditorPath reads it (the origin
    // first), read without making a string per number: a level may hold a megabyte of them.
    static double editorPathChord(const KaString* editorPath);
};
