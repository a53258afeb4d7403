/*
 * Makes trimmed copies of a loaded element tree and runs one clip index across their parts. The
 * creators meet in copyKeeping, which copies the root without its children and then clones the
 * top-level parts its predicate accepts. hiddenForGood repeats the hiding condition of
 * playTimeline to tell which parts a scene would hide, so the two must change together. Playing,
 * pausing and stopping hand the index to inherited recursive calls.
 */
#include "kaframework/visual/FlashAnimation.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"

#include <algorithm>
#include <functional>

namespace {

// Without copying a template's timeline into a copy that has not used it yet.
bool hasTimelineAt(const BaseElement* e, int i) {
    return e->holdsTimelineAt(i);
}

// Whether a keyframe of the timeline can make its part visible: keyframes that move or colour it cannot, nor
// actions that only hide it (a clip's marker that the part is not in it).
bool clipMayShowItsPart(const Timeline* t) {
    const Track* track = t->getTrack(TRACK_ACTION);
    if (!track) {
        return false;
    }
    for (const KeyFrame& kf : track->keyFrames) {
        if (!kf.value.actions) {
            continue;
        }
        for (const Action* a : *kf.value.actions) {
            // Errs towards keeping the part: any action except an AC_SV with p2 of 0 counts, so a
            // clip that hides with p2 = 0 and later has an AC_SV with p2 = 1 gives true.
            if (a && a->data && !(a->data->type == AC_SV && a->data->p2 == 0)) {
                return true;
            }
        }
    }
    return false;
}

// Playing `scene` hides the part, and it has no children and no action that could show it again (a copy's
// actions act on their own part only).
bool hiddenForGood(BaseElement* part, int scene) {
    // A list too short for the scene keeps the part, since playTimeline leaves its visibility
    // alone. For scene 3, a part with 3 timelines is kept (3 < 4), while a leaf with 5 and a gap
    // at index 3 goes on to the check of its clips.
    if (part->getChildren()->lastIndex >= 0 || part->getTimelinesCount() < scene + 1 || hasTimelineAt(part, scene)) {
        return false;
    }
    for (int i = 0; i < part->getTimelinesCount(); ++i) {
        if (const Timeline* t = part->getTimeline(i); t && clipMayShowItsPart(t)) {
            return false;
        }
    }
    return true;
}

// A copy of the resource's root with the top-level parts that keep() takes; null when the resource is not loaded.
FlashAnimation* copyKeeping(int resourceId, bool shareActions, const std::function<bool(BaseElement*)>& keep) {
    BaseElement* source = elementTreeOfResource(resourceId);
    if (!source) {
        return nullptr;
    }
    FlashAnimation* copy = FlashAnimation::create();
    source->cloneIvarsFor(copy, false, true, shareActions);
    KaArray<BaseElement>* parts = source->getChildren();
    for (int slot = 0; slot <= parts->lastIndex; ++slot) {
        BaseElement* part = parts->items[slot];
        if (part && keep(part)) {
            copy->addChild(part->clone(true, true, shareActions));
        }
    }
    return copy;
}

} // namespace

FlashAnimation* FlashAnimation::create() {
    return autorelease(kaAlloc<FlashAnimation>()->init());
}

FlashAnimation* FlashAnimation::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    useBatch = false;
    return this;
}

FlashAnimation* FlashAnimation::createWithScenes(int resourceId, bool shareActions, const std::vector<int>& scenes) {
    return copyKeeping(resourceId, shareActions, [&](BaseElement* part) {
        // One matching scene is enough, judged by the part's own timelines; an empty list matches
        // nothing and gives the bare root.
        return std::any_of(scenes.begin(), scenes.end(), [&](int scene) { return hasTimelineAt(part, scene); });
    });
}

FlashAnimation* FlashAnimation::createWithScenes(int resourceId, int scene) {
    return createWithScenes(resourceId, true, std::vector<int>{scene});
}

FlashAnimation* FlashAnimation::createWithScenes(int resourceId, int scene1, int scene2) {
    return createWithScenes(resourceId, true, std::vector<int>{scene1, scene2});
}

FlashAnimation* FlashAnimation::createWithScenes(int resourceId, int scene1, int scene2, int scene3) {
    return createWithScenes(resourceId, true, std::vector<int>{scene1, scene2, scene3});
}

FlashAnimation* FlashAnimation::createForScene(int resourceId, int scene) {
    return copyKeeping(resourceId, true, [&](BaseElement* part) { return !hiddenForGood(part, scene); });
}

void FlashAnimation::playTimeline(int i) {
    // Hiding comes before playing, so that actions of the clip can still show a part. For i = 2, a
    // part with two timelines keeps its visibility and one with three and a gap at 2 is hidden.
    for (int slot = 0; slot <= children->lastIndex; ++slot) {
        BaseElement* part = children->items[slot];
        if (part && part->getTimelinesCount() >= i + 1 && !hasTimelineAt(part, i)) {
            part->visible = false;
        }
    }
    playTimelineRecursively(i);
}

void FlashAnimation::pauseTimeline(int i) {
    pauseTimelineRecursively(i);
}

void FlashAnimation::stopTimeline(int i) {
    stopTimelineRecursively(i);
}

void FlashAnimation::setTimelineLoopType(int i, TimeLineLoopType loopType) {
    setTimelineLoopTypeRecursively(i, loopType);
}

void FlashAnimation::setDelegate(TimelineDelegate* d) {
    for (Timeline* t : *getTimelines()) {
        if (t) {
            t->delegate = d;
        }
    }
}

void FlashAnimation::setToInitialStateOfTimeline(int i) {
    stopAllTimelines();
    // Playing is also what hides the parts missing from the clip, so the stop has to come after
    // it.
    playTimeline(i);
    stopTimeline(i);
}

void FlashAnimation::setResourceForPartNamed(KaString* partName, int a, int b) {
    BaseElement* part = getChildWithName(partName);
    if (!part) {
        return;
    }
    BaseElement* owner = part->parent;
    int slot = -1;
    if (owner) {
        KaArray<BaseElement>* siblings = owner->getChildren();
        for (int i = 0; i <= siblings->lastIndex; ++i) {
            if (siblings->items[i] == part) {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) {
        KaLog::error("FlashAnimation::setResourceForPartNamed: the part is not in its parent's children");
        return;
    }
    // The id is joined from two halves: a = 5 << 16 and b = 3 give 327683, quad 3 of resource 5.
    // Overlapping bits would merge into another id. If no image can be made, the old part stays in
    // place.
    Image* image = Image::createWithQuad(a | b);
    if (!image) {
        return;
    }
    part->cloneIvarsFor(image, true, true, false);
    // Writing the slot directly means setting the parent links by hand. The old part loses its
    // link first, in case another owner keeps it alive after the slot lets go.
    image->parent = owner;
    part->parent = nullptr;
    // The old part is released by its slot.
    owner->getChildren()->setObjectAt(image, slot);
}

BaseElement* FlashAnimation::clone(bool children, bool timelines, bool shareActions) {
    FlashAnimation* copy = create();
    cloneIvarsFor(copy, children, timelines, shareActions);
    return copy;
}

void FlashAnimation::draw() {
    // The flag is read again after the base draw to close the batch, so it must not change in
    // between.
    if (useBatch) {
        startBatchSingleTextureDrawing();
    }
    BaseElement::draw();
    if (useBatch) {
        finishBatchSingleTextureDrawing();
    }
}
