#pragma once
// AbilityController: the hero's abilities of one level, in the level's order, each with its HUD button. It decides
// which one may start or end at each moment: at most one runs, the next in order is offered once one has started,
// each is used once, and nothing changes after the level ends. Made by the element factory for the scene (which
// owns it); emptied by clear() when the scene is torn down.

#include "game/world/level/LevelTemplate.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/utility/shared.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AbilityBase;
class AbilityButton;
class GameScene;
class Gobbo2;

class AbilityController : public SceneAbilities {
public:
    struct AbilityDescriptor {
        std::unique_ptr<AbilityBase> ability;
        utility::shared<AbilityButton> button;
        bool active = false;
        bool enabled = true;
        bool disabled = false;
        bool used = false;
        uint32_t id = 0;
    };

    static constexpr float kFollowerScale = 0.7f;
    static constexpr float kGrowTime = 0.2f;
    static constexpr float kFadeTime = 0.25f;

    AbilityController(Gobbo2* hero, GameScene* scene);
    ~AbilityController() override;

    // The templates' abilities (count of each), in order; only the first is offered at once.
    void addAbility(const AbilityTemplate& ability);

    bool activateNextAbility() override;
    bool deactivateCurrentAbility() override;
    bool hasActiveAbility() const override { return current != nullptr; }
    void onClick(unsigned long id) override;
    void update(float dt) override;
    void onLevelFinished() override;
    void clear() override;

    void activateAbility(AbilityDescriptor& d);
    void deactivateAbility(AbilityDescriptor& d);
    void enableAbility(AbilityDescriptor& d, bool clearDisabled);
    void disableAbility(AbilityDescriptor& d, bool setDisabled);

    // Told at every activation and deactivation (the game state's flag and the player-action listeners hang here).
    std::function<void(uint32_t id, bool activated)> onAbilityChange;

    std::vector<std::unique_ptr<AbilityDescriptor>> descriptors;
    int lastActivatedIndex = -1;
    AbilityDescriptor* current = nullptr;
    utility::shared<Gobbo2> hero;
    GameScene* scene = nullptr;
    uint32_t idCounter = 0;
    bool finished = false;

private:
    AbilityDescriptor* descriptorWithId(unsigned long id);
    void onAbilityEnded(uint32_t id);
};
