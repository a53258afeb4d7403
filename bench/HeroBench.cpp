// The hero's frame: its update (body follow, running means, nearest candy, act rules, facing, fidget and its view's
// clips) in a shipped level over the hero's own element trees, in the plain form and in each form an ability gives it
// there, beside the body follow alone, in one run. Goal: a frame well under 50 microseconds.

#include "game/elements/GameElementFactory.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "tests/game/elements/hero/HeroTrees.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The hero's element trees, loaded once for every level below.
herotest::HeroTrees& heroTrees() {
    static herotest::HeroTrees* trees = [] {
        KaLog::setEchoToStderr(false);
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
        GameElementFactory::install();
        return new herotest::HeroTrees();
    }();
    return *trees;
}

// The forms a bench may put the hero in, by the benchmark's argument.
enum BenchForm : int { PLAIN_FORM, GHOST_FORM, TINY_FORM, MOUSE_FORM, BIRD_FORM, FORM_COUNT };

struct HeroLevel {
    GameScene* scene = nullptr;
    Gobbo2* hero = nullptr;

    explicit HeroLevel(int form) {
        heroTrees();
        scene = kaAlloc<GameScene>()->init();
        scene->loadMap(worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/ropes_and_stars.xml"));
        hero = static_cast<Gobbo2*>(scene->objects.firstHero());
        if (hero) {
            switch (form) {
            case GHOST_FORM:
                hero->setGhostMode(true);
                break;
            case TINY_FORM:
                hero->toggleTiny();
                break;
            case MOUSE_FORM:
                hero->startWalking();
                break;
            case BIRD_FORM:
                hero->flyUp();
                break;
            default:
                break;
            }
        }
        KaAutoReleasePool::instance()->clearPool(true);
    }
};

// One level per form, kept for the run.
HeroLevel& heroLevel(int form = PLAIN_FORM) {
    static HeroLevel* made[FORM_COUNT] = {};
    if (!made[form]) {
        made[form] = new HeroLevel(form);
    }
    return *made[form];
}

void BM_HeroUpdate(benchmark::State& state) {
    Gobbo2* hero = heroLevel(static_cast<int>(state.range(0))).hero;
    if (!hero) {
        state.SkipWithError("the level has no hero");
        return;
    }
    state.SetLabel(gobbo::stateName(hero->state));
    for (auto _ : state) {
        hero->update(GameScene::kStep);
    }
}

void BM_HeroBodyFollowOnly(benchmark::State& state) {
    Gobbo2* hero = heroLevel().hero;
    if (!hero) {
        state.SkipWithError("the level has no hero");
        return;
    }
    for (auto _ : state) {
        hero->SingleBodyObject::update(GameScene::kStep);
    }
}

} // namespace

BENCHMARK(BM_HeroBodyFollowOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeroUpdate)->DenseRange(PLAIN_FORM, FORM_COUNT - 1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
