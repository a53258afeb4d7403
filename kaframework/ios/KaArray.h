#pragma once
// KaArray<T>: a retaining array of KaObjects that may hold empty (null) slots.
// Slots are read straight from `items`; the count is lastIndex + 1. The array owns one count of every occupant.

#include "kaframework/ios/KaObject.h"

#include <cstdlib>
#include <cstring>

template <class T>
class KaArray : public KaObject {
public:
    static KaArray* create() { return autorelease(kaAlloc<KaArray>()->init()); }
    static KaArray* allocAndAutorelease() { return kaAllocAndAutorelease<KaArray>(); }
    static KaArray* arrayWithObjectscount(T** objects, unsigned n) {
        return autorelease(kaAlloc<KaArray>()->initWithObjectscount(objects, n));
    }

    // Capacity 10, grows by 10 extra slots.
    KaArray* init() override {
        initWithCapacity(10);
        growStep = 10;
        return this;
    }
    // Capacity n, grows by exactly the slots needed.
    KaArray* initWithCapacity(int n) {
        std::free(items);
        capacity = n > 0 ? n : 0;
        items = static_cast<T**>(std::calloc(capacity > 0 ? capacity : 1, sizeof(T*)));
        lastIndex = -1;
        nonNullCount = 0;
        growStep = 0;
        return this;
    }
    KaArray* initWithObjectscount(T** objects, unsigned n) {
        init();
        for (unsigned i = 0; i < n; ++i) {
            setObjectAt(objects[i], lastIndex + 1);
        }
        return this;
    }

    void dealloc() override {
        for (int i = 0; i <= lastIndex; ++i) {
            if (T* obj = items[i]) {
                items[i] = nullptr;
                release(obj);
            }
        }
        std::free(items);
        items = nullptr;
        KaObject::dealloc();
    }

    const char* className() const override { return "KaArray<T>"; }

    int count() const { return lastIndex + 1; }
    // Borrowed; null for an empty slot. 0 <= index <= lastIndex.
    T* objectAt(int index) const { return items[index]; }
    T** begin() const { return items; }
    T** end() const { return items + lastIndex + 1; }

    void addObject(T* obj) { setObjectAt(obj, lastIndex + 1); }

    void setObjectAt(T* obj, int index) {
        if (index >= capacity) {
            int newCapacity = index + growStep + 1;
            items = static_cast<T**>(std::realloc(items, sizeof(T*) * newCapacity));
            std::memset(items + capacity, 0, sizeof(T*) * (newCapacity - capacity));
            capacity = newCapacity;
        }
        if (index > lastIndex) {
            lastIndex = index;
        }
        storeAt(index, obj);
    }

    // An existing slot only: never grows, never moves lastIndex.
    void replaceObjectAtIndexWithObject(unsigned index, T* obj) { storeAt(static_cast<int>(index), obj); }

    // Drops the slot's object and closes the gap.
    void removeObjectAtIndex(int index) {
        T* old = items[index];
        std::memmove(items + index, items + index + 1, sizeof(T*) * (lastIndex - index));
        items[lastIndex] = nullptr;
        --lastIndex;
        if (old) {
            --nonNullCount;
            release(old);
        }
    }

    // First occurrence by identity; the index removed or -1.
    int removeObject(KaObject* obj) {
        for (int i = 0; i <= lastIndex; ++i) {
            if (static_cast<KaObject*>(items[i]) == obj) {
                removeObjectAtIndex(i);
                return i;
            }
        }
        return -1;
    }

    void unsetObjectAtIndex(int index) {
        if (T* old = items[index]) {
            items[index] = nullptr;
            --nonNullCount;
            release(old);
        }
    }

    // Empties every slot; the count stays until the caller resets lastIndex (removeAllObjects does both).
    void unsetAll() {
        for (int i = 0; i <= lastIndex; ++i) {
            unsetObjectAtIndex(i);
        }
    }
    void removeAllObjects() {
        unsetAll();
        lastIndex = -1;
    }

    // By the given object's isEquals, so equal texts match.
    bool containsObject(const T* obj) const {
        for (int i = 0; i <= lastIndex; ++i) {
            if (obj->isEquals(items[i])) {
                return true;
            }
        }
        return false;
    }

    T** items = nullptr;
    int capacity = 0;
    int lastIndex = -1;
    int nonNullCount = 0;
    int growStep = 0;

private:
    // The slot is cleared before the old occupant is released, and the new one retained first,
    // so storing the object a slot already holds keeps it alive.
    void storeAt(int index, T* obj) {
        T* old = items[index];
        if (obj) {
            retain(obj);
            ++nonNullCount;
        }
        items[index] = obj;
        if (old) {
            --nonNullCount;
            release(old);
        }
    }
};
