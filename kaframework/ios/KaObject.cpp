/*
 * Default behaviour of counted objects: equality and hash go by address, so two instances differ
 * unless a subclass overrides them.
 */
#include "kaframework/ios/KaObject.h"

#include "kaframework/ios/KaLog.h"

#include <cstdint>

void reportReleaseAtZero(const KaObject* obj) {
    KaLog::error("release of a %s whose count is already 0 ignored: it is being destroyed", obj->className());
}

KaObject* KaObject::init() {
    return this;
}

void KaObject::dealloc() {
    // Nothing may touch the object afterwards, so an override calls this last.
    delete this;
}

bool KaObject::isEquals(const KaObject* other) const {
    return this == other;
}

int64_t KaObject::hash() const {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(this));
}

const char* KaObject::className() const {
    return "KaObject";
}
