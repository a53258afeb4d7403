/*
 * Keeps a list of descriptors, each pairing an ability with its button, and lets presses, scene
 * calls and the per-frame update move them from waiting to offered, running and used. Starting
 * goes through activateAbility and a requested end through deactivateAbility, but a run closes
 * when the ability's endCallback reaches onAbilityEnded. The shared state is current,
 * lastActivatedIndex and the flags of each descriptor. Abilities must be added before any can
 * start, and clear() drops the hero and scene as well.
 */
#include "game/elements/abilities/AbilityController.h"

#include "game/elements/abilities/Abilities.h"
#include "game/elements/abilities/AbilityButton.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/world/state/GameState.h"
#include "kaframework/ios/KaLog.h"

AbilityController::AbilityController(Gobbo2* abilityHero, GameScene* abilityScene)
    : hero(abilityHero), scene(abilityScene) {}

// Inside a destructor the call resolves to this class's own clear(), which takes the buttons off
// the HUD before the members go. After an earlier clear() the list is empty and this changes
// nothing.
AbilityController::~AbilityController() {
    clear();
}

void AbilityController::addAbility(const AbilityTemplate& ability) {
    for (int i = 0; i < ability.enabledCount; ++i) {
        std::unique_ptr<AbilityBase> made = AbilityBase::create(ability.type, hero.get(), scene);
        AbilityButton* button = made ? AbilityButton::create(ability) : nullptr;
        // A failure at either step ends the whole call, so the remaining copies of this template
        // are dropped too, while those already added stay.
        if (!button) {
            KaLog::warning("AbilityController: ability type %d cannot be made; skipped", ability.type);
            return;
        }
        auto d = std::make_unique<AbilityDescriptor>();
        // Ids start at 1, so 0 matches no added ability.
        d->id = ++idCounter;
        d->ability = std::move(made);
        d->button = button;
        const uint32_t id = d->id;
        // The callback carries the id instead of a pointer and looks the descriptor up when it
        // fires. It also holds a plain this, which works because the descriptors own the abilities
        // and go with the controller.
        d->ability->endCallback = [this, id] { onAbilityEnded(id); };
        button->available = true;
        button->enabled = true;
        button->active = false;
        // Each descriptor is a separate heap object, so current and other references to one stay
        // valid when the vector grows.
        descriptors.push_back(std::move(d));
        // All but the first wait with disabled set, which keeps update() from offering them until
        // the one before has started.
        if (descriptors.size() > 1) {
            disableAbility(*descriptors.back(), true);
            button->setScale(kFollowerScale);
        }
    }
}

AbilityController::AbilityDescriptor* AbilityController::descriptorWithId(unsigned long id) {
    for (auto& d : descriptors) {
        if (d->id == id) {
            return d.get();
        }
    }
    return nullptr;
}

bool AbilityController::activateNextAbility() {
    if (current || finished) {
        return false;
    }
    // With -1 at the start this gives index 0. After two activations lastActivatedIndex is 1 and
    // the third ability, index 2, is tried.
    const std::size_t next = static_cast<std::size_t>(lastActivatedIndex + 1);
    if (next >= descriptors.size() || descriptors[next]->used) {
        return false;
    }
    AbilityDescriptor& d = *descriptors[next];
    if (d.ability->canBeActivated()) {
        activateAbility(d);
        return true;
    }
    d.button->showDisabledFx();
    return false;
}

bool AbilityController::deactivateCurrentAbility() {
    if (!current || finished) {
        return false;
    }
    if (current->ability->canBeDeactivated()) {
        deactivateAbility(*current);
        return true;
    }
    current->button->showDisabledFx();
    return false;
}

void AbilityController::onClick(unsigned long id) {
    AbilityDescriptor* d = descriptorWithId(id);
    if (!d || finished) {
        return;
    }
    if (d->active) {
        // A press on the running ability asks it to end. When it cannot end yet the press is
        // dropped without a refusal.
        if (d->ability->canBeDeactivated()) {
            deactivateAbility(*d);
        }
        return;
    }
    if (!d->enabled || d->disabled || !d->ability->canBeActivated()) {
        return;
    }
    // A running ability has to accept its end before another starts. If it refuses, both its
    // button and the pressed one show the refusal.
    if (current && !deactivateCurrentAbility()) {
        d->button->showDisabledFx();
        return;
    }
    activateAbility(*d);
}

