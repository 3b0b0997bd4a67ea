// What the run's loop shares with the instructions' cases and its steps out of line: the
// commonest instructions, in line, their cases and the loop's own way one code; a step's count.
#pragma once

#include <cassert>

#include "core/plainscalar.h"
#include "machine/machine.h"
#include "machine/primitives.h"

namespace ownsteps {

inline stepresult duplicate(activation& a) {
  if (!pushable(a)) return ERROREXIT;
  a.top[1] = *a.top;
  ++a.top;
  holdvalue(a.top);
  return NEXT;
}

// Both points are read before either is written, so that the exchange goes through registers.
inline stepresult swap(activation& a) {
  if (point* const top = a.top; top > a.base) {
    const cellpieces upper = loadcell(top), lower = loadcell(top - 1);
    storecell(top - 1, upper);
    storecell(top, lower);
  }
  return NEXT;
}

inline stepresult discard(activation& a) {
  if (a.top >= a.base) dropvalue(a.top--);
  return NEXT;
}

// CHECK of a plain integer scalar, the commonest truth value; false for any other top.
inline bool integercheck(activation& a) {
  const point* v = a.top;
  if (!plainscalar(v) || cellat(v, 0).kind != INTEGER) return false;
  a.condition = cellat(v, 0).integer > 0;
  dropvalue(a.top--);
  return true;
}

}  // namespace ownsteps

// A step past `points` points, `counted` of them counted as the loop counts a point.
inline void stepped(activation& a, int points, int counted) {
  a.pc += points;
  interp.sentencesteps += counted;
}
inline void stepped(activation& a, int points) { stepped(a, points, points); }

// The constant at c, its instruction and the CHECK after it on `left` (read where it stands):
// the condition set, the truth value never made. The caller has found `left` there and no job
// posted, for CHECK's class check joins; the check function's plainness test covers the rest of
// the instruction's class check.
[[gnu::always_inline]] inline bool checkafter(activation& a, point* c, const point& left) {
  checkfunction check = checkof(c[1].opcode);
  assert(check);  // the translator marks a pair under CHECK only where its instruction has one
  return check(&a.top, &left, c, c + 1, a.quads, a.condition);
}

// The step the slot's point (a.pc) is marked with (localreads.cpp), where nothing watches the
// run, leaving what the points would. Gives the slot's `then` after a rank's pair under CHECK (a.pc
// at the CHECK), for the caller to decide, 0 after any other read, and -1, with nothing done, where
// the points must run as they stand (a job posted, no room, no value, a refused operand, a block
// the thread does not keep).
int slotread(activation& a);
