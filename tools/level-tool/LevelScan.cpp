#include "tools/level-tool/LevelScan.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "game/elements/abilities/AbilityController.h"
#include "game/elements/flow/FlowData.h"
#include "game/elements/hint/TouchableHint.h"
#include "game/elements/pin/Pin.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/MovableBodyObject.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/visual/FxFactory.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace levelscan {

namespace {

// Below these speeds a body has come to rest (metres and radians per second): 4 and 10 design px a second.
constexpr float kStillSpeed = 0.02f;
constexpr float kStillSpin = 0.05f;
constexpr float kRestingCandySpeed = 0.05f;
// The waiting play ends this long after its last touch at the latest (30 s: a swing dies down by then).
constexpr int kStepsAfterLastTouch = 1800;
// How far the hero's picture reaches past the circle its taps are found in (design pixels).
constexpr float kHeroOutline = 12;
// A play asked only for stars ends once nothing has moved for this long after its last touch (3 s).
constexpr int kSettledSteps = 180;
// The candy rests where the player sees it wait once it has been still this long (a third of a second), not at a
// swing's turn.
constexpr int kCandyRestSteps = 20;

// The step after a play's last touch: its last swipe's release or its last press.
int afterLastTouch(const levelplay::Moves& moves) {
    int last = 0;
    for (const levelplay::Swipe& s : moves.swipes) {
        last = std::max(last, s.atStep + s.steps + 1);
    }
    for (const levelplay::Press& p : moves.presses) {
        last = std::max(last, p.atStep + 1);
    }
    return last;
}

// The step of a play's first touch.
int firstTouch(const levelplay::Moves& moves) {
    int first = INT_MAX;
    for (const levelplay::Swipe& s : moves.swipes) {
        first = std::min(first, s.atStep);
    }
    for (const levelplay::Press& p : moves.presses) {
        first = std::min(first, p.atStep);
    }
    return first;
}

// The design screen the moves are written on.
constexpr int kMovesWidth = 640;
constexpr int kMovesHeight = 960;

// The particle effects of a level's elements that only show: a star's sparkle, a button's glow, a splash, a form's
// puff, the ice's chips. What a scene does with them is drawing, and their particles were a fifth of a scan's time;
// answered empty, nothing is made of them. The bubble's burst, whose end lets the bubble go, stays itself.
constexpr FxFactory::Fxname kShowOnlyEffects[] = {
    FxFactory::star_part__idle, FxFactory::star__collecting, FxFactory::trigger_idle,   FxFactory::trigger_constant,
    FxFactory::trigger_pulsar,  FxFactory::water_part,       FxFactory::transformation, FxFactory::transformation_candy,
    FxFactory::iceb_sl,         FxFactory::iceb_crach};

void quietShowOnlyEffects() {
    FxFactory* effects = FxFactory::shared();
    for (FxFactory::Fxname name : kShowOnlyEffects) {
        auto cached = effects->cache.find(name);
        if (cached == effects->cache.end() || !cached->second.layers.empty()) {
            effects->cache[name] = KaF::ParticleSystem::SystemParams{};
        }
    }
}

bool worldIsStill(b2World* world) {
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (body->GetType() == b2_staticBody) {
            continue;
        }
        if (body->GetLinearVelocity().Length() > kStillSpeed || std::fabs(body->GetAngularVelocity()) > kStillSpin) {
            return false;
        }
    }
    return true;
}

// The world's state as far as a play's outcome hangs on it: every body's place, motion, kind and what its fixtures
// touch, and the joints.
uint64_t worldHash(b2World* world) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h = (h ^ bytes[i]) * 1099511628211ull;
        }
    };
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        const b2Transform& t = body->GetTransform();
        const b2Vec2 v = body->GetLinearVelocity();
        const float values[] = {
            t.p.x, t.p.y, t.q.s, t.q.c, v.x, v.y, body->GetAngularVelocity(), body->GetGravityScale()};
        mix(values, sizeof values);
        const int kind = static_cast<int>(body->GetType()) * 2 + (body->IsEnabled() ? 1 : 0);
        mix(&kind, sizeof kind);
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            const b2Filter& filter = f->GetFilterData();
            const int bits[] = {filter.categoryBits, filter.maskBits, filter.groupIndex, f->IsSensor() ? 1 : 0};
            mix(bits, sizeof bits);
        }
    }
    const int joints = world->GetJointCount();
    mix(&joints, sizeof joints);
    return h;
}

bool candyRests(GameScene* scene) {
    const SceneCandy* candy = scene->objects.firstCandy();
    return candy && candy->body && candy->body->GetLinearVelocity().Length() < kRestingCandySpeed;
}

int starsLeft(GameScene* scene) {
    return scene->objects.stars ? static_cast<int>(scene->objects.stars->count()) : 0;
}

int cutsSoFar() {
    return Preferences::instance ? CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.get() : 0;
}

// Where the swipe's finger is at the step (as the play driver moves it).
Vector fingerAt(const levelplay::Swipe& s, int step) {
    const float f = static_cast<float>(std::clamp(step - s.atStep, 0, s.steps)) / static_cast<float>(s.steps);
    return Vector(s.x1 + f * (s.x2 - s.x1), s.y1 + f * (s.y2 - s.y1));
}

int abilitiesOf(GameScene* scene) {
    auto* controller = static_cast<AbilityController*>(scene->abilities.get());
    return controller ? static_cast<int>(controller->descriptors.size()) : 0;
}

// The moves in the order a player makes them: (step, swipe index) or (step, -1 - press index).
std::vector<std::pair<int, int>> timeline(const levelplay::Moves& moves) {
    std::vector<std::pair<int, int>> order;
    for (size_t i = 0; i < moves.swipes.size(); ++i) {
        order.emplace_back(moves.swipes[i].atStep, static_cast<int>(i));
    }
    for (size_t i = 0; i < moves.presses.size(); ++i) {
        order.emplace_back(moves.presses[i].atStep, -1 - static_cast<int>(i));
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return order;
}

// A shift as a finding says it: "+3", "-8".
std::string signedSteps(int by) {
    std::string text = by > 0 ? "+" : "";
    return text.append(std::to_string(by));
}

// Every place of that many moves but those.
std::vector<size_t> othersThan(size_t count, const std::vector<size_t>& places) {
    std::vector<size_t> others;
    for (size_t i = 0; i < count; ++i) {
        if (std::find(places.begin(), places.end(), i) == places.end()) {
            others.push_back(i);
        }
    }
    return others;
}

std::string pointText(const Vector& p) {
    char text[48];
    std::snprintf(text, sizeof text, "(%.0f, %.0f)", p.x, p.y);
    return text;
}

// A rectangle of the screen (design pixels), its two corners.
struct Box {
    Vector min{FLT_MAX, FLT_MAX};
    Vector max{-FLT_MAX, -FLT_MAX};
    bool empty() const { return min.x > max.x; }
    void add(const Vector& p) {
        min = Vector(std::min(min.x, p.x), std::min(min.y, p.y));
        max = Vector(std::max(max.x, p.x), std::max(max.y, p.y));
    }
    void add(const Box& o) {
        if (!o.empty()) {
            add(o.min);
            add(o.max);
        }
    }
    bool overlaps(const Box& o) const {
        return !empty() && !o.empty() && min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
    }
    bool contains(const Vector& p) const { return p.x > min.x && p.x < max.x && p.y > min.y && p.y < max.y; }
};

// The screen box of one fixture, where the camera shows it.
Box fixtureScreenBox(GameScene* scene, const b2Fixture* f) {
    Box box;
    for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
        const b2AABB& aabb = f->GetAABB(child);
        box.add(scene->camera->levelToScreen(toDesign(aabb.lowerBound)));
        box.add(scene->camera->levelToScreen(toDesign(aabb.upperBound)));
    }
    return box;
}

