// Where a scalar frame's result goes. One record, made once for the call, read alike by every
// walk of it: the serial call, slice 0 on the main thread and each worker's slice, through the
// job record, which holds it whole.
#pragma once

#include <cstdint>

// One of a dyadic call's two operands, or neither (a monadic call's one operand is its right).
enum class side : int8_t { none, left, right };

struct destination {
  side owner = side::none;     // the operand whose block the result rewrites; none: a new block
  int8_t holders = 1;          // holders of the block rewritten: 2 when both operands hold it
                               // (what its cells hold is the block's, given up once)
  bool namedholds = false;     // the block rewritten is a scalar's, whose point holds the name
                               // its element has
  // The block is new: its cells hold nothing yet.
  bool fresh() const { return owner == side::none; }
  bool operator==(const destination&) const = default;
};
