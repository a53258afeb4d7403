// The hero's acts: the form views' tables over numbered clips (which acts each form shows in each environment, with
// which kind of sound, and that a clip's end reports the act it showed), the rules the hero runs every frame and
// when a clip ends, the look toward a touch, the fidget, the stand-up, and a level played in each form.

#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboFormViews.h"
#include "game/elements/hero/GobboView.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/core/ResourceRecords.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/hero/HeroTrees.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Named, so that the hero's names stay out of the global namespace of the other sources built with this one.
namespace heroactstest {

namespace {

using namespace gobbo;
using gobbo::stateview::BaseStateView;

constexpr float kStep = GameScene::kStep;

using herotest::soundName;
using herotest::soundOfKind;

// The form's state view as the hero's view holds it.
BaseStateView* newFormView(State form) {
    View* view = View::create(KaDictionary::create());
    return view ? view->viewOf(form) : nullptr;
}

// ---- The form views' tables ----

// One act a form shows in an environment, and the kind of sound it makes at once (null: none). A WTF answers IDLE
// and shows no clip of its own; every other act answers itself.
struct FormAct {
    Act act;
    const char* sound;
};

struct FormCase {
    State form;
    Environment environment;
    std::vector<FormAct> acts;
};

const std::vector<FormAct> kDanglingMouth = {{IDLE, nullptr},
                                             {OPEN_MOUTH, "candy_near"},
                                             {CLOSE_MOUTH, "candy_away"},
                                             {CHEW, "eat_candy"},
                                             {FAIL, "no_candy_sad"}};

std::vector<FormAct> with(std::vector<FormAct> base, const std::vector<FormAct>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

const std::vector<FormAct> kBird = {{IDLE, nullptr},
                                    {WTF, "idle_bird"},
                                    {OPEN_MOUTH, "mouth_open_bird"},
                                    {CLOSE_MOUTH, "mouth_close_bird"},
                                    {CHEW, "eat_candy"},
                                    {TURN, nullptr},
                                    {FAIL, "sad_bird"}};
const std::vector<FormAct> kFish = {{IDLE, nullptr},
                                    {WTF, "idle_fish"},
                                    {OPEN_MOUTH, "mouth_open_fish"},
                                    {CLOSE_MOUTH, "mouth_close_fish"},
                                    {CHEW, "fish_chew"},
                                    {TURN, nullptr},
                                    {FAIL, "sad_fish"}};

const FormCase kFormCases[] = {
    {DANGLING, GROUND, with(kDanglingMouth, {{STANDUP_LEFT, nullptr}, {STANDUP_RIGHT, nullptr}})},
    {DANGLING, AIR, with(kDanglingMouth, {{STANDUP_LEFT, nullptr}, {STANDUP_RIGHT, nullptr}})},
    {DANGLING, WATER, with(kDanglingMouth, {{DIVE, nullptr}})},
    // The ghost has no mouth: it can neither open it, nor shut it, nor chew.
    {GHOST,
     GROUND,
     {{IDLE, nullptr},
      {WTF, "idle_ghost"},
      {TURN, nullptr},
      {ROLL, nullptr},
      {STANDUP_LEFT, nullptr},
      {STANDUP_RIGHT, nullptr},
      {STANDUP, nullptr},
      {FAIL, "sad_ghost"}}},
    {GHOST, AIR, {{IDLE, "whee_ghost"}, {WTF, "idle_ghost"}, {FAIL, "sad_ghost"}}},
    {GHOST, WATER, {{IDLE, nullptr}, {WTF, "idle_ghost"}, {DIVE, nullptr}, {FAIL, "sad_ghost"}}},
    {MOUSE,
     GROUND,
     {{IDLE, nullptr},
      {WTF, "idle_mouse"},
      {OPEN_MOUTH, "mouth_open_mouse"},
      {CLOSE_MOUTH, "mouth_close_mouse"},
      {CHEW, "eat_candy"},
      {TURN, nullptr},
      {ROLL, nullptr},
      {STANDUP_LEFT, nullptr},
      {STANDUP_RIGHT, nullptr},
      {STANDUP, nullptr},
      {FAIL, "sad_mouse"},
      {TRAVEL, nullptr},
      {TRAVEL_OPEN_MOUTH, "mouth_open_mouse"},
      {TRAVEL_CLOSE_MOUTH, "mouth_close_mouse"},
      {TURN_OPEN_MOUTH, nullptr}}},
    {MOUSE,
     AIR,
     {{IDLE, "whee_mouse"},
      {WTF, "idle_mouse"},
      {OPEN_MOUTH, "mouth_open_mouse"},
      {CLOSE_MOUTH, "mouth_close_mouse"},
      {CHEW, "eat_candy"},
      {FAIL, "sad_mouse"}}},
    {MOUSE,
     WATER,
     {{IDLE, nullptr},
      {WTF, "idle_mouse"},
      {OPEN_MOUTH, "mouth_open_mouse"},
      {CLOSE_MOUTH, "mouth_close_mouse"},
      {CHEW, "eat_candy"},
      {TURN, nullptr},
      {DIVE, nullptr},
      {FAIL, "sad_mouse"},
      {TRAVEL, nullptr},
      {TRAVEL_OPEN_MOUTH, "mouth_open_mouse"},
      {TRAVEL_CLOSE_MOUTH, "mouth_close_mouse"},
      {TURN_OPEN_MOUTH, nullptr}}},
    {BIRD, GROUND, kBird},
    {BIRD, AIR, with(kBird, {{BIRD_SPECIAL, nullptr}})},
    {BIRD, WATER, kBird},
    {TINY,
     GROUND,
     {{IDLE, nullptr},
      {WTF, "idle_small"},
      {OPEN_MOUTH, "mouth_open_small"},
      {CLOSE_MOUTH, "mouth_close_small"},
      {CHEW, "chew_small"},
      {TURN, nullptr},
      {ROLL, nullptr},
      {STANDUP_LEFT, nullptr},
      {STANDUP_RIGHT, nullptr},
      {STANDUP, nullptr},
      {FAIL, "sad_small"}}},
    {TINY,
     AIR,
     {{WTF, "idle_small"},
      {OPEN_MOUTH, "mouth_open_small"},
      {CLOSE_MOUTH, "mouth_close_small"},
      {CHEW, "chew_small"},
      {FAIL, "sad_small"}}},
    {TINY,
     WATER,
     {{IDLE, nullptr},
      {WTF, "idle_small"},
      {OPEN_MOUTH, "mouth_open_small"},
      {CLOSE_MOUTH, "mouth_close_small"},
      {CHEW, "chew_small"},
      {DIVE, nullptr},
      {FAIL, "sad_small"}}},
    {FISH, GROUND, kFish},
    {FISH, AIR, kFish},
    {FISH, WATER, with(kFish, {{HOVER_START, nullptr}, {HOVER, nullptr}, {HOVER_END, nullptr}})},
};

class FormViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        trees = std::make_unique<herotest::ClipTrees>();
        game_random::seed(5);
    }
    void TearDown() override {
        trees.reset();
        env.tearDown();
    }
    static std::vector<int> playingClips(BaseStateView* view) {
        std::vector<int> out;
        for (int i = 0; i < view->animation->getTimelinesCount(); ++i) {
            if (view->animation->isTimelineAtIndexPlaying(i)) {
                out.push_back(i);
            }
        }
        return out;
    }

