#pragma once
// Star: a level's collectible. It hangs in the air (or travels its path) and is collected once when a candy, a
// walking candy or the hero touches it: it tells the scene, plays the rising collection sound and its collect
// animation. Made by the level loader (autoreleased); the scene's star list keeps it.

#include "game/world/scene/MovableBodyObject.h"
#include "kaframework/visual/Timeline.h"

class GameScene;
class KaDictionary;
namespace KaF::ParticleSystem {
class KaParticleSystem;
}

class Star : public CollectibleItem, public TimelineDelegate {
public:
    static Star* alloc();

    const char* className() const override { return "Star"; }
    void dealloc() override;
    void update(float dt) override;

    // The node's attributes over the design "star"; the id is the level's object id of the star.
    Star* initWith(GameScene* scene, KaDictionary* attributes, unsigned long long id) override;
    // The design a star is built from: the design "star" under the node's attributes, with the keys of a moving
    // object (MovableBodyObject::setMovementKeys). Autoreleased.
    static KaDictionary* designFor(KaDictionary* attributes);
    void onCollect(GameBodyType collectorKind, bool replayed) override;
    void timelineFinished(Timeline* timeline) override;

    // The stars collected in the current level (the level construction sets it to 0), and the stars ever built.
    static int collectedInLevel;
    static int phaseCounter;

    static constexpr int kFirstSound = 258;
    static constexpr int kSecondSound = 259;
    static constexpr int kLaterSound = 260;
    static constexpr int kAnimationResource = 75;

    // The star's animation, or null without the art, inside the holder that breathes it (in the visual).
    BaseElement* animation = nullptr;
    BaseElement* breathing = nullptr;
    // The effects, or null while the game has not read them.
    KaF::ParticleSystem::KaParticleSystem* idleParticles = nullptr;
    KaF::ParticleSystem::KaParticleSystem* collectParticles = nullptr;
    float shineTimer = 0;
};
