// The hero's view and the plain form's state view. Over the hero's own tree: each act in each environment shows a
// clip of its own, makes a sound of its kind from the catalogue, answers its act and reports it once the clip has
// run out. Over a small tree of numbered clips: the squash before a jump and after a landing, the bumps' shape, the
// finished clips reported back, and the overlays and visibility of the forms.

#include "game/elements/hero/GobboView.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/core/ResourceRecords.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/elements/hero/HeroTrees.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Named, so that the hero's names stay out of the global namespace of the other sources built with this one.
namespace heroviewtest {

using namespace gobbo;
using gobbo::stateview::BaseStateView;
using gobbo::stateview::Plain;

namespace {

constexpr float kClipLength = herotest::ClipTrees::kClipLength;
constexpr float kStep = 1.0f / 60;
using herotest::ClipTrees;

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

// The plain form over the hero's own tree (read from bundle-src/elements), with the sounds named by the catalogue.
class HeroRealTreeTest : public HeroViewTest {
protected:
    void SetUp() override {
        HeroViewTest::SetUp();
        trees.reset();
        realTrees = std::make_unique<herotest::HeroTrees>();
    }
    void TearDown() override {
        realTrees.reset();
        HeroViewTest::TearDown();
    }
    // A clip of the tree, not one of the wobbles and squashes the view adds to it.
    static bool isTreeClip(BaseStateView* view, int clip) {
        for (int own : {view->bumpVertical, view->bumpHorizontal, view->standLeft, view->standRight, view->squashIn,
                        view->squashOut}) {
            if (clip == own) {
                return false;
            }
        }
        return clip >= 0 && clip < view->animation->getTimelinesCount();
    }
    // The one tree clip among those playing, or -1.
    static int treeClipPlaying(BaseStateView* view) {
        int found = -1;
        for (int i = 0; i < view->animation->getTimelinesCount(); ++i) {
            if (isTreeClip(view, i) && view->animation->isTimelineAtIndexPlaying(i)) {
                EXPECT_EQ(found, -1) << "two clips of the tree at once";
                found = i;
            }
        }
        return found;
    }
    // Steps until the squash before a clip has ended (at most a second).
    void runOutOfSquash(BaseStateView* view) {
        for (int i = 0; i < 60 && playing(view, view->squashIn); ++i) {
            view->update(kStep);
        }
    }
    // The rest clip of the environment, as a fresh view starts it.
    int restClip(Environment environment) {
        Plain* plain = newPlain();
        plain->doAction(IDLE, environment);
        finished.clear();
        return treeClipPlaying(plain);
    }
    std::unique_ptr<herotest::HeroTrees> realTrees;
};

using herotest::soundName;
using herotest::soundOfKind;

// How an act shows on a view resting on the ground: its clip started at once, at once and then the rest, after the
// squash, along with the squash out, the stand wobble over what was playing, or nothing new.
enum class Start { Ordinary, ThenIdle, Squash, End, Stand, Nothing };

struct ActCase {
    Act act;
    Environment environment;
    Start start;
    const char* sound; // the kind of sound heard at once; null: none
    Act answer;
};

// Every act asked of a view resting on the ground with the act CHEW: an act the environment does not handle keeps
// CHEW (the wonder in the air answers the rest).
const ActCase kPlainActs[] = {
    {IDLE, GROUND, Start::Ordinary, nullptr, IDLE},
    {OPEN_MOUTH, GROUND, Start::Ordinary, "candy_near", OPEN_MOUTH},
    {CLOSE_MOUTH, GROUND, Start::Ordinary, "candy_away", CLOSE_MOUTH},
    {CHEW, GROUND, Start::End, "eat_candy", CHEW},
    {TURN, GROUND, Start::Ordinary, nullptr, TURN},
    {SLIDE_LEFT, GROUND, Start::ThenIdle, nullptr, SLIDE_LEFT},
    {SLIDE_RIGHT, GROUND, Start::ThenIdle, nullptr, SLIDE_RIGHT},
    {STANDUP_LEFT, GROUND, Start::Stand, nullptr, STANDUP_LEFT},
    {STANDUP_RIGHT, GROUND, Start::Stand, nullptr, STANDUP_RIGHT},
    {STANDUP, GROUND, Start::Ordinary, nullptr, STANDUP},
    {PUNCH, GROUND, Start::ThenIdle, nullptr, PUNCH},
    {PUZZLE, GROUND, Start::End, nullptr, PUZZLE},
    // The greeting's sound comes a moment later, and only from a loaded catalogue.
    {GREETENG, GROUND, Start::Ordinary, nullptr, GREETENG},
    {LOOK_UP, GROUND, Start::Ordinary, nullptr, LOOK_UP},
    {LOOK_LEFT, GROUND, Start::Ordinary, nullptr, LOOK_LEFT},
    {LOOK_RIGHT, GROUND, Start::Ordinary, nullptr, LOOK_RIGHT},
    {LOOK_DOWN, GROUND, Start::Ordinary, nullptr, LOOK_DOWN},
    {FAIL, GROUND, Start::End, "no_candy_sad", FAIL},
    {DIVE, GROUND, Start::Nothing, nullptr, CHEW},
    {HOVER, GROUND, Start::Nothing, nullptr, CHEW},
    {WTF, AIR, Start::Nothing, nullptr, IDLE},
    {OPEN_MOUTH, AIR, Start::Ordinary, "candy_near", OPEN_MOUTH},
    {CLOSE_MOUTH, AIR, Start::Ordinary, "candy_away", CLOSE_MOUTH},
    {CHEW, AIR, Start::End, "eat_candy", CHEW},
    {FAIL, AIR, Start::End, "no_candy_sad", FAIL},
    {TURN, AIR, Start::Nothing, nullptr, CHEW},
    {EXCITE, AIR, Start::Nothing, nullptr, CHEW},
    {IDLE, WATER, Start::Ordinary, nullptr, IDLE},
    {WTF, WATER, Start::Nothing, nullptr, IDLE},
    {OPEN_MOUTH, WATER, Start::Ordinary, "candy_near", OPEN_MOUTH},
    {CLOSE_MOUTH, WATER, Start::Ordinary, "candy_away", CLOSE_MOUTH},
    {CHEW, WATER, Start::End, "eat_candy", CHEW},
    {DIVE, WATER, Start::Squash, nullptr, DIVE},
    {FAIL, WATER, Start::End, "no_candy_sad", FAIL},
    {ROLL, WATER, Start::Nothing, nullptr, CHEW},
};

// Each act shows a clip of the hero's tree of its own (no two acts or environments share one), makes a sound of its
// kind, answers its act, and reports the act once its clip has run out (a rest clip repeats and reports nothing).
TEST_F(HeroRealTreeTest, PlainActsShowTheirOwnClipsAndSoundsAndReportTheirAct) {
    const int groundRest = restClip(GROUND);
    ASSERT_GE(groundRest, 0);
    std::map<int, std::string> clipOwners;
    for (const ActCase& c : kPlainActs) {
        const std::string name = std::string(actName(c.act)) + " in " + environmentName(c.environment);
        SCOPED_TRACE(name);
        Plain* plain = newPlain();
        plain->doAction(IDLE, GROUND); // resting before the act
        plain->act = CHEW;
        const std::vector<int> before = playingClips(plain);
        env.sounds->played.clear();
        finished.clear();

        EXPECT_EQ(plain->doAction(c.act, c.environment), c.answer);
        EXPECT_EQ(plain->act, c.answer);
        if (c.sound) {
            ASSERT_EQ(env.sounds->played.size(), 1u);
            EXPECT_TRUE(soundOfKind(env.sounds->played[0], c.sound)) << soundName(env.sounds->played[0]);
        } else {
            EXPECT_EQ(env.sounds->played, std::vector<int>{});
        }

        int clip = -1;
        switch (c.start) {
        case Start::Ordinary:
        case Start::ThenIdle:
            clip = treeClipPlaying(plain);
            EXPECT_EQ(playingClips(plain), std::vector<int>{clip});
            break;
        case Start::End:
            clip = treeClipPlaying(plain);
            EXPECT_TRUE(playing(plain, plain->squashOut));
            EXPECT_EQ(playingClips(plain).size(), 2u);
            break;
        case Start::Squash:
            EXPECT_EQ(playingClips(plain), std::vector<int>{plain->squashIn});
            runOutOfSquash(plain);
            clip = treeClipPlaying(plain);
            EXPECT_TRUE(playing(plain, plain->squashOut));
            break;
        case Start::Stand: {
            std::vector<int> expected = before;
            expected.push_back(c.act == STANDUP_LEFT ? plain->standLeft : plain->standRight);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(playingClips(plain), expected);
            break;
        }
        case Start::Nothing:
            EXPECT_EQ(playingClips(plain), before);
            break;
        }
        if (c.start == Start::Stand || c.start == Start::Nothing) {
            continue;
        }
        ASSERT_TRUE(isTreeClip(plain, clip));
        const auto [owner, fresh] = clipOwners.emplace(clip, name);
        EXPECT_TRUE(fresh) << "the clip of " << owner->second;

        Timeline* timeline = plain->animation->getTimeline(clip);
        run(plain, timeline->length + BaseStateView::kSquashTime + 2 * kStep);
        // The sadness in the air is the one clip that reports nothing (the hero does nothing after a sadness).
        const bool silentEnd = c.act == FAIL && c.environment == AIR;
        if (timeline->loopType == TIMELINE_REPLAY || silentEnd) {
            EXPECT_TRUE(finished.empty());
            EXPECT_EQ(playing(plain, clip), !silentEnd);
        } else {
            EXPECT_EQ(finished, std::vector<Act>{c.answer});
        }
        if (c.start == Start::ThenIdle) {
            EXPECT_TRUE(playing(plain, groundRest));
        }
    }
}

// The acts with a chance in them: both outcomes over a few seeds, and only those.
TEST_F(HeroRealTreeTest, PlainChanceActsPickOneOfTheirOutcomes) {
    std::set<int> wtfClips, wtfSounds, rollSounds;
    bool squashed = false, glanced = false, airSound = false, airQuiet = false;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        game_random::seed(seed);
        Plain* plain = newPlain();
        env.sounds->played.clear();
        // Startled: either at once, or after the squash.
        EXPECT_EQ(plain->doAction(WTF, GROUND), IDLE);
        if (playing(plain, plain->squashIn)) {
            squashed = true;
            runOutOfSquash(plain);
        } else {
            glanced = true;
        }
        const int clip = treeClipPlaying(plain);
        EXPECT_TRUE(isTreeClip(plain, clip));
        wtfClips.insert(clip);
        ASSERT_EQ(env.sounds->played.size(), 1u);
        EXPECT_TRUE(soundOfKind(env.sounds->played[0], "Gob_idle")) << soundName(env.sounds->played[0]);
        wtfSounds.insert(env.sounds->played[0]);

        // Resting in the air: a flying sound half the time.
        env.sounds->played.clear();
        EXPECT_EQ(plain->doAction(IDLE, AIR), IDLE);
        EXPECT_TRUE(isTreeClip(plain, treeClipPlaying(plain)));
        (env.sounds->played.empty() ? airQuiet : airSound) = true;
        for (int s : env.sounds->played) {
            EXPECT_TRUE(soundOfKind(s, "Gob_fly")) << soundName(s);
        }

        // Rolling: one of the rolling sounds, the clip after the squash.
        env.sounds->played.clear();
        EXPECT_EQ(plain->doAction(ROLL, GROUND), ROLL);
        EXPECT_TRUE(playing(plain, plain->squashIn));
        ASSERT_EQ(env.sounds->played.size(), 1u);
        EXPECT_TRUE(soundOfKind(env.sounds->played[0], "Gob_rolls")) << soundName(env.sounds->played[0]);
        rollSounds.insert(env.sounds->played[0]);
    }
    EXPECT_TRUE(squashed && glanced);
    EXPECT_EQ(wtfClips.size(), 2u);
    EXPECT_EQ(wtfSounds.size(), 2u);
    EXPECT_TRUE(airSound && airQuiet);
    EXPECT_GT(rollSounds.size(), 1u);
}

// Three cheers in turn, each its own clip and its own happy sound; the third one repeats after that.
TEST_F(HeroRealTreeTest, PlainExcitesWithThreeClipsTheLastOneRepeating) {
    Plain* plain = newPlain();
    std::vector<int> clips, sounds;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        env.sounds->played.clear();
        EXPECT_EQ(plain->doAction(EXCITE, GROUND), EXCITE);
        runOutOfSquash(plain);
        clips.push_back(treeClipPlaying(plain));
        EXPECT_TRUE(isTreeClip(plain, clips.back()));
        ASSERT_EQ(env.sounds->played.size(), 1u);
        sounds.push_back(env.sounds->played[0]);
        EXPECT_TRUE(soundOfKind(sounds.back(), "Gob_happy_star")) << soundName(sounds.back());
    }
    EXPECT_EQ(std::set<int>(clips.begin(), clips.begin() + 3).size(), 3u);
    EXPECT_EQ(std::set<int>(sounds.begin(), sounds.begin() + 3).size(), 3u);
    EXPECT_EQ(clips[3], clips[2]);
    EXPECT_EQ(sounds[3], sounds[2]);
    // A new hero starts counting again.
    Plain* next = newPlain();
    next->doAction(EXCITE, GROUND);
    runOutOfSquash(next);
    EXPECT_EQ(treeClipPlaying(next), clips[0]);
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
