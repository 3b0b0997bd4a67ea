// The random generator: a Lehmer minimal-standard generator over a state its caller owns.
#pragma once

#include <cstdint>

extern int64_t prngs_seed;  // the main thread's state

int64_t PRNGS(int64_t* state);
void SEED_PRNGS(uint32_t slot, int64_t* state, int64_t seed);