// The screen box of every fixture of the body, with its sensors or without.
Box bodyScreenBox(GameScene* scene, const b2Body* body, bool withSensors) {
    Box box;
    for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext()) {
        if (withSensors || !f->IsSensor()) {
            box.add(fixtureScreenBox(scene, f));
        }
    }
    return box;
}

// The screen box of every fixture of the object's body, where the camera shows it.
Box screenBoxOf(GameScene* scene, const SingleBodyObject* object) {
    return bodyScreenBox(scene, object ? object->body : nullptr, false);
}

// The screen box of every fixture of the object's body, its sensors too: a star, a portal or a button is all
// sensor.
Box wholeScreenBoxOf(GameScene* scene, const SingleBodyObject* object) {
    return bodyScreenBox(scene, object ? object->body : nullptr, true);
}

// Something of the level the player must see: its screen box, and for a round picture its circle in that box.
struct Shown {
    std::string what;
    Box box;
    float radius = 0;
    // What must stay inside the screen when that is less than its box.
    Box inside{};
    // Where it is drawn when its box holds much that is not it (a bending channel's pieces).
    std::vector<Box> parts{};
    // When set, these show whole or lie wholly past the screen's edge, instead of its box showing whole: a channel
    // may run on out of the screen, carrying what it takes away, but not end cut off by the edge.
    std::vector<Box> ends{};
    // Whether it reaches into the box (its circle's nearest point to the box, else its pieces or its own box).
    bool overlaps(const Box& other) const {
        if (!parts.empty()) {
            return std::any_of(parts.begin(), parts.end(), [&](const Box& part) { return part.overlaps(other); });
        }
        if (radius <= 0 || box.empty() || other.empty()) {
            return box.overlaps(other);
        }
        const Vector centre = (box.min + box.max) * 0.5f;
        const float dx = std::clamp(centre.x, other.min.x, other.max.x) - centre.x;
        const float dy = std::clamp(centre.y, other.min.y, other.max.y) - centre.y;
        return dx * dx + dy * dy < radius * radius;
    }
};

// The hero: as far around it as its picture covers, a circle (with its body's box where that reaches further).
Shown heroShown(GameScene* scene) {
    const SceneHero* hero = scene->objects.firstHero();
    Shown shown{"the hero", screenBoxOf(scene, hero)};
    if (!hero || shown.box.empty()) {
        return shown;
    }
    const Vector centre(hero->x, hero->y);
    float reach = 0;
    while (reach < 400 && hero->isDrawnAt(centre + Vector(reach + 1, 0))) {
        ++reach;
    }
    // Its outline and glow reach a little past where a tap finds it.
    reach += kHeroOutline;
    const Vector a = scene->camera->levelToScreen(centre - Vector(reach, reach));
    const Vector b = scene->camera->levelToScreen(centre + Vector(reach, reach));
    if (reach > kHeroOutline) {
        shown.box = Box();
        shown.box.add(a);
        shown.box.add(b);
        shown.radius = (b.x - a.x) * 0.5f;
    }
    return shown;
}

// The elements of the level a player works or needs, each with its name in a finding. The level's fixed geometry
// and its decoration are not among them.
std::vector<Shown> elementsShown(GameScene* scene) {
    std::vector<Shown> shown;
    // drawnScale: how much wider than its body the element is drawn.
    auto add = [&](const SingleBodyObject* object, const char* kind, bool withSensors, float drawnScale = 1) {
        Shown thing{kind, withSensors ? wholeScreenBoxOf(scene, object) : screenBoxOf(scene, object)};
        if (!thing.box.empty()) {
            const Vector grow = (thing.box.max - thing.box.min) * ((drawnScale - 1) * 0.5f);
            thing.box.min = thing.box.min - grow;
            thing.box.max = thing.box.max + grow;
            // Named by where it stands, so that a level's designer finds which one.
            thing.what += " at " + pointText((thing.box.min + thing.box.max) * 0.5f);
            shown.push_back(thing);
        }
    };
    auto addAll = [&](auto* list, const char* kind, bool withSensors) {
        if (list) {
            for (const SingleBodyObject* object : *list) {
                add(object, kind, withSensors);
            }
        }
    };
    const SceneObjects& objects = scene->objects;
    // Every star counts towards the three a solution takes.
    addAll(objects.stars, "the star", true);
    // A rope's anchor is where the player sees what to cut and where the candy swings from.
    addAll(objects.grabs, "the rope's anchor", true);
    // Bubbles, pumps and buttons are tapped or worked by the player's moves.
    addAll(objects.bubbles, "the bubble", true);
    addAll(objects.pumps, "the pump", false);
    addAll(objects.triggers, "the button", true);
    addAll(objects.circleSquareTriggers, "the button", true);
    // A portal shows where the candy or the hero comes out.
    for (const utility::shared<SceneBodyHolder>& portal : objects.teleports) {
        // Its swirl is drawn twice as wide as the circle that catches.
        add(portal.get(), "the portal", true, 2);
    }
    // A flow carries the candy along its channel: the player must see where it starts and where it takes the
    // candy. Its ends are checked against the screen's edge, its pieces against the HUD's buttons.
    if (objects.flows) {
        for (const SingleBodyObject* flow : *objects.flows) {
            Shown thing{"the flow", wholeScreenBoxOf(scene, flow)};
            std::map<int, Box> columns;
            for (b2Fixture* f = flow->body ? flow->body->GetFixtureList() : nullptr; f; f = f->GetNext()) {
                const Box piece = fixtureScreenBox(scene, f);
                thing.parts.push_back(piece);
                if (const auto* cell =
                        reinterpret_cast<const FlowContinuousData::FlowFixtureUserData*>(f->GetUserData().pointer)) {
                    columns[cell->col].add(piece);
                }
            }
            if (!columns.empty()) {
                thing.ends = {columns.begin()->second, columns.rbegin()->second};
            }
            if (!thing.box.empty()) {
                thing.what += " at " + pointText((thing.box.min + thing.box.max) * 0.5f);
                shown.push_back(thing);
            }
        }
    }
    // A pin turns what it holds when its button fires, or holds it to swing: the player must see the hinge and
    // what turns on it.
    if (objects.pins) {
        for (const SingleBodyObject* object : *objects.pins) {
            const auto* pin = dynamic_cast<const Pin*>(object);
            if (!pin) {
                continue;
            }
            std::vector<b2RevoluteJoint*> joints = pin->joints;
            if (pin->joint && joints.empty()) {
                joints.push_back(pin->joint);
            }
            Shown thing{"the pin", Box()};
            for (b2RevoluteJoint* joint : joints) {
                for (const b2Body* held : {joint->GetBodyA(), joint->GetBodyB()}) {
                    if (held != pin->ownBody) {
                        thing.box.add(bodyScreenBox(scene, held, false));
                    }
                }
            }
            if (!thing.box.empty()) {
                const Vector hinge = scene->camera->levelToScreen(pin->anchor);
                thing.box.add(hinge);
                thing.what += " at " + pointText(hinge);
                shown.push_back(thing);
            }
        }
    }
    // The boss is what a boss level is about.
    if (objects.boss) {
        add(objects.boss, "the boss", false);
    }
    return shown;
}

