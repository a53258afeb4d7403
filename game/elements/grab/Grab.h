#pragma once
// GrabGeneric: the fixed hook at the top of a rope, a static body at a point of the level. Grab: the hook that
// holds one rope down to its target (the candy unless the level names another), drawn in four layers around the
// ropes, whose knot fades out once its rope is cut. Made by the level loader (autoreleased); the scene's grab list
// keeps it.

#include "game/world/scene/SceneRoles.h"
#include "kaframework/utility/shared.h"

class GameScene;
class KaDictionary;
class KaString;
class Rope;

class GrabGeneric : public SceneGrab {
public:
    enum VisualLayer { BASE = 0, LOWER_HOOK = 1, KNOT = 2, UPPER_HOOK = 3 };

    const char* className() const override { return "GrabGeneric"; }

    // On the scene's world, at (2 x "x", 2 x "y"), the body of the design "grab"; rope length ropeLengthOf.
    virtual GrabGeneric* initWith(GameScene* scene, KaDictionary* attributes);
    // The length (design pixels) of the rope a grab's node asks for: 2 x "length".
    static float ropeLengthOf(KaDictionary* attributes);
    // Sets the placed-on-polygon flag when the grab stands on a static level polygon.
    void checkPlacedOnPolygon();

    float ropeLength = 0;
    bool placedOnPolygon = false;
};

class Grab : public GrabGeneric {
public:
    static Grab* alloc();

    const char* className() const override { return "Grab"; }
    void dealloc() override;
    // Releases the grab, once, when its rope is seen cut: the knot fades in 1 s.
    void update(float dt) override;

    Grab* initWith(GameScene* scene, KaDictionary* attributes) override;
    void drawLayer(int layer) override;
    void setRope(SceneRope* rope) override;

    utility::weak<SceneRope> rope;
    bool released = false;
    // Retained.
    KaString* targetId = nullptr;
    Vector targetOffset;
    int variant = 0;
    // The visual's four children by layer (owned by the visual element).
    BaseElement* layers[4] = {};
};
