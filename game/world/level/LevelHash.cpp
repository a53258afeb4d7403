/*
 * Turns a level's object layer into one long text and returns its MD5. hashedLayer() picks the
 * layer, a queue visits its elements, and appendText() joins their strings with no separators. The
 * order of these steps is part of the result: changing it changes the hash of existing levels.
 */
#include "game/world/level/LevelHash.h"

#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/XMLNode.h"

#include <deque>
#include <string>

namespace {

const char* kPrefix = "old_style_level";

XMLNode* hashedLayer(XMLNode* root) {
    if (!root) {
        return nullptr;
    }
    KaString* nameKey = KaString::createWithUtf8("name");
    for (XMLNode* child : *root->children()) {
        if (!child || !child->name || child->name->getUtf8() != "layer") {
            continue;
        }
        KaDictionary* attributes = child->attributes();
        if (!attributes || attributes->count() == 0) {
            continue;
        }
        KaString* name = child->stringAttr(nameKey, nullptr);
        if (name && (name->getUtf8() == "Objects" || name->getUtf8() == "Layer 1")) {
            return child;
        }
    }
    return nullptr;
}

void appendText(std::u32string& out, const KaObject* value) {
    if (value && value->valueTag == 2) {
        out += static_cast<const KaString*>(value)->text();
    }
}

} // namespace

KaString* countLevelHash(XMLNode* root) {
    // The 15 is the length of kPrefix and must change with it; the range constructor widens each
    // char to one code point.
    std::u32string text(kPrefix, kPrefix + 15);
    if (XMLNode* layer = hashedLayer(root)) {
        std::deque<XMLNode*> queue{layer};
        while (!queue.empty()) {
            XMLNode* node = queue.front();
            queue.pop_front();
            appendText(text, node->name);
            appendText(text, node->text);
            if (KaDictionary* attributes = node->attributes()) {
                // Names go in first and values after them, not in pairs: a="1" followed by b="2"
                // adds "ba21", newest first.
                for (KaObject* key : *attributes->allKeys()) {
                    appendText(text, key);
                }
                for (KaObject* value : *attributes->allValues()) {
                    appendText(text, value);
                }
            }
            for (XMLNode* child : *node->children()) {
                if (child) {
                    queue.push_back(child);
                }
            }
        }
    }
    return getMD5Str(KaString::createWithUtf32(text.c_str(), static_cast<int>(text.size())));
}