// A HUD button the level's play must keep clear of, where it stands in a window.
struct HudButton {
    const char* name;
    Box box;
};

// The HUD's buttons on its layout atlas and the corners they are glued to: restart and pause top right, hint
// bottom right, the ability row bottom left (its first two places give the row's step).
std::vector<HudButton> hudButtonsIn(const Window& window, int abilities) {
    const Vector physical = ScreenSizeMgr::PHYSICAL_SCREEN;
    const Vector scale = SCREEN_SCALE, offset = SCREEN_OFFSET, full = FULLSCREEN;
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(static_cast<float>(window.width), static_cast<float>(window.height));
    ScreenSizeMgr::calculateScreenVariables();
    auto button = [](const char* name, int quad, unsigned corner, float step = 0, Vector stepBy = Vector()) {
        Vector centre, size;
        levelplay::hudLayoutQuad(quad, &centre, &size);
        centre = centre + stepBy * step + ScreenSizeMgr::edgeShift(corner);
        HudButton b{name, {}};
        if (size.x > 0 && size.y > 0) {
            b.box.add(centre - size * 0.5f);
            b.box.add(centre + size * 0.5f);
        }
        return b;
    };
    std::vector<HudButton> buttons;
    buttons.push_back(button("restart button", 5, ScreenSizeMgr::TOP | ScreenSizeMgr::RIGHT));
    buttons.push_back(button("pause button", 14, ScreenSizeMgr::TOP | ScreenSizeMgr::RIGHT));
    buttons.push_back(button("hint button", 41, ScreenSizeMgr::BOTTOM | ScreenSizeMgr::RIGHT));
    Vector first, second, size;
    levelplay::hudLayoutQuad(35, &first, &size);
    levelplay::hudLayoutQuad(36, &second, &size);
    static const char* const kAbilityNames[] = {"first ability button", "second ability button",
                                                "third ability button"};
    for (int i = 0; i < abilities && i < 3; ++i) {
        buttons.push_back(button(kAbilityNames[i], 35, ScreenSizeMgr::BOTTOM | ScreenSizeMgr::LEFT,
                                 static_cast<float>(i), second - first));
    }
    ScreenSizeMgr::PHYSICAL_SCREEN = physical;
    SCREEN_SCALE = scale;
    SCREEN_OFFSET = offset;
    FULLSCREEN = full;
    return buttons;
}

// The part of the screen a window shows, in design pixels: the design area and the margins around it.
Box visibleIn(const Window& window) {
    const float sx = static_cast<float>(window.width) / ScreenSizeMgr::SCREEN.x;
    const float sy = static_cast<float>(window.height) / ScreenSizeMgr::SCREEN.y;
    const float s = std::min(sx, sy);
    const Vector margin((static_cast<float>(window.width) / s - ScreenSizeMgr::SCREEN.x) * 0.5f,
                        (static_cast<float>(window.height) / s - ScreenSizeMgr::SCREEN.y) * 0.5f);
    Box box;
    box.add(Vector() - margin);
    box.add(ScreenSizeMgr::SCREEN + margin);
    return box;
}

} // namespace

std::string Finding::line() const {
    return level + ": " + check + ": " + detail;
}

std::vector<levelplay::Moves> singleInputs(int step, int abilities, int swipeEvery, int tapEvery) {
    std::vector<levelplay::Moves> inputs;
    auto swipe = [&](float x1, float y1, float x2, float y2, int steps) {
        inputs.emplace_back();
        inputs.back().swipes.push_back({step, x1, y1, x2, y2, steps});
    };
    const int width = kMovesWidth, height = kMovesHeight;
    swipeEvery = std::max(swipeEvery, 1);
    tapEvery = std::max(tapEvery, 1);
    for (int x = swipeEvery; x < width; x += swipeEvery) {
        swipe(static_cast<float>(x), 0, static_cast<float>(x), static_cast<float>(height), 8);
    }
    for (int y = swipeEvery; y < height; y += swipeEvery) {
        swipe(0, static_cast<float>(y), static_cast<float>(width), static_cast<float>(y), 8);
    }
    for (int x = tapEvery / 2; x < width; x += tapEvery) {
        for (int y = tapEvery / 2; y < height; y += tapEvery) {
            swipe(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x), static_cast<float>(y), 1);
        }
    }
    for (int a = 0; a < abilities; ++a) {
        inputs.emplace_back();
        inputs.back().presses.push_back({step, a});
    }
    return inputs;
}

std::vector<levelplay::Moves> scribbles(int step, int every) {
    const int width = kMovesWidth, height = kMovesHeight;
    constexpr int strokeSteps = 8;
    every = std::max(every, 1);
    std::vector<int> rows;
    for (int y = every; y < height; y += every) {
        rows.push_back(y);
    }
    std::vector<levelplay::Moves> out;
    for (bool down : {true, false}) {
        for (bool fromLeft : {true, false}) {
            levelplay::Moves m;
            int at = step;
            bool rightwards = fromLeft;
            for (size_t i = 0; i < rows.size(); ++i) {
                const float y = static_cast<float>(down ? rows[i] : rows[rows.size() - 1 - i]);
                const float x1 = rightwards ? 0.0f : static_cast<float>(width);
                m.swipes.push_back({at, x1, y, static_cast<float>(width) - x1, y, strokeSteps});
                at += strokeSteps + 1;
                rightwards = !rightwards;
            }
            out.push_back(std::move(m));
        }
    }
    return out;
}

levelplay::Moves earliest(const levelplay::Moves& moves) {
    levelplay::Moves out = moves;
    int next = 1;
    for (const auto& [step, index] : timeline(moves)) {
        if (index >= 0) {
            levelplay::Swipe& s = out.swipes[static_cast<size_t>(index)];
            s.atStep = next;
            next += s.steps + 1;
        } else {
            out.presses[static_cast<size_t>(-1 - index)].atStep = next;
            next += 1;
        }
    }
    return out;
}

