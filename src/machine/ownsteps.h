// The commonest instructions, in line: their cases and the run's loop's own way are one code.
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

// CHECK of a plain integer scalar, the commonest truth value; false for any other top.
inline bool integercheck(activation& a) {
  const point* v = a.top;
  if (!plainscalar(v) || cellat(v, 0).kind != INTEGER) return false;
  a.condition = cellat(v, 0).integer > 0;
  dropvalue(a.top--);
  return true;
}

// Whether the IF_YES (yes) or IF_NO at a.pc conditions an instruction, not a call, under a set
// condition; then `runs` tells whether it runs.
inline bool decided(const activation& a, bool yes, bool& runs) {
  if (a.condition < 0 || a.pc->aux == CONDITIONALCALL) return false;
  runs = (a.condition == 1) == yes;
  return true;
}

}  // namespace ownsteps
