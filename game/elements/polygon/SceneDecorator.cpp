/*
 * Turns a level's decor number into picture ids for surface objects, knots and grab bases, and
 * into the polygons' look. The lookups are keyed by the decor stored at creation, so a new decor
 * needs a new decorator. sceneDecoratorOf makes that swap on demand and leaves the current one
 * with the shared polygon drawer.
 */
#include "game/elements/polygon/SceneDecorator.h"

#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/visual/QuadHelpers.h"

namespace {

// The areas atlases of the decors and their named pictures.
std::map<int, GameSceneDecorator::SurfaceTable> surfaceTables() {
    struct Row {
        int decor;
        int atlas;
        const char* name;
        int quad;
    };
    static const Row rows[] = {
        {1, 171, "fly_in", 10},    {1, 171, "fly_step", 2},   {2, 177, "scale_in1", 3}, {2, 177, "scale_in2", 5},
        {2, 177, "scale_step", 1}, {3, 100, "walk_in1", 2},   {3, 100, "walk_in2", 4},  {3, 100, "walk_step", 1},
        {4, 105, "dive_in1", 2},   {4, 105, "dive_in2", 4},   {4, 105, "dive_step", 1}, {5, 110, "ghost_in1", 2},
        {5, 110, "ghost_in2", 4},  {5, 110, "ghost_step", 1},
    };
    std::map<int, GameSceneDecorator::SurfaceTable> tables;
    for (const Row& row : rows) {
        tables[row.decor][row.name] = GameSceneDecorator::SurfaceConfig{quadId(row.atlas, row.quad), 0};
    }
    return tables;
}

} // namespace

GameSceneDecorator* GameSceneDecorator::createWithDecor(int decor) {
    GameSceneDecorator* made = kaAlloc<GameSceneDecorator>();
    made->decor = decor;
    made->surfaces = surfaceTables();
    return autorelease(made);
}

PolygonConfig GameSceneDecorator::getPolygonConfig() const {
    return polygonConfigOf(decor);
}

int GameSceneDecorator::hookKnotImage(int index) {
    // The second modulo brings negative indices into range: -1 % 5 is -1, plus 5 is 4, so variant
    // 4 and quad 3 * 4 + 1 = 13.
    const int variant = ((index % 5) + 5) % 5;
    return quadId(HOOK_ATLAS, 3 * variant + 1);
}

int GameSceneDecorator::getKnotImage(int index) const {
    const int variant = ((index % 5) + 5) % 5;
    // The ghost decor ties its own knots, from its decoration atlas.
    return decor == 5 ? quadId(polygonConfigOf(5).borderAtlas, 11 + variant) : hookKnotImage(variant);
}

int GameSceneDecorator::getGrabBaseImage(int pick) const {
    // In the decor's decoration atlas: the first two decors have one base picture, the others two.
    if (decor < 1 || decor > 5) {
        return 0;
    }
    // Parity picks between quads 0 and 1: pick 4 gives quad 0, pick 3 gives quad 1.
    const int quad = decor <= 2 ? 1 : (pick & 1);
    return quadId(polygonConfigOf(decor).borderAtlas, quad);
}

const GameSceneDecorator::SurfaceTable& GameSceneDecorator::surfacesOf(int d) const {
    // Static because a reference to it is returned; a local table would be gone by the time the
    // caller read it.
    static const SurfaceTable none;
    auto found = surfaces.find(d);
    return found == surfaces.end() ? none : found->second;
}

const GameSceneDecorator::SurfaceConfig* GameSceneDecorator::surfaceConfig(const std::string& name) const {
    const SurfaceTable& table = surfacesOf(decor);
    auto found = table.find(name);
    return found == table.end() ? nullptr : &found->second;
}

int GameSceneDecorator::getSurfaceQuad(const std::string& name) const {
    const SurfaceConfig* config = surfaceConfig(name);
    return config ? config->quad : 0;
}

GameSceneDecorator* sceneDecoratorOf(GameScene* scene) {
    if (!scene) {
        return nullptr;
    }
    MultipleTexturedPolygonDrawer* drawer = MultipleTexturedPolygonDrawer::getInstance();
    // The decor numbers are compared, not the scenes, so two scenes with the same decor share one
    // decorator. The new one is autoreleased and lives on because the drawer retains it.
    if (!drawer->decorator || drawer->decorator->decor != scene->decor) {
        drawer->setDecorator(GameSceneDecorator::createWithDecor(scene->decor));
    }
    return drawer->decorator;
}
