#pragma once
// The hero's sounds by their names in the sound catalogue, each a list of one; a list of several is a choice made
// at random when the act is shown (ActView::kNoSound is silence).

#include "game/elements/hero/GobboStateView.h"

namespace gobbo::sound {

inline constexpr int kNone = stateview::ActView::kNoSound;
inline constexpr int kCandyAway03[] = {222};
inline constexpr int kCandyNear01[] = {223};
inline constexpr int kEatCandy01[] = {224};
inline constexpr int kGobHappyStar01[] = {225};
inline constexpr int kGobHappyStar02[] = {226};
inline constexpr int kGobHappyStar03[] = {227};
inline constexpr int kGobSaluteGamer01[] = {232};
inline constexpr int kGobIdle04[] = {233};
inline constexpr int kGobIdle05[] = {234};
inline constexpr int kNoCandySad01[] = {237};
// Gob_rolls01, Gob_rolls03, Gob_rolls05.
inline constexpr int kGobRolls[] = {238, 239, 240};
// Gob_fly01, or silence.
inline constexpr int kGobFly01OrNone[] = {kNone, 229};
inline constexpr int kChewSmall[] = {241};
inline constexpr int kFishChew[] = {244};
inline constexpr int kIdleBird[] = {274};
inline constexpr int kIdleFish[] = {275};
inline constexpr int kIdleGhost[] = {276};
inline constexpr int kIdleMouse[] = {277};
inline constexpr int kIdleSmall[] = {278};
inline constexpr int kMouthCloseBird[] = {292};
inline constexpr int kMouthCloseFish[] = {293};
inline constexpr int kMouthCloseMouse[] = {294};
inline constexpr int kMouthCloseSmall[] = {295};
inline constexpr int kMouthOpenBird[] = {296};
inline constexpr int kMouthOpenFish[] = {297};
inline constexpr int kMouthOpenMouse[] = {298};
inline constexpr int kMouthOpenSmall[] = {299};
inline constexpr int kSadBird[] = {311};
inline constexpr int kSadFish[] = {312};
inline constexpr int kSadGhost[] = {313};
inline constexpr int kSadMouse[] = {314};
inline constexpr int kSadSmall[] = {315};
inline constexpr int kWheeGhost[] = {325};
inline constexpr int kWheeMouse[] = {326};
// whee_small, or silence.
inline constexpr int kWheeSmallOrNone[] = {kNone, 327};

} // namespace gobbo::sound
