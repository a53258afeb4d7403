#pragma once
// The vocabulary of XML element descriptions, shared by the element factory and the converter that writes the
// serialized form: how numbers, value lists, keyframe texts and action names read. Plain text in, plain values out.

#include "kaframework/visual/ElementDefs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class KaString;
class XMLNode;

namespace ElementDescription {

// Numbers read the way engine strings read them: leading blanks skipped, digits up to the first other character,
// 0 when there are none, the type's extreme value on overflow.
int readInt(std::string_view text);
float readFloat(std::string_view text);

// The parts between the separators, empty parts included; "" gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator);
// Without leading and trailing white space.
std::string_view trim(std::string_view text);

// One keyframe of a track node's text: "values(easing)@time", the easing taken over from the previous keyframe
// of the node when it has none of its own.
struct TrackItem {
    std::vector<std::string_view> values;
    float time = 0;
    bool hasTime = false;
    int easing = 0;
};

// The keyframes of a track node's text (separated by "+"); blank items are skipped. The views point into text.
std::vector<TrackItem> parseTrackText(std::string_view text);

// Value i of an item as a float, 0 when missing.
float itemFloat(const TrackItem& item, size_t i);
// Value i as trimmed text, "" when missing.
std::string_view itemText(const TrackItem& item, size_t i);

// The element action code of a name ("AC_SV" is 2), 0 for an unknown name.
uint8_t actionCodeOfName(std::string_view name);
// The name of a code, "" for one without a name.
std::string_view nameOfActionCode(uint8_t code);

// The element action of each ActionKind of the serialized form, by the kind's number.
constexpr uint8_t kSerializedActionCodes[] = {AC_SV, AC_SDQ, AC_SAP, AC_SRC, AC_D};

// The word that makes an action act on the element owning the timeline.
constexpr std::string_view kSelfTarget = "self";

// The text of an attribute; present false (and "") when the node has none.
std::string attribute(const XMLNode* node, const char* name, bool* present = nullptr);
// Calls visit(name, value) for every attribute in the order the document lists them.
void forEachAttribute(const XMLNode* node, const std::function<void(const std::string&, const std::string&)>& visit);
// The node's text ("" without one).
std::string text(const XMLNode* node);
std::string tagName(const XMLNode* node);

} // namespace ElementDescription
