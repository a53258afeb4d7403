#include "kaframework/visual/render/LiveTextureList.h"

#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <mutex>

namespace {

// Recursive: a texture's rebind runs under the lock and may create textures of its own. The textures hold the
// links themselves (next, previous), so linking allocates nothing.
struct List {
    std::recursive_mutex mutex;
    Texture2D* head = nullptr;
    Texture2D* tail = nullptr;
    Texture2D* cursor = nullptr;
    int count = 0;
};

// Never destroyed: textures freed by static destructors at exit still unlink themselves.
List& list() {
    static List* l = new List;
    return *l;
}

} // namespace

void LiveTextureList::link(Texture2D* texture) {
    List& l = list();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    if (texture->linked_) {
        return;
    }
    texture->previous = l.tail;
    texture->next = nullptr;
    if (l.tail) {
        l.tail->next = texture;
    } else {
        l.head = texture;
    }
    l.tail = texture;
    texture->linked_ = true;
    ++l.count;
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
    if (texture->previous) {
        texture->previous->next = texture->next;
    } else {
        l.head = texture->next;
    }
    if (texture->next) {
        texture->next->previous = texture->previous;
    } else {
        l.tail = texture->previous;
    }
    texture->next = texture->previous = nullptr;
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
    size_t freed = 0;
    for (Texture2D* t = l.head; t; t = t->next) {
        if (!t->parkable || !t->pixels || !t->ownsPixels || t->isUploaded()) {
            t->idleSeconds = 0;
            continue;
        }
        t->idleSeconds += dt;
        if (t->idleSeconds > afterSeconds) {
            freed += t->byteSize;
            t->freeOwnedPixels();
            t->parked = true;
            t->idleSeconds = 0;
        }
    }
    return freed;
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
