/*
 * Runs one level from an empty world to its teardown: it steps the physics, carries out removals,
 * passes on wins, losses and stars, and draws the frame. initScene puts a new world in place
 * without deleting an earlier one, so deinitScene has to come between two calls. What must go
 * during a step is queued in removalSet and bodiesFreedInStep, and gameStep empties both once
 * Box2D has returned. update chooses how many steps a frame gets and whether they are live or
 * replayed; a dt of zero holds play.
 */
#include "game/world/scene/GameScene.h"

#include "game/world/geometry/WorldScale.h"
#include "game/world/level/LevelHash.h"
#include "game/world/replay/ScenePlayback.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/CheesyPath.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/DebugDraw.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/scene/MovableBodyObject.h"
#include "game/world/scene/WaterDrawer.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ManagerStandIns.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/AnimationsPool.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/FramebufferTexture2D.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The stencil values a frame's marking passes take from: above those the static polygons' passes write (4 and 8).
constexpr int kFirstStencilMark = 16;

GameStateListener* gameStateListener = nullptr;
SceneRopeBatchDrawer ropeBatchDrawer = nullptr;

// Null is accepted, so optional elements such as the boss or the background need no test at the
// call.
template <class T>
void drawIfVisible(T* element) {
    if (element && element->visible) {
        element->draw();
    }
}

template <class T>
void drawAllVisible(KaArray<T>* list) {
    if (list) {
        for (T* element : *list) {
            drawIfVisible(element);
        }
    }
}

template <class T>
void drawAllVisible(const std::vector<utility::shared<T>>& list) {
    for (const auto& element : list) {
        drawIfVisible(element.get());
    }
}

// Runs the draws of one texture as one batch.
template <class Draw>
void batched(Draw draw) {
    startBatchSingleTextureDrawing();
    draw();
    finishBatchSingleTextureDrawing();
}

void savePreferences() {
    if (Preferences* prefs = Preferences::instance) {
        prefs->savePreferences();
    }
}

KaString* key(const char* text) {
    return KaString::createWithUtf8(text);
}

} // namespace

bool GameScene::sceneSettingUp = false;

void GameStateListener::install(GameStateListener* listener) {
    gameStateListener = listener;
}

GameStateListener* GameStateListener::installed() {
    return gameStateListener;
}

// Kept for the whole process rather than per scene; with null installed, drawSceneRopes draws
// nothing.
void installSceneRopeBatchDrawer(SceneRopeBatchDrawer drawer) {
    ropeBatchDrawer = drawer;
}

void drawSceneRopes() {
    if (ropeBatchDrawer) {
        ropeBatchDrawer();
    }
}

PROCESS_HOOK_RESET(ProcessHook::RopeBatchDrawer, [] { ropeBatchDrawer = nullptr; })

namespace {
ScenePolygonBatchDrawer polygonBatchDrawer = nullptr;
} // namespace

void installScenePolygonBatchDrawer(ScenePolygonBatchDrawer drawer) {
    polygonBatchDrawer = drawer;
}

GameScene* GameScene::create() {
    return autorelease(kaAlloc<GameScene>()->init());
}

KaString* GameScene::countLevelHash(XMLNode* root) {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::countLevelHash(root);
}

GameScene* GameScene::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setSize(ScreenSizeMgr::SCREEN);
    touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    initScene();
    return this;
}

void GameScene::dealloc() {
    // The level is torn down first, while the camera, the HUD and the base element still exist.
    deinitScene();
    DestructionListener::instance().removeDelegate(this);
    releaseAndNull(levelDocument);
    releaseAndNull(levelHash);
    releaseAndNull(camera);
    releaseAndNull(hud);
    BaseElement::dealloc();
}

