// The game scene's fixed step beside bare Box2D, in one run: a level of 20 ropes of 20 point bodies each (400 rope
// bodies, 420 distance joints) hanging one candy from 20 grabs, built by the level loader from the shipped design
// document, stepped by the scene (world step, removal of scheduled objects, the element tree with the collision
// sound generator walking every body); against a bare b2World holding copies of the same bodies, fixtures and
// joints, stepped with the same iterations. The scene's overhead is the difference of the two.
// Loading a level with the game's elements and making its first frame (the polygon drawer's geometry: fill, rim and
// decorations, all its work before its GL calls; then one step): ordinary shipped levels, the baseline, beside
// crafted files at the level's budget (one outline of 65 control points sampled 4095 times; a spiral of the most
// points an outline may have) and past it (24 such outlines, the kept fixture; 90 of them), each refused before
// anything is built. The cost counted for each level is printed with it. Beside them, the crafted files of the level
// door's bounds (the fuzz seeds): merged designs that were not charged (surface objects smoothed, stars round closed
// paths), the longest path, a trigger naming the most pins, content no row builds; each refused with one line or
// loaded in about the time of a shipped level.
// Steps in play: a shipped level's beside a dynamic fan of the most triangles falling onto a static fan, and the
// most small boxes a level may pile. A rope's strip: one of an ordinary length beside one of a thousand points.

#include "game/elements/GameElementFactory.h"
#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/elements/polygon/PolygonDecor.h"
#include "game/elements/rope/Bungee.h"
#include "game/elements/rope/Rope.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRopes = 20;

// Grabs on an arc of 380 design pixels around the candy; ropes of 420 px: 21 segments of 20 px, 20 points each.
std::string levelWithRopes() {
    std::ostringstream xml;
    xml << "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/><gobbo_abilities/>"
           "</layer><layer name=\"Objects\">";
    for (int i = 0; i < kRopes; ++i) {
        const double a = 3.14159265 * (0.1 + 0.8 * i / (kRopes - 1));
        xml << "<grab x=\"" << std::lround(160 - 190 * std::cos(a)) << "\" y=\"" << std::lround(300 - 190 * std::sin(a))
            << "\" length=\"210\"/>";
    }
    xml << "<candy id=\"candy\" x=\"160\" y=\"300\"/></layer></level>";
    return xml.str();
}

// A bare world with copies of every body, fixture and distance joint of the scene's world.
std::unique_ptr<b2World> bareCopy(b2World* from) {
    auto to = std::make_unique<b2World>(from->GetGravity());
    to->SetAllowSleeping(false);
    to->SetContinuousPhysics(from->GetContinuousPhysics());
    std::map<const b2Body*, b2Body*> copies;
    for (b2Body* b = from->GetBodyList(); b; b = b->GetNext()) {
        b2BodyDef def;
        def.type = b->GetType();
        def.position = b->GetPosition();
        def.angle = b->GetAngle();
        def.linearVelocity = b->GetLinearVelocity();
        def.angularVelocity = b->GetAngularVelocity();
        def.linearDamping = b->GetLinearDamping();
        def.angularDamping = b->GetAngularDamping();
        def.gravityScale = b->GetGravityScale();
        def.fixedRotation = b->IsFixedRotation();
        def.bullet = b->IsBullet();
        b2Body* copy = to->CreateBody(&def);
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            b2FixtureDef fd;
            fd.shape = f->GetShape();
            fd.density = f->GetDensity();
            fd.friction = f->GetFriction();
            fd.restitution = f->GetRestitution();
            fd.isSensor = f->IsSensor();
            fd.filter = f->GetFilterData();
            copy->CreateFixture(&fd);
        }
        copies[b] = copy;
    }
    for (b2Joint* j = from->GetJointList(); j; j = j->GetNext()) {
        auto* d = static_cast<b2DistanceJoint*>(j);
        b2DistanceJointDef def;
        def.bodyA = copies[d->GetBodyA()];
        def.bodyB = copies[d->GetBodyB()];
        def.localAnchorA = d->GetLocalAnchorA();
        def.localAnchorB = d->GetLocalAnchorB();
        def.length = d->GetLength();
        def.minLength = d->GetMinLength();
        def.maxLength = d->GetMaxLength();
        def.stiffness = d->GetStiffness();
        def.damping = d->GetDamping();
        def.collideConnected = d->GetCollideConnected();
        to->CreateJoint(&def);
    }
    return to;
}

struct Level {
    worldtest::TestFactory factory;
    GameScene* scene = nullptr;

    Level() {
        KaLog::setEchoToStderr(false);
        worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
        LevelObjectFactory::install(&factory);
        const std::string text = levelWithRopes();
        XMLDocument* document = kaAlloc<XMLDocument>();
        document->init();
        document->parseData(KaData::dataWithBytes(text.data(), static_cast<int>(text.size())));
        scene = kaAlloc<GameScene>()->init();
        scene->loadMap(document->root);
        release(document);
        KaAutoReleasePool::instance()->clearPool(true);
    }
};

