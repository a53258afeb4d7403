// The hero's abilities: each new level won only by its ability, tapped on the hero or pressed on its button; the
// controller's order, refusals and end; the transformations' rules and numbers; the button's touches.

#include "game/elements/abilities/Abilities.h"
#include "game/elements/abilities/AbilityButton.h"
#include "game/elements/abilities/AbilityController.h"
#include "game/elements/bubble/Bubble.h"
#include "game/elements/candy/Candy.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboView.h"
#include "game/elements/hero/rays/GobboEatingRays.h"
#include "game/elements/hero/wheelchair/Wheelchair.h"
#include "game/elements/rope/Rope.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/HittestArea.h"
#include "game/world/scene/LevelRows.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "tests/game/elements/PlayKit.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using playtest::Swipe;

class AbilitiesTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { series.tearDown(); }
    playtest::Player& fresh() { return series.fresh(); }
    playtest::Player& player() { return series.current(); }
    Gobbo2* hero() { return static_cast<Gobbo2*>(player().scene->objects.firstHero()); }
    AbilityController* controller() { return static_cast<AbilityController*>(player().scene->abilities.get()); }
    // A level of the shipped design with these abilities and objects, and a candy out of the way when they hold none.
    bool loadObjects(const std::string& abilities, const std::string& objects) {
        XMLNode* level =
            worldtest::parseXml("<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/>" +
                                abilities + "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">" +
                                playtest::withHeroAndCandy(objects) + "</layer></level>");
        return level && player().scene->loadMap(level);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            player().scene->update(GameScene::kStep);
        }
    }
    playtest::PlayerSeries series;
};

// A tap on the hero (design screen pixels at level x, y): down on one step, up on the next.
Swipe tapOn(int step, float levelX, float levelY) {
    return Swipe{step, 2 * levelX, 2 * levelY, 2 * levelX, 2 * levelY, 1};
}

struct AbilityLevel {
    const char* file;
    // Taps on the hero at its place (the first starts the ability, a second ends it) and the cuts the level needs.
    std::vector<Swipe> taps;
    int stars;
};

const AbilityLevel kAbilityLevels[] = {
    // Ghost through the shelf, solid again below it, onto the candy.
    {"ghost_through_shelf.xml", {tapOn(12, 160, 157), tapOn(42, 160, 270)}, 3},
    {"shrink_through_gap.xml", {tapOn(30, 160, 207)}, 3},
    // The bird rises to hover at the ledge's end, then the candy is cut down into it.
    {"fly_to_ledge.xml", {tapOn(5, 200, 410), Swipe{240, 244, 220, 444, 220, 3}}, 3},
    {"mouse_to_candy.xml", {tapOn(30, 70, 362)}, 3},
};

TEST_F(AbilitiesTest, EachAbilityLevelIsWonWithItsAbilityAndOnlyWithIt) {
    for (const AbilityLevel& level : kAbilityLevels) {
        SCOPED_TRACE(level.file);
        playtest::Player& with = fresh();
        ASSERT_TRUE(with.load(level.file));
        with.play(level.taps, 600);
        EXPECT_EQ(with.outcome.wins, 1);
        EXPECT_EQ(with.outcome.losses, 0);
        EXPECT_EQ(with.outcome.stars, level.stars);
        EXPECT_TRUE(GameState::instance()->abilityUsed);

        playtest::Player& without = fresh();
        ASSERT_TRUE(without.load(level.file));
        without.play({}, 600);
        EXPECT_EQ(without.outcome.wins, 0);
    }
}

TEST_F(AbilitiesTest, PlayWithAbilitiesIsDeterministic) {
    for (const AbilityLevel& level : kAbilityLevels) {
        SCOPED_TRACE(level.file);
        const uint64_t first = series.finalHash(level.file, level.taps, 80);
        EXPECT_NE(first, 0u);
        EXPECT_EQ(series.finalHash(level.file, level.taps, 80), first);
    }
}

// Ending the ghost inside a wall (a polygon marked as a surface) is refused: the button shows its refusal and the
// ghost stays. A shape without the mark is no wall.
TEST_F(AbilitiesTest, AGhostInsideAWallCannotEndUntilItIsOut) {
    for (const char* mark : {" is_surface=\"true\"", ""}) {
        SCOPED_TRACE(mark);
        const bool wall = *mark != 0;
        fresh();
        ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"ghost\"/>",
                                std::string("<rectangle_materialized material=\"stone\" body_type=\"static\"") + mark +
                                    " x=\"160\" y=\"188\" width=\"640\" height=\"32\"/>"
                                    "<gobbo id=\"gobbo\" x=\"160\" y=\"150\" body_type=\"dynamic\" density=\"1\" "
                                    "gravityScale=\"1\"/>"));
        player().play({tapOn(30, 160, 157)}, 32);
        ASSERT_TRUE(hero()->isGhost());
        // Inside the shelf.
        while (toDesign(hero()->body->GetWorldCenter().y) < 2 * 188) {
            steps(1);
        }
        if (!wall) {
            EXPECT_TRUE(controller()->deactivateCurrentAbility());
            EXPECT_FALSE(hero()->isGhost());
            continue;
        }
        EXPECT_FALSE(controller()->deactivateCurrentAbility());
        EXPECT_TRUE(hero()->isGhost());
        EXPECT_GT(controller()->descriptors[0]->button->refusalTime, 0);
        // Out below it.
        while (toDesign(hero()->body->GetWorldCenter().y) < 2 * 188 + 2 * 8 + 40) {
            steps(1);
        }
        EXPECT_TRUE(controller()->deactivateCurrentAbility());
        EXPECT_FALSE(hero()->isGhost());
        EXPECT_TRUE(controller()->descriptors[0]->used);
    }
}

// The hero's transformations: the form, the environment, the body's design and size, and what the ghost collides
// with.
TEST_F(AbilitiesTest, TransformationsRebuildTheHeroAsTheFormSays) {
    struct Case {
        const char* name;
        void (*enter)(Gobbo2&);
        gobbo::State state;
        gobbo::Environment environment;
        float radius; // design pixels
        b2BodyType type;
    };
    const Case cases[] = {
        {"bird", [](Gobbo2& h) { h.flyUp(); }, gobbo::BIRD, gobbo::AIR, 40, b2_dynamicBody},
        {"fish", [](Gobbo2& h) { h.dive(); }, gobbo::FISH, gobbo::WATER, 36, b2_dynamicBody},
        {"mouse", [](Gobbo2& h) { h.startWalking(); }, gobbo::MOUSE, gobbo::GROUND, 28, b2_dynamicBody},
        // Smaller, the fixed hero no longer stands where it stood: it falls until it lands.
        {"tiny", [](Gobbo2& h) { h.toggleTiny(); }, gobbo::TINY, gobbo::GROUND, 46 * 0.55f, b2_dynamicBody},
        {"ghost", [](Gobbo2& h) { h.setGhostMode(true); }, gobbo::GHOST, gobbo::GROUND, 46, b2_staticBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ASSERT_TRUE(loadObjects("<gobbo_abilities/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
        Gobbo2* h = hero();
        const b2Vec2 before = h->body->GetPosition();
        c.enter(*h);
        EXPECT_EQ(h->state, c.state);
        EXPECT_EQ(h->environment, c.environment);
        ASSERT_NE(h->body, nullptr);
        EXPECT_NEAR(toDesign(h->body->GetFixtureList()->GetShape()->m_radius), c.radius, 0.01f);
        EXPECT_EQ(h->body->GetType(), c.type);
        EXPECT_NEAR(h->body->GetPosition().x, before.x, 1e-4f);
        const uint16_t mask = h->body->GetFixtureList()->GetFilterData().maskBits;
        EXPECT_EQ(mask, c.state == gobbo::GHOST ? 1u << 11 : 0xFFFFu);
    }
}

TEST_F(AbilitiesTest, LeavingAFormRestoresThePlainHero) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
    Gobbo2* h = hero();
    EXPECT_FALSE(h->stopDiving());
    EXPECT_EQ(h->state, gobbo::PLAIN);

    h->flyUp();
    EXPECT_TRUE(h->stopFlying());
    EXPECT_EQ(h->state, gobbo::PLAIN);
    EXPECT_NEAR(toDesign(h->body->GetFixtureList()->GetShape()->m_radius), 46, 0.01f);

    h->startWalking();
    EXPECT_TRUE(player().scene->cheesyPathActive);
    h->stopWalking();
    EXPECT_FALSE(player().scene->cheesyPathActive);
    EXPECT_EQ(h->state, gobbo::PLAIN);

    h->setGhostMode(true);
    h->setGhostMode(false);
    EXPECT_EQ(h->body->GetFixtureList()->GetFilterData().maskBits, 0xFFFF);

    // Growing back lifts the hero by a fifth of its height.
    h->toggleTiny();
    const float low = h->body->GetPosition().y;
    h->toggleTiny();
    EXPECT_EQ(h->fullSize, 1);
    EXPECT_NEAR(h->body->GetPosition().y, low - 0.2f * h->bodyHeight, 1e-4f);
}

// The bird climbs "flying_height" and hovers there.
TEST_F(AbilitiesTest, TheBirdRisesToItsHeightAndHovers) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"400\"/>"));
    Gobbo2* h = hero();
    ASSERT_TRUE(h->flyUp());
    const float start = h->y;
    EXPECT_FLOAT_EQ(h->form.targetY, start - h->formDesign.flyingHeight);
    steps(600);
    EXPECT_FALSE(h->form.rising);
    EXPECT_TRUE(h->form.reachedTarget);
    EXPECT_NEAR(h->y, start - h->formDesign.flyingHeight, 6);
    steps(120);
    EXPECT_NEAR(h->y, start - h->formDesign.flyingHeight, 6);
}

