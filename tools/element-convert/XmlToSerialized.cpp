/*
 * Turns an XML element tree into a protobuf message and serializes that to bytes. The text is
 * parsed into a document, whose root goes to a Converter that descends recursively through
 * elements, their timelines, tracks and keyframes, filling the message as it goes. Whatever the
 * message cannot hold is added to one shared problem list and the walk goes on, so a single run
 * reports problems from the whole tree. Only after the walk is it decided whether those problems
 * refuse the result or merely accompany it.
 */
#include "tools/element-convert/XmlToSerialized.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementDescription.h"
#include "proto/ElementSerialization.pb.h"

#include <iterator>
#include <set>
#include <string_view>

namespace elementconvert {

namespace desc = ElementDescription;
namespace es = ElementSerialization;

namespace {

using Kind = es::Timeline::Track::TrackKind;

// The XML track tags in the factory's order; rotation has no serialized kind.
struct TrackTag {
    const char* tag;
    bool convertible;
    // Read only when convertible is true; the value in the Rotation row just fills the slot, since
    // timeline() skips that row first.
    Kind kind;
};
// Tracks are added to the message in this order, whatever their order in the XML.
constexpr TrackTag kTrackTags[] = {
    {"Pos", true, es::Timeline::Track::POSITION},       {"Scale", true, es::Timeline::Track::SCALE},
    {"Rotation", false, es::Timeline::Track::POSITION}, {"Color", true, es::Timeline::Track::COLOR},
    {"Skew", true, es::Timeline::Track::SKEW},          {"Action", true, es::Timeline::Track::ACTION}};

// Attributes the factory applies that the serialized form cannot carry.
const std::set<std::string_view> kUnconvertedAttributes = {"Color",
                                                           "x",
                                                           "y",
                                                           "scaleX",
                                                           "scaleY",
                                                           "Scale",
                                                           "Rotation",
                                                           "rotationCenterX",
                                                           "rotationCenterY",
                                                           "translateX",
                                                           "translateY",
                                                           "visible",
                                                           "updateable",
                                                           "touchable",
                                                           "passTransformationsToChildren",
                                                           "passColorToChildren",
                                                           "passTouchEventsToAllChildren",
                                                           "anchorX",
                                                           "anchorY"};

// Serves one conversion: problems pile up and are never reset. The message is filled even while
// problems are being found, so the caller must check both element()'s result and failed() before
// using it.
class Converter {
public:
    explicit Converter(bool lossy) : lossy_(lossy) {}

    // Returns false only when this element's own tag is unknown; every other problem is just
    // recorded and the result stays true. The node must not be null. The path grows by one tag per
    // level, as in "/BaseElement/Image/Timeline", and serves only the problem texts.
    bool element(const XMLNode* node, es::BaseElement* out, const std::string& path) {
        const std::string tag = desc::tagName(node);
        if (tag == "BaseElement") {
            out->set_type(es::BaseElement::BASE_ELEMENT);
        } else if (tag == "Image") {
            out->set_type(es::BaseElement::IMAGE);
        } else if (tag == "FlashAnimation") {
            out->set_type(es::BaseElement::FLASH_ANIMATION);
        } else {
            problem(path, "element <" + tag + "> has no serialized form");
            return false;
        }
        desc::forEachAttribute(
            node, [&](const std::string& name, const std::string& value) { attribute(tag, name, value, out, path); });
        for (const XMLNode* child : *node->children()) {
            if (!child) {
                continue;
            }
            const std::string childTag = desc::tagName(child);
            const std::string here = path + "/" + childTag;
            if (childTag == "Timeline") {
                // Added to the message before it is converted, so a timeline without a usable
                // track still keeps its place and its ID.
                timeline(child, out->add_timelines(), here);
            } else if (childTag == "Sequence") {
                problem(here, "frame sequences have no serialized form");
            } else if (childTag == "EmptyTimelines") {
                hidingTimelines(child, out);
            } else {
                // Built apart and moved in only on success, so a child with an unknown tag is left
                // out with its whole subtree while its siblings are still converted.
                es::BaseElement sub;
                if (element(child, &sub, here)) {
                    *out->add_children() = std::move(sub);
                }
            }
        }
        return true;
    }