Level& level() {
    static Level* made = new Level();
    return *made;
}

void BM_SceneStep(benchmark::State& state) {
    GameScene* scene = level().scene;
    for (auto _ : state) {
        scene->update(GameScene::kStep);
    }
    state.counters["bodies"] = scene->world->GetBodyCount();
    state.counters["joints"] = scene->world->GetJointCount();
}

void BM_BareBox2DStep(benchmark::State& state) {
    std::unique_ptr<b2World> world = bareCopy(level().scene->world);
    for (auto _ : state) {
        world->Step(GameScene::kStep, GameScene::kVelocityIterations, GameScene::kPositionIterations);
    }
    state.counters["bodies"] = world->GetBodyCount();
    state.counters["joints"] = world->GetJointCount();
}

// An editor path round the origin: n points of a circle, or of a spiral of that many turns (level units).
std::string roundPath(int n, double radius, double turns = 1) {
    std::ostringstream path;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * turns * i / n;
        const double r = turns > 1 ? radius * (0.2 + 0.8 * i / n) : radius;
        path << (i ? "," : "") << std::lround(100 * r * std::cos(a)) / 100.0 << ","
             << std::lround(100 * r * std::sin(a)) / 100.0;
    }
    return path.str();
}

// With the hero a level must have.
std::string staticOutlines(int count, const std::string& path, int smoothFactor) {
    std::ostringstream xml;
    xml << "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/><gobbo_abilities/>"
           "</layer><layer name=\"Objects\"><gobbo x=\"160\" y=\"440\"/>";
    for (int i = 0; i < count; ++i) {
        xml << "<polygon body_type=\"static\" x=\"" << 20 + i % 6 * 50 << "\" y=\"" << 40 + i / 6 * 60
            << "\" smoothFactor=\"" << smoothFactor << "\" polygon=\"" << path << "\"/>";
    }
    xml << "</layer></level>";
    return xml.str();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string seedText(const std::string& name) {
    return fileText(std::string(BRIX_BUNDLE_SOURCES) + "/../fuzz/corpus/levels/" + name);
}

// A level of these objects, with a hero and a candy.
std::string craftedLevel(const std::string& objects) {
    return "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/><gobbo_abilities/>"
           "</layer><layer name=\"Objects\"><gobbo x=\"160\" y=\"440\"/><candy id=\"candy\" x=\"160\" y=\"100\"/>" +
           objects + "</layer></level>";
}

std::string repeatedText(int n, const std::string& piece) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

// A fan of that many triangles round a point of the level.
std::string fanPolygon(int triangles, const char* type, int y) {
    std::ostringstream path;
    for (int i = 1; i < triangles + 2; ++i) {
        const double a = 3.14159265358979 * i / (triangles + 1);
        path << (i > 1 ? "," : "") << std::lround(100 * (30 * std::cos(a) - 30)) / 100.0 << ","
             << std::lround(100 * 30 * std::sin(a)) / 100.0;
    }
    return std::string("<polygon body_type=\"") + type + "\" density=\"1\" gravityScale=\"1\" x=\"160\" y=\"" +
           std::to_string(y) + "\" polygon=\"" + path.str() + "\"/>";
}

// The level texts, parsed again for every load.
std::string levelText(int which) {
    switch (which) {
    case 6:
        return seedText("surface_objects_smoothed.xml");
    case 7:
        return seedText("stars_round_closed_paths.xml");
    case 8:
        return seedText("door_path_at_bound.xml");
    case 9:
        return seedText("door_trigger_targets_at_bound.xml");
    case 10:
        return seedText("door_nested_and_unknown_content.xml");
    case 11:
        return craftedLevel(
            repeatedText(20, "<surface_object area_type=\"fly_in\" x=\"160\" y=\"240\" smoothFactor=\"64\"/>"));
    case 0:
        return fileText(std::string(BRIX_BUNDLE_SOURCES) + "/levels/walk_trapdoor.xml");
    case 1:
        return fileText(std::string(BRIX_BUNDLE_SOURCES) + "/levels/dig_two_layers.xml");
    case 2:
        return staticOutlines(1, roundPath(64, 60), 63);
    case 3:
        return staticOutlines(1, roundPath(2048, 150, 6), 1);
    case 4:
        return fileText(std::string(BRIX_FIXTURES) + "/levels/many_smooth_outlines.xml");
    default:
        return staticOutlines(90, roundPath(64, 0.4), 63);
    }
}

void useShippedDesigns() {
    KaLog::setEchoToStderr(false);
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
    // Every decor's fill texture and border atlas, as plain grids, for the rest of the run.
    static brixtest::TestResources* resources = nullptr;
    if (resources) {
        return;
    }
    resources = new brixtest::TestResources();
    for (int decor = 1; decor <= 5; ++decor) {
        const PolygonConfig config = polygonConfigOf(decor);
        for (int id : {config.fillTexture, config.borderAtlas}) {
            if (id >= 0) {
                resources->addTexture(id, brixtest::newGridAtlas(id, 256, 4, {{120, 120, 120, 255}}));
            }
        }
    }
}

GameScene* loadedScene(const std::string& text, bool* loaded) {
    GameElementFactory::install();
    GameScene* scene = kaAlloc<GameScene>()->init();
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    document->parseData(KaData::dataWithBytes(text.data(), static_cast<int>(text.size())));
    *loaded = scene->loadMap(document->root);
    release(document);
    return scene;
}

void BM_LevelLoadAndFirstFrame(benchmark::State& state) {
    useShippedDesigns();
    const std::string text = levelText(static_cast<int>(state.range(0)));
    LevelCost cost;
    bool loaded = false;
    for (auto _ : state) {
        state.PauseTiming();
        GameElementFactory::install();
        GameScene* scene = kaAlloc<GameScene>()->init();
        XMLDocument* document = kaAlloc<XMLDocument>();
        document->init();
        document->parseData(KaData::dataWithBytes(text.data(), static_cast<int>(text.size())));
        state.ResumeTiming();
        loaded = scene->loadMap(document->root);
        MultipleTexturedPolygonDrawer::getInstance()->gatherGeometry();
        scene->update(GameScene::kStep);
        state.PauseTiming();
        cost = scene->levelCost;
        release(scene);
        release(document);
        KaAutoReleasePool::instance()->clearPool(true);
        state.ResumeTiming();
    }
    state.counters["loaded"] = loaded;
    state.counters["cost_M"] = static_cast<double>(cost.total()) / 1e6;
    state.counters["budget_M"] = static_cast<double>(LevelCost::kBudget) / 1e6;
}

// Sixty steps of a level once its bodies fall and touch (the first thirty, untimed, after the load).
void BM_LevelStepsInPlay(benchmark::State& state) {
    useShippedDesigns();
    std::string text;
    switch (state.range(0)) {
    case 0:
        text = fileText(std::string(BRIX_BUNDLE_SOURCES) + "/levels/walk_trapdoor.xml");
        break;
    case 1:
        text = craftedLevel(fanPolygon(static_cast<int>(kMaxDynamicTriangles), "dynamic", 250) +
                            fanPolygon(2000, "static", 300));
        break;
    default:
        text = seedText("small_boxes_at_bound.xml");
        break;
    }
    bool loaded = false;
    GameScene* scene = loadedScene(text, &loaded);
    for (int i = 0; i < 30 && loaded; ++i) {
        scene->update(GameScene::kStep);
    }
    int contacts = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60 && loaded; ++i) {
            scene->update(GameScene::kStep);
            contacts = std::max(contacts, scene->world->GetContactCount());
        }
    }
    state.counters["loaded"] = loaded;
    state.counters["contacts"] = contacts;
    release(scene);
    KaAutoReleasePool::instance()->clearPool(true);
}

