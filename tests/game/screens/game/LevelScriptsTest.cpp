// The levels' own scripts over a stand-in level: what each (pack, level) shows and locks, frame by frame, in the
// situations that change it; the timed locks keep their sum across attempts.

#include "game/screens/game/LevelScripts.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/ProcessHooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the level looks like to a script at one frame.
struct Situation {
    // The defaults describe a quiet level: the hero standing low, no restart, two abilities and
    // none used. The y axis grows downwards, so 820 is low and the 400 used further down is higher
    // up.
    Vector hero{320, 820};
    Vector candy{320, 300};
    std::vector<Vector> bodies;
    int restarts = 0;
    bool activated = false;
    bool ended = false;
    bool active = false;
    bool nextFree = true;
    int abilities = 2;
    // The player's touch took the HUD's finger away.
    bool fingerGone = false;
};

// Both values are doubles, so formats must use %f forms even for whole numbers. A format with one
// placeholder leaves b unused, which printf allows, and text beyond 63 characters is cut off.
std::string fmt(const char* f, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, f, a, b);
    return text;
}

// Writes down what the scripts do; like the HUD, it puts no ability finger over one already shown.
class RecordingHost : public LevelScriptHost {
public:
    Situation now;
    // Acts are kept in the order they happen and compared as a whole list, so a missing, extra or
    // swapped call fails a case.
    std::vector<std::string> acts;
    bool hudFinger = false;

    Vector heroCentre() override { return now.hero; }
    Vector candyCentre() override { return now.candy; }
    std::vector<Vector> dynamicBodyCentres() override { return now.bodies; }
    int restartCount() override { return now.restarts; }
    bool abilityActivated() override { return now.activated; }
    bool abilityEnded() override { return now.ended; }
    bool abilityActive() override { return now.active; }
    bool nextAbilityFree() override { return now.nextFree; }
    int abilityCount() override { return now.abilities; }
    void setSceneTouchable(bool t) override { acts.push_back(t ? "scene on" : "scene off"); }
    void setHudTouchable(bool t) override { acts.push_back(t ? "hud on" : "hud off"); }
    void disableHintButton() override { acts.push_back("hint off"); }
    void highlightAbilities(float d) override { acts.push_back(fmt("dark %.1f", d)); }
    // While a finger is shown, a further request returns before anything is recorded. A script
    // that wants to replace a finger must therefore remove the old one first, which is why the
    // ledge cases expect "finger gone" before the new finger.
    void fingerOnAbility(int i, float d, bool touchable) override {
        if (hudFinger) {
            return;
        }
        hudFinger = true;
        acts.push_back(fmt("finger %.0f %.1f", i, d) + (touchable ? "" : " fixed"));
    }
    // The removal is recorded even when no finger is up, so "finger gone" can be the first act of
    // a case.
    void removeHudFinger() override {
        hudFinger = false;
        acts.push_back("finger gone");
    }
    void tapFingerAt(float x, float y) override { acts.push_back(fmt("tap %.0f %.0f", x, y)); }
    void dismissSceneFingers() override { acts.push_back("dismiss"); }
    void restartEffect(float d) override { acts.push_back(fmt("restart fx %.1f", d)); }
};

class LevelScriptsTest : public ::testing::Test {
protected:
    void SetUp() override { resetProcessHooks(); }
    void TearDown() override {
        // The scripts are children of the layer, so they are taken off before the fixture gives up
        // its own reference to it. The pool is cleared after that, to let go of what is still
        // waiting there.
        layer->removeAllChildren();
        release(layer);
        KaAutoReleasePool::instance()->clearPool(true);
        resetProcessHooks();
    }

    // The level's script on a fresh layer; null when the level has none.
    LogicTrigger* start(int pack, int level) { return levelscripts::addLevelScript(layer, host, pack, level); }
    // The situation has to be in place before update(), because the script asks the host for it
    // during that call. A finger taken away by the player's touch is cleared without an act, as
    // the script did not do it, and the host will then accept a new one.
    void frame(LogicTrigger* trigger, const Situation& s, float dt) {
        host->now = s;
        if (s.fingerGone) {
            host->hudFinger = false;
        }
        trigger->update(dt);
    }

