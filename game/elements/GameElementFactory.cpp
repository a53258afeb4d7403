/*
 * Builds a level's objects from its XML nodes. gameRows describes the kinds of node as LevelRow
 * entries: the tags, the designs they use, how many a level may or must have, and the functions
 * that build, price and reset them. A build function allocates the element, initialises it and,
 * only on success, puts it in the scene. Work that needs other objects to stand first, such as a
 * grab's rope or a pin's links, is queued for a later pass. install registers one factory and two
 * batch drawers, and the process hook at the end takes them out again.
 */
#include "game/elements/GameElementFactory.h"

#include "game/elements/abilities/AbilityController.h"
#include "game/elements/boss/Magnetron.h"
#include "game/elements/bubble/Bubble.h"
#include "game/elements/candy/Candy.h"
#include "game/elements/flow/Flow.h"
#include "game/elements/grab/Grab.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hint/Curtains.h"
#include "game/elements/hint/TouchableHint.h"
#include "game/elements/pin/Pin.h"
#include "game/elements/polygon/LevelPolygon.h"
#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/elements/polygon/SurfaceObject.h"
#include "game/elements/pump/Pump.h"
#include "game/elements/rope/Bungee.h"
#include "game/elements/rope/Rope.h"
#include "game/elements/sensor/TutorialSensor.h"
#include "game/elements/star/Star.h"
#include "game/elements/teleport/Teleport.h"
#include "game/elements/terrain/TerrainRows.h"
#include "game/elements/traces/FingerTraceSystem.h"
#include "game/elements/trigger/Trigger.h"
#include "game/elements/tutorial/TutorialFinger.h"
#include "game/elements/walking/WalkingCandy.h"
#include "game/elements/water/Water.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/level/LevelCost.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/LevelPolygonRows.h"
#include "game/world/state/Challenge.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/XMLNode.h"

