#pragma once
// MaterialPoint: one point body of a rope, built from a design of the master design document ("ropeMaterialPoint"
// in a level, "ropeMaterialPoint_menu" without a scene). Kind 0x4. Kept alive by its rope.

#include "game/world/scene/SingleBodyObject.h"

class MaterialPoint : public SingleBodyObject {
public:
    static MaterialPoint* allocAndAutorelease();

    const char* className() const override { return "MaterialPoint"; }

    using SingleBodyObject::initWith;
    // Position in metres. Without the design the point has no body (logged).
    virtual MaterialPoint* initWith(b2World* world, KaString* designName, b2Vec2 position);
};
