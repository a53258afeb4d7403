// The hero's act rules in a level over numbered clips: the frame rules as a table of situations (form, environment,
// act, what the hero senses -> act, environment), the rules run when a clip ends, the look toward a touch, the
// fidget of an idle hero, the stand-up, and a scripted play of a level in each form with the acts it goes through.

#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboView.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/core/ResourceRecords.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/hero/HeroTrees.h"

#include <box2d/b2_body.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named, so that the hero's names stay out of the global namespace of the other sources built with this one.
namespace herorulestest {

namespace {

using namespace gobbo;

// The scene's own step length, so views and timers driven by hand here advance as they do in play.
// The loops below that run seconds times 60 stand for that many seconds only while a step is a
// sixtieth of a second.
constexpr float kStep = GameScene::kStep;

// Loads one level per test but does not step it. The tests write the hero's fields, hand it a
// made-up Motion or a finished act, and call one rule directly, so the physics cannot disturb the
// situation under test.
class HeroRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.setUp();
        // A fresh count for every level played in one test.
        player.step = 0;
        player.outcome.wins = player.outcome.losses = player.outcome.stars = 0;
        // The clips have to stand ready before the level is loaded, because the hero and its view
        // come into being during the load. The tests that load their own level keep the same
        // order.
        trees = std::make_unique<herotest::ClipTrees>();
        // Seeded before the load, so that each run draws the same numbers. The fidget test depends
        // on it, since the waits it measures are drawn at random.
        game_random::seed(11);
        level = herotest::loadDroppingCandyLevel(player.scene);
        ASSERT_NE(level, nullptr);
        // The hero is borrowed from the scene and is not released here. The cast is unchecked, so
        // the level's first hero has to be a Gobbo2.
        hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(hero->view, nullptr);
        centre = ScreenSizeMgr::SCREEN.x / 2;
        // Collects each hole the scene reports, so a test can count the holes and compare them
        // with the design. The list grows through a whole test, and whoever counts has to clear it
        // first.
        player.scene->holeObserver = [this](const Vector& at, float radius) { holes.push_back({at, radius}); };
    }
    void TearDown() override {
        // Undoes SetUp from the player's side outward: the level document goes last, after the
        // player that was holding the scene loaded from it.
        trees.reset();
        player.tearDown();
        release(level);
    }
    // The hero in a form, an environment and an act (the view showing it), facing left in the middle of the screen.
    void put(State form, Environment environment, Act act) {
        // The form is held twice, by the hero and by its view, and both have to agree. The fields
        // are written directly instead of through doAction, so setting the stage triggers no rule
        // or sound of its own. Rotation, fullSize, senses, the body's angle and the idle timer are
        // left alone; tests that change them must handle them themselves.
        hero->state = form;
        hero->view->setState(form);
        hero->environment = environment;
        hero->act = act;
        // Written after setState, so that it reaches the view belonging to the new form and not
        // the one shown before.
        hero->view->currentView()->act = act;
        hero->facingRight = 0;
        hero->x = centre;
        hero->eating = false;
        // Stays false even when the act put is OPEN_MOUTH. Cases that need the flag set it
        // themselves after put().
        hero->mouthOpen = false;
        hero->landed = false;
        // Reset because one row of the frame rules halves it, and the rows after that would
        // otherwise inherit the shorter reach.
        hero->levelScale = 1;
        // No real tilt comes near this value, so a slide counts as new. A row that stores 50 here
        // and then slides at 45 shows the opposite: the slide is taken for the same one and not
        // started again.
        hero->lastSlideAngle = FLT_MAX;
    }
    Act viewAct() const { return hero->view->currentView()->act; }

    playtest::Player player;
    std::unique_ptr<herotest::ClipTrees> trees;
    XMLDocument* level = nullptr;
    Gobbo2* hero = nullptr;
    // Replaced in SetUp by half the real screen width; the rules about turning measure the hero's
    // x against it.
    float centre = 320;
    struct Hole {
        Vector at;
        float radius;
    };
    std::vector<Hole> holes;
};

// What the hero senses this frame, and what it is, before the rules run.
using Situation = std::function<void(Gobbo2&, Motion&, float centre)>;

// One frame of the rules: the hero is put into form, environment and act, the situation then
// adjusts it or the Motion, and the act and environment after a single call are compared. Both
// results are listed because a rule may change one and leave the other, as when a chewing hero
// lands and chews on.
struct RuleCase {
    const char* name;
    State form;
    Environment environment;
    Act act;
    Situation situation;
    Act expectedAct;
    Environment expectedEnvironment;
};

// Angles run from the positive x axis toward positive y, which points down the screen. So
// heading(45, 0.3f) is about (0.21, 0.21), a slow movement to the right and down.
b2Vec2 heading(float degrees, float speed) {
    const float r = degrees * 3.14159265f / 180;
    return b2Vec2(speed * std::cos(r), speed * std::sin(r));
}