void AbilityController::activateAbility(AbilityDescriptor& d) {
    if (finished || d.active) {
        return;
    }
    // This counts activations and serves as an index because followers become startable strictly
    // in list order.
    ++lastActivatedIndex;
    current = &d;
    d.active = true;
    d.button->setActive(true);
    d.ability->activate();
    const std::size_t next = static_cast<std::size_t>(lastActivatedIndex + 1);
    if (next < descriptors.size()) {
        // Clears the follower's disabled flag even when it cannot start yet, so that update() can
        // offer it later.
        enableAbility(*descriptors[next], true);
    }
    GameState::instance()->abilityUsed = true;
    PlayerActionsTracker::instance()->notify();
    if (onAbilityChange) {
        onAbilityChange(d.id, true);
    }
}

void AbilityController::deactivateAbility(AbilityDescriptor& d) {
    if (finished || !d.active) {
        return;
    }
    // active and current are left alone here; onAbilityEnded clears them when the ability reports
    // its end, which lets an ability finish over time.
    d.ability->deactivate();
    d.used = true;
    d.button->setActive(false);
    d.button->setAvailable(false);
    PlayerActionsTracker::instance()->notify();
    if (onAbilityChange) {
        onAbilityChange(d.id, false);
    }
}

void AbilityController::onAbilityEnded(uint32_t id) {
    AbilityDescriptor* d = descriptorWithId(id);
    if (!d || !d->active) {
        return;
    }
    d->active = false;
    d->enabled = false;
    d->used = true;
    d->button->setAvailable(false);
    // Another ability may have become current while this one was still ending, and it must stay
    // current.
    if (current == d) {
        current = nullptr;
    }
    const std::size_t next = static_cast<std::size_t>(lastActivatedIndex + 1);
    if (next < descriptors.size() && !descriptors[next]->active && descriptors[next]->ability->canBeActivated()) {
        enableAbility(*descriptors[next], true);
    }
}

void AbilityController::enableAbility(AbilityDescriptor& d, bool clearDisabled) {
    // The enabled check makes repeated calls from update() harmless: the button grows once, for
    // example from 0.7 to 1 in 0.2 seconds, and does not restart every frame.
    if (d.ability->canBeActivated() && !d.enabled) {
        d.enabled = true;
        d.button->setEnabled(true);
        Timeline* grow = Timeline::createWithMaxKeyFrames(2);
        grow->addKeyFrame(KeyFrame::makeScale(d.button->scaleX, d.button->scaleY, 1, 0));
        grow->addKeyFrame(KeyFrame::makeScale(1, 1, 3, kGrowTime));
        d.button->addAndPlayTimeline(grow);
    }
    if (clearDisabled) {
        d.disabled = false;
    }
}

void AbilityController::disableAbility(AbilityDescriptor& d, bool setDisabled) {
    if (d.enabled) {
        d.enabled = false;
        d.button->setEnabled(false);
        if (d.active) {
            d.ability->deactivate();
        }
    }
    if (setDisabled) {
        d.disabled = true;
    }
}

void AbilityController::update(float dt) {
    if (current) {
        // The ability may end inside this call and set current to null through its callback, so
        // current is not used again below.
        current->ability->update(dt);
        for (auto& d : descriptors) {
            if (d->active) {
                // For the running ability, enabled means that a press can end it, so it follows
                // canBeDeactivated() every frame.
                if (d->ability->canBeDeactivated()) {
                    enableAbility(*d, false);
                } else {
                    d->enabled = false;
                    d->button->setEnabled(false);
                }
            } else if (!d->disabled && !d->used && d->ability->canBeActivated()) {
                enableAbility(*d, false);
            }
        }
        return;
    }
    if (finished) {
        return;
    }
    for (auto& d : descriptors) {
        if (d->disabled || d->used || !d->ability->canBeActivated()) {
            disableAbility(*d, false);
        } else {
            enableAbility(*d, false);
        }
    }
}

void AbilityController::onLevelFinished() {
    finished = true;
    for (auto& d : descriptors) {
        AbilityButton* button = d->button.get();
        button->setEnabled(false);
        Timeline* fade = Timeline::createWithMaxKeyFrames(2);
        RGBAColor c = button->color;
        fade->addKeyFrame(KeyFrame::makeColor(c, 0, 0));
        // Alpha drops to a quarter of its present value, for example from 1 to 0.25, so a faded
        // button stays faintly visible.
        c.a *= 0.25f;
        fade->addKeyFrame(KeyFrame::makeColor(c, 0, kFadeTime));
        button->addAndPlayTimeline(fade);
    }
}

void AbilityController::clear() {
    for (auto& d : descriptors) {
        if (d->button && d->button->parent) {
            d->button->parent->removeChild(d->button.get());
        }
    }
    descriptors.clear();
    current = nullptr;
    lastActivatedIndex = -1;
    finished = false;
    hero = nullptr;
    scene = nullptr;
    idCounter = 0;
}
