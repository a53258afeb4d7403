#include "kaframework/core/ManagerStandIns.h"

ResourceMgr* ResourceMgr::init() {
    return this;
}

KaObject* ResourceMgr::getResource(int id) {
    return nullptr;
}

ResEntry ResourceMgr::getResourceEntry(int id, Resolution resolution) {
    return ResEntry();
}

MovieMgr* MovieMgr::init() {
    return this;
}

BannerController* BannerController::init() {
    return this;
}
