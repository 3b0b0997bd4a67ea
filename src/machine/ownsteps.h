// The machine's commonest instructions, in line: their cases (stack.cpp, conditions.cpp) and the
// run's loop, which runs them without a call where their class check would clear them, are the
// same code.
#pragma once

#include <cstring>

#include "core/plainscalar.h"
#include "machine/machine.h"

namespace ownsteps {


inline stepresult duplicate(activation& a) {
  if (!pushable(a)) return ERROREXIT;
  a.top[1] = *a.top;
  ++a.top;
  holdvalue(a.top);
  return NEXT;
}

// Both points are read in three pieces each (16, 16 and 8 bytes) before either is written, so
// that the exchange goes through registers: a point copied whole is kept aside in memory.
inline stepresult swap(activation& a) {
  if (point* const top = a.top; top > a.base) {
    using wide = uint64_t __attribute__((vector_size(16)));
    static_assert(sizeof(point) == 2 * sizeof(wide) + sizeof(uint64_t));
    auto* upper = reinterpret_cast<unsigned char*>(top);
    unsigned char* lower = upper - sizeof(point);
    wide u0, u1, l0, l1;
    uint64_t u2, l2;
    std::memcpy(&u0, upper, 16);
    std::memcpy(&u1, upper + 16, 16);
    std::memcpy(&u2, upper + 32, 8);
    std::memcpy(&l0, lower, 16);
    std::memcpy(&l1, lower + 16, 16);
    std::memcpy(&l2, lower + 32, 8);
    std::memcpy(lower, &u0, 16);
    std::memcpy(lower + 16, &u1, 16);
    std::memcpy(lower + 32, &u2, 8);
    std::memcpy(upper, &l0, 16);
    std::memcpy(upper + 16, &l1, 16);
    std::memcpy(upper + 32, &l2, 8);
  }
  return NEXT;
}

inline stepresult discard(activation& a) {
  if (a.top >= a.base) dropvalue(a.top--);
  return NEXT;
}

// CHECK of a plain scalar holding an integer, the commonest truth value (a comparison's): the
// condition is whether it is positive, and the value goes. False, with nothing done, for any
// other top, which CHECK's case decides.
inline bool integercheck(activation& a) {
  const point* v = a.top;
  if (!plainscalar(v) || cellat(v, 0).kind != INTEGER) return false;
  a.condition = cellat(v, 0).integer > 0;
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
