// The scene's replays: the two recorders of a level build, what they are told of each step and gesture, and the
// hint replay, which plays the main recorder's journal back through the scene's own touch handlers and stops at
// each recorded tap or swipe until the player answers the hint shown there.

#include "game/world/replay/ScenePlayback.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/LevelObjectFactory.h"
#include "game/world/scene/MovableBodyObject.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int kHintSound = 320;
// Also the radius of the swipe hint that carries a single point and an angle; only the swipe with
// a path of points takes the larger radius below.
constexpr float kTapHintRadius = 70;
constexpr float kSwipePathHintRadius = 200;

// Copies only the fields the journal really holds. An absent field stays an empty optional, so a
// recorded zero, such as a body at rest with vx 0, differs from a value that was not recorded.
BodyState bodyStateOf(const RecordLw::PhysicalState& state) {
    BodyState body;
    auto take = [](bool has, float value, std::optional<float>& into) {
        if (has) {
            into = value;
        }
    };
    take(state.has_x(), state.x(), body.x);
    take(state.has_y(), state.y(), body.y);
    take(state.has_angle(), state.angle(), body.angle);
    take(state.has_vx(), state.vx(), body.vx);
    take(state.has_vy(), state.vy(), body.vy);
    take(state.has_angular_velocity(), state.angular_velocity(), body.angularVelocity);
    return body;
}

GameBodyType collectorKindOf(int collector) {
    switch (collector) {
    case RecordLw::Event::HERO:
        return GameBody::Hero;
    case RecordLw::Event::CANDY:
        return GameBody::Candy;
    case RecordLw::Event::WALKING_CANDY:
        return GameBody::WalkingCandy;
    default:
        return 0x1;
    }
}

} // namespace

GameScene::GameScene() : playback(std::make_unique<ScenePlayback>()) {}

GameScene::~GameScene() = default;

// Both recorders start from the same level hash, or from an empty string when the level has none.
// The main one reads a journal only if the level's file name is known; hasHintJournal then tells
// whether it can be played.
void GameScene::makeRecorders() {
    const std::string hash = levelHash ? levelHash->getUtf8() : std::string();
    mainRecorder = std::make_unique<LwRecorder>(hash);
    secondRecorder = std::make_unique<LwRecorder>(hash);
    if (!levelFileName.empty()) {
        mainRecorder->readFile(KaNative::Paths::bundlePath(LwRecorder::journalPath(levelFileName, challengeType)));
    }
    // The second one records every play and is never read.
    secondRecorder->startRecording(LwRecorder::BY_OBJECT);
}

void GameScene::dropRecorders() {
    // Playback was loaded from the main recorder and asks its source for tracked objects, so it is
    // cleared before that recorder is destroyed.
    playback->clear();
    mainRecorder.reset();
    secondRecorder.reset();
}

void GameScene::registerRecordables(BaseElement* object) {
    // Objects of other kinds pass through here unharmed: the cast gives null and nothing is
    // registered. Replayed events and snapshots later find their objects by index through
    // trackedAt.
    if (auto* recordable = dynamic_cast<RecordableObject*>(object)) {
        toRecorders([&](LwRecorder& r) { r.addToJournal(recordable); });
    }
}

bool GameScene::hasHintJournal() const {
    return mainRecorder && mainRecorder->playable;
}

void GameScene::addPauseRatioTap(Vector screenPoint) {
    // Stores the tap as a share of the full screen. With FULLSCREEN.x 1000 and SCREEN_OFFSET.x 50,
    // a tap at x 200 becomes 0.25, and pauseRatioTapPoint turns it back as 0.25 * 1000 - 50 = 200.
    // A screen with no size yet gives 0 instead of a division by zero.
    const Vector fraction(FULLSCREEN.x > 0 ? (screenPoint.x + SCREEN_OFFSET.x) / FULLSCREEN.x : 0,
                          FULLSCREEN.y > 0 ? (screenPoint.y + SCREEN_OFFSET.y) / FULLSCREEN.y : 0);
    toRecorders([&](LwRecorder& r) { r.addPauseRatioTap(fraction); });
}

