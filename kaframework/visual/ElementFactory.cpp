/*
 * Builds element trees from an XML node tree or from a serialized message with the same recursion:
 * make the element, set its own fields, then attach its timelines and children. An XML action can
 * name a target that is not built yet, so postLinks collects the addresses of such targets and
 * generateElement fills them in once the whole tree exists. Serialized actions act on the element
 * that owns the timeline and need no links. Both forms group actions through ActionGrouper and
 * check timeline indices in addTimelineAt. A node whose element can't be made is left out together
 * with everything below it.
 */
#include "kaframework/visual/ElementFactory.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/Animation.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementDescription.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"
#include "proto/ElementSerialization.pb.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

namespace desc = ElementDescription;

namespace {

// The maker sits in a function-local static, which is constructed at its first use, so installing
// one during static initialization does not depend on the order of source files.
ElementFactory::TextElementMaker& textElementMaker() {
    static ElementFactory::TextElementMaker maker;
    return maker;
}

// The serialized keyframes index this table by their action kind.
static_assert(static_cast<int>(std::size(desc::kSerializedActionCodes)) ==
              ElementSerialization::Timeline::KeyFrame::ActionKind_ARRAYSIZE);

// Track tags of a "Timeline" node, in the order their tracks are built.
struct TrackTag {
    const char* tag;
    TrackType type;
};
constexpr TrackTag kTrackTags[] = {{"Pos", TRACK_POSITION}, {"Scale", TRACK_SCALE}, {"Rotation", TRACK_ROTATION},
                                   {"Color", TRACK_COLOR},  {"Skew", TRACK_SKEW},   {"Action", TRACK_ACTION}};

bool isTimelineIdAccepted(int id, const char* form) {
    if (id > ElementFactory::kMaxTimelineId) {
        KaLog::error("ElementFactory: timeline index %d of the %s form is above %d, timeline left out", id, form,
                     ElementFactory::kMaxTimelineId);
        return false;
    }
    return true;
}

// Adds the timeline (or an empty slot for null) unless its index is out of range.
void addTimelineAt(BaseElement* element, Timeline* timeline, int id, const char* form) {
    if (isTimelineIdAccepted(id, form)) {
        element->addTimelinewithID(timeline, id);
    }
}

// Action keyframes collect actions into lists: an action with a time above 0 opens a new list at that time, one
// with time 0 joins the list before it, and the first list always starts at the timeline's start.
class ActionGrouper {
public:
    explicit ActionGrouper(Timeline* timeline) : timeline_(timeline) {}

