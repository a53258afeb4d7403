// Level construction: GameScene::loadMap turns a parsed level document into a running level. The loader reads the
// settings, walks the document through the level builder's table (LevelRows.h) and makes the built objects the
// scene's children, layer by layer; the kinds it knows itself are the few below that are the scene's own.

#include "game/world/geometry/DesignValues.h"
#include "game/world/level/LevelDoor.h"
#include "game/world/level/LevelHash.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/LevelObjectFactory.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/AnimationsPool.h"
#include "kaframework/visual/ResourceProvider.h"

#include <box2d/b2_body.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

LevelObjectFactory* installedFactory = nullptr;

// A background piece drawn at least this share of the background's width is a layer of it, stretched with it.
constexpr float kStretchedLayerShare = 0.9f;

// The background element tree of each decor.
int backgroundResource(int decor) {
    switch (decor) {
    case 2:
        return 70;
    case 3:
        return 10;
    case 4:
        return 11;
    case 5:
        return 12;
    default:
        return 69;
    }
}

bool nothingToBuild(LevelBuild&, XMLNode*) {
    return true;
}

// The kinds that are the scene's own: the level's size, its hittest areas, the settings that the level template
// reads, and the mystery box, which the level file accepts and nothing builds.
const std::vector<LevelRow>& sceneRows() {
    static const std::vector<LevelRow> rows = {
        LevelRow{.tags = {"map"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         KaDictionary* attributes = node->attributes();
                         level.scene->levelSize =
                             Vector(2.0f * static_cast<float>(design::integer(attributes, "width", 320)),
                                    2.0f * static_cast<float>(design::integer(attributes, "height", 480)));
                         return true;
                     }},
        LevelRow{.tags = {"hittest_area"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         KaDictionary* attributes = node->attributes();
                         if (design::is(attributes, "purpose", "no_grow_up")) {
                             const Vector offset(2 * design::number(attributes, "x", 0),
                                                 2 * design::number(attributes, "y", 0));
                             level.scene->hittestAreas.emplace_back(
                                 GameScene::NoGrowUp, std::make_unique<HittestArea>(HittestArea::fromOutline(
                                                          design::text(attributes, "hittestarea"), offset)));
                         }
                         return true;
                     },
                 .cost =
                     [](LevelCost& cost, KaDictionary* attributes) {
                         if (design::is(attributes, "purpose", "no_grow_up")) {
                             cost.addPlainOutline(design::text(attributes, "hittestarea"));
                         }
                     }},
        LevelRow{.tags = {"gameDesign", "gobbo_abilities", "gobbo_abilities_ordered", "mystery_box"},
                 .build = nothingToBuild},
    };
    return rows;
}

LevelRowTable rowsOfThisLoad() {
    const LevelObjectFactory* factory = LevelObjectFactory::installed();
    return LevelRowTable({&sceneRows(), factory ? &factory->rows : nullptr});
}

// What one node of a row costs: an element, and what its design costs (by default, the body made of it).
void addNodeCost(LevelCost& cost, const LevelRow& row, XMLNode* node) {
    cost.addElement();
    KaDictionary* design = row.design ? row.design(node) : node->attributes();
    if (row.cost) {
        row.cost(cost, design);
    } else {
        addBodyCost(cost, design);
    }
}

// The level's bounds of what is counted before anything is built, as the cost's refusal: the ropes' points (dynamic
// bodies: ropes as long as a level file may ask built thousands before the built level was refused) and links, and
// the fixtures of every body.
void refuseBeyondBounds(LevelCost& cost) {
    auto bound = [&cost](uint64_t count, int most, const char* before, const char* after) {
        if (count > static_cast<uint64_t>(most)) {
            cost.refuse(before + std::to_string(count) + after + ", more than " + std::to_string(most));
        }
    };
    bound(cost.ropePoints, GameScene::kMaxLevelDynamicBodies, "ropes of ", " points");
    bound(cost.ropeLinks, GameScene::kMaxLevelJoints, "ropes of ", " links");
    bound(cost.fixtures, GameScene::kMaxLevelFixtures, "bodies of ", " triangles");
}

} // namespace

