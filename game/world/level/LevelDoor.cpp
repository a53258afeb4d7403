/*
 * Walks a parsed level document once, repairing bad numbers in place and refusing content that
 * would cost too much work. admit() takes nodes off a stack, and admitNode() checks a node's
 * attributes, first against the limits in boundPassed() and then as plain numbers. Repairs are
 * tallied in one Findings and logged together at the end, while the first refusal stops the walk.
 * Repairs made before a refusal stay in the document, so a refused document may be partly amended.
 */
#include "game/world/level/LevelDoor.h"

#include "game/world/geometry/SmoothPath.h"
#include "game/world/level/LevelCost.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace LevelDoor {

namespace {

// Whether the text reads as one number (what the design readers would take): a sign, then a digit, a point and a
// digit, or the words of infinity and not-a-number; not a list.
bool looksLikeANumber(const std::string& text) {
    // Only the start of the text is judged, so a word such as "none" passes for its n. strtod then
    // finds no number in it and gives 0, which admitNode() leaves as it is.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    // Blank text has no character left to judge, and a comma marks a list, whose first item must
    // not stand for the whole.
    if (at >= text.size() || text.find(',') != std::string::npos) {
        return false;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
    return std::isdigit(static_cast<unsigned char>(c)) ||
           (c == '.' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))) || c == 'n' ||
           c == 'i';
}

// The pieces of a comma-separated list, counted without making them.
size_t listPieces(const std::string& text) {
    // "4,7,9" has two commas and so three pieces; a trailing comma counts an empty piece, so "4,"
    // is two.
    return text.empty() ? 0 : static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
}

struct Findings {
    size_t dropped = 0;
    size_t clamped = 0;
    std::string first;

    // count refers to this object's own dropped or clamped, so one method serves both tallies. The
    // value is cut to 40 bytes so that a long one cannot flood the log.
    void note(size_t& count, const std::string& tag, const std::string& key, const std::string& value) {
        ++count;
        if (first.empty()) {
            first = "\"" + key + "\" of a \"" + tag + "\" is " + value.substr(0, 40);
        }
    }
};

// A bound a level past is refused at: the reason, or empty.
std::string boundPassed(const std::string& key, KaString* value) {
    const std::string text = value->getUtf8();
    char line[160];
    if (key == "smoothFactor") {
        // Infinity exceeds the limit and is refused here; not-a-number compares false, passes, and
        // is dropped later by admitNode().
        const double factor = std::strtod(text.c_str(), nullptr);
        if (factor > kMaxSmoothFactor) {
            std::snprintf(line, sizeof line, "a smoothing factor of %g, more than %d", factor, kMaxSmoothFactor);
            return line;
        }
    } else if (key == "path") {
        const size_t pairs = SmoothPath::editorPathPoints(value);
        // The length is measured only when the point count is within its limit, which bounds the
        // work; otherwise it is reported as 0. The negated comparison below also refuses a length
        // that is not a number.
        const double length = pairs <= SmoothPath::kMaxEditorPathPoints ? LevelCost::editorPathChord(value) : 0;
        if (pairs > SmoothPath::kMaxEditorPathPoints || !(length <= kMaxPathLength)) {
            std::snprintf(line, sizeof line, "a path of %zu points and %g pixels, more than %zu or %g", pairs + 1,
                          length, SmoothPath::kMaxEditorPathPoints, kMaxPathLength);
            return line;
        }
    } else if (key == "target_ids") {
        // The limit itself is allowed: 64 pieces pass and 65 refuse the level.
        if (const size_t targets = listPieces(text); targets > kMaxTriggerTargets) {
            std::snprintf(line, sizeof line, "a trigger naming %zu targets, more than %zu", targets,
                          kMaxTriggerTargets);
            return line;
        }
    }
    return "";
}

// Checks one node's attributes; false with the reason of a refusal.
bool admitNode(XMLNode* node, Findings& findings, std::string& refusal) {
    KaDictionary* attributes = node->attributes();
    if (!attributes) {
        return true;
    }
    const std::string tag = node->name ? node->name->getUtf8() : "";
    if (static_cast<size_t>(attributes->count()) > kMaxAttributes) {
        refusal = "a \"" + tag + "\" of " + std::to_string(attributes->count()) + " attributes, more than " +
                  std::to_string(kMaxAttributes);
        return false;
    }
    for (KaObject* keyObject : *attributes->allKeys()) {
        // An object must have valueTag 2 before it is cast to KaString; others are passed over.
        if (!keyObject || keyObject->valueTag != 2) {
            continue;
        }
        auto* key = static_cast<KaString*>(keyObject);
        KaObject* valueObject = attributes->stringForKey(key);
        if (!valueObject || valueObject->valueTag != 2) {
            continue;
        }
        auto* value = static_cast<KaString*>(valueObject);
        const std::string name = key->getUtf8();
        // The limits come before the number test because a list with commas would be skipped by
        // it. It also means that a smoothFactor of 1e9 refuses the level instead of being brought
        // down to 1e7.
        if (std::string why = boundPassed(name, value); !why.empty()) {
            refusal = why + " (a \"" + tag + "\")";
            return false;
        }
        const std::string text = value->getUtf8();
        if (!looksLikeANumber(text)) {
            continue;
        }
        const double number = std::strtod(text.c_str(), nullptr);
        // Text too large for a double, such as "1e999", reads as infinity and is dropped, while
        // "-3e9" is finite and becomes "-10000000".
        if (!std::isfinite(number)) {
            findings.note(findings.dropped, tag, name, text);
            attributes->removeObjectForKey(key);
        } else if (std::fabs(number) > kMaxMagnitude) {
            findings.note(findings.clamped, tag, name, text);
            // Written whole: an integer reader stops at an exponent.
            char bound[32];
            std::snprintf(bound, sizeof bound, "%.0f", std::copysign(kMaxMagnitude, number));
            attributes->setObjectforKey(KaString::createWithUtf8(bound), key);
        }
    }
    return true;
}

} // namespace

bool admit(XMLNode* root, LevelCost& cost) {
    if (!root) {
        return true;
    }
    Findings findings;
    std::string refusal;
    size_t nodes = 0;
    // Walked without recursion: nested content may be deep.
    std::vector<XMLNode*> open{root};
    while (!open.empty() && refusal.empty()) {
        XMLNode* node = open.back();
        open.pop_back();
        if (!node) {
            continue;
        }
        // Counted before the node's attributes are read, so node 4001 ends the walk. Null entries
        // were skipped above and do not count.
        if (++nodes > kMaxNodes) {
            refusal = "more than " + std::to_string(kMaxNodes) + " nodes";
            break;
        }
        if (!admitNode(node, findings, refusal)) {
            break;
        }
        if (KaArray<XMLNode>* children = node->children()) {
            for (XMLNode* child : *children) {
                // The last child pushed is the first popped, so the finding logged as the first is
                // the first of this walk, not necessarily of the file.
                open.push_back(child);
            }
        }
    }
    if (!refusal.empty()) {
        KaLog::error("GameScene: the level file has %s; it is not loaded", refusal.c_str());
        // The cost gets the reason on a refusal and the node count on success, not both.
        cost.refuse(refusal);
        return false;
    }
    cost.addNodes(nodes);
    if (findings.dropped + findings.clamped > 0) {
        KaLog::warning("GameScene: %zu numbers of the level file are not numbers and are left out, %zu are beyond "
                       "%g and are brought to it (the first: %s)",
                       findings.dropped, findings.clamped, kMaxMagnitude, findings.first.c_str());
    }
    return true;
}

} // namespace LevelDoor