    Action* add(BaseElement* target, uint8_t code, float p1, float p2, float time) {
        // Actions a, b, c, d, e with times 0, 0, 0.5, 0, 0.3 give the lists {a, b} at 0, {c, d} at
        // 0.5 and {e} at 0.3. The old list is flushed before pendingTime_ changes, since flush
        // uses it as the keyframe's time.
        if (time > 0 && pending_ && pending_->count() > 0) {
            flush();
            pendingTime_ = time;
        }
        // A list opened after a flush from outside keeps the pendingTime_ left by the previous
        // one, as only the branch above changes it.
        if (!pending_) {
            pending_ = KaArray<Action>::create();
        }
        Action* action = createAction(target, static_cast<BaseAction>(code), p1, p2, 0, 0);
        pending_->addObject(action);
        // Handed back so that the caller can note the address of its target for linking later.
        return action;
    }
    // The collected list becomes a keyframe at the pending time (also when that time is 0, so that a single
    // group is not lost).
    void flush() {
        // Tracks of other types never fill a list, so flushing after them adds no keyframe.
        if (pending_ && pending_->count() > 0) {
            timeline_->addKeyFrame(KeyFrame::makeActions(pending_, pendingTime_));
        }
        pending_ = nullptr;
    }

private:
    Timeline* timeline_;
    KaArray<Action>* pending_ = nullptr; // autoreleased; the track retains it once it is a keyframe
    float pendingTime_ = 0;
};

// Without a "src" attribute the text is empty, which reads as resource 0.
Texture2D* textureOfSource(XMLNode* node) {
    return textureOfResource(desc::readInt(desc::attribute(node, "src")));
}

template <class T>
T* makeOnTexture(XMLNode* node) {
    Texture2D* t = textureOfSource(node);
    T* element = t ? T::create(t) : nullptr;
    bool hasQuad = false;
    std::string quad = desc::attribute(node, "quadToDraw", &hasQuad);
    // Presence is tested because a missing attribute would read as 0 and select quad 0; without it
    // the element keeps the quad state that create gave it.
    if (element && hasQuad) {
        element->setDrawQuad(desc::readInt(quad));
    }
    return element;
}

// Null means the node is left out. Attributes and children are handled by the caller, so a new tag
// needs only its element made here, plus setters for attributes of its own.
BaseElement* makeElementOfTag(XMLNode* node, const std::string& tag) {
    if (tag == "BaseElement") {
        return BaseElement::create();
    }
    if (tag == "Image") {
        return makeOnTexture<Image>(node);
    }
    if (tag == "Animation") {
        return makeOnTexture<Animation>(node);
    }
    if (tag == "FlashAnimation") {
        return FlashAnimation::create();
    }
    if (tag == "Text") {
        if (!textElementMaker()) {
            KaLog::error("ElementFactory: no text element maker is installed, \"Text\" node left out");
            return nullptr;
        }
        return textElementMaker()(node);
    }
    KaLog::warning("ElementFactory: unknown element tag \"%s\", node left out", tag.c_str());
    return nullptr;
}

// Only numbers count: "1" is true, while "true" has no leading digits, reads as 0 and is false.
bool nonZero(const std::string& v) {
    return desc::readInt(v) != 0;
}

using AttributeSetter = void (*)(BaseElement*, const std::string&);

// The table is built once, and its keys are views of string literals, which live as long as the
// program. Setters run in document order, so a later attribute wins: Scale="2" followed by
// scaleX="3" gives 3 and 2, the other order gives 2 and 2. width and height are read as whole
// numbers, so "10.7" becomes 10.
const std::unordered_map<std::string_view, AttributeSetter>& attributeSetters() {
    static const std::unordered_map<std::string_view, AttributeSetter> setters = {
        {"name", [](BaseElement* e, const std::string& v) { e->setName(KaString::createWithUtf8(v.c_str())); }},
        {"Color",
         [](BaseElement* e, const std::string& v) {
             // Missing components become 0, the fourth one included: "1,0.5" gives (1, 0.5, 0, 0).
             std::vector<std::string_view> c = desc::split(v, ',');
             auto at = [&c](size_t i) { return i < c.size() ? desc::readFloat(c[i]) : 0.0f; };
             e->color = RGBAColor(at(0), at(1), at(2), at(3));
         }},
        {"x", [](BaseElement* e, const std::string& v) { e->x = desc::readFloat(v); }},
        {"y", [](BaseElement* e, const std::string& v) { e->y = desc::readFloat(v); }},
        {"scaleX", [](BaseElement* e, const std::string& v) { e->scaleX = desc::readFloat(v); }},
        {"scaleY", [](BaseElement* e, const std::string& v) { e->scaleY = desc::readFloat(v); }},
        {"Scale", [](BaseElement* e, const std::string& v) { e->scaleX = e->scaleY = desc::readFloat(v); }},
        {"Rotation", [](BaseElement* e, const std::string& v) { e->rotation = desc::readFloat(v); }},
        {"rotationCenterX", [](BaseElement* e, const std::string& v) { e->rotationCenterX = desc::readFloat(v); }},
        {"rotationCenterY", [](BaseElement* e, const std::string& v) { e->rotationCenterY = desc::readFloat(v); }},
        {"translateX", [](BaseElement* e, const std::string& v) { e->translateX = desc::readFloat(v); }},
        {"translateY", [](BaseElement* e, const std::string& v) { e->translateY = desc::readFloat(v); }},
        {"visible", [](BaseElement* e, const std::string& v) { e->visible = nonZero(v); }},
        {"updateable", [](BaseElement* e, const std::string& v) { e->updateable = nonZero(v); }},
        {"touchable",
         [](BaseElement* e, const std::string& v) {
             // Changes the touchable bit alone: flags 5 (touchable and own handlers) become 4 for
             // "0", and the own handlers stay.
             e->touchFlags =
                 nonZero(v) ? (e->touchFlags | TOUCH_FLAG_TOUCHABLE) : (e->touchFlags & ~TOUCH_FLAG_TOUCHABLE);
         }},
        {"passTransformationsToChildren",
         [](BaseElement* e, const std::string& v) { e->passTransformationsToChildren = nonZero(v); }},
        {"passColorToChildren", [](BaseElement* e, const std::string& v) { e->passColorToChildren = nonZero(v); }},
        {"passTouchEventsToAllChildren",
         [](BaseElement* e, const std::string& v) { e->passTouchEventsToAllChildren = nonZero(v); }},
        {"width", [](BaseElement* e, const std::string& v) { e->width = static_cast<float>(desc::readInt(v)); }},
        {"height", [](BaseElement* e, const std::string& v) { e->height = static_cast<float>(desc::readInt(v)); }},
        {"anchorX", [](BaseElement* e, const std::string& v) { e->anchorX = desc::readFloat(v); }},
        {"anchorY", [](BaseElement* e, const std::string& v) { e->anchorY = desc::readFloat(v); }},
        {"anchor",
         [](BaseElement* e, const std::string& v) {
             e->anchor = BaseElement::parseAlignmentString(KaString::createWithUtf8(v.c_str()));
         }},
        {"parentAnchor",
         [](BaseElement* e, const std::string& v) {
             e->parentAnchor = BaseElement::parseAlignmentString(KaString::createWithUtf8(v.c_str()));
         }},
    };
    return setters;
}

// The hiding timelines of "EmptyTimelines": one AC_SV 0 keyframe at time 0 each.
void addHidingTimelines(XMLNode* node, BaseElement* element) {
    // The items are views into this string, so it needs a name that lives through the loop; a
    // temporary passed straight to split would be gone before the first item is read.
    std::string list = desc::text(node);
    for (std::string_view item : desc::split(list, ';')) {
        // A trailing ";" leaves an empty item, which names no index.
        if (desc::trim(item).empty()) {
            continue;
        }
        // For "3;5;" this runs twice and fills the indices 3 and 5. The action's target is the
        // element itself, so no link is needed.
        Timeline* t = Timeline::createWithMaxKeyFrames(1);
        t->addKeyFrame(makeSingleAction(element, AC_SV, 0, 0, 0));
        addTimelineAt(element, t, desc::readInt(item), "XML");
    }
}

// The frames of a "Sequence" node: one draw-quad keyframe per item.
void addSequenceKeyFrames(XMLNode* node, Timeline* t, BaseElement* element) {
    const float delay = desc::readFloat(desc::attribute(node, "delay"));
    std::string list = desc::text(node);
    KaArray<Action>* last = nullptr;
    float lastTime = 0;
    bool first = true;
    for (std::string_view raw : desc::split(list, ',')) {
        std::string_view item = desc::trim(raw);
        if (item.empty()) {
            continue;
        }
        // A ping-pong sequence shows its first frame at once, while the other loop types wait for
        // the delay first. A number after "@" still replaces either value.
        float time = (first && t->loopType == TIMELINE_PING_PONG) ? 0.0f : delay;
        first = false;
        KaArray<Action>* actions = KaArray<Action>::create();
        size_t at = item.find('@');
        if (at != std::string_view::npos) {
            // The mark is either "p", which adds a pause and keeps the time chosen above, or a
            // number, which becomes this frame's own time.
            std::string_view mark = desc::trim(item.substr(at + 1));
            if (mark == "p") {
                actions->addObject(createAction(element, AC_PAT, 0, 0, 0, 0));
            } else {
                time = desc::readFloat(mark);
            }
            // The mark is dropped so that only the quad number is left.
            item = item.substr(0, at);
        }
        // The number travels as two 16-bit halves because action parameters are floats, which hold
        // whole numbers exactly only up to 2^24. For example, 70000 becomes 1 and 4464.
        const unsigned q = static_cast<unsigned>(desc::readInt(item));
        actions->addObject(
            createAction(element, AC_SDQ, static_cast<float>(q >> 16), static_cast<float>(q & 0xFFFF), 0, 0));
        t->addKeyFrame(KeyFrame::makeActions(actions, time));
        last = actions;
        lastTime = time;
    }
    // A replaying sequence holds its last frame for the frame's full time before it starts over.
    if (last && t->loopType == TIMELINE_REPLAY) {
        t->addKeyFrame(KeyFrame::makeActions(last, lastTime));
    }
}

} // namespace

