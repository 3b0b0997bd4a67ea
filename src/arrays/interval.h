// INTERVAL: the run of values that the top of the stack describes, written over it in place.
#pragma once

struct point;

// Replaces **top by its character range, numeric progression or lattice; *top does not move.
// Large results are handed to the workers and completed by the next join. Errors are reported
// and unwind with the operand left as it was (out of storage apart).
void interval(point** top, point* instruction, point* quads);
