/*
 * Gathers what fingers and holes take from one terrain, in coordinates local to it, and turns it
 * into new collision, hit area and pictures. The input methods append to pending and set flags;
 * update applies finished results and then lets startTasks send the next task. A Combine task
 * grows the swept area of the strokes, a Cut task takes everything gathered out of shape.
 * startedTasks and receivedTasks are equal while no task is out, and a new one starts only then,
 * so a result always fits the shape it was worked out from. initWith makes the design, inbox and
 * render data the other methods rely on.
 */
#include "game/elements/terrain/ModifiableTerrain.h"

#include "game/elements/polygon/SceneDecorator.h"
#include "game/elements/terrain/TerrainRenderData.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// The ice fill texture of the catalogue.
constexpr int kIceFillTexture = 121;
// "icebreaker_1": the looping sound of a finger digging.
constexpr int kDigSound = 272;
constexpr float kDigSoundFade = 0.5f;

// Keeps the order, so each run of three points is still one triangle for the hit area.
std::vector<Vector> pixelTriangles(const std::vector<b2Vec2>& metres) {
    std::vector<Vector> pixels;
    pixels.reserve(metres.size());
    for (const b2Vec2& m : metres) {
        pixels.push_back(toDesign(m));
    }
    return pixels;
}

// The decor's border pieces, when its atlas is loaded.
BorderPieceStyle borderStyleOf(GameScene* scene) {
    GameSceneDecorator* decorator = sceneDecoratorOf(scene);
    const PolygonConfig config = decorator ? decorator->getPolygonConfig() : PolygonConfig{};
    ResourceProvider* provider = ResourceProvider::installed();
    BorderPieceStyle style{nullptr,         config.referenceQuad, config.flatFirst,
                           config.flatLast, config.steepFirst,    config.steepLast};
    // A negative borderAtlas means the decor has none, which is also the case guarded for when
    // there is no provider; the atlas then stays null.
    style.atlas = provider && config.borderAtlas >= 0 ? provider->getTextureResource(config.borderAtlas) : nullptr;
    return style;
}

} // namespace

ModifiableTerrain* ModifiableTerrain::alloc() {
    return kaAlloc<ModifiableTerrain>();
}

// The design is tested before it is released: it is null when initWith failed before setting it,
// and then there is no dig sound of this terrain to stop.
void ModifiableTerrain::dealloc() {
    // A running task keeps the inbox alive; its late result frees it.
    inbox.reset();
    if (SoundMgr* sounds = SoundMgr::current(); sounds && design) {
        sounds->stop(kDigSound, 1);
    }
    renderData.reset();
    releaseAndNull(design);
    SceneTerrain::dealloc();
}

KaDictionary* ModifiableTerrain::getDesignCopy() {
    return MasterGameDesign::designCopyFor("modifiable_terrain");
}

