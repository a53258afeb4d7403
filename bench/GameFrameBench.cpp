// One frame of the heaviest shipped levels ("ropes_and_stars.xml": three ropes of point bodies, a candy, three stars,
// the hero; "teleport_throw.xml": two ropes, two portals and their animations; "bubble_slope.xml": a bubble, a
// board, three stars; "trigger_gate.xml": a motorized world pin, a trigger, a plank, three stars; and the element
// levels with the most objects: "ghost_finale.xml" with pins, portals and triggers, "walk_trapdoor.xml" with a
// walking candy on a trapdoor, "bubble_portal.xml" with a bubble, a pump and portals, "tiny_portal_puff.xml" with
// portals and pumps; "ropes_and_stars.xml", "tiny_portal_puff.xml" and "walk_trapdoor.xml" have the most elements of
// their packs, as are "dive_through_portal.xml" and "ghost_two_buttons.xml" of the last two packs), built by the game's
// element factory and drawn with the built bundle's own atlases and element trees, loaded by the game's resource
// manager as a level's packs are, on a screen set up as the window sets up its own (the decor's background fills it,
// and a level with water draws through the refraction pass): the scene's fixed step with every element's update,
// then its draw in the headless GL context, with the HUD over it as the game screen draws it; beside the first level's
// bare physics step, in one run. The draw calls of one frame are counted: a level should draw in 20 calls at most.
// One element alone (the first of its kind in a level: its update and its draw, the pump also while it puffs) beside
// the same frame with no element: what each kind adds to a frame.

#include "game/elements/GameElementFactory.h"
#include "game/elements/pump/Pump.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/game/GameHud.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/MovableBodyObject.h"
#include "kaframework/core/platform/HeapSettings.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "tests/game/elements/BundleArt.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 480;
// The HUD's level number comes in, stays and is gone within three seconds.
constexpr int kHudEntranceSteps = 240;

KaPlatform::HeadlessGLContext* context() {
    // The game's allocator rules: the renderer's blocks of a frame are allocated as in the game.
    static std::unique_ptr<KaPlatform::HeadlessGLContext> c = [] {
        KaNative::HeapSettings::apply();
        return KaPlatform::HeadlessGLContext::create(kWidth, kHeight);
    }();
    return c.get();
}

const char* const kLevels[] = {"ropes_and_stars.xml",  "teleport_throw.xml",   "bubble_slope.xml",
                               "trigger_gate.xml",     "ghost_finale.xml",     "walk_trapdoor.xml",
                               "bubble_portal.xml",    "tiny_portal_puff.xml", "dive_through_portal.xml",
                               "ghost_two_buttons.xml"};
constexpr int kLevelCount = sizeof(kLevels) / sizeof(kLevels[0]);

// Every pack loaded by the time a level plays (the start's and the common ones, the game's own, each location's
// background, the water, the boss, the ice), their pictures and trees (the sounds have no player here), and the
// fonts and strings the HUD writes with, once for the process: the pictures are the player's.
void loadBundleArt() {
    static std::unique_ptr<elementtest::BundleArt> art = [] {
        std::vector<int> images, trees, text;
        for (const int* pack : {PACK_FONTS_BIN, PACK_FONTS, PACK_STRINGS}) {
            for (const int* id = pack; *id >= 0; ++id) {
                text.push_back(*id);
            }
        }
        for (const int* pack : {PACK_STARTUP, PACK_COMMON, PACK_GAME, PACK_GAME_SKY, PACK_GAME_SNAILS,
                                PACK_GAME_DECOR_3, PACK_GAME_DECOR_4, PACK_GAME_DECOR_5, PACK_GAME_ELEMENT_WATER,
                                PACK_GAME_ELEMENT_BOSS, PACK_GAME_ELEMENT_ICEBREAKER}) {
            for (const int* id = pack; *id >= 0; ++id) {
                const ResRecord& row = resData()[*id];
                const int type = row.count > 0 ? row.entries[0].type : -1;
                if (type == RES_TYPE_IMAGE) {
                    images.push_back(*id);
                } else if (type == RES_TYPE_ELEMENT) {
                    trees.push_back(*id);
                }
            }
        }
        auto loaded = std::make_unique<elementtest::BundleArt>(images, trees, text);
        if (!loaded->loaded()) {
            std::fprintf(stderr, "bench_game_frame: not every picture, tree and font of %s loaded\n",
                         BRIX_TEST_BUNDLE);
        }
        return loaded;
    }();
    (void)art;
}