    BaseElement* layer = kaAlloc<BaseElement>()->init();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. Each situation
// starts from the defaults and states just what differs.
Situation with(void (*change)(Situation&)) {
    Situation s;
    change(s);
    return s;
}

TEST_F(LevelScriptsTest, EachLevelShowsWhatItsSituationCallsFor) {
    struct Case {
        const char* what;
        int pack, level;
        // The acts are those of all the frames together, while finished is read once, after the
        // last frame.
        std::vector<Situation> frames;
        std::vector<std::string> acts;
        bool finished;
    };
    const Situation plain;
    // A centre of (-1, -1) stands for a hero the level does not have; noCandy below uses the same
    // mark for the candy.
    const Situation noHero = with([](Situation& s) { s.hero = Vector(-1, -1); });
    const Situation heroUp = with([](Situation& s) { s.hero = Vector(320, 400); });
    const Situation ended = with([](Situation& s) { s.ended = true; });
    const Situation restarted = with([](Situation& s) { s.restarts = 1; });
    const Situation restartedTried = with([](Situation& s) {
        s.restarts = 1;
        s.activated = true;
    });
    const Situation onLedge = with([](Situation& s) { s.hero = Vector(270, 270); });
    const Situation onLedgeBoxA = with([](Situation& s) {
        s.hero = Vector(270, 270);
        s.bodies = {Vector(180, 270)};
    });
    // The first body lies out of the way and the second is the one that blocks, so a script that
    // looked at the first body alone would fail this case.
    const Situation onLedgeBoxB = with([](Situation& s) {
        s.hero = Vector(270, 270);
        s.bodies = {Vector(100, 100), Vector(286, 360)};
    });
    const Situation onLedgeEnded = with([](Situation& s) {
        s.hero = Vector(270, 270);
        s.ended = true;
    });
    const Situation heroHigh = with([](Situation& s) { s.hero = Vector(100, 260); });
    const Situation heroHighRestarted = with([](Situation& s) {
        s.hero = Vector(100, 200);
        s.restarts = 2;
    });
    const Situation candyHigh = with([](Situation& s) { s.candy = Vector(100, 150); });
    const Situation candyRight = with([](Situation& s) { s.candy = Vector(300, 150); });
    const Situation candyDown = with([](Situation& s) { s.candy = Vector(100, 240); });
    const Situation nearCorner = with([](Situation& s) { s.hero = Vector(390, 590); });
    const Situation nearCornerUsed = with([](Situation& s) {
        s.hero = Vector(390, 590);
        s.nextFree = false;
    });
    // The hero is 70 below the candy here, against 520 in the plain situation. The finger is
    // marked as gone so that the host does not refuse the second one this case expects.
    const Situation heroAtCandy = with([](Situation& s) {
        s.hero = Vector(320, 370);
        s.active = true;
        s.fingerGone = true;
    });
    const Situation heroAtCandyIdle = with([](Situation& s) {
        s.hero = Vector(320, 370);
        s.fingerGone = true;
    });
    const Situation noAbility = with([](Situation& s) { s.nextFree = false; });
    const Situation noButtons = with([](Situation& s) { s.abilities = 0; });
    // The hero is near the corner, where a finger would normally appear, but this level points at
    // ability 1, the second one. With a single ability there is nothing at that index.
    const Situation oneButton = with([](Situation& s) {
        s.abilities = 1;
        s.hero = Vector(390, 590);
    });
    const Situation heroHighNoButtons = with([](Situation& s) {
        s.hero = Vector(100, 200);
        s.abilities = 0;
    });
    const Situation restartedNoButtons = with([](Situation& s) {
        s.restarts = 1;
        s.abilities = 0;
    });
    const Situation noCandy = with([](Situation& s) { s.candy = Vector(-1, -1); });

    // Rows that repeat a situation check that a script acts once and not on each frame: two frames
    // with the candy high give a single tap. Rows that lack a hero, candy or abilities expect no
    // acts and a script that is finished at once, so nothing stays locked.
    const Case cases[] = {
        {"first level: locked until the hero stands low", 0, 0, {plain}, {"scene off", "hint off", "scene on"}, true},
        {"first level: the hero still high", 0, 0, {heroUp}, {"scene off", "hint off"}, false},
        // A script runs only where its level has what it points at: no darkness, finger or lock otherwise.
        {"first level without a hero is not locked", 0, 0, {noHero, noHero}, {}, true},
        {"third level without abilities", 0, 2, {noButtons, noButtons}, {}, true},
        {"fourth level without abilities", 0, 3, {restartedNoButtons}, {}, true},
        {"fifth level without abilities", 0, 4, {heroHighNoButtons}, {}, true},
        {"second pack without abilities: no lock", 1, 0, {noButtons}, {}, true},
        {"second pack, fourth level without a candy", 1, 3, {noCandy}, {}, true},
        {"second pack, thirteenth level with one ability", 1, 12, {oneButton}, {}, true},
        {"third pack without abilities", 2, 0, {noButtons}, {}, true},
        {"fourth pack without abilities: no lock", 3, 0, {noButtons}, {}, true},
        {"fifth pack without abilities", 4, 0, {noButtons}, {}, true},
        {"third level: darkness and a finger", 0, 2, {plain, plain}, {"dark 0.0", "finger 0 1.0"}, false},
        {"third level: no ability left to offer", 0, 2, {noAbility}, {"dark 0.0"}, false},
        {"third level: an ability ended", 0, 2, {plain, ended}, {"dark 0.0", "finger 0 1.0", "restart fx 2.0"}, true},
        {"fourth level: hero on the ledge, boxes clear",
         0,
         3,
         {onLedge, onLedge},
         {"finger gone", "finger 0 1.0 fixed"},
         false},
        {"fourth level: a body in the first box", 0, 3, {onLedgeBoxA}, {}, false},
        {"fourth level: a body in the second box", 0, 3, {onLedgeBoxB}, {}, false},
        {"fourth level: the ability used after the finger",
         0,
         3,
         {onLedge, onLedgeEnded},
         {"finger gone", "finger 0 1.0 fixed", "finger gone"},
         true},
        {"fourth level: first attempt, no finger", 0, 3, {plain, plain}, {}, false},
        {"fourth level: after a restart the finger shows", 0, 3, {restarted, restarted}, {"finger 0 0.0"}, false},
        {"fourth level: after a restart, ability tried", 0, 3, {restartedTried}, {}, false},
        {"fourth level: the restart finger gives way to the ledge's",
         0,
         3,
         {restarted, onLedge},
         {"finger 0 0.0", "finger gone", "finger 0 1.0 fixed"},
         false},
        {"fifth level: hero below the mark", 0, 4, {plain}, {}, false},
        {"fifth level: hero at the mark", 0, 4, {heroHigh}, {"tap 60 80"}, true},
        {"fifth level: restarted, hero high", 0, 4, {heroHighRestarted}, {"tap 60 80", "finger 0 0.0"}, true},
        {"fifth level: after a restart, no ability tried", 0, 4, {restarted, restarted}, {"finger 0 0.0"}, false},
        {"fifth level: after a restart, ability tried", 0, 4, {restartedTried}, {}, false},
        {"second pack: locked for a moment",
         1,
         0,
         {plain},
         {"dark 1.2", "finger 0 1.0", "scene off", "hud off"},
         false},
        {"second pack, fourth level: the candy high", 1, 3, {candyHigh, candyHigh}, {"tap 50 75"}, false},
        {"second pack, fourth level: the candy right", 1, 3, {candyRight}, {}, false},
        {"second pack, fourth level: the candy falls", 1, 3, {candyHigh, candyDown}, {"tap 50 75", "dismiss"}, true},
        {"second pack, thirteenth level: far", 1, 12, {plain}, {}, false},
        {"second pack, thirteenth level: near", 1, 12, {nearCorner}, {"finger 1 0.0"}, true},
        {"second pack, thirteenth level: no hero", 1, 12, {noHero}, {"finger 1 0.0"}, true},
        {"second pack, thirteenth level: ability used", 1, 12, {nearCornerUsed}, {}, true},
        {"third pack: at once", 2, 0, {plain}, {"dark 0.0", "finger 0 0.0"}, true},
        {"fourth pack: locked", 3, 0, {plain}, {"dark 1.0", "finger 0 1.0", "scene off", "hud off"}, false},
        {"fifth pack: first frame", 4, 0, {plain, plain}, {"dark 0.0", "finger 0 0.0"}, false},
        {"fifth pack: hero at the candy, ability on",
         4,
         0,
         {plain, heroAtCandy},
         {"dark 0.0", "finger 0 0.0", "finger 0 1.0"},
         true},
        {"fifth pack: hero at the candy, no ability on",
         4,
         0,
         {plain, heroAtCandyIdle},
         {"dark 0.0", "finger 0 0.0"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One host serves all rows, so the acts and the finger of the row before have to be
        // cleared, or they would be counted against this one.
        host->acts.clear();
        host->hudFinger = false;
        LogicTrigger* trigger = start(c.pack, c.level);
        ASSERT_NE(trigger, nullptr);
        // Nothing happens before the first frame: the HUD is reset after the level is built.
        EXPECT_TRUE(host->acts.empty());
        for (const Situation& s : c.frames) {
            // A frame lasts a sixtieth of a second, so one or two of them are far too short for
            // the timed locks to run out. That is why the rows of the second and fourth packs end
            // locked and unfinished.
            frame(trigger, s, 1.0f / 60);
        }
        EXPECT_EQ(host->acts, c.acts);
        EXPECT_EQ(trigger->finished(), c.finished);
        layer->removeAllChildren();
    }
}

TEST_F(LevelScriptsTest, LevelsWithoutAScriptGetNone) {
    // Besides levels inside the scripted packs, this covers a pack past them and negative numbers,
    // which must give no script either.
    for (auto [pack, level] : {std::pair{0, 1}, {0, 5}, {1, 1}, {1, 2}, {2, 1}, {5, 0}, {-1, -1}}) {
        EXPECT_FALSE(levelscripts::hasScript(pack, level)) << pack << "," << level;
        EXPECT_EQ(start(pack, level), nullptr);
    }
    EXPECT_EQ(layer->childrenCount(), 0);
}

// The two timed locks free the level once their sum passes the limit; a level left early starts again from the
// sum it reached.
TEST_F(LevelScriptsTest, TimedLocksKeepTheirSumAcrossAttempts) {
    struct Case {
        int pack;
        // In both cases before and after add up to 1 second. Adding justShort instead gives 0.95,
        // which must still be locked: 0.6 + 0.35 for pack 1 and 0.75 + 0.2 for pack 3.
        float before, after, justShort;
    };
    for (const Case& c : {Case{1, 0.6f, 0.4f, 0.35f}, Case{3, 0.75f, 0.25f, 0.2f}}) {
        SCOPED_TRACE(c.pack);
        LogicTrigger* first = start(c.pack, 0);
        // Turns the time into steps of 0.05 seconds: 0.6 gives 12 frames and 0.75 gives 15. Adding
        // 0.5 before the cast rounds to the nearest whole number, so a product that falls slightly
        // short does not lose a frame.
        const int frames = static_cast<int>(c.before * 20 + 0.5f);
        for (int i = 0; i < frames; ++i) {
            frame(first, Situation(), 0.05f);
        }
        EXPECT_FALSE(first->finished());
        // Leaving the level early is played by taking the script off the layer. The sum is held in
        // timers(), outside the script, so the next one can go on from it.
        layer->removeAllChildren();
        host->acts.clear();
        LogicTrigger* again = start(c.pack, 0);
        frame(again, Situation(), c.justShort);
        EXPECT_FALSE(again->finished());
        // The step is 0.06 in both cases, which brings the sum from 0.95 to 1.01. The extra
        // hundredth keeps float rounding from leaving it just under the limit.
        frame(again, Situation(), c.after - c.justShort + 0.01f);
        EXPECT_TRUE(again->finished());
        EXPECT_EQ(host->acts.back(), "hud on");
        // The sum starts from nothing once it has fired.
        EXPECT_FLOAT_EQ(c.pack == 1 ? levelscripts::timers().pack1Level0 : levelscripts::timers().pack3Level0, 0);
        layer->removeAllChildren();
    }
}

// While the candy rests, no script keeps touches from the scene or the HUD past the longest lock: a player who taps
// at once must not find the level dead for seconds.
TEST_F(LevelScriptsTest, NoScriptLocksTouchesPastAMomentWhileTheLevelRests) {
    for (int pack = 0; pack < 5; ++pack) {
        for (int level = 0; level < 22; ++level) {
            if (!levelscripts::hasScript(pack, level)) {
                continue;
            }
            SCOPED_TRACE(fmt("pack %.0f level %.0f", pack, level));
            // Nothing may pass from one level to the next: neither process state, nor recorded
            // acts, nor a finger that would make the host refuse a new one.
            resetProcessHooks();
            host->acts.clear();
            host->hudFinger = false;
            LogicTrigger* trigger = start(pack, level);
            // Touches count as allowed until the script says otherwise, since the host records
            // changes and not a starting state.
            bool scene = true;
            bool hud = true;
            float lockedFor = 0;
            // Runs for at most 300 frames, or 5 seconds. A script may still be waiting for its
            // situation by then; what matters is that it does not hold touches meanwhile.
            for (int i = 0; i < 5 * 60 && !trigger->finished(); ++i) {
                frame(trigger, Situation(), 1.0f / 60);
                for (const std::string& act : host->acts) {
                    // The acts are replayed in order, so when one frame locks and unlocks, as on
                    // the first level, the later act decides. Acts about anything else leave both
                    // flags as they are.
                    scene = act == "scene on" ? true : act == "scene off" ? false : scene;
                    hud = act == "hud on" ? true : act == "hud off" ? false : hud;
                }
                host->acts.clear();
                // Measures one unbroken stretch: a frame with either the scene or the HUD locked
                // adds to it, and a frame with both free sets it back to zero.
                lockedFor = scene && hud ? 0 : lockedFor + 1.0f / 60;
                // One frame of slack is allowed, because a script can release its lock only when a
                // frame comes, which may be just after the limit.
                ASSERT_LE(lockedFor, levelscripts::kLongestTouchLock + 1.0f / 60);
            }
            // The loop also stops when the script finishes, so this catches one that ends without
            // giving the touches back.
            EXPECT_TRUE(scene && hud);
            layer->removeAllChildren();
        }
    }
}

} // namespace
