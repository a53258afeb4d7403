#pragma once
// CandyBase: every candy's base. It owns the candy's visual (a root element holding an overlay that never turns and
// the current skin element), swaps skins, moves a dying or eaten candy to its end point, and reports a candy that
// left the screen as lost. Candy: the classic round candy of the level node "candy". Made by the level loader
// (autoreleased); the scene keeps it in its candy list and removes it once eaten or lost.

#include "game/world/scene/SceneRoles.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"

#include <box2d/b2_math.h>

#include <map>
#include <vector>

class GameScene;
class KaDictionary;

// A skin's element: the plain element draw, plus the candy's trail (oldest first).
class CandyElement : public BaseElement {
public:
    const char* className() const override { return "CandyElement"; }
    // Ages the trail and drops the expired entries from the front.
    void update(float dt) override;

    std::vector<CandyTrailPoint> trail;
};

// The classic candy, lit from the screen's centre: its glow, wrapper, rim, flare and gloss shift and turn with its
// place on the screen, the wrapper and rim show only inside the candy's disc (the stencil), and a hidden light
// element squashes it along the light's direction. Children by id: 0 glow, 1 wrapper, 2 steady glow (tree 5),
// 3 rim, 4 flare (tree 5), 5 body, 6 gloss, 7 the disc mask, 8 the light. Holders keep their part as child 0.
class ClassicCandyElement : public CandyElement {
public:
    enum Child { GLOW = 0, WRAPPER, STEADY_GLOW, RIM, FLARE, BODY, GLOSS, MASK, LIGHT, COUNT };

    // Null when the candy picture is not loaded.
    static ClassicCandyElement* create(int bodyQuad);
    const char* className() const override { return "ClassicCandyElement"; }
    void draw() override;
    // Steps 1 to 5 of the draw: the parts placed and turned for the element's place on the screen, its centre
    // given in screen pixels (the draw passes its own).
    void light(Vector centre);

    // The first child of a child (the part of a holder); null when there is none.
    BaseElement* part(Child child);
};

// The candy as cheese, for the mouse form: its glow and shine keep their screen orientation.
class CheeseCandyElement : public CandyElement {
public:
    static CheeseCandyElement* create();
    const char* className() const override { return "CheeseCandyElement"; }
    void draw() override;
};

class CandyBase : public SceneCandy {
public:
    enum Skin : int32_t { CLASSIC = 1, CHEESE = 2, WALKING = 3 };

    const char* className() const override { return "CandyBase"; }
    void dealloc() override;
    void update(float dt) override;

    virtual Skin getDefaultSkin() = 0;
    virtual CandyBase* initWith(GameScene* scene, KaDictionary* attributes);
    // Rebuilds the root visual's children: the overlay, then the current skin's element (made once, then kept).
    virtual void updateSkin();

    void switchToSkin(Skin newSkin);
    // Moves the candy to the end point (metres) over the duration as a sensor, kind dead candy.
    void dieAt(const b2Vec2& point, float duration);

    // SceneCandy.
    const std::vector<CandyTrailPoint>* trailPoints() override;
    // The magnet's spell on a captured candy: the effect of tree 2 over the candy, from its start; and its end.
    void playConjureFx();
    void stopConjureFx();

    // The element of a skin, made on first use.
    CandyElement* skinElement(Skin s);

    utility::shared<BaseElement> rootVisual;
    CandyElement* currentSkinElement = nullptr;
    Skin skin = CLASSIC;
    utility::shared<BaseElement> overlay;
    bool dying = false;
    b2Vec2 endStart{0, 0};
    b2Vec2 endOffset{0, 0};
    float endSpeed = 0;
    float endDuration = 0;
    float endElapsed = 0;
    std::map<Skin, utility::shared<CandyElement>> skinElements;
    // Made on first use; a child of the overlay.
    utility::shared<FlashAnimation> conjureFx;
};

class Candy : public CandyBase, public TimelineDelegate {
public:
    static Candy* alloc();

    const char* className() const override { return "Candy"; }
    void dealloc() override;

    // CandyBase init, the design "candy" with the node's "x" and "y", kind candy, the body.
    Candy* initWith(GameScene* scene, KaDictionary* attributes) override;
    void createBody() override;
    KaDictionary* getDesignCopy() override;
    KaDictionary* getCircleSquareDesign() override { return design; }
    bool shouldSlowdownOnRopes() override { return true; }
    Skin getDefaultSkin() override { return CLASSIC; }
    // Fades and shrinks the visual in 0.2 s while it moves to the point; then the scene removes the candy.
    void eatenAt(const b2Vec2& point) override;
    void timelineFinished(Timeline* timeline) override;

    // Retained.
    KaDictionary* design = nullptr;
};