ModifiableTerrain* ModifiableTerrain::initWith(GameScene* s, Vector origin,
                                               const std::vector<std::vector<Vector>>& outlines) {
    if (!s || !SingleBodyObject::initWith(s, 0)) {
        return nullptr;
    }
    kind = GameBody::ModifiableTerrain;
    KaDictionary* copy = getDesignCopy();
    if (!copy) {
        KaLog::warning("ModifiableTerrain: the design document has no \"modifiable_terrain\"");
        return nullptr;
    }
    retainInto(design, copy);
    // The origin is stored as whole level units, cut toward zero: an x of 10.7 becomes "10", and
    // position() then gives 20. It must be written before rebuildBody, which reads it both for the
    // body and for the hit area.
    design::setText(design, "x", std::to_string(static_cast<int>(origin.x)).c_str());
    design::setText(design, "y", std::to_string(static_cast<int>(origin.y)).c_str());
    if (KaDictionary* tuning = MasterGameDesign::designCopyFor("modifiable_terrain_design")) {
        minAreaSquare = design::number(tuning, "minAreaSquare", terrain::kDefaultMinAreaSquare);
        fingerRadius = design::number(tuning, "fingerRadius", terrain::kDefaultFingerRadius);
    }
    // Zero is allowed and drops only pieces without area; NaN, infinity and negative values fall
    // back to the default. A negative value would switch off the area test in triangulateNode.
    if (!std::isfinite(minAreaSquare) || minAreaSquare < 0) {
        minAreaSquare = terrain::kDefaultMinAreaSquare;
    }
    if (!std::isfinite(fingerRadius) || fingerRadius <= 0 || fingerRadius > 500) {
        KaLog::warning("ModifiableTerrain: fingerRadius is out of range; %g is used",
                       static_cast<double>(terrain::kDefaultFingerRadius));
        fingerRadius = terrain::kDefaultFingerRadius;
    }
    // A bad outline is skipped on its own, so the terrain is still built from the others.
    terrain::Paths outlinePaths;
    for (const std::vector<Vector>& outline : outlines) {
        terrain::Path path;
        if (terrain::outlineToPath(outline, path)) {
            outlinePaths.push_back(std::move(path));
        } else {
            KaLog::warning("ModifiableTerrain: an outline of %zu points is not finite, too large or degenerate; "
                           "it is left out",
                           outline.size());
        }
    }
    if (const size_t points = terrain::vertexCount(outlinePaths); points > terrain::kMaxShapeVertices) {
        KaLog::warning("ModifiableTerrain: the outlines have %zu points, more than %zu; no terrain is built", points,
                       terrain::kMaxShapeVertices);
        return nullptr;
    }
    terrain::Shape built;
    terrain::ShapeRefusal refusal = terrain::ShapeRefusal::None;
    // An empty union is no refusal for buildShape, which returns true for it, so the reason is
    // filled in below to give the warning something to say.
    if (outlinePaths.empty() || !terrain::buildShape(outlinePaths, built, &refusal) || built.empty()) {
        if (refusal == terrain::ShapeRefusal::None) {
            refusal = terrain::ShapeRefusal::EmptyUnion;
        }
        KaLog::warning("ModifiableTerrain: no outline makes a polygon (%s); no terrain is built",
                       outlinePaths.empty() ? "no outline is usable" : terrain::describe(refusal));
        return nullptr;
    }
    // From here on shape holds the united paths, not the outlines as given: overlapping outlines
    // have already become one.
    shape = built.closedPaths();
    std::vector<b2Vec2> triangles;
    // The -1 turns off the area test, so even the smallest piece gets its triangles at the start.
    terrain::triangulateTree(built.tree, -1, triangles);
    inbox = std::make_shared<terrain::Inbox>();
    renderData = std::make_unique<ModifiableTerrainRenderData>(textureOfResource(kIceFillTexture));
    renderData->setData(getAllShapeContours(), triangles);
    renderData->setBorderPieces(borderStyleOf(s));
    // Silent until a finger digs.
    playSound(kDigSound, -1, 1);
    if (SoundMgr* sounds = SoundMgr::current()) {
        sounds->setVolume(kDigSound, 0);
    }
    rebuildBody(triangles);
    return this;
}

Vector ModifiableTerrain::position() const {
    // The design keeps the origin in level units, as bodies read it.
    return Vector(2 * design::number(design, "x", 0), 2 * design::number(design, "y", 0));
}

// Used at the start and after each cut that leaves triangles or nothing at all. The triangles are
// local metres; the hit area takes them as pixels and gets the position as its offset, so
// containsPoint can be asked with points that are not made local.
void ModifiableTerrain::rebuildBody(const std::vector<b2Vec2>& triangles) {
    destroyB2Body();
    if (triangles.empty()) {
        hitArea = HittestArea();
        return;
    }
    attachB2Body(createBodyFor(world, design, &triangles));
    hitArea = HittestArea::defineByTriangles(pixelTriangles(triangles), position());
}

// Unites the paths again to get a tree, since shape keeps a flat list without nesting. A contour
// stays when minAreaSquare squared is below a thousandth of its area in clip units: with 10, the
// area must exceed 100000. A dropped contour takes everything nested in it along. A refused union
// gives an empty list.
std::vector<std::vector<Vector>> ModifiableTerrain::getAllShapeContours() const {
    terrain::Shape current;
    if (!terrain::buildShape(shape, current)) {
        return {};
    }
    terrain::cleanUpNodeChildren(current.tree, static_cast<double>(minAreaSquare) * minAreaSquare);
    return terrain::contoursOf(current.tree);
}

// The point is recorded even off the ice, so a stroke can begin outside and enter the terrain with
// its next move.
void ModifiableTerrain::subtractPoint(const Vector& point, int stroke) {
    const Vector local = point - position();
    pending.firstPoints.push_back(terrain::TouchPoint{local, stroke});
    lastTouchPoint[stroke] = local;
    // Chips fly only where there is ice under the finger.
    if (renderData && containsPoint(point)) {
        renderData->addTouchPoint(point, stroke);
    }
}