TEST_F(AbilitiesTest, GrowingBackIsRefusedInANoGrowUpArea) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"shrink\"/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
    GameScene* scene = player().scene;
    // Two triangles covering (200, 100) to (440, 300), above the hero.
    auto area = std::make_unique<HittestArea>();
    area->triangles = {{200, 100}, {440, 100}, {440, 300}, {200, 100}, {440, 300}, {200, 300}};
    area->boxes = {{200, 100}, {440, 300}, {200, 100}, {440, 300}};
    area->boxMin = Vector(200, 100);
    area->boxMax = Vector(440, 300);
    ASSERT_TRUE(area->contains(Vector(320, 200)));
    ASSERT_FALSE(area->contains(Vector(320, 600)));
    scene->hittestAreas.emplace_back(GameScene::NoGrowUp, std::move(area));
    Gobbo2* h = hero();
    EXPECT_TRUE(h->canToggle());
    ASSERT_TRUE(controller()->activateNextAbility());
    EXPECT_EQ(h->fullSize, 0);
    EXPECT_TRUE(h->canToggle());
    h->body->SetTransform(toWorld(Vector(320, 200)), 0);
    EXPECT_FALSE(h->canToggle());
    EXPECT_FALSE(controller()->deactivateCurrentAbility());
    EXPECT_EQ(h->state, gobbo::TINY);
}

// Two abilities: taps on the hero start the first, end it, start the second; a count of 2 adds two buttons with
// consecutive ids, the second held back until the first starts.
TEST_F(AbilitiesTest, TheControllerOffersAbilitiesInOrderAndEachOnce) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities crawl=\"0\" ghost=\"2\" dive=\"0\" scale=\"1\" cloud=\"0\" pump=\"0\"/>",
                            "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
    AbilityController* c = controller();
    ASSERT_EQ(c->descriptors.size(), 3u);
    EXPECT_EQ(c->descriptors[0]->id, 1u);
    EXPECT_EQ(c->descriptors[1]->id, 2u);
    EXPECT_EQ(c->descriptors[1]->ability->type, AbilityBase::GHOST);
    EXPECT_EQ(c->descriptors[2]->ability->type, AbilityBase::SHRINK);
    EXPECT_TRUE(c->descriptors[1]->disabled);
    EXPECT_FLOAT_EQ(c->descriptors[1]->button->scaleX, AbilityController::kFollowerScale);

    // A click on a held-back ability does nothing.
    c->onClick(2);
    EXPECT_FALSE(c->hasActiveAbility());

    player().play({tapOn(5, 160, 300)}, 10);
    EXPECT_TRUE(c->descriptors[0]->active);
    EXPECT_FALSE(c->descriptors[1]->disabled);
    EXPECT_TRUE(hero()->isGhost());
    player().play({tapOn(10, 160, 300)}, 15);
    EXPECT_TRUE(c->descriptors[0]->used);
    EXPECT_FALSE(c->descriptors[0]->button->available);
    EXPECT_FALSE(hero()->isGhost());
    player().play({tapOn(15, 160, 300)}, 20);
    EXPECT_TRUE(c->descriptors[1]->active);
    EXPECT_TRUE(hero()->isGhost());

    // A click on the third ends the second first.
    c->onClick(3);
    EXPECT_TRUE(c->descriptors[1]->used);
    EXPECT_TRUE(c->descriptors[2]->active);
    EXPECT_EQ(hero()->state, gobbo::TINY);
    // A used ability never comes back.
    c->onClick(1);
    EXPECT_FALSE(c->descriptors[0]->active);
}

TEST_F(AbilitiesTest, NothingStartsOrEndsWhileTheHeroChewsOrFailsOrOnceTheLevelIsOver) {
    for (gobbo::Act busy : {gobbo::CHEW, gobbo::FAIL}) {
        fresh();
        ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"ghost\"/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
        hero()->act = busy;
        EXPECT_FALSE(controller()->activateNextAbility());
        EXPECT_GT(controller()->descriptors[0]->button->refusalTime, 0);
        hero()->act = gobbo::IDLE;
        EXPECT_TRUE(controller()->activateNextAbility());
        hero()->act = busy;
        EXPECT_FALSE(controller()->deactivateCurrentAbility());
        EXPECT_TRUE(hero()->isGhost());
    }
    fresh();
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"ghost\" b=\"shrink\"/>",
                            "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
    AbilityController* c = controller();
    player().scene->finishAbilities();
    c->onClick(1);
    EXPECT_FALSE(c->activateNextAbility());
    EXPECT_FALSE(c->hasActiveAbility());
    // The HUD steps the buttons in the game; here they have no parent.
    for (int i = 0; i < 30; ++i) {
        for (auto& d : c->descriptors) {
            d->button->update(GameScene::kStep);
        }
    }
    for (auto& d : c->descriptors) {
        EXPECT_NEAR(d->button->color.a, 0.25f, 0.01f);
        EXPECT_FALSE(d->button->enabled);
    }
}

// The force ability changes nothing on the hero.
TEST_F(AbilitiesTest, TheForceAbilityLeavesTheHeroAsItIs) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"force\"/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
    b2Body* body = hero()->body;
    ASSERT_TRUE(controller()->activateNextAbility());
    ASSERT_TRUE(controller()->deactivateCurrentAbility());
    EXPECT_EQ(hero()->body, body);
    EXPECT_EQ(hero()->state, gobbo::PLAIN);
    EXPECT_TRUE(controller()->descriptors[0]->used);
}