void GameScene::initScene() {
    frameCounter = 0;
    dt = kStep;
    sceneSettingUp = true;
    // A replay still running is stopped before the fields it uses are reset below.
    if (currentPower == 1) {
        input.finger(0).lastPosition = Vector(NAN, NAN);
        stopReplay();
    }
    currentPower = 0;
    replayStopFrame = 0;
    replayPaused = false;
    timers.reset();
    tutorialFingersShown = true;
    input.reset();
    replayMode = false;
    restarting = false;
    levelFinished = false;

    world = new b2World(b2Vec2(0, 10));
    world->SetContinuousPhysics(true);
    world->SetAllowSleeping(false);
    // The contact and destruction listeners are shared instances, so delegates left from an
    // earlier level are dropped before this scene registers itself.
    ContactListener::instance().resetDelegates();
    world->SetContactListener(&ContactListener::instance());
    DestructionListener::instance().removeAllDelegates();
    DestructionListener::instance().addDelegate(this);
    world->SetDestructionListener(&DestructionListener::instance());

    // The old drawer holds a pointer to the previous world, so it is replaced along with it.
    delete debugDraw;
    debugDraw = new DebugDraw(kPixelsPerMetre, world);
    world->SetDebugDraw(debugDraw);

    objects.makeLists();
    removalSet.clear();

    cheesyPath = CheesyPath::create();
    // The scene holds its own reference besides the one from the child list; deinitScene gives up
    // both.
    retain(cheesyPath);
    addChild(cheesyPath);

    retainInto(camera, GameCamera::createWithSpeedandType(1000, 0));
}

void GameScene::deinitScene() {
    // Abilities are cleared while the level's objects and the world still exist.
    if (abilities) {
        abilities->clear();
        abilities.reset();
    }
    LoopSoundHelper::instance().clear();
    dropRecorders();
    releaseAndNull(curtains);
    releaseAndNull(currentHint);

    releaseAndNull(cheesyPath);
    releaseAndNull(fingerTraceSystem);
    objects.releaseAll();
    releaseAndNull(waterTarget);
    releaseAndNull(waterDrawer);

    if (background) {
        ScreenSizeMgr::detach(background);
        background = nullptr;
    }
    // These three are plain pointers without a reference of their own, so they are set to null and
    // not released.
    soundGenerator = nullptr;
    backEffects = nullptr;
    frontEffects = nullptr;
    removeAllChildren();
    // Cleared only after the children are gone, because letting them go may still schedule
    // entries.
    removalSet.clear();
    // The world takes them with it.
    bodiesFreedInStep.clear();
    if (world) {
        // Objects still kept by someone else outlive the world: they must not reach their bodies after it.
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            if (SingleBodyObject* object = SingleBodyObject::objectOf(body)) {
                object->forgetB2Body();
            }
        }
        world->SetContactListener(nullptr);
        world->SetDestructionListener(nullptr);
        forgetPendingSensorChanges(world);
        delete world;
        world = nullptr;
    }
    delete debugDraw;
    debugDraw = nullptr;

    if (KaF::Application* app = KaF::Application::existingInstance(); app && app->soundManager) {
        app->soundManager->stopAllEffects();
    }
    input.forgetPositions();
    hittestAreas.clear();
    cheesyPathActive = false;
}

void GameScene::box2dStep() {
    world->Step(dt, kVelocityIterations, kPositionIterations);
    // Has to follow Step, so that the changes put off until then meet a world that is no longer
    // stepping.
    applyPendingSensorChanges(world);
}

bool GameScene::handleJointDestruction(b2Joint*) {
    return false;
}

// Measures real time with the steady clock, one reading per update, until the sample is complete.
// The verdict goes into COMMON_OPTIMIZE_WATER, which startWaterRefraction reads to leave the
// effect out. The PROCEED key is set with it and ends the measuring for later levels too.
void GameScene::sampleWaterTiming() {
    Preferences* prefs = Preferences::instance;
    if (!objects.water || !prefs || waterSample.complete() ||
        prefs->getBooleanForKey(key("COMMON_WATER_OPTIMIZATION_PROCEED"))) {
        return;
    }
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (waterSample.addReading(now)) {
        prefs->setBooleanForKey(waterSample.slowerThan(dt), key("COMMON_OPTIMIZE_WATER"), false);
        prefs->setBooleanForKey(true, key("COMMON_WATER_OPTIMIZATION_PROCEED"), false);
    }
}