// A rope's strip rebuilt, as every frame does: an ordinary rope beside one of a thousand points.
void BM_RopeStrip(benchmark::State& state) {
    useShippedDesigns();
    bool loaded = false;
    GameScene* scene = loadedScene(
        craftedLevel("<grab x=\"160\" y=\"20\" length=\"" + std::to_string(state.range(0)) + "\"/>"), &loaded);
    std::vector<SceneRope*> ropes = scene->objects.liveRopes();
    Rope* rope = loaded && !ropes.empty() ? dynamic_cast<Rope*>(ropes.front()) : nullptr;
    for (auto _ : state) {
        if (rope && rope->strip) {
            rope->strip->prepareToDraw();
            benchmark::DoNotOptimize(rope->strip->vertices.data());
        }
    }
    state.counters["points"] = rope ? rope->pointCount : 0;
    release(scene);
    KaAutoReleasePool::instance()->clearPool(true);
}

} // namespace

BENCHMARK(BM_BareBox2DStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneStep)->Unit(benchmark::kMicrosecond);
// 0, 1: shipped levels (walk_trapdoor, dig_two_layers); 2, 3: crafted at the budget; 4, 5: crafted past it; 6 to 11:
// the door's crafted files (200 smoothed surface objects, 100 stars round closed paths, the longest path, a trigger
// naming the most pins, nested and unknown content, 20 smoothed surface objects: refused once built, before the
// first step, whose broad phase would meet the 450,000 pairs of their triangles' boxes).
BENCHMARK(BM_LevelLoadAndFirstFrame)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
// 0: a shipped level; 1: a fan of the most triangles on a 2000-triangle fan; 2: the most small boxes, piled.
BENCHMARK(BM_LevelStepsInPlay)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// An ordinary rope (length 100, about ten points) and one of a thousand points.
BENCHMARK(BM_RopeStrip)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