levelplay::Moves shifted(const levelplay::Moves& moves, int by) {
    levelplay::Moves out = moves;
    for (levelplay::Swipe& s : out.swipes) {
        s.atStep = std::max(0, s.atStep + by);
    }
    for (levelplay::Press& p : out.presses) {
        p.atStep = std::max(0, p.atStep + by);
    }
    return out;
}

levelplay::Moves shiftedOne(const levelplay::Moves& moves, size_t place, int by) {
    levelplay::Moves out = moves;
    const std::vector<std::pair<int, int>> order = timeline(moves);
    if (place < order.size()) {
        const int index = order[place].second;
        int& step = index >= 0 ? out.swipes[static_cast<size_t>(index)].atStep
                               : out.presses[static_cast<size_t>(-1 - index)].atStep;
        step = std::max(0, step + by);
    }
    return out;
}

std::vector<int> waitsOf(const levelplay::Moves& moves) {
    std::vector<int> waits;
    int before = 0;
    for (const auto& [step, index] : timeline(moves)) {
        waits.push_back(step - before);
        before = step;
    }
    return waits;
}

int shortestWait(const levelplay::Moves& moves, size_t place) {
    const std::vector<std::pair<int, int>> order = timeline(moves);
    if (place == 0 || place >= order.size()) {
        return 1;
    }
    const int index = order[place - 1].second;
    return index >= 0 ? moves.swipes[static_cast<size_t>(index)].steps + 1 : 1;
}

levelplay::Moves withWait(const levelplay::Moves& moves, size_t place, int wait) {
    levelplay::Moves out = moves;
    const std::vector<std::pair<int, int>> order = timeline(moves);
    if (place >= order.size()) {
        return out;
    }
    const int by = wait - waitsOf(moves)[place];
    for (size_t i = place; i < order.size(); ++i) {
        const int index = order[i].second;
        int& step = index >= 0 ? out.swipes[static_cast<size_t>(index)].atStep
                               : out.presses[static_cast<size_t>(-1 - index)].atStep;
        step = std::max(0, step + by);
    }
    return out;
}

levelplay::Moves movedTo(const levelplay::Moves& moves, size_t place, int step) {
    const std::vector<std::pair<int, int>> order = timeline(moves);
    if (place >= order.size()) {
        return moves;
    }
    return withWait(moves, place, waitsOf(moves)[place] + step - order[place].first);
}

std::vector<std::vector<size_t>> gesturesOf(const levelplay::Moves& moves, const std::set<int>& dug) {
    std::vector<std::vector<size_t>> gestures;
    const std::vector<std::pair<int, int>> order = timeline(moves);
    for (size_t place = 0; place < order.size(); ++place) {
        const int index = order[place].second;
        if (index >= 0 && dug.count(index) && !gestures.empty()) {
            const int before = order[gestures.back().back()].second;
            if (before >= 0 && dug.count(before)) {
                const levelplay::Swipe& s = moves.swipes[static_cast<size_t>(before)];
                if (order[place].first - (s.atStep + s.steps) <= kDigPause) {
                    gestures.back().push_back(place);
                    continue;
                }
            }
        }
        gestures.push_back({place});
    }
    return gestures;
}

levelplay::Moves without(const levelplay::Moves& moves, const std::vector<size_t>& places) {
    levelplay::Moves out;
    out.expectStars = moves.expectStars;
    const std::vector<std::pair<int, int>> order = timeline(moves);
    for (size_t place = 0; place < order.size(); ++place) {
        if (std::find(places.begin(), places.end(), place) != places.end()) {
            continue;
        }
        const int index = order[place].second;
        if (index >= 0) {
            out.swipes.push_back(moves.swipes[static_cast<size_t>(index)]);
        } else {
            out.presses.push_back(moves.presses[static_cast<size_t>(-1 - index)]);
        }
    }
    return out;
}

std::vector<int> singleInputSteps(const Plan& plan, const levelplay::Moves& moves, int settled) {
    std::set<int> steps(plan.inputSteps.begin(), plan.inputSteps.end());
    if (plan.laterEvery > 0 && !plan.inputSteps.empty()) {
        const int end = std::max(afterLastTouch(moves), settled);
        for (int step = *steps.begin() + plan.laterEvery; step <= end; step += plan.laterEvery) {
            steps.insert(step);
        }
    }
    return {steps.begin(), steps.end()};
}

std::vector<Vector> fireflyPoints(const SceneHint* hint) {
    std::vector<Vector> points;
    if (const auto* swipe = dynamic_cast<const FireflySwipeHint*>(hint)) {
        // The firefly runs along the whole recorded path.
        for (const SceneHintRequest::PathPoint& point : swipe->path) {
            points.push_back(Vector(point.x, point.y));
        }
    }
    if (points.empty() && hint) {
        points.push_back(Vector(hint->x, hint->y));
    }
    return points;
}

levelplay::Moves paused(const levelplay::Moves& moves, int pause) {
    levelplay::Moves out = moves;
    int place = 0;
    for (const auto& [step, index] : timeline(moves)) {
        const int later = step + pause * ++place;
        if (index >= 0) {
            out.swipes[static_cast<size_t>(index)].atStep = later;
        } else {
            out.presses[static_cast<size_t>(-1 - index)].atStep = later;
        }
    }
    return out;
}

std::string describe(const levelplay::Moves& moves) {
    levelplay::Moves plain = moves;
    plain.expectStars = -1;
    std::string text = levelplay::formatMoves(plain);
    std::replace(text.begin(), text.end(), '\n', ';');
    while (!text.empty() && text.back() == ';') {
        text.pop_back();
    }
    return text;
}

bool isTimingLevel(const std::string& level) {
    // Levels whose point is timing: a throw caught in flight, a let-go at the swing's end, two ghosts in one screen
    // (the rule checks where they may be).
    static const std::set<std::string> timing{"fly_catch_throw.xml", "swing_into_current.xml", "ghost_twice.xml",
                                              "ghost_two_buttons.xml", "ghost_finale.xml"};
    return timing.count(levelplay::levelFileOf(level)) != 0;
}

const std::vector<Window>& checkedWindows() {
    // The window takes any shape; these are the shapes the game is played in at their extremes: the design size, a
    // 21:9 desktop and a 9:21 phone-shaped window.
    static const std::vector<Window> windows{
        {"640x960", 640, 960}, {"2520x1080", 2520, 1080}, {"1080x2520", 1080, 2520}};
    return windows;
}

levelplay::Play* Scanner::make(const std::string& level) {
    if (quietEffects_) {
        // Again before every play: a maker that sets its environment up anew resets the factory.
        quietShowOnlyEffects();
    }
    return maker_(level);
}

ScanRun Scanner::play(const std::string& level, const levelplay::Moves& moves, int maxSteps, const ScanRun* baseline,
                      bool keepHashes, int starsWanted) {
    ++plays;
    levelplay::Play* p = make(level);
    return p ? runOn(p, moves, maxSteps, baseline, keepHashes, starsWanted) : ScanRun{};
}