void LevelObjectFactory::install(LevelObjectFactory* factory) {
    installedFactory = factory;
}

LevelObjectFactory* LevelObjectFactory::installed() {
    return installedFactory;
}

LevelCost GameScene::levelCostOf(XMLNode* root) {
    LevelCost cost;
    const LevelRowTable rows = rowsOfThisLoad();
    if (!root || !LevelDoor::admit(root, cost)) {
        return cost;
    }
    for (XMLNode* layer : *root->children()) {
        if (!layer) {
            continue;
        }
        for (XMLNode* node : *layer->children()) {
            if (const LevelRow* row = node ? rows.rowOf(levelTagOf(node)) : nullptr) {
                addNodeCost(cost, *row, node);
            }
        }
    }
    cost.addContactsInPlay();
    refuseBeyondBounds(cost);
    return cost;
}

bool GameScene::levelIsBuildable(XMLNode* root, const LevelRowTable& rows, LevelCost& cost) {
    if (!root) {
        KaLog::error("GameScene: no level document to load");
        return false;
    }
    // Every number checked, every node counted, before anything reads them.
    if (!LevelDoor::admit(root, cost)) {
        return false;
    }
    XMLNode* settings = findSettingsLayer(root);
    // The settings reader takes the first block only, so the check looks at that one too.
    XMLNode* firstBlock = nullptr;
    int blocks = 0;
    if (settings) {
        for (XMLNode* child : *settings->children()) {
            if (levelTagOf(child) == "gameDesign") {
                firstBlock = firstBlock ? firstBlock : child;
                ++blocks;
            }
        }
    }
    if (blocks > 1) {
        KaLog::warning("GameScene: the settings layer has %d \"gameDesign\" elements; only the first is read", blocks);
    }
    if (!firstBlock || !design::is(firstBlock->attributes(), "id", "level_design")) {
        KaLog::error(
            "GameScene: the level has no design block (a first \"gameDesign\" element with id \"level_design\" "
            "in the \"settings\" layer); it is not loaded");
        return false;
    }
    MasterGameDesign* master = MasterGameDesign::instance();
    auto require = [&](const KaString* id, const std::string& tag) {
        if (master->hasDesign(id)) {
            return true;
        }
        KaLog::error("GameScene: the master design document has no design \"%s\" (needed by a \"%s\" element); the "
                     "level is not loaded",
                     id ? id->getUtf8().c_str() : "", tag.c_str());
        return false;
    };
    // Counted before anything is built: an element without a body costs too (a hundred thousand pins).
    int elements = 0;
    std::unordered_map<const LevelRow*, int> perRow;
    for (XMLNode* layer : *root->children()) {
        if (!layer) {
            continue;
        }
        for (XMLNode* node : *layer->children()) {
            const std::string tag = levelTagOf(node);
            const LevelRow* row = rows.rowOf(tag);
            if (!row) {
                continue;
            }
            if (++elements > kMaxLevelElements) {
                KaLog::error("GameScene: the level has more than %d elements; it is not loaded", kMaxLevelElements);
                return false;
            }
            if (++perRow[row] > row->mostPerLevel && row->mostPerLevel > 0) {
                KaLog::error("GameScene: the level has more than %d \"%s\" element%s; it is not loaded",
                             row->mostPerLevel, tag.c_str(), row->mostPerLevel == 1 ? "" : "s");
                return false;
            }
            if (row->nodeIsBuildable && !row->nodeIsBuildable(node)) {
                return false;
            }
            for (const char* id : row->designs) {
                if (!require(KaString::createWithUtf8(id), tag)) {
                    return false;
                }
            }
            if (row->designAttribute && !require(design::text(node->attributes(), row->designAttribute), tag)) {
                return false;
            }
            addNodeCost(cost, *row, node);
        }
    }
    for (const LevelRow* row : rows.rows()) {
        if (row->fewestPerLevel > 0 && perRow[row] < row->fewestPerLevel && !row->tags.empty()) {
            KaLog::error("GameScene: the level has fewer than %d \"%s\" element%s; it is not loaded",
                         row->fewestPerLevel, row->tags.front().c_str(), row->fewestPerLevel == 1 ? "" : "s");
            return false;
        }
    }
    cost.addContactsInPlay();
    // Before anything is built: many outlines, each within its caps, took 20 s to spline and ear-clip.
    if (cost.overBudget()) {
        KaLog::error(
            "GameScene: the level would cost %.1f M to build and draw (%s), more than %.1f M; it is not loaded",
            static_cast<double>(cost.total()) / 1e6, cost.describe().c_str(),
            static_cast<double>(LevelCost::kBudget) / 1e6);
        return false;
    }
    refuseBeyondBounds(cost);
    if (!cost.refusal.empty()) {
        KaLog::error("GameScene: the level has %s; it is not loaded", cost.refusal.c_str());
        return false;
    }
    return true;
}