// ---- PostLinkData ----

PostLinkData* PostLinkData::initWithAddressandName(utility::weak<BaseElement>* a, KaString* n) {
    // The address is a plain pointer into an action and keeps nothing alive, so the action must
    // still exist when the link is filled in. The name is retained here and released in dealloc.
    address = a;
    retainInto(name, n);
    return this;
}

void PostLinkData::dealloc() {
    releaseAndNull(name);
    KaObject::dealloc();
}

// ---- ElementFactory ----

ElementFactory* ElementFactory::create() {
    return autorelease(kaAlloc<ElementFactory>()->init());
}

ElementFactory* ElementFactory::init() {
    // Releasing first lets init run again on the same object without leaking the earlier array.
    releaseAndNull(postLinks);
    postLinks = kaAlloc<KaArray<PostLinkData>>()->initWithCapacity(10);
    postLinks->growStep = 10;
    return this;
}

void ElementFactory::dealloc() {
    releaseAndNull(postLinks);
    KaObject::dealloc();
}

// Passing null uninstalls the maker; "Text" nodes are then reported and left out.
void ElementFactory::setTextElementMaker(TextElementMaker maker) {
    textElementMaker() = std::move(maker);
}

// Must not be called again on the same factory while a tree is being built, for instance from a
// text element maker, because it empties the postLinks that the outer call is still filling.
BaseElement* ElementFactory::generateElement(XMLNode* root) {
    postLinks->removeAllObjects();
    if (!root) {
        KaLog::error("ElementFactory: no XML root node to build from");
        return nullptr;
    }
    BaseElement* tree = generateElementsRecursively(root);
    if (tree) {
        // Linking waits for the whole tree because an action may name an element that comes later
        // in the document or in another branch. An unknown name costs a warning, and the tree is
        // still returned.
        for (PostLinkData* link : *postLinks) {
            *link->address = tree->getChildWithName(link->name);
            if (!link->address->get()) {
                KaLog::warning("ElementFactory: no element \"%s\" below the root for an action target",
                               link->name->getUtf8().c_str());
            }
        }
    }
    // The addresses point into this tree's actions: none may outlive the call.
    postLinks->removeAllObjects();
    return tree;
}