// For rows where put() and a fresh Motion already make up the whole situation.
const Situation kNothing = [](Gobbo2&, Motion&, float) {};

// A row states only what differs from put() and a fresh Motion. Many rows sit on either side of a
// limit: 60 right of the middle turns the hero while 40 does not, and an open mouth shuts with the
// candy at 171 but stays open at 160. The mouth opens at 140, so the two distances leave a gap in
// which it keeps its state and does not flutter.
const RuleCase kFrameRules[] = {
    // Turning toward the middle of the screen.
    {"still right of the middle facing right turns", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion&, float c) { h.x = c + 60, h.facingRight = 1; }, TURN, GROUND},
    {"still left of the middle facing left turns", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion&, float c) { h.x = c - 60; }, TURN, GROUND},
    {"right of the middle facing it stays", PLAIN, GROUND, IDLE, [](Gobbo2& h, Motion&, float c) { h.x = c + 60; },
     IDLE, GROUND},
    {"within the middle band stays", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion&, float c) { h.x = c + 40, h.facingRight = 1; }, IDLE, GROUND},
    {"moving does not turn", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion& m, float c) { h.x = c - 60, m.v14 = b2Vec2(0.3f, 0); }, IDLE, GROUND},
    {"spinning does not turn", PLAIN, GROUND, IDLE, [](Gobbo2& h, Motion& m, float c) { h.x = c - 60, m.w14 = 0.2f; },
     IDLE, GROUND},
    {"tilted does not turn", PLAIN, GROUND, IDLE, [](Gobbo2& h, Motion& m, float c) { h.x = c - 60, m.angle = 25; },
     IDLE, GROUND},
    {"in the air does not turn", PLAIN, AIR, IDLE, [](Gobbo2& h, Motion&, float c) { h.x = c - 60, h.landed = false; },
     IDLE, AIR},
    {"the mouse does not turn", MOUSE, GROUND, IDLE, [](Gobbo2& h, Motion&, float c) { h.x = c - 60; }, IDLE, GROUND},
    // The mouth.
    {"a candy within reach opens the mouth", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion& m, float) { m.candyDistance = 140, m.candyX = h.x + 30; }, OPEN_MOUTH, GROUND},
    {"a half-size hero reaches half as far", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion& m, float) { h.levelScale = 0.5f, m.candyDistance = 100; }, IDLE, GROUND},
    {"the ghost keeps its mouth shut", GHOST, GROUND, IDLE, [](Gobbo2&, Motion& m, float) { m.candyDistance = 100; },
     IDLE, GROUND},
    {"a travelling mouse opens its mouth on the way", MOUSE, GROUND, TRAVEL,
     [](Gobbo2&, Motion& m, float) { m.candyDistance = 100; }, TRAVEL_OPEN_MOUTH, GROUND},
    {"a hovering fish opens its mouth", FISH, WATER, HOVER,
     [](Gobbo2&, Motion& m, float) { m.candyDistance = 100, m.water5 = 1, m.water59 = 1; }, OPEN_MOUTH, WATER},
    {"the mouth shuts beyond the far distance", PLAIN, GROUND, OPEN_MOUTH,
     [](Gobbo2&, Motion& m, float) { m.candyDistance = 171; }, CLOSE_MOUTH, GROUND},
    {"between the two distances the mouth stays open", PLAIN, GROUND, OPEN_MOUTH,
     [](Gobbo2&, Motion& m, float) { m.candyDistance = 160; }, OPEN_MOUTH, GROUND},
    {"an eating hero keeps its mouth open", PLAIN, GROUND, OPEN_MOUTH,
     [](Gobbo2& h, Motion&, float) { h.eating = true; }, OPEN_MOUTH, GROUND},
    {"a travelling mouse shuts its mouth", MOUSE, GROUND, TRAVEL_OPEN_MOUTH,
     [](Gobbo2&, Motion& m, float) { m.candyDistance = 171; }, TRAVEL_CLOSE_MOUTH, GROUND},
    // Rolls and slides.
    {"a roll goes on while the long spin lasts", PLAIN, GROUND, ROLL, [](Gobbo2&, Motion& m, float) { m.w59 = 0.5f; },
     ROLL, GROUND},
    {"a roll ends once both spins have died down", PLAIN, GROUND, ROLL, kNothing, IDLE, GROUND},
    {"sliding down along the tilt, facing the way", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion& m, float) { h.facingRight = 1, m.v5 = heading(45, 0.3f), m.angle = 45; }, SLIDE_LEFT,
     GROUND},
    {"sliding down along the tilt, facing away", PLAIN, GROUND, IDLE,
     [](Gobbo2&, Motion& m, float) { m.v5 = heading(45, 0.3f), m.angle = 45; }, SLIDE_RIGHT, GROUND},
    {"the same slide is not started twice", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion& m, float) { h.lastSlideAngle = 50, m.v5 = heading(45, 0.3f), m.angle = 45; }, IDLE, GROUND},
    {"moving across the tilt is no slide", PLAIN, GROUND, IDLE,
     [](Gobbo2&, Motion& m, float) { m.v5 = heading(45, 0.3f), m.angle = 10; }, IDLE, GROUND},
    {"too slow to slide", PLAIN, GROUND, IDLE,
     [](Gobbo2&, Motion& m, float) { m.v5 = heading(45, 0.1f), m.angle = 45; }, IDLE, GROUND},
    // Leaving the ground and landing.
    {"thrown up into the air", PLAIN, GROUND, IDLE,
     [](Gobbo2& h, Motion& m, float) { h.landed = true, m.v5 = b2Vec2(0, -3.5f), m.v29 = b2Vec2(0, -1); }, IDLE, AIR},
    {"one jolt against the long mean stays", PLAIN, GROUND, IDLE,
     [](Gobbo2&, Motion& m, float) { m.v5 = b2Vec2(0, -3.5f), m.v29 = b2Vec2(0, 1); }, IDLE, GROUND},
    {"dragged by a flow", PLAIN, GROUND, IDLE, [](Gobbo2&, Motion& m, float) { m.draggedByFlow = true; }, IDLE, AIR},
    {"held by a bubble", PLAIN, GROUND, IDLE, [](Gobbo2&, Motion& m, float) { m.inBubble = true; }, IDLE, AIR},
    {"lands once it has touched down and stays", PLAIN, AIR, IDLE, [](Gobbo2& h, Motion&, float) { h.landed = true; },
     IDLE, GROUND},
    {"has not touched down yet", PLAIN, AIR, IDLE, kNothing, IDLE, AIR},
    {"a bubble keeps it up", PLAIN, AIR, IDLE, [](Gobbo2& h, Motion& m, float) { h.landed = true, m.inBubble = true; },
     IDLE, AIR},
    {"the bird does not land", BIRD, AIR, IDLE, [](Gobbo2& h, Motion&, float) { h.landed = true; }, IDLE, AIR},
    {"lands while chewing", PLAIN, AIR, CHEW, [](Gobbo2& h, Motion&, float) { h.landed = true; }, CHEW, GROUND},
    {"the tiny hero chews on in the air", TINY, AIR, CHEW, [](Gobbo2& h, Motion&, float) { h.landed = true; }, CHEW,
     AIR},
    // Standing up.
    {"fallen over to the right stands up", PLAIN, GROUND, IDLE, [](Gobbo2&, Motion& m, float) { m.angle = 90; },
     STANDUP_RIGHT, GROUND},
    {"fallen over to the left stands up", PLAIN, GROUND, IDLE, [](Gobbo2&, Motion& m, float) { m.angle = -90; },
     STANDUP_LEFT, GROUND},
    {"still moving, not yet", PLAIN, GROUND, IDLE, [](Gobbo2&, Motion& m, float) { m.angle = 90, m.speed = 0.1f; },
     IDLE, GROUND},
    {"hanging on the rope never stands up", DANGLING, GROUND, IDLE, [](Gobbo2&, Motion& m, float) { m.angle = 90; },
     IDLE, GROUND},
    {"fallen over while chewing", PLAIN, GROUND, CHEW, [](Gobbo2&, Motion& m, float) { m.angle = -70; }, STANDUP_LEFT,
     GROUND},
    // Water.
    {"into the water: dives", PLAIN, GROUND, IDLE, [](Gobbo2&, Motion& m, float) { m.water5 = 0.6f; }, DIVE, WATER},
    {"into the water with the mouth open", PLAIN, AIR, OPEN_MOUTH,
     [](Gobbo2&, Motion& m, float) { m.water5 = 0.6f, m.water59 = 0.6f, m.candyDistance = 100; }, OPEN_MOUTH, WATER},
    {"out of the water", PLAIN, WATER, IDLE, [](Gobbo2&, Motion& m, float) { m.water5 = 0.5f, m.water59 = 0.3f; }, IDLE,
     GROUND},
    {"still mostly under water", PLAIN, WATER, IDLE,
     [](Gobbo2&, Motion& m, float) { m.water5 = 0.5f, m.water59 = 0.5f; }, IDLE, WATER},
};