void GameScene::clickAbility(unsigned long id) {
    // While a replay runs, the player's own presses are dropped; only those that
    // processReplayEvent makes under syntheticTouch get through.
    if (!abilities || (replayMode && !input.syntheticTouch)) {
        return;
    }
    // The journal keeps the hero as the object the abilities belong to.
    RecordableObject* hero = objects.firstHero();
    const int ability = static_cast<int>(id);
    // Read before onClick below, so the journal entry is chosen by the state the press found: an
    // active ability makes it a deactivation, otherwise an activation.
    const bool ending = abilities->hasActiveAbility();
    toRecorders([&](LwRecorder& r) {
        if (ending) {
            r.addAbilityDeactivation(hero, ability);
        } else {
            r.addAbilityActivation(hero, ability);
        }
    });
    abilities->onClick(id);
}

void GameScene::addTutorialFinger(int type, float x, float y, float delay, float angle) {
    LevelObjectFactory* factory = LevelObjectFactory::installed();
    BaseElement* finger = factory ? factory->createTutorialFinger(this, type, x, y, delay, angle) : nullptr;
    if (finger) {
        objects.tutorialFingers.emplace_back(finger);
        addChild(finger);
    }
}

// Power 1 is the hint replay. Choosing it loads the journal and puts the scene in replay mode;
// choosing another while it is current stops the replay first.
void GameScene::switchToPowers(int power) {
    if (currentPower == 1 && power != 1) {
        input.finger(0).lastPosition = Vector(NAN, NAN);
        stopReplay();
    }
    // Must come after stopReplay, which sets currentPower to 0 and would otherwise wipe the new
    // choice.
    currentPower = power;
    if (power != 0 && Preferences::instance) {
        Preferences::instance->setBooleanForKey(true, KaString::createWithAscii("PREFS_POWERUPS_USED"), false);
    }
    if (power != 1) {
        return;
    }
    if (!hasHintJournal()) {
        KaLog::warning("GameScene: no hint journal for this level; nothing to replay");
        // Falls back to no power, so that a later switch does not try to stop a replay that never
        // began.
        currentPower = 0;
        return;
    }
    replayMode = true;
    replayPaused = false;
    // Mode 1 means the closing hint is still to come; replayStep moves it to 2 when the recorded
    // touches run out.
    hintMode = 1;
    playback->load(*mainRecorder);
    if (curtains) {
        curtains->close();
    }
}

// Undoes what the replay and a frozen hint changed: the finger trace is shown again, time runs at
// kStep, and the queued events and the current hint are dropped. The delegate is told last, when
// the scene is already out of replay mode.
void GameScene::stopReplay() {
    input.forgetPositions();
    if (fingerTraceSystem) {
        fingerTraceSystem->visible = true;
    }
    replayMode = false;
    replayPaused = false;
    replayStopFrame = 0;
    currentPower = 0;
    dt = kStep;
    playback->clear();
    releaseAndNull(currentHint);
    if (curtains) {
        curtains->open();
    }
    if (delegate) {
        delegate->onHintReplayInterrupted();
    }
}

// Decides whether a touch answers the hint and, if so, lets the replay go on. On a miss it changes
// nothing, so a frozen scene stays frozen until a later touch succeeds.
bool GameScene::checkHintHit(int result, float x, float y) {
    if (!replayMode) {
        return false;
    }
    // Results between RELEASED and DOWN_INSIDE count as an answer, so the order of those
    // enumerators matters. After a hint raised by a ratio tap, a touch over the hero counts too,
    // even where the hint itself reports a miss.
    const bool answered = (result >= SceneHint::RELEASED && result <= SceneHint::DOWN_INSIDE) ||
                          (playback->tapOverHeroHint && isTapOverGobbo(Vector(x, y), Vector(x, y)));
    if (!answered) {
        return false;
    }
    dt = kStep;
    replayPaused = false;
    releaseAndNull(currentHint);
    if (fingerTraceSystem) {
        fingerTraceSystem->visible = true;
    }
    playback->tapOverHeroHint = false;
    return true;
}

