#pragma once
// The level builder's table: one row per element kind of the level file. A row names the kind's tags, the designs
// of the master design document its objects read (a level whose document lacks one is not loaded), the pass its
// nodes are built in, and its builder, which makes the object of one node and keeps it where the scene needs it
// (one of the scene's lists, the id table) and in its layer among the scene's children.
//
// The scene's loader walks the level document and calls the rows; beyond the few kinds that are the scene's own
// (the level's size, its hittest areas, the settings read elsewhere) it knows no kind. The rows of the game's
// elements live with the elements, and the game's element factory installs them (LevelObjectFactory); a tag
// without a row is skipped, and logged once per kind. A new element kind is its element plus one row, e.g.
//
//     LevelRow{.tags = {"balloon"},
//              .designs = {"balloon_design"},
//              .design = [](XMLNode* node) { return Balloon::designFor(node->attributes()); },
//              .build = [](LevelBuild& level, XMLNode* node) {
//                  Balloon* balloon = Balloon::alloc();
//                  balloon = madeOrNull(balloon, balloon->initWith(level.scene, node->attributes()) != nullptr);
//                  if (balloon) {
//                      level.keep(balloon, SceneLayer::Bubbles);
//                  }
//                  return balloon != nullptr;
//              }};

#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/KaString.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class BaseElement;
class GameScene;
struct LevelCost;
class KaDictionary;
class SingleBodyObject;
class XMLNode;

struct KaStringContentHash {
    size_t operator()(const KaString* s) const { return s ? static_cast<size_t>(s->hash()) : 0; }
};
struct KaStringContentEqual {
    bool operator()(const KaString* a, const KaString* b) const { return a == b || (a && a->isEqualToString(b)); }
};
// The level's objects by "id" text, alive while the level is built.
using LevelIdTable = std::unordered_map<KaString*, SingleBodyObject*, KaStringContentHash, KaStringContentEqual>;

// The passes of one load, in order. A row's nodes are built in its pass, in document order; work that a builder
// leaves for a later pass (LevelBuild::later) runs at the end of that pass, in the order it was left.
enum class LevelPass : int {
    // As the walk meets the nodes.
    Document,
    // The modifiable terrain, made of all its pieces.
    Terrain,
    // The candies, after every other object: ropes and grabs find them by their id wherever they stand.
    Candies,
    // Ropes between two objects named by their ids.
    Ropes,
    // The pins' joints, once every body they may hold stands.
    Pins,
    // Each grab's rope to its target.
    GrabRopes,
};
constexpr int kLevelPassCount = static_cast<int>(LevelPass::GrabRopes) + 1;

// The layers of the scene's children, in the order the level's objects become children (the order they are updated
// in; touches are offered the other way round). Within a layer, objects stand in the order they were kept.
enum class SceneLayer : int {
    StaticPolygons,
    DynamicPolygons,
    Pumps,
    Candies,
    Grabs,
    Heroes,
    Stars,
    Bubbles,
    Pins,
    Triggers,
    CircleSquareTriggers,
    Terrains,
    Teleports,
    Flows,
    SurfaceObjects,
    // The boss and the water are one object each: their rows keep only the latest.
    Boss,
    // Left out in the fruit and three-star challenges.
    TutorialFingers,
    TutorialSensors,
    Water,
};
constexpr int kSceneLayerCount = static_cast<int>(SceneLayer::Water) + 1;

class LevelBuild;

// A node's tag ("" for none): what the rows are looked up by.
std::string levelTagOf(XMLNode* node);

struct LevelRow {
    // Makes the object of one node and keeps it; false when it made nothing (counted as not built).
    using Builder = std::function<bool(LevelBuild& level, XMLNode* node)>;

