#include "kaframework/ios/KaAutoReleasePool.h"

#include "kaframework/ios/KaObject.h"
#include "kaframework/utility/threadlocal.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// A thread's pending releases, most recent last. The list keeps its room between drains: a frame's worth of
// autoreleased objects costs no allocation of its own after the first frames.
struct Pending {
    std::vector<const KaObject*> objects;
};

// A drain that went past this many entries gives its room back.
constexpr size_t kKeptRoom = 1 << 16;

// Never destroyed: threads (and exit handlers) may still drain after static destructors ran.
utility::threadlocal<Pending>* heads = nullptr;
KaAutoReleasePool* pool = nullptr;
std::once_flag onceFlag;

void drainAtExit() {
    KaAutoReleasePool::instance()->clearPool(true);
    // The key stays: a late static destructor may still autorelease; its cell is simply made again.
    heads->freeCurrent();
}

} // namespace

KaAutoReleasePool* KaAutoReleasePool::instance() {
    std::call_once(onceFlag, [] {
        heads = new utility::threadlocal<Pending>();
        pool = new KaAutoReleasePool();
        std::atexit(drainAtExit);
    });
    return pool;
}

void KaAutoReleasePool::addToAutorelease(const KaObject* obj) {
    instance();
    heads->get().objects.push_back(obj);
}

void KaAutoReleasePool::clearPool(bool doRelease) {
    std::vector<const KaObject*>& objects = heads->get().objects;
    const size_t most = objects.size();
    // The end is read again every round: a dealloc run here may autorelease more objects, which this drain takes
    // too.
    while (!objects.empty()) {
        const KaObject* obj = objects.back();
        objects.pop_back();
        if (doRelease && obj) {
            release(obj);
        }
    }
    if (most > kKeptRoom) {
        objects.shrink_to_fit();
    }
}

int KaAutoReleasePool::pendingCount() {
    return static_cast<int>(heads->get().objects.size());
}