    const std::vector<std::string>& problems() const { return problems_; }
    // The lossy flag matters only here. It cannot rescue a root with an unknown tag, because
    // element() reports that through its return value.
    bool failed() const { return !lossy_ && !problems_.empty(); }

private:
    // Names that are neither handled here nor listed in kUnconvertedAttributes are passed over
    // without a problem. That includes src and quadToDraw on anything but an Image.
    void attribute(const std::string& tag, const std::string& name, const std::string& value, es::BaseElement* out,
                   const std::string& path) {
        if (name == "name") {
            out->set_name(value);
        } else if (name == "width") {
            // Goes through readInt, so the float field only ever receives whole numbers.
            out->set_width(static_cast<float>(desc::readInt(value)));
        } else if (name == "height") {
            out->set_height(static_cast<float>(desc::readInt(value)));
        } else if (name == "anchor" || name == "parentAnchor") {
            // The cast to uint8_t keeps the alignment bits within 0 to 255, so that a set top bit
            // cannot reach the int field as a negative number.
            const int bits =
                static_cast<uint8_t>(BaseElement::parseAlignmentString(KaString::createWithUtf8(value.c_str())));
            name == "anchor" ? out->set_anchor(bits) : out->set_parentanchor(bits);
        } else if (tag == "Image" && name == "src") {
            out->set_src(desc::readInt(value));
        } else if (tag == "Image" && name == "quadToDraw") {
            out->set_quadtodraw(desc::readInt(value));
        } else if (kUnconvertedAttributes.count(name)) {
            problem(path, "attribute \"" + name + "\" has no serialized form");
        }
    }

    void timeline(const XMLNode* node, es::Timeline* out, const std::string& path) {
        out->set_id(desc::readInt(desc::attribute(node, "ID")));
        // Only the looping is lost in a lossy conversion; the timeline's tracks are still
        // converted below.
        if (desc::readInt(desc::attribute(node, "loop")) != 0) {
            problem(path, "looping timelines have no serialized form");
        }
        for (const TrackTag& t : kTrackTags) {
            const XMLNode* trackNode = node->findChildWithTagNameRecursively(KaString::createWithAscii(t.tag), false);
            if (!trackNode) {
                continue;
            }
            const std::string here = path + "/" + t.tag;
            if (!t.convertible) {
                problem(here, "rotation tracks have no serialized form");
                continue;
            }
            // Unlike a rotation track, a relative one is not skipped: when lossy, its values are
            // written as they stand and only the flag is dropped.
            if (desc::readInt(desc::attribute(trackNode, "relative")) != 0) {
                problem(here, "relative tracks have no serialized form");
            }
            track(trackNode, t.kind, out, here);
        }
    }

    void track(const XMLNode* node, Kind kind, es::Timeline* timeline, const std::string& path) {
        // Held in a named local that outlives the items parsed from it, since itemText hands out
        // views rather than copies.
        const std::string text = desc::text(node);
        std::vector<desc::TrackItem> items = desc::parseTrackText(text);
        // Checked before add_tracks, so a track without items leaves no empty entry in the
        // message.
        if (items.empty()) {
            return;
        }
        es::Timeline::Track* out = timeline->add_tracks();
        out->set_type(kind);
        for (const desc::TrackItem& item : items) {
            // Filled as a local and moved into the track at the end, so an item rejected halfway
            // leaves no partial keyframe behind.
            es::Timeline::KeyFrame k;
            k.set_time(item.time);
            if (kind == es::Timeline::Track::ACTION) {
                if (!action(item, &k, path)) {
                    continue;
                }
            } else {
                // Must come before the cast below, which would otherwise turn an undeclared number
                // into an enum value.
                if (!es::Timeline::KeyFrame::Transition_IsValid(item.easing)) {
                    problem(path, "easing " + std::to_string(item.easing) + " has no serialized form");
                    continue;
                }
                // Easing 0 is expressed by leaving the transition field unset.
                if (item.easing != 0) {
                    k.set_transition(static_cast<es::Timeline::KeyFrame::Transition>(item.easing));
                }
                k.set_value1(desc::itemFloat(item, 0));
                k.set_value2(desc::itemFloat(item, 1));
                // Only colours carry four components; the other kinds handled in this branch stop
                // at two.
                if (kind == es::Timeline::Track::COLOR) {
                    k.set_value3(desc::itemFloat(item, 2));
                    k.set_value4(desc::itemFloat(item, 3));
                }
            }
            *out->add_keyframes() = std::move(k);
        }
    }

