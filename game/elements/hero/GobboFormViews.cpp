/*
 * Plays six of the hero's forms from constant descriptions of clips, sounds and acts.
 * initWithDesign reads the description that spec() returns, builds the element tree, adds the
 * shared wobble and squash clips and installs one handler for each environment. A requested act is
 * looked up in the environment's own rows and, failing that, in the shared ones. A finished clip
 * either runs on into its follow-up or is looked up in the finished table and reported as an act.
 * The specs hold spans, so the arrays behind them must live as long as the program, as these
 * constants do.
 */
#include "game/elements/hero/GobboFormViews.h"

#include "game/elements/hero/GobboSounds.h"
#include "game/world/geometry/DesignValues.h"
#include "kaframework/visual/FlashAnimation.h"

namespace gobbo::stateview {

// The order matters: setupTimelines needs the tree that buildAnimation makes, and addSharedEntries
// needs the clip indices that setupTimelines stores. A missing tree does not fail the init: the
// clip methods return early without one, and the rows' sounds still play.
BaseStateView* FormStateView::initWithDesign(KaDictionary* design) {
    if (!BaseStateView::initWithDesign(design)) {
        return nullptr;
    }
    const FormSpec& form = spec();
    squashTimelines.assign(form.squashTimelines.begin(), form.squashTimelines.end());
    const Vector at = placement(design);
    buildAnimation(form.resource, at.x, at.y, std::vector<int>(form.looping.begin(), form.looping.end()),
                   form.initialTimeline);
    setupTimelines(this, animation);
    // Each handler captures its own e and ignores the environment it is passed. The first match
    // wins: for the bird in the air BIRD_SPECIAL comes from its own rows and CHEW from the shared
    // ones.
    for (int e = GROUND; e <= WATER; ++e) {
        handlers[e] = [this, e](Act a, Environment) { return showRowOf({spec().own[e], spec().shared[e]}, a); };
    }
    // emplace does not overwrite, so entries of an earlier init would outlive a new one without
    // this.
    table_.clear();
    for (const auto& [timeline, act] : form.finished) {
        table_.emplace(timeline, act);
    }
    addSharedEntries();
    return this;
}

Vector FormStateView::placement(KaDictionary*) const {
    return spec().translate;
}

// Answering true keeps timelineFinished from looking the clip up in the finished table, so a clip
// that runs on is not reported as an act. start also puts the scale back to 1 and drops any
// pending clip.
bool FormStateView::followUp(int timeline) {
    for (const auto& [from, to] : spec().followUps) {
        if (from == timeline) {
            start(to);
            return true;
        }
    }
    return false;
}

namespace {

// The forms' trees draw the round body at its place in the picture, 57 units below the picture's middle: moved up by
// as much, the body is centred on the hero (the plain tree's parts are moved up in the tree itself).
const Vector kFormTreeOffset(0, -57);

// A fidget that only makes its sound and leaves the form resting.
constexpr ActView wtf(std::span<const int> sound) {
    // The -1 and Clip::None leave the running clip alone, and doAction stores the answer IDLE as
    // the act instead of WTF.
    return {WTF, Clip::None, -1, sound, 0, IDLE};
}

// No clip number is given because show picks standLeft or standRight by the act; those indices are
// known only once the tree is built.
constexpr ActView kStandRows[] = {{STANDUP_LEFT, Clip::Stand}, {STANDUP_RIGHT, Clip::Stand}};

// ---- Dangling: the hero hanging on a rope (the hero's own tree) ----

constexpr int kDanglingLooping[] = {1};
// Closing the mouth (clip 5) ends squashed: update starts squashIn in its last moments. CHEW uses
// Clip::End, which plays squashOut along with the chewing, so the two clips join in one movement.
constexpr int kDanglingSquash[] = {5};
constexpr std::pair<int, Act> kDanglingFinished[] = {
    {1, IDLE}, {3, OPEN_MOUTH}, {5, CLOSE_MOUTH}, {7, CHEW}, {13, FAIL}};
constexpr ActView kDanglingMouth[] = {
    {IDLE, Clip::Start, 1},
    {OPEN_MOUTH, Clip::Start, 3, sound::kCandyNear01},
    {CLOSE_MOUTH, Clip::Start, 5, sound::kCandyAway03},
    {CHEW, Clip::End, 7, sound::kEatCandy01},
    {FAIL, Clip::End, 13, sound::kNoCandySad01},
};
// A dive has no clip of its own here: the tree is squashed and comes back out on clip 1, the
// resting one, while the act becomes DIVE.
constexpr ActView kDanglingWater[] = {{DIVE, Clip::Squash, 1}};

const FormSpec kDanglingSpec = {
    56,
    Vector(-8, -11),
    kDanglingLooping,
    1,
    kDanglingSquash,
    true,
    {},
    kDanglingFinished,
    {kStandRows, kStandRows, kDanglingWater},
    {kDanglingMouth, kDanglingMouth, kDanglingMouth},
};

// ---- Ghost: no mouth of its own ----

constexpr int kGhostLooping[] = {0, 2, 4, 7};
constexpr int kGhostSquash[] = {5};
constexpr std::pair<int, Act> kGhostFinished[] = {{0, IDLE},    {1, FAIL}, {2, IDLE}, {3, TURN}, {4, ROLL},
                                                  {5, STANDUP}, {6, DIVE}, {7, IDLE}, {8, FAIL}};
// With no mouth rows, a request such as OPEN_MOUTH finds nothing: showRowOf returns the present
// act and the running clip goes on.
constexpr ActView kGhostGround[] = {
    {IDLE, Clip::Start, 0}, wtf(sound::kIdleGhost), {TURN, Clip::Start, 3},    {ROLL, Clip::Squash, 4},
    kStandRows[0],          kStandRows[1],          {STANDUP, Clip::Start, 5}, {FAIL, Clip::End, 1, sound::kSadGhost},
};
constexpr ActView kGhostAir[] = {
    {IDLE, Clip::Squash, 2, sound::kWheeGhost},
    wtf(sound::kIdleGhost),
    {FAIL, Clip::End, 1, sound::kSadGhost},
};
constexpr ActView kGhostWater[] = {
    {IDLE, Clip::Start, 7},
    wtf(sound::kIdleGhost),
    {DIVE, Clip::Squash, 6},
    {FAIL, Clip::End, 8, sound::kSadGhost},
};

// The specs copy kFormTreeOffset when they are initialised, so it has to stay defined above them:
// variables of one file are initialised from top to bottom.
const FormSpec kGhostSpec = {
    53, kFormTreeOffset, kGhostLooping,
    0,  kGhostSquash,    true,
    {}, kGhostFinished,  {kGhostGround, kGhostAir, kGhostWater},
    {},
};

// ---- Mouse: travels on its wheelchair ----

constexpr int kMouseLooping[] = {1, 0, 10, 14, 19, 6, 3, 21};
constexpr int kMouseSquash[] = {15, 7, 12, 22};
// Opening the mouth is one clip that runs into a looping one: 2 into 3 at rest, 20 into 21 in the
// water, 5 into 6 on the move. The second of each pair must be in kMouseLooping for the open pose
// to repeat.
constexpr std::pair<int, int> kMouseFollowUps[] = {{2, 3}, {20, 21}, {5, 6}};
// Several clips may report the same act: 1, 10 and 19 are all IDLE. Clip 7 reports CLOSE_MOUTH
// although TRAVEL_CLOSE_MOUTH started it.
constexpr std::pair<int, Act> kMouseFinished[] = {{0, TRAVEL},
                                                  {1, IDLE},
                                                  {2, OPEN_MOUTH},
                                                  {3, OPEN_MOUTH},
                                                  {4, CLOSE_MOUTH},
                                                  {5, TRAVEL_OPEN_MOUTH},
                                                  {6, TRAVEL_OPEN_MOUTH},
                                                  {7, CLOSE_MOUTH},
                                                  {8, CHEW},
                                                  {9, FAIL},
                                                  {10, IDLE},
                                                  {11, OPEN_MOUTH},
                                                  {12, CLOSE_MOUTH},
                                                  {13, CHEW},
                                                  {14, ROLL},
                                                  {15, STANDUP},
                                                  {16, TURN},
                                                  {17, TURN_OPEN_MOUTH},
                                                  {18, DIVE},
                                                  {19, IDLE},
                                                  {20, OPEN_MOUTH},
                                                  {21, OPEN_MOUTH},
                                                  {22, CLOSE_MOUTH},
                                                  {23, CHEW},
                                                  {24, FAIL},
                                                  {25, TURN},
                                                  {26, TURN_OPEN_MOUTH}};
constexpr ActView kMouseGround[] = {
    {IDLE, Clip::Start, 1},
    wtf(sound::kIdleMouse),
    {OPEN_MOUTH, Clip::Start, 2, sound::kMouthOpenMouse},
    {CLOSE_MOUTH, Clip::Start, 4, sound::kMouthCloseMouse},
    {CHEW, Clip::End, 8, sound::kEatCandy01},
    {TURN, Clip::Start, 16},
    {ROLL, Clip::Squash, 14},
    kStandRows[0],
    kStandRows[1],
    {STANDUP, Clip::Start, 15},
    {FAIL, Clip::End, 9, sound::kSadMouse},
    {TRAVEL, Clip::Start, 0},
    {TRAVEL_OPEN_MOUTH, Clip::Start, 5, sound::kMouthOpenMouse},
    {TRAVEL_CLOSE_MOUTH, Clip::Start, 7, sound::kMouthCloseMouse},
    {TURN_OPEN_MOUTH, Clip::Start, 17},
};
constexpr ActView kMouseAir[] = {
    {IDLE, Clip::Squash, 10, sound::kWheeMouse},
    wtf(sound::kIdleMouse),
    {OPEN_MOUTH, Clip::Start, 11, sound::kMouthOpenMouse},
    {CLOSE_MOUTH, Clip::Start, 12, sound::kMouthCloseMouse},
    {CHEW, Clip::End, 13, sound::kEatCandy01},
    {FAIL, Clip::End, 9, sound::kSadMouse},
};
// Travelling in water reuses the resting clips 19, 20 and 22. doAction therefore answers with the
// travelling act, while the finished table names the resting one, for instance CLOSE_MOUTH for
// clip 22.
constexpr ActView kMouseWater[] = {
    {IDLE, Clip::Start, 19},
    wtf(sound::kIdleMouse),
    {OPEN_MOUTH, Clip::Start, 20, sound::kMouthOpenMouse},
    {CLOSE_MOUTH, Clip::Start, 22, sound::kMouthCloseMouse},
    {CHEW, Clip::End, 23, sound::kEatCandy01},
    {TURN, Clip::Start, 25},
    {DIVE, Clip::Squash, 18},
    {FAIL, Clip::End, 24, sound::kSadMouse},
    {TRAVEL, Clip::End, 19},
    {TRAVEL_OPEN_MOUTH, Clip::Start, 20, sound::kMouthOpenMouse},
    {TRAVEL_CLOSE_MOUTH, Clip::Start, 22, sound::kMouthCloseMouse},
    {TURN_OPEN_MOUTH, Clip::Start, 26},
};

const FormSpec kMouseSpec = {
    55,
    kFormTreeOffset,
    kMouseLooping,
    1,
    kMouseSquash,
    true,
    kMouseFollowUps,
    kMouseFinished,
    {kMouseGround, kMouseAir, kMouseWater},
    {},
};

// ---- Bird: the same everywhere, with its special move in the air ----

constexpr int kBirdLooping[] = {0, 3};
constexpr int kBirdSquash[] = {4};
constexpr std::pair<int, int> kBirdFollowUps[] = {{2, 3}};
constexpr std::pair<int, Act> kBirdFinished[] = {{0, IDLE},        {1, BIRD_SPECIAL}, {2, OPEN_MOUTH}, {3, OPEN_MOUTH},
                                                 {4, CLOSE_MOUTH}, {5, CHEW},         {6, FAIL},       {7, TURN}};
constexpr ActView kBirdActs[] = {
    {IDLE, Clip::Start, 0},
    wtf(sound::kIdleBird),
    {OPEN_MOUTH, Clip::Start, 2, sound::kMouthOpenBird},
    {CLOSE_MOUTH, Clip::Start, 4, sound::kMouthCloseBird},
    {CHEW, Clip::End, 5, sound::kEatCandy01},
    {TURN, Clip::Start, 7},
    {FAIL, Clip::End, 6, sound::kSadBird},
};
constexpr ActView kBirdAir[] = {{BIRD_SPECIAL, Clip::Start, 1}};

// standEntries is false because no bird row uses the stand wobbles. BIRD_SPECIAL has a row only in
// the air, so on the ground or in water the request changes nothing.
const FormSpec kBirdSpec = {
    50,
    kFormTreeOffset,
    kBirdLooping,
    0,
    kBirdSquash,
    false,
    kBirdFollowUps,
    kBirdFinished,
    {{}, kBirdAir, {}},
    {kBirdActs, kBirdActs, kBirdActs},
};

// ---- Tiny: the shrunken hero ----

constexpr int kTinyLooping[] = {0, 5, 12};
// Clip 9 is the stand-up; 2, 7 and 14 close the mouth on the ground, in the air and in the water.
// The Clip::End of the chewing rows releases the squash that closing leaves.
constexpr int kTinySquash[] = {9, 2, 7, 14};
constexpr std::pair<int, Act> kTinyFinished[] = {{0, IDLE},  {1, OPEN_MOUTH},  {2, CLOSE_MOUTH},  {3, CHEW},
                                                 {4, FAIL},  {5, IDLE},        {6, OPEN_MOUTH},   {7, CLOSE_MOUTH},
                                                 {8, ROLL},  {9, STANDUP},     {10, TURN},        {11, DIVE},
                                                 {12, IDLE}, {13, OPEN_MOUTH}, {14, CLOSE_MOUTH}, {15, FAIL}};
constexpr ActView kTinyGround[] = {
    {IDLE, Clip::Start, 0},
    wtf(sound::kIdleSmall),
    {OPEN_MOUTH, Clip::Start, 1, sound::kMouthOpenSmall},
    {CLOSE_MOUTH, Clip::Start, 2, sound::kMouthCloseSmall},
    {CHEW, Clip::End, 3, sound::kChewSmall},
    {TURN, Clip::Start, 10},
    {ROLL, Clip::Squash, 8},
    kStandRows[0],
    kStandRows[1],
    {STANDUP, Clip::Start, 9},
    {FAIL, Clip::End, 4, sound::kSadSmall},
};
constexpr ActView kTinyAir[] = {
    // Half the time the rest in the air is silent.
    {IDLE, Clip::Start, 5, sound::kWheeSmallOrNone},
    wtf(sound::kIdleSmall),
    {OPEN_MOUTH, Clip::Start, 6, sound::kMouthOpenSmall},
    {CLOSE_MOUTH, Clip::Start, 7, sound::kMouthCloseSmall},
    {CHEW, Clip::End, 3, sound::kChewSmall},
    {FAIL, Clip::End, 4, sound::kSadSmall},
};
constexpr ActView kTinyWater[] = {
    {IDLE, Clip::Start, 12},
    wtf(sound::kIdleSmall),
    {OPEN_MOUTH, Clip::Start, 13, sound::kMouthOpenSmall},
    {CLOSE_MOUTH, Clip::Start, 14, sound::kMouthCloseSmall},
    {CHEW, Clip::End, 3, sound::kChewSmall},
    {DIVE, Clip::Squash, 11},
    {FAIL, Clip::End, 15, sound::kSadSmall},
};

const FormSpec kTinySpec = {
    58, kFormTreeOffset, kTinyLooping, 0, kTinySquash, true, {}, kTinyFinished, {kTinyGround, kTinyAir, kTinyWater}, {},
};

// ---- Fish: the same everywhere, hovering in the water ----

constexpr int kFishLooping[] = {0, 2};
constexpr int kFishSquash[] = {6};
constexpr std::pair<int, Act> kFishFinished[] = {{0, IDLE},      {1, HOVER_START}, {2, HOVER},
                                                 {3, HOVER_END}, {4, OPEN_MOUTH},  {6, CLOSE_MOUTH},
                                                 {7, CHEW},      {8, FAIL},        {9, TURN}};
constexpr ActView kFishActs[] = {
    {IDLE, Clip::Start, 0},
    wtf(sound::kIdleFish),
    {OPEN_MOUTH, Clip::Start, 4, sound::kMouthOpenFish},
    {CLOSE_MOUTH, Clip::Start, 6, sound::kMouthCloseFish},
    {CHEW, Clip::End, 7, sound::kFishChew},
    {TURN, Clip::Start, 9},
    {FAIL, Clip::End, 8, sound::kSadFish},
};
// The three hover phases are not follow-ups: the end of clip 1 is reported as HOVER_START, and
// clip 2 starts only when HOVER is asked for.
constexpr ActView kFishWater[] = {
    {HOVER_START, Clip::Start, 1},
    {HOVER, Clip::Start, 2},
    {HOVER_END, Clip::Start, 3},
};

const FormSpec kFishSpec = {
    52,
    kFormTreeOffset,
    kFishLooping,
    0,
    kFishSquash,
    false,
    {},
    kFishFinished,
    {{}, {}, kFishWater},
    {kFishActs, kFishActs, kFishActs},
};

} // namespace

// Each create only allocates: tree, handlers and finished table come from initWithDesign, which
// has to run before an act is asked for.
Dangling* Dangling::create() {
    return kaAllocAndAutorelease<Dangling>();
}
const FormSpec& Dangling::spec() const {
    return kDanglingSpec;
}

Ghost* Ghost::create() {
    return kaAllocAndAutorelease<Ghost>();
}
const FormSpec& Ghost::spec() const {
    return kGhostSpec;
}

Mouse* Mouse::create() {
    return kaAllocAndAutorelease<Mouse>();
}
const FormSpec& Mouse::spec() const {
    return kMouseSpec;
}
// Each axis falls back by itself to the spec's offset: a design that gives only
// walking_anim_offset_x = 10 places the tree at (10, -57).
Vector Mouse::placement(KaDictionary* design) const {
    return Vector(design::number(design, "walking_anim_offset_x", kMouseSpec.translate.x),
                  design::number(design, "walking_anim_offset_y", kMouseSpec.translate.y));
}

Bird* Bird::create() {
    return kaAllocAndAutorelease<Bird>();
}
const FormSpec& Bird::spec() const {
    return kBirdSpec;
}

Tiny* Tiny::create() {
    return kaAllocAndAutorelease<Tiny>();
}
const FormSpec& Tiny::spec() const {
    return kTinySpec;
}

Fish* Fish::create() {
    return kaAllocAndAutorelease<Fish>();
}
const FormSpec& Fish::spec() const {
    return kFishSpec;
}

} // namespace gobbo::stateview
