#pragma once
// Stand-ins for the game's elements, which are built in the layers above the scene, so that the world's tests,
// benchmarks and fuzz targets can build levels: bodies made from their designs as the level file gives them, a
// rope of point bodies held by distance joints, a factory that makes them, a sound manager that writes down what it
// is asked to play, and helpers to read fixture documents and to fingerprint a world.

#include "game/world/scene/LevelObjectFactory.h"
#include "game/world/scene/MovableBodyObject.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/core/ManagerStandIns.h"
#include "kaframework/media/SoundMgr.h"

#include <cstdint>
#include <string>
#include <vector>

class b2World;
class b2Joint;

namespace worldtest {

// The root of an XML text or file (autoreleased; it outlives its document), or null when it does not parse.
XMLNode* parseXml(const std::string& text);
XMLNode* readXml(const std::string& path);
// Makes the document the master design document's content. False when it cannot be read.
bool useDesignDocument(const std::string& path);
// Makes bundleFolder a bundle of the shipped levels and master design document (copied from the bundle's sources
// into its "maps" folder) and of the shipped effects ("fx"), the program's bundle (BRIX_BUNDLE) and that document the
// design in use. False when a file cannot be copied or the document read.
bool useShippedLevels(const std::string& bundleSources, const std::string& bundleFolder);
// FNV-1a over the bits of every body's position, angle and velocities, in the world's body order.
uint64_t transformHash(const b2World* world);

// A body made from a design (createBodyFor), of the given kind.
template <class Base>
class DesignBody : public Base {
public:
    using Base::initWith;
    DesignBody* initWith(GameScene* scene, KaDictionary* design, GameBodyType bodyKind);
    KaDictionary* getDesignCopy() override;
    KaDictionary* design = nullptr;
    void dealloc() override;
};

class TestHero : public DesignBody<SceneHero> {
public:
    const char* className() const override { return "TestHero"; }
    void excite(bool) override { ++excitements; }
    int excitements = 0;
};

class TestCandy : public DesignBody<SceneCandy> {
public:
    const char* className() const override { return "TestCandy"; }
    const std::vector<CandyTrailPoint>* trailPoints() override { return trail.empty() ? nullptr : &trail; }
    std::vector<CandyTrailPoint> trail;
};

class TestPolygon : public DesignBody<ScenePolygon> {
public:
    const char* className() const override { return "TestPolygon"; }
};

class TestGrab : public DesignBody<SceneGrab> {
public:
    const char* className() const override { return "TestGrab"; }
    void drawLayer(int) override {}
    void setRope(SceneRope* r) override { rope = r; }
    SceneRope* rope = nullptr;
};

class TestStar : public CollectibleItem {
public:
    const char* className() const override { return "TestStar"; }
    void dealloc() override;
    void onCollect(GameBodyType collectorKind, bool) override { collectedBy = collectorKind; }
    GameBodyType collectedBy = 0;
};

// Point bodies of "ropeMaterialPoint" every 2 x "bone_length" design pixels between the two end bodies, each pair
// joined by a distance joint that may go slack (minimum 0, maximum the segment).
class ChainRope : public SceneRope {
public:
    static ChainRope* create(GameScene* scene, b2Body* first, b2Body* second, float lengthPixels);

    const char* className() const override { return "ChainRope"; }
    void dealloc() override;
    int cutWithBodyDestroyed(b2Body* body) override;
    int detachAndAttach(b2Body* from, b2Body* to) override;
    void addToBatchDrawing() override {}
    void destroy() override { markedForRemoval = true; }

    b2World* world = nullptr;
    // From the first end body to the second; the inner ones belong to the kept point objects.
    std::vector<b2Body*> points;
    KaArray<SingleBodyObject>* kept = nullptr;
};

// Rows of heroes, candies, polygons, grabs and their ropes, stars, ropes and tutorial fingers, each made by one of
// the functions below (a test overrides one to watch or change it); pumps, triggers and surface objects have rows
// that build nothing, for their object numbers and designs.
class TestFactory : public LevelObjectFactory {
public:
    TestFactory();

    virtual SceneHero* createHero(GameScene*, KaDictionary* attributes);
    virtual SceneCandy* createCandy(GameScene*, KaDictionary* attributes);
    virtual SceneGrab* createGrab(GameScene*, KaDictionary* attributes);
    virtual CollectibleItem* createStar(GameScene*, KaDictionary* attributes, unsigned long long id);
    virtual ScenePolygon* createPolygon(GameScene*, KaDictionary* design, int polygonKind);
    virtual SceneRope* createRope(GameScene*, KaDictionary* attributes, const LevelIdTable& ids);
    virtual SceneRope* createGrabRope(GameScene*, SceneGrab* grab, SingleBodyObject* target, float length);
    // Type 0 tap, 1 swipe; none by default.
    virtual BaseElement* createTutorialFinger(GameScene*, KaDictionary* attributes, int type) { return nullptr; }

    std::vector<unsigned long long> starIds;
};

// Installs a factory while alive.
class FactoryInstalled {
public:
    explicit FactoryInstalled(LevelObjectFactory* factory) : previous_(LevelObjectFactory::installed()) {
        LevelObjectFactory::install(factory);
    }
    ~FactoryInstalled() { LevelObjectFactory::install(previous_); }
    FactoryInstalled(const FactoryInstalled&) = delete;
    FactoryInstalled& operator=(const FactoryInstalled&) = delete;

private:
    LevelObjectFactory* previous_;
};

class RecordingSoundMgr : public SoundMgr {
public:
    void play(int id, int loop, float volume) override { played.push_back(id); }
    void stopAllEffects() override { ++stops; }
    std::vector<int> played;
    int stops = 0;
};

} // namespace worldtest
