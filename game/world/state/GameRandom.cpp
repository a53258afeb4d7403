/*
 * Steps one shared 32-bit state for every draw, so each call shifts what all later callers get.
 */
#include "game/world/state/GameRandom.h"

#include "kaframework/ios/ProcessHooks.h"

namespace {

constexpr uint32_t kStartSeed = 1;
uint32_t state = kStartSeed;

} // namespace

namespace game_random {

uint32_t next() {
    // xorshift32: never 0 once seeded with a non-zero value.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

uint32_t uniform(uint32_t n) {
    return n == 0 ? 0 : next() % n;
}

float unit() {
    // Keeps the top 24 bits, which a float holds exactly; the largest result is 16777215/16777216,
    // still below 1.
    return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
}

void seed(uint32_t value) {
    // A zero state would stay zero forever.
    state = value == 0 ? kStartSeed : value;
}

} // namespace game_random

PROCESS_HOOK_RESET(ProcessHook::GameRandom, [] { game_random::seed(kStartSeed); })