TEST_F(HeroRulesTest, FrameRulesPickTheActForTheSituation) {
    for (const RuleCase& c : kFrameRules) {
        SCOPED_TRACE(c.name);
        put(c.form, c.environment, c.act);
        // A new Motion for each row, so that nothing sensed in one row reaches the next. The
        // situation runs after put() and therefore has the last word on the hero's fields.
        Motion m;
        c.situation(*hero, m, centre);
        hero->actRules(m);
        EXPECT_EQ(hero->act, c.expectedAct) << actName(hero->act);
        EXPECT_EQ(hero->environment, c.expectedEnvironment);
        // The rules must hand the act on to the view as well; a hero whose act changed while its
        // view still showed the former one would pass the two checks above.
        EXPECT_EQ(hero->act, viewAct());
    }
}

TEST_F(HeroRulesTest, OpeningTheMouthTurnsTowardTheCandy) {
    for (float side : {-30.0f, 30.0f}) {
        put(PLAIN, GROUND, IDLE);
        // Starts the hero facing away from the candy, so the check below passes only if opening
        // the mouth really turned it. With the candy at -30 it begins facing right (1) and has to
        // end facing left (0).
        hero->facingRight = side < 0 ? 1 : 0;
        Motion m;
        m.candyDistance = 100;
        m.candyX = hero->x + side;
        hero->actRules(m);
        EXPECT_EQ(hero->act, OPEN_MOUTH);
        EXPECT_TRUE(hero->mouthOpen);
        EXPECT_EQ(hero->facingRight, side > 0 ? 1 : 0);
        // The same hero goes on without another put(), so this call starts from the open mouth the
        // first one left behind. At 200 the candy is past the far distance, and both the act and
        // the flag have to follow.
        m.candyDistance = 200;
        hero->actRules(m);
        EXPECT_EQ(hero->act, CLOSE_MOUTH);
        EXPECT_FALSE(hero->mouthOpen);
    }
}

