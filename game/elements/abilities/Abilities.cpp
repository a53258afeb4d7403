/*
 * Builds the hero's abilities and carries out their start and end. Form abilities share one table
 * of hero calls, words and sounds, and their subclasses change only the conditions and the
 * per-frame check. Starting runs the hero call and then the announcement; ending runs the hero
 * call, the simulated tap, the end callback and the sound. Neither activate nor deactivate tests
 * its condition, so the caller must ask canBeActivated or canBeDeactivated first.
 */
#include "game/elements/abilities/Abilities.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/View.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <cmath>

namespace {

// Limits for two averages of the hero's water record; passing either one counts as being in water
// for a dive. With averages of 0.7 and 0.55 the first limit fails, but 0.55 > 0.5 still allows the
// dive.
constexpr float kAbilityMostlyUnderWater = 0.8f;
constexpr float kAbilityLongUnderWater = 0.5f;

// Activation: hero call, form word, sound; deactivation: hero call.
const FormAbility::Row kFormRows[] = {
    {AbilityBase::CRAWL, "mouse", 206, [](Gobbo2& h) { h.startWalking(); }, [](Gobbo2& h) { h.stopWalking(); }},
    {AbilityBase::GHOST, "ghost", 205, [](Gobbo2& h) { h.setGhostMode(true); },
     [](Gobbo2& h) { h.setGhostMode(false); }},
    {AbilityBase::DIVE, "fish", 204, [](Gobbo2& h) { h.dive(); }, [](Gobbo2& h) { h.stopDiving(); }},
    {AbilityBase::FLY, "bird", 203, [](Gobbo2& h) { h.flyUp(); }, [](Gobbo2& h) { h.stopFlying(); }},
    {AbilityBase::SHRINK, "baby", 207, [](Gobbo2& h) { h.toggleTiny(); }, [](Gobbo2& h) { h.toggleTiny(); }},
};

// The table has static storage, so the returned pointer stays valid for as long as an ability
// refers to its row.
const FormAbility::Row* formRow(int type) {
    for (const FormAbility::Row& row : kFormRows) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

AbilityBase::AbilityBase(int abilityType, Gobbo2* abilityHero, GameScene* abilityScene)
    : type(abilityType), hero(abilityHero), scene(abilityScene) {}

AbilityBase::~AbilityBase() = default;

std::unique_ptr<AbilityBase> AbilityBase::create(int type, Gobbo2* hero, GameScene* scene) {
    // FORCE has no row in the table, so it must be handled before the lookup, which would give
    // null for it.
    if (type == FORCE) {
        return std::make_unique<ForceAbility>(type, hero, scene);
    }
    const FormAbility::Row* row = formRow(type);
    if (!row) {
        return nullptr;
    }
    switch (type) {
    case GHOST:
        return std::make_unique<GhostAbility>(*row, hero, scene);
    case DIVE:
        return std::make_unique<DiveAbility>(*row, hero, scene);
    case FLY:
        return std::make_unique<FlyAbility>(*row, hero, scene);
    case SHRINK:
        return std::make_unique<ShrinkAbility>(*row, hero, scene);
    // Only CRAWL gets here: it has a row but needs no conditions beyond the base ones.
    default:
        return std::make_unique<FormAbility>(*row, hero, scene);
    }
}

void AbilityBase::immitateGameAction() {
    KaF::Application* app = KaF::Application::existingInstance();
    if (!app || !app->rootView) {
        return;
    }
    const float w = ScreenSizeMgr::SCREEN.x;
    const float h = ScreenSizeMgr::SCREEN.y;
    // Down and up are sent as a pair so that no touch stays held. On a 320 by 480 screen the tap
    // lands at (-320, 480), left of the visible area.
    app->rootView->processTouchDown(-w, h, 0);
    app->rootView->processTouchUp(-w, h, 0);
}

void AbilityBase::activate() {
    immitateGameAction();
}

void AbilityBase::deactivate() {
    immitateGameAction();
    if (endCallback) {
        endCallback();
    }
    playSound(kDeactivationSound);
}

// A missing hero counts as busy. The conditions in the subclasses rely on this and use hero
// without a null test once this returns false.
bool AbilityBase::heroIsBusy() const {
    return !hero || hero->act == gobbo::CHEW || hero->act == gobbo::FAIL;
}

bool AbilityBase::canBeActivated() {
    return !heroIsBusy();
}

bool AbilityBase::canBeDeactivated() {
    return !heroIsBusy();
}

void AbilityBase::announce(const char* formWord, int sound) {
    sharedEventBus().post(Events::Transformation{utility::shared<KaString>(KaString::createWithUtf8(formWord))});
    playSound(sound);
    immitateGameAction();
}

FormAbility::FormAbility(const Row& abilityRow, Gobbo2* abilityHero, GameScene* abilityScene)
    : AbilityBase(abilityRow.type, abilityHero, abilityScene), row(abilityRow) {}

void FormAbility::activate() {
    if (hero) {
        row.enter(*hero);
    }
    announce(row.formWord, row.sound);
}

// The hero leaves the form before the base class runs the end callback, so the callback finds the
// hero call already made.
void FormAbility::deactivate() {
    if (hero) {
        row.leave(*hero);
    }
    AbilityBase::deactivate();
}

bool GhostAbility::canBeDeactivated() {
    if (heroIsBusy()) {
        return false;
    }
    b2Body* body = hero->body;
    if (!body || !scene || !scene->objects.staticPolygons) {
        return true;
    }
    const b2Vec2 centre = body->GetWorldCenter();
    // The walls are the polygons marked as surfaces; the level's other shapes do not hold the ghost.
    auto inWall = [&](const b2Vec2& point) {
        for (KaArray<ScenePolygon>* list : {scene->objects.staticPolygons, scene->objects.dynamicPolygons}) {
            if (!list) {
                continue;
            }
            for (ScenePolygon* polygon : *list) {
                if (!polygon || !polygon->body || !polygon->surface) {
                    continue;
                }
                // Sensors do not count as wall. Box2D's TestPoint is false for edge and chain
                // shapes, so only fixtures with an interior can hold the ghost.
                for (b2Fixture* f = polygon->body->GetFixtureList(); f; f = f->GetNext()) {
                    if (!f->IsSensor() && f->TestPoint(point)) {
                        return true;
                    }
                }
            }
        }
        return false;
    };
    for (int i = 0; i < kProbePoints; ++i) {
        // The step is a tenth of a full turn, so it must change together with kProbePoints. Point
        // 5, for example, has an angle of about 3.14 and lies 0.15 to the left of the centre.
        const float a = 0.62831855f * static_cast<float>(i);
        if (inWall(centre + kProbeRadius * b2Vec2(std::cos(a), std::sin(a)))) {
            return false;
        }
    }
    return true;
}

bool DiveAbility::canBeActivated() {
    return !heroIsBusy() &&
           (hero->form.water.mean(5) > kAbilityMostlyUnderWater || hero->form.water.mean(59) > kAbilityLongUnderWater);
}

// The exact opposite of the water test in canBeActivated, so a dive that may start is not ended at
// once. Nothing here records the end: deactivate runs again on each update while the hero stays
// dry, unless the owner stops updating the ability.
void DiveAbility::update(float) {
    if (hero && hero->form.water.mean(5) <= kAbilityMostlyUnderWater &&
        hero->form.water.mean(59) <= kAbilityLongUnderWater) {
        deactivate();
    }
}

bool FlyAbility::canBeActivated() {
    return !heroIsBusy() && hero->canFly();
}

void FlyAbility::update(float) {
    if (!hero || !hero->body || !scene || !scene->objects.water ||
        hero->form.water.mean(5) <= kAbilityMostlyUnderWater) {
        return;
    }
    // Being wet is not enough; the hero's centre must also be more than 10 design units past the
    // surface level. With the surface at 300, a centre at 310 keeps flying and one at 311 ends the
    // flight.
    if (toDesign(hero->body->GetWorldCenter().y) - scene->objects.water->surfaceLevel() > 10) {
        deactivate();
    }
}

// Entering and leaving this form are the same toggleTiny call, so each start must be matched by
// exactly one end or the hero's size gets out of step.
bool ShrinkAbility::canBeDeactivated() {
    return !heroIsBusy() && hero->canToggle();
}
