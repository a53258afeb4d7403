/*
 * Supplies a movie manager init that returns the object unchanged.
 */
#include "kaframework/core/ManagerStandIns.h"

MovieMgr* MovieMgr::init() {
    return this;
}
