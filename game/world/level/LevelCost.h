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
    // A pair of shapes of any kind whose boxes overlap as the level starts, met by the first step's broad phase.
    static constexpr uint64_t kBoxPair = 20;
    // A pair of shapes that may touch in play, a dynamic body's against the largest body's and against the
    // neighbours a body in a pile has (boxes heaped make about twenty pairs each, margins included): most pairs are
    // never near, each one that is costs a contact's work for the steps it touches.
    static constexpr uint64_t kPairInPlay = 100;
    static constexpr uint64_t kPileNeighbours = 24;
    // A node of the level document, whatever its kind and depth: read, walked and hashed (a tag no row builds and
    // content nested in an element cost this much too).
    static constexpr uint64_t kNode = 3'000;
    // A path's dot picture made, and drawn in the first frame (a 230,000-dot path took 4 s to load, 3 s to draw).
    static constexpr uint64_t kPathDot = 20'000;

    uint64_t elements = 0;
    uint64_t outlines = 0;
    uint64_t triangulation = 0;
    uint64_t drawing = 0;
    uint64_t terrain = 0;
    uint64_t physics = 0;
    uint64_t nodes = 0;
    uint64_t paths = 0;
    // The pairs of shapes that may touch in play: every triangle of a dynamic body against every one of the largest
    // body it may fall on (set once every node is counted).
    uint64_t play = 0;
    // The triangles of the level's dynamic bodies, the most of any one body's outline, and the dynamic bodies no
    // wider than Box2D's margin, so far.
    uint64_t dynamicTriangles = 0;
    uint64_t largestOutline = 1;
    int smallDynamicBodies = 0;
    // The fixtures the level's bodies made from designs will have (a triangle each), and the samples of every
    // outline charged, so far.
    uint64_t fixtures = 0;
    uint64_t samples = 0;
    // The sampled points of the level's terrain pieces so far (their union's sweep grows with their square).
    uint64_t terrainPoints = 0;
    // The point bodies (dynamic, a fixture each) and the links the level's ropes will be made of, so far: the
    // level's bounds of bodies and joints refuse a level of too many before any is built.
    uint64_t ropePoints = 0;
    uint64_t ropeLinks = 0;

    // Why the level is refused before anything is built, past a bound of its own rather than the budget (empty:
    // it is not); the first reason found is kept.
    std::string refusal;

    uint64_t total() const {
        return elements + outlines + triangulation + drawing + terrain + physics + nodes + paths + play;
    }
    bool overBudget() const { return total() > kBudget; }
    void refuse(const std::string& why) {
        if (refusal.empty()) {
            refusal = why;
        }
    }
    // The parts, for the one log line of a refusal: "outlines 1 M, triangulation 30 M, ...".
    std::string describe() const;

    void addElement() { elements += kElement; }
    void addNodes(size_t count) { nodes += static_cast<uint64_t>(count) * kNode; }
    // A moving object's path (an editor path, open or closed) splined and sampled with that factor, and its dots:
    // one per 26 design pixels of its length, drawn when shown.
    void addPath(const KaString* editorPath, int smoothFactor);
    // The dots a path that long (design pixels) gets.
    static size_t pathDots(double length);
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
    // A rope of that many points, its two end bodies included (Rope::shapeOf).
    void addRope(int points);
    // The contacts that may come in play, once every node is counted.
    void addContactsInPlay();

    // The samples a closed outline of that many control points gives at most with that smoothing factor.
    static size_t outlineSamples(size_t controlPoints, int smoothFactor);
    // The closed chord length (design pixels) of an editor path as SmoothPath::parseEditorPath reads it (the origin
    // first), read without making a string per number: a level may hold a megabyte of them.
    static double editorPathChord(const KaString* editorPath);
};
