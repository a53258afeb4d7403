// The hero's view and the plain form's state view over a small tree of numbered clips: which clip and sound each
// act starts in each environment and what it answers, the squash before a jump and after a landing, the bumps'
// shape, the finished clips reported back, and the overlays and visibility of the forms.

#include "game/elements/hero/GobboView.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Named, so that the hero's names stay out of the global namespace of the other sources built with this one.
namespace heroviewtest {

using namespace gobbo;
using gobbo::stateview::BaseStateView;
using gobbo::stateview::Plain;

namespace {

constexpr float kClipLength = 0.5f;
constexpr float kStep = 1.0f / 60;

// A tree whose root has `clips` timelines of kClipLength, and one part that takes part in each.
FlashAnimation* newClipTree(int clips) {
    FlashAnimation* tree = FlashAnimation::create();
    BaseElement* part = BaseElement::create();
    tree->addChild(part);
    for (BaseElement* e : {static_cast<BaseElement*>(tree), part}) {
        for (int i = 0; i < clips; ++i) {
            Timeline* t = Timeline::createWithMaxKeyFrames(2);
            t->addKeyFrame(KeyFrame::makeColor(RGBAColor{1, 1, 1, 1}, 0, 0));
            t->addKeyFrame(KeyFrame::makeColor(RGBAColor{1, 1, 1, 1}, 0, kClipLength));
            e->addTimelinewithID(t, i);
        }
    }
    return tree;
}

// The hero's tree (56, 38 clips) and the glow's (54, 2 clips) over whatever was installed.
class ClipTrees : public brixtest::TestResources {
public:
    ClipTrees() : TestResources(nullptr, PREVIOUS) {
        addElementTree(Plain::kResource, newClipTree(38));
        addElementTree(View::kOverlayResource, newClipTree(2));
    }
};

// A form view with nothing of its own, for the view's state switching.
class StubStateView : public BaseStateView {
public:
    void stop() override {
        ++stops;
        BaseStateView::stop();
    }
    int stops = 0;

protected:
    ActTable& finishedActs() override { return table_; }

private:
    ActTable table_;
};

class HeroViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        trees = std::make_unique<ClipTrees>();
        game_random::seed(7);
    }
    void TearDown() override {
        trees.reset();
        env.tearDown();
    }
    Plain* newPlain() {
        Plain* plain = Plain::create();
        EXPECT_NE(plain->initWithDesign(KaDictionary::create()), nullptr);
        EXPECT_NE(plain->animation, nullptr);
        plain->actFinished = [this](Act a) { finished.push_back(a); };
        return plain;
    }
    bool playing(BaseStateView* view, int clip) { return view->animation->isTimelineAtIndexPlaying(clip); }
    std::vector<int> playingClips(BaseStateView* view) {
        std::vector<int> out;
        for (int i = 0; i < view->animation->getTimelinesCount(); ++i) {
            if (playing(view, i)) {
                out.push_back(i);
            }
        }
        return out;
    }
    void run(BaseStateView* view, float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += kStep) {
            view->update(kStep);
        }
    }

    worldtest::WorldEnvironment env;
    std::unique_ptr<ClipTrees> trees;
    std::vector<Act> finished;
};

enum class Start { Ordinary, ThenIdle, Squash, End, Stand, Nothing };

struct ActCase {
    Act act;
    Environment environment;
    Start start;
    int clip;  // -1: the stand wobble of the act
    int sound; // 0: none
    Act answer;
};

