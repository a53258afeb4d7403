#include "kaframework/ios/KaObject.h"

#include <cstdint>

KaObject* KaObject::init() {
    return this;
}

void KaObject::dealloc() {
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