// Timeline, Sequence and EmptyTimelines children configure this element; a child with another tag
// is taken for an element. The root passes through the same steps as its descendants.
BaseElement* ElementFactory::generateElementsRecursively(XMLNode* node) {
    const std::string tag = desc::tagName(node);
    BaseElement* element = makeElementOfTag(node, tag);
    if (!element) {
        return nullptr;
    }
    // Comes before the children and timelines, so these are attached to an element that already
    // has its name and size.
    setBasicParamsforElement(node, element);
    for (XMLNode* child : *node->children()) {
        if (!child) {
            continue;
        }
        const std::string childTag = desc::tagName(child);
        if (childTag == "Timeline" || childTag == "Sequence") {
            Timeline* t = newTimelineforElement(child, element);
            addTimelineAt(element, t, desc::readInt(desc::attribute(child, "ID")), "XML");
            // newTimelineforElement hands over a reference of its own, which is given up here
            // whether or not the index was accepted.
            release(t);
        } else if (childTag == "EmptyTimelines") {
            addHidingTimelines(child, element);
        } else if (BaseElement* sub = generateElementsRecursively(child)) {
            sub->skipRecursiveTimelines = false;
            element->addChild(sub);
        }
    }
    // Runs after the loop, when the timelines and children are in place. The cast holds because
    // makeElementOfTag makes a FlashAnimation for this tag.
    if (tag == "FlashAnimation") {
        static_cast<FlashAnimation*>(element)->setToInitialStateOfTimeline(0);
    }
    return element;
}

