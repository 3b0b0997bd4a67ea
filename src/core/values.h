// The values every part makes from nothing: the template of pushed scalars, new integer and real
// scalars, the empty vector and text, text as a C string; and the value a system variable holds.
#pragma once

#include <cstdint>
#include <string>

#include "core/point.h"

// The template of pushed scalars: rank 0, ISSCALAR, one element, nothing else. A constant, so
// that a scalar made from it is written field by field from immediates, not copied.
inline constexpr point summation = [] {
  point p{};
  p.flags = ISSCALAR;
  p.elements = 1;
  return p;
}();
// New scalars built from it, of form NUMBER unless another is given.
point integerscalar(int64_t v, uint16_t form = NUMBER);
point realscalar(double v);
// The integer scalar written into *at field by field, for a loop that makes one at every turn:
// a point returned whole is copied out before its last fields have settled, which stalls the
// copy. *at is left alone when the storage cannot be had.
void integerat(point* at, int64_t v, uint16_t form = NUMBER);
// The empty vector that replaces a discarded value.
point emptyvector(uint32_t extraflags);
// The bytes as a character value: the empty vector, a character scalar or a vector.
point textvalue(const std::string& bytes);
// Character text as EXECUTE and ASSEMBLE take it: rank 0 or 1, characters only.
bool ischaracters(const point* p);
// The characters of such text p as a C string with " ." added, so that its last sentence always
// ends; let go of with std::free. 27 when storage is refused.
char* textof(const point* p);
// The value a store into #IO (`io`) or #CT makes of v, written into *fitted: #IO holds an
// integer scalar whose negation fits, #CT a real scalar that is a number, so that every reader
// takes the element as it is. An integral real converts for #IO, an integer for #CT; false for
// anything else, which the store refuses.
bool systemvalue(bool io, const point& v, point* fitted);