void ModifiableTerrain::strokeTo(const Vector& point, int stroke) {
    auto last = lastTouchPoint.find(stroke);
    // A stroke has no last point when it is new or when a cut has just cleared them. A finger
    // still down during another's cut therefore goes on with a circle at its present place.
    if (last == lastTouchPoint.end()) {
        subtractPoint(point, stroke);
        return;
    }
    const Vector local = point - position();
    // Each capsule starts where the last one ended, so the sweep has no gaps: moves through
    // (10,10), (30,10) and (30,40) give (10,10)-(30,10) and (30,10)-(30,40).
    pending.capsules.push_back(terrain::CapsuleMove{last->second, local, stroke});
    last->second = local;
    if (renderData && containsPoint(point)) {
        renderData->addTouchPoint(point, stroke);
    }
}

// Nothing is cut here: startTasks sees the flag in a later update, once no task is out. Until then
// strokes may still add to the same cut.
void ModifiableTerrain::requestCut() {
    cutRequested = true;
    digSoundOn = false;
}

void ModifiableTerrain::makeHole(const Vector& point, float radius) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(radius) || radius <= 0) {
        KaLog::warning("ModifiableTerrain: a hole at (%g, %g) of radius %g is refused", static_cast<double>(point.x),
                       static_cast<double>(point.y), static_cast<double>(radius));
        return;
    }
    pending.circles.push_back(terrain::CircleArea{point - position(), radius});
    // The cut takes the whole of pending, so strokes still being drawn are cut together with the
    // hole.
    cutRequested = true;
    digSoundOn = false;
}

bool ModifiableTerrain::containsPoint(const Vector& point) const {
    return hitArea.contains(point);
}

// Reads the last Combine result, so it lags behind the finger by a task and turns false again once
// a cut starts. An entry without triangles is a stroke that has swept no ice.
bool ModifiableTerrain::hasCarved(int stroke) const {
    auto it = touchTriangles.find(stroke);
    return it != touchTriangles.end() && !it->second.empty();
}

void ModifiableTerrain::applyResult(const terrain::TaskResult& result) {
    if (result.kind == terrain::TaskKind::Cut) {
        if (result.cut.overBudget) {
            KaLog::warning("ModifiableTerrain: a cut would pass %zu points or cost too much to make its pieces "
                           "simple; the terrain stays as it was",
                           terrain::kMaxShapeVertices);
        }
        // Also the way out when the clip never met the shape or the clipping failed. The strokes
        // were used up when the task started, so such a cut is not tried again.
        if (!result.cut.changed) {
            return;
        }
        ++appliedCuts;
        shape = result.cut.shape;
        renderData->setData(result.cut.contours, result.cut.triangles);
        if (result.cut.triangles.empty() && !shape.empty()) {
            // Every piece left is a sliver: no collision, the old hit area goes with the body.
            destroyB2Body();
            hitArea = HittestArea();
            return;
        }
        rebuildBody(result.cut.triangles);
        return;
    }
    // Each new area replaces the old one, because the task started from the old contours and
    // already contains them. A stroke the task left out, for example one past the budget, keeps
    // its earlier area.
    for (const auto& [id, paths] : result.combine.contours) {
        touchContours[id] = paths;
    }
    for (const auto& [id, triangles] : result.combine.triangles) {
        touchTriangles[id] = triangles;
    }
    renderData->setDigHighlight(touchTriangles);
    // The cutRequested test keeps a result that lands after the finger has lifted from turning the
    // sound back on.
    if (!digSoundOn && !cutRequested && !touchTriangles.empty() && !touchTriangles.begin()->second.empty()) {
        digSoundOn = true;
    }
}

void ModifiableTerrain::fadeDigSound(float dt) {
    const float target = digSoundOn ? 1.0f : 0.0f;
    // The exact comparison is sound because the steps below are clamped to exactly 0 or 1. With a
    // dt of 0.1 the step is 0.2, so a full fade takes about five updates.
    if (digVolume == target) {
        return;
    }
    const float step = dt / kDigSoundFade;
    digVolume = digSoundOn ? std::min(1.0f, digVolume + step) : std::max(0.0f, digVolume - step);
    if (SoundMgr* sounds = SoundMgr::current()) {
        sounds->setVolume(kDigSound, digVolume);
    }
}

bool ModifiableTerrain::deterministic() const {
    GameScene* s = getScene();
    return s && (s->deterministicWork || s->replayMode);
}

