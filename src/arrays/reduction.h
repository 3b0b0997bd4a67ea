// Reductions along the first and the last axis: the items that differ only in that axis's index
// are combined, in a fixed order, by the dyadic scalar function whose opcode the instruction's aux
// holds. The result replaces the top of the stack; *top never moves. An error leaves the operand
// as it was.
#pragma once

#include <cstdint>

#include "core/refderef.h"

// The cells of a reduction of p (of rank 1 or more, not empty) along its first or its last axis:
// C cells of n items each, item k of cell c at element item(c, k). MASK finds a function's sums
// in the same layout.
struct reductioncells {
  int64_t n, C, cellstride, itemstride;
  int64_t item(int64_t c, int64_t k) const { return c * cellstride + k * itemstride; }
};
reductioncells cellsof(const point& p, bool lastaxis);

void reduce(point** top, point* instruction, point* quads);
// The workers' part of SUM of a large vector of integers: the exact totals of their slices, the
// kernel of the job kind jobkind::INTEGERSUM.
void sumkernel(point** argument, point* instruction, point* quads, uint32_t slot,
               int64_t* state);
void reducelastaxis(point** top, point* instruction, point* quads);
