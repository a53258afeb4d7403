#include "kaframework/core/ManagerStandIns.h"

ResourceMgr* ResourceMgr::init() {
    return this;
}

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

void SoundMgr::play(int, int, float) {}

MovieMgr* MovieMgr::init() {
    return this;
}

BannerController* BannerController::init() {
    return this;
}