bool GameScene::loadMap(XMLNode* root) {
    const LevelRowTable rows = rowsOfThisLoad();
    levelCost = LevelCost();
    if (!levelIsBuildable(root, rows, levelCost)) {
        return false;
    }
    deinitScene();
    initScene();
    retainInto(levelDocument, root);
    if (!buildLevel(root, rows) || !builtLevelIsAffordable(levelCost)) {
        deinitScene();
        initScene();
        return false;
    }
    return true;
}

bool GameScene::builtLevelIsAffordable(LevelCost& cost) const {
    if (overBuildLimit()) {
        KaLog::error("GameScene: the level builds more than %d bodies, %d joints or %d fixtures (%d, %d and %d so "
                     "far); it is not loaded",
                     kMaxLevelBodies, kMaxLevelJoints, kMaxLevelFixtures, world->GetBodyCount(), world->GetJointCount(),
                     world->GetProxyCount());
        return false;
    }
    int dynamicBodies = 0;
    for (const b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        dynamicBodies += body->GetType() == b2_dynamicBody;
    }
    if (dynamicBodies > kMaxLevelDynamicBodies) {
        KaLog::error("GameScene: the level has %d dynamic bodies, more than %d; it is not loaded", dynamicBodies,
                     kMaxLevelDynamicBodies);
        return false;
    }
    const int overlaps = startingOverlaps(kMaxStartingOverlaps);
    if (overlaps > kMaxStartingOverlaps) {
        KaLog::error("GameScene: more than %d pairs of the level's bodies overlap as it starts; it is not loaded",
                     kMaxStartingOverlaps);
        return false;
    }
    const int boxPairs = startingBoxPairs(kMaxStartingBoxPairs);
    if (boxPairs > kMaxStartingBoxPairs) {
        KaLog::error("GameScene: more than %d pairs of the level's shapes overlap as it starts; it is not loaded",
                     kMaxStartingBoxPairs);
        return false;
    }
    // What was built, in the same budget as what was counted before.
    cost.addPhysics(world->GetBodyCount(), world->GetJointCount(), world->GetProxyCount(), overlaps);
    cost.physics += static_cast<uint64_t>(boxPairs) * LevelCost::kBoxPair;
    if (cost.overBudget()) {
        KaLog::error("GameScene: the level costs %.1f M to build and run (%s), more than %.1f M; it is not loaded",
                     static_cast<double>(cost.total()) / 1e6, cost.describe().c_str(),
                     static_cast<double>(LevelCost::kBudget) / 1e6);
        return false;
    }
    return true;
}

namespace {

// Whether Box2D makes a contact of two bodies' fixtures: the filter passes them and no joint between the bodies
// keeps them apart.
bool makeContact(b2ContactFilter& filter, b2Fixture* a, b2Fixture* b) {
    for (const b2JointEdge* edge = a->GetBody()->GetJointList(); edge; edge = edge->next) {
        if (edge->other == b->GetBody() && !edge->joint->GetCollideConnected()) {
            return false;
        }
    }
    return filter.ShouldCollide(a, b);
}

// The fixtures whose boxes overlap one fixture's box and that Box2D would make a contact with, counted towards a
// limit; a pair of two dynamic bodies is counted from the body of the lower address only.
class OverlapCounter : public b2QueryCallback {
public:
    OverlapCounter(const b2World& world, int limit)
        : filter_(world.GetContactManager().m_contactFilter ? *world.GetContactManager().m_contactFilter
                                                            : defaultFilter_),
          limit_(limit) {}

