/*
 * Holds a table of small per-level behaviours and turns the one matching a pack and level into an
 * invisible element that plays it. addLevelScript looks the entry up and wraps its start and frame
 * functions in two closures sharing one flag; the first update tests the entry's needs, and later
 * updates run the frame function until it finishes the trigger. The scripts see the level through
 * LevelScriptHost alone, which GameScriptHost answers from weak references to the scene and the
 * HUD and from the game state. The sums of the two timed locks live outside the triggers, in one
 * process-wide Timers object that the hook at the end resets.
 */
#include "game/screens/game/LevelScripts.h"

#include "game/elements/abilities/AbilityController.h"
#include "game/elements/tutorial/TutorialFinger.h"
#include "game/screens/game/GameHud.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/GameState.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/ProcessHooks.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <utility>

LogicTrigger* LogicTrigger::create(std::shared_ptr<LevelScriptHost> host, Start start, Script script) {
    if (!host) {
        return nullptr;
    }
    // The host is tested before anything is allocated, so the null return leaves nothing to
    // release. From here the trigger shares ownership of the host, and update can dereference it
    // without a test.
    LogicTrigger* trigger = kaAlloc<LogicTrigger>();
    trigger->init();
    trigger->host = std::move(host);
    trigger->start = std::move(start);
    trigger->script = std::move(script);
    // Invisible and untouchable: it only runs its script.
    trigger->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    return autorelease(trigger);
}

// On the first update the start steps and the script both run, in that order, so the script can
// rely on what the start steps left behind.
void LogicTrigger::update(float dt) {
    BaseElement::update(dt);
    // A script may drop the last hold on its host's owners; keep this element for the call.
    KaKeepAlive alive(this);
    if (start) {
        // The function is moved out and the member cleared before the call, so the start steps run
        // once even if they lead back into update. A moved-from std::function is in an unspecified
        // state, hence the explicit nullptr.
        Start once = std::move(start);
        start = nullptr;
        once(*host);
    }
    // Tested after the start steps and on each update, because a finished trigger stays in its
    // parent until the parent drops it and may be updated before then.
    if (!finished() && script) {
        script(*this, *host, dt);
    }
}

namespace levelscripts {

// Returned by reference: the scripts add to the sums in place, and the reset hook assigns a fresh
// object over them.
Timers& timers() {
    static Timers all;
    return all;
}

namespace {

using Start = LogicTrigger::Start;

// What a script points at: it runs only on a level that has it.
struct Needs {
    // The defaults ask for nothing, so a plain Needs is met by any level; each constant below sets
    // the one field it cares about.
    int abilities = 0;
    bool hero = false;
    bool candy = false;

