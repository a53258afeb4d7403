#pragma once
// Rope: a chain of small point bodies between two end bodies (a grab and the candy, two candies ...), its links
// Box2D distance joints that may go slack. It damps itself when slack, goes taut and springy when pulled (an
// end-to-end spring beside the chain), plays its sounds, is cut by a swipe or by the loss of an end body, and
// can hand an end over to another body. Its strip (Bungee, a child) draws it.
// Made by the level loader or a grab (autoreleased; the scene keeps it as a child and a weak link); it keeps its
// point objects alive, and leaves the scene by destroy().

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/LevelRows.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/Geometry.h"

#include <box2d/b2_math.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class b2Joint;
class Bungee;
class GameScene;
class KaDictionary;
class KaString;
struct LevelCost;

// What a rope of a length is made of, with the rope design's link length: the one reckoning that both the builder
// and a level's price follow.
struct RopeShape {
    // Metres, finite: the whole rope, one full link, and the last link (the rest).
    float length = 0;
    float segmentLength = 0;
    float lastSegment = 0;
    // Its points, the two end bodies included (at least 2): pointCount - 2 point bodies, pointCount - 1 links.
    int pointCount = 2;
    // The length given was no length (not a finite number, or negative): the shortest rope.
    bool noLength = false;
    // The length wanted needed more points than it was given: the rope is cut short.
    bool cutShort = false;
};

class Rope : public SceneRope, public TimelineDelegate, public DestructionDelegate {
public:
    // Zeroed storage, count 1: one initWith must follow.
    static Rope* alloc();

    // The most whole links one rope may have: a level file is outside input, a longer rope is cut short (logged).
    static constexpr int kMaxPoints = 2000;
    // A rope of that length (design pixels) with the master design's "rope_design" link length, of at most
    // mostLinks whole links (at least 1).
    static RopeShape shapeOf(float length, int mostLinks = kMaxPoints);
    // What a rope of that length adds to a level's price before it is built: its point bodies and its links.
    static void addCost(LevelCost& cost, float length);
    // The length (design pixels) of a level's "rope_instance": 4 x "length".
    static float lengthOf(KaDictionary* attributes);

    const char* className() const override { return "Rope"; }
    void dealloc() override;
    // Every scene step: tension, damping and sounds (nothing once cut but the children).
    void update(float dt) override;

    // The builder: world, first and second end body, length in design pixels, the end offsets in design pixels
    // in each end body's frame. A rope without a scene is silent and uses the menu's point design.
    virtual Rope* initWith(b2World* world, b2Body* first, b2Body* second, float length, Vector firstOffset,
                           Vector secondOffset);
    // The builder on the scene's world, with the scene's colours (a grab's rope).
    virtual Rope* initWith(GameScene* scene, b2Body* first, b2Body* second, float length, Vector firstOffset,
                           Vector secondOffset);
    // A level's "rope_instance": "body1_id", "body2_id", "length" (x 4 design pixels), the "x_shift_N" /
    // "y_shift_N" offsets (x 2). Null, building nothing, when either id is not in the table.
    virtual Rope* initWith(GameScene* scene, KaDictionary* attributes, const LevelIdTable& ids);

    void timelineFinished(Timeline* timeline) override;
    // The stretch joint going with a body (claimed so that the rope never reaches a freed joint).
    bool handleJointDestruction(b2Joint* joint) override;

    // SceneRope.
    int cutWithBodyDestroyed(b2Body* body) override;
    int detachAndAttach(b2Body* from, b2Body* to) override;
    void addToBatchDrawing() override;
    void destroy() override;
    bool canBeCutWithVector(const Vector& a, const Vector& b, int sinceFrame, Vector* point) override;
    int cutWithVector(const Vector& a, const Vector& b, int sinceFrame) override;

