#pragma once
// GameSceneDecorator: the level's look. The level's "location" picks one of five decors; the decorator answers
// which fill texture, border atlas quads and lit-edge colour the polygons and the terrain use, which pictures the
// surface objects show and which knot each grab variant ties. One per level, built while the level is built and
// handed to the polygon batch drawer.

#include "game/elements/polygon/PolygonDecor.h"
#include "kaframework/ios/KaObject.h"

#include <map>
#include <string>

class GameScene;

class GameSceneDecorator : public KaObject {
public:
    struct SurfaceConfig {
        int quad = 0;
        // 0: the surface picture itself, tinted, makes the stroke.
        int strokeQuad = 0;
    };
    using SurfaceTable = std::map<std::string, SurfaceConfig>;

    // "obj_hook": the lower hook, knot and upper hook of five grab variants, three quads apiece.
    static constexpr int HOOK_ATLAS = 116;
    // The hook atlas's knot of a grab variant (0 to 4, taken modulo 5).
    static int hookKnotImage(int index);

    // Autoreleased; decors outside 1 to 5 give empty answers.
    static GameSceneDecorator* createWithDecor(int decor);
    const char* className() const override { return "GameSceneDecorator"; }

    PolygonConfig getPolygonConfig() const;
    // The knot picture of a grab variant (0 to 4, taken modulo 5).
    int getKnotImage(int index) const;
    // The picture under a grab that hangs free: the decor's base quad; the decors with two take pick's parity.
    int getGrabBaseImage(int pick) const;
    // The picture of an area type in this decor; 0 when the decor has none of that name.
    int getSurfaceQuad(const std::string& name) const;
    const SurfaceConfig* surfaceConfig(const std::string& name) const;
    const SurfaceTable& surfacesOf(int decor) const;

    int decor = 1;
    std::map<int, SurfaceTable> surfaces;
};

// The decorator of the scene's decor: the drawer's, made again when the decor changed. Null without a scene.
GameSceneDecorator* sceneDecoratorOf(GameScene* scene);
