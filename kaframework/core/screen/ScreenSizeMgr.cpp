/*
 * Turns the window's size in pixels into a uniform scale, a centring offset and a full window size
 * in design units, then keeps registered elements in step with them. The design area has to be set
 * before the pixel size arrives, because the metrics need both. Elements enter the shared,
 * mutex-guarded registry either with flags, which the code applies through an installed accessor,
 * or with a layout callback that runs at once and again on later updates. An update computes the
 * metrics first, then moves edges, applies sizes and scales, and finally runs the callbacks, so
 * callbacks see everything else in place. Detaching removes every trace of an element, and must
 * happen before the element is freed.
 */
#include "kaframework/core/screen/ScreenSizeMgr.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

// Constant-initialised: the drawing state reads them during static initialisation, before launch sets them.
constinit Vector SCREEN_SCALE;
// Half of the window's extra room, in design units: what lies on each side of the centred design
// area.
constinit Vector SCREEN_OFFSET;
constinit Vector FULLSCREEN;
constinit Vector ScreenSizeMgr::PHYSICAL_SCREEN;
constinit Vector ScreenSizeMgr::SCREEN;

namespace {

struct Registry {
    // Recursive: a layout or the element accessor may call back into the registry.
    std::recursive_mutex mutex;
    // Where an edge-anchored element stood before its first shift. Updates start from here, so
    // repeated resizes do not add up.
    std::map<BaseElement*, Vector> recordedPositions;
    // By the order they were given: a layout of a piece runs before those of what was opened over it.
    struct Follower {
        BaseElement* element;
        std::function<void()> layout;
    };
    // Ids only grow and are never reused, so an id that was copied out earlier finds its own
    // follower or none.
    std::map<uint64_t, Follower> followers;
    uint64_t nextFollower = 0;
    std::vector<BaseElement*> lefts, rights, tops, bottoms;
    std::vector<BaseElement*> fullscreenWidth, fullscreenHeight;
    std::vector<BaseElement*> scaleToPhysicalX, scaleToPhysicalY;
    std::vector<BaseElement*> scaleSelfToFullscreenX, scaleSelfToFullscreenY;
    ScreenSizeMgr::ElementAccess* access = nullptr;

    // The four edge lists come first, then six in the same order as kSizeFlags; sizeList depends
    // on that. The pointers aim into this very object, so it must stay where it was built.
    std::vector<BaseElement*>* allLists[10] = {&lefts,
                                               &rights,
                                               &tops,
                                               &bottoms,
                                               &fullscreenWidth,
                                               &fullscreenHeight,
                                               &scaleToPhysicalX,
                                               &scaleToPhysicalY,
                                               &scaleSelfToFullscreenX,
                                               &scaleSelfToFullscreenY};
};

// Never freed: elements destroyed by static destructors at exit still detach themselves.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

constexpr unsigned kCentring = ScreenSizeMgr::HCENTER | ScreenSizeMgr::VCENTER;
constexpr unsigned kEdges = ScreenSizeMgr::LEFT | ScreenSizeMgr::RIGHT | ScreenSizeMgr::TOP | ScreenSizeMgr::BOTTOM;

// The six size and scale flags in the order they apply: sizes before the scales that read them.
constexpr unsigned kSizeFlags[6] = {
    ScreenSizeMgr::FULLSCREEN_WIDTH,           ScreenSizeMgr::FULLSCREEN_HEIGHT,
    ScreenSizeMgr::SCALE_TO_PHYSICAL_X,        ScreenSizeMgr::SCALE_TO_PHYSICAL_Y,
    ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_X, ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_Y};

// Sets one size or scale from the current FULLSCREEN. Scales are assigned, not multiplied in, so
// applying a flag again after a resize does not accumulate.
void applySizeFlag(ScreenSizeMgr::ElementAccess* a, BaseElement* e, unsigned flag) {
    switch (flag) {
    case ScreenSizeMgr::FULLSCREEN_WIDTH:
        a->setWidth(e, FULLSCREEN.x);
        break;
    case ScreenSizeMgr::FULLSCREEN_HEIGHT:
        a->setHeight(e, FULLSCREEN.y);
        break;
    case ScreenSizeMgr::SCALE_TO_PHYSICAL_X:
        if (ScreenSizeMgr::SCREEN.x != 0) {
            a->setScaleX(e, FULLSCREEN.x / ScreenSizeMgr::SCREEN.x);
        }
        break;
    case ScreenSizeMgr::SCALE_TO_PHYSICAL_Y:
        if (ScreenSizeMgr::SCREEN.y != 0) {
            a->setScaleY(e, FULLSCREEN.y / ScreenSizeMgr::SCREEN.y);
        }
        break;
    case ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_X: {
        // A zero-width element would get an infinite scale: it keeps its scale.
        float w = a->getWidth(e);
        if (w != 0) {
            a->setScaleX(e, FULLSCREEN.x / w);
        }
        break;
    }
    case ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_Y: {
        float h = a->getHeight(e);
        if (h != 0) {
            a->setScaleY(e, FULLSCREEN.y / h);
        }
        break;
    }
    default:
        break;
    }
}

// Maps an index into kSizeFlags to its list by skipping the four edge lists: index 2,
// SCALE_TO_PHYSICAL_X, gives allLists[6].
std::vector<BaseElement*>& sizeList(Registry& r, int index) {
    return *r.allLists[4 + index];
}

} // namespace