void GameScene::update(float frameDelta) {
    sampleWaterTiming();
    const float step = dt;
    // With the step at 0.0167 the limit is 0.02672 s: a frame of 0.020 s gets one step and one of
    // 0.030 s gets two. A frame of 0.1 s also gets two, so very slow frames slow play down instead
    // of piling up steps.
    const int steps = static_cast<double>(frameDelta) > static_cast<double>(step) * 1.6 ? 2 : 1;
    for (int i = 0; i < steps; ++i) {
        for (BaseElement* overlay : {static_cast<BaseElement*>(curtains), static_cast<BaseElement*>(currentHint)}) {
            if (overlay) {
                // Curtains and hint advance by kStep and not by dt, so they keep moving while play
                // is held at dt zero.
                overlay->update(kStep);
            }
        }
        // Tested again on each turn, since the first step may itself have set dt to zero; the
        // second turn then moves only the overlays.
        if (dt <= 0) {
            continue;
        }
        // A swipe hint being traced lets play run up to the step the swipe cut at.
        if (replayStopFrame >= 1 && replayStopFrame == frameCounter) {
            replayPaused = true;
            dt = 0;
            continue;
        }
        if (timers.step(dt)) {
            KaF::Application::bannerEvent(BannerController::LevelPlayedFifteenSeconds);
        }
        ++frameCounter;
        --playback->tapHintCountdown;
        if (replayMode) {
            replayStep(dt);
        } else {
            gameStep(dt);
        }
        // The waves move with play: per step taken, and not while a hint replay holds play.
        if (waterDrawer) {
            waterDrawer->time += frameDelta;
        }
    }
    sceneSettingUp = false;
}

// The order matters. Physics runs first, then queued bodies and objects leave, so the element tree
// updates without what the step removed. The recorders come last and see the finished step.
void GameScene::gameStep(float stepDt) {
    box2dStep();
    destroyBodiesFreedInStep();
    removeScheduledObjects();
    BaseElement::update(stepDt);
    if (abilities) {
        abilities->update(stepDt);
    }
    if (fingerTraceSystem) {
        fingerTraceSystem->update(stepDt);
    }
    toRecorders([](LwRecorder& r) { r.update(); });
}

void GameScene::removeScheduledObjects() {
    while (!removalSet.empty()) {
        std::vector<SingleBodyObject*> batch;
        // Swapping leaves removalSet empty, so an object scheduled while this batch is worked
        // lands in the next turn of the loop. The method returns only when a turn has scheduled
        // nothing more.
        batch.swap(removalSet);
        // Kept alive while the batch is worked: removing one may release another.
        for (SingleBodyObject* object : batch) {
            retain(object);
        }
        for (SingleBodyObject* object : batch) {
            objects.forget(object);
            toRecorders([object](LwRecorder& r) { r.removeFromJournal(object); });
            // An object may sit under another parent, or none, and only a direct child can be
            // taken out here.
            if (object->parent == this) {
                removeChild(object);
            }
        }
        for (SingleBodyObject* object : batch) {
            release(object);
        }
    }
}

void GameScene::destroyAfterStep(b2Body* body) {
    // A body must be queued once only, as destroying the same b2Body twice would touch freed
    // memory.
    if (body && std::find(bodiesFreedInStep.begin(), bodiesFreedInStep.end(), body) == bodiesFreedInStep.end()) {
        bodiesFreedInStep.push_back(body);
    }
}

void GameScene::destroyBodiesFreedInStep() {
    // Box2D refuses to destroy bodies while the world is locked. The queue is left as it is, so a
    // later call can still work through it.
    if (!world || world->IsLocked()) {
        return;
    }
    std::vector<b2Body*> bodies;
    bodies.swap(bodiesFreedInStep);
    for (b2Body* body : bodies) {
        world->DestroyBody(body);
    }
}

void GameScene::scheduleRemoveGameObject(SingleBodyObject* object) {
    if (object) {
        if (std::find(removalSet.begin(), removalSet.end(), object) == removalSet.end()) {
            removalSet.push_back(object);
        }
    }
}

void GameScene::unscheduleRemoveGameObject(SingleBodyObject* object) {
    // std::remove keeps the order of the remaining entries, which the removals rely on.
    removalSet.erase(std::remove(removalSet.begin(), removalSet.end(), object), removalSet.end());
}

void GameScene::detachRopes(SingleBodyObject* object, bool destroy) {
    b2Body* body = object ? object->getB2Body() : nullptr;
    if (!body) {
        return;
    }
    for (SceneRope* rope : objects.liveRopes()) {
        // The cut is tried on each live rope whatever destroy says, because it stands first in the
        // condition; destroy only decides whether a rope that was cut also goes.
        if (rope->cutWithBodyDestroyed(body) && destroy) {
            rope->destroy();
        }
    }
}

