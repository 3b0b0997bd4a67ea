// Copies of cells that hold no block, each written whole (copyplaincell), or of a packed block's
// values, described by a plan so that any range of positions can be made apart from the rest: a
// serial copy makes the whole range, a worker one slice of it, and the elements come out the
// same either way.
#pragma once

#include <cstdint>

#include "core/refderef.h"

struct point;

struct copyplan {
  enum order : uint8_t {
    straight,   // cell i is from[i] below `length`, then[i - length] from there on
    reversed,   // cell i is from[length - 1 - i]
    cycled,     // cell i is from[i % length]
    counting,   // position i is mask item i: counts the items kept (mask above 0), copies none
    selecting,  // position i is mask item i: a kept item's spans are copied, one in each pass
  };
  order how = straight;
  // The elements: cells, or a packed block's values (core/elements.h) of `width` bytes each.
  void* to = nullptr;
  const void* from = nullptr;
  uint64_t length = 0;
  const void* then = nullptr;
  // A selection: the operand is `passes` runs of `items` items of `span` elements each, the
  // result `passes` runs of the `kept` items whose mask element is above 0. The mask is cells,
  // or packed integers (`packedmask`).
  const dataelement* mask = nullptr;
  uint64_t items = 0, span = 1, passes = 1, kept = 0;
  uint8_t width = sizeof(dataelement);
  const int64_t* packedmask = nullptr;
};

// Makes positions [first, last] of the plan; a selection's range has `before` kept items before
// it. Returns the items the range keeps when counting (UINT64_MAX when a mask element is not an
// integer), else 0.
uint64_t copyrange(const copyplan& plan, uint64_t first, uint64_t last, uint64_t before);

// Makes positions [0, n) of the plan, returning what copyrange returns for the whole (a posting
// instruction is named for a copy that goes over the workers). The serial one here; the array
// instructions hand RESHAPE the one that slices large copies.
using copier = uint64_t (*)(const copyplan& plan, uint64_t n, point* instruction);
uint64_t serialcopy(const copyplan& plan, uint64_t n, point* instruction);
