#pragma once
// What every scene test needs: the fixture bundle and its design document, an application object whose sound
// manager and banner controller write down what they are asked, the test factory of level objects, the
// 640 x 960 design screen, and small builders of designs and bodies.

#include "game/world/scene/GameScene.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/TestResources.h"

#include <memory>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class Preferences;

namespace KaF {
class Application;
}

namespace worldtest {

// The pictures and element trees a level asks for: the path dots (resource 197, a 32 x 32 atlas of four 16 x 16
// quads, quad 0 white) and a plain 640 x 960 element for every background. Installed while alive.
class WorldResources : public brixtest::TestResources {
public:
    WorldResources();
};

class RecordingBanners : public BannerController {
public:
    void bannerEvent(int event) override { events.push_back(event); }
    std::vector<int> events;
};

class WorldEnvironment {
public:
    void setUp();
    void tearDown();

    // A fresh scene (retained by the environment until tear-down).
    GameScene* newScene();
    // A level of the fixture bundle, parsed.
    XMLNode* fixtureLevel(const char* name);
    // A preferences store in the test's data folder (released at tear-down).
    Preferences* preferences();

    KaF::Application* app = nullptr;
    RecordingSoundMgr* sounds = nullptr;
    RecordingBanners* banners = nullptr;
    TestFactory factory;
    std::unique_ptr<WorldResources> resources;

private:
    std::vector<GameScene*> scenes_;
    Preferences* preferences_ = nullptr;
    LevelObjectFactory* previousFactory_ = nullptr;
};

// A design of text values.
KaDictionary* designOf(std::initializer_list<std::pair<const char*, const char*>> entries);

// A body object of the kind, made from the design on the scene's world and added to the scene as a child.
TestPolygon* bodyIn(GameScene* scene, KaDictionary* design, GameBodyType kind);

} // namespace worldtest