// Force's numbers: type 3 on the dragon's button scenes, one per count of the older list's "pump" (each held back
// until the one before it started); starting one plays nothing and leaves the hero as it is, ending it plays the
// deactivation sound and offers the next; none starts or ends while the hero chews or fails.
TEST_F(AbilitiesTest, TheForceAbilitysChargesSoundsAndRefusals) {
    struct Case {
        const char* list;
        size_t charges;
    };
    const Case cases[] = {
        {"<gobbo_abilities_ordered a=\"force\"/>", 1},
        {"<gobbo_abilities pump=\"1\"/>", 1},
        {"<gobbo_abilities pump=\"3\"/>", 3},
        {"<gobbo_abilities pump=\"0\"/>", 0},
        // Not an ability word: the older list counts.
        {"<gobbo_abilities_ordered a=\"forces\"/><gobbo_abilities pump=\"2\"/>", 2},
    };
    auto played = [this](int sound) {
        const auto& sounds = player().env.sounds->played;
        return std::count(sounds.begin(), sounds.end(), sound);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        fresh();
        ASSERT_TRUE(loadObjects(c.list, "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
        AbilityController* ctl = controller();
        ASSERT_EQ(ctl->descriptors.size(), c.charges);
        Gobbo2* h = hero();
        const b2Body* body = h->body;
        const float mass = body->GetMass();
        for (size_t i = 0; i < c.charges; ++i) {
            const AbilityController::AbilityDescriptor& d = *ctl->descriptors[i];
            EXPECT_EQ(d.ability->type, AbilityBase::FORCE);
            EXPECT_EQ(std::make_tuple(d.button->inScene, d.button->outScene, d.button->blockScene),
                      std::make_tuple(3, 4, 5));
            EXPECT_EQ(d.disabled, i > 0);
        }
        for (size_t i = 0; i < c.charges; ++i) {
            AbilityController::AbilityDescriptor& d = *ctl->descriptors[i];

            for (gobbo::Act busy : {gobbo::CHEW, gobbo::FAIL}) {
                h->act = busy;
                const auto refusals = played(AbilityButton::kImpossibleSound);
                EXPECT_FALSE(ctl->activateNextAbility());
                EXPECT_EQ(played(AbilityButton::kImpossibleSound), refusals + 1);
            }
            h->act = gobbo::IDLE;
            const size_t before = player().env.sounds->played.size();
            ASSERT_TRUE(ctl->activateNextAbility());
            EXPECT_EQ(player().env.sounds->played.size(), before);
            if (i + 1 < c.charges) {
                EXPECT_FALSE(ctl->descriptors[i + 1]->disabled);
            }
            steps(5);
            h->act = gobbo::FAIL;
            EXPECT_FALSE(ctl->deactivateCurrentAbility());
            EXPECT_TRUE(d.active);
            h->act = gobbo::IDLE;
            const auto endings = played(AbilityBase::kDeactivationSound);
            ASSERT_TRUE(ctl->deactivateCurrentAbility());
            EXPECT_EQ(played(AbilityBase::kDeactivationSound), endings + 1);
            EXPECT_TRUE(d.used);
            EXPECT_EQ(h->body, body);
            EXPECT_EQ(h->state, gobbo::PLAIN);
            EXPECT_EQ(h->fullSize, 1);
            EXPECT_FLOAT_EQ(body->GetMass(), mass);
            EXPECT_EQ(body->GetFixtureList()->GetFilterData().maskBits, 0xFFFF);
        }
        // Every charge spent: nothing more starts.
        EXPECT_FALSE(ctl->activateNextAbility());
    }
}

// The portal level's shrink waits behind force: its moves tap the hero (force), then press the shrink's button, and
// once the small hero has come out beside the candy press it again to grow; the same presses without force are
// refused, and the tap alone only starts force: neither wins. Force's button before the shrink's, or three taps on
// the hero (force on, off, then the shrink) before the growing press, win too.
TEST_F(AbilitiesTest, ThePortalLevelIsWonOnlyOnceForceWasWorked) {
    const std::string file = "tiny_portal.xml";
    levelplay::Moves moves;
    std::string error;
    ASSERT_TRUE(levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, file), &moves, &error)) << error;
    ASSERT_EQ(moves.swipes.size(), 1u);
    ASSERT_EQ(moves.presses.size(), 2u);
    ASSERT_EQ(moves.presses[0].ability, 1);
    levelplay::Moves noForce = moves;
    noForce.swipes.clear();
    levelplay::Moves forceOnly = moves;
    forceOnly.presses.clear();
    levelplay::Moves buttons = noForce;
    buttons.presses.insert(buttons.presses.begin(), levelplay::Press{20, 0});
    levelplay::Moves heroTaps;
    heroTaps.swipes = {tapOn(20, 80, 179), tapOn(24, 80, 179), tapOn(30, 80, 179)};
    heroTaps.presses = {moves.presses[1]};
    struct Case {
        const char* what;
        const levelplay::Moves& moves;
        int wins;
        bool shrank;
    };
    const Case cases[] = {
        {"its moves", moves, 1, true},
        {"the shrink's button alone", noForce, 0, false},
        {"the tap on the hero alone", forceOnly, 0, false},
        {"force's button, then the shrink's", buttons, 1, true},
        {"three taps on the hero", heroTaps, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::Player& p = fresh();
        ASSERT_TRUE(p.load(file));
        bool shrank = false;
        p.playMoves(c.moves, 600, [&shrank](GameScene* scene) {
            shrank = shrank || static_cast<Gobbo2*>(scene->objects.firstHero())->state == gobbo::TINY;
        });
        EXPECT_EQ(p.outcome.wins, c.wins);
        EXPECT_EQ(shrank, c.shrank);
        if (c.wins) {
            EXPECT_EQ(p.outcome.stars, 3);
        }
    }
}

// What one step of a play leaves: the world's transforms and what the hero's body is made of.
struct ForceStep {
    uint64_t worldHash = 0;
    float heroMass = 0;
    uint16_t heroMask = 0;
    bool forceActive = false;
    bool operator==(const ForceStep&) const = default;
};

// The shipped level that offers force beside its ghost: its winning play with force's button pressed and force ended
// by a tap on the falling hero. Without the press the same tap starts force instead, and the world is the same at
// every step (the tap itself, which the hero notices, is in both); the recorded journal starts and ends force at the
// same steps when it is replayed.
TEST_F(AbilitiesTest, TheForceOfItsLevelIsJournaledAndLeavesTheWorldAsItWas) {
    const std::string file = "ghost_past_candy.xml";
    levelplay::Moves moves;
    std::string error;
    ASSERT_TRUE(levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, file), &moves, &error)) << error;
    // Force is offered once the ghost has been used; the hero falls through the tapped point after the press.
    moves.presses.push_back(levelplay::Press{43, 1});
    moves.swipes.push_back(tapOn(47, 160, 235));
    const auto forcePress = moves.presses.end() - 1;
    const auto heroTap = moves.swipes.end() - 1;
    levelplay::Moves plain = moves;
    plain.presses.erase(plain.presses.begin() + (forcePress - moves.presses.begin()));

    auto watch = [](std::vector<ForceStep>* steps) {
        return [steps](GameScene* scene) {
            auto* c = static_cast<AbilityController*>(scene->abilities.get());
            b2Body* body = static_cast<Gobbo2*>(scene->objects.firstHero())->body;
            steps->push_back(ForceStep{worldtest::transformHash(scene->world), body->GetMass(),
                                       body->GetFixtureList()->GetFilterData().maskBits,
                                       c->descriptors.size() > 1 && c->descriptors[1]->active});
        };
    };
    auto play = [&](const levelplay::Moves& m, std::string* journal, std::vector<ForceStep>* steps) {
        playtest::Player& p = fresh();
        p.env.preferences();
        EXPECT_TRUE(p.load(file));
        const levelplay::PlayRun run = p.record(m, journal, watch(steps));
        EXPECT_EQ(run.wins, 1);
        EXPECT_EQ(run.stars, 3);
        auto* c = static_cast<AbilityController*>(p.scene->abilities.get());
        return c->descriptors.size() > 1 && c->descriptors[1]->ability->type == 3 && c->descriptors[1]->used;
    };
    std::string journal, plainJournal;
    std::vector<ForceStep> withForce, withoutForce, replayed;
    EXPECT_TRUE(play(moves, &journal, &withForce));
    play(plain, &plainJournal, &withoutForce);
    ASSERT_FALSE(withoutForce.empty());
    EXPECT_FALSE(withoutForce[heroTap->atStep].forceActive);
    EXPECT_TRUE(withoutForce.back().forceActive);

    // The first and last steps force was active at, or -1.
    auto activeSpan = [](const std::vector<ForceStep>& steps) {
        std::pair<int, int> span{-1, -1};
        for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
            if (steps[i].forceActive) {
                span.second = i;
                span.first = span.first < 0 ? i : span.first;
            }
        }
        return span;
    };
    // Active from the button's press to the hero tap's release.
    EXPECT_EQ(activeSpan(withForce), std::make_pair(forcePress->atStep, heroTap->atStep));
    ASSERT_EQ(withoutForce.size(), withForce.size());
    for (size_t i = 0; i < withForce.size(); ++i) {
        ForceStep unforced = withoutForce[i];
        unforced.forceActive = withForce[i].forceActive;
        ASSERT_EQ(unforced, withForce[i]) << "step " << i;
    }

    playtest::Player& again = fresh();
    ASSERT_TRUE(again.load(file));
    bool parsed = false;
    EXPECT_EQ(again.replay(journal, watch(&replayed), &parsed).wins, 1);
    EXPECT_TRUE(parsed);
    // The world is the same at every step of the replay, and force runs over the same steps.
    ASSERT_EQ(replayed.size(), withForce.size());
    const std::pair<int, int> replayedSpan = activeSpan(replayed);
    EXPECT_EQ(replayedSpan.second, heroTap->atStep);
    EXPECT_EQ(replayedSpan.first, forcePress->atStep);
    for (size_t i = 0; i < withForce.size(); ++i) {
        ASSERT_EQ(replayed[i].worldHash, withForce[i].worldHash) << "step " << i;
    }
}