TEST_F(HeroRulesTest, FallenHeroCutsTheHoleOfItsFormBeneathItself) {
    const KaDictionary* design = MasterGameDesign::designCopyFor("gobbo_design");
    ASSERT_NE(design, nullptr);
    // The keys show which numbers a form shares: the tiny hero has a radius of its own but uses
    // the plain form's offset, while the mouse has both.
    struct HoleCase {
        State form;
        int fullSize;
        const char* radiusKey;
        const char* offsetKey;
    };
    const HoleCase cases[] = {{PLAIN, 1, "hollow_radius", "hollow_y_offset"},
                              {MOUSE, 1, "mouse_hollow_radius", "mouse_hollow_y_offset"},
                              {TINY, 0, "tiny_hollow_radius", "hollow_y_offset"}};
    for (const HoleCase& c : cases) {
        SCOPED_TRACE(stateName(c.form));
        holes.clear();
        put(c.form, GROUND, IDLE);
        hero->fullSize = c.fullSize;
        Motion m;
        // Far enough over to count as fallen, and with no speed set the hero is at rest, so the
        // stand-up rule fires and the hole is cut in this one call.
        m.angle = 80;
        hero->actRules(m);
        // Exactly one hole per fall. The check is fatal because the lines below read the first
        // entry, which an empty list would not have.
        ASSERT_EQ(holes.size(), 1u);
        EXPECT_FLOAT_EQ(holes[0].radius, design::number(design, c.radiusKey, -1));
        EXPECT_FLOAT_EQ(holes[0].at.x, hero->x);
        EXPECT_FLOAT_EQ(holes[0].at.y, hero->y - design::number(design, c.offsetKey, -1));
    }
    // put() does not touch fullSize, so the 0 left by the tiny case is undone by hand.
    hero->fullSize = 1;
}

// ---- Finish rules ----

struct FinishCase {
    const char* name;
    State form;
    Act act;
    // The act whose clip ended, which need not be the hero's current act. A hero may already be
    // chewing when STANDUP_ROTATION ends, and that row expects the chewing to go on.
    Act finished;
    // May be null when put() alone describes the case; the test checks for that, since calling an
    // empty std::function throws.
    std::function<void(Gobbo2&, float centre)> situation;
    Act expectedAct;
};