std::vector<ScanRun> Scanner::playInTurn(const std::string& level, const std::vector<Stage>& stages,
                                         const ScanRun& baseline) {
    std::vector<ScanRun> runs;
    while (runs.size() < stages.size()) {
        ++plays;
        levelplay::Play* p = make(level);
        if (!p) {
            runs.resize(stages.size());
            break;
        }
        // A stage that changed nothing leaves the baseline's world: the next one goes on from there.
        do {
            const Stage& stage = stages[runs.size()];
            runs.push_back(runOn(p, stage.moves, stage.maxSteps, &baseline, false, stage.starsWanted));
        } while (runs.back().likeBaseline && runs.size() < stages.size() &&
                 firstTouch(stages[runs.size()].moves) > p->step);
    }
    return runs;
}

ScanRun Scanner::runOn(levelplay::Play* p, const levelplay::Moves& moves, int maxSteps, const ScanRun* baseline,
                       bool keepHashes, int starsWanted) {
    ScanRun out;
    GameScene* scene = p->scene;
    const int firstStep = p->step;
    const int lastTouch = afterLastTouch(moves);
    int still = 0;
    int stillFrom = 0;
    int ignored = 0;
    int rested = 0;
    for (; p->step < maxSteps; ++p->step) {
        const int cutsBefore = cutsSoFar();
        levelplay::movesAt(scene, moves, p->step);
        scene->update(GameScene::kStep);
        // As the game's frame loop does after every update.
        KaAutoReleasePool::instance()->clearPool(true);
        const bool cut = cutsSoFar() > cutsBefore;
        const bool dug = !scene->objects.modifiableTerrains.empty() && scene->didMorphTerrain(0);
        for (size_t i = 0; (cut || dug) && i < moves.swipes.size(); ++i) {
            const levelplay::Swipe& s = moves.swipes[i];
            if (p->step >= s.atStep && p->step <= s.atStep + s.steps) {
                if (cut) {
                    out.touchedPoints.push_back(fingerAt(s, p->step));
                }
                if (dug) {
                    out.dugSwipes.insert(static_cast<int>(i));
                }
            }
        }
        if (p->outcome.wins + p->outcome.losses > 0) {
            break;
        }
        if (starsWanted > 0 && p->outcome.stars + starsLeft(scene) < starsWanted) {
            out.starsOutOfReach = true;
            ++p->step;
            break;
        }
        if (keepHashes) {
            out.hashes.push_back(worldHash(scene->world));
        }
        if (baseline && p->step == lastTouch + kSettleSteps && cutsSoFar() == 0 && out.dugSwipes.empty() &&
            static_cast<size_t>(p->step) < baseline->hashes.size() &&
            worldHash(scene->world) == baseline->hashes[static_cast<size_t>(p->step)]) {
            out.run = baseline->run;
            out.lockedAtRest = baseline->lockedAtRest;
            out.likeBaseline = true;
            ++p->step;
            steps += p->step - firstStep;
            return out;
        }
        const bool resting = candyRests(scene);
        rested = resting ? rested + 1 : 0;
        if (rested >= kCandyRestSteps) {
            const Box box = wholeScreenBoxOf(scene, scene->objects.firstCandy());
            out.candyRested = !box.empty();
            out.candyRestMin = box.min;
            out.candyRestMax = box.max;
        }
        ignored = resting && scene->blockedByTutorialSensor() ? ignored + 1 : 0;
        out.ignoredRestSteps = std::max(out.ignoredRestSteps, ignored);
        // Stillness counts from the last touch: a pause before a move is no end.
        still = p->step >= lastTouch && worldIsStill(scene->world) ? still + 1 : 0;
        stillFrom = still == 1 ? p->step : stillFrom;
        // Asked for stars only, a world at rest has settled sooner: what a rest of seconds leads to is no win.
        const int stillEnough = starsWanted > 0 ? kSettledSteps : kStillSteps;
        if (p->step >= lastTouch && (still >= stillEnough || p->step + 1 >= maxSteps)) {
            out.lockedAtRest = resting;
            ++p->step;
            break;
        }
    }
    for (const levelplay::Swipe& s : moves.swipes) {
        if (s.steps == 1 && s.x1 == s.x2 && s.y1 == s.y2) {
            out.touchedPoints.push_back(Vector(s.x1, s.y1));
        }
    }
    out.run = p->result();
    out.settledAt = still > 0 ? stillFrom : p->step;
    steps += p->step - firstStep;
    return out;
}

void Scanner::scanSingleInputs(const LevelPlace& place, const std::vector<int>& inputSteps, int abilities,
                               const ScanRun& none, std::set<int>* unsettled, std::vector<Finding>* out) {
    int wins = 0;
    std::string firstWin;
    int tried = 0;
    std::vector<std::vector<levelplay::Moves>> atSteps;
    for (int step : inputSteps) {
        atSteps.push_back(singleInputs(step, abilities, plan_.swipeEvery, plan_.tapEvery));
    }
    const size_t count = atSteps.empty() ? 0 : atSteps.front().size();
    for (size_t i = 0; i < count; ++i) {
        // The input at each step in turn: while it changes nothing, one play answers for the next step too.
        std::vector<Stage> stages;
        for (size_t k = 0; k < atSteps.size(); ++k) {
            const int step = inputSteps[k];
            // While no win after this wait is known, any win answers that too: play such an input out.
            const bool anyWin = unsettled->count(step) != 0;
            stages.push_back({atSteps[k][i], step + levelplay::Play::kMaxSteps, anyWin ? 0 : 3});
        }
        const std::vector<ScanRun> runs = playInTurn(place.level, stages, none);
        for (size_t k = 0; k < runs.size(); ++k) {
            ++tried;
            if (runs[k].run.wins > 0) {
                unsettled->erase(inputSteps[k]);
            }
            if (runs[k].won3() && wins++ == 0) {
                firstWin = describe(stages[k].moves);
            }
        }
    }
    if (wins > 0) {
        out->push_back({place.level, "single input",
                        std::to_string(wins) + " of " + std::to_string(tried) + " single inputs give 3 stars, e.g. \"" +
                            firstWin + "\""});
    }
}

void Scanner::scanScribbles(const LevelPlace& place, const std::vector<int>& inputSteps, std::vector<Finding>* out) {
    int wins = 0;
    int tried = 0;
    std::string firstWin;
    for (int step : inputSteps) {
        for (const levelplay::Moves& scribble : scribbles(step, plan_.scribbleEvery)) {
            ++tried;
            const ScanRun run =
                play(place.level, scribble, afterLastTouch(scribble) + levelplay::Play::kMaxSteps, nullptr, false, 3);
            if (run.won3() && wins++ == 0) {
                const levelplay::Swipe& first = scribble.swipes.front();
                const levelplay::Swipe& last = scribble.swipes.back();
                firstWin = std::to_string(scribble.swipes.size()) + " swipes " + (first.y1 < last.y1 ? "down" : "up") +
                           " the screen from step " + std::to_string(step) + ", the first \"" +
                           describe(without(scribble, othersThan(scribble.swipes.size(), {0}))) + "\"";
            }
        }
    }
    if (wins > 0) {
        out->push_back({place.level, "scribble",
                        std::to_string(wins) + " of " + std::to_string(tried) +
                            " scribbles of full-width swipes give 3 stars, e.g. " + firstWin});
    }
}