// Once it has eaten, the mouse stops its wheels and comes to rest before the level is won.
TEST_F(AbilitiesTest, TheMouseStopsDrivingOnceItHasEaten) {
    playtest::Player& p = fresh();
    ASSERT_TRUE(p.load("mouse_to_candy.xml"));
    levelplay::Moves moves;
    moves.swipes = {tapOn(30, 70, 362)};
    int eatenAt = -1;
    float lastSpeed = 0;
    bool drivingAfterwards = false;
    p.playMoves(moves, 600, [&](GameScene* scene) {
        Gobbo2* h = static_cast<Gobbo2*>(scene->objects.firstHero());
        if (!h->eating) {
            return;
        }
        if (eatenAt < 0) {
            eatenAt = p.step;
        } else if (p.step > eatenAt + 1) {
            drivingAfterwards = drivingAfterwards || (h->wheelchair && h->wheelchair->going);
        }
        lastSpeed = h->body->GetLinearVelocity().Length();
    });
    ASSERT_GE(eatenAt, 0);
    EXPECT_EQ(p.outcome.wins, 1);
    EXPECT_FALSE(drivingAfterwards);
    // Its wheels coast to a stop before the win.
    EXPECT_LT(lastSpeed, 0.01f);
}

// The mouse rides three wheels: pulled out while it walks, sensors and held by the idle torque otherwise; the candy
// turns to cheese for it and back after it.
TEST_F(AbilitiesTest, TheMouseDrivesOnItsWheelchair) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"crawl\"/>",
                            "<gobbo id=\"gobbo\" x=\"60\" y=\"300\"/><candy id=\"candy\" x=\"260\" y=\"100\"/>"));
    Gobbo2* h = hero();
    auto* candy = static_cast<CandyBase*>(player().scene->objects.firstCandy());
    ASSERT_TRUE(controller()->activateNextAbility());
    ASSERT_NE(h->wheelchair.get(), nullptr);
    ASSERT_EQ(h->wheelchair->wheels.size(), 3u);
    EXPECT_TRUE(h->wheelchair->pulledOut);
    EXPECT_EQ(candy->skin, CandyBase::CHEESE);
    for (Wheelchair::Wheel* wheel : h->wheelchair->wheels) {
        EXPECT_FALSE(wheel->body->GetFixtureList()->IsSensor());
        EXPECT_EQ(wheel->kind, GameBody::WheelchairWheel);
        EXPECT_NEAR(wheel->joint->GetMaxMotorTorque(), wheel->torque * wheel->idleTorqueCoef, 1e-6f);
    }
    h->wheelchair->setGoing(Wheelchair::LEFT);
    EXPECT_FLOAT_EQ(h->wheelchair->wheels[0]->joint->GetMotorSpeed(), -h->wheelchair->wheels[0]->speed);
    h->wheelchair->setGoing(Wheelchair::RIGHT);
    EXPECT_FLOAT_EQ(h->wheelchair->wheels[0]->joint->GetMotorSpeed(), h->wheelchair->wheels[0]->speed);
    h->wheelchair->pullIn();
    EXPECT_TRUE(h->wheelchair->wheels[0]->body->GetFixtureList()->IsSensor());
    ASSERT_TRUE(controller()->deactivateCurrentAbility());
    EXPECT_EQ(h->wheelchair.get(), nullptr);
    EXPECT_EQ(candy->skin, CandyBase::CLASSIC);
    EXPECT_EQ(player().scene->world->GetJointCount(), 0);
}

// A walking candy turns to cheese for the mouse like any candy, and each candy goes back to its own skin after it.
TEST_F(AbilitiesTest, EveryCandyIsCheeseForTheMouseAndItsOwnSkinAfterIt) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"crawl\"/>",
                            "<gobbo id=\"gobbo\" x=\"60\" y=\"300\"/><candy id=\"candy\" x=\"260\" y=\"100\"/>"
                            "<walking_candy id=\"walker\" x=\"160\" y=\"100\" direction=\"left\"/>"));
    std::vector<CandyBase*> candies;
    for (SceneCandy* candy : *player().scene->objects.candies) {
        candies.push_back(static_cast<CandyBase*>(candy));
    }
    ASSERT_EQ(candies.size(), 2u);
    ASSERT_TRUE(controller()->activateNextAbility());
    for (CandyBase* candy : candies) {
        EXPECT_EQ(candy->skin, CandyBase::CHEESE) << candy->className();
    }
    ASSERT_TRUE(controller()->deactivateCurrentAbility());
    for (CandyBase* candy : candies) {
        EXPECT_EQ(candy->skin, candy->getDefaultSkin()) << candy->className();
    }
}