void ScreenSizeMgr::calculateScreenVariables() {
    const float W = PHYSICAL_SCREEN.x, H = PHYSICAL_SCREEN.y;
    const float w = SCREEN.x, h = SCREEN.y;
    // A zero or negative size would lead to a division by zero below, so all the derived metrics
    // become zero instead; edge shifts are then zero too.
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) {
        KaLog::warning("ScreenSizeMgr: no metrics for a physical %gx%g screen and a %gx%g design area", W, H, w, h);
        SCREEN_SCALE = Vector();
        SCREEN_OFFSET = Vector();
        FULLSCREEN = Vector();
        return;
    }
    // The smaller ratio wins, so the whole design area fits. A 320x480 design on 640x1136 pixels
    // has ratios 2 and about 2.37, so s is 2, the offset is (0, 44) and FULLSCREEN is 320x568.
    const float s = (H / h < W / w) ? H / h : W / w;
    SCREEN_SCALE = Vector(s, s);
    SCREEN_OFFSET = Vector((W / s - w) * 0.5f, (H / s - h) * 0.5f);
    FULLSCREEN = Vector(2 * SCREEN_OFFSET.x + w, 2 * SCREEN_OFFSET.y + h);
}

void ScreenSizeMgr::updatePhysicalScreen(int width, int height) {
    PHYSICAL_SCREEN = Vector(static_cast<float>(width), static_cast<float>(height));
    calculateScreenVariables();

    Registry& r = registry();
    std::unique_lock<std::recursive_mutex> lock(r.mutex);
    ElementAccess* a = r.access;
    // Without an accessor the new metrics stand, but no element is touched and no layout runs.
    if (!a) {
        return;
    }
    // The recorded place, or the element's current one if none was recorded.
    auto recorded = [&](BaseElement* e) {
        auto it = r.recordedPositions.find(e);
        return it != r.recordedPositions.end() ? it->second : a->getPosition(e);
    };
    for (BaseElement* e : r.lefts) {
        a->setX(e, recorded(e).x + ScreenSizeMgr::edgeShift(ScreenSizeMgr::LEFT).x);
    }
    for (BaseElement* e : r.rights) {
        a->setX(e, recorded(e).x + ScreenSizeMgr::edgeShift(ScreenSizeMgr::RIGHT).x);
    }
    for (BaseElement* e : r.tops) {
        a->setY(e, recorded(e).y + ScreenSizeMgr::edgeShift(ScreenSizeMgr::TOP).y);
    }
    for (BaseElement* e : r.bottoms) {
        a->setY(e, recorded(e).y + ScreenSizeMgr::edgeShift(ScreenSizeMgr::BOTTOM).y);
    }
    for (int i = 0; i < 6; ++i) {
        for (BaseElement* e : sizeList(r, i)) {
            applySizeFlag(a, e, kSizeFlags[i]);
        }
    }
    // A layout may free other elements and so drop their layouts: each is looked up again before it runs.
    std::vector<uint64_t> order;
    for (const auto& [id, follower] : r.followers) {
        order.push_back(id);
    }
    // Layouts run without the lock held here, so they are free to attach, follow or detach.
    // Followers added meanwhile are not in the order list; follow() has already run them.
    lock.unlock();
    for (uint64_t id : order) {
        lock.lock();
        auto it = r.followers.find(id);
        // A copy, so a layout that detaches its own element does not destroy the function while it
        // runs.
        std::function<void()> layout = it != r.followers.end() ? it->second.layout : nullptr;
        lock.unlock();
        if (layout) {
            layout();
        }
    }
}