void ElementFactory::setBasicParamsforElement(XMLNode* node, BaseElement* element) {
    const auto& setters = attributeSetters();
    desc::forEachAttribute(node, [&](const std::string& name, const std::string& value) {
        // Names without a setter are passed over silently. That includes "src" and "quadToDraw",
        // which makeOnTexture has already read.
        auto it = setters.find(name);
        if (it != setters.end()) {
            it->second(element, value);
        }
    });
}

// The caller owns the returned timeline and must release it.
Timeline* ElementFactory::newTimelineforElement(XMLNode* node, BaseElement* element) {
    bool hasMax = false;
    std::string maxText = desc::attribute(node, "maxKeyFrames", &hasMax);
    int maxKeyFrames = hasMax ? desc::readInt(maxText) : 20;
    // The number comes from the document and sizes a reservation, so it is held between 0 and
    // kMaxReservedKeyFrames: -5 becomes 0 with a warning, and a missing attribute gives 20.
    if (maxKeyFrames < 0 || maxKeyFrames > kMaxReservedKeyFrames) {
        KaLog::warning("ElementFactory: maxKeyFrames %d cut to %d", maxKeyFrames,
                       std::clamp(maxKeyFrames, 0, kMaxReservedKeyFrames));
        maxKeyFrames = std::clamp(maxKeyFrames, 0, kMaxReservedKeyFrames);
    }
    Timeline* t = kaAlloc<Timeline>()->initWithMaxKeyFramesOnTrack(maxKeyFrames);
    // Must be set before the keyframes are added, because addSequenceKeyFrames reads loopType. A
    // missing "loop" reads as 0, TIMELINE_NO_LOOP.
    t->loopType = static_cast<uint8_t>(desc::readInt(desc::attribute(node, "loop")));
    t->state = TIMELINE_STOPPED;
    t->loopsLimit = -1;

    // A Sequence keeps its frames in its own text and has no track nodes to look for.
    if (desc::tagName(node) == "Sequence") {
        addSequenceKeyFrames(node, t, element);
        return t;
    }
    // Walking the table instead of the children makes the order of the tracks independent of the
    // document and uses one node for each tag.
    for (const TrackTag& track : kTrackTags) {
        if (XMLNode* trackNode = node->findChildWithTagNameRecursively(KaString::createWithAscii(track.tag), false)) {
            createKeyFrameforTimelineofTypeElement(trackNode, t, track.type, element);
        }
    }
    return t;
}