// The play driver empties the autorelease pool after every step, as the game's frame loop does: the wheels of a
// mouse that turned back are gone from the world by the next step.
TEST_F(AbilitiesTest, TheWheelsOfAMouseThatTurnedBackLeaveTheWorld) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"crawl\"/>", "<gobbo id=\"gobbo\" x=\"60\" y=\"300\"/>"));
    auto wheels = [&] {
        int n = 0;
        for (b2Body* b = player().scene->world->GetBodyList(); b; b = b->GetNext()) {
            SingleBodyObject* owner = SingleBodyObject::objectOf(b);
            n += owner && owner->kind == GameBody::WheelchairWheel ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(controller()->activateNextAbility());
    player().play({}, 5);
    EXPECT_EQ(wheels(), 3);
    ASSERT_TRUE(controller()->deactivateCurrentAbility());
    player().play({}, 6);
    EXPECT_EQ(wheels(), 0);
}

// An ability ended in mid-air leaves a hero that falls: it never hangs where the form left it.
TEST_F(AbilitiesTest, AFormEndedInMidAirFalls) {
    struct Case {
        const char* file;
        std::vector<Swipe> moves;
        // Ends the ability once the hero is in the air.
        bool (*inTheAir)(Gobbo2&);
        // Below the place the form ended: where the hero comes to rest if it neither wins nor leaves the level.
        float groundBelow;
    };
    const Case cases[] = {
        // The flight ended a moment after it started, short of the ledge: the hero drops out of the level.
        {"fly_to_ledge.xml",
         {tapOn(5, 200, 410)},
         [](Gobbo2& h) { return h.state == gobbo::BIRD && h.y < 2 * 400; },
         2 * 400},
        // The mouse off its ledge (its top at 240), falling to the floor (its top at 385).
        {"mouse_down_step.xml",
         {tapOn(30, 45, 217)},
         [](Gobbo2& h) { return h.state == gobbo::MOUSE && h.y > 2 * 260; },
         2 * 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        playtest::Player& p = fresh();
        ASSERT_TRUE(p.load(c.file));
        levelplay::Moves moves;
        moves.swipes = c.moves;
        int endedAt = -1;
        p.playMoves(moves, levelplay::Play::kMaxSteps, [&](GameScene*) {
            if (endedAt < 0 && c.inTheAir(*hero())) {
                ASSERT_TRUE(controller()->deactivateCurrentAbility());
                endedAt = p.step;
            }
        });
        ASSERT_GE(endedAt, 0);
        EXPECT_EQ(hero()->state, gobbo::PLAIN);
        // Won, lost off the level, or on the ground below: never where the form ended. Landed, the shipped hero is
        // as its design has it, fixed.
        if (p.outcome.wins + p.outcome.losses == 0) {
            EXPECT_EQ(hero()->environment, gobbo::GROUND);
            EXPECT_GT(hero()->y, c.groundBelow);
            EXPECT_EQ(hero()->body->GetType(), b2_staticBody);
        }
    }
}

// Every form taken on a floor, let move, and ended; with the hero at rest in the resting body type of its design.
struct FormEnding {
    const char* what;
    std::function<void(Gobbo2&, b2BodyType resting)> play;
};

std::vector<FormEnding> formEndings(const std::function<void(int)>& steps) {
    const b2Vec2 push(1.5f, 0);
    return {
        {"a crawl stopped on its way",
         [=](Gobbo2& h, b2BodyType) {
             h.startWalking();
             steps(60);
             h.stopWalking();
         }},
        {"a flight ended while drifting",
         [=](Gobbo2& h, b2BodyType) {
             ASSERT_TRUE(h.flyUp());
             steps(60);
             h.body->SetLinearVelocity(push);
             h.stopFlying();
         }},
        {"a dive ended while swimming on",
         [=](Gobbo2& h, b2BodyType) {
             ASSERT_TRUE(h.dive());
             steps(20);
             h.body->SetLinearVelocity(push);
             ASSERT_TRUE(h.stopDiving());
         }},
        // Shrunk it drops to the floor, grown back it is lifted by a fifth of its height.
        {"shrunk and grown back",
         [=](Gobbo2& h, b2BodyType resting) {
             h.toggleTiny();
             steps(60);
             EXPECT_EQ(h.body->GetType(), resting);
             h.toggleTiny();
         }},
        // A moving ghost sinks through the floor: it turns solid while still in it, on its way.
        {"a ghost turned solid",
         [=](Gobbo2& h, b2BodyType) {
             h.setGhostMode(true);
             h.body->SetLinearVelocity(push);
             steps(2);
             h.setGhostMode(false);
         }},
    };
}

// A floor (its top at 447, its art reaching higher) and the candy at its far end, for a hero on the floor.
const char* const kFloorWithCandyFarOff =
    "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"160\" y=\"456\" width=\"640\" "
    "height=\"32\"/><candy id=\"candy\" x=\"300\" y=\"436\"/>";

// After any form's end the plain hero comes to rest where it lands, on the ground: it neither rolls on across level
// ground (the plain hero has no damping) nor hangs where the form left it. The shipped hero's design is fixed: it is
// fixed again once it has landed; a level that makes it move keeps it moving, and it rests all the same.
TEST_F(AbilitiesTest, ThePlainHeroComesToRestWhereItLandsAfterEveryForm) {
    const struct {
        const char* design;
        const char* hero;
        b2BodyType resting;
    } designs[] = {
        {"fixed", "<gobbo id=\"gobbo\" x=\"60\" y=\"424\"/>", b2_staticBody},
        {"moving", "<gobbo id=\"gobbo\" x=\"60\" y=\"424\" body_type=\"dynamic\" density=\"1\" gravityScale=\"1\"/>",
         b2_dynamicBody},
    };
    for (const auto& d : designs) {
        for (const FormEnding& c : formEndings([this](int n) { steps(n); })) {
            SCOPED_TRACE(std::string(d.design) + ", " + c.what);
            fresh();
            ASSERT_TRUE(loadObjects("<gobbo_abilities/>", std::string(kFloorWithCandyFarOff) + d.hero));
            Gobbo2& h = *hero();
            steps(30);
            ASSERT_EQ(h.body->GetType(), d.resting);
            c.play(h, d.resting);
            ASSERT_EQ(h.state, gobbo::PLAIN);
            steps(300);
            const float restX = h.x;
            steps(120);
            EXPECT_NEAR(h.x, restX, 1);
            EXPECT_LT(h.body->GetLinearVelocity().Length(), 0.01f);
            // On the floor, not above it.
            float floorTop = FLT_MAX;
            for (const b2Body* b = player().scene->world->GetBodyList(); b; b = b->GetNext()) {
                const SingleBodyObject* owner = SingleBodyObject::objectOf(b);
                if (owner && owner->kind == GameBody::LevelPolygon) {
                    floorTop = std::min(floorTop, toDesign(b->GetFixtureList()->GetAABB(0).lowerBound.y));
                }
            }
            const float radius = toDesign(h.body->GetFixtureList()->GetShape()->m_radius);
            EXPECT_NEAR(h.y + radius, floorTop, 3);
            EXPECT_EQ(h.body->GetType(), d.resting);
            EXPECT_FALSE(h.eating);
        }
    }
}

// A ghost that sinks through the floor into water below comes to rest there out of sight, short of the bounds
// that count as off the screen: it can never come back, and the level is lost.
TEST_F(AbilitiesTest, AGhostSunkOutOfSightIntoWaterLosesTheLevel) {
    playtest::Player& p = player();
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"ghost\"/>",
                            "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"160\" y=\"440\" "
                            "width=\"640\" height=\"8\"/><water y=\"450\"/><gobbo id=\"gobbo\" x=\"160\" "
                            "y=\"413\" body_type=\"dynamic\" density=\"1\" gravityScale=\"1\"/>"
                            "<candy id=\"candy\" x=\"40\" y=\"429\"/>"));
    p.play({}, 30);
    ASSERT_TRUE(controller()->activateNextAbility());
    ASSERT_TRUE(hero()->isGhost());
    float deepest = 0;
    levelplay::Moves none;
    p.playMoves(none, levelplay::Play::kMaxSteps, [&](GameScene*) { deepest = std::max(deepest, hero()->y); });
    // Under the screen, but not beyond the bounds that count as off it.
    EXPECT_GT(deepest, ScreenSizeMgr::SCREEN.y + Gobbo2::kOutOfScreenMargin);
    EXPECT_EQ(p.outcome.losses, 1) << "the ghost rests at " << hero()->y;
}

// mouse_to_candy is won by driving the mouse to the candy: a crawl stopped on the way leaves the hero where it
// stopped, and the level waits for the player.
TEST_F(AbilitiesTest, ACrawlStoppedOnItsWayDoesNotReachTheCandy) {
    for (const int stopAt : {45, 70, 100, 130}) {
        SCOPED_TRACE(stopAt);
        playtest::Player& p = fresh();
        ASSERT_TRUE(p.load("mouse_to_candy.xml"));
        levelplay::Moves moves;
        moves.presses = {{30, 0}, {stopAt, 0}};
        p.playMoves(moves, levelplay::Play::kMaxSteps);
        EXPECT_EQ(p.outcome.wins, 0);
        EXPECT_EQ(hero()->state, gobbo::PLAIN);
        EXPECT_FALSE(hero()->eating);
    }
}

