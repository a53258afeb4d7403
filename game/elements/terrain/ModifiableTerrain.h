#pragma once
// ModifiableTerrain: ground the player digs away with a finger. A stroke's points and moves gather here; the worker
// turns them into the stroke's swept area (highlighted while the finger moves) and, once the finger lifts or the
// scene makes a hole, subtracts everything gathered from the terrain's shape and re-triangulates it; the next
// update rebuilds the body, the hit area and the pictures from the result. Made by the level builder from every
// "modifiable_terrain" node of a level (autoreleased); the scene's terrain list keeps it.

#include "game/elements/terrain/TerrainGeometry.h"
#include "game/elements/terrain/TerrainWorker.h"
#include "game/world/scene/HittestArea.h"
#include "game/world/scene/SceneRoles.h"

#include <map>
#include <memory>
#include <vector>

class KaDictionary;
class ModifiableTerrainRenderData;

class ModifiableTerrain : public SceneTerrain {
public:
    static ModifiableTerrain* alloc();

    const char* className() const override { return "ModifiableTerrain"; }
    void dealloc() override;
    void update(float dt) override;
    void draw() override;
    // Its fill, glint and border pictures too: its render data draws them outside the tree.
    void collectPictures(std::vector<Texture2D*>& into) override;
    KaDictionary* getDesignCopy() override;

    // The outlines in pixels relative to the origin, which is in level units (the body stands at twice it). Null
    // when no outline makes a polygon (logged).
    virtual ModifiableTerrain* initWith(GameScene* scene, Vector origin,
                                        const std::vector<std::vector<Vector>>& outlines);

    void subtractPoint(const Vector& point, int stroke) override;
    void strokeTo(const Vector& point, int stroke) override;
    void requestCut() override;
    void makeHole(const Vector& point, float radius) override;
    bool containsPoint(const Vector& point) const override;
    bool hasCarved(int stroke) const override;

    // The terrain's contours (outlines and holes), terrain-local pixels.
    std::vector<std::vector<Vector>> getAllShapeContours() const;
    // For tests and the level player: waits for the running task and delivers the main-thread queue, so that
    // the next update sees every result (deterministic stepping).
    static void settleWorker();
    // In a deterministic play (the scene's deterministic work or a hint replay) a task's work is done on the main
    // thread when it starts, and its result is applied this many updates later.
    static constexpr unsigned kResultDelay = 1;
    bool deterministic() const;

    std::unique_ptr<ModifiableTerrainRenderData> renderData;
    // The shape's closed paths, main thread only; tasks take a copy.
    terrain::Paths shape;
    KaDictionary* design = nullptr;
    bool cutRequested = false;
    // Gathered since the last task.
    terrain::DigInput pending;
    std::map<int, terrain::Paths> touchContours;
    std::map<int, std::vector<b2Vec2>> touchTriangles;
    std::map<int, Vector> lastTouchPoint;
    // Pixels, offset by the terrain's position.
    HittestArea hitArea;
    float fingerRadius = terrain::kDefaultFingerRadius;
    float minAreaSquare = terrain::kDefaultMinAreaSquare;
    std::shared_ptr<terrain::Inbox> inbox;
    unsigned startedTasks = 0;
    unsigned receivedTasks = 0;
    unsigned appliedCuts = 0;
    // The terrain's updates, and the one at which the running task's result is applied in a deterministic play.
    unsigned updates = 0;
    unsigned resultDue = 0;
    // The looping dig sound: on once a finger's swept area covers ground, off when a finger lifts or a hole is
    // made; its volume follows in half a second.
    bool digSoundOn = false;
    float digVolume = 0;

private:
    void applyResult(const terrain::TaskResult& result);
    void rebuildBody(const std::vector<b2Vec2>& triangles);
    void startTasks();
    // Starts the task on the worker, or in a deterministic play does it on this thread.
    bool startTask(terrain::TaskInput& input);
    Vector position() const;
    void fadeDigSound(float dt);
};
