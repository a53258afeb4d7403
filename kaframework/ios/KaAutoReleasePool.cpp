#include "kaframework/ios/KaAutoReleasePool.h"

#include "kaframework/ios/KaObject.h"
#include "kaframework/utility/threadlocal.h"

#include <cstdlib>
#include <mutex>

namespace {

// Never destroyed: threads (and exit handlers) may still drain after static destructors ran.
utility::threadlocal<KaAutoReleasePool::Node*>* heads = nullptr;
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
        heads = new utility::threadlocal<Node*>();
        pool = new KaAutoReleasePool();
        std::atexit(drainAtExit);
    });
    return pool;
}

void KaAutoReleasePool::addToAutorelease(const KaObject* obj) {
    Node** head = instance()->getRootNodePtr();
    *head = new Node{obj, *head};
}

void KaAutoReleasePool::clearPool(bool doRelease) {
    Node** head = getRootNodePtr();
    // The head is re-read every round: a dealloc run here may autorelease more objects, which this drain takes too.
    while (*head) {
        Node* node = *head;
        *head = node->next;
        const KaObject* obj = node->object;
        delete node;
        if (doRelease && obj) {
            release(obj);
        }
    }
}

KaAutoReleasePool::Node** KaAutoReleasePool::getRootNodePtr() {
    return heads->cell();
}

int KaAutoReleasePool::pendingCount() {
    int n = 0;
    for (Node* node = *getRootNodePtr(); node; node = node->next) {
        ++n;
    }
    return n;
}