// Areas of other types are passed over, and the first matching area that holds the point settles
// it.
bool GameScene::testPointAgainstArea(const Vector& point, HittestAreaType type) {
    for (const auto& [areaType, area] : hittestAreas) {
        if (areaType == type && area->contains(point)) {
            return true;
        }
    }
    return false;
}

void GameScene::onCandyAte(SingleBodyObject*) {
    KaF::Application::bannerEvent(BannerController::CandyEaten);
    if (objects.boss) {
        objects.boss->transitionTo(4);
    }
    if (delegate) {
        delegate->onGamePreWon();
    }
    // Abilities end as soon as the candy is eaten, before onGameWon is called.
    finishAbilities();
}

void GameScene::finishAbilities() {
    if (abilities) {
        abilities->onLevelFinished();
    }
}

void GameScene::onGameWon() {
    levelFinished = true;
    savePreferences();
    // Only the main recorder gets true, and only on a win; on a loss both get false. The recorders
    // stop before the listener hears of the result.
    if (mainRecorder) {
        mainRecorder->stopRecording(true);
    }
    if (secondRecorder) {
        secondRecorder->stopRecording(false);
    }
    if (gameStateListener) {
        gameStateListener->onWin();
    }
}

void GameScene::onGameLost() {
    levelFinished = true;
    savePreferences();
    toRecorders([](LwRecorder& r) { r.stopRecording(false); });
    if (gameStateListener) {
        gameStateListener->onLose();
    }
}

void GameScene::onStarCollected(bool, bool byHero) {
    // The first hero reacts only to stars it did not collect itself, but the listener hears of
    // each star.
    if (!byHero) {
        if (SceneHero* hero = objects.firstHero()) {
            hero->excite(false);
        }
    }
    if (gameStateListener) {
        gameStateListener->onStarCollected();
    }
}

void GameScene::onCandyEat() {
    if (replayMode) {
        playback->dropTouchEvents();
    }
}

void GameScene::drawHint() {
    if (!currentHint || !currentHint->visible || !camera || !hintDrawingEnabled) {
        return;
    }
    // The hint is drawn from outside draw(), where the camera's matrix is not in place, so it is
    // pushed and taken off again here.
    camera->applyCameraTransformation();
    currentHint->draw();
    camera->cancelCameraTransformation();
}

void GameScene::addRope(SceneRope* rope) {
    if (!rope) {
        return;
    }
    // The list, the recorders and the batch know the rope before addChild makes it part of the
    // tree.
    objects.ropes.emplace_back(rope);
    registerRecordables(rope);
    rope->addToBatchDrawing();
    addChild(rope);
}

void buildCandyRibbon(const std::vector<CandyTrailPoint>& trail, std::vector<Vector>& vertices,
                      std::vector<RGBAColor>& colors) {
    const size_t n = trail.size();
    // With five points there are four segments and so 96 vertices and 96 colours. The two lists
    // must grow by the same amount, as they are drawn index by index.
    if (n <= 4) {
        return;
    }
    const RGBAColor orange(247.0f / 255, 148.0f / 255, 29.0f / 255, 0.12f);
    auto mix = [](const RGBAColor& a, const RGBAColor& b, float u) {
        return RGBAColor(a.r * (1 - u) + b.r * u, a.g * (1 - u) + b.g * u, a.b * (1 - u) + b.b * u,
                         a.a * (1 - u) + b.a * u);
    };
    // Zero at the start, so the ribbon opens from a single point. Afterwards each segment starts
    // with the normal the last one ended on, which closes the gaps at bends.
    Vector previousNormal;
    for (size_t k = 0; k + 1 < n; ++k) {
        // k stops at n - 2, so t never reaches 1: five points give 0, 0.25, 0.5 and 0.75, with
        // half widths h of 10, 12.5, 15 and 17.5.
        const float t = static_cast<float>(k) / static_cast<float>(n - 1);
        const float h = 10 * (1 - t) + 20 * t;
        const Vector p(trail[k].x, trail[k].y);
        const Vector q(trail[k + 1].x, trail[k + 1].y);
        const Vector d = q - p;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        // The segment turned by a right angle and stretched to h: d (3, 4) has length 5, and with
        // h 10 the normal is (8, -6). Two equal points would divide by zero, so they give a zero
        // normal and the ribbon narrows to a point there.
        const Vector normal = length > 0 ? Vector(d.y, -d.x) * (h / length) : Vector();
        const Vector sPlus = p + previousNormal, sMinus = p - previousNormal;
        const Vector soPlus = p + previousNormal * 1.5f, soMinus = p - previousNormal * 1.5f;
        const Vector ePlus = q + normal, eMinus = q - normal;
        const Vector eoPlus = q + normal * 1.5f, eoMinus = q - normal * 1.5f;
        // Four bands lie side by side, two triangles each: outer and inner on the plus side, then
        // inner and outer on the minus side. The outer edge is at 1.5 times the normal, and p and
        // q run along the middle.
        vertices.insert(vertices.end(),
                        {soPlus, eoPlus, sPlus, eoPlus, sPlus,  ePlus,  sPlus,  ePlus,   p,      ePlus,   p,      q, p,
                         q,      sMinus, q,     sMinus, eMinus, sMinus, eMinus, soMinus, eMinus, soMinus, eoMinus});
        const RGBAColor colour =
            t < 0.5f ? mix(RGBAColor(1, 0, 0, 0), orange, 2 * t) : mix(orange, RGBAColor(1, 1, 1, 0.25f), 2 * t - 1);
        colors.insert(colors.end(), 24, colour);
        previousNormal = normal;
    }
}