// Every act asked of a view resting in CHEW: an act the environment does not handle leaves CHEW.
const ActCase kPlainActs[] = {
    {IDLE, GROUND, Start::Ordinary, 0, 0, IDLE},
    {OPEN_MOUTH, GROUND, Start::Ordinary, 2, 223, OPEN_MOUTH},
    {CLOSE_MOUTH, GROUND, Start::Ordinary, 4, 222, CLOSE_MOUTH},
    {CHEW, GROUND, Start::End, 6, 224, CHEW},
    {TURN, GROUND, Start::Ordinary, 25, 0, TURN},
    {SLIDE_LEFT, GROUND, Start::ThenIdle, 24, 0, SLIDE_LEFT},
    {SLIDE_RIGHT, GROUND, Start::ThenIdle, 23, 0, SLIDE_RIGHT},
    {STANDUP_LEFT, GROUND, Start::Stand, -1, 0, STANDUP_LEFT},
    {STANDUP_RIGHT, GROUND, Start::Stand, -1, 0, STANDUP_RIGHT},
    {STANDUP, GROUND, Start::Ordinary, 26, 0, STANDUP},
    {PUNCH, GROUND, Start::ThenIdle, 27, 0, PUNCH},
    {PUZZLE, GROUND, Start::End, 8, 0, PUZZLE},
    {GREETENG, GROUND, Start::Ordinary, 14, 0, GREETENG},
    {LOOK_UP, GROUND, Start::Ordinary, 28, 0, LOOK_UP},
    {LOOK_LEFT, GROUND, Start::Ordinary, 31, 0, LOOK_LEFT},
    {LOOK_RIGHT, GROUND, Start::Ordinary, 30, 0, LOOK_RIGHT},
    {LOOK_DOWN, GROUND, Start::Ordinary, 29, 0, LOOK_DOWN},
    {FAIL, GROUND, Start::End, 12, 237, FAIL},
    {DIVE, GROUND, Start::Nothing, 0, 0, CHEW},
    {HOVER, GROUND, Start::Nothing, 0, 0, CHEW},
    {WTF, AIR, Start::Nothing, 0, 0, IDLE},
    {OPEN_MOUTH, AIR, Start::Ordinary, 18, 223, OPEN_MOUTH},
    {CLOSE_MOUTH, AIR, Start::Ordinary, 19, 222, CLOSE_MOUTH},
    {CHEW, AIR, Start::End, 20, 224, CHEW},
    {FAIL, AIR, Start::End, 21, 237, FAIL},
    {TURN, AIR, Start::Nothing, 0, 0, CHEW},
    {EXCITE, AIR, Start::Nothing, 0, 0, CHEW},
    {IDLE, WATER, Start::Ordinary, 33, 0, IDLE},
    {WTF, WATER, Start::Nothing, 0, 0, IDLE},
    {OPEN_MOUTH, WATER, Start::Ordinary, 34, 223, OPEN_MOUTH},
    {CLOSE_MOUTH, WATER, Start::Ordinary, 35, 222, CLOSE_MOUTH},
    {CHEW, WATER, Start::End, 36, 224, CHEW},
    {DIVE, WATER, Start::Squash, 32, 0, DIVE},
    {FAIL, WATER, Start::End, 37, 237, FAIL},
    {ROLL, WATER, Start::Nothing, 0, 0, CHEW},
};

TEST_F(HeroViewTest, PlainActsStartTheirClipsAndSoundsAndAnswerTheirAct) {
    for (const ActCase& c : kPlainActs) {
        SCOPED_TRACE(testing::Message() << actName(c.act) << " in " << environmentName(c.environment));
        Plain* plain = newPlain();
        plain->animation->playTimeline(7); // something playing before the act
        plain->act = CHEW;
        env.sounds->played.clear();

        EXPECT_EQ(plain->doAction(c.act, c.environment), c.answer);
        EXPECT_EQ(plain->act, c.answer);
        std::vector<int> expected;
        switch (c.start) {
        case Start::Ordinary:
            expected = {c.clip};
            EXPECT_EQ(plain->pending, -1);
            break;
        case Start::ThenIdle:
            expected = {c.clip};
            EXPECT_EQ(plain->pending, 0);
            break;
        case Start::Squash:
            expected = {plain->squashIn};
            EXPECT_EQ(plain->pending, c.clip);
            break;
        case Start::End:
            expected = {c.clip, plain->squashOut};
            break;
        case Start::Stand:
            expected = {7, c.act == STANDUP_LEFT ? plain->standLeft : plain->standRight};
            break;
        case Start::Nothing:
            expected = {7};
            break;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(playingClips(plain), expected);
        EXPECT_EQ(env.sounds->played, c.sound ? std::vector<int>{c.sound} : std::vector<int>{});
    }
}

// The acts with a chance in them: both outcomes over a few seeds, and only those.
TEST_F(HeroViewTest, PlainChanceActsPickOneOfTheirOutcomes) {
    bool squashed = false, glanced = false, airSound = false, airQuiet = false;
    std::vector<int> rollSounds;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        game_random::seed(seed);
        Plain* plain = newPlain();
        env.sounds->played.clear();
        EXPECT_EQ(plain->doAction(WTF, GROUND), IDLE);
        if (plain->pending == 15) {
            squashed = true;
            EXPECT_EQ(playingClips(plain), std::vector<int>{plain->squashIn});
            EXPECT_EQ(env.sounds->played, std::vector<int>{233});
        } else {
            glanced = true;
            EXPECT_EQ(playingClips(plain), std::vector<int>{16});
            EXPECT_EQ(env.sounds->played, std::vector<int>{234});
        }

        env.sounds->played.clear();
        EXPECT_EQ(plain->doAction(IDLE, AIR), IDLE);
        EXPECT_EQ(playingClips(plain), std::vector<int>{17});
        (env.sounds->played.empty() ? airQuiet : airSound) = true;
        if (!env.sounds->played.empty()) {
            EXPECT_EQ(env.sounds->played, std::vector<int>{229});
        }

        env.sounds->played.clear();
        EXPECT_EQ(plain->doAction(ROLL, GROUND), ROLL);
        EXPECT_EQ(plain->pending, 22);
        ASSERT_EQ(env.sounds->played.size(), 1u);
        rollSounds.push_back(env.sounds->played[0]);
    }
    EXPECT_TRUE(squashed && glanced);
    EXPECT_TRUE(airSound && airQuiet);
    for (int s : rollSounds) {
        EXPECT_TRUE(s >= 238 && s <= 240) << s;
    }
    EXPECT_GT(std::count(rollSounds.begin(), rollSounds.end(), rollSounds[0]), 0);
    EXPECT_NE(std::count(rollSounds.begin(), rollSounds.end(), rollSounds[0]), long(rollSounds.size()));
}

