#pragma once
// The hero's abilities: one use of a form that the player switches on and off during a level. The ability
// controller owns them, asks whether they may start or end now, and starts and ends them; what the hero does in
// each form is the hero's own. Each ability holds its hero; its end callback tells the controller it ended.

#include "kaframework/utility/shared.h"

#include <functional>
#include <memory>

class Gobbo2;
class GameScene;

class AbilityBase {
public:
    enum Type : int { CRAWL = 1, GHOST = 2, FORCE = 3, DIVE = 4, FLY = 5, SHRINK = 6 };

    static constexpr int kDeactivationSound = 242;

    AbilityBase(int type, Gobbo2* hero, GameScene* scene);
    virtual ~AbilityBase();
    AbilityBase(const AbilityBase&) = delete;
    AbilityBase& operator=(const AbilityBase&) = delete;

    // The ability of a template type; null for an unknown type.
    static std::unique_ptr<AbilityBase> create(int type, Gobbo2* hero, GameScene* scene);

    virtual void activate();
    // Ends the ability: the game action, the end callback, the deactivation sound.
    virtual void deactivate();
    virtual void update(float dt) {}
    // Not while the hero chews or fails.
    virtual bool canBeActivated();
    virtual bool canBeDeactivated();
    // A tap outside the visible screen, so that touch-driven state sees a game action.
    void immitateGameAction();

    int type;
    utility::shared<Gobbo2> hero;
    GameScene* scene;
    std::function<void()> endCallback;

protected:
    bool heroIsBusy() const;
    // The form word on the event bus, the activation sound, the game action.
    void announce(const char* formWord, int sound);
};

// A form ability: its hero calls, form word and sound, from a row of the abilities' table.
class FormAbility : public AbilityBase {
public:
    struct Row {
        int type;
        const char* formWord;
        int sound;
        void (*enter)(Gobbo2&);
        void (*leave)(Gobbo2&);
    };
    FormAbility(const Row& row, Gobbo2* hero, GameScene* scene);
    void activate() override;
    void deactivate() override;

    const Row& row;
};

// Ends only outside walls: no point of a circle round the ghost lies in a surface polygon.
class GhostAbility : public FormAbility {
public:
    using FormAbility::FormAbility;
    bool canBeDeactivated() override;
    static constexpr float kProbeRadius = 0.15f;
    static constexpr int kProbePoints = 10;
};

// Starts only in water; ends on its own when the hero leaves it.
class DiveAbility : public FormAbility {
public:
    using FormAbility::FormAbility;
    bool canBeActivated() override;
    void update(float dt) override;
};

// Starts when the hero can fly; ends on its own deep under water.
class FlyAbility : public FormAbility {
public:
    using FormAbility::FormAbility;
    bool canBeActivated() override;
    void update(float dt) override;
};

// Ends only where the hero may grow back.
class ShrinkAbility : public FormAbility {
public:
    using FormAbility::FormAbility;
    bool canBeDeactivated() override;
};

// Only the game action: the hero stays as it is.
class ForceAbility : public AbilityBase {
public:
    using AbilityBase::AbilityBase;
};
