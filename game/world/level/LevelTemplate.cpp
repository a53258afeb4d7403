/*
 * Reads a level's settings layer into a plain LevelTemplate, keeping defaults for what the layer
 * does not give. readFrom() finds the layer, takes the design block if it has the expected id,
 * then builds the ability list from the ordered element or, failing that, from the older one. Both
 * forms go through the kAbilities table, which ties a word to its type and HUD timelines. A last
 * pass limits the uses, so callers can rely on the total.
 */
#include "game/world/level/LevelTemplate.h"

#include "game/world/geometry/DesignValues.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/XMLNode.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The older attribute differs from the word for three abilities: shrink is "scale", fly is "cloud"
// and force is "pump".
struct AbilityRow {
    const char* word;
    const char* olderAttribute;
    int type;
    int appear, disappear, blocked;
};

// Also the older form's order of attributes.
const AbilityRow kAbilities[] = {
    {"crawl", "crawl", 1, 15, 16, 17}, {"ghost", "ghost", 2, 12, 13, 14}, {"dive", "dive", 4, 6, 7, 8},
    {"shrink", "scale", 6, 0, 1, 2},   {"fly", "cloud", 5, 9, 10, 11},    {"force", "pump", 3, 3, 4, 5},
};

// hudResource is not set here, so it keeps its default of 13 whichever row is used.
AbilityTemplate templateOf(const AbilityRow& row, int enabledCount) {
    AbilityTemplate t;
    t.type = row.type;
    t.enabledCount = enabledCount;
    t.appearTimeline = row.appear;
    t.disappearTimeline = row.disappear;
    t.blockedTimeline = row.blocked;
    return t;
}

XMLNode* directChild(XMLNode* parent, const char* tag) {
    for (XMLNode* child : *parent->children()) {
        if (child && child->name && child->name->getUtf8() == tag) {
            return child;
        }
    }
    return nullptr;
}

bool tagIs(XMLNode* node, const char* tag) {
    return node && node->name && node->name->getUtf8() == tag;
}

} // namespace

bool AbilityTemplate::forWord(const std::string& word, int enabledCount, AbilityTemplate& out) {
    // The match is exact, case included, and out is left untouched when no row fits.
    for (const AbilityRow& row : kAbilities) {
        if (word == row.word) {
            out = templateOf(row, enabledCount);
            return true;
        }
    }
    return false;
}

XMLNode* findSettingsLayer(XMLNode* root) {
    if (!root) {
        return nullptr;
    }
    KaString* nameKey = KaString::createWithUtf8("name");
    for (XMLNode* child : *root->children()) {
        if (tagIs(child, "layer")) {
            KaString* name = child->stringAttr(nameKey, nullptr);
            if (name && name->getUtf8() == "settings") {
                return child;
            }
        }
    }
    return nullptr;
}

int decorNumberOfLocation(const KaString* location) {
    const std::string s = location ? location->getUtf8() : "";
    if (s == "snails") {
        return 2;
    }
    if (s == "3" || s == "4" || s == "5") {
        // The text is a single digit here, so "4" gives 4; "10" does not match and falls through
        // to 1.
        return s[0] - '0';
    }
    return 1;
}

LevelTemplate LevelTemplate::readFrom(XMLNode* root) {
    LevelTemplate settings;
    XMLNode* layer = findSettingsLayer(root);
    if (!layer) {
        return settings;
    }
    XMLNode* block = directChild(layer, "gameDesign");
    KaDictionary* attributes = block ? block->attributes() : nullptr;
    // A block with another id is ignored whole, which leaves isLevelDesign false and gravity at
    // its default of 0 and 10.
    if (block && design::is(attributes, "id", "level_design")) {
        settings.isLevelDesign = true;
        settings.location = design::text(attributes, "location");
        KaString* preview = design::text(attributes, "characterPreview");
        // "none" counts as no preview, and then the delay is not read either.
        if (preview && preview->getUtf8() != "none") {
            settings.characterPreview = preview;
            settings.characterPreviewDelay = design::text(attributes, "characterPreviewDelay");
        }
        settings.shopTutorial = design::is(attributes, "tutorial", "shop");
        settings.gravityX = design::number(attributes, "gravity_x", 0);
        settings.gravityY = design::number(attributes, "gravity_y", 10);
        settings.specialBirdStuff = design::flag(attributes, "special_bird_stuff", false);
    }
    if (XMLNode* ordered = directChild(layer, "gobbo_abilities_ordered")) {
        // Set even if no word below is recognised: what is recorded is that the element is
        // present.
        settings.hasAbilityList = true;
        std::vector<std::pair<std::string, std::string>> entries;
        KaDictionary* list = ordered->attributes();
        KaArray<KaObject>* keys = list->allKeys();
        KaArray<KaObject>* values = list->allValues();
        // Keys and values come as two parallel lists, paired by index.
        for (int i = 0; i < keys->count(); ++i) {
            KaObject* key = keys->objectAt(i);
            KaObject* value = values->objectAt(i);
            if (key && value && key->valueTag == 2 && value->valueTag == 2) {
                entries.emplace_back(static_cast<KaString*>(key)->getUtf8(), static_cast<KaString*>(value)->getUtf8());
            }
        }
        // Byte order of the UTF-8 names: std::string compares as unsigned char.
        std::sort(entries.begin(), entries.end());
        // The attribute names fix the order of the abilities, compared as text: a1, a10, a2. A
        // known word gives one use, a repeated word gives another entry, and an unknown word is
        // passed over.
        for (const auto& [name, word] : entries) {
            AbilityTemplate t;
            if (AbilityTemplate::forWord(word, 1, t)) {
                settings.abilities.push_back(t);
            }
        }
    }
    // Also reached when the ordered element exists but held no known word.
    if (settings.abilities.empty()) {
        if (XMLNode* older = directChild(layer, "gobbo_abilities")) {
            settings.hasAbilityList = true;
            KaDictionary* list = older->attributes();
            for (const AbilityRow& row : kAbilities) {
                // Adds an entry for each table row, so an ability with count 0 still has its place
                // in the list.
                settings.abilities.push_back(templateOf(row, design::integer(list, row.olderAttribute, 0)));
            }
        }
    }
    // Each use is a button and an ability object: a count no HUD can show would only cost time and memory.
    int room = kMaxAbilities;
    bool capped = false;
    for (AbilityTemplate& t : settings.abilities) {
        // Earlier abilities take room first: counts of 6, 7 and 2 become 6, 4 and 0. count is at
        // most room, so room cannot fall below 0 and the clamp range stays valid. A negative count
        // becomes 0 and also sets capped.
        const int count = std::clamp(t.enabledCount, 0, room);
        capped = capped || count != t.enabledCount;
        t.enabledCount = count;
        room -= count;
    }
    if (capped) {
        KaLog::warning("Level: the ability counts are out of range; at most %d abilities are kept", kMaxAbilities);
    }
    return settings;
}