    // A recorded cut of a segment at a point (no flash, no listener): 1 when it cut.
    int cutWithReplayData(Vector point, int segment) override;
    // Straight distance in metres between the two world anchor points; 0 without both ends.
    float getActualLength() const;
    // Removes the joint between point i and i + 1 (and the stretch joint); whether there was one. Nothing changes
    // when there is no such link.
    bool cutAfterPoint(int index);
    // Whether points index and index + 1 both exist (any int, without overflow).
    bool hasLinkAfter(int index) const;
    // Two loose points inserted at the cut point (design pixels) after point index, pushed by the impulse.
    void splitIntoSegmentsAterPoint(int index, Vector cutPoint, b2Vec2 impulse);
    // onDetachedFromRope on the second end's object, then on the first end's.
    void notifyAttachedObjects();
    // Design pixels: the body's centre of mass, plus the rotated anchor offset at the ends.
    Vector getBodyPosition(int index) const;
    // The points of the n-th piece (a run of points joined by joints), from the first end; empty when none.
    std::vector<Vector> getSegment(int piece) const;
    // Whether a joint joins point i and point i + 1.
    bool joined(int index) const;
    bool isCut() const { return pieceCount > 1; }

    static constexpr int kCutLongSound = 248;
    static constexpr int kCutShortSound = 250;
    static constexpr int kPullSound = 252;
    static constexpr int kStretchSound = 254;
    static constexpr int kSwingSound = 256;
    // The element tree of the cut flash.
    static constexpr int kFlashResource = 68;

    Vector secondOffset;
    Vector firstOffset;
    bool cutFlag = false;
    bool taut = false;
    float stretchFrequency = 0;
    bool strongPull = false;
    bool strongPullBefore = false;
    b2Body* secondBody = nullptr;
    b2Body* firstBody = nullptr;
    int pieceCount = 1;
    RGBAColor lightColor;
    RGBAColor darkColor;
    std::vector<b2Body*> points;
    int pointCount = 0;
    // The rope's point objects, and end objects that are points of another rope.
    std::vector<utility::shared<SingleBodyObject>> kept;
    GameScene* scene = nullptr;
    b2World* world = nullptr;
    float segmentLength = 0;
    float ropeLength = 0;
    Bungee* strip = nullptr;
    b2Joint* stretchJoint = nullptr;
    // The stretch joint's reaction force the rope last acted on; known only once the joint has stepped (Box2D
    // works it out in a step: a joint made in this update has none yet).
    b2Vec2 stretchPull{0, 0};
    bool stretchPullKnown = false;
    float meanRelativeSpeed = 0;
    std::array<float, 60> relativeSpeeds{};
    int64_t speedIndex = 0;
    bool soundOn = true;
    float swingCooldown = 0;
    float straightnessTimer = 0;
    float pullWindow = 0;

private:
    // The steps of the past a swipe's stretch may reach back to: a frame of the game's loop takes one or two steps.
    static constexpr int kSweptSteps = 4;
    // Where the points were (getBodyPosition) after one scene step, the scene's step count then; frame -1: none.
    struct PastPositions {
        int frame = -1;
        std::vector<Vector> points;
    };
    std::array<PastPositions, kSweptSteps> pastPositions;
    size_t nextPastPositions = 0;

    // A point object at a position (metres), kept by the rope.
    b2Body* newPoint(b2Vec2 position);
    // A link that may go slack; anchors in metres.
    b2Joint* makeRopeJoint(b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB, float maxLength, bool collide);
    // A spring of a rest length (frequency 0: a rigid rod).
    b2Joint* makeSpring(b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB, float length, float hertz,
                        float dampingRatio, bool collide);
    // This rope's link between two bodies, found in the first one's joint list (never the stretch spring, nor
    // a joint of anything else); null when none.
    b2Joint* jointBetween(b2Body* a, b2Body* b) const;
    // The end-to-end spring of a taut rope.
    void makeStretchJoint();
    // The points' positions after the scene's step sinceFrame (or the oldest step kept after it); null when the
    // rope has not moved since (no step since), or no such step is known.
    const std::vector<Vector>* positionsAfterStep(int sinceFrame) const;
    void rememberPositions();
    void forgetPositions();
    // The first segment from index on that the swipe a-b crosses as it is, or crossed where it swept from its past
    // positions (when given), joined or not; -1 when none.
    int crossedSegment(const Vector& a, const Vector& b, const std::vector<Vector>* past, int from) const;
    // The refined cut point of segment i for the swipe a-b, in steps of one steps-th of the segment.
    Vector refineCutPoint(int index, const Vector& a, const Vector& b, int steps) const;
    void playSound(int firstId);
    void makeFlash(Vector cutPoint, Vector swipe);
    // The last link's length once the end spring or joint is put back.
    float lastLinkLength() const;
    void updateTension(float dt);
};