    // The item's parts are, in order, the action name, its target and two numeric parameters. On
    // false the keyframe must be discarded, and the problem has already been recorded.
    bool action(const desc::TrackItem& item, es::Timeline::KeyFrame* out, const std::string& path) {
        using KF = es::Timeline::KeyFrame;
        const std::string name(desc::itemText(item, 0));
        const std::string_view target = desc::itemText(item, 1);
        if (target != desc::kSelfTarget) {
            problem(path, "action " + name + " on \"" + std::string(target) +
                              "\": only actions on \"self\" have a serialized form");
            return false;
        }
        const uint8_t code = desc::actionCodeOfName(name);
        // The position in kSerializedActionCodes is itself the ActionKind number: a code found at
        // index 2 is written as ActionKind 2. The table's order must therefore match the enum.
        for (int kind = 0; kind < static_cast<int>(std::size(desc::kSerializedActionCodes)); ++kind) {
            if (desc::kSerializedActionCodes[kind] == code) {
                // SET_VISIBLE is expressed by leaving the kind unset, which hidingTimelines relies
                // on too.
                if (kind != KF::SET_VISIBLE) {
                    out->set_actionkind(static_cast<KF::ActionKind>(kind));
                }
                out->set_value1(desc::itemFloat(item, 2));
                out->set_value2(desc::itemFloat(item, 3));
                return true;
            }
        }
        problem(path, "action \"" + name + "\" has no serialized form");
        return false;
    }

    // Each index gets a timeline that hides the element at its start.
    void hidingTimelines(const XMLNode* node, es::BaseElement* out) {
        const std::string list = desc::text(node);
        // The pieces are views into list, which has to stay alive during the loop. Blank pieces
        // are skipped, so "3; ;5" gives timelines 3 and 5.
        for (std::string_view item : desc::split(list, ';')) {
            if (desc::trim(item).empty()) {
                continue;
            }
            es::Timeline* t = out->add_timelines();
            t->set_id(desc::readInt(item));
            es::Timeline::Track* track = t->add_tracks();
            track->set_type(es::Timeline::Track::ACTION);
            es::Timeline::KeyFrame* k = track->add_keyframes();
            // Kind and values stay unset: an unset kind means SET_VISIBLE, as in action(), and the
            // unset value makes it hide.
            k->set_time(0);
        }
    }

    // Gives lines such as: /BaseElement/Image: attribute "x" has no serialized form.
    void problem(const std::string& path, const std::string& what) { problems_.push_back(path + ": " + what); }

    bool lossy_;
    std::vector<std::string> problems_;
};

} // namespace

// Only reads the tree, which stays the caller's. A null root is reported as a problem, and ok
// stays false until serialization succeeds.
Result convert(const XMLNode* root, bool lossy) {
    Result result;
    if (!root) {
        result.problems.push_back("the document has no root element");
        return result;
    }
    Converter converter(lossy);
    es::BaseElement message;
    // Built in place: GCC 12 takes "/" + a temporary for an overlapping copy (-Wrestrict) and says so.
    std::string path(1, '/');
    path.append(desc::tagName(root));
    const bool built = converter.element(root, &message, path);
    // Copied before the check below, so that a refusal carries its reasons and a lossy success its
    // warnings.
    result.problems = converter.problems();
    if (!built || converter.failed()) {
        return result;
    }
    result.ok = message.SerializeToString(&result.bytes);
    if (!result.ok) {
        result.problems.push_back("the message could not be serialized");
        // A failed serialization may leave partial output, and bytes must be empty whenever ok is
        // false.
        result.bytes.clear();
    }
    return result;
}

// The document is released on both paths, and only after convert has finished walking the root
// that belongs to it. The result holds its own strings, so it outlives the document.
Result convertXmlText(const std::string& xml, bool lossy) {
    XMLDocument* document = kaAlloc<XMLDocument>();
    KaData* data = KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()));
    Result result;
    if (document->parseData(data)) {
        result = convert(document->root, lossy);
    } else {
        result.problems.push_back("not a well-formed XML document");
    }
    release(document);
    return result;
}

} // namespace elementconvert