void Scanner::scanShiftedMoves(const LevelPlace& place, const levelplay::Moves& moves, int* ignored,
                               std::vector<Finding>* out) {
    const size_t count = timeline(moves).size();
    const int every = std::max(1, plan_.shiftEvery);
    for (int sign : {1, -1}) {
        // Per move, the shifts that lose its stars; the first of them told in full.
        std::string perMove;
        std::string first;
        for (size_t i = 0; i < count && plan_.shift > 0; ++i) {
            std::vector<int> losing;
            for (int size = std::min(every, plan_.shift);; size = std::min(size + every, plan_.shift)) {
                const int by = sign * size;
                const levelplay::Moves one = shiftedOne(moves, i, by);
                const ScanRun run = play(place.level, one, levelplay::Play::kMaxSteps + plan_.shift, nullptr, false, 3);
                *ignored = std::max(*ignored, run.ignoredRestSteps);
                if (!run.won3()) {
                    losing.push_back(by);
                    if (first.empty()) {
                        // Appended piece by piece: GCC 12 warns (-Wrestrict) of a literal plus a string, wrongly.
                        first.append("\"").append(describe(one)).append("\": ");
                        first.append(run.starsOutOfReach ? std::string("fewer than 3 stars left")
                                                         : run.run.outcome() + std::string(" with ") +
                                                               std::to_string(run.run.stars) + " stars");
                    }
                }
                if (size == plan_.shift) {
                    break;
                }
            }
            if (!losing.empty()) {
                std::sort(losing.begin(), losing.end());
                perMove += (perMove.empty() ? "" : "; ") + std::string("move ") + std::to_string(i + 1) + " of " +
                           std::to_string(count) + " ";
                for (size_t k = 0; k < losing.size(); ++k) {
                    perMove += (k ? ", " : "") + signedSteps(losing[k]);
                }
                perMove += " steps";
            }
        }
        if (!first.empty()) {
            out->push_back({place.level, sign > 0 ? "moves later" : "moves earlier", perMove + " (" + first + ")"});
        }
    }
}

void Scanner::scanGappedMoves(const LevelPlace& place, const levelplay::Moves& moves, std::vector<Finding>* out) {
    const std::vector<int> waits = waitsOf(moves);
    const int every = std::max(1, plan_.waitEvery);
    for (size_t i = 0; i < waits.size(); ++i) {
        // A wait within two shifts of the designed one is the designed one, give or take the slack every move has.
        for (int wait = shortestWait(moves, i); wait < waits[i] - 2 * plan_.shift; wait += every) {
            const levelplay::Moves quick = withWait(moves, i, wait);
            if (play(place.level, quick, levelplay::Play::kMaxSteps, nullptr, false, 3).won3()) {
                out->push_back({place.level, "wait cut short",
                                "the wait of " + std::to_string(waits[i]) + " steps before move " +
                                    std::to_string(i + 1) + " cut to " + std::to_string(wait) + " gives 3 stars (\"" +
                                    describe(quick) + "\")"});
                // The shortest wait that wins says it all for that move.
                break;
            }
        }
    }
}

void Scanner::scanPairedWaits(const LevelPlace& place, const levelplay::Moves& moves, std::vector<Finding>* out) {
    const std::vector<std::pair<int, int>> order = timeline(moves);
    const std::vector<int> waits = waitsOf(moves);
    const int every = std::max(1, plan_.waitEvery);
    for (size_t i = 1; i < order.size(); ++i) {
        const int designed = order[i].first;
        const int shortest = shortestWait(moves, i);
        // As the wait's own sweep: within two shifts of the designed one it is the designed one.
        const int longest = waits[i] - 2 * plan_.shift;
        // The move before, from the earliest a player makes it to where the move after it still comes before its
        // designed step; at its designed step the wait's own sweep has played it.
        const int earliestBefore = i >= 2 ? order[i - 2].first + shortestWait(moves, i - 1) : 1;
        bool found = false;
        for (int at = earliestBefore; !found && shortest < longest && at + shortest < designed; at += plan_.pairEvery) {
            if (at == order[i - 1].first) {
                continue;
            }
            // Moving the move before can take as much off a wait that runs on the level's own clock (a boss's
            // cycle, a current), and any move may already be a shift off: a pair counts past the larger of the two.
            const int movedBy = std::max(std::abs(at - order[i - 1].first), plan_.shift);
            const int longestPaired = waits[i] - 2 * plan_.shift - movedBy;
            const levelplay::Moves moved = movedTo(moves, i - 1, at);
            for (int wait = shortest; !found && wait < longestPaired; wait += every) {
                const levelplay::Moves quick = withWait(moved, i, wait);
                if (play(place.level, quick, levelplay::Play::kMaxSteps, nullptr, false, 3).won3()) {
                    found = true;
                    out->push_back({place.level, "wait cut short with the move before",
                                    "the wait of " + std::to_string(waits[i]) + " steps before move " +
                                        std::to_string(i + 1) + " cut to " + std::to_string(wait) + " with move " +
                                        std::to_string(i) + " at step " + std::to_string(at) + " instead of " +
                                        std::to_string(order[i - 1].first) + " gives 3 stars (\"" + describe(quick) +
                                        "\")"});
                }
            }
        }
    }
}

void Scanner::scanLeftOut(const LevelPlace& place, const levelplay::Moves& moves, const std::set<int>& dug,
                          std::vector<Finding>* out) {
    const std::vector<std::vector<size_t>> gestures = gesturesOf(moves, dug);
    const size_t count = timeline(moves).size();
    std::string needless;
    std::string first;
    for (const std::vector<size_t>& gesture : gestures) {
        const levelplay::Moves rest = without(moves, gesture);
        if (!play(place.level, rest, levelplay::Play::kMaxSteps, nullptr, false, 3).won3()) {
            continue;
        }
        std::string which = "move " + std::to_string(gesture.front() + 1);
        if (gesture.size() > 1) {
            which = "moves " + std::to_string(gesture.front() + 1) + " to " + std::to_string(gesture.back() + 1);
        }
        needless += (needless.empty() ? "" : ", ") + which + " (\"" +
                    describe(without(moves, othersThan(count, gesture))) + "\")";
        if (first.empty()) {
            first = describe(rest);
        }
    }
    if (!needless.empty()) {
        out->push_back({place.level, "move not needed",
                        "left out on its own, each of " + needless + " of " + std::to_string(count) +
                            " moves leaves a play that gives 3 stars, e.g. \"" + first + "\""});
    }
}

