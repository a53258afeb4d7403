#pragma once
// LevelPolygon: a level's "polygon_materialized" block (movable, static or glass): the body built from its
// design; a static one is drawn textured by the polygon batch drawer, the others as a plain filled outline. Made by the
// level object factory (autoreleased); the scene's polygon lists keep it.

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SceneRoles.h"

#include <vector>

class GameScene;
class KaDictionary;
class TexturedPolygon;

class LevelPolygon : public ScenePolygon, public ContactPostSolveDelegate {
public:
    static LevelPolygon* alloc();

    const char* className() const override { return "LevelPolygon"; }
    void dealloc() override;
    void draw() override;
    KaDictionary* getDesignCopy() override;

    virtual LevelPolygon* initWith(GameScene* scene, KaDictionary* design, int kind);
    void update(float dt) override;
    // Glass breaks when a moving body pushes on it harder than its hardness (the contact's normal impulses summed),
    // and leaves the scene a second later.
    bool handlePostSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact,
                                  const b2ContactImpulse* impulse) override;

    // Design key "hardness" (0 when missing).
    float hardness = 0;
    // Seconds since the glass broke; negative while whole.
    float sinceBreak = -1;
    static constexpr float kBreakDuration = 1.0f;

    // Retained: the built design.
    KaDictionary* design = nullptr;
    // The body's fixtures' outlines in body coordinates (design pixels), for the draw.
    std::vector<std::vector<Vector>> outlines;
    // Owned: the textured picture of a static polygon, drawn by the polygon batch drawer; null otherwise.
    TexturedPolygon* texturedPolygon = nullptr;

private:
    void makeTexturedPolygon(GameScene* scene);
};
