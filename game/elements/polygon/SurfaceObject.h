#pragma once
// SurfaceObject: a static shape of the level with a picture of the decor, of a kind named by its "area_type"
// (such as "walk_in1" or "fly_step"), built from a level node over the master design of that name, scaled by its
// "scale", optionally with a tinted sun stroke. The polygon batch drawer draws the strokes under the polygons and
// the pictures over them; the object's own draw does nothing.

#include "game/world/scene/LevelRows.h"
#include "game/world/scene/SingleBodyObject.h"

#include <string>

class GameScene;
class KaDictionary;

class SurfaceObject : public SingleBodyObject {
public:
    static SurfaceObject* alloc();

    const char* className() const override { return "SurfaceObject"; }
    void dealloc() override;
    void draw() override {}

    virtual SurfaceObject* initWith(GameScene* scene, KaDictionary* attributes);
    // The design a surface object is built from: its area type's design with the node's attributes over it, the
    // polygon and offsets scaled; what the level is charged for. Autoreleased; null without the area type's design.
    static KaDictionary* designFor(KaDictionary* attributes);
    // The design's "scale", 1 when it is out of range.
    static float scaleOf(KaDictionary* design);
    // The design of the node's area type with the node's attributes over it, the polygon and offsets scaled.
    virtual bool parseConfig(KaDictionary* attributes);
    virtual void createChildren();

    // The area type's picture in the scene's decor; 0 when the decor has none.
    int getImgQuad(const std::string& name) const;
    // Draws the stroke alone (under the polygons) or the picture alone (over them).
    void drawPart(bool strokePart);

    // Retained.
    KaDictionary* design = nullptr;
    // Children of the visual; the stroke may be null.
    BaseElement* image = nullptr;
    BaseElement* stroke = nullptr;
};

// Where the sun stroke sits from the picture's centre, in the picture's frame: thickness / scale pixels along
// -degrees (so 90 degrees is straight up).
Vector sunStrokeOffset(float degrees, float thickness, float scale);

// The level row of "surface_object" nodes.
LevelRow surfaceObjectRow();
