#pragma once
// The layout of a level as its file places it: each element of the object layer by kind and place. Two layouts are
// alike as far as their elements pair up, kind with kind, close to each other (also with one of them mirrored left
// to right): a near-copy of a level scores near 1 however its elements are listed.

#include "tools/level-tool/LevelScan.h"

#include <string>
#include <vector>

class XMLNode;

namespace levelscan {

struct LayoutItem {
    std::string kind;
    // Level pixels (half design pixels).
    float x = 0;
    float y = 0;
};

// The elements of the level's object layer; empty when it has none.
std::vector<LayoutItem> layoutOf(XMLNode* level);

// Two elements of one kind this far apart (level pixels, 80 design px) still pair up, the closer the more.
constexpr float kLayoutReach = 40;
// Levels this alike share a layout. Over the 98 levels the likest pairs are near-copies (a gap of a few stars or a
// boss between them) at 0.60 to 0.75; below them pairs that only share the common column of a rope over stars over
// the hero start at 0.54 and run on evenly.
constexpr float kSameLayout = 0.6f;

// 0 (nothing pairs up) to 1 (every element has its twin in place): twice the paired elements' closeness over both
// counts, the better of as placed and mirrored.
float layoutSimilarity(const std::vector<LayoutItem>& a, const std::vector<LayoutItem>& b);

struct LayoutPair {
    std::string first;
    std::string second;
    float similarity = 0;
};
// Every pair of the levels (files of the sources' levels folder, in play order), the likest first.
std::vector<LayoutPair> likestPairs(const std::vector<std::string>& levels, const std::string& sources);
// A finding on the later level of each pair that shares a layout (kSameLayout and above).
std::vector<Finding> sameLayoutFindings(const std::vector<LayoutPair>& pairs);

} // namespace levelscan
