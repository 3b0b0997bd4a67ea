// The truth values of the comparisons of two integers that their order alone decides, so that a
// step meeting an integer and an integer constant under such a comparison and CHECK decides at
// once, without a value for either or the pair's writer.
#pragma once

#include <cstdint>

#include "core/items.h"
#include "machine/primitives.h"

// An opcode's truths (its row's `truths`, written at install): bit 1 + sign(l - r) the truth of l
// against r, with ORDERED, for rules whose pair of integers is such a truth (`integertruth`,
// counting no floating-point operation); 0 for any other.
inline constexpr uint8_t ORDERED = 8;
template <class Rules>
uint8_t integertruths() {
  if constexpr (requires { Rules::integertruth(int64_t{}, int64_t{}); })
    return ORDERED | Rules::integertruth(0, 1) | Rules::integertruth(0, 0) << 1 |
           Rules::integertruth(1, 0) << 2;
  else
    return 0;
}

// The instruction after `constant`, and the CHECK after it, on l and that constant where the
// translator marked it (PAIRS) and it is an integer: the condition and the counts as the pair and
// CHECK would leave them; false, with nothing done, for any other pair.
inline bool integerchecked(int64_t l, const point* constant, int32_t& condition) {
  const uint8_t truths = DyadicRows[constant[1].opcode].truths;
  if (!truths || !(constant->step & PAIRS) || constant->flags != (ISSCALAR | HASINTEGER))
    return false;
  const int64_t r = cellat(constant, 0).integer;
  condition = truths >> ((l > r) - (l < r) + 1) & 1;
  tally::alone(0);
  return true;
}
