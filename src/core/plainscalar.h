// Two plain scalars, the operands of a program's commonest small steps, told by one test that
// every way taking them asks: the scalar pairs (scalar/scalarpair.h) and the constants the
// translator marks for them, CHECK of an integer in the run's loop and EACH's next turn.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "core/elements.h"

// A point's first eight bytes, its rank and its flags, as one word: one compare tests both.
inline uint64_t rankandflags(const point* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A scalar whose element holds nothing, has no name of its own and is no word's hidden operand
// (which the error exit must find as it was pushed), of any kind, without any of the flags
// `refused` and with every one of `wanted` (a kind's bit, in the same compare): its element a
// plaincell, as the flags tell. A step that declines wherever the instruction could fail may
// take a hidden operand too (`barred` NAMED alone). Rank 0 with no shape bit but ISSCALAR is
// one element (shapeclass gives any other count ISONEELEMENT or ISEMPTY), so the count is not
// read again.
template <uint32_t refused = 0, uint16_t barred = NAMED | HIDDEN, uint32_t wanted = 0>
inline bool plainscalar(const point* p) {
  constexpr uint32_t held = COMPLEXED | STRUCTURED | HASOCTONION | HASFILE | ISADDRESS;
  constexpr uint64_t tested = uint64_t{SHAPEBITS | held | refused | wanted} << 32 | UINT32_MAX;
  if ((rankandflags(p) & tested) != uint64_t{ISSCALAR | wanted} << 32) return false;
  assert(p->elements == 1);
  return p->data_pointer && !(cellat(p, 0).attributes & barred);
}

// A cell that such a scalar holds: a number of up to four components or a character, which holds
// nothing, with no name of its own and no word's hidden operand.
inline bool plaincell(const dataelement& e) {
  return e.kind >= ASCII && e.kind <= QUATERNION && !(e.attributes & (NAMED | HIDDEN));
}