    // A centre counts as present when both coordinates are at least 0, which rules out the (-1,
    // -1) a host gives for a missing object. With one ability in the level kFirstAbility is met (1
    // >= 1) and kSecondAbility is not (1 >= 2 fails).
    bool metBy(LevelScriptHost& host) const {
        const auto present = [](const Vector& centre) { return centre.x >= 0 && centre.y >= 0; };
        return host.abilityCount() >= abilities && (!hero || present(host.heroCentre())) &&
               (!candy || present(host.candyCentre()));
    }
};

constexpr Needs kHero{.hero = true};
constexpr Needs kCandy{.candy = true};
constexpr Needs kFirstAbility{.abilities = 1};
constexpr Needs kSecondAbility{.abilities = 2};

// One row of the table. A null start means there is nothing to set up, and the wrapper in
// addLevelScript tests both functions before calling them.
struct Entry {
    int pack;
    int level;
    Needs needs;
    Start start;
    LogicTrigger::Script frame;
};

// The borders are outside: with left 170 a point at x = 170 fails and one at 170.5 passes. Top is
// the smaller y, so y grows downwards here.
bool inBox(const Vector& p, float left, float top, float right, float bottom) {
    return p.x > left && p.x < right && p.y > top && p.y < bottom;
}

// A timed lock: scene and HUD take touches again once the process-wide timer passes kLongestTouchLock, so the
// player is never kept waiting by a finger that only shows the way.
LogicTrigger::Script unlockAfterLongestLock(float Timers::*timer) {
    // The member pointer tells which sum this level uses, so two levels share the code but not the
    // time. The sum is fetched again each frame instead of being held in the closure.
    return [timer](LogicTrigger& self, LevelScriptHost& host, float dt) {
        float& sum = timers().*timer;
        sum += dt;
        // Strictly greater: a sum of exactly 1.0 holds the lock for one more frame. A level left
        // at 0.6 and entered again is unlocked after a little over 0.4 s. The sum goes back to 0
        // on firing, so the next visit gets the full lock.
        if (sum > kLongestTouchLock) {
            sum = 0;
            host.setSceneTouchable(true);
            host.setHudTouchable(true);
            self.finish();
        }
    };
}

// After a restart, while no ability was tried, the first ability button gets a finger (once).
void fingerAfterRestart(LogicTrigger& self, LevelScriptHost& host) {
    if (host.restartCount() >= 1 && !host.abilityActivated() && !self.marker) {
        self.marker = true;
        host.fingerOnAbility(0, 0, true);
    }
}

const std::vector<Entry>& entries() {
    // Built on first use and never changed afterwards, so the Entry pointers handed out by
    // entryOf, and captured by the running closures, stay valid for the life of the process.
    static const std::vector<Entry> all = {
        {0, 0, kHero,
         [](LevelScriptHost& host) {
             // The scene ignores touches until the hero has come down to y = 520, where the frame
             // function gives them back. The kHero need matters here: without a hero the centre
             // stays at (-1, -1) and the lock would never be lifted.
             host.setSceneTouchable(false);
             host.disableHintButton();
         },
         [](LogicTrigger& self, LevelScriptHost& host, float) {
             if (host.heroCentre().y >= 520) {
                 host.setSceneTouchable(true);
                 self.finish();
             }
         }},
        {0, 2, kFirstAbility,
         [](LevelScriptHost& host) {
             // The darkness comes at once and the finger a second later, the latter when the next
             // ability is still free.
             host.highlightAbilities(0);
             if (host.nextAbilityFree()) {
                 host.fingerOnAbility(0, 1.0f, true);
             }
         },
         [](LogicTrigger& self, LevelScriptHost& host, float) {
             if (host.abilityEnded()) {
                 self.finish();
                 host.restartEffect(2.0f);
             }
         }},
        {0, 3, kFirstAbility, nullptr,
         [](LogicTrigger& self, LevelScriptHost& host, float) {
             // Each flag tells whether some dynamic body has its centre in a 20 by 20 window,
             // around (180, 270) for boxA and (286, 360) for boxB. A body at (180, 270) sets boxA;
             // all bodies are looked at, so either flag can come from a different one.
             bool boxA = false;
             bool boxB = false;
             for (const Vector& c : host.dynamicBodyCentres()) {
                 boxA = boxA || inBox(c, 170, 260, 190, 280);
                 boxB = boxB || inBox(c, 276, 350, 296, 370);
             }
             const Vector hero = host.heroCentre();
             // The finger waits until both windows are empty and the hero is at x 265 or more and
             // y 280 or less. The marker then keeps this step from repeating.
             if (!boxA && !boxB && hero.x >= 265 && hero.y <= 280 && !self.marker) {
                 // A finger already on the HUD, such as the one the restart branch below puts up,
                 // would make fingerOnAbility do nothing, so it has to go first.
                 host.removeHudFinger();
                 // The player's touches must not take this finger away before the ability is tried.
                 host.fingerOnAbility(0, 1.0f, false);
                 self.marker = true;
             }
             // Here the marker means that the untouchable finger was asked for. Since touches do
             // not remove that finger, the script takes it away itself once an ability has ended.
             if (self.marker && host.abilityEnded()) {
                 self.finish();
                 host.removeHudFinger();
             }
             // This leaves the marker alone, so that the positional finger above can still come.
             // The request is therefore repeated each frame, and the HUD's one-finger rule keeps
             // it from piling up.
             if (host.restartCount() >= 1 && !host.abilityActivated() && !self.marker) {
                 host.fingerOnAbility(0, 0, true);
             }
         }},
        {0, 4, kFirstAbility, nullptr,
         [](LogicTrigger& self, LevelScriptHost& host, float) {
             if (host.heroCentre().y <= 260) {
                 // The point is in half design pixels, so (60, 80) lies at (120, 160) in the units
                 // of heroCentre.
                 host.tapFingerAt(60, 80);
                 self.finish();
             }
             // Still reached in the frame that finishes the script, since finish just sets a flag
             // and does not leave the function.
             fingerAfterRestart(self, host);
         }},
        {1, 0, kFirstAbility,
         [](LevelScriptHost& host) {
             host.highlightAbilities(1.2f);
             host.fingerOnAbility(0, 1.0f, true);
             host.setSceneTouchable(false);
             host.setHudTouchable(false);
         },
         unlockAfterLongestLock(&Timers::pack1Level0)},
        {1, 3, kCandy, nullptr,
         [](LogicTrigger& self, LevelScriptHost& host, float) {
             const Vector candy = host.candyCentre();
             if (!self.marker) {
                 if (candy.x >= 0 && candy.x <= 270 && candy.y >= 0 && candy.y <= 200) {
                     // Halving turns the candy's design pixels into the half pixels tapFingerAt
                     // takes: a candy at (200, 120) gets its finger at (100, 60).
                     host.tapFingerAt(candy.x * 0.5f, candy.y * 0.5f);
                     self.marker = true;
                 }
             } else if (candy.y >= 200) {
                 // Reached from the frame after the finger was asked for, once the candy is at y
                 // 200 or lower on the screen. A candy at exactly y = 200 meets both tests, so its
                 // finger is sent away on the following frame.
                 host.dismissSceneFingers();
                 self.finish();
             }
         }},
        {1, 12, kSecondAbility, nullptr,
         [](LogicTrigger& self, LevelScriptHost& host, float) {
             const Vector hero = host.heroCentre();
             if (hero.x <= 390 && hero.y <= 590) {
                 // Index 1 is the second button. The script finishes whether or not the finger was
                 // shown, so the hero's arrival in this area is judged once.
                 if (host.nextAbilityFree()) {
                     host.fingerOnAbility(1, 0, true);
                 }
                 self.finish();
             }
         }},
        {2, 0, kFirstAbility, nullptr,
         [](LogicTrigger& self, LevelScriptHost& host, float) {
             host.highlightAbilities(0);
             host.fingerOnAbility(0, 0, true);
             self.finish();
         }},
        {3, 0, kFirstAbility,
         [](LevelScriptHost& host) {
             host.highlightAbilities(kLongestTouchLock);
             host.fingerOnAbility(0, kLongestTouchLock, true);
             host.setSceneTouchable(false);
             host.setHudTouchable(false);
         },
         unlockAfterLongestLock(&Timers::pack3Level0)},
        {4, 0, kFirstAbility, nullptr,
         [](LogicTrigger& self, LevelScriptHost& host, float) {
             if (!self.marker) {
                 host.highlightAbilities(0);
                 host.fingerOnAbility(0, 0, true);
                 self.marker = true;
             }
             const Vector hero = host.heroCentre();
             const Vector candy = host.candyCentre();
             // Straight-line distance between the two centres. Offsets of 42 and 56 give exactly
             // 70, which still counts as near.
             if (std::hypot(hero.x - candy.x, hero.y - candy.y) <= 70) {
                 if (host.abilityActive()) {
                     host.fingerOnAbility(0, 1.0f, true);
                 }
                 self.finish();
             }
         }},
    };
    return all;
}

const Entry* entryOf(int pack, int level) {
    for (const Entry& e : entries()) {
        if (e.pack == pack && e.level == level) {
            return &e;
        }
    }
    return nullptr;
}

Vector centreOf(const SingleBodyObject* object) {
    // The centre of mass, converted from physics units to design pixels. A missing object or one
    // without a body gives (-1, -1), the value metBy treats as absent.
    return object && object->body ? toDesign(object->body->GetWorldCenter()) : Vector(-1, -1);
}

// Changes the one touch bit and keeps the other flags. A null element is accepted because the
// host's weak references may have expired.
void setTouchable(BaseElement* element, bool touchable) {
    if (!element) {
        return;
    }
    if (touchable) {
        element->touchFlags |= TOUCH_FLAG_TOUCHABLE;
    } else {
        element->touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    }
}

// Answers the scripts from the running game. The scene or the HUD may be gone by the time a script
// asks, so each use tests its reference first: queries then give -1 centres, 0, false or an empty
// list, and commands do nothing.
class GameScriptHost : public LevelScriptHost {
public:
    GameScriptHost(GameScene* s, GameHud* h) : scene(s), hud(h) {}

