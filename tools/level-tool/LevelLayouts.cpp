/*
 * Scores how alike levels are placed and reports the near-copies. The path runs from a level's XML
 * through layoutOf to a flat list of elements, from two such lists through layoutSimilarity to a
 * score, and from the scores of all pairs through likestPairs to sameLayoutFindings. Only an
 * element's kind and position count; its other attributes do not change the score.
 */
#include "tools/level-tool/LevelLayouts.h"

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "tools/level-tool/LevelPlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace levelscan {

namespace {

// The paired closeness of b's elements to a's, b mirrored left to right about the level's middle when asked.
float pairedCloseness(const std::vector<LayoutItem>& a, const std::vector<LayoutItem>& b, bool mirrored) {
    constexpr float kLevelWidth = 320;
    std::vector<std::tuple<float, size_t, size_t>> pairs;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            if (a[i].kind != b[j].kind) {
                continue;
            }
            // Mirroring turns x = 100 into 320 - 100 = 220; y stays as it is.
            const float bx = mirrored ? kLevelWidth - b[j].x : b[j].x;
            const float d = std::hypot(a[i].x - bx, a[i].y - b[j].y);
            if (d < kLayoutReach) {
                pairs.emplace_back(d, i, j);
            }
        }
    }
    // The closest pairs first, each element in one pair at most.
    std::sort(pairs.begin(), pairs.end());
    // Pairs are taken greedily from the closest on, and a pair is skipped once either element is
    // taken. Without this, one star of a level could match a whole cluster in the other. Equal
    // distances are ordered by the indexes, so the result does not depend on the sort.
    std::vector<bool> usedA(a.size()), usedB(b.size());
    float closeness = 0;
    for (const auto& [d, i, j] : pairs) {
        if (usedA[i] || usedB[j]) {
            continue;
        }
        usedA[i] = usedB[j] = true;
        // A pair in the same place counts 1, and one just inside the reach a little over 0.5: 20
        // pixels apart gives 1 - 0.5 * 20 / 40 = 0.75.
        closeness += 1 - 0.5f * d / kLayoutReach;
    }
    return closeness;
}

} // namespace

std::vector<LayoutItem> layoutOf(XMLNode* level) {
    std::vector<LayoutItem> items;
    if (!level || !level->children()) {
        return items;
    }
    KaString* nameKey = KaString::createWithAscii("name");
    KaString* xKey = KaString::createWithAscii("x");
    KaString* yKey = KaString::createWithAscii("y");
    for (int i = 0; i < level->children()->count(); ++i) {
        XMLNode* layer = level->children()->objectAt(i);
        KaString* name = layer->stringAttr(nameKey, nullptr);
        if (!name || name->getUtf8() != "Objects" || !layer->children()) {
            continue;
        }
        for (int j = 0; j < layer->children()->count(); ++j) {
            XMLNode* element = layer->children()->objectAt(j);
            if (element->name) {
                // An element without an x or y attribute is placed at 0 on that axis.
                items.push_back({element->name->getUtf8(), element->floatAttr(xKey, 0), element->floatAttr(yKey, 0)});
            }
        }
    }
    return items;
}

float layoutSimilarity(const std::vector<LayoutItem>& a, const std::vector<LayoutItem>& b) {
    if (a.empty() || b.empty()) {
        return 0;
    }
    const float paired = std::max(pairedCloseness(a, b, false), pairedCloseness(a, b, true));
    // Elements without a partner lower the score through the counts: lists of 3 and 5 elements
    // with a closeness of 2.4 give 2 * 2.4 / 8 = 0.6.
    return 2 * paired / static_cast<float>(a.size() + b.size());
}

std::vector<LayoutPair> likestPairs(const std::vector<std::string>& levels, const std::string& sources) {
    std::vector<std::vector<LayoutItem>> layouts;
    for (const std::string& level : levels) {
        // A level that cannot be read gives an empty layout, which scores 0 against every other,
        // so layouts keeps the same indexes as levels.
        layouts.push_back(layoutOf(levelplay::readXmlFile(sources + "/levels/" + levelplay::levelFileOf(level))));
    }
    std::vector<LayoutPair> pairs;
    for (size_t i = 0; i < levels.size(); ++i) {
        for (size_t j = i + 1; j < levels.size(); ++j) {
            pairs.push_back({levels[i], levels[j], layoutSimilarity(layouts[i], layouts[j])});
        }
    }
    // The stable sort leaves equally alike pairs in play order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const LayoutPair& a, const LayoutPair& b) { return a.similarity > b.similarity; });
    return pairs;
}

std::vector<Finding> sameLayoutFindings(const std::vector<LayoutPair>& pairs) {
    std::vector<Finding> out;
    for (const LayoutPair& pair : pairs) {
        if (pair.similarity >= kSameLayout) {
            char score[16];
            std::snprintf(score, sizeof score, "%.2f", pair.similarity);
            // likestPairs puts the earlier level first in a pair, so the finding falls on the
            // later one and names the earlier as its model.
            out.push_back({levelplay::levelFileOf(pair.second), "layout",
                           "shares its layout with " + levelplay::levelFileOf(pair.first) + " (" + score + ")"});
        }
    }
    return out;
}

} // namespace levelscan
