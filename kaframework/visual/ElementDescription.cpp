/*
 * Turns description text into numbers, pieces and keyframe items, and reads names, texts and
 * attributes from XML nodes without the caller having to test for null. parseTrackText builds on
 * split, trim and readInt, and its items keep their values as raw text until itemFloat or itemText
 * reads one. The pieces are views, so the string they were cut from must outlive them.
 */
#include "kaframework/visual/ElementDescription.h"

#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"

#include <sstream>

namespace ElementDescription {

namespace {

// Index = action code.
constexpr std::string_view kActionNames[] = {"",       "AC_SE",  "AC_SV", "AC_ST",  "AC_SU",  "AC_PLT", "AC_PAT",
                                             "AC_STT", "AC_JTF", "AC_D",  "AC_SAP", "AC_SRC", "AC_SDQ"};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string utf8(const KaString* s) {
    return s ? s->getUtf8() : std::string();
}

} // namespace

int readInt(std::string_view text) {
    std::istringstream in{std::string(text)};
    int value = 0;
    in >> value;
    return value;
}

float readFloat(std::string_view text) {
    std::istringstream in{std::string(text)};
    float value = 0;
    in >> value;
    return value;
}

// A text with n separators gives n + 1 parts: "a,,b" gives "a", "" and "b". Callers that don't
// want the empty ones skip them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<TrackItem> parseTrackText(std::string_view text) {
    std::vector<TrackItem> items;
    // Declared outside the loop so that it carries over: in "0,0(2)@0+10,5@1" the second keyframe
    // has no parentheses and also gets easing 2.
    int easing = 0;
    for (std::string_view raw : split(text, '+')) {
        std::string_view part = trim(raw);
        if (part.empty()) {
            continue;
        }
        TrackItem item;
        // The time is cut off first, so that the parenthesis is the last character of the easing
        // piece below.
        size_t at = part.find('@');
        if (at != std::string_view::npos) {
            item.hasTime = true;
            item.time = readFloat(part.substr(at + 1));
            part = part.substr(0, at);
        }
        std::vector<std::string_view> pieces = split(part, '(');
        if (pieces.size() > 1) {
            // "2)": the code without its closing parenthesis.
            std::string_view code = pieces[1];
            // An item ending in "(" leaves an empty piece, from which remove_suffix must not take
            // a character.
            if (!code.empty()) {
                code.remove_suffix(1);
            }
            easing = readInt(code);
        }
        item.easing = easing;
        item.values = split(pieces[0], ',');
        items.push_back(std::move(item));
    }
    return items;
}

float itemFloat(const TrackItem& item, size_t i) {
    return i < item.values.size() ? readFloat(item.values[i]) : 0.0f;
}

std::string_view itemText(const TrackItem& item, size_t i) {
    return i < item.values.size() ? trim(item.values[i]) : std::string_view();
}

// The search starts at 1 because code 0 has no name and is the answer for an unknown one.
uint8_t actionCodeOfName(std::string_view name) {
    for (size_t code = 1; code < std::size(kActionNames); ++code) {
        if (kActionNames[code] == name) {
            return static_cast<uint8_t>(code);
        }
    }
    return 0;
}

std::string_view nameOfActionCode(uint8_t code) {
    return code < std::size(kActionNames) ? kActionNames[code] : std::string_view();
}

// An attribute that is there but empty and one that is missing both return ""; only present tells
// them apart.
std::string attribute(const XMLNode* node, const char* name, bool* present) {
    KaString* key = KaString::createWithAscii(name);
    KaString* value = node ? node->stringAttr(key, nullptr) : nullptr;
    if (present) {
        *present = value != nullptr;
    }
    return utf8(value);
}

void forEachAttribute(const XMLNode* node, const std::function<void(const std::string&, const std::string&)>& visit) {
    if (!node || !node->attributes()) {
        return;
    }
    // The dictionary lists the newest pair first: the document's order runs from its tail.
    for (const KaDictionary::KeyValuePair* pair = node->attributes()->tail; pair; pair = pair->previous) {
        visit(utf8(static_cast<const KaString*>(pair->key)), utf8(static_cast<const KaString*>(pair->value)));
    }
}

std::string text(const XMLNode* node) {
    return node ? utf8(node->text) : std::string();
}

std::string tagName(const XMLNode* node) {
    return node ? utf8(node->name) : std::string();
}

} // namespace ElementDescription
