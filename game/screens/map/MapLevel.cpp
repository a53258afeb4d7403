#include "game/screens/map/MapLevel.h"

#include "kaframework/ios/KaObject.h"
#include "kaframework/visual/FlashAnimation.h"

const MapLevelResourcePack& MapLevelResourcePack::boss() {
    static const MapLevelResourcePack pack{37, 9, 8, 7, 10, 6, 5, 11, 38, 0, {"star_01", "star_02", "star_03"}};
    return pack;
}

const MapLevelResourcePack& MapLevelResourcePack::ordinary() {
    static const MapLevelResourcePack pack{37, 2, 1, 0, 4, -1, -1, -1, -1, -1, {"star_01", "star_02", "star_03"}};
    return pack;
}

MapLevel* MapLevel::allocAndAutorelease() {
    return kaAllocAndAutorelease<MapLevel>();
}

MapLevel* MapLevel::createWith(const MapLevelResourcePack&, const LevelInfo&) {
    return nullptr;
}

MapLevel* MapLevel::init() {
    return BaseElement::init() ? this : nullptr;
}

void MapLevel::dealloc() {
    BaseElement::dealloc();
}

bool MapLevel::processTouchDown(float x, float y, int touchId) {
    return BaseElement::processTouchDown(x, y, touchId);
}

bool MapLevel::processTouchUp(float x, float y, int touchId) {
    return BaseElement::processTouchUp(x, y, touchId);
}

void MapLevel::playAvailable() {}
void MapLevel::playBecomeAvailable() {}
void MapLevel::playCompleted() {}
void MapLevel::playArrival() {}
void MapLevel::playOccupied() {}