    worldtest::WorldEnvironment env;
    std::unique_ptr<herotest::ClipTrees> trees;
};

// Every act asked of every form in every environment: the listed ones show a clip (or, for a WTF, just the sound),
// make their kind of sound and answer their act; when the clip runs out and does not repeat, it reports the act it
// showed. An act not listed changes nothing and keeps the view's act.
TEST_F(FormViewsTest, EachFormShowsItsActsWithItsSoundsAndReportsThem) {
    for (const FormCase& c : kFormCases) {
        for (int a = IDLE; a <= HOVER_END; ++a) {
            const Act asked = static_cast<Act>(a);
            if (asked == BUMP_VERTICAL || asked == BUMP_HORIZONTAL) {
                continue; // the same in every form
            }
            SCOPED_TRACE(std::string(stateName(c.form)) + " " + environmentName(c.environment) + " " + actName(a) +
                         (a >= 30 ? " " + std::to_string(a) : ""));
            BaseStateView* view = newFormView(c.form);
            ASSERT_NE(view, nullptr);
            ASSERT_NE(view->animation, nullptr);
            std::vector<Act> finished;
            view->actFinished = [&finished](Act f) { finished.push_back(f); };
            view->act = PUZZLE; // an act no form but the plain one shows
            view->stop();
            env.sounds->played.clear();

            const auto listed =
                std::find_if(c.acts.begin(), c.acts.end(), [&](const FormAct& f) { return f.act == asked; });
            if (asked == IDLE && c.form == TINY && c.environment == AIR) {
                // Resting in the air makes a sound half the time: covered below.
                continue;
            }
            const Act answer = view->doAction(asked, c.environment);
            if (listed == c.acts.end()) {
                EXPECT_EQ(answer, PUZZLE);
                EXPECT_TRUE(playingClips(view).empty());
                EXPECT_TRUE(env.sounds->played.empty());
                continue;
            }
            EXPECT_EQ(answer, asked == WTF ? IDLE : asked);
            if (listed->sound) {
                ASSERT_EQ(env.sounds->played.size(), 1u);
                EXPECT_TRUE(soundOfKind(env.sounds->played[0], listed->sound)) << soundName(env.sounds->played[0]);
            } else {
                EXPECT_TRUE(env.sounds->played.empty()) << soundName(env.sounds->played[0]);
            }
            if (asked == WTF) {
                EXPECT_TRUE(playingClips(view).empty());
                continue;
            }
            EXPECT_FALSE(playingClips(view).empty());
            // Run the clip out, squash and all.
            for (int i = 0; i < 60; ++i) {
                view->update(kStep);
            }
            bool repeating = false;
            for (int clip : playingClips(view)) {
                repeating = repeating || view->animation->getTimeline(clip)->loopType == TIMELINE_REPLAY;
            }
            // The mouse's shut mouth on the way reports a shut mouth: the hero tells the two apart by its own act.
            const Act report = asked == TRAVEL_CLOSE_MOUTH ? CLOSE_MOUTH : answer;
            if (!repeating) {
                ASSERT_FALSE(finished.empty());
                EXPECT_EQ(finished.front(), report);
            } else {
                EXPECT_TRUE(finished.empty() || finished.front() == report);
            }
        }
    }
}

// A form that stands up reports its stand wobbles; the bird and the fish never fall over and have none.
TEST_F(FormViewsTest, StandWobblesReportOnlyInFormsThatStandUp) {
    for (State form : {DANGLING, GHOST, MOUSE, BIRD, TINY, FISH}) {
        SCOPED_TRACE(stateName(form));
        BaseStateView* view = newFormView(form);
        std::vector<Act> finished;
        view->actFinished = [&finished](Act f) { finished.push_back(f); };
        view->animation->playTimeline(view->standLeft);
        view->animation->playTimeline(view->bumpVertical);
        for (int i = 0; i < 20; ++i) {
            view->update(kStep);
        }
        const bool stands = form != BIRD && form != FISH;
        std::vector<Act> expected = {BUMP_VERTICAL};
        if (stands) {
            expected.push_back(STANDUP_LEFT);
        }
        std::sort(finished.begin(), finished.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(finished, expected);
    }
}

// A form's view copies the form's tree: it is made when the hero first takes the form (or it is first asked for),
// in front of the glow overlays and behind the transformation effect, as if it had been there from the start.
TEST_F(FormViewsTest, TheViewHoldsEveryFormButTheDragonAndShowsOneAtATime) {
    View* view = View::create(KaDictionary::create());
    ASSERT_NE(view, nullptr);
    const std::vector<std::pair<State, const char*>> forms = {{PLAIN, "Plain"},      {TINY, "Tiny"}, {MOUSE, "Mouse"},
                                                              {BIRD, "Bird"},        {FISH, "Fish"}, {GHOST, "Ghost"},
                                                              {DANGLING, "Dangling"}};
    EXPECT_EQ(view->states.size(), 1u);
    auto slotOf = [view](BaseElement* child) {
        KaArray<BaseElement>* children = view->getChildren();
        for (int i = 0; i <= children->lastIndex; ++i) {
            if (children->items[i] == child) {
                return i;
            }
        }
        return -1;
    };
    for (const auto& [form, name] : forms) {
        SCOPED_TRACE(name);
        EXPECT_EQ(view->setState(form), form);
        ASSERT_NE(view->currentView(), nullptr);
        EXPECT_STREQ(view->currentView()->className(), name);
        EXPECT_GT(slotOf(view->currentView()), slotOf(view->tinyOverlay.get()));
        EXPECT_LT(slotOf(view->currentView()), slotOf(view->effectHolder.get()));
        for (const auto& [other, shown] : view->states) {
            EXPECT_EQ(shown->visible, other == form);
        }
        EXPECT_EQ(view->tinyOverlay->visible, form == TINY);
        EXPECT_EQ(view->frontOverlay->visible, form != TINY);
    }
    EXPECT_EQ(view->states.size(), forms.size());
    EXPECT_EQ(view->setState(DRAGON), PLAIN);
    EXPECT_STREQ(view->currentView()->className(), "Plain");
}

// The tiny hero's rest in the air whoops half the time; a WTF in the air or the water of any form is a sound at most.
TEST_F(FormViewsTest, ChanceAndFidgetsInTheAirAndWater) {
    bool whoop = false, quiet = false;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        game_random::seed(seed);
        BaseStateView* tiny = newFormView(TINY);
        env.sounds->played.clear();
        EXPECT_EQ(tiny->doAction(IDLE, AIR), IDLE);
        EXPECT_FALSE(playingClips(tiny).empty());
        (env.sounds->played.empty() ? quiet : whoop) = true;
        for (int s : env.sounds->played) {
            EXPECT_TRUE(soundOfKind(s, "whee_small")) << soundName(s);
        }
    }
    EXPECT_TRUE(whoop && quiet);
    for (State form : {PLAIN, DANGLING, GHOST, MOUSE, BIRD, TINY, FISH}) {
        for (Environment e : {AIR, WATER}) {
            BaseStateView* view = newFormView(form);
            view->act = CHEW;
            view->stop();
            env.sounds->played.clear();
            const Act answer = view->doAction(WTF, e);
            EXPECT_TRUE(answer == IDLE || (form == DANGLING && answer == CHEW)) << stateName(form);
            EXPECT_TRUE(playingClips(view).empty()) << stateName(form);
            EXPECT_LE(env.sounds->played.size(), 1u);
        }
    }
}

// The mouse's tree sits where the design says.
TEST_F(FormViewsTest, MouseTreeSitsWhereTheDesignPlacesIt) {
    KaDictionary* design = KaDictionary::create();
    design::setNumber(design, "walking_anim_offset_x", 3);
    design::setNumber(design, "walking_anim_offset_y", -7);
    stateview::Mouse* placed = stateview::Mouse::create();
    ASSERT_NE(placed->initWithDesign(design), nullptr);
    stateview::Mouse* plain = stateview::Mouse::create();
    ASSERT_NE(plain->initWithDesign(KaDictionary::create()), nullptr);
    EXPECT_NE(placed->animation->translateX, plain->animation->translateX);
    EXPECT_FLOAT_EQ(placed->animation->translateX, 3);
    EXPECT_FLOAT_EQ(placed->animation->translateY, -7);
}

} // namespace

} // namespace heroactstest
