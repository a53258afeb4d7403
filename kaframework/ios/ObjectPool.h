#pragma once
// pooling::pool: recycles short-lived objects of one type so that a steady stream of them stops allocating.
// Objects made once are handed out again last in, first out; at most maxFree wait for reuse, the rest are
// destroyed when given back. Destroying the pool destroys every object it made, taken ones included.
// Main thread only.
//
// The creation policy makes and destroys objects: kaf_new makes engine objects on the heap; in_arena<T, N>
// constructs them in a fixed block of N slots inside the pool (none once the block is used up).
// The ownership policy says whether a given-back object must be one of the pool's; tolerant never checks.

#include "kaframework/ios/KaObject.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

namespace pooling {

namespace born_and_die {

// Engine objects: allocated with count 1 and not initialised (the taker initialises); released when destroyed.
struct kaf_new {
    template <class T>
    T* make() {
        return kaAlloc<T>();
    }
    template <class T>
    void destroy(T* object) {
        release(object);
    }
};

// Plain objects of type T built in place in the pool's own block of N slots; a slot is never reused once its
// object is destroyed.
template <class T, size_t N>
struct in_arena {
    template <class U>
    U* make() {
        static_assert(std::is_same_v<U, T>, "an arena holds one type");
        if (used_ == N) {
            return nullptr;
        }
        return new (storage_ + sizeof(T) * used_++) T();
    }
    template <class U>
    void destroy(U* object) {
        object->~U();
    }

    alignas(T) unsigned char storage_[sizeof(T) * N];
    size_t used_ = 0;
};

} // namespace born_and_die

namespace one_of_us {

struct tolerant {
    template <class T>
    static bool accepts(const std::vector<T*>&, T*) {
        return true;
    }
};

} // namespace one_of_us

template <class T, class CreationPolicy, class OwnershipPolicy>
class pool {
public:
    explicit pool(uint64_t maxFree) : maxFree_(maxFree) {}
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;
    ~pool() {
        for (T* object : all_) {
            policy_.template destroy<T>(object);
        }
    }

    // The most recently given-back object, else a new one; null when the policy can make no more.
    T* take() {
        if (!free_.empty()) {
            T* object = free_.back();
            free_.pop_back();
            return object;
        }
        T* object = policy_.template make<T>();
        if (object) {
            all_.push_back(object);
        }
        return object;
    }

    void giveBack(T* object) {
        if (!object || !OwnershipPolicy::accepts(all_, object)) {
            return;
        }
        if (free_.size() < maxFree_) {
            free_.push_back(object);
            return;
        }
        std::erase(all_, object);
        policy_.template destroy<T>(object);
    }

    size_t madeCount() const { return all_.size(); }
    size_t freeCount() const { return free_.size(); }

private:
    CreationPolicy policy_;
    uint64_t maxFree_;
    std::vector<T*> all_;
    std::vector<T*> free_;
};

} // namespace pooling
