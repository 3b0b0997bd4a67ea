// The layout of the interpreter's data element, for the raw loops the bench sets beside it:
// kind, form, attributes, then four words.
#pragma once

#include <cstdint>

struct element {
  int32_t kind;
  uint16_t form, attributes;
  uint64_t name;
  union {
    double real;
    int64_t integer;
  };
  uint64_t more, rest;
};
static_assert(sizeof(element) == 40);