void Scanner::scanTimingWindows(const LevelPlace& place, const levelplay::Moves& moves, std::vector<Finding>* out) {
    const std::vector<std::pair<int, int>> order = timeline(moves);
    const std::vector<int> waits = waitsOf(moves);
    for (size_t i = 1; i < order.size(); ++i) {
        auto wins = [&](int by) {
            return play(place.level, movedTo(moves, i, order[i].first + by),
                        levelplay::Play::kMaxSteps + kShortestWindow, nullptr, false, 3)
                .won3();
        };
        // From the designed step each way while it wins, until the window is wide enough.
        int early = 0, late = 0;
        while (late - early + 1 < kShortestWindow && wins(late + 1)) {
            ++late;
        }
        while (late - early + 1 < kShortestWindow && waits[i] + early - 1 >= shortestWait(moves, i) &&
               wins(early - 1)) {
            --early;
        }
        if (late - early + 1 < kShortestWindow) {
            out->push_back({place.level, "timing window",
                            "move " + std::to_string(i + 1) + " of " + std::to_string(order.size()) + " (\"" +
                                describe(without(moves, othersThan(order.size(), {i}))) + "\") gives 3 stars from " +
                                std::to_string(waits[i] + early) + " to " + std::to_string(waits[i] + late) +
                                " steps after move " + std::to_string(i) +
                                " only: " + std::to_string(late - early + 1) + " steps, fewer than " +
                                std::to_string(kShortestWindow)});
        }
    }
}

bool Scanner::movesWinAfter(const LevelPlace& place, const levelplay::Moves& moves, int wait, const ScanRun& none,
                            int* ignored) {
    const ScanRun run = play(place.level, shifted(moves, wait), wait + levelplay::Play::kMaxSteps, &none);
    *ignored = std::max(*ignored, run.ignoredRestSteps);
    if (run.run.wins > 0) {
        return true;
    }
    if (moves.swipes.empty() && moves.presses.empty()) {
        return false;
    }
    for (int more = plan_.phaseEvery; plan_.phaseEvery > 0 && more <= plan_.phaseSpan; more += plan_.phaseEvery) {
        const int later = wait + more;
        if (play(place.level, shifted(moves, later), later + levelplay::Play::kMaxSteps, &none).run.wins > 0) {
            return true;
        }
    }
    return false;
}

bool Scanner::someInputWins(const LevelPlace& place, int step, int abilities, const ScanRun& none) {
    for (const levelplay::Moves& input : singleInputs(step, abilities, plan_.swipeEvery, plan_.tapEvery)) {
        if (play(place.level, input, step + levelplay::Play::kMaxSteps, &none).run.wins > 0) {
            return true;
        }
    }
    return false;
}

void Scanner::scanOnScreen(const LevelPlace& place, const ScanRun& solution, std::vector<Finding>* out) {
    levelplay::Play* start = make(place.level);
    if (!start) {
        return;
    }
    GameScene* scene = start->scene;
    scene->update(GameScene::kStep);
    const int abilities = abilitiesOf(scene);
    // The check each kind of thing is reported under, and the things.
    std::vector<std::pair<const char*, Shown>> things{
        {"on screen", heroShown(scene)},
        {"on screen", {"the candy's start", wholeScreenBoxOf(scene, scene->objects.firstCandy())}}};
    for (const Shown& element : elementsShown(scene)) {
        things.emplace_back("elements on screen", element);
    }
    if (solution.candyRested) {
        // Where the candy waits at the end of the solution is where the player looks for what to do next.
        // With the ground around it that it stands on, half its size each way.
        Shown rest{"the candy's last rest", Box()};
        const Vector half = (solution.candyRestMax - solution.candyRestMin) * 0.5f;
        rest.box.add(solution.candyRestMin - half);
        rest.box.add(solution.candyRestMax + half);
        // The ground may run on past the screen's edge; the candy itself may not.
        rest.inside.add(solution.candyRestMin);
        rest.inside.add(solution.candyRestMax);
        things.emplace_back("candy's rest on screen", rest);
    }
    std::set<std::string> said;
    auto say = [&](const char* check, const std::string& what) {
        if (said.insert(what).second) {
            out->push_back({place.level, check, what});
        }
    };
    for (const Window& window : checkedWindows()) {
        const Box visible = visibleIn(window);
        const std::vector<HudButton> buttons = hudButtonsIn(window, abilities);
        for (const auto& [check, thing] : things) {
            if (thing.box.empty()) {
                continue;
            }
            auto cutOff = [&](const Box& box) {
                return box.min.x < visible.min.x || box.min.y < visible.min.y || box.max.x > visible.max.x ||
                       box.max.y > visible.max.y;
            };
            const bool endCutOff = std::any_of(thing.ends.begin(), thing.ends.end(),
                                               [&](const Box& end) { return end.overlaps(visible) && cutOff(end); });
            if (thing.ends.empty() ? cutOff(thing.inside.empty() ? thing.box : thing.inside) : endCutOff) {
                say(check,
                    std::string(thing.what) + " is cut off by the screen's edge in a " + window.name + " window");
            }
            for (const HudButton& b : buttons) {
                if (thing.overlaps(b.box)) {
                    say(check,
                        std::string(thing.what) + " is under the " + b.name + " in a " + window.name + " window");
                }
            }
        }
        for (const Vector& point : solution.touchedPoints) {
            if (!visible.contains(point)) {
                say("on screen", "the solution's touch at " + pointText(point) + " is off the screen in a " +
                                     window.name + " window");
            }
            for (const HudButton& b : buttons) {
                if (b.box.contains(point)) {
                    say("on screen", "the solution's touch at " + pointText(point) + " is under the " + b.name +
                                         " in a " + window.name + " window");
                }
            }
        }
    }
}

std::vector<Finding> Scanner::scanHints(const LevelPlace& place, const std::string& journal) {
    std::vector<Finding> out;
    levelplay::Play* p = make(place.level);
    if (!p) {
        return out;
    }
    ++plays;
    int hint = 0;
    bool said = false;
    const auto atHint = [&](GameScene* scene) {
        ++hint;
        for (const Vector& point : fireflyPoints(scene->currentHint)) {
            const float fromEdge = std::min(
                {point.x, point.y, KaBuildConfig::DESIGN_WIDTH - point.x, KaBuildConfig::DESIGN_HEIGHT - point.y});
            if (fromEdge < kFireflyMargin && !said) {
                said = true;
                char text[160];
                std::snprintf(text, sizeof text, "hint %d draws its firefly at %s, %.0f px from the screen's edge",
                              hint, pointText(point).c_str(), fromEdge);
                out.push_back({place.level, "hint firefly", text});
            }
        }
    };
    bool parsed = false;
    const levelplay::PlayRun run = p->replay(journal, nullptr, &parsed, atHint);
    steps += run.steps;
    if (!parsed) {
        out.push_back({place.level, "hint firefly", "the hint journal is refused"});
    }
    return out;
}