void ElementFactory::createKeyFrameforTimelineofTypeElement(XMLNode* trackNode, Timeline* t, TrackType type,
                                                            BaseElement* element) {
    // The items of parseTrackText point into this string, so it has to stay alive until the loop
    // ends.
    const std::string trackText = desc::text(trackNode);
    // New for each track node, so its pending time starts at 0. Only action items fill it.
    ActionGrouper actions(t);
    for (const desc::TrackItem& item : desc::parseTrackText(trackText)) {
        const uint8_t easing = static_cast<uint8_t>(item.easing);
        switch (type) {
        case TRACK_POSITION:
            t->addKeyFrame(KeyFrame::makePos(desc::itemFloat(item, 0), desc::itemFloat(item, 1), easing, item.time));
            break;
        case TRACK_SCALE:
            t->addKeyFrame(KeyFrame::makeScale(desc::itemFloat(item, 0), desc::itemFloat(item, 1), easing, item.time));
            break;
        case TRACK_ROTATION:
            t->addKeyFrame(KeyFrame::makeRotation(desc::itemFloat(item, 0), easing, item.time));
            break;
        case TRACK_COLOR:
            t->addKeyFrame(KeyFrame::makeColor(RGBAColor(desc::itemFloat(item, 0), desc::itemFloat(item, 1),
                                                         desc::itemFloat(item, 2), desc::itemFloat(item, 3)),
                                               easing, item.time));
            break;
        case TRACK_SKEW:
            t->addKeyFrame(KeyFrame::makeSkew(desc::itemFloat(item, 0), desc::itemFloat(item, 1), easing, item.time));
            break;
        case TRACK_ACTION: {
            // An action item lists the action, target, p1 and p2: "AC_SV,door,0,1" sets visible on
            // the element named "door", since p2 is 1. "self" takes the timeline's owner directly.
            const std::string_view target = desc::itemText(item, 1);
            const bool self = target == desc::kSelfTarget;
            Action* action = actions.add(self ? element : nullptr, desc::actionCodeOfName(desc::itemText(item, 0)),
                                         desc::itemFloat(item, 2), desc::itemFloat(item, 3), item.time);
            if (!self) {
                // The view is a slice of a longer text and has no terminating zero of its own, so
                // the length is passed along.
                KaString* name = KaString::createWithUtf8(target.data(), static_cast<int>(target.size()));
                // The action was created with a null target; this link lets generateElement fill
                // it in by name.
                postLinks->addObject(
                    kaAllocAndAutorelease<PostLinkData>()->initWithAddressandName(&action->target, name));
            }
            break;
        }
        default:
            break;
        }
    }
    // The last group has no later action to close it and would be lost without this call.
    actions.flush();
    bool hasRelative = false;
    std::string relative = desc::attribute(trackNode, "relative", &hasRelative);
    if (hasRelative) {
        // The track is looked up after its keyframes were added, and a null result is skipped.
        // Without the attribute the track keeps its own setting.
        if (Track* track = t->getTrack(type)) {
            track->relative = desc::readInt(relative) != 0;
        }
    }
}

// ---- the serialized form ----

BaseElement* ElementFactory::generateElement(KaData* data) {
    std::string problem;
    BaseElement* tree = generateElementQuietly(data, problem);
    // A problem does not always mean failure: with a tree it is a warning, without one an error. A
    // null tree can also come with no problem text, when the root is an image whose texture is not
    // available.
    if (!problem.empty()) {
        if (tree) {
            KaLog::warning("ElementFactory: %s", problem.c_str());
        } else {
            KaLog::error("ElementFactory: %s", problem.c_str());
        }
    }
    return tree;
}

// Reports through problem instead of the log, and clears it first so that an old text can't pass
// for a new one.
BaseElement* ElementFactory::generateElementQuietly(KaData* data, std::string& problem) {
    problem.clear();
    if (!data || data->length <= 0 || !data->bytes) {
        problem = "no bytes to build an element tree from";
        return nullptr;
    }
    ElementSerialization::BaseElement root;
    // The partial parse accepts a message that lacks required fields, which ParseFromArray would
    // refuse. The check below then notes the gap and building goes on.
    if (!root.ParsePartialFromArray(data->bytes, data->length)) {
        problem = std::to_string(data->length) + " bytes are not a serialized element tree (malformed or cut short)";
        return nullptr;
    }
    if (!root.IsInitialized()) {
        // Out-of-range enum values leave required fields unset: those read as their defaults.
        problem = "serialized element tree lacks required fields; built from what it holds";
    }
    return generateElementsRecursively(root);
}

