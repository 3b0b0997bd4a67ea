// Walks over nested values: the leaves of ENLIST and the element comparisons of MATCH, which
// read the top level in either layout (core/elements.h). None of them allocates, reports or
// changes a reference count.
#pragma once

#include <cstdint>

#include "core/refderef.h"

// The leaf count of a value's n elements: n, plus for each subarray its own leaf count minus one.
// The flags of every nested value met are ORed into result->flags.
uint64_t enlist1(point* result, const point* value, uint32_t n);
// Copies the leaves of n elements, depth first, from `from` to `to`; returns the element after
// the last one written. The copies share what the source elements hold: the caller takes the
// references the result needs.
dataelement* enlist2(dataelement* to, const dataelement* from, uint32_t n);

// The weight of a comparison and the matches it scored; matches / weight is the degree.
struct matchscore {
  uint64_t weight, matches;
};
matchscore match(const point* left, const point* right);
// 1 when both hold the same number of elements, equal pair by pair (nested values recursively).
int exactmatch(const point* left, const point* right);