TEST_F(HeroViewTest, PlainExcitesWithThreeClipsTheLastOneRepeating) {
    Plain* plain = newPlain();
    const int clips[] = {9, 11, 10, 10};
    const int sounds[] = {225, 226, 227, 227};
    for (int i = 0; i < 4; ++i) {
        env.sounds->played.clear();
        EXPECT_EQ(plain->doAction(EXCITE, GROUND), EXCITE);
        EXPECT_EQ(plain->pending, clips[i]) << i;
        EXPECT_EQ(env.sounds->played, std::vector<int>{sounds[i]}) << i;
    }
    EXPECT_EQ(newPlain()->exciteCount, 0); // a new hero starts counting again
}

TEST_F(HeroViewTest, SquashAndPlayHoldsTheSquashedArtBeforeTheClip) {
    Plain* plain = newPlain();
    plain->play(22, 0.125f);
    // Just before the squash ends the clip has not started and the art is nearly squashed.
    for (int i = 0; i < 7; ++i) {
        plain->update(kStep);
    }
    EXPECT_FALSE(playing(plain, 22));
    EXPECT_GT(plain->animation->scaleX, 1.1f);
    EXPECT_LT(plain->animation->scaleY, 0.9f);
    // Past 0.125 s: the clip runs, and the squash out starts from (1.125, 0.875).
    plain->update(kStep);
    EXPECT_TRUE(playing(plain, 22));
    EXPECT_TRUE(playing(plain, plain->squashOut));
    EXPECT_EQ(plain->pending, -1);
    EXPECT_NEAR(plain->animation->scaleX, 1.125f, 1e-4);
    EXPECT_NEAR(plain->animation->scaleY, 0.875f, 1e-4);
    run(plain, 0.2f);
    EXPECT_NEAR(plain->animation->scaleX, 1, 1e-4);
    EXPECT_NEAR(plain->animation->scaleY, 1, 1e-4);
}

TEST_F(HeroViewTest, BumpsReachTheirPeakInTheirDirection) {
    struct BumpCase {
        BumpDirection direction;
        Act act;
        float x, y, scaleX, scaleY;
    };
    const BumpCase cases[] = {
        {BUMP_DOWN, BUMP_VERTICAL, 0, 30, 1.375f, 0.625f},
        {BUMP_UP, BUMP_VERTICAL, 0, -30, 1.375f, 0.625f},
        {BUMP_RIGHT, BUMP_HORIZONTAL, 30, 0, 0.625f, 1.375f},
        {BUMP_LEFT, BUMP_HORIZONTAL, -30, 0, 0.625f, 1.375f},
    };
    for (const BumpCase& c : cases) {
        SCOPED_TRACE(c.direction);
        Plain* plain = newPlain();
        plain->setBumpImpulse(c.direction, 0.5f);
        plain->setBumpImpulse(7, 0.9f); // no such direction: changes nothing
        EXPECT_EQ(plain->doAction(c.act, AIR), c.act);
        plain->update(0.03f);
        EXPECT_NEAR(plain->animation->x, c.x, 1e-3);
        EXPECT_NEAR(plain->animation->y, c.y, 1e-3);
        EXPECT_NEAR(plain->animation->scaleX, c.scaleX, 1e-4);
        EXPECT_NEAR(plain->animation->scaleY, c.scaleY, 1e-4);
        plain->update(0.03f);
        EXPECT_NEAR(plain->animation->y, 0, 1e-3);
        EXPECT_NEAR(plain->animation->scaleX, 1, 1e-4);
        // The bump's end reports the bump.
        plain->update(kStep);
        EXPECT_EQ(finished, std::vector<Act>{c.act});
        finished.clear();
    }
}