namespace {

// Which challenge nodes (the level's, the fruit one) the level being built has.
bool challengeNodesRead[2] = {false, false};

// Wraps the shared drawer's method in a plain function, so that it can be handed to
// installSceneRopeBatchDrawer without an object.
void drawRopeStrips() {
    MultipleBungeeDrawer::instance().drawBungees();
}

// The grab's rope to its target ("target_id", "candy" when absent), once every object stands.
void tieGrabRope(LevelBuild& level, Grab* grab, KaDictionary* attributes) {
    // Every polygon stands by now.
    grab->checkPlacedOnPolygon();
    KaString* targetId = design::text(attributes, "target_id");
    // The target is looked up by id, so it must have been entered in the level, as the hero and
    // candy rows do with level.enter.
    SingleBodyObject* target = level.find(targetId ? targetId : KaString::createWithUtf8("candy"));
    // An unknown target, or an end without a body, leaves the grab in the level with no rope.
    if (!target || !grab->body || !target->body) {
        return;
    }
    // The offset in the level's data is doubled on its way into the scene: a target_x of 5 becomes
    // 10. An absent value stays 0.
    const Vector offset(2 * design::number(attributes, "target_x", 0), 2 * design::number(attributes, "target_y", 0));
    Rope* rope = Rope::alloc();
    rope = madeOrNull(
        rope, rope->initWith(level.scene, grab->body, target->body, grab->ropeLength, Vector(0, 0), offset) != nullptr);
    if (!rope) {
        return;
    }
    // The scene gets the rope first, then the two ends are told of it. A rope that could not be
    // made has returned above, so neither end hears of one the scene does not have.
    level.scene->addRope(rope);
    grab->setRope(rope);
    target->onAttachedToRope(rope);
}

// A hero of no size would be refused, and the level would have none.
bool heroHasSize(XMLNode* node) {
    // Both values are passed to hasSize to be filled, so that a refusal can be logged with the
    // numbers that caused it.
    float scale = 0, radius = 0;
    if (Gobbo2::hasSize(node->attributes(), &scale, &radius)) {
        return true;
    }
    KaLog::error("GameScene: the level's hero, of scale %g and radius %g, is no hero; it is not loaded",
                 static_cast<double>(scale), static_cast<double>(radius));
    return false;
}

// The element of one node, made from its attributes, put in its list of the scene and kept in its layer.
template <class Element, class PutInList>
bool buildAndKeep(LevelBuild& level, XMLNode* node, SceneLayer layer, PutInList putInList) {
    Element* made = Element::alloc();
    // A null from initWith means the element refused its attributes. It then reaches neither the
    // list nor the layer, and the row's build answers false.
    made = madeOrNull(made, made->initWith(level.scene, node->attributes()) != nullptr);
    if (made) {
        // The caller supplies this step because the scene keeps its elements in different ways:
        // lists with addObject, containers with emplace_back, and single slots filled by
        // retainInto.
        putInList(made);
        level.keep(made, layer);
    }
    return made != nullptr;
}

// A candy of either kind: in the scene's candy list and layer, and found by its id.
template <class CandyKind>
bool buildCandy(LevelBuild& level, XMLNode* node) {
    CandyKind* made = nullptr;
    // buildAndKeep answers only whether it built, so the callback also carries the candy out for
    // level.enter below. It has run by the time the answer is true, so made is then never null.
    const bool built = buildAndKeep<CandyKind>(level, node, SceneLayer::Candies, [&](CandyKind* candy) {
        level.scene->objects.candies->addObject(candy);
        made = candy;
    });
    if (built) {
        level.enter(node->attributes(), made);
    }
    return built;
}

std::vector<LevelRow> gameRows() {
    std::vector<LevelRow> rows = {
        // One hero per level: every hero is a whole set of views and timelines (four hundred took 800 MB), and
        // without one nothing ends the level (the candy's loss is the hero's to report).
        LevelRow{.tags = {"gobbo"},
                 .designs = {"gobbo", "gobbo_design", "gobbo_bird", "gobbo_mouse", "gobbo_fish"},
                 .mostPerLevel = 1,
                 .fewestPerLevel = 1,
                 .nodeIsBuildable = heroHasSize,
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         // The steps are written out because the hero's initWith also takes the
                         // scene's gesture manager, which buildAndKeep does not pass.
                         GameScene* scene = level.scene;
                         Gobbo2* hero = Gobbo2::alloc();
                         hero = madeOrNull(
                             hero, hero->initWith(scene, node->attributes(), &scene->input.gestureManager) != nullptr);
                         if (!hero) {
                             return false;
                         }
                         scene->objects.heroes->addObject(hero);
                         level.keep(hero, SceneLayer::Heroes);
                         // Entered by its id as well, so that a grab can name the hero as its
                         // target.
                         level.enter(node->attributes(), hero);
                         return true;
                     },
                 .cost = Gobbo2::addCost},
        // Both candies are one kind to a level, which must have one: without it nothing ends the level (the hero
        // waits for a candy to eat or to lose).
        LevelRow{.tags = {"candy", "walking_candy"},
                 .designs = {"candy", "walking_candy_design"},
                 .pass = LevelPass::Candies,
                 .fewestPerLevel = 1,
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         // The two tags share a row and so one count, which leaves the tag to
                         // choose the class here.
                         return levelTagOf(node) == "walking_candy" ? buildCandy<WalkingCandy>(level, node)
                                                                    : buildCandy<Candy>(level, node);
                     },
                 .design =
                     [](XMLNode* node) {
                         // A walking candy's design has to be worked out from its attributes; a
                         // plain candy's attributes serve as its design as they stand.
                         return levelTagOf(node) == "walking_candy" ? WalkingCandy::designFor(node->attributes())
                                                                    : node->attributes();
                     }},
        LevelRow{.tags = {"grab"},
                 .designs = {"grab", "rope_design", "ropeMaterialPoint"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         // Written out rather than built through buildAndKeep, because the new
                         // grab is needed again below for its rope.
                         Grab* grab = Grab::alloc();
                         grab = madeOrNull(grab, grab->initWith(level.scene, node->attributes()) != nullptr);
                         if (!grab) {
                             return false;
                         }
                         level.scene->objects.grabs->addObject(grab);
                         level.keep(grab, SceneLayer::Grabs);
                         KaDictionary* attributes = node->attributes();
                         // The target may stand further down the level than the grab, so the rope
                         // is tied in a later pass. The queued function holds a reference to the
                         // level and bare pointers to the grab and its attributes: all three must
                         // live until that pass has run.
                         level.later(LevelPass::GrabRopes,
                                     [&level, grab, attributes] { tieGrabRope(level, grab, attributes); });
                         return true;
                     },
                 // Its rope is priced whether or not its target stands.
                 .cost =
                     [](LevelCost& cost, KaDictionary* attributes) {
                         addBodyCost(cost, attributes);
                         Rope::addCost(cost, Grab::ropeLengthOf(attributes));
                     }},
        LevelRow{.tags = {"star"},
                 .designs = {"star"},
                 .numbered = true,
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         Star* star = Star::alloc();
                         // The star also takes its number from the level, an argument buildAndKeep
                         // has no place for; the trigger's row is written out for the same reason.
                         star = madeOrNull(star, star->initWith(level.scene, node->attributes(), level.objectId()) !=
                                                     nullptr);
                         if (!star) {
                             return false;
                         }
                         level.scene->objects.stars->addObject(star);
                         level.keep(star, SceneLayer::Stars);
                         return true;
                     },
                 .design = [](XMLNode* node) { return Star::designFor(node->attributes()); },
                 .cost =
                     [](LevelCost& cost, KaDictionary* design) {
                         // A star can move along a path, so the path is priced on top of the body.
                         addBodyCost(cost, design);
                         MovableBodyObject::addPathCost(cost, design);
                     },
                 .newLevel = [] { Star::collectedInLevel = 0; }},
        LevelRow{.tags = {"rope_instance"},
                 .designs = {"rope_design", "ropeMaterialPoint"},
                 .pass = LevelPass::Ropes,
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         Rope* rope = Rope::alloc();
                         // The rope is given the level's ids to find its ends by, so it is built
                         // in the Ropes pass and not among the ordinary elements.
                         rope =
                             madeOrNull(rope, rope->initWith(level.scene, node->attributes(), level.ids()) != nullptr);
                         if (rope) {
                             // addRope is all that is done to place it: unlike the elements of the
                             // other rows, a rope is not kept in a layer here.
                             level.scene->addRope(rope);
                         }
                         return rope != nullptr;
                     },
                 .cost =
                     [](LevelCost& cost, KaDictionary* attributes) {
                         // Priced whether or not both its ends stand.
                         Rope::addCost(cost, Rope::lengthOf(attributes));
                     }},
        // Teleports, pumps and bubbles: the elements that carry the candy through the air.
        LevelRow{.tags = {"teleport"},
                 .designs = {"teleport", "teleport_design"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         // The portals sit in a container filled with emplace_back, while most
                         // rows here use addObject; the rest of the build is the shared one.
                         return buildAndKeep<Teleport>(level, node, SceneLayer::Teleports, [&](Teleport* portal) {
                             level.scene->objects.teleports.emplace_back(portal);
                         });
                     },
                 .design = [](XMLNode* node) { return Teleport::designFor(node->attributes()); }},
        LevelRow{.tags = {"pump"},
                 .designs = {"pump_design"},
                 .numbered = true,
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         return buildAndKeep<Pump>(level, node, SceneLayer::Pumps,
                                                   [&](Pump* pump) { level.scene->objects.pumps->addObject(pump); });
                     }},
        LevelRow{.tags = {"bubble"},
                 .designs = {"bubble", "bubble_design"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         return buildAndKeep<Bubble>(level, node, SceneLayer::Bubbles, [&](Bubble* bubble) {
                             level.scene->objects.bubbles->addObject(bubble);
                         });
                     },
                 .design = [](XMLNode* node) { return Bubble::designFor(node->attributes()); }},
        // Triggers, the pins they spin, and the tutorial's sensors.
        LevelRow{.tags = {"trigger"},
                 .designs = {"trigger"},
                 .numbered = true,
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         Trigger* trigger = Trigger::alloc();
                         // The number from level.objectId() goes in at creation, so the trigger
                         // has it before anything can find it in the scene's list.
                         trigger = madeOrNull(
                             trigger, trigger->initWith(level.scene, node->attributes(), level.objectId()) != nullptr);
                         if (!trigger) {
                             return false;
                         }
                         level.scene->objects.triggers->addObject(trigger);
                         level.keep(trigger, SceneLayer::Triggers);
                         return true;
                     },
                 .design = [](XMLNode* node) { return Trigger::designFor(node->attributes()); }},
        LevelRow{.tags = {"pin"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         Pin* pin = Pin::alloc();
                         pin = madeOrNull(pin, pin->initWith(level.scene, node->attributes()) != nullptr);
                         if (!pin) {
                             return false;
                         }
                         level.scene->objects.pins->addObject(pin);
                         level.keep(pin, SceneLayer::Pins);
                         // Linking waits for the Pins pass, because the bodies a pin holds may
                         // come from nodes read after it. The queued function has only a bare
                         // pointer; the scene's list and layer, which the pin joined just above,
                         // are what it relies on to still find the pin.
                         level.later(LevelPass::Pins, [pin] { pin->link(); });
                         return true;
                     },
                 // A pin makes its own body round the bodies it holds: only its path costs.
                 .design = [](XMLNode* node) { return Pin::designFor(node->attributes()); },
                 .cost = MovableBodyObject::addPathCost},
        LevelRow{.tags = {"tutorial_sensor"},
                 .designs = {"tutorial_sensor"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         TutorialSensor* sensor = TutorialSensor::alloc();
                         // A refused sensor is left out of both the list and the layer, as
                         // buildAndKeep would do it.
                         sensor = madeOrNull(sensor, sensor->initWith(level.scene, node->attributes()) != nullptr);
                         if (!sensor) {
                             return false;
                         }
                         level.scene->objects.tutorialSensors->addObject(sensor);
                         level.keep(sensor, SceneLayer::TutorialSensors);
                         return true;
                     },
                 .design = [](XMLNode* node) { return TutorialSensor::designFor(node->attributes()); }},
        // Flows, water and the boss: the elements that carry or pull the candy along.
        LevelRow{.tags = {"flow"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         // The lambda runs inside this call and is not stored, so capturing the
                         // level by reference is enough.
                         return buildAndKeep<Flow>(level, node, SceneLayer::Flows,
                                                   [&](Flow* flow) { level.scene->objects.flows->addObject(flow); });
                     }},
        // One water and one boss per level: the last node of each is built.
        LevelRow{.tags = {"water"},
                 .designs = {"water_design"},
                 .onlyLast = true,
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         return buildAndKeep<Water>(level, node, SceneLayer::Water, [&](Water* water) {
                             // The scene has a single slot for water and no list, so a second one
                             // built here would take the place of the first; onlyLast keeps it to
                             // one build.
                             retainInto(level.scene->objects.water, water);
                         });
                     }},
        LevelRow{.tags = {"boss"},
                 .designs = {"boss", "boss_magnet_design"},
                 .onlyLast = true,
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         return buildAndKeep<Magnetron>(level, node, SceneLayer::Boss, [&](Magnetron* boss) {
                             // One slot again, as for the water.
                             retainInto(level.scene->objects.boss, boss);
                         });
                     },
                 .design = [](XMLNode* node) { return Magnetron::designFor(node->attributes()); }},
        surfaceObjectRow(),
        LevelRow{.tags = {"tutorial_tap", "tutorial_swipe"},
                 .build =
                     [](LevelBuild& level, XMLNode* node) {
                         // One class serves both tags and the type alone tells them apart:
                         // tutorial_swipe gives SWIPE, and tutorial_tap falls to TAP.
                         const TutorialFinger::Type type =
                             levelTagOf(node) == "tutorial_swipe" ? TutorialFinger::SWIPE : TutorialFinger::TAP;
                         TutorialFinger* finger = kaAlloc<TutorialFinger>();
                         finger =
                             madeOrNull(finger, finger->initWith(level.scene, node->attributes(), type) != nullptr);
                         if (finger) {
                             level.scene->objects.tutorialFingers.emplace_back(finger);
                             // The finger joins its layer only together with the scene's
                             // container, so the two never disagree about a refused one.
                             level.keep(finger, SceneLayer::TutorialFingers);
                         }
                         return finger != nullptr;
                     }},
        // The rules of the level's challenges; after the build, the challenges the level has no node for are
        // unset (the walk reads the nodes before the end of the build tells the rows).
        LevelRow{.tags = {"challenge", "fruit_challenge"},
                 .build =
                     [](LevelBuild&, XMLNode* node) {
                         // The row has just two tags, so whatever is not "challenge" is the fruit
                         // one. The same flag picks the challenge object and the slot in
                         // challengeNodesRead: 0 for the level's, 1 for the fruit one.
                         const bool fruit = levelTagOf(node) != "challenge";
                         (fruit ? Challenge::fruitInstance() : Challenge::instance())->setupWith(node->attributes());
                         // Without this mark the newLevel step below would reset the rules that
                         // were just read.
                         challengeNodesRead[fruit ? 1 : 0] = true;
                         return true;
                     },
                 .newLevel =
                     [] {
                         // For a level with only a fruit_challenge node the flags are false and
                         // true: the level's own challenge is reset, the fruit one keeps its new
                         // rules, and both flags go back to false. A flag left true would let the
                         // next level, if it had no such node, keep this level's rules.
                         for (int fruit : {0, 1}) {
                             if (!challengeNodesRead[fruit]) {
                                 (fruit ? Challenge::fruitInstance() : Challenge::instance())->reset();
                             }
                             challengeNodesRead[fruit] = false;
                         }
                         // The three-star challenge has no node of its own, so it is set up the
                         // same way for every level. The wanted count is written after the reset,
                         // so that the reset cannot undo it.
                         Challenge::threeStarInstance()->reset();
                         Challenge::threeStarInstance()->desiredStars = 3;
                     }},
    };
    // The terrain and polygon rows are described elsewhere and added behind the ones above.
    rows.push_back(terrainRow());
    // The polygon rows are given this function to make their objects with, so they need no
    // knowledge of LevelPolygon. It answers null when the polygon refuses its design, so whoever
    // calls it must be ready for that.
    for (LevelRow& row : levelPolygonRows([](GameScene*scene, KaDictionary*design, int polygonKind) {
             LevelPolygon* polygon = LevelPolygon::alloc();
             return madeOrNull(polygon, polygon->initWith(scene, design, polygonKind) != nullptr);
         })) {
        // The returned vector lives until the loop ends and is used by nobody else, so its rows
        // can be moved out instead of copied with all their functions.
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

// The table is made once, with the factory, and serves one level after another. Whatever a row
// remembers outside the scene, such as the star count or the challenge flags, must therefore be
// cleared by its newLevel function.
GameElementFactory::GameElementFactory() {
    rows = gameRows();
}

void GameElementFactory::install() {
    // Made on the first call and kept to the end of the process, so the pointer handed out below
    // stays valid. A further install, also after the process hook has run, registers the same
    // object again.
    static GameElementFactory factory;
    LevelObjectFactory::install(&factory);
    // The ropes and the static polygons are drawn through functions the scene is given here, so
    // the scene code need not name the drawers. Each one installed here has its counterpart in the
    // process hook below.
    installSceneRopeBatchDrawer(drawRopeStrips);
    installScenePolygonBatchDrawer(drawStaticPolygons);
}

// Only a Gobbo2 can have abilities. Without a hero, or with one of another class, the answer is
// null and the templates are not looked at, so a caller must allow for a scene without a
// controller.
std::unique_ptr<SceneAbilities> GameElementFactory::createAbilities(GameScene* scene, SceneHero* hero,
                                                                    const std::vector<AbilityTemplate>& templates) {
    // The class name is compared first because static_cast checks nothing at run time. The match
    // is exact: a class derived from Gobbo2 that reports a name of its own would get no abilities.
    auto* gobbo = hero && std::string(hero->className()) == "Gobbo2" ? static_cast<Gobbo2*>(hero) : nullptr;
    if (!gobbo) {
        return nullptr;
    }
    auto controller = std::make_unique<AbilityController>(gobbo, scene);
    // The abilities are added in the order of the templates. An empty list still gives a
    // controller, one with no abilities added.
    for (const AbilityTemplate& ability : templates) {
        controller->addAbility(ability);
    }
    return controller;
}

SceneFingerTraces* GameElementFactory::createFingerTraceSystem(GameScene* scene, int maximumFingers) {
    FingerTraceSystem* traces = FingerTraceSystem::alloc();
    // Null when the system refuses the number of fingers or fails to initialise, as with the
    // elements of the level.
    return madeOrNull(traces, traces->initWithMaximumFingersRopes(scene, maximumFingers) != nullptr);
}

// Makes a finger from a position, a delay and an angle instead of a level node. Unlike the row for
// the tutorial tags it puts the finger in no list and no layer: placing it is left to the caller.
BaseElement* GameElementFactory::createTutorialFinger(GameScene* scene, int type, float x, float y, float delay,
                                                      float angle) {
    TutorialFinger* finger = kaAlloc<TutorialFinger>();
    // The type arrives as a plain int, so it is mapped and not cast: any value other than SWIPE
    // becomes TAP, and no number outside the two reaches the finger.
    return madeOrNull(finger, finger->initWith(scene, x, y, delay, angle,
                                               type == TutorialFinger::SWIPE ? TutorialFinger::SWIPE
                                                                             : TutorialFinger::TAP) != nullptr);
}

SceneCurtains* GameElementFactory::createCurtains(GameScene*) {
    Curtains* curtains = kaAlloc<Curtains>();
    // The curtains need nothing from the scene, which is why that parameter has no name. The
    // result is null if init fails.
    return madeOrNull(curtains, curtains->init() != nullptr);
}

SceneHint* GameElementFactory::createHint(GameScene* scene, const SceneHintRequest& request) {
    return makeSceneHint(scene, request);
}

// Undoes install step by step: the factory and both drawers are replaced by null, so that nothing
// of the game's elements stays registered after a reset. Anything added to install needs its line
// here too. The factory object itself is not destroyed, only taken out of use.
PROCESS_HOOK_RESET(ProcessHook::LevelObjects, [] {
    LevelObjectFactory::install(nullptr);
    installSceneRopeBatchDrawer(nullptr);
    installScenePolygonBatchDrawer(nullptr);
})
