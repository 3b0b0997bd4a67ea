// The machine's commonest instructions, in line: their cases (stack.cpp, conditions.cpp) and the
// run's loop, which runs them without a call where their class check would clear them, are the
// same code.
#pragma once

#include "machine/machine.h"

namespace ownsteps {

// The aux of an IF_YES or IF_NO point that conditions a function's call (the FUNCTION rank).
constexpr uint16_t CONDITIONALCALL = 65531;

inline stepresult duplicate(activation& a) {
  if (!pushable(a)) return ERROREXIT;
  a.top[1] = *a.top;
  ++a.top;
  holdvalue(a.top);
  return NEXT;
}

inline stepresult swap(activation& a) {
  if (a.top > a.base) {
    point t = *a.top;
    *a.top = a.top[-1];
    a.top[-1] = t;
  }
  return NEXT;
}

inline stepresult discard(activation& a) {
  if (a.top >= a.base) dropvalue(a.top--);
  return NEXT;
}

// CHECK of a one-element value holding an integer, the commonest truth value (a comparison's):
// the condition is whether it is positive, and the value goes. False, with nothing done, for
// any other top, which CHECK's case decides.
inline bool integercheck(activation& a) {
  const point* v = a.top;
  if (v->rank < 0 || !(v->flags & (ISSCALAR | ISONEELEMENT)) || !v->data_pointer ||
      v->data_pointer[0].kind != INTEGER)
    return false;
  a.condition = v->data_pointer[0].integer > 0;
  dropvalue(a.top--);
  return true;
}

// The condition CHECK sets from a one-element value's element without a draw: an integer's
// (positive or not), a real's at or below 0 (NaN among them) or at or above 1. False, with
// `condition` untouched, for any other element, which CHECK's case decides.
inline bool decidedcondition(const dataelement& e, int32_t& condition) {
  if (e.kind == INTEGER) {
    condition = e.integer > 0;
    return true;
  }
  if (e.kind != REAL) return false;
  const double x = e.real;
  if (!(x > 0) || x >= 1) {
    condition = x >= 1;
    return true;
  }
  return false;
}

// Whether the IF_YES (yes) or IF_NO point at a.pc conditions an instruction, not a call, under
// a condition a CHECK has set; then `runs` tells whether that instruction runs.
inline bool decided(const activation& a, bool yes, bool& runs) {
  if (a.condition < 0 || a.pc->aux == CONDITIONALCALL) return false;
  runs = (a.condition == 1) == yes;
  return true;
}

}  // namespace ownsteps