    // The kind's tags; or, for a family of tags, a test that its tags pass.
    std::vector<std::string> tags{};
    bool (*tagTest)(const std::string& tag) = nullptr;
    // The designs of the master design document that the kind's objects read.
    std::vector<const char*> designs{};
    // The attribute whose value names one more design the node's object reads (a polygon's "material"); the
    // node must have it.
    const char* designAttribute = nullptr;
    LevelPass pass = LevelPass::Document;
    // The node takes the next number of the level's object counter (stars, triggers and pumps share one).
    bool numbered = false;
    // A level has one object of the kind: only the document's last node of it is built, the earlier ones are
    // passed over (a later node takes the place of an earlier one without the earlier ever standing).
    bool onlyLast = false;
    // The most nodes of the kind a level may have (0: no bound); a level with more is not loaded.
    int mostPerLevel = 0;
    // The fewest objects of the kind a level must have built (0: none); a level with fewer nodes of it, or whose
    // nodes of it did not all build, is not loaded.
    int fewestPerLevel = 0;
    // A check of each node of the kind before anything is built (null: none); false refuses the level, and the
    // check has logged why in one line.
    bool (*nodeIsBuildable)(XMLNode* node) = nullptr;
    // Null while the kind's element is not built yet: its nodes are logged as not built.
    Builder build{};
    // The design one node's object is built from: the master design's keys under the node's, with the values the
    // element sets itself. The element's initWith makes its design with this same function, so that what the level
    // is charged for is what is built. Null: the node's attributes.
    std::function<KaDictionary*(XMLNode* node)> design{};
    // What one node costs beyond being an element (LevelCost), from its design, counted before anything is built; a
    // bound of the kind passed refuses the level (LevelCost::refuse). Null: the body createBodyFor makes of the
    // design (addBodyCost).
    std::function<void(LevelCost& cost, KaDictionary* design)> cost{};
    // Runs once for every level built, whether or not it has the kind (a per-level count of the kind restarts).
    std::function<void()> newLevel{};

    bool matches(const std::string& tag) const;
};

// An initialised object autoreleased, or null with the refused object freed: what builders hand on.
template <class T>
T* madeOrNull(T* object, bool initialised) {
    if (!initialised) {
        release(object);
        return nullptr;
    }
    return autorelease(object);
}

// The rows of one load by tag: the scene's own first, then the installed factory's, the first match winning.
class LevelRowTable {
public:
    explicit LevelRowTable(const std::vector<const std::vector<LevelRow>*>& rowLists);
    // Null when no row has the tag.
    const LevelRow* rowOf(const std::string& tag) const;
    const std::vector<const LevelRow*>& rows() const { return rows_; }

private:
    std::vector<const LevelRow*> rows_;
    std::unordered_map<std::string, const LevelRow*> byTag_;
};

// One load in progress, handed to every builder. Objects made during the load are autoreleased and kept alive by
// the scene's lists or by the pool until the load makes them children of the scene.
class LevelBuild {
public:
    LevelBuild(GameScene* scene, const LevelRowTable& rows, unsigned long long objectIdPrefix);
    LevelBuild(const LevelBuild&) = delete;
    LevelBuild& operator=(const LevelBuild&) = delete;

    // For the builders.
    GameScene* const scene;
    // Enters the object under the node's "id" (a later object of the same id takes the place of the earlier).
    void enter(KaDictionary* attributes, SingleBodyObject* object);
    // The object entered under the id, or null.
    SingleBodyObject* find(KaString* id) const;
    const LevelIdTable& ids() const { return ids_; }
    // The level's object id of the node being built when its row is numbered: the current pack's and level's
    // numbers (16 bits each) above the node's number.
    unsigned long long objectId() const { return objectIdPrefix_ | objectCounter_; }
    // The object becomes a child of the scene in that layer once every pass has run.
    void keep(BaseElement* object, SceneLayer layer);
    // Leaves work for the end of a later pass.
    void later(LevelPass pass, std::function<void()> work);

    // For the loader: builds every node of the document's layers, pass by pass.
    void buildAll(XMLNode* root);
    // Runs every row's per-level hook.
    void startNewLevel() const;
    // The objects kept in that layer, in order.
    const std::vector<BaseElement*>& kept(SceneLayer layer) const { return kept_[static_cast<size_t>(layer)]; }
    // One warning line per kind whose nodes were not built.
    void logSkipped() const;
    // The first row that built fewer objects than its fewestPerLevel, or null.
    const LevelRow* rowBuiltTooFew() const;

private:
    void build(const LevelRow& row, XMLNode* node, const std::string& tag);

    const LevelRowTable& rows_;
    LevelIdTable ids_;
    unsigned long long objectIdPrefix_;
    unsigned objectCounter_ = 0;
    struct Queued {
        const LevelRow* row;
        XMLNode* node;
        std::string tag;
    };
    std::array<std::vector<Queued>, kLevelPassCount> queued_;
    std::array<std::vector<std::function<void()>>, kLevelPassCount> work_;
    std::array<std::vector<BaseElement*>, kSceneLayerCount> kept_;
    std::map<std::string, int> skipped_;
    std::unordered_map<const LevelRow*, int> built_;
    // The last node of each row that builds only its last one, and how many earlier ones were passed over.
    std::unordered_map<const LevelRow*, XMLNode*> lastNodes_;
    std::map<std::string, int> passedOver_;
};