BaseElement* ElementFactory::generateElementsRecursively(const ElementSerialization::BaseElement& m) {
    using Message = ElementSerialization::BaseElement;
    using Track = ElementSerialization::Timeline::Track;
    BaseElement* element = nullptr;
    // Types other than image and flash animation become a plain BaseElement, so only an image can
    // fail here for want of a texture.
    switch (m.type()) {
    case Message::IMAGE: {
        Texture2D* texture = textureOfResource(m.src());
        Image* image = texture ? Image::create(texture) : nullptr;
        if (image) {
            image->setDrawQuad(m.quadtodraw());
        }
        element = image;
        break;
    }
    case Message::FLASH_ANIMATION:
        element = FlashAnimation::create();
        break;
    default:
        element = BaseElement::create();
        break;
    }
    if (!element) {
        return nullptr;
    }
    // The presence tests here and below keep the values that create gave the element; reading an
    // absent field would overwrite them with the field's default.
    if (m.has_name()) {
        element->setName(KaString::createWithUtf8(m.name().data(), static_cast<int>(m.name().size())));
    }
    if (m.has_width()) {
        element->width = m.width();
    }
    if (m.has_height()) {
        element->height = m.height();
    }
    if (m.has_anchor()) {
        // The low byte is kept and read as signed: 18 stays 18, while 255 becomes -1, which is
        // ANCHOR_NONE for a parent anchor.
        element->anchor = static_cast<int8_t>(m.anchor() & 0xff);
    }
    if (m.has_parentanchor()) {
        element->parentAnchor = static_cast<int8_t>(m.parentanchor() & 0xff);
    }

    for (const ElementSerialization::Timeline& tm : m.timelines()) {
        // An empty timeline is added as null under its id instead of being skipped.
        if (tm.isempty()) {
            addTimelineAt(element, nullptr, tm.id(), "serialized");
            continue;
        }
        Timeline* t = Timeline::createWithMaxKeyFrames(20);
        t->frameDuration = tm.frameduration();
        // One pending time for the whole timeline, carried from track to track.
        ActionGrouper actions(t);
        for (const Track& track : tm.tracks()) {
            for (const ElementSerialization::Timeline::KeyFrame& k : track.keyframes()) {
                const auto easing = static_cast<uint8_t>(k.transition());
                switch (track.type()) {
                case Track::POSITION:
                    t->addKeyFrame(KeyFrame::makePos(k.value1(), k.value2(), easing, k.time()));
                    break;
                case Track::SCALE:
                    t->addKeyFrame(KeyFrame::makeScale(k.value1(), k.value2(), easing, k.time()));
                    break;
                case Track::COLOR:
                    t->addKeyFrame(KeyFrame::makeColor(RGBAColor(k.value1(), k.value2(), k.value3(), k.value4()),
                                                       easing, k.time()));
                    break;
                case Track::SKEW:
                    t->addKeyFrame(KeyFrame::makeSkew(k.value1(), k.value2(), easing, k.time()));
                    break;
                case Track::ACTION:
                    // The kind is an index, so kind 1 gives AC_SDQ. The parser does not store
                    // unknown enum values, and the static_assert above ties the table's length to
                    // the enum, so the index stays in range.
                    actions.add(element, desc::kSerializedActionCodes[k.actionkind()], k.value1(), k.value2(),
                                k.time());
                    break;
                }
            }
            // Each action track ends with its last group as a keyframe.
            actions.flush();
        }
        addTimelineAt(element, t, tm.id(), "serialized");
    }

    for (const Message& child : m.children()) {
        if (BaseElement* sub = generateElementsRecursively(child)) {
            sub->skipRecursiveTimelines = false;
            element->addChild(sub);
        }
    }
    // As in the XML form, this waits until timelines and children are attached.
    if (m.type() == Message::FLASH_ANIMATION) {
        static_cast<FlashAnimation*>(element)->setToInitialStateOfTimeline(0);
    }
    return element;
}

// Resetting to null keeps a maker installed earlier from being used after the reset; another must
// be installed before "Text" nodes can be built again.
PROCESS_HOOK_RESET(ProcessHook::TextElementMaker, [] { ElementFactory::setTextElementMaker(nullptr); })