// The same ending can lead to different acts depending on the hero's flags: after CLOSE_MOUTH a
// hero that is eating chews, and one that is not wonders, or rests if its form cannot wonder. Rows
// that expect their own starting act pin down endings that must not move the hero on.
const FinishCase kFinishRules[] = {
    {"a calm bump ends at rest", PLAIN, BUMP_VERTICAL, BUMP_VERTICAL, nullptr, IDLE},
    {"a bump while spinning fast rolls on", PLAIN, BUMP_HORIZONTAL, BUMP_HORIZONTAL,
     [](Gobbo2& h, float) {
         h.senses.velocities.angular.means[0] = 2;
         h.senses.velocities.linear.means[0] = b2Vec2(1, 0);
     },
     ROLL},
    {"spinning slowly ends at rest", PLAIN, BUMP_HORIZONTAL, BUMP_HORIZONTAL,
     [](Gobbo2& h, float) {
         // The same spin as in the row above, with the linear mean lowered from 1 to 0.3. Spin
         // alone is therefore not enough to roll on; the hero must also be moving along.
         h.senses.velocities.angular.means[0] = 2;
         h.senses.velocities.linear.means[0] = b2Vec2(0.3f, 0);
     },
     IDLE},
    {"the shut mouth chews what it ate", PLAIN, CLOSE_MOUTH, CLOSE_MOUTH, [](Gobbo2& h, float) { h.eating = true; },
     CHEW},
    {"the shut mouth with nothing in it wonders", PLAIN, CLOSE_MOUTH, CLOSE_MOUTH, nullptr, PUZZLE},
    {"a form that cannot wonder rests", TINY, CLOSE_MOUTH, CLOSE_MOUTH, nullptr, IDLE},
    {"a travelling mouse that shut its mouth wonders too", MOUSE, TRAVEL_CLOSE_MOUTH, TRAVEL, nullptr, IDLE},
    {"wondering ends at rest", PLAIN, PUZZLE, PUZZLE, nullptr, IDLE},
    {"the stand wobble stands up", PLAIN, STANDUP_RIGHT, STANDUP_RIGHT, nullptr, STANDUP},
    {"the stand wobble with the mouth open keeps the act", PLAIN, STANDUP_LEFT, STANDUP_LEFT,
     [](Gobbo2& h, float) { h.mouthOpen = true; }, STANDUP_LEFT},
    {"the upright turn ends at rest", PLAIN, STANDUP, STANDUP_ROTATION, nullptr, IDLE},
    {"the upright turn with the mouth open takes it up again", PLAIN, STANDUP, STANDUP_ROTATION,
     [](Gobbo2& h, float) { h.mouthOpen = true; }, OPEN_MOUTH},
    {"the upright turn while eating changes nothing", PLAIN, CHEW, STANDUP_ROTATION,
     [](Gobbo2& h, float) { h.eating = true; }, CHEW},
    {"a turn ends at rest", PLAIN, TURN, TURN, nullptr, IDLE},
    {"a turn with the mouth open travels on", MOUSE, TURN_OPEN_MOUTH, TURN_OPEN_MOUTH, nullptr, TRAVEL_OPEN_MOUTH},
    {"a slide ends at rest", PLAIN, SLIDE_LEFT, SLIDE_LEFT, nullptr, IDLE},
    {"a punch ends at rest", PLAIN, PUNCH, PUNCH, nullptr, IDLE},
    {"a look ends at rest", PLAIN, LOOK_DOWN, LOOK_DOWN, nullptr, IDLE},
    {"a cheer ends at rest", PLAIN, EXCITE, EXCITE, nullptr, IDLE},
    {"a greeting ends at rest", PLAIN, GREETENG, GREETENG, nullptr, IDLE},
    {"a dive ends at rest", PLAIN, DIVE, DIVE, nullptr, IDLE},
    {"the end of hovering rests", FISH, HOVER_END, HOVER_END, nullptr, IDLE},
    {"the start of hovering hovers", FISH, HOVER_START, HOVER_START, nullptr, HOVER},
    {"the bird's special move rests", BIRD, BIRD_SPECIAL, BIRD_SPECIAL, nullptr, IDLE},
    {"sadness stays", PLAIN, FAIL, FAIL, nullptr, FAIL},
    {"a chew stays", PLAIN, CHEW, CHEW, nullptr, CHEW},
};

TEST_F(HeroRulesTest, FinishRulesPickTheNextAct) {
    for (const FinishCase& c : kFinishRules) {
        SCOPED_TRACE(c.name);
        // Fish and bird are tested in their own elements, the other forms on the ground.
        put(c.form, c.form == FISH ? WATER : c.form == BIRD ? AIR : GROUND, c.act);
        // Two rows write into the hero's velocity means, and put() does not clear them. Without
        // this the rows after them would still look as if they were spinning.
        hero->senses = Senses{};
        if (c.situation) {
            c.situation(*hero, centre);
        }
        hero->onActFinished(c.finished);
        EXPECT_EQ(hero->act, c.expectedAct) << actName(hero->act);
    }
}

// The wonder turns the hero toward the middle of the screen; in the middle band it keeps its side.
TEST_F(HeroRulesTest, WonderingTurnsTowardTheMiddle) {
    // The two cases at 20 from the middle face away from it, so they would flip if the band were
    // ignored. The cases at 80 start facing away too, and do flip.
    const struct {
        float offset;
        int facingBefore, facingAfter;
    } cases[] = {{-80, 0, 1}, {80, 1, 0}, {20, 1, 1}, {-20, 0, 0}};
    for (const auto& c : cases) {
        put(PLAIN, GROUND, CLOSE_MOUTH);
        hero->x = centre + c.offset;
        hero->facingRight = c.facingBefore;
        hero->onActFinished(CLOSE_MOUTH);
        EXPECT_EQ(hero->act, PUZZLE);
        EXPECT_EQ(hero->facingRight, c.facingAfter) << c.offset;
    }
}