// Level-tool plays of the forms, the player's presses on the ability button and nothing the tests add: the play
// driver serves the hero's trees itself, so the acts that wait for their clip (the stand-up) end as in the window.
TEST_F(AbilitiesTest, HeadlessPlaysOfTheFormsEndAsInTheWindow) {
    enum Expect { WINS, ENDS_OR_RESTS_UPRIGHT, FLOATS };
    struct Case {
        const char* name;
        // An inline level (abilities and objects, location "3") or, when null, the shipped file.
        const char* objects;
        const char* file;
        std::vector<levelplay::Press> presses;
        // When set, the button is pressed again (the ability ended) on the first step it holds.
        bool (*endWhen)(Gobbo2&);
        int steps;
        Expect expect;
    };
    const char* ground =
        "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"160\" y=\"456\" width=\"640\" "
        "height=\"32\"/>";
    const std::string onItsBack = std::string("<gobbo_abilities_ordered a=\"crawl\"/>|") + ground +
                                  "<gobbo id=\"gobbo\" x=\"60\" y=\"330\" angle=\"180\"/>"
                                  "<candy id=\"candy\" x=\"262\" y=\"429\"/>";
    // The hero stands on a shelf over the bubble's way: shrunk, it falls through the gap beside it into the bubble.
    const std::string intoABubble =
        std::string("<gobbo_abilities_ordered a=\"shrink\"/>|") + ground +
        "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"100\" y=\"250\" width=\"80\" "
        "height=\"16\"/><rectangle_materialized material=\"stone\" body_type=\"static\" x=\"220\" y=\"250\" "
        "width=\"80\" height=\"16\"/><gobbo id=\"gobbo\" x=\"160\" y=\"205\" body_type=\"dynamic\" density=\"1\" "
        "gravityScale=\"1\"/><bubble x=\"160\" y=\"400\"/>";
    const Case cases[] = {
        // It falls onto its back, stands up onto its wheels and drives on to the candy.
        {"a mouse landing on its back",
         onItsBack.c_str(),
         nullptr,
         {{1, 0}},
         nullptr,
         levelplay::Play::kMaxSteps,
         WINS},
        // The crawl ended while the mouse falls off its ledge: the plain hero lands, stands up if it must, and rests.
        {"the crawl ended in mid-air",
         nullptr,
         "mouse_down_step.xml",
         {{30, 0}},
         [](Gobbo2& h) { return h.state == gobbo::MOUSE && h.y > 2 * 260; },
         levelplay::Play::kMaxSteps,
         ENDS_OR_RESTS_UPRIGHT},
        {"the flight ended short of the ledge",
         nullptr,
         "fly_to_ledge.xml",
         {{90, 0}},
         [](Gobbo2& h) { return h.state == gobbo::BIRD && h.y < 2 * 400; },
         levelplay::Play::kMaxSteps,
         ENDS_OR_RESTS_UPRIGHT},
        // A hero that falls (the shipped one stands fixed), shrunk, drops into the bubble below it and rides it up.
        {"a tiny hero falling into a bubble", intoABubble.c_str(), nullptr, {{10, 0}}, nullptr, 240, FLOATS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playtest::Player& p = fresh();
        if (c.objects) {
            const std::string text = c.objects;
            const size_t bar = text.find('|');
            XMLNode* level = worldtest::parseXml(
                "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"3\"/>" +
                text.substr(0, bar) + "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">" +
                playtest::withHeroAndCandy(text.substr(bar + 1)) + "</layer></level>");
            ASSERT_TRUE(level && p.scene->loadMap(level));
        } else {
            ASSERT_TRUE(p.load(c.file));
        }
        const float startY = hero()->y;
        levelplay::Moves moves;
        moves.presses = c.presses;
        int endedAt = -1;
        float caughtAtY = -1;
        p.playMoves(moves, c.steps, [&](GameScene* scene) {
            if (caughtAtY < 0 && hero()->holdingBubble) {
                caughtAtY = hero()->y;
            }
            if (c.endWhen && endedAt < 0 && c.endWhen(*hero())) {
                levelplay::pressAbility(scene, 0);
                endedAt = p.step;
            }
        });
        Gobbo2& h = *hero();
        const float angle = std::fabs(gobbo::wholeDegrees(h.body->GetAngle()));
        const bool standingUp =
            h.act == gobbo::STANDUP_LEFT || h.act == gobbo::STANDUP_RIGHT || h.act == gobbo::STANDUP;
        switch (c.expect) {
        case WINS:
            EXPECT_EQ(p.outcome.wins, 1) << "ended " << p.result().outcome() << " in " << gobbo::actName(h.act);
            break;
        case ENDS_OR_RESTS_UPRIGHT:
            ASSERT_GE(endedAt, 0);
            EXPECT_EQ(h.state, gobbo::PLAIN);
            if (p.outcome.wins + p.outcome.losses == 0) {
                EXPECT_EQ(h.environment, gobbo::GROUND);
                EXPECT_FALSE(standingUp) << gobbo::actName(h.act);
                EXPECT_LT(angle, 60);
            }
            break;
        case FLOATS:
            // Caught below where it stood, and carried up past it.
            EXPECT_NE(h.holdingBubble, nullptr);
            EXPECT_GT(caughtAtY, startY + 20);
            EXPECT_LT(h.y, startY);
            break;
        }
    }
}

// The bird's hover lasts until the player ends it; a level that asks for a second flight after the first leaves the
// player room: its moves still win with three stars with any one of them 8 steps early or late, and the two taps that
// end the hover and fly again win at the pace of a quick or a slow double tap.
TEST_F(AbilitiesTest, AHoverLastsAndASecondFlightLeavesRoomForThePlayersTiming) {
    levelplay::Moves designed;
    std::string error;
    ASSERT_TRUE(levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, "fly_twice.xml"), &designed, &error))
        << error;
    ASSERT_GE(designed.swipes.size(), 2u);
    {
        // The first flight alone: the hero hovers where the flight took it.
        levelplay::Moves first = designed;
        first.swipes.resize(1);
        playtest::Player& p = fresh();
        ASSERT_TRUE(p.load("fly_twice.xml"));
        p.playMoves(first, 400);
        ASSERT_EQ(hero()->state, gobbo::BIRD);
        const float hover = hero()->y;
        p.playMoves(first, 900);
        EXPECT_EQ(hero()->state, gobbo::BIRD);
        EXPECT_NEAR(hero()->y, hover, 2);
        EXPECT_EQ(p.outcome.wins + p.outcome.losses, 0);
    }
    for (size_t i = 0; i < designed.swipes.size(); ++i) {
        for (const int shift : {-8, 8}) {
            SCOPED_TRACE("move " + std::to_string(i) + " shifted by " + std::to_string(shift));
            levelplay::Moves moves = designed;
            moves.swipes[i].atStep = std::max(0, moves.swipes[i].atStep + shift);
            playtest::Player& p = fresh();
            ASSERT_TRUE(p.load("fly_twice.xml"));
            p.playMoves(moves, levelplay::Play::kMaxSteps);
            EXPECT_EQ(p.outcome.wins, 1) << p.result().outcome();
            EXPECT_EQ(p.outcome.stars, 3);
        }
    }
    ASSERT_EQ(designed.swipes.size(), 3u);
    // From a double tap's fastest to a slow one (0.25 s and more), the second tap where the first came down.
    for (const int gap : {2, 8, 15, 20, 30}) {
        SCOPED_TRACE("double tap " + std::to_string(gap) + " steps apart");
        levelplay::Moves moves = designed;
        moves.swipes[2] = moves.swipes[1];
        moves.swipes[2].atStep = moves.swipes[1].atStep + gap;
        playtest::Player& p = fresh();
        ASSERT_TRUE(p.load("fly_twice.xml"));
        p.playMoves(moves, levelplay::Play::kMaxSteps);
        EXPECT_EQ(p.outcome.wins, 1) << p.result().outcome();
        EXPECT_EQ(p.outcome.stars, 3);
    }
}