// Returns true when the replay keeps the touch and the scene must not act on it. Synthetic touches
// are let through, since they are the replay's own input to the same handlers. Phase 0 is down, 1
// is move and any other value is up.
bool GameScene::takenByReplay(int phase, float x, float y) {
    if (input.syntheticTouch) {
        return false;
    }
    if (currentHint) {
        // The hint may go while it is told.
        SceneHint* hint = currentHint;
        retain(hint);
        const int result = phase == 0 ? hint->handleTouchDown(x, y)
                                      : (phase == 1 ? hint->handleTouchMove(x, y) : hint->handleTouchUp(x, y));
        release(hint);
        checkHintHit(result, x, y);
        // The touch is used up even if it missed the hint, so it can't also cut a rope or press
        // something beneath.
        return true;
    }
    return replayMode;
}

void GameScene::showHint(SceneHint* hint, bool freeze) {
    // Without a hint the scene is not frozen either: there would be nothing for the player to
    // answer, and the replay would stay paused.
    if (!hint) {
        return;
    }
    retainInto(currentHint, hint);
    // Not a child: the scene updates it and the HUD draws it over itself (drawHint).
    if (freeze) {
        // Freezing takes both: dt 0 holds back time, and replayPaused keeps replayStep from taking
        // events or stepping the game. checkHintHit and stopReplay set both back.
        dt = 0;
        replayPaused = true;
        if (fingerTraceSystem) {
            fingerTraceSystem->visible = false;
        }
        playSound(kHintSound);
    }
}

// Sends a recorded touch through the ordinary handlers as finger 0. They take screen points, so
// the level point is converted with the camera as it stands now, while syntheticLevel keeps the
// exact level point beside it. Any type other than down or move is treated as up.
void GameScene::feedSyntheticTouch(int type, Vector level) {
    const Vector screen = camera->levelToScreen(level);
    const bool before = input.syntheticTouch;
    const Vector beforeLevel = input.syntheticLevel;
    input.syntheticTouch = true;
    input.syntheticLevel = level;
    if (type == RecordLw::Event::TOUCH_DOWN) {
        processTouchDown(screen.x, screen.y, 0);
    } else if (type == RecordLw::Event::TOUCH_MOVE) {
        processTouchMove(screen.x, screen.y, 0);
    } else {
        processTouchUp(screen.x, screen.y, 0);
    }
    // Puts back the earlier values rather than clearing them, so a call made inside another
    // synthetic touch leaves the outer one intact.
    input.syntheticTouch = before;
    input.syntheticLevel = beforeLevel;
}

Vector GameScene::pauseRatioTapPoint(const RecordLw::Event& event) const {
    // A press of an ability button is journaled as this tap and the press in the same step: the hint goes on the
    // pressed button where the HUD shows it now. The fraction of the screen the journal keeps finds the button only
    // in a window of the recording's shape, since the HUD keeps its buttons at the window's corner.
    for (const RecordLw::Event& next : playback->events) {
        // The queue is in frame order, so no press of this step can follow a later frame. The
        // press is still queued here because the pass after the step leaves ability events in
        // place.
        if (next.frame() > event.frame()) {
            break;
        }
        const bool press = next.frame() == event.frame() && (next.type() == RecordLw::Event::ABILITY_ACTIVATION ||
                                                             next.type() == RecordLw::Event::ABILITY_DEACTIVATION);
        Vector centre;
        if (press && next.ability() >= 0 && abilityButtonCentre &&
            abilityButtonCentre(static_cast<unsigned long>(next.ability()), &centre)) {
            return centre;
        }
    }
    return Vector(event.x() * FULLSCREEN.x - SCREEN_OFFSET.x, event.y() * FULLSCREEN.y - SCREEN_OFFSET.y);
}

