// INTERVAL: the run of values that the top of the stack describes, written over it in place.
#pragma once

#include <cstdint>

struct point;
struct dataelement;

// Replaces **top by its character range, numeric progression or lattice; *top does not move.
// Large results are handed to the workers and completed by the next join. Errors are reported
// and unwind with the operand left as it was (out of storage apart).
void interval(point** top, point* instruction, point* quads);

// INTERVAL's parameter block: 64-bit slots, integers for an integer progression, else doubles.
// The join of a posted fill gives it up.
union intervalslot {
  double real;
  int64_t integer;
};
// Where a lattice of complex numbers, quaternions or octonions keeps its starts, steps and
// extents in the parameter block, and the ranks it may have; none for other kinds.
struct latticelayout {
  int components, start, step, extent, minrank, maxrank;
};
const latticelayout* layoutof(int32_t kind);

// Fills elements [first, last] of an INTERVAL result of `kind` (4 to 8), `form` and rank `rank`
// from its parameter block; returns the floating-point operations. The serial fill is [0, n-1].
int64_t fillinterval(const intervalslot* block, int32_t kind, uint16_t form, int32_t rank,
                     dataelement* out, int64_t first, int64_t last);

// INTERVAL's worker kernel: its slot's slice of the posted fill.
void intervalkernel(point** argument, point* instruction, point* quads, uint32_t slot,
                    int64_t* state);