// How far an edge lies from the design area's own edge, in design units. LEFT wins over RIGHT and
// TOP over BOTTOM; an axis without a flag stays 0. With an offset of (0, 44), TOP gives -44 and
// BOTTOM 44.
Vector ScreenSizeMgr::edgeShift(unsigned flags) {
    Vector shift;
    if (flags & LEFT) {
        shift.x = -SCREEN_OFFSET.x;
    } else if (flags & RIGHT) {
        shift.x = SCREEN_OFFSET.x;
    }
    if (flags & TOP) {
        shift.y = -SCREEN_OFFSET.y;
    } else if (flags & BOTTOM) {
        shift.y = SCREEN_OFFSET.y;
    }
    return shift;
}

void ScreenSizeMgr::attach(BaseElement* element, unsigned flags) {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // Either centring flag ends the call, whatever other flags come with it: the design area is
    // already centred, so nothing is registered or moved.
    if (flags & kCentring) {
        return;
    }
    ElementAccess* a = r.access;
    if (!a || !element) {
        KaLog::error("ScreenSizeMgr::attach: %s; element %p not anchored",
                     a ? "no element" : "no element accessor installed", static_cast<void*>(element));
        return;
    }
    if (flags & kEdges) {
        // Must come before the shifts below. An existing record is kept: after a LEFT attach, a
        // later TOP attach would otherwise record the already shifted x.
        r.recordedPositions.try_emplace(element, a->getPosition(element));
    }
    const Vector shift = edgeShift(flags);
    if (flags & LEFT) {
        r.lefts.push_back(element);
        a->setX(element, a->getPosition(element).x + shift.x);
    } else if (flags & RIGHT) {
        r.rights.push_back(element);
        a->setX(element, a->getPosition(element).x + shift.x);
    }
    if (flags & TOP) {
        r.tops.push_back(element);
        a->setY(element, a->getPosition(element).y + shift.y);
    } else if (flags & BOTTOM) {
        r.bottoms.push_back(element);
        a->setY(element, a->getPosition(element).y + shift.y);
    }
    // Table order matters when flags are combined: FULLSCREEN_WIDTH sets the width first, so
    // SCALE_SELF_TO_FULLSCREEN_X then divides by the new width.
    for (int i = 0; i < 6; ++i) {
        if (flags & kSizeFlags[i]) {
            sizeList(r, i).push_back(element);
            applySizeFlag(a, element, kSizeFlags[i]);
        }
    }
}

// The pointer serves only as a key and is not dereferenced, so this works from a destructor, for
// an element never attached and without an accessor.
void ScreenSizeMgr::detach(BaseElement* element) {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.recordedPositions.erase(element);
    for (auto* list : r.allLists) {
        list->erase(std::remove(list->begin(), list->end(), element), list->end());
    }
    std::erase_if(r.followers, [element](const auto& entry) { return entry.second.element == element; });
}

void ScreenSizeMgr::follow(BaseElement* element, std::function<void()> layout) {
    if (!element || !layout) {
        KaLog::error("ScreenSizeMgr::follow: %s; nothing follows the window", element ? "no layout" : "no element");
        return;
    }
    {
        Registry& r = registry();
        std::lock_guard<std::recursive_mutex> lock(r.mutex);
        // Stores a copy, leaving the parameter callable for the first run below, which happens
        // after the lock is released.
        r.followers.emplace(r.nextFollower++, Registry::Follower{element, layout});
    }
    layout();
}

// Only the pointer is kept, so the accessor must outlive its use here. It has to be installed
// before the first attach, which otherwise logs an error and anchors nothing.
void ScreenSizeMgr::setElementAccess(ElementAccess* access) {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.access = access;
}

ScreenSizeMgr::ElementAccess* ScreenSizeMgr::getElementAccess() {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    return r.access;
}

// Counts distinct elements: one attached to LEFT and TOP that also has a layout counts once.
// Sorting brings the duplicates together for unique.
int ScreenSizeMgr::registeredCount() {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    std::vector<BaseElement*> all;
    for (auto* list : r.allLists) {
        all.insert(all.end(), list->begin(), list->end());
    }
    for (const auto& [id, follower] : r.followers) {
        all.push_back(follower.element);
    }
    std::sort(all.begin(), all.end());
    return static_cast<int>(std::unique(all.begin(), all.end()) - all.begin());
}

// Returns metrics and registry to their empty state, the accessor included, so it must be
// installed again before elements can attach. nextFollower keeps counting, which leaves old ids
// unused.
PROCESS_HOOK_RESET(ProcessHook::ScreenMetrics, [] {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    ScreenSizeMgr::PHYSICAL_SCREEN = ScreenSizeMgr::SCREEN = SCREEN_SCALE = SCREEN_OFFSET = FULLSCREEN = Vector();
    r.recordedPositions.clear();
    r.followers.clear();
    for (auto* list : r.allLists) {
        list->clear();
    }
    r.access = nullptr;
})
