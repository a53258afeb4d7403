// The hero's frame: its update (body follow, running means, nearest candy, act rules, facing, fidget and its view's
// clips) in a shipped level over the hero's own element trees, beside the body follow alone, in one run. Goal: a
// frame well under 50 microseconds.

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

struct HeroLevel {
    std::unique_ptr<herotest::HeroTrees> trees;
    GameScene* scene = nullptr;
    Gobbo2* hero = nullptr;

    HeroLevel() {
        KaLog::setEchoToStderr(false);
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
        GameElementFactory::install();
        trees = std::make_unique<herotest::HeroTrees>();
        scene = kaAlloc<GameScene>()->init();
        scene->loadMap(worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/ropes_and_stars.xml"));
        hero = static_cast<Gobbo2*>(scene->objects.firstHero());
        KaAutoReleasePool::instance()->clearPool(true);
    }
};

HeroLevel& heroLevel() {
    static HeroLevel* made = new HeroLevel();
    return *made;
}

void BM_HeroUpdate(benchmark::State& state) {
    Gobbo2* hero = heroLevel().hero;
    if (!hero) {
        state.SkipWithError("the level has no hero");
        return;
    }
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
BENCHMARK(BM_HeroUpdate)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