// Acts on one event taken from the queue. Touches, cuts, catches and ability presses work in both
// passes, but the events that raise hints do so only after the step; if one is taken late, in the
// pass before it, it is dropped without a hint.
void GameScene::processReplayEvent(const RecordLw::Event& event, bool afterStep) {
    LevelObjectFactory* factory = LevelObjectFactory::installed();
    auto makeHint = [&](int action, float radius, Vector at, float angle) {
        SceneHintRequest request;
        request.action = action;
        request.radius = radius;
        request.position = at;
        request.angle = angle;
        return factory ? factory->createHint(this, request) : nullptr;
    };
    auto tapHint = [&](Vector at) {
        const Vector last = playback->lastHintPoint;
        // A tap close to the previous hint, while its countdown still runs, raises no second hint,
        // so the player is not stopped twice for what is nearly the same tap. The false result
        // also keeps tapOverHeroHint from being set.
        if (playback->tapHintCountdown >= 1 &&
            std::hypot(at.x - last.x, at.y - last.y) < ScenePlayback::kTapHintDistance) {
            return false;
        }
        showHint(makeHint(SceneHint::TAP, kTapHintRadius, at, 0), true);
        playback->lastHintPoint = at;
        playback->tapHintCountdown = ScenePlayback::kTapHintSteps;
        return true;
    };
    const Vector point(event.x(), event.y());
    switch (event.type()) {
    case RecordLw::Event::TOUCH_DOWN:
    case RecordLw::Event::TOUCH_MOVE:
    case RecordLw::Event::TOUCH_UP:
        feedSyntheticTouch(event.type(), point);
        break;
    case RecordLw::Event::PAUSE_TAP:
        if (afterStep) {
            tapHint(point);
        }
        break;
    case RecordLw::Event::PAUSE_RATIO_TAP:
        if (afterStep && tapHint(pauseRatioTapPoint(event))) {
            playback->tapOverHeroHint = true;
        }
        break;
    case RecordLw::Event::PAUSE_SWIPE:
        if (afterStep) {
            showHint(makeHint(SceneHint::SWIPE, kTapHintRadius, point, event.angle()), true);
        }
        break;
    case RecordLw::Event::ROPE_CUT: {
        RecordableObject* object = playback->source ? playback->source->trackedAt(event.object_index()) : nullptr;
        // An index that finds no object, or one that is not a rope, makes the cast null and the
        // event is skipped. The cut is counted only if the rope reports that it was made.
        if (auto* rope = dynamic_cast<SceneRope*>(object); rope && rope->cutWithReplayData(point, event.segment())) {
            onRopeCut(1);
        }
        break;
    }
    case RecordLw::Event::STAR_CATCH: {
        RecordableObject* object = playback->source ? playback->source->trackedAt(event.object_index()) : nullptr;
        // The replayed physics may have caught the star already, so the flag is tested first and
        // set before onCollect; the star is then collected once, whichever comes first.
        if (auto* star = dynamic_cast<CollectibleItem*>(object); star && !star->collected) {
            star->collected = true;
            star->onCollect(collectorKindOf(event.collector()), true);
        }
        break;
    }
    case RecordLw::Event::TOUCH_SWIPE:
        if (afterStep && event.touches_size() > 0) {
            const RecordLw::TouchInfo& first = event.touches(0);
            const Vector start = camera->levelToScreen(Vector(first.x(), first.y()));
            if (event.touches_size() <= 2) {
                // One or two points are too few for a path, so the swipe is shown as a tap at its
                // start. Zeroing the countdown makes tapHint show it even right beside the last
                // hint.
                playback->tapHintCountdown = 0;
                tapHint(start);
                break;
            }
            SceneHintRequest request;
            request.action = SceneHint::SWIPE;
            request.radius = kSwipePathHintRadius;
            request.position = start;
            for (const RecordLw::TouchInfo& touch : event.touches()) {
                const Vector screen = camera->levelToScreen(Vector(touch.x(), touch.y()));
                // Each point keeps its recorded frame, so the path holds the timing of the swipe
                // as well as its shape.
                request.path.push_back({screen.x, screen.y, touch.frame()});
            }
            showHint(factory ? factory->createHint(this, request) : nullptr, true);
        }
        break;
    case RecordLw::Event::ABILITY_ACTIVATION:
    case RecordLw::Event::ABILITY_DEACTIVATION:
        // A negative number would become a huge id in the unsigned cast below.
        if (event.ability() >= 0) {
            const bool before = input.syntheticTouch;
            // Without this flag clickAbility would refuse the press, as replayMode is on.
            input.syntheticTouch = true;
            clickAbility(static_cast<unsigned long>(event.ability()));
            input.syntheticTouch = before;
        }
        break;
    default:
        // Reserved and unknown kinds do nothing.
        break;
    }
}

