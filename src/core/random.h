// The random generator: a Lehmer minimal-standard generator over a state its caller owns.
#pragma once

#include <cstdint>

#include "core/state.h"

// Advances the state and returns it: from a seeded state a draw lies in 1 to 2147483647, and
// dividing it by 2147483647.0 gives a uniform real.
int64_t PRNGS(int64_t* state);
// The generator's modulus as a double: a draw over it is a uniform real strictly inside (0, 1).
constexpr double PRNGS_SCALE = 2147483647.0;

// A positive seed is taken modulo 2^31 - 1, a negative one means the clock (in microseconds,
// with the process id folded in), 0 the default seed; each processor slot then adds its own
// offset so that threads seeded alike draw apart.
void SEED_PRNGS(uint32_t slot, int64_t* state, int64_t seed);