void GameScene::drawCandyTrails() {
    std::vector<Vector> vertices;
    std::vector<RGBAColor> colors;
    for (SceneCandy* candy : *objects.candies) {
        if (!candy || !candy->visible) {
            continue;
        }
        // The test looks at the candy alone, so its trail vanishes with it even if part of the
        // ribbon is still inside. The left and top edges have a margin of 300 plus the screen
        // offset, the right and bottom edges none: in a level 640 wide, x 640 is already out.
        if (candy->x < -300 - SCREEN_OFFSET.x || candy->x >= levelSize.x || candy->y < -300 - SCREEN_OFFSET.y ||
            candy->y >= levelSize.y) {
            continue;
        }
        if (const std::vector<CandyTrailPoint>* trail = candy->trailPoints()) {
            buildCandyRibbon(*trail, vertices, colors);
        }
    }
    if (vertices.empty()) {
        return;
    }
    // The trails of all candies share one draw call in blending mode 2; mode 1 is put back for the
    // candies drawn next.
    applyBlendingMode(2);
    drawColoredPolygonWOBorder(vertices.data(), colors.data(), static_cast<int>(vertices.size()), 0);
    applyBlendingMode(1);
}

void GameScene::nativeActivate() {
    if (waterDrawer) {
        waterDrawer->nativeActivate();
    }
}

// True means that rendering has already been redirected, so the caller must end the frame with
// finishWaterRefraction. With false nothing was redirected and the level is drawn directly.
bool GameScene::startWaterRefraction() {
    Preferences* prefs = Preferences::instance;
    if (!objects.water || !updateable || (prefs && prefs->getBooleanForKey(key("COMMON_OPTIMIZE_WATER")))) {
        return false;
    }
    if (!waterTarget) {
        FramebufferTexture2D* target = FramebufferTexture2D::allocAndAutorelease();
        retainInto(waterTarget, target->initFullScreen());
        retainInto(waterDrawer, WaterDrawer::allocAndAutorelease()->init());
    }
    // The target is kept even when it is incomplete, so later frames take this exit without making
    // it again.
    if (!waterTarget || !waterTarget->complete || !waterDrawer) {
        return false;
    }
    waterTarget->startRenderingToTexture(true);
    return true;
}

void GameScene::finishWaterRefraction() {
    waterTarget->finishRenderingToTexture();
    // The offscreen picture already contains the camera's transformation, so it is drawn without
    // it. The camera is applied again at the end because draw() still has level elements to draw
    // and its own cancel to match.
    camera->cancelCameraTransformation();
    flushHeldTexturedQuads();
    // The picture replaces what is on the screen, so blending is off for this one draw.
    glDisable(GL_BLEND);
    waterDrawer->draw(waterTarget, objects.water->level);
    glEnable(GL_BLEND);
    camera->applyCameraTransformation();
}

