/*
 * Compares two element trees side by side and supplies small in-memory textures for the tests. A
 * comparison starts at the roots and goes depth first: an element's own values, then its timelines
 * with their tracks and keyframes, then its children. Every test of equality goes through one
 * check function, which keeps the first difference as a path and a message. The walk does not stop
 * there, so each level must cope with missing parts and unequal counts.
 */
#include "tests/kaframework/visual/elements/ElementsTestSupport.h"

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/support/MemoryAtlas.h"

#include <array>
#include <vector>

namespace elementstest {

namespace {

// Gives null names a printable form, so two unnamed elements compare as equal and paths can still
// be built.
std::string text(const KaString* s) {
    return s ? s->getUtf8() : std::string("(null)");
}

// Good for one comparison, since the stored difference is never cleared.
class TreeWalk {
public:
    std::string first;

    // Two null elements count as equal; a single null is a difference and ends this branch. Names
    // are joined into the path, so a report reads like "/root/branch: names differ".
    void element(BaseElement* a, BaseElement* b, const std::string& path) {
        if (!a || !b) {
            check(a == b, path, "one element is missing");
            return;
        }
        const std::string here = path + "/" + text(a->name);
        check(std::string(a->className()) == b->className(), here, "classes differ");
        check(text(a->name) == text(b->name), here, "names differ");
        // The order here fixes the index in the message: value 2 is the width and value 9 the red
        // component. A field added to the list needs the array size raised in all three places.
        auto values = [](BaseElement* e) {
            return std::array<float, 19>{
                e->x,         e->y,       e->width,   e->height,          e->rotation,        e->scaleX,
                e->scaleY,    e->skewX,   e->skewY,   e->color.r,         e->color.g,         e->color.b,
                e->color.a,   e->anchorX, e->anchorY, e->rotationCenterX, e->rotationCenterY, e->translateX,
                e->translateY};
        };
        const std::array<float, 19> fa = values(a);
        const std::array<float, 19> fb = values(b);
        for (size_t i = 0; i < fa.size(); ++i) {
            // Exact equality without a tolerance: both input forms are expected to yield identical
            // floats.
            check(fa[i] == fb[i], here, "transform value " + std::to_string(i) + " differs");
        }
        check(a->anchor == b->anchor && a->parentAnchor == b->parentAnchor, here, "anchors differ");
        check(a->visible == b->visible && a->skipRecursiveTimelines == b->skipRecursiveTimelines, here, "flags differ");
        const std::string kind = a->className();
        // Quad and texture are read through Image, so the class name has to be checked before the
        // cast. Textures are compared by pointer, which means both trees must take them from the
        // same resources.
        if (kind == "Image" || kind == "Animation") {
            auto* ia = static_cast<Image*>(a);
            auto* ib = static_cast<Image*>(b);
            check(ia->quadToDraw == ib->quadToDraw && ia->texture == ib->texture, here, "quads differ");
        }
        check(a->getTimelinesCount() == b->getTimelinesCount(), here, "timeline counts differ");
        // Runs to the shorter count so that no index goes out of range; the missing rest was
        // reported by the count check. Children, keyframes and actions follow the same pattern.
        for (int i = 0; i < a->getTimelinesCount() && i < b->getTimelinesCount(); ++i) {
            timeline(a->getTimeline(i), b->getTimeline(i), a, b, here + "#" + std::to_string(i));
        }
        check(a->childrenCount() == b->childrenCount(), here, "child counts differ");
        for (int i = 0; i < a->childrenCount() && i < b->childrenCount(); ++i) {
            element(a->getChild(i), b->getChild(i), here);
        }
    }

private:
    // Later differences are ignored because they are often consequences of the first.
    void check(bool same, const std::string& path, const std::string& what) {
        if (!same && first.empty()) {
            first = path + ": " + what;
        }
    }

