#pragma once
// The game's random numbers for the level's looks and sounds (hook variants, the cut flash, sound variants, the
// music choice): one process-wide generator with a fixed start, so that a level played the same way looks and
// sounds the same, and headless tests and pictures are repeatable. Physics never reads it. Main thread only.

#include <cstdint>

namespace game_random {

// A 32-bit value (arc4random's use).
uint32_t next();
// A value in [0, n); 0 for n of 0 (arc4random_uniform's use).
uint32_t uniform(uint32_t n);
// A value in [0, 1).
float unit();
// Starts the sequence again from a seed (the process starts from seed 1).
void seed(uint32_t value);

} // namespace game_random