void ModifiableTerrain::update(float dt) {
    SceneTerrain::update(dt);
    if (renderData) {
        renderData->update(dt);
    }
    fadeDigSound(dt);
    ++updates;
    // In a deterministic play a task started in update 10 has resultDue 11 and is applied in
    // update 11, whatever the speed of the machine. Returning early also skips startTasks, which
    // could start nothing while a result is owed.
    if (inbox && receivedTasks != startedTasks && deterministic()) {
        // The result, worked out on this thread when its task started, waits for its step. One from the worker (a
        // task started before the play turned deterministic) is taken when it lands: nothing here waits for it.
        if (updates < resultDue || inbox->results.empty()) {
            return;
        }
    }
    if (inbox) {
        // The list is taken out first, so the loop does not depend on the inbox; the clear makes
        // the moved-from vector certainly empty.
        std::vector<std::shared_ptr<terrain::TaskResult>> results = std::move(inbox->results);
        inbox->results.clear();
        for (const auto& result : results) {
            ++receivedTasks;
            applyResult(*result);
        }
    }
    // Comes after the results, so the next task can start in the same update and from the new
    // shape.
    startTasks();
}

void ModifiableTerrain::startTasks() {
    // One task of this terrain at a time, its result seen before the next starts: results apply in order.
    if ((pending.empty() && touchContours.empty()) || receivedTasks != startedTasks) {
        return;
    }
    // Another terrain's task holds the worker: this one starts later. A deterministic play works on this thread and
    // never needs the worker.
    if (!deterministic() && terrain::Worker::busy()) {
        return;
    }
    // A requested cut goes before a Combine, as it takes the raw points along with the swept
    // areas. The input is moved, not copied, and putting it back after a refusal relies on
    // startTask leaving it untouched then.
    if (cutRequested) {
        terrain::TaskInput input;
        input.kind = terrain::TaskKind::Cut;
        input.serial = startedTasks;
        input.shape = shape;
        input.dig = std::move(pending);
        input.dig.touchContours = std::move(touchContours);
        input.fingerRadius = fingerRadius;
        input.minAreaSquare = minAreaSquare;
        if (startTask(input)) {
            cutRequested = false;
            // All strokes end here, not just the lifted one: their areas, last points and
            // highlight are now part of the cut.
            pending = terrain::DigInput();
            touchContours.clear();
            touchTriangles.clear();
            lastTouchPoint.clear();
            renderData->digHighlight.clear();
            return;
        }
        // A task runs: everything goes back for a later update.
        pending = std::move(input.dig);
        // The swept areas travelled inside input.dig and came back within pending. They return to
        // their own map, as pending holds only raw input between tasks.
        touchContours = std::move(pending.touchContours);
        pending.touchContours.clear();
        return;
    }
    // Swept areas alone give a Combine nothing new to add.
    if (pending.empty()) {
        return;
    }
    terrain::TaskInput input;
    input.kind = terrain::TaskKind::Combine;
    input.serial = startedTasks;
    input.shape = shape;
    // Copied, so a refused start loses nothing. minAreaSquare is not set because combineStrokes
    // has no area limit.
    input.dig = pending;
    input.dig.touchContours = touchContours;
    input.fingerRadius = fingerRadius;
    if (startTask(input)) {
        // The swept areas keep growing from the task's result; the raw points are in it now.
        pending = terrain::DigInput();
    }
}

bool ModifiableTerrain::startTask(terrain::TaskInput& input) {
    if (deterministic()) {
        // The thread's timing may not decide when a result applies, and the frame may not wait for a thread: the
        // work is done here, and its result applies at its step like a worker's would.
        inbox->results.push_back(terrain::Worker::run(input));
    } else if (!terrain::Worker::start(inbox, input)) {
        return false;
    }
    // Counted only once the task has really started; a refused one would otherwise leave the
    // counters unequal and block every later task.
    ++startedTasks;
    resultDue = updates + kResultDelay;
    return true;
}

void ModifiableTerrain::draw() {
    // Terrain-local geometry: only the origin moves it (the element's own transform is not used).
    if (renderData) {
        // The pop comes before drawEffects, so the effects are drawn without this shift:
        // addTouchPoint was given points that were not made local.
        KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(position().x, position().y));
        renderData->draw();
        KaGLBatch::popMatrix();
        renderData->drawEffects();
    }
}

void ModifiableTerrain::collectPictures(std::vector<Texture2D*>& into) {
    // Its draw draws its render data alone, no children.
    if (renderData) {
        addPicture(into, renderData->fillTexture);
        addPicture(into, renderData->shineAtlas);
        addPicture(into, renderData->borderStyle.atlas);
    }
}

// The order matters: the worker must be idle before the queue is delivered, or its result could
// miss this delivery. The terrain itself changes only in its next update.
void ModifiableTerrain::settleWorker() {
    terrain::Worker::waitIdle();
    KaNative::MainThreadQueue::deliver(0);
}