    Vector heroCentre() override { return scene ? centreOf(scene->objects.firstHero()) : Vector(-1, -1); }
    Vector candyCentre() override { return scene ? centreOf(scene->objects.firstCandy()) : Vector(-1, -1); }
    std::vector<Vector> dynamicBodyCentres() override {
        std::vector<Vector> centres;
        for (b2Body* b = scene && scene->world ? scene->world->GetBodyList() : nullptr; b; b = b->GetNext()) {
            if (b->GetType() == b2_dynamicBody) {
                centres.push_back(toDesign(b->GetWorldCenter()));
            }
        }
        return centres;
    }
    int restartCount() override { return GameState::instance()->restartCount; }
    bool abilityActivated() override { return GameState::instance()->abilityUsed; }
    bool abilityEnded() override {
        const AbilityController* c = controller();
        return c && std::any_of(c->descriptors.begin(), c->descriptors.end(), [](const auto& d) { return d->used; });
    }
    bool abilityActive() override {
        const AbilityController* c = controller();
        return c && c->hasActiveAbility();
    }
    int abilityCount() override {
        const AbilityController* c = controller();
        return c ? static_cast<int>(c->descriptors.size()) : 0;
    }
    bool nextAbilityFree() override {
        const AbilityController* c = controller();
        // With nothing started the last index is -1 and the first ability is looked at. With two
        // abilities, a last index of 0 checks descriptor 1, while a last index of 1 gives 2, which
        // is past the end and answers false.
        const auto next = static_cast<std::size_t>((c ? c->lastActivatedIndex : -1) + 1);
        return c && next < c->descriptors.size() && !c->descriptors[next]->used;
    }

