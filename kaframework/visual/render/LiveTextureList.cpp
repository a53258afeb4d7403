#include "kaframework/visual/render/LiveTextureList.h"

#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

constexpr double kMicroseconds = 1e6;

// Recursive: a texture's rebind runs under the lock and may create textures of its own. The textures hold the
// links themselves (next, previous), so linking allocates nothing.
struct List {
    std::recursive_mutex mutex;
    Texture2D* head = nullptr;
    Texture2D* tail = nullptr;
    Texture2D* cursor = nullptr;
    int count = 0;
    // The parking queue and its clock: the frame time summed over the passes, in whole microseconds so that
    // the idle time of every texture is exact however long the game has run.
    Texture2D* idleHead = nullptr;
    Texture2D* idleTail = nullptr;
    int64_t clock = 0;
};

// Never destroyed: textures freed by static destructors at exit still unlink themselves.
List& list() {
    static List* l = new List;
    return *l;
}

// One of the two chains threaded through the textures (the live list, the parking queue): its ends and the
// texture fields that hold its links.
using TextureLink = Texture2D* Texture2D::*;
struct TextureChain {
    Texture2D*& head;
    Texture2D*& tail;
    TextureLink next;
    TextureLink previous;
};

void chainAppend(const TextureChain& c, Texture2D* t) {
    t->*c.previous = c.tail;
    t->*c.next = nullptr;
    if (c.tail) {
        c.tail->*c.next = t;
    } else {
        c.head = t;
    }
    c.tail = t;
}

void chainRemove(const TextureChain& c, Texture2D* t) {
    Texture2D* before = t->*c.previous;
    Texture2D* after = t->*c.next;
    if (before) {
        before->*c.next = after;
    } else {
        c.head = after;
    }
    if (after) {
        after->*c.previous = before;
    } else {
        c.tail = before;
    }
    t->*c.next = t->*c.previous = nullptr;
}

TextureChain liveTextureChain(List& l) {
    return {l.head, l.tail, &Texture2D::next, &Texture2D::previous};
}

} // namespace

bool LiveTextureList::waitsUndrawn(const Texture2D* t) {
    return t->linked_ && t->isParkable() && t->pixels && t->ownsPixels && !t->isUploaded();
}

void LiveTextureList::enqueueIdle(Texture2D* t) {
    List& l = list();
    chainAppend({l.idleHead, l.idleTail, &Texture2D::idleNext_, &Texture2D::idlePrevious_}, t);
    t->idleQueued_ = true;
    t->idleSince_ = l.clock;
}

void LiveTextureList::dequeueIdle(Texture2D* t) {
    if (!t->idleQueued_) {
        return;
    }
    List& l = list();
    chainRemove({l.idleHead, l.idleTail, &Texture2D::idleNext_, &Texture2D::idlePrevious_}, t);
    t->idleQueued_ = false;
}

void LiveTextureList::link(Texture2D* texture) {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    if (texture->linked_) {
        return;
    }
    chainAppend(liveTextureChain(l), texture);
    texture->linked_ = true;
    ++l.count;
    reviewParking(texture);
}

void LiveTextureList::unlink(Texture2D* texture) {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    if (!texture->linked_) {
        return;
    }
    if (l.cursor == texture) {
        l.cursor = texture->next;
    }
    dequeueIdle(texture);
    chainRemove(liveTextureChain(l), texture);
    texture->linked_ = false;
    --l.count;
}

bool LiveTextureList::contains(const Texture2D* texture) {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    return texture->linked_;
}

size_t LiveTextureList::parkIdlePixels(float dt, float afterSeconds) {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    // Never backwards: the queue stays in the order of its deadlines.
    l.clock += dt > 0 ? std::llround(double(dt) * kMicroseconds) : 0;
    const int64_t after = std::llround(double(afterSeconds) * kMicroseconds);
    size_t freed = 0;
    while (Texture2D* t = l.idleHead) {
        if (!waitsUndrawn(t)) {
            // A change nobody reported: it waits no more.
            dequeueIdle(t);
            continue;
        }
        if (l.clock - t->idleSince_ <= after) {
            break;
        }
        dequeueIdle(t);
        freed += t->byteSize;
        t->freeOwnedPixels();
        t->parked = true;
    }
    return freed;
}

void LiveTextureList::reviewParking(Texture2D* texture) {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    if (!waitsUndrawn(texture)) {
        dequeueIdle(texture);
    } else if (!texture->idleQueued_) {
        enqueueIdle(texture);
    }
}

int LiveTextureList::count() {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    return l.count;
}

std::vector<Texture2D*> LiveTextureList::textures() {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    std::vector<Texture2D*> all;
    for (Texture2D* t = l.head; t; t = t->next) {
        all.push_back(t);
    }
    return all;
}

void LiveTextureList::markAllNotUploaded() {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    for (Texture2D* t = l.head; t; t = t->next) {
        t->name = kTextureNotUploaded;
        t->dropSlices(false);
        reviewParking(t);
    }
    l.cursor = l.head;
}

bool LiveTextureList::rebindNext() {
    List& l = list();
    // Held through the rebind: a texture being freed elsewhere waits in its unlink until this one is done.
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    Texture2D* t = l.cursor;
    if (!t) {
        return false;
    }
    l.cursor = t->next;
    t->rebind();
    return l.cursor != nullptr;
}
