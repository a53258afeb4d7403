#pragma once
// LevelDoor: the one check of a level file's numbers before any builder sees a node. Every attribute of every node,
// at any depth, is read once: a number that is not finite is dropped (its reader takes its default), one beyond any
// level is brought to the bound, and the lengths, sizes and counts that make work (a smoothing factor, a path's
// length, a trigger's targets, the nodes and their attributes) must stay within theirs or the level is refused. The
// builders then assume the numbers they read are finite and in range.

#include <cstddef>

struct LevelCost;
class XMLNode;

namespace LevelDoor {

// The largest magnitude of any number a level file gives (level units for lengths): far past any level's extent
// (shipped levels stay below a thousand), yet every product of two stays finite in single precision.
constexpr double kMaxMagnitude = 1e7;
// The most nodes of a level document at every depth (known kinds, other tags, content nested in them), and the most
// attributes one node may have. Shipped levels have at most a few hundred nodes of a dozen attributes.
constexpr size_t kMaxNodes = 4000;
constexpr size_t kMaxAttributes = 64;
// The most samples per control point an outline or path may ask for (shipped levels ask for none).
constexpr int kMaxSmoothFactor = 64;
// The longest path a moving object may follow (design pixels): one dot picture per 26 pixels of it.
constexpr double kMaxPathLength = 20000;
// The most pins one trigger may name.
constexpr size_t kMaxTriggerTargets = 64;

// Checks and amends the document in place, and counts its nodes into the cost. False refuses the level, with one
// log line that says why.
bool admit(XMLNode* root, LevelCost& cost);

} // namespace LevelDoor
