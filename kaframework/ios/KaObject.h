#pragma once
// KaObject: the counted root of every engine and game object.
// Built in two phases (allocation, then an initialiser); destroyed by the virtual dealloc when its count reaches 0.
// Ownership follows the operation names: create.../...With...(argument factories)/allocAndAutorelease return
// autoreleased objects, new... returns owned ones, init... completes the object it is called on. The whole rule,
// weak links included, is docs/ownership.md.

#include <cstdint>

// What value conversions dispatch on: a KaObject's `valueTag` (a texture keeps its resource id there instead).
enum KaValueTag : int32_t {
    VALUE_TAG_INTEGER = 0,
    VALUE_TAG_DOUBLE = 1,
    VALUE_TAG_STRING = 2,
};

class KaObject {
public:
    KaObject() = default;
    KaObject(const KaObject&) = delete;
    KaObject& operator=(const KaObject&) = delete;

    virtual ~KaObject() = default;
    // Completes the object; overriding initialisers return the object or null on failure.
    virtual KaObject* init();
    // Releases what the object holds (in overrides), then destroys and frees it.
    virtual void dealloc();
    virtual bool isEquals(const KaObject* other) const;
    virtual int64_t hash() const;
    virtual const char* className() const;

    // Plain count: an object is retained and released by one thread at a time.
    mutable uint32_t retainCount = 1;
    // A KaValueTag (what value conversions dispatch on), or what a subclass keeps in its place.
    int32_t valueTag = VALUE_TAG_INTEGER;
};

inline void retain(const KaObject* obj) {
    ++obj->retainCount;
}

// Logs a release of an object whose count is already 0.
void reportReleaseAtZero(const KaObject* obj);

// At count 0 the object is already being deallocated (a cycle released it again from its own dealloc): releasing
// it again would destroy it twice. The mistake is logged and the release does nothing.
inline void release(const KaObject* obj) {
    if (obj->retainCount == 0) {
        reportReleaseAtZero(obj);
        return;
    }
    if (--obj->retainCount == 0) {
        const_cast<KaObject*>(obj)->dealloc();
    }
}

// Releases through a holder field and leaves the field null (cleared first, so a re-entrant dealloc sees null).
template <class T>
inline void releaseAndNull(T*& field) {
    T* obj = field;
    field = nullptr;
    if (obj) {
        release(obj);
    }
}

// Stores obj into a retaining field: the new object is retained before the old one is released,
// so storing the object the field already holds never frees it.
template <class T, class U>
inline void retainInto(T*& field, U* obj) {
    if (obj) {
        retain(obj);
    }
    T* old = field;
    field = obj;
    if (old) {
        release(old);
    }
}

// Zeroed storage with the virtual table set, count 1 and value tag 0: not initialised.
template <class T>
inline T* kaAlloc() {
    return new T();
}

// Hands obj to the calling thread's autorelease pool and returns it; null (a failed initialiser) leaves nothing.
template <class T>
T* autorelease(T* obj);

// allocAndAutorelease for any class: storage as kaAlloc gives it, pending one release at the next drain.
template <class T>
inline T* kaAllocAndAutorelease() {
    return autorelease(kaAlloc<T>());
}

#include "kaframework/ios/KaAutoReleasePool.h"

template <class T>
inline T* autorelease(T* obj) {
    if (obj) {
        KaAutoReleasePool::addToAutorelease(obj);
    }
    return obj;
}