    void countAround(b2Fixture* fixture) {
        fixture_ = fixture;
        for (int child = 0; child < fixture->GetShape()->GetChildCount() && count <= limit_; ++child) {
            box_ = fixture->GetAABB(child);
            fixture->GetBody()->GetWorld()->QueryAABB(this, box_);
        }
    }

    bool ReportFixture(b2Fixture* other) override {
        const b2Body* mine = fixture_->GetBody();
        const b2Body* theirs = other->GetBody();
        if (theirs == mine || !theirs->IsEnabled() ||
            (theirs->GetType() == b2_dynamicBody && std::less<const b2Body*>()(theirs, mine))) {
            return true;
        }
        for (int child = 0; child < other->GetShape()->GetChildCount(); ++child) {
            if (b2TestOverlap(box_, other->GetAABB(child))) {
                count += makeContact(filter_, fixture_, other) ? 1 : 0;
                break;
            }
        }
        return count <= limit_;
    }

    int count = 0;

private:
    b2ContactFilter defaultFilter_;
    b2ContactFilter& filter_;
    const int limit_;
    b2Fixture* fixture_ = nullptr;
    b2AABB box_;
};

} // namespace

int GameScene::startingOverlaps(int limit) const {
    if (!world) {
        return 0;
    }
    OverlapCounter counter(*world, limit);
    for (b2Body* body = world->GetBodyList(); body && counter.count <= limit; body = body->GetNext()) {
        if (body->GetType() != b2_dynamicBody || !body->IsEnabled()) {
            continue;
        }
        for (b2Fixture* fixture = body->GetFixtureList(); fixture && counter.count <= limit;
             fixture = fixture->GetNext()) {
            counter.countAround(fixture);
        }
    }
    return counter.count;
}

namespace {

// Every fixture whose box overlaps one fixture's box, counted towards a limit (each pair is met from both sides).
class BoxPairCounter : public b2QueryCallback {
public:
    explicit BoxPairCounter(int64_t limit) : limit_(limit) {}

    void countAround(b2Fixture* fixture) {
        fixture_ = fixture;
        for (int child = 0; child < fixture->GetShape()->GetChildCount() && met <= limit_; ++child) {
            fixture->GetBody()->GetWorld()->QueryAABB(this, fixture->GetAABB(child));
        }
    }

    bool ReportFixture(b2Fixture* other) override {
        met += other != fixture_ ? 1 : 0;
        return met <= limit_;
    }

    int64_t met = 0;

private:
    const int64_t limit_;
    b2Fixture* fixture_ = nullptr;
};

} // namespace

int GameScene::startingBoxPairs(int limit) const {
    if (!world) {
        return 0;
    }
    BoxPairCounter counter(2 * static_cast<int64_t>(limit) + 1);
    for (b2Body* body = world->GetBodyList(); body && counter.met <= 2 * static_cast<int64_t>(limit);
         body = body->GetNext()) {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            counter.countAround(fixture);
        }
    }
    return static_cast<int>(std::min<int64_t>(counter.met / 2, static_cast<int64_t>(limit) + 1));
}

bool GameScene::overBuildLimit() const {
    // While a level is built every body is enabled, so each fixture has its proxies.
    return world && (world->GetBodyCount() > kMaxLevelBodies || world->GetJointCount() > kMaxLevelJoints ||
                     world->GetProxyCount() > kMaxLevelFixtures);
}

void GameScene::makeBackground() {
    BaseElement* tree = elementTreeOfResource(backgroundResource(decor));
    BaseElement* made = tree ? tree->clone(true, true, true) : nullptr;
    if (!made) {
        return;
    }
    made->playTimeline(0);
    // The window stretches the background unevenly; a layer as wide as it (the sky, the cloudscape) stretches
    // with it, a piece narrower than that (a flower, the pennant) keeps its shape. The first keyframes give each its
    // drawn width.
    made->update(0);
    for (BaseElement* piece : *made->children) {
        if (piece) {
            piece->keepShape = piece->width * std::fabs(piece->scaleX) < kStretchedLayerShare * made->width;
        }
    }
    made->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    if (made->height > 0 && ScreenSizeMgr::SCREEN.y > 0) {
        made->setScale(ScreenSizeMgr::SCREEN.y / made->height);
    }
    background = made;
    addChild(made);
    ScreenSizeMgr::attach(made, ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_X | ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_Y);
}