TEST_F(HeroViewTest, FinishedClipsReportTheirActs) {
    Plain* plain = newPlain();
    plain->doAction(CLOSE_MOUTH, GROUND);
    run(plain, kClipLength + kStep);
    EXPECT_EQ(finished, std::vector<Act>{CLOSE_MOUTH});

    // The stand wobbles are the view's own timelines.
    finished.clear();
    plain->doAction(STANDUP_RIGHT, GROUND);
    run(plain, 0.2f);
    EXPECT_EQ(finished, std::vector<Act>{STANDUP_RIGHT});

    // The startled clip runs on into the rest without a report.
    finished.clear();
    game_random::seed(3);
    plain->doAction(WTF, GROUND);
    run(plain, BaseStateView::kSquashTime + kClipLength + 2 * kStep);
    EXPECT_TRUE(finished.empty());
    EXPECT_TRUE(playing(plain, 0));
}

// A slide ends in the rest through the landing squash, before the hero hears of the slide's end.
TEST_F(HeroViewTest, SlideLandsInTheRestThroughTheLandingSquash) {
    Plain* plain = newPlain();
    plain->actFinished = nullptr;
    plain->doAction(SLIDE_LEFT, GROUND);
    run(plain, kClipLength - BaseStateView::kSquashTime + 2 * kStep);
    EXPECT_TRUE(playing(plain, plain->squashIn));
    EXPECT_TRUE(playing(plain, 24));
    run(plain, BaseStateView::kSquashTime);
    EXPECT_TRUE(playing(plain, 0));
    EXPECT_TRUE(playing(plain, plain->squashOut));
    EXPECT_EQ(plain->act, SLIDE_LEFT);
}

TEST_F(HeroViewTest, ViewSwitchesFormsAndTheirOverlays) {
    View* view = View::create(KaDictionary::create());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->frontOverlay.get(), nullptr);
    ASSERT_NE(view->tinyOverlay.get(), nullptr);
    BaseStateView* plain = view->viewOf(PLAIN);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(view->currentView(), plain);
    EXPECT_TRUE(plain->visible);
    EXPECT_TRUE(view->frontOverlay->visible);
    EXPECT_FALSE(view->tinyOverlay->visible);
    EXPECT_EQ(view->frontOverlay->blendingMode, BLENDING_ALPHA_ADDITIVE);

    // A form without a view keeps everything and answers PLAIN.
    plain->doAction(OPEN_MOUTH, GROUND);
    EXPECT_EQ(view->setState(DRAGON), PLAIN);
    EXPECT_EQ(view->currentView(), plain);
    EXPECT_TRUE(plain->visible);
    EXPECT_TRUE(plain->animation->isTimelineAtIndexPlaying(2));

    // A form with a view: the old one stops and hides, the overlay follows the form.
    StubStateView* tiny = kaAllocAndAutorelease<StubStateView>();
    ASSERT_NE(tiny->initWithDesign(nullptr), nullptr);
    view->states[TINY] = tiny;
    EXPECT_EQ(view->setState(TINY), TINY);
    EXPECT_FALSE(plain->visible);
    EXPECT_TRUE(tiny->visible);
    EXPECT_FALSE(plain->animation->isTimelineAtIndexPlaying(2));
    EXPECT_FALSE(view->frontOverlay->visible);
    EXPECT_TRUE(view->tinyOverlay->visible);
    EXPECT_EQ(view->setState(PLAIN), PLAIN);
    EXPECT_EQ(tiny->stops, 1);
    EXPECT_TRUE(view->frontOverlay->visible);
    EXPECT_FALSE(view->tinyOverlay->visible);
}

TEST_F(HeroViewTest, ViewForwardsFinishedActsAndItsStandUpRotation) {
    View* view = View::create(KaDictionary::create());
    std::vector<Act> heard;
    view->actCallback = [&heard](Act a) { heard.push_back(a); };
    view->currentView()->doAction(OPEN_MOUTH, GROUND);
    view->playTimeline(view->standupTimeline);
    for (int i = 0; i < 40; ++i) {
        view->update(kStep);
    }
    EXPECT_EQ(heard, (std::vector<Act>{STANDUP_ROTATION, OPEN_MOUTH}));
}

TEST_F(HeroViewTest, MissingTreesLeaveAViewThatStillAnswers) {
    trees.reset();
    View* view = View::create(KaDictionary::create());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frontOverlay.get(), nullptr);
    BaseStateView* plain = view->currentView();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->animation, nullptr);
    EXPECT_EQ(plain->doAction(OPEN_MOUTH, GROUND), OPEN_MOUTH);
    EXPECT_EQ(plain->doAction(BUMP_VERTICAL, GROUND), BUMP_VERTICAL);
    plain->setBumpImpulse(BUMP_DOWN, 0.5f);
    plain->play(22, 0.125f);
    plain->update(kStep);
}

} // namespace

} // namespace heroviewtest
