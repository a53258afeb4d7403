#pragma once
// An application object whose resource manager is the game's, made for a screen of a given size, over the test
// bundle that tools/test-bundle makes at build time. Sounds come from a stand-in loader that keeps the file's
// bytes (the sound layer sits above the manager).

#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brixtest {

class GameResources : public ::testing::Test {
protected:
    void useScreen(float width, float height) {
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(width, height);
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::calculateScreenVariables();
        if (app->resourceManager) {
            ResourceMgr::waitForLoadingThreads();
            releaseAndNull(app->resourceManager);
        }
        app->resourceManager = kaAlloc<Pyx2ResourceMgr>()->init();
        manager = static_cast<Pyx2ResourceMgr*>(app->resourceManager);
    }
    void SetUp() override {
        ::setenv("BRIX_BUNDLE", BRIX_TEST_BUNDLE, 1);
        ResourceMgr::setSoundLoader([](KaString* path) -> KaObject* { return KaData::dataWithContentsOfFile(path); });
        app = KaF::Application::instance();
        useScreen(640, 960);
    }
    void TearDown() override {
        ResourceMgr::waitForLoadingThreads();
        KaF::Application::destroyInstance();
        ::unsetenv("BRIX_BUNDLE");
        KaAutoReleasePool::instance()->clearPool(true);
    }

    KaF::Application* app = nullptr;
    Pyx2ResourceMgr* manager = nullptr;
};

} // namespace brixtest