TEST_F(HeroRulesTest, TurnFlipsTheFacingAndTheMirror) {
    put(PLAIN, GROUND, TURN);
    // Set by hand because put() leaves the mirror alone. Facing left goes with a scale of 1 and
    // facing right with -1.
    hero->view->scaleX = 1;
    hero->onActFinished(TURN);
    EXPECT_EQ(hero->facingRight, 1);
    EXPECT_EQ(hero->view->scaleX, -1);
    // The hero is already at rest by now, yet the turn is applied again: the rule goes by the act
    // passed in, not by the current one. Two turns must restore both values exactly.
    hero->onActFinished(TURN);
    EXPECT_EQ(hero->facingRight, 0);
    EXPECT_EQ(hero->view->scaleX, 1);
}

// A fallen hero is set upright at once (nothing below it: straight up), and its view turns after the body.
TEST_F(HeroRulesTest, StandUpSetsTheBodyUprightAndTurnsTheViewAfterIt) {
    put(PLAIN, GROUND, STANDUP_RIGHT);
    // Tips the body over directly, without a physics step, keeping its position. 1.5 radians is
    // about 86 degrees.
    hero->body->SetTransform(hero->body->GetPosition(), 1.5f);
    hero->onActFinished(STANDUP_RIGHT);
    EXPECT_EQ(hero->act, STANDUP);
    EXPECT_NEAR(hero->body->GetAngle(), 0, 1e-5);
    EXPECT_TRUE(hero->view->isTimelineAtIndexPlaying(hero->view->standupTimeline));
    // The body snaps to 0, so the angle it had before survives only in the view's timeline. Here
    // it is 1.5 * 180 / pi, rounded to 86, and the view's lowest rotation should come out near
    // -86.
    const float former = std::round(1.5f * 180 / 3.14159265f);
    float seen = 0;
    // Stops when the timeline ends, or after 40 steps if it does not, in which case the check
    // below fails. The rotation is read after each update, when the view may already have turned a
    // little, so the comparison allows 2 degrees.
    for (int i = 0; i < 40 && hero->view->isTimelineAtIndexPlaying(hero->view->standupTimeline); ++i) {
        hero->view->update(kStep);
        seen = std::min(seen, hero->view->rotation);
    }
    EXPECT_NEAR(seen, -former, 2);
    EXPECT_FALSE(hero->view->isTimelineAtIndexPlaying(hero->view->standupTimeline));
    EXPECT_TRUE(hero->rotationFollowsBody);
}

// ---- The look ----