struct Level {
    GameScene* scene = nullptr;
    GameHud* hud = nullptr;

    explicit Level(const char* file) {
        KaLog::setEchoToStderr(false);
        // The design area on the context's pixels, as the window sets it up: the background fills the screen.
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(kWidth, kHeight);
        ScreenSizeMgr::calculateScreenVariables();
        worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
        GameElementFactory::install();
        loadBundleArt();
        scene = kaAlloc<GameScene>()->init();
        scene->loadMap(worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/" + file));
        // The HUD as the game screen sets it up for a level: its ability buttons, the hint on offer, the level's
        // stars; a few hints in the counter.
        hud = GameHud::create(nullptr, scene);
        if (hud) {
            retain(hud);
            hud->hintsCount = [] { return 3; };
            hud->updateHintsCount();
            hud->addAbilitiesOf(scene->abilities.get());
            hud->setHintAvailable(true);
            hud->setStars(scene->objects.stars ? scene->objects.stars->count() : 0);
            // Past the level number's entrance: what the player sees for the rest of the level.
            for (int i = 0; i < kHudEntranceSteps; ++i) {
                hud->update(GameScene::kStep);
            }
        }
        KaAutoReleasePool::instance()->clearPool(true);
    }
    ~Level() {
        if (hud) {
            release(hud);
        }
        release(scene);
        KaAutoReleasePool::instance()->clearPool(true);
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};

// One level at a time, as in the game: the polygon drawer is one for the process, and a level kept alive beside
// another would draw its shelves in the other's frame. Dropped by main before the process's statics go (the HUD's
// labels still use the text services').
std::unique_ptr<Level> made;
int madeIndex = -1;

Level& level(int index) {
    if (madeIndex != index) {
        made.reset();
        made = std::make_unique<Level>(kLevels[index]);
        madeIndex = index;
    }
    return *made;
}

void updateFrame(Level& l) {
    l.scene->update(GameScene::kStep);
    if (l.hud) {
        l.hud->update(GameScene::kStep);
    }
}

void drawFrame(Level& l) {
    glClear(GL_COLOR_BUFFER_BIT);
    // Blending on, as the root view starts every frame: the scene's draws take their blending from there.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    KaGLBatch::setDefaultProjectionAndColor();
    l.scene->draw();
    if (l.hud) {
        l.hud->draw();
    }
    // The frame's end, as the root view's: what was held back goes out.
    flushHeldTexturedQuads();
}

void BM_GameFrame(benchmark::State& state) {
    if (!context() || !context()->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Level& played = level(static_cast<int>(state.range(0)));
    GameScene* scene = played.scene;
    state.SetLabel(kLevels[state.range(0)]);
    // The first frame compiles the shaders: not part of a frame.
    drawFrame(played);
    glFinish();
    uint64_t calls = 0;
    HeldRunCuts cuts;
    for (auto _ : state) {
        const uint64_t before = kaGLDrawCallCount();
        const HeldRunCuts cutsBefore = heldRunCuts();
        updateFrame(played);
        drawFrame(played);
        calls = kaGLDrawCallCount() - before;
        const HeldRunCuts cutsAfter = heldRunCuts();
        cuts = {cutsAfter.texture - cutsBefore.texture, cutsAfter.shader - cutsBefore.shader,
                cutsAfter.blending - cutsBefore.blending};
        glFinish();
        KaAutoReleasePool::instance()->clearPool(true);
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
    // What cut the held runs; the other calls are drawers' own passes (stencil, colour mask, untextured) and ends
    // of runs before them.
    state.counters["cut_texture"] = static_cast<double>(cuts.texture);
    state.counters["cut_blending"] = static_cast<double>(cuts.blending);
    state.counters["cut_shader"] = static_cast<double>(cuts.shader);
    state.counters["bodies"] = scene->world->GetBodyCount();
}

void BM_PhysicsStepOnly(benchmark::State& state) {
    b2World* world = level(0).scene->world;
    for (auto _ : state) {
        world->Step(GameScene::kStep, GameScene::kVelocityIterations, GameScene::kPositionIterations);
    }
    state.counters["bodies"] = world->GetBodyCount();
}

// An element of one kind in one of the levels above; null when the level has none.
struct ElementCase {
    const char* name;
    int level;
    std::function<BaseElement*(GameScene*)> pick;
    // Drawn inside a single-texture batch, as the scene draws its pumps.
    bool batched = false;
    bool puffing = false;
};

template <class T>
BaseElement* firstOf(KaArray<T>* list) {
    return list && list->count() > 0 ? list->items[0] : nullptr;
}

const ElementCase kElements[] = {
    {"no element (baseline)", 0, [](GameScene*) { return static_cast<BaseElement*>(nullptr); }},
    {"star", 0, [](GameScene* s) { return firstOf(s->objects.stars); }},
    {"teleport", 1,
     [](GameScene* s) { return s->objects.teleports.empty() ? nullptr : s->objects.teleports.front().get(); }},
    {"bubble", 2, [](GameScene* s) { return firstOf(s->objects.bubbles); }},
    {"pin", 3, [](GameScene* s) { return firstOf(s->objects.pins); }},
    {"trigger", 3, [](GameScene* s) { return firstOf(s->objects.triggers); }},
    {"walking candy", 5, [](GameScene* s) { return firstOf(s->objects.candies); }},
    {"pump", 6, [](GameScene* s) { return firstOf(s->objects.pumps); }, true},
    {"pump puffing", 6, [](GameScene* s) { return firstOf(s->objects.pumps); }, true, true},
};
constexpr int kElementCount = sizeof(kElements) / sizeof(kElements[0]);

// The pump's clouds alive: a new blow as soon as the last cloud has gone.
void keepPuffing(BaseElement* element) {
    auto* pump = static_cast<Pump*>(element);
    for (int i = 0; i < pump->childrenCount(); ++i) {
        BaseElement* child = pump->getChild(i);
        if (child && child != pump->view) {
            return;
        }
    }
    pump->blow();
}

void BM_ElementFrame(benchmark::State& state) {
    if (!context() || !context()->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const ElementCase& element = kElements[state.range(0)];
    GameScene* scene = level(element.level).scene;
    BaseElement* alone = element.pick(scene);
    state.SetLabel(element.name);
    if (state.range(0) != 0 && !alone) {
        state.SkipWithError("the level has no such element");
        return;
    }
    auto frame = [&] {
        KaGLBatch::setDefaultProjectionAndColor();
        if (alone) {
            if (element.puffing) {
                keepPuffing(alone);
            }
            alone->update(GameScene::kStep);
            if (element.batched) {
                startBatchSingleTextureDrawing();
                alone->draw();
                finishBatchSingleTextureDrawing();
            } else {
                alone->draw();
            }
        }
        flushHeldTexturedQuads();
    };
    frame();
    glFinish();
    uint64_t calls = 0;
    for (auto _ : state) {
        const uint64_t before = kaGLDrawCallCount();
        frame();
        calls = kaGLDrawCallCount() - before;
        glFinish();
        KaAutoReleasePool::instance()->clearPool(true);
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
}

} // namespace

BENCHMARK(BM_PhysicsStepOnly)->Unit(benchmark::kMicrosecond);
// The renderer's threads work for the frame too: its CPU time is the whole process's.
BENCHMARK(BM_GameFrame)->DenseRange(0, kLevelCount - 1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ElementFrame)->DenseRange(0, kElementCount - 1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.reset();
    return 0;
}