void GameScene::draw() {
    // The frame under a level is opaque: the root's clear, then the background.
    OpaqueTargetScope opaque;
    // Comes before the clear, because glClear works on the framebuffer bound at that moment and
    // the stencil needed is the one this frame draws into.
    const bool refraction = startWaterRefraction();
    flushHeldTexturedQuads();
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    ClearedStencilScope stencilMarks(kFirstStencilMark);
    // Drawn before the camera is applied, so the background does not follow its position or zoom.
    drawIfVisible(background);
    camera->applyCameraTransformation();

    drawIfVisible(backEffects);
    // Water and grabs are split into layers to enclose other objects: water layer 0 lies behind
    // the level and layer 1 in front of it, while grab layers 0 and 1 go under the ropes and 2 and
    // 3 over them.
    if (objects.water) {
        objects.water->drawLayer(0);
    }
    batched([&] {
        for (SceneGrab* grab : *objects.grabs) {
            if (grab) {
                grab->drawLayer(0);
            }
        }
    });
    if (polygonBatchDrawer) {
        polygonBatchDrawer(this);
    }
    drawAllVisible(objects.staticPolygons);
    for (const auto& teleport : objects.teleports) {
        drawIfVisible(teleport.get());
    }
    drawAllVisible(objects.flows);
    drawAllVisible(objects.surfaceObjects);
    batched([&] {
        for (MovableBodyObject* pin : *objects.pins) {
            if (pin) {
                pin->drawPath();
            }
        }
        for (CollectibleItem* star : *objects.stars) {
            if (star) {
                star->drawPath();
            }
        }
    });
    batched([&] {
        for (SceneGrab* grab : *objects.grabs) {
            if (grab) {
                grab->drawLayer(1);
            }
        }
    });
    drawSceneRopes();
    for (int layer = 2; layer <= 3; ++layer) {
        batched([&] {
            for (SceneGrab* grab : *objects.grabs) {
                if (grab) {
                    grab->drawLayer(layer);
                }
            }
        });
    }
    drawAllVisible(objects.modifiableTerrains);
    batched([&] { drawAllVisible(objects.dynamicPolygons); });
    drawAllVisible(objects.pins);

    if (cheesyPathActive && cheesyPath) {
        if (SceneHero* hero = objects.firstHero(); hero && hero->body) {
            cheesyPath->start = toDesign(hero->body->GetPosition());
        }
        if (SceneCandy* candy = objects.firstCandy()) {
            // A dead candy switches the path off in the flag itself, so it stays off in later
            // frames until something sets it again. Without a hero body the start keeps its last
            // value.
            cheesyPathActive = candy->kind != GameBody::DeadCandy;
            if (cheesyPathActive && candy->body) {
                cheesyPath->end = toDesign(candy->body->GetPosition());
                cheesyPath->draw();
            }
        }
    }
    drawAllVisible(objects.heroes);
    drawIfVisible(objects.boss);
    drawCandyTrails();
    drawAllVisible(objects.candies);
    batched([&] { drawAllVisible(objects.circleSquareTriggers); });
    drawAllVisible(objects.bubbles);
    drawAllVisible(objects.triggers);
    batched([&] { drawAllVisible(objects.pumps); });
    drawAllVisible(objects.stars);
    // Power 1 is the hint replay, which shows hints of its own, so the tutorial fingers are left
    // out.
    if (tutorialFingersShown && currentPower != 1) {
        batched([&] {
            for (const auto& finger : objects.tutorialFingers) {
                drawIfVisible(finger.get());
            }
        });
    }
    if (objects.water) {
        objects.water->drawLayer(1);
    }
    // What was drawn so far is distorted by the water; finger traces and curtains come after it
    // and stay sharp.
    if (refraction) {
        finishWaterRefraction();
    }
    drawIfVisible(fingerTraceSystem);
    drawIfVisible(curtains);
    camera->cancelCameraTransformation();
    // Front effects are drawn after the camera is cancelled, so they stand in screen coordinates
    // above the level.
    drawIfVisible(frontEffects);
}

PROCESS_HOOK_RESET(ProcessHook::GameStateListener, [] { GameStateListener::install(nullptr); })
PROCESS_HOOK_RESET(ProcessHook::SceneSettingUp, [] { GameScene::sceneSettingUp = false; })