std::vector<Finding> Scanner::scan(const LevelPlace& place, const levelplay::Moves& moves, const std::string& journal) {
    std::vector<Finding> out;
    // The shared effects as they were once the scan is done.
    struct Quieted {
        Scanner* scanner;
        FxFactory saved = *FxFactory::shared();
        ~Quieted() {
            *FxFactory::shared() = saved;
            scanner->quietEffects_ = false;
        }
    } quieted{this};
    quietEffects_ = true;
    levelplay::Play* loaded = make(place.level);
    if (!loaded) {
        out.push_back({place.level, "load", "does not load"});
        return out;
    }
    const int abilities = abilitiesOf(loaded->scene);
    const int expect = moves.expectStars >= 0 ? moves.expectStars : 3;
    const bool hasMoves = !moves.swipes.empty() || !moves.presses.empty();
    int ignored = 0;
    auto watchIgnored = [&](const ScanRun& run) { ignored = std::max(ignored, run.ignoredRestSteps); };
    const bool teaching = place.node < kTeachingNodes;
    const bool singles = plan_.singleInputs && !teaching;
    const bool scribbling = plan_.scribbles && !teaching && plan_.scribbleEvery > 0;
    // The play without a touch: the baseline every single input is held against, and whether the level ends on its
    // own when nobody plays.
    ScanRun none;
    if (singles || plan_.lockedByWaiting || (scribbling && plan_.inputsThroughSettling)) {
        none = play(place.level, {}, levelplay::Play::kMaxSteps, nullptr, true);
        watchIgnored(none);
        if (singles && none.won3()) {
            out.push_back({place.level, "no input", "waiting alone gives 3 stars"});
        }
    }
    // The waits after which no win is known yet: the designed moves come first, then the single inputs, sharing the
    // plays of the single-input scan at the same step. A level that ends on its own needs none of it.
    std::set<int> unsettled;
    if (plan_.lockedByWaiting && none.run.wins == 0 && none.run.losses == 0) {
        for (int wait : plan_.waits) {
            if (!movesWinAfter(place, moves, wait, none, &ignored)) {
                unsettled.insert(wait);
            }
        }
    }
    // Through the untouched level's settling: what moves on its own may still be met by a single input.
    const std::vector<int> inputSteps =
        singleInputSteps(plan_, moves, plan_.inputsThroughSettling ? none.settledAt : 0);
    if (singles) {
        scanSingleInputs(place, inputSteps, abilities, none, &unsettled, &out);
    }
    if (scribbling) {
        scanScribbles(place, inputSteps, &out);
    }
    for (int wait : plan_.waits) {
        const bool playedAlready = singles && std::find(inputSteps.begin(), inputSteps.end(), wait) != inputSteps.end();
        if (unsettled.count(wait) && (playedAlready || !someInputWins(place, wait, abilities, none))) {
            out.push_back({place.level, "locked by waiting",
                           "after " + std::to_string(wait) +
                               " steps without a touch neither the moves nor a single input win, and the level "
                               "does not end"});
            // A longer wait locks it all the more.
            break;
        }
    }
    if (plan_.earlyMoves && !teaching && hasMoves) {
        const levelplay::Moves rushed = earliest(moves);
        const ScanRun run = play(place.level, rushed, levelplay::Play::kMaxSteps, nullptr, false, 3);
        watchIgnored(run);
        if (run.won3()) {
            out.push_back({place.level, "early moves",
                           "the moves played as early as possible give 3 stars (\"" + describe(rushed) + "\")"});
        }
    }
    // The designed moves' own play, made once for the checks that ask for it: every play of the same moves comes to
    // the same.
    std::optional<ScanRun> designed;
    const auto designedPlay = [&]() -> const ScanRun& {
        if (!designed) {
            designed = play(place.level, moves, levelplay::Play::kMaxSteps);
        }
        return *designed;
    };
    if (plan_.leaveOneOut && hasMoves && expect == 3) {
        // The moves' own play says which swipes dig.
        watchIgnored(designedPlay());
        scanLeftOut(place, moves, designedPlay().dugSwipes, &out);
    }
    if (plan_.gappedMoves && hasMoves) {
        scanGappedMoves(place, moves, &out);
    }
    if (plan_.pairEvery > 0 && hasMoves) {
        scanPairedWaits(place, moves, &out);
    }
    if (plan_.shiftedMoves && !place.timing && hasMoves && expect == 3) {
        scanShiftedMoves(place, moves, &ignored, &out);
    }
    if (plan_.timingWindows && place.timing && hasMoves && expect == 3) {
        scanTimingWindows(place, moves, &out);
    }
    if (plan_.waiting) {
        const levelplay::Moves slow = paused(moves, plan_.pause);
        const ScanRun run = play(place.level, slow, afterLastTouch(slow) + kStepsAfterLastTouch);
        watchIgnored(run);
        if (run.run.wins == 0 && run.run.losses == 0 && run.lockedAtRest) {
            out.push_back(
                {place.level, "waiting",
                 "with " + std::to_string(plan_.pause) +
                     " steps before each move the candy comes to rest and the level neither ends nor is won"});
        }
    }
    if (ignored > kLongestIgnoredRest) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<float>(ignored) / 60.0f);
        out.push_back({place.level, "touches ignored",
                       std::string("the player's touches are ignored for ") + seconds + " s while the candy rests"});
    }
    if (plan_.onScreen) {
        scanOnScreen(place, designedPlay(), &out);
    }
    if (!journal.empty()) {
        for (Finding& f : scanHints(place, journal)) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

std::vector<Finding> timingRuleFindings(const std::vector<std::vector<LevelPlace>>& packs) {
    std::vector<Finding> out;
    for (const std::vector<LevelPlace>& pack : packs) {
        int marked = 0;
        for (const LevelPlace& place : pack) {
            if (!place.timing) {
                continue;
            }
            if (place.node < kFirstTimingNode) {
                out.push_back({place.level, "timing level",
                               "marked as a timing level among its pack's first " + std::to_string(kFirstTimingNode)});
            }
            if (++marked > kMaxTimingLevelsPerPack) {
                out.push_back({place.level, "timing level",
                               "more than " + std::to_string(kMaxTimingLevelsPerPack) + " timing levels in its pack"});
            }
        }
    }
    return out;
}

std::vector<std::string> parseKnown(const std::string& text) {
    std::vector<std::string> known;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        const size_t begin = line.find_first_not_of(" \t");
        const size_t end = line.find_last_not_of(" \t\r");
        if (begin != std::string::npos) {
            known.push_back(line.substr(begin, end - begin + 1));
        }
    }
    return known;
}

KnownComparison compareWithKnown(const std::vector<Finding>& found, const std::vector<std::string>& known,
                                 const std::vector<std::string>& levels) {
    std::set<std::string> foundKeys;
    for (const Finding& f : found) {
        foundKeys.insert(f.level + ": " + f.check);
    }
    // Only the listed lines of the levels scanned.
    std::set<std::string> knownKeys;
    for (const std::string& key : known) {
        const std::string level = key.substr(0, key.find(':'));
        if (std::find(levels.begin(), levels.end(), level) != levels.end()) {
            knownKeys.insert(key);
        }
    }
    KnownComparison c;
    for (const Finding& f : found) {
        const std::string key = f.level + ": " + f.check;
        if (!knownKeys.count(key)) {
            c.fresh.push_back(f.line());
        }
    }
    for (const std::string& key : knownKeys) {
        if (!foundKeys.count(key)) {
            c.gone.push_back(key);
        }
    }
    return c;
}

} // namespace levelscan