    // The owning elements are handed down because the action targets can be judged only in
    // relation to them. An empty slot is normal for an unused index, so two nulls match.
    void timeline(Timeline* a, Timeline* b, BaseElement* ea, BaseElement* eb, const std::string& path) {
        if (!a || !b) {
            check(a == b, path, "one timeline slot is empty");
            return;
        }
        check(a->loopType == b->loopType && a->frameDuration == b->frameDuration && a->state == b->state &&
                  a->loopsLimit == b->loopsLimit,
              path, "timeline settings differ");
        for (int type = 0; type < TRACKS_COUNT; ++type) {
            Track* ta = a->tracks[type];
            Track* tb = b->tracks[type];
            const std::string here = path + " track " + std::to_string(type);
            if (!ta || !tb) {
                check(ta == tb, here, "one track is missing");
                // Moves on to the next track type rather than leaving, as an element seldom has
                // every track.
                continue;
            }
            check(ta->count() == tb->count() && ta->relative == tb->relative, here, "track sizes differ");
            for (int k = 0; k < ta->count() && k < tb->count(); ++k) {
                keyFrame(ta->keyFrames[k], tb->keyFrames[k], ea, eb, here + " keyframe " + std::to_string(k));
            }
        }
    }

    void keyFrame(const KeyFrame& a, const KeyFrame& b, BaseElement* ea, BaseElement* eb, const std::string& path) {
        check(a.time == b.time && a.transition == b.transition && a.trackType == b.trackType, path,
              "time, easing or type differ");
        for (int i = 0; i < 4; ++i) {
            check(a.value.v[i] == b.value.v[i], path, "values differ");
        }
        // Keyframes without actions have no list on either side; that passes the check and ends
        // the comparison.
        KaArray<Action>* la = a.value.actions;
        KaArray<Action>* lb = b.value.actions;
        if (!la || !lb) {
            check(la == lb, path, "one action list is missing");
            return;
        }
        check(la->count() == lb->count(), path, "action counts differ");
        for (int i = 0; i < la->count() && i < lb->count(); ++i) {
            const ActionData* da = la->objectAt(i)->data;
            const ActionData* db = lb->objectAt(i)->data;
            check(da->type == db->type && da->p1 == db->p1 && da->p2 == db->p2 && da->p3 == db->p3 && da->p4 == db->p4,
                  path, "actions differ");
            // Targets match when both name the owning element, or elements of the same name.
            BaseElement* targetA = la->objectAt(i)->target.get();
            BaseElement* targetB = lb->objectAt(i)->target.get();
            // Targets belong to different trees, so their pointers cannot be compared directly. An
            // action on "self" matches when each side points to its own owner; otherwise the names
            // decide.
            const bool same =
                (targetA == ea && targetB == eb) || (targetA && targetB && text(targetA->name) == text(targetB->name));
            // Two null targets also agree: the name was not found in either tree.
            check(same || (!targetA && !targetB), path, "action targets differ");
        }
    }
};

} // namespace

TestResources::TestResources()
    : brixtest::TestResources([](int resourceId) -> Texture2D* {
          // Id 0 gets the grid as well, for images that name no source.
          if (resourceId == kGridAtlas || resourceId == 0) {
              std::vector<brixtest::AtlasColour> colours;
              for (int i = 0; i < 16; ++i) {
                  // Cell 0 is (0, 255) in red and green and cell 15 is (240, 15), so each cell has
                  // its own colour and both casts stay within a byte.
                  colours.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), 128, 255});
              }
              return brixtest::newGridAtlas(resourceId, 32, 4, colours);
          }
          if (resourceId == kParticleAtlas) {
              return brixtest::newGridAtlas(
                  resourceId, 8, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
          }
          // Null marks the resource as missing, which the tests for absent images depend on.
          return nullptr;
      }) {}

// Returns an empty string for equal trees. With just one root null the path is still empty, and
// the result is ": one element is missing".
std::string compareTrees(BaseElement* a, BaseElement* b) {
    TreeWalk walk;
    walk.element(a, b, "");
    return walk.first;
}

} // namespace elementstest
