/*
 * Builds and takes down the surroundings a game scene needs in a test: resources, design document,
 * application services that record calls, screen size and object factory. Much of this is global
 * state, so setUp must come before newScene, and tearDown must follow to undo it before the next
 * test.
 */
#include "tests/game/world/scene/SceneTestSupport.h"

#include "game/world/level/MasterGameDesign.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/BaseElement.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace worldtest {

WorldResources::WorldResources() {
    addTexture(197, brixtest::newGridAtlas(197, 32, 2, {{255, 255, 255, 255}, {0, 0, 255, 255}}));
    BaseElement* background = BaseElement::create();
    background->setSize(Vector(640, 960));
    // One tree serves all five ids; a test that needs a particular background registers its own
    // under the id.
    for (int id : {10, 11, 12, 69, 70}) {
        addElementTree(id, background);
    }
}

void WorldEnvironment::setUp() {
    resources = std::make_unique<WorldResources>();
    // The fixture levels with the game's effects (the build puts them together).
    setenv("BRIX_BUNDLE", BRIX_TEST_WORLD_BUNDLE, 1);
    // A failed assertion returns from setUp alone, so none of the steps below it run.
    ASSERT_TRUE(useDesignDocument(brixtest::fixturePath("world/bundle/maps/!_MasterGameDesignDocument.xml")));
    SoundMgr::installInApplication();
    app = KaF::Application::instance();
    sounds = kaAlloc<RecordingSoundMgr>();
    sounds->init();
    app->soundManager = sounds;
    banners = kaAlloc<RecordingBanners>();
    banners->init();
    app->bannerController = banners;
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    // Saved before the test factory goes in, so that tearDown can put it back.
    previousFactory_ = LevelObjectFactory::installed();
    LevelObjectFactory::install(&factory);
}

void WorldEnvironment::tearDown() {
    // Scenes go first, while the application, factory and resources they were built with still
    // exist.
    for (GameScene* scene : scenes_) {
        release(scene);
    }
    scenes_.clear();
    releaseAndNull(preferences_);
    LevelObjectFactory::install(previousFactory_);
    KaF::Application::destroyInstance();
    app = nullptr;
    resources.reset();
    ScreenSizeMgr::SCREEN = Vector();
    unsetenv("BRIX_BUNDLE");
}

GameScene* WorldEnvironment::newScene() {
    GameScene* scene = GameScene::create();
    // This reference keeps the scene alive when a test drains the autorelease pool; tearDown gives
    // it back.
    retain(scene);
    scenes_.push_back(scene);
    return scene;
}

XMLNode* WorldEnvironment::fixtureLevel(const char* name) {
    return readXml(brixtest::fixturePath(std::string("world/bundle/maps/") + name));
}

Preferences* WorldEnvironment::preferences() {
    if (!preferences_) {
        preferences_ = kaAlloc<Preferences>()->init();
    }
    return preferences_;
}

KaDictionary* designOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
    KaDictionary* d = KaDictionary::create();
    for (const auto& [key, value] : entries) {
        // The value comes first here, the reverse of the pair's order.
        d->setObjectforKey(KaString::createWithUtf8(value), KaString::createWithUtf8(key));
    }
    return d;
}

TestPolygon* bodyIn(GameScene* scene, KaDictionary* design, GameBodyType kind) {
    TestPolygon* object = kaAlloc<TestPolygon>();
    if (!object->initWith(scene, design, kind)) {
        release(object);
        return nullptr;
    }
    // The scene keeps the object from here on, so the returned pointer is only borrowed and ends
    // with its removal from the scene.
    scene->addChild(autorelease(object));
    return object;
}

} // namespace worldtest
