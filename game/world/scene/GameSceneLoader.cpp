// Level construction: GameScene::loadMap turns a parsed level document into a running level.

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/level/LevelHash.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/LevelObjectFactory.h"
#include "game/world/scene/MovableBodyObject.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/AnimationsPool.h"
#include "kaframework/visual/ResourceProvider.h"

#include <box2d/b2_world.h>

#include <map>
#include <string>
#include <utility>

namespace {

LevelObjectFactory* installedFactory = nullptr;

std::string tagOf(XMLNode* node) {
    return node && node->name ? node->name->getUtf8() : std::string();
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isPolygonTag(const std::string& tag) {
    return startsWith(tag, "circle") || startsWith(tag, "rectangle") || startsWith(tag, "polygon");
}

// The designs of the master design document that an object of the tag reads, beyond those its node names.
std::vector<const char*> designsOfTag(const std::string& tag) {
    static const std::map<std::string, std::vector<const char*>> table = {
        {"gobbo", {"gobbo", "gobbo_design", "gobbo_bird", "gobbo_mouse", "gobbo_fish"}},
        {"candy", {"candy"}},
        {"walking_candy", {"walking_candy_design", "candy"}},
        {"rope_instance", {"rope_design", "ropeMaterialPoint"}},
        {"grab", {"grab", "rope_design", "ropeMaterialPoint"}},
        {"star", {"star"}},
        {"water", {"water_design"}},
        {"pump", {"pump_design"}},
        {"bubble", {"bubble", "bubble_design"}},
        {"teleport", {"teleport", "teleport_design"}},
        {"boss", {"boss", "boss_magnet_design"}},
        {"trigger", {"trigger"}},
        {"tutorial_sensor", {"tutorial_sensor"}},
        {"modifiable_terrain", {"modifiable_terrain", "modifiable_terrain_design"}},
    };
    auto found = table.find(tag);
    return found == table.end() ? std::vector<const char*>{} : found->second;
}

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

KaDictionary* merged(const char* designId, KaDictionary* attributes) {
    KaDictionary* design = MasterGameDesign::designCopyFor(designId);
    if (design) {
        design->addEntriesFromDictionary(attributes);
    }
    return design;
}

int intPreference(const char* name) {
    Preferences* prefs = Preferences::instance;
    return prefs ? prefs->getIntForKey(KaString::createWithUtf8(name)) : 0;
}

// Objects of one load: the id table, the deferred candies, ropes and grabs, the terrain pieces.
struct LoadState {
    LevelIdTable ids;
    std::vector<XMLNode*> candyQueue;
    std::vector<KaDictionary*> ropeList;
    std::vector<std::pair<SceneGrab*, KaDictionary*>> grabList;
    std::vector<utility::shared<SmoothCyclePath>> terrainPieces;
    Vector terrainOrigin;
    unsigned objectCounter = 0;
    unsigned long long idPrefix = 0;
    std::map<std::string, int> skipped;

    void enter(KaDictionary* attributes, SingleBodyObject* object) {
        if (KaString* id = design::text(attributes, "id")) {
            ids[id] = object;
        }
    }
    // Whether the factory built it; a kind it does not build is counted for one log line per kind.
    template <class T>
    T* built(T* object, const std::string& tag) {
        if (!object) {
            ++skipped[tag];
        }
        return object;
    }
};

} // namespace

void LevelObjectFactory::install(LevelObjectFactory* factory) {
    installedFactory = factory;
}

LevelObjectFactory* LevelObjectFactory::installed() {
    return installedFactory;
}

bool GameScene::levelIsBuildable(XMLNode* root) {
    if (!root) {
        KaLog::error("GameScene: no level document to load");
        return false;
    }
    XMLNode* settings = findSettingsLayer(root);
    // The settings reader takes the first block only, so the check looks at that one too.
    XMLNode* firstBlock = nullptr;
    int blocks = 0;
    if (settings) {
        for (XMLNode* child : *settings->children()) {
            if (tagOf(child) == "gameDesign") {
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
    for (XMLNode* layer : *root->children()) {
        if (!layer) {
            continue;
        }
        for (XMLNode* node : *layer->children()) {
            const std::string tag = tagOf(node);
            for (const char* id : designsOfTag(tag)) {
                if (!require(KaString::createWithUtf8(id), tag)) {
                    return false;
                }
            }
            if (isPolygonTag(tag) && endsWith(tag, "materialized") &&
                !require(design::text(node->attributes(), "material"), tag)) {
                return false;
            }
            if (tag == "surface_object" && !require(design::text(node->attributes(), "area_type"), tag)) {
                return false;
            }
        }
    }
    return true;
}

bool GameScene::loadMap(XMLNode* root) {
    if (!levelIsBuildable(root)) {
        return false;
    }
    deinitScene();
    initScene();
    retainInto(levelDocument, root);
    buildLevel(root);
    if (overBuildLimit()) {
        KaLog::error("GameScene: the level builds more than %d bodies or %d joints (%d and %d so far); it is not "
                     "loaded",
                     kMaxLevelBodies, kMaxLevelJoints, world->GetBodyCount(), world->GetJointCount());
        deinitScene();
        initScene();
        return false;
    }
    return true;
}

bool GameScene::overBuildLimit() const {
    return world && (world->GetBodyCount() > kMaxLevelBodies || world->GetJointCount() > kMaxLevelJoints);
}

void GameScene::makeBackground() {
    BaseElement* tree = elementTreeOfResource(backgroundResource(decor));
    BaseElement* made = tree ? tree->clone(true, true, true) : nullptr;
    if (!made) {
        return;
    }
    made->playTimeline(0);
    made->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    if (made->height > 0 && ScreenSizeMgr::SCREEN.y > 0) {
        made->setScale(ScreenSizeMgr::SCREEN.y / made->height);
    }
    background = made;
    addChild(made);
    ScreenSizeMgr::attach(made, ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_X | ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_Y);
}

void GameScene::buildLevel(XMLNode* root) {
    LevelObjectFactory* factory = LevelObjectFactory::installed();
    LevelObjectFactory none;
    if (!factory) {
        factory = &none;
    }
    LoadState load;

    // Settings and set-up before the objects.
    levelTemplate = LevelTemplate::readFrom(root);
    if (!levelTemplate.hasAbilityList) {
        KaLog::warning("GameScene: the level lists no abilities; it has none");
    }
    const int pack = intPreference("PREFS_CURRENT_PACK");
    const int level = intPreference("PREFS_CURRENT_LEVEL");
    load.idPrefix = (static_cast<unsigned long long>(pack & 0xffff) << 48) |
                    (static_cast<unsigned long long>(level & 0xffff) << 32);
    backEffects = AnimationsPool::allocAndAutorelease()->init();
    frontEffects = AnimationsPool::allocAndAutorelease()->init();
    addChild(backEffects);
    addChild(frontEffects);
    retainInto(levelHash, countLevelHash(root));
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

    // The object pass, layer by layer in document order.
    for (XMLNode* layer : *root->children()) {
        if (!layer) {
            continue;
        }
        for (XMLNode* node : *layer->children()) {
            if (!node || overBuildLimit()) {
                continue;
            }
            const std::string tag = tagOf(node);
            KaDictionary* attributes = node->attributes();
            if (tag == "map") {
                levelSize = Vector(2.0f * static_cast<float>(design::integer(attributes, "width", 320)),
                                   2.0f * static_cast<float>(design::integer(attributes, "height", 480)));
            } else if (tag == "challenge" || tag == "fruit_challenge") {
                if (!factory->setupChallenge(node, tag == "fruit_challenge")) {
                    ++load.skipped[tag];
                }
            } else if (tag == "gobbo") {
                if (SceneHero* hero = load.built(factory->createHero(this, attributes), tag)) {
                    objects.heroes->addObject(hero);
                    load.enter(attributes, hero);
                }
            } else if (tag == "water") {
                if (SceneWater* made = load.built(factory->createWater(this, attributes), tag)) {
                    retainInto(objects.water, made);
                }
            } else if (tag == "boss") {
                if (SceneBoss* made = load.built(factory->createBoss(this, attributes), tag)) {
                    retainInto(objects.boss, made);
                }
            } else if (tag == "grab") {
                if (SceneGrab* grab = load.built(factory->createGrab(this, attributes), tag)) {
                    objects.grabs->addObject(grab);
                    load.grabList.emplace_back(grab, attributes);
                }
            } else if (tag == "candy" || tag == "walking_candy") {
                load.candyQueue.push_back(node);
            } else if (tag == "teleport") {
                if (SceneBodyHolder* made = load.built(factory->createTeleport(this, attributes), tag)) {
                    objects.teleports.emplace_back(made);
                }
            } else if (tag == "flow") {
                if (SceneBodyHolder* made = load.built(factory->createFlow(this, attributes), tag)) {
                    objects.flows->addObject(made);
                }
            } else if (tag == "star") {
                const unsigned long long id = load.idPrefix | ++load.objectCounter;
                if (CollectibleItem* star = load.built(factory->createStar(this, attributes, id), tag)) {
                    objects.stars->addObject(star);
                }
            } else if (tag == "rope_instance") {
                load.ropeList.push_back(attributes);
            } else if (tag == "pump") {
                ++load.objectCounter;
                KaDictionary* pumpDesign = MasterGameDesign::designCopyFor("pump_design");
                if (SingleBodyObject* pump = load.built(factory->createPump(this, attributes, pumpDesign), tag)) {
                    objects.pumps->addObject(pump);
                }
            } else if (tag == "trigger") {
                const unsigned long long id = load.idPrefix | ++load.objectCounter;
                if (SingleBodyObject* trigger = load.built(factory->createTrigger(this, attributes, id), tag)) {
                    objects.triggers->addObject(trigger);
                }
            } else if (isPolygonTag(tag)) {
                KaDictionary* designBase = nullptr;
                int polygonKind;
                if (endsWith(tag, "materialized")) {
                    KaString* material = design::text(attributes, "material");
                    designBase = MasterGameDesign::instance()->designCopyFor(material);
                    if (!designBase) {
                        continue;
                    }
                    KaString* materialId = design::text(designBase, "id");
                    polygonKind = materialId && materialId->getUtf8().rfind("glass", 0) == 0 ? 2 : -1;
                } else {
                    designBase = KaDictionary::create();
                    polygonKind = -1;
                }
                design::setText(designBase, "shapeType", tag.substr(0, tag.find('_')).c_str());
                designBase->addEntriesFromDictionary(attributes);
                const bool isStatic = design::is(designBase, "body_type", "static");
                if (polygonKind < 0) {
                    polygonKind = isStatic ? 1 : 0;
                }
                if (ScenePolygon* polygon = load.built(factory->createPolygon(this, designBase, polygonKind), tag)) {
                    (isStatic ? objects.staticPolygons : objects.dynamicPolygons)->addObject(polygon);
                    load.enter(attributes, polygon);
                }
            } else if (tag == "hittest_area") {
                if (design::is(attributes, "purpose", "no_grow_up")) {
                    const Vector offset(2 * design::number(attributes, "x", 0), 2 * design::number(attributes, "y", 0));
                    hittestAreas.emplace_back(NoGrowUp, std::make_unique<HittestArea>(HittestArea::fromOutline(
                                                            design::text(attributes, "hittestarea"), offset)));
                }
            } else if (tag == "modifiable_terrain") {
                const Vector at(design::number(attributes, "x", 0), design::number(attributes, "y", 0));
                if (load.terrainPieces.empty()) {
                    load.terrainOrigin = at;
                }
                const std::vector<Vector> outline =
                    SmoothPath::parseEditorPath(design::text(attributes, "polygon"), at - load.terrainOrigin);
                if (SmoothCyclePath* piece = SmoothCyclePath::createWith(
                        Vector(), outline, false, design::integer(attributes, "smoothFactor", 1), 0)) {
                    load.terrainPieces.emplace_back(piece);
                }
            } else if (tag == "pin") {
                if (MovableBodyObject* pin = load.built(factory->createPin(this, attributes), tag)) {
                    objects.pins->addObject(pin);
                }
            } else if (tag == "tutorial_swipe" || tag == "tutorial_tap") {
                const int type = tag == "tutorial_swipe" ? 1 : 0;
                if (BaseElement* finger = load.built(factory->createTutorialFinger(this, attributes, type), tag)) {
                    objects.tutorialFingers.emplace_back(finger);
                }
            } else if (tag == "tutorial_sensor") {
                KaDictionary* sensorDesign = merged("tutorial_sensor", attributes);
                if (SingleBodyObject* sensor = load.built(factory->createTutorialSensor(this, sensorDesign), tag)) {
                    objects.tutorialSensors->addObject(sensor);
                }
            } else if (tag == "bubble") {
                if (SceneBubble* bubble = load.built(factory->createBubble(this, merged("bubble", attributes)), tag)) {
                    objects.bubbles->addObject(bubble);
                }
            } else if (tag == "surface_object") {
                if (SingleBodyObject* object = load.built(factory->createSurfaceObject(this, attributes), tag)) {
                    objects.surfaceObjects.emplace_back(object);
                }
            }
        }
    }

    // Terrain of all pieces, then the candies in document order.
    if (!load.terrainPieces.empty()) {
        std::vector<SmoothCyclePath*> pieces;
        for (const auto& piece : load.terrainPieces) {
            pieces.push_back(piece.get());
        }
        if (SingleBodyObject* terrain =
                load.built(factory->createModifiableTerrain(this, pieces, load.terrainOrigin), "modifiable_terrain")) {
            objects.modifiableTerrains.emplace_back(terrain);
        }
    }
    for (XMLNode* node : load.candyQueue) {
        const std::string tag = tagOf(node);
        KaDictionary* attributes = node->attributes();
        SceneCandy* candy =
            tag == "candy" ? factory->createCandy(this, attributes) : factory->createWalkingCandy(this, attributes);
        if (load.built(candy, tag)) {
            objects.candies->addObject(candy);
            load.enter(attributes, candy);
        }
    }

    for (KaDictionary* attributes : load.ropeList) {
        if (overBuildLimit()) {
            break;
        }
        if (SceneRope* rope = load.built(factory->createRope(this, attributes, load.ids), "rope_instance")) {
            addRope(rope);
        }
    }
    for (const auto& [grab, attributes] : load.grabList) {
        if (overBuildLimit()) {
            break;
        }
        KaString* targetId = design::text(attributes, "target_id");
        if (!targetId) {
            targetId = KaString::createWithUtf8("candy");
        }
        auto found = load.ids.find(targetId);
        SingleBodyObject* target = found == load.ids.end() ? nullptr : found->second;
        if (!target) {
            continue;
        }
        const Vector offset(2 * design::number(attributes, "target_x", 0),
                            2 * design::number(attributes, "target_y", 0));
        SceneRope* rope =
            factory->createGrabRope(this, grab, target, 2 * design::number(attributes, "length", 0), offset);
        if (!rope) {
            continue;
        }
        addRope(rope);
        grab->setRope(rope);
        target->onAttachedToRope(rope);
    }

    makeBackground();

    // Children in drawing order.
    auto addAll = [this](auto* list) {
        for (auto* object : *list) {
            if (object) {
                addChild(object);
            }
        }
    };
    addAll(objects.staticPolygons);
    addAll(objects.dynamicPolygons);
    addAll(objects.pumps);
    addAll(objects.candies);
    addAll(objects.grabs);
    addAll(objects.heroes);
    addAll(objects.stars);
    addAll(objects.bubbles);
    addAll(objects.pins);
    addAll(objects.triggers);
    addAll(objects.circleSquareTriggers);
    for (const auto& terrain : objects.modifiableTerrains) {
        addChild(terrain.get());
    }
    for (const auto& teleport : objects.teleports) {
        addChild(teleport.get());
    }
    addAll(objects.flows);
    for (const auto& object : objects.surfaceObjects) {
        addChild(object.get());
    }
    if (objects.boss) {
        addChild(objects.boss);
    }
    factory->resetCollectedStars();
    GameStateListener* state = GameStateListener::installed();
    const int challenge = state ? state->challengeType() : 0;
    if (challenge == 1 || challenge == 2) {
        objects.tutorialFingers.clear();
    } else {
        for (const auto& finger : objects.tutorialFingers) {
            if (finger) {
                addChild(finger.get());
            }
        }
    }
    addAll(objects.tutorialSensors);
    if (objects.water) {
        addChild(objects.water);
    }
    DeltaCollision* collisions = DeltaCollision::allocAndAutorelease();
    collisions->init();
    collisions->duration = 0.2f;
    collisions->minDistance = 15.0f;
    soundGenerator = UniversalSoundGenerator::allocAndAutorelease()->initWith(world, collisions);
    addChild(soundGenerator);
    retainInto(fingerTraceSystem, factory->createFingerTraceSystem(this, SceneInput::kMaxFingers));

    for (const auto& [tag, count] : load.skipped) {
        KaLog::warning("GameScene: %d \"%s\" element%s not built (no builder for that kind yet, or it refused)", count,
                       tag.c_str(), count == 1 ? "" : "s");
    }
}

PROCESS_HOOK_RESET(ProcessHook::LevelObjectFactory, [] { LevelObjectFactory::install(nullptr); })