// The tiny hero rides a bubble up, and takes the place of the candy it eats in its bubble; growing back bursts the
// bubble as a tap does (its effect and its sound; the bursting bubble takes nothing more; it goes when the burst
// ends) and cuts room for the hero in the ground.
TEST_F(AbilitiesTest, TheTinyHeroRidesABubble) {
    // The burst's effect as the game has it.
    setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"shrink\"/>",
                            "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"160\" y=\"456\" "
                            "width=\"640\" height=\"32\"/><gobbo id=\"gobbo\" x=\"160\" y=\"417\" "
                            "body_type=\"dynamic\" density=\"1\" gravityScale=\"1\"/><bubble x=\"160\" y=\"410\"/>"
                            "<polygon_dynamic body_type=\"dynamic\" x=\"20\" y=\"380\" density=\"1\" "
                            "polygon=\"0,0,20,0,20,20,0,20\"/>"));
    steps(10);
    EXPECT_EQ(hero()->holdingBubble, nullptr);
    ASSERT_TRUE(controller()->activateNextAbility());
    steps(5);
    ASSERT_NE(hero()->holdingBubble, nullptr);
    const float before = hero()->y;
    steps(60);
    EXPECT_LT(hero()->y, before - 20);
    std::vector<std::pair<Vector, float>> holes;
    player().scene->holeObserver = [&](const Vector& at, float radius) { holes.emplace_back(at, radius); };
    auto* bubble = static_cast<Bubble*>(hero()->holdingBubble);
    player().env.sounds->played.clear();
    ASSERT_TRUE(controller()->deactivateCurrentAbility());
    EXPECT_EQ(hero()->holdingBubble, nullptr);
    EXPECT_EQ(hero()->state, gobbo::PLAIN);
    // It bursts as a tapped bubble does, heard once.
    EXPECT_EQ(std::count(player().env.sounds->played.begin(), player().env.sounds->played.end(), Bubble::kBurstSound),
              1);
    auto* burst = static_cast<KaF::ParticleSystem::KaParticleSystem*>(bubble->view->burst);
    ASSERT_NE(burst, nullptr);
    // Watched past the bubble's end.
    retain(burst);
    // A loose block small enough to ride a bubble, put into the bursting one: it is not taken.
    SingleBodyObject* block = player().scene->objects.dynamicPolygons->items[0];
    block->body->SetTransform(bubble->body->GetPosition() - b2Vec2(0, 0.3f), 0);
    block->body->SetLinearVelocity(b2Vec2(0, 0));
    auto inScene = [&] {
        bool found = false;
        for (SceneBubble* b : *player().scene->objects.bubbles) {
            found = found || b == bubble;
        }
        return found;
    };
    int burstSteps = 0;
    while (burst->activeEmitters > 0 && burstSteps < 240) {
        EXPECT_TRUE(inScene());
        EXPECT_EQ(block->holdingBubble, nullptr);
        steps(1);
        ++burstSteps;
    }
    release(burst);
    EXPECT_GT(burstSteps, 10);
    steps(1);
    EXPECT_FALSE(inScene());
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_FLOAT_EQ(holes[0].second, hero()->formDesign.hollowRadius);
}

TEST_F(AbilitiesTest, ATinyHeroEatingACandyInABubbleTakesItsPlace) {
    ASSERT_TRUE(
        loadObjects("<gobbo_abilities_ordered a=\"shrink\"/>",
                    "<gobbo id=\"gobbo\" x=\"160\" y=\"300\" body_type=\"dynamic\" density=\"1\" "
                    "gravityScale=\"0\"/><candy id=\"candy\" x=\"160\" y=\"380\"/><bubble x=\"160\" y=\"380\"/>"));
    ASSERT_TRUE(controller()->activateNextAbility());
    auto* candy = player().scene->objects.firstCandy();
    steps(2);
    ASSERT_NE(candy->holdingBubble, nullptr);
    SceneBubble* bubble = candy->holdingBubble;
    for (int i = 0; i < 300 && !hero()->eating; ++i) {
        steps(1);
    }
    ASSERT_TRUE(hero()->eating);
    steps(2);
    EXPECT_EQ(hero()->holdingBubble, bubble);
}

// The hero tied to a rope dangles; cut loose it is itself again.
TEST_F(AbilitiesTest, TheHeroOnARopeDangles) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities/>",
                            "<grab x=\"160\" y=\"100\" length=\"60\" target_id=\"gobbo\"/><gobbo id=\"gobbo\" "
                            "x=\"160\" y=\"170\" body_type=\"dynamic\" density=\"1\" gravityScale=\"1\"/>"));
    EXPECT_EQ(hero()->state, gobbo::DANGLING);
    EXPECT_EQ(hero()->view->currentState(), gobbo::DANGLING);
    EXPECT_EQ(hero()->ropeCount, 1);
    // A swipe across the rope.
    player().play({Swipe{5, 200, 260, 440, 260, 4}}, 12);
    EXPECT_EQ(hero()->ropeCount, 0);
    EXPECT_EQ(hero()->state, gobbo::PLAIN);
    EXPECT_EQ(hero()->view->currentState(), gobbo::PLAIN);
}

// A rope tied to the hero in any form makes it dangle; cut by the player, it is that form again. The rope is tied
// as the level builder ties a level's rope between two of its objects, and it calls the hero's hooks itself.
TEST_F(AbilitiesTest, TheHeroDanglesFromARopeInAnyForm) {
    const struct {
        const char* what;
        std::function<void(Gobbo2&)> take;
        gobbo::State form;
    } cases[] = {
        {"plain", [](Gobbo2&) {}, gobbo::PLAIN},
        {"tiny", [](Gobbo2& h) { h.toggleTiny(); }, gobbo::TINY},
        {"mouse", [](Gobbo2& h) { h.startWalking(); }, gobbo::MOUSE},
        {"bird", [](Gobbo2& h) { h.flyUp(); }, gobbo::BIRD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ASSERT_TRUE(loadObjects("<gobbo_abilities/>",
                                "<grab x=\"160\" y=\"100\" length=\"0\"/><gobbo id=\"gobbo\" x=\"160\" y=\"170\" "
                                "body_type=\"dynamic\" density=\"1\" gravityScale=\"1\"/>"));
        c.take(*hero());
        ASSERT_EQ(hero()->state, c.form);
        GameScene* scene = player().scene;
        // The level's own grab first; the candy's, out of sight, comes after it.
        ASSERT_GE(scene->objects.grabs->count(), 1);
        LevelIdTable ids;
        ids[KaString::createWithUtf8("hook")] = scene->objects.grabs->objectAt(0);
        ids[KaString::createWithUtf8("gobbo")] = hero();
        KaDictionary* attributes = KaDictionary::create();
        for (const auto& [key, value] : {std::pair{"body1_id", "hook"}, {"body2_id", "gobbo"}, {"length", "35"}}) {
            attributes->setObjectforKey(KaString::createWithUtf8(value), KaString::createWithUtf8(key));
        }
        Rope* rope = Rope::alloc();
        rope = madeOrNull(rope, rope->initWith(scene, attributes, ids) != nullptr);
        ASSERT_NE(rope, nullptr);
        scene->addRope(rope);
        steps(5);
        EXPECT_EQ(hero()->ropeCount, 1);
        EXPECT_EQ(hero()->state, gobbo::DANGLING);
        EXPECT_EQ(hero()->view->currentState(), gobbo::DANGLING);
        EXPECT_EQ(hero()->act, gobbo::IDLE);
        // The player's swipe across the rope, under its hook.
        player().play({Swipe{player().step + 2, 200, 250, 440, 250, 4}}, player().step + 12);
        EXPECT_EQ(hero()->ropeCount, 0);
        EXPECT_EQ(hero()->state, c.form);
        EXPECT_EQ(hero()->view->currentState(), c.form);
    }
}

// The level's hero node shapes every form's body, not only the plain one: here its friction and density.
TEST_F(AbilitiesTest, EveryFormsBodyTakesTheLevelsHeroAttributes) {
    const struct {
        const char* what;
        std::function<void(Gobbo2&)> take;
    } cases[] = {
        {"plain", [](Gobbo2&) {}},
        {"bird", [](Gobbo2& h) { h.flyUp(); }},
        {"mouse", [](Gobbo2& h) { h.startWalking(); }},
        {"fish", [](Gobbo2& h) { h.dive(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ASSERT_TRUE(loadObjects("<gobbo_abilities/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\" body_type=\"dynamic\" "
                                                      "density=\"2.5\" gravityScale=\"1\" friction=\"0.05\"/>"));
        c.take(*hero());
        const b2Fixture* f = hero()->body->GetFixtureList();
        ASSERT_NE(f, nullptr);
        for (; f; f = f->GetNext()) {
            EXPECT_FLOAT_EQ(f->GetFriction(), 0.05f);
            EXPECT_FLOAT_EQ(f->GetDensity(), 2.5f);
        }
    }
}

// Starting a walk tells every walk listener, with the hero and (0, 0); a listener removed hears no more.
TEST_F(AbilitiesTest, StartingAWalkTellsTheWalkListeners) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"crawl\"/>",
                            "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"160\" y=\"456\" "
                            "width=\"640\" height=\"32\"/><gobbo id=\"gobbo\" x=\"160\" y=\"400\"/>"));
    std::vector<std::pair<Gobbo2*, Vector>> heard;
    int otherHeard = 0;
    GobboDelegate listener = [&](Gobbo2* h, const Vector& v) { heard.emplace_back(h, v); };
    GobboDelegate other = [&](Gobbo2*, const Vector&) { ++otherHeard; };
    hero()->addWalkListener(&listener);
    hero()->addWalkListener(&other);
    ASSERT_TRUE(controller()->activateNextAbility());
    ASSERT_EQ(hero()->state, gobbo::MOUSE);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, hero());
    EXPECT_EQ(heard[0].second.x, 0);
    EXPECT_EQ(heard[0].second.y, 0);
    EXPECT_EQ(otherHeard, 1);
    steps(5);
    ASSERT_TRUE(controller()->deactivateCurrentAbility());
    EXPECT_EQ(heard.size(), 1u);
    hero()->removeWalkListener(&other);
    steps(5);
    hero()->startWalking();
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(otherHeard, 1);
}