TEST_F(HeroRulesTest, LooksTowardATapOnlyInTheMainDirections) {
    const struct {
        const char* name;
        float degrees; // from straight up, clockwise on the screen
        // A mirrored hero shows its clips the other way round, so a touch on its right needs
        // LOOK_LEFT to appear as a look to the right.
        int facingRight;
        Environment environment;
        Act act;
        Act expected;
    } cases[] = {
        {"straight above", 0, 0, GROUND, IDLE, LOOK_UP},
        {"to the right", 90, 0, GROUND, IDLE, LOOK_RIGHT},
        {"below", 180, 0, GROUND, IDLE, LOOK_DOWN},
        {"to the left", 270, 0, GROUND, IDLE, LOOK_LEFT},
        {"to the right of a mirrored hero", 90, 1, GROUND, IDLE, LOOK_LEFT},
        {"at 45 degrees", 45, 0, GROUND, IDLE, IDLE},
        {"at 135 degrees", 135, 0, GROUND, IDLE, IDLE},
        {"in the air", 0, 0, AIR, IDLE, IDLE},
        {"with the mouth open", 0, 0, GROUND, OPEN_MOUTH, OPEN_MOUTH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(PLAIN, c.environment, c.act);
        hero->facingRight = c.facingRight;
        // put() does not reset the rotation, and the directions in the table are meant for an
        // upright hero.
        hero->rotation = 0;
        const float r = c.degrees * 3.14159265f / 180;
        // Turns the clockwise angle into a point 100 away, with y growing downward: 0 degrees
        // gives (0, -100), straight above, and 90 gives (100, 0), to the right.
        hero->lookAt(Vector(hero->x + 100 * std::sin(r), hero->y - 100 * std::cos(r)));
        EXPECT_EQ(hero->act, c.expected) << actName(hero->act);
    }
}

// ---- The fidget ----

// Left idle, the hero fidgets after 9 to 17 seconds, and again as long after; any other act restarts the wait.
TEST_F(HeroRulesTest, IdleHeroFidgetsAndAnyActRestartsTheWait) {
    put(PLAIN, GROUND, IDLE);
    hero->idleTimer = 0;
    hero->facingAndFidget(kStep); // a fresh wait once the timer has run out
    // The call above may itself have made a sound, which must not count as the first fidget.
    player.env.sounds->played.clear();
    std::vector<float> fidgets;
    float t = 0;
    // The hero's act stays IDLE through a fidget, so a fidget is recognised by a new sound. Three
    // waits of 17 seconds would come to 51, more than these steps cover, so finding three depends
    // on the draws that the seed gives; another seed may need a longer loop.
    for (int i = 0; i < 40 * 60 && fidgets.size() < 3; ++i) {
        t += kStep;
        const size_t heard = player.env.sounds->played.size();
        hero->facingAndFidget(kStep);
        if (player.env.sounds->played.size() > heard) {
            fidgets.push_back(t);
        }
        // The fidget's clip plays on, but the hero rests.
        EXPECT_EQ(hero->act, IDLE);
        // A fidget leaves its clip's act in the view, and as the view is not updated here that
        // clip would not end. Since any act but IDLE restarts the wait, the view is put back to
        // rest by hand.
        hero->view->currentView()->act = IDLE;
    }
    ASSERT_EQ(fidgets.size(), 3u);
    float last = 0;
    for (float f : fidgets) {
        // Time is counted in whole steps, so a wait may appear one step short or up to two steps
        // long.
        EXPECT_GE(f - last, 9 - kStep);
        EXPECT_LE(f - last, 17 + 2 * kStep);
        last = f;
    }
    // Something else at 8 seconds into the wait: nothing before 8 + 9 seconds.
    player.env.sounds->played.clear();
    hero->idleTimer = 0;
    hero->facingAndFidget(kStep);
    player.env.sounds->played.clear();
    for (int i = 0; i < 8 * 60; ++i) {
        hero->facingAndFidget(kStep);
    }
    // Only the view's act changes, for a single step, while the hero's own act remains IDLE. That
    // is enough to restart the wait.
    hero->view->currentView()->act = LOOK_UP;
    hero->facingAndFidget(kStep);
    hero->view->currentView()->act = IDLE;
    // Just short of the shortest wait of 9 seconds, so silence is certain after a restart. Without
    // one, the first wait, already 8 seconds old, would run out 1 to 9 seconds from here.
    for (int i = 0; i < static_cast<int>(8.9f / kStep); ++i) {
        hero->facingAndFidget(kStep);
    }
    EXPECT_TRUE(player.env.sounds->played.empty());
}

// ---- Bumps ----

// A plank dropped on the resting hero knocks it: PUNCH, then rest again. The knock is heard in the plain form only.
TEST(HeroBumpTest, APlankFallingOnTheHeroKnocksIt) {
    for (State form : {PLAIN, GHOST}) {
        SCOPED_TRACE(stateName(form));
        playtest::Player player;
        player.setUp();
        auto trees = std::make_unique<herotest::ClipTrees>();
        ASSERT_TRUE(player.scene->loadMap(
            playtest::levelOf("<gobbo id=\"gobbo\" x=\"160\" y=\"400\"/>"
                              "<rectangle_materialized material=\"wood\" body_type=\"dynamic\" gravityScale=\"1\" "
                              "x=\"160\" y=\"250\" width=\"60\" height=\"16\"/>")));
        Gobbo2* hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
        // Only the form and the view are switched; the body stays the one the level built. Both
        // forms are thus hit in the same way, and the outcome differs by their rules and clips
        // alone.
        hero->state = form;
        hero->view->setState(form);
        hero->doAction(IDLE);
        player.env.sounds->played.clear();
        std::vector<Act> acts = {hero->act};
        for (int i = 0; i < 200; ++i) {
            // One step at a time, so that a short act is not missed. The list holds changes only,
            // and starting it with the current act means back() has something to return.
            player.play({}, player.step + 1);
            if (acts.back() != hero->act) {
                acts.push_back(hero->act);
            }
        }
        // The ghost has no knock clip: it stays at rest, and silent.
        EXPECT_EQ(acts, (form == PLAIN ? std::vector<Act>{IDLE, PUNCH, IDLE} : std::vector<Act>{IDLE}));
        const bool knocked = std::count_if(player.env.sounds->played.begin(), player.env.sounds->played.end(),
                                           [](int s) { return herotest::soundOfKind(s, "Gob_kick"); }) > 0;
        EXPECT_EQ(knocked, form == PLAIN);
        trees.reset();
        player.tearDown();
    }
}

// ---- A level played in each form ----

// The candy dropped onto the hero, after a tap straight above it: the acts each form goes through until the win. Each
// form is taken as in play, its body rebuilt from the form's design (the dangling one by a rope tied to the hero),
// over a floor that holds the forms whose bodies fall.
TEST(HeroFormPlayTest, ScriptedPlayGoesThroughTheActsOfEachForm) {
    const struct {
        State form;
        const char* extra;
        // Puts the hero into the form by the same calls as in play. It is empty for the plain
        // hero, and for the dangling one, which the extra rope has already changed during the
        // load.
        std::function<void(Gobbo2&)> take;
        // Every form gets the same tap, but only the plain one answers it with LOOK_UP; the other
        // lists show the tap being ignored.
        std::vector<Act> acts;
        int wins = 1;
    } cases[] = {
        {PLAIN, "", [](Gobbo2&) {}, {IDLE, LOOK_UP, IDLE, OPEN_MOUTH, CLOSE_MOUTH, CHEW}},
        {TINY, "", [](Gobbo2& h) { h.toggleTiny(); }, {IDLE, OPEN_MOUTH, CLOSE_MOUTH, CHEW}},
        {MOUSE, "", [](Gobbo2& h) { h.startWalking(); }, {IDLE, OPEN_MOUTH, CLOSE_MOUTH, CHEW}},
        {BIRD, "", [](Gobbo2& h) { h.flyUp(); }, {IDLE, OPEN_MOUTH, CLOSE_MOUTH, CHEW}},
        // The fish falls onto the floor first, out of water.
        {FISH, "", [](Gobbo2& h) { h.dive(); }, {IDLE, BUMP_VERTICAL, IDLE, OPEN_MOUTH, CLOSE_MOUTH, CHEW}},
        {DANGLING,
         "<grab x=\"60\" y=\"300\" length=\"120\" target_id=\"gobbo\"/>",
         [](Gobbo2&) {},
         {IDLE, OPEN_MOUTH, CLOSE_MOUTH, CHEW}},
        // The candy falls through the ghost, which rests.
        {GHOST, "", [](Gobbo2& h) { h.setGhostMode(true); }, {IDLE}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(stateName(c.form));
        playtest::Player player;
        player.setUp();
        auto trees = std::make_unique<herotest::ClipTrees>();
        game_random::seed(11);
        ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(
            std::string("<grab x=\"160\" y=\"60\" length=\"100\"/><candy id=\"candy\" x=\"160\" y=\"160\"/>"
                        "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"160\" y=\"470\" "
                        "width=\"640\" height=\"32\"/><gobbo id=\"gobbo\" x=\"160\" y=\"405\"/>") +
            c.extra)));
        Gobbo2* hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
        // Kept as a number and not as a pointer to the shape, because taking the form may rebuild
        // the body and destroy its fixtures. For the dangling hero this is read with the form
        // already taken.
        const float builtRadius = hero->body->GetFixtureList()->GetShape()->m_radius;
        c.take(*hero);
        EXPECT_EQ(hero->state, c.form);
        EXPECT_EQ(hero->view->currentState(), c.form);
        // The forms with a body of their own have it (each of another size).
        const bool ownBody = c.form == TINY || c.form == MOUSE || c.form == BIRD || c.form == FISH;
        // Checks both directions: a form with its own body must have another radius, and the
        // plain, dangling and ghost forms must keep exactly the one they were built with.
        EXPECT_EQ(hero->body->GetFixtureList()->GetShape()->m_radius != builtRadius, ownBody);
        // Swipes are given in screen coordinates, so level positions go through the camera first.
        const Vector above = player.scene->camera->levelToScreen(Vector(hero->x, hero->y - 120));
        // The cut crosses the rope just above the candy.
        const SceneCandy* candy = player.scene->objects.firstCandy();
        ASSERT_NE(candy, nullptr);
        const Vector left = player.scene->camera->levelToScreen(Vector(candy->x - 100, candy->y - 60));
        const Vector right = player.scene->camera->levelToScreen(Vector(candy->x + 100, candy->y - 60));
        // The first swipe starts and ends on the same point, which makes it the tap; the second is
        // the cut.
        const std::vector<playtest::Swipe> script = {{20, above.x, above.y, above.x, above.y, 1},
                                                     {30, left.x, left.y, right.x, right.y, 4}};
        std::vector<Act> acts = {hero->act};
        // The step limit ends the ghost's run, which is expected to bring no win. The act is
        // recorded after each step, so the act of the winning step still enters the list.
        while (player.step < 900 && player.outcome.wins + player.outcome.losses == 0) {
            player.play(script, player.step + 1);
            if (acts.back() != hero->act) {
                acts.push_back(hero->act);
            }
        }
        EXPECT_EQ(player.outcome.wins, c.wins);
        // Compared as names, so that a failure prints readable acts instead of enum numbers.
        std::vector<std::string> names, expected;
        for (Act a : acts) {
            names.push_back(actName(a));
        }
        for (Act a : c.acts) {
            expected.push_back(actName(a));
        }
        EXPECT_EQ(names, expected);
        trees.reset();
        player.tearDown();
    }
}

} // namespace

} // namespace herorulestest