bool GameScene::buildLevel(XMLNode* root, const LevelRowTable& rows) {
    // Settings and set-up before the objects.
    levelTemplate = LevelTemplate::readFrom(root);
    if (!levelTemplate.hasAbilityList) {
        KaLog::warning("GameScene: the level lists no abilities; it has none");
    }
    const int pack = Preferences::intOfInstance(KaString::createWithUtf8("PREFS_CURRENT_PACK"));
    const int level = Preferences::intOfInstance(KaString::createWithUtf8("PREFS_CURRENT_LEVEL"));
    const unsigned long long idPrefix = (static_cast<unsigned long long>(pack & 0xffff) << 48) |
                                        (static_cast<unsigned long long>(level & 0xffff) << 32);
    backEffects = AnimationsPool::allocAndAutorelease()->init();
    frontEffects = AnimationsPool::allocAndAutorelease()->init();
    addChild(backEffects);
    addChild(frontEffects);
    retainInto(levelHash, countLevelHash(root));
    makeRecorders();
    if (levelTemplate.isLevelDesign) {
        if (levelTemplate.characterPreview && delegate) {
            KaDictionary* intro = KaDictionary::create();
            intro->setObjectforKey(levelTemplate.characterPreview.get(), KaString::createWithUtf8("name"));
            if (levelTemplate.characterPreviewDelay) {
                intro->setObjectforKey(levelTemplate.characterPreviewDelay.get(), KaString::createWithUtf8("delay"));
            }
            delegate->requestPresentCharacterIntro(intro);
        }
        world->SetGravity(b2Vec2(levelTemplate.gravityX, levelTemplate.gravityY));
        decor = decorNumberOfLocation(levelTemplate.location.get());
    }

    LevelBuild build(this, rows, idPrefix);
    build.buildAll(root);
    makeBackground();
    addLevelChildren(build);

    DeltaCollision* collisions = DeltaCollision::allocAndAutorelease();
    collisions->init();
    collisions->duration = 0.2f;
    collisions->minDistance = 15.0f;
    soundGenerator = UniversalSoundGenerator::allocAndAutorelease()->initWith(world, collisions);
    addChild(soundGenerator);
    LevelObjectFactory* factory = LevelObjectFactory::installed();
    retainInto(fingerTraceSystem, factory ? factory->createFingerTraceSystem(this, SceneInput::kMaxFingers) : nullptr);
    retainInto(curtains, factory ? factory->createCurtains(this) : nullptr);
    abilities = factory ? factory->createAbilities(this, objects.firstHero(), levelTemplate.abilities) : nullptr;
    if (const LevelRow* row = build.rowBuiltTooFew(); row && !row->tags.empty()) {
        KaLog::error("GameScene: the level built fewer than %d \"%s\" element%s; it is not loaded", row->fewestPerLevel,
                     row->tags.front().c_str(), row->fewestPerLevel == 1 ? "" : "s");
        return false;
    }
    build.logSkipped();
    return true;
}

void GameScene::addLevelChildren(const LevelBuild& build) {
    GameStateListener* state = GameStateListener::installed();
    const int challenge = state ? state->challengeType() : 0;
    const bool fingersShown = challenge != 1 && challenge != 2;
    build.startNewLevel();
    for (int i = 0; i < kSceneLayerCount; ++i) {
        const SceneLayer layer = static_cast<SceneLayer>(i);
        if (layer == SceneLayer::TutorialFingers && !fingersShown) {
            objects.tutorialFingers.clear();
            continue;
        }
        for (BaseElement* object : build.kept(layer)) {
            addChild(object);
            registerRecordables(object);
        }
    }
}

PROCESS_HOOK_RESET(ProcessHook::LevelObjectFactory, [] { LevelObjectFactory::install(nullptr); })