// One update of the replay: overdue events, then the game step and the snapshots for it, then the
// events of the frame just reached, and last the closing hint. While a hint holds the replay
// paused, none of these parts does anything.
void GameScene::replayStep(float stepDt) {
    auto applyEvents = [this](bool afterStep) {
        // The player's press of an ability button came between this step and the next, outside the update: it
        // waits for the next update's start, so that the world after this step is the one the player saw.
        auto waitsForNextStep = [](const RecordLw::Event& e) {
            return e.type() == RecordLw::Event::ABILITY_ACTIVATION || e.type() == RecordLw::Event::ABILITY_DEACTIVATION;
        };
        size_t next = 0;
        // An event that raises a freezing hint ends the loop at once; those behind it stay queued
        // until the hint is answered.
        while (next < playback->events.size() && !replayPaused) {
            const int frame = playback->events[next].frame();
            // With frameCounter at 40, the pass before the step takes events of frames 38 and 39
            // and stops at 40, while the pass after the step takes only events of exactly 40.
            if (afterStep ? frame != frameCounter : frame >= frameCounter) {
                break;
            }
            if (afterStep && waitsForNextStep(playback->events[next])) {
                ++next;
                continue;
            }
            // Taken out as a copy before it is acted on, since handling it may stop the replay and
            // clear the queue. The index is not advanced: the following event moves into this
            // place.
            const RecordLw::Event event = playback->takeEvent(next);
            processReplayEvent(event, afterStep);
            if (!replayMode) {
                return;
            }
        }
    };
    applyEvents(false);
    if (!replayMode) {
        return;
    }
    if (!replayPaused) {
        gameStep(stepDt);
        // Snapshots correct the simulated bodies towards the recorded ones, and only on their own
        // frame. At frame 30, a snapshot of 28 is discarded, one of 30 is applied and one of 35
        // waits.
        while (!playback->snapshots.empty() && playback->snapshots.front().frame() <= frameCounter) {
            const RecordLw::Snapshot snapshot = playback->snapshots.front();
            playback->snapshots.pop_front();
            if (snapshot.frame() != frameCounter || !playback->source) {
                continue;
            }
            for (const RecordLw::ObjectState& state : snapshot.objects()) {
                RecordableObject* object = playback->source->trackedAt(state.index());
                if (object && state.has_state()) {
                    object->applyObjectState(bodyStateOf(state.state()));
                }
            }
        }
    }
    applyEvents(true);
    // A hint the journal's last touch raised is answered first: the closing hint would take its place unanswerable.
    if (replayMode && hintMode == 1 && !replayPaused && !playback->hasTouchEvents()) {
        // Read before the synthetic release below, which goes through the touch handlers and may
        // change the finger's position.
        const Vector last = input.finger(0).lastPosition;
        // Lifts finger 0 in case the journal ended with it down. The screen corner is turned into
        // a level point because feedSyntheticTouch converts it back.
        feedSyntheticTouch(RecordLw::Event::TOUCH_UP, camera->screenToLevel(Vector(0, 0)));
        hintMode = 2;
        // NaN marks a finger with no known position; then there is no place to show the closing
        // hint and it is left out.
        if (!std::isnan(last.x) && !std::isnan(last.y)) {
            // Keeps the hint at least 100 from the left and top and 200 from the right and bottom.
            // On a screen 800 wide, x 750 becomes 600 and x 20 becomes 100.
            const Vector at(std::max(100.0f, std::min(last.x, ScreenSizeMgr::SCREEN.x - 200)),
                            std::max(100.0f, std::min(last.y, ScreenSizeMgr::SCREEN.y - 200)));
            SceneHintRequest request;
            request.action = SceneHint::PASSIVE;
            request.radius = -1;
            request.position = at;
            request.angle = -1;
            LevelObjectFactory* factory = LevelObjectFactory::installed();
            // Shown without freezing, so the world runs on behind it.
            showHint(factory ? factory->createHint(this, request) : nullptr, false);
        }
    }
}