// A tap on the hero's picture reaches the hero, though it misses the round body: the hands reach past it.
TEST_F(AbilitiesTest, ATapOnTheDrawnHeroStartsItsAbility) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities_ordered a=\"ghost\"/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\"/>"));
    const float radius = toDesign(hero()->body->GetFixtureList()->GetShape()->m_radius);
    // Beyond the picture: nothing.
    player().play({Swipe{2, 320 + (Gobbo2::kDrawnReach + 0.1f) * radius, 600,
                         320 + (Gobbo2::kDrawnReach + 0.1f) * radius, 600, 1}},
                  5);
    EXPECT_FALSE(hero()->isGhost());
    // On the hand, outside the body.
    const float hand = 0.5f * (1 + Gobbo2::kDrawnReach) * radius;
    player().play({Swipe{6, 320 + hand, 600, 320 + hand, 600, 1}}, 10);
    EXPECT_TRUE(hero()->isGhost());
}

// The fish swims level: the tilt the hero dived with is gone from its picture, whatever its body does.
TEST_F(AbilitiesTest, TheFishIsDrawnLevel) {
    ASSERT_TRUE(loadObjects("<gobbo_abilities/>", "<gobbo id=\"gobbo\" x=\"160\" y=\"300\" angle=\"40\"/>"));
    steps(1);
    EXPECT_NEAR(hero()->rotation, 40, 0.5f);
    ASSERT_TRUE(hero()->dive());
    steps(10);
    EXPECT_NEAR(gobbo::wholeDegrees(hero()->body->GetAngle()), 40, 1);
    EXPECT_EQ(hero()->rotation, 0);
}

// Odd ability lists and hero values build and play without harm: the ordered list wins over the older one, the
// unknown name is left out, each ability is offered in order and used once, and the hero's impossible density and
// gravity are not taken into its body.
TEST_F(AbilitiesTest, OddAbilityListsAndHeroValuesAreSurvived) {
    XMLNode* level = worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/../fuzz/corpus/levels/odd_abilities.xml");
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(player().scene->loadMap(level));
    ASSERT_NE(controller(), nullptr);
    ASSERT_NE(hero(), nullptr);
    EXPECT_EQ(controller()->descriptors.size(), 6u);
    for (const b2Fixture* f = hero()->body->GetFixtureList(); f; f = f->GetNext()) {
        EXPECT_GE(f->GetDensity(), 0);
    }
    EXPECT_TRUE(std::isfinite(hero()->body->GetGravityScale()));
    std::vector<uint32_t> started;
    for (int i = 0; i < 8; ++i) {
        if (controller()->activateNextAbility() && controller()->current) {
            started.push_back(controller()->current->id);
        }
        steps(10);
        controller()->deactivateCurrentAbility();
        steps(10);
        const b2Vec2 at = hero()->body->GetPosition();
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << "after try " << i;
    }
    // Each once, in the list's order, and no more than the list holds.
    EXPECT_LE(started.size(), controller()->descriptors.size());
    EXPECT_TRUE(std::is_sorted(started.begin(), started.end()));
    EXPECT_EQ(std::adjacent_find(started.begin(), started.end()), started.end());
    controller()->onClick(12345);
    EXPECT_EQ(controller()->current, nullptr);
}

// A burst of 15 rays starts them 24 degrees apart (within the jitter) on the ring, each turned along its flight and
// living the length of the ray's clip.
TEST_F(AbilitiesTest, EatingRaysBurstEvenlyAndPointAlongTheirFlight) {
    BaseElement* ray = BaseElement::create();
    ray->setSize(Vector(4, 20));
    Timeline* clip = Timeline::createWithMaxKeyFrames(2);
    clip->addKeyFrame(KeyFrame::makeScale(1, 1, 0, 0));
    clip->addKeyFrame(KeyFrame::makeScale(1, 1, 0, 0.5f));
    ray->addTimeline(clip);
    auto* rays = autorelease(kaAlloc<GobboEatingRays>());
    ASSERT_NE(rays->initWithBaseElement(ray), nullptr);
    retain(rays);
    rays->emitPosition = Vector(300, 300);
    rays->startSystem(15);
    ASSERT_EQ(rays->particleCount, 15);
    EXPECT_NEAR(rays->angleStep, 2 * 3.14159265f / 15, 1e-5f);
    for (int i = 0; i < 15; ++i) {
        const Vector p = rays->particles[i].position - rays->emitPosition;
        const float expected = rays->angleStep * static_cast<float>(i);
        float off = std::atan2(p.y, p.x) - expected;
        off = std::remainder(off, 2 * 3.14159265f);
        EXPECT_LE(std::fabs(off), rays->angleJitter + 1e-3f) << i;
        const float r = std::hypot(p.x, p.y);
        EXPECT_LE(std::fabs(r - rays->ringRadius), rays->ringRadiusVariance + 1e-3f) << i;
    }
    // The rays live the ray clip's length, though the prototype never played it.
    EXPECT_FLOAT_EQ(rays->life, 0.5f);
    EXPECT_FLOAT_EQ(rays->duration, 0.5f);
    rays->update(GameScene::kStep);
    EXPECT_EQ(rays->particleCount, 15);
    for (int i = 0; i < rays->particleCount; ++i) {
        const Vector v = rays->particles[i].velocity;
        EXPECT_NEAR(
            std::remainder(rays->getChild(i)->rotation - (std::atan2(v.y, v.x) * 180 / 3.14159265f + 90), 360.0f), 0,
            0.01f);
    }
    release(rays);
}

TEST_F(AbilitiesTest, RunningMeansAverageTheLastSamples) {
    gobbo::RunningMeans means;
    EXPECT_EQ(means.mean(5), 0);
    for (int i = 0; i < 3; ++i) {
        means.add(1);
    }
    EXPECT_FLOAT_EQ(means.mean(5), 1);
    for (int i = 0; i < 60; ++i) {
        means.add(i < 57 ? 0.0f : 1.0f);
    }
    EXPECT_FLOAT_EQ(means.mean(5), 3.0f / 5);
    EXPECT_FLOAT_EQ(means.mean(59), 3.0f / 59);
}

} // namespace