    void setSceneTouchable(bool touchable) override { setTouchable(scene, touchable); }
    void setHudTouchable(bool touchable) override { setTouchable(hud, touchable); }
    void disableHintButton() override {
        if (hud) {
            hud->setHintAvailable(false);
        }
    }
    void highlightAbilities(float delay) override {
        if (hud) {
            hud->highlightAbilities(delay);
        }
    }
    void fingerOnAbility(int index, float delay, bool touchable) override {
        // Null when the HUD is gone or adds no finger; there is then nothing to set the touch flag
        // on.
        TutorialFinger* finger = hud ? hud->addFingerToAbility(index, delay) : nullptr;
        if (finger) {
            finger->touchEnabled = touchable;
        }
    }
    void removeHudFinger() override {
        if (hud) {
            hud->removeFinger();
        }
    }
    void tapFingerAt(float x, float y) override {
        if (!scene) {
            return;
        }
        // One finger at a time: a level's own finger still showing keeps its place.
        for (const auto& finger : scene->objects.tutorialFingers) {
            if (finger.get() && !finger->markedForRemoval) {
                return;
            }
        }
        scene->addTutorialFinger(TutorialFinger::TAP, x, y, 0, 0);
    }
    void dismissSceneFingers() override {
        if (scene) {
            // One full width left of the origin and one full height down: for a FULLSCREEN of 640
            // by 960 this is (-640, 960).
            const Vector far(-FULLSCREEN.x, FULLSCREEN.y);
            scene->processTouchDown(far.x, far.y, 0);
            scene->processTouchUp(far.x, far.y, 0);
        }
    }
    void restartEffect(float delay) override {
        if (hud) {
            hud->addRestartFX(delay);
        }
    }

private:
    const AbilityController* controller() const {
        // The cast yields null for an empty reference as well as for another type, and the queries
        // above read that as a level without abilities.
        return scene ? dynamic_cast<const AbilityController*>(scene->abilities.get()) : nullptr;
    }
    utility::weak<GameScene> scene;
    utility::weak<GameHud> hud;
};

} // namespace

std::shared_ptr<LevelScriptHost> gameHost(GameScene* scene, GameHud* hud) {
    return std::make_shared<GameScriptHost>(scene, hud);
}

// Tells that the table has a row, not that the level meets its needs: (0, 2) is true and (0, 1) is
// false.
bool hasScript(int pack, int level) {
    return entryOf(pack, level) != nullptr;
}

LogicTrigger* addLevelScript(BaseElement* layer, const std::shared_ptr<LevelScriptHost>& host, int pack, int level) {
    const Entry* entry = entryOf(pack, level);
    if (!entry || !layer || !host) {
        return nullptr;
    }
    // Judged at the first frame, once the level stands; a level without what the script points at gets no darkness,
    // no finger and no lock.
    auto fits = std::make_shared<bool>(false);
    // The flag is shared because both closures outlive this function. The start closure sets it
    // and the frame closure reads it later in the same update, so a level that does not fit
    // finishes at once.
    Start start = [entry, fits](LevelScriptHost& h) {
        *fits = entry->needs.metBy(h);
        if (*fits && entry->start) {
            entry->start(h);
        }
    };
    LogicTrigger::Script frame = [entry, fits](LogicTrigger& self, LevelScriptHost& h, float dt) {
        if (!*fits) {
            self.finish();
        } else if (entry->frame) {
            entry->frame(self, h, dt);
        }
    };
    LogicTrigger* trigger = LogicTrigger::create(host, std::move(start), std::move(frame));
    if (!trigger) {
        return nullptr;
    }
    // The trigger arrives autoreleased, so the layer is what keeps it; the returned pointer
    // carries no ownership.
    layer->addChild(trigger);
    return trigger;
}

} // namespace levelscripts

PROCESS_HOOK_RESET(ProcessHook::TutorialTimers, [] { levelscripts::timers() = levelscripts::Timers(); })
