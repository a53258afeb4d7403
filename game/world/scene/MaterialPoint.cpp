/*
 * Makes one rope point: a SingleBodyObject whose body is built at the given position from a copy
 * of a named master design.
 */
#include "game/world/scene/MaterialPoint.h"

#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

MaterialPoint* MaterialPoint::allocAndAutorelease() {
    return kaAllocAndAutorelease<MaterialPoint>();
}

MaterialPoint* MaterialPoint::initWith(b2World* inWorld, KaString* designName, b2Vec2 position) {
    if (!SingleBodyObject::initWith(inWorld, 0)) {
        return nullptr;
    }
    KaDictionary* design = MasterGameDesign::instance()->designCopyFor(designName);
    // A missing design does not fail the init: it is logged, the null goes on to createBodyFor,
    // and the caller still gets a point.
    if (!design) {
        KaLog::error("MaterialPoint: the master design document has no design \"%s\"",
                     designName ? designName->getUtf8().c_str() : "");
    }
    attachB2Body(createBodyFor(inWorld, design, position, 0, nullptr));
    kind = GameBody::RopePoint;
    return this;
}
