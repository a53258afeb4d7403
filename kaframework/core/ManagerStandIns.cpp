#include "kaframework/core/ManagerStandIns.h"

SoundMgr* SoundMgr::init() {
    suspended = false;
    return this;
}

void SoundMgr::suspend() {
    suspended = true;
}

void SoundMgr::resume() {
    suspended = false;
}

MovieMgr* MovieMgr::init() {
    return this;
}

BannerController* BannerController::init() {
    return this;
}
