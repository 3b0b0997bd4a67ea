// The one way to reach a value's elements. A value's data block is its point's `data_pointer`:
// what is done to the block as a block (a hold taken or let go of, its count read, two values
// told to share it, whether there is one) reads the field itself, whatever the block's layout;
// its elements are reached only through the calls below, so that how a block lays them out is
// known in this one place. The shape block is always of cells and is read as such.
#pragma once

#include <cstddef>
#include <span>

#include "core/point.h"

// Element i of a value, as a cell. In line wherever it is called, so that a walk over cells
// compiles as it did when it read the field itself.
[[gnu::always_inline]] inline dataelement& cellat(const point& p, size_t i) {
  return p.data_pointer[i];
}
[[gnu::always_inline]] inline dataelement& cellat(const point* p, size_t i) {
  return p->data_pointer[i];
}

// A value's elements as cells, from the first, for a walk over several of them.
[[gnu::always_inline]] inline dataelement* cells(const point& p) { return p.data_pointer; }
[[gnu::always_inline]] inline dataelement* cells(const point* p) { return p->data_pointer; }
// The same as a view of its n elements.
[[gnu::always_inline]] inline std::span<dataelement> cellspan(const point& p, size_t n) {
  return {p.data_pointer, n};
}

// The bytes that n cells take, and the cells that a block of so many bytes holds.
constexpr size_t cellbytes(size_t n) { return n * sizeof(dataelement); }
constexpr size_t cellsinbytes(size_t bytes) { return bytes / sizeof(dataelement); }

// The makers of a value's data block of n cells: zero-filled, and not set (for a walk that
// writes each of the n cells whole before anything reads one). Both report 27 and unwind when
// storage runs out.
dataelement* newdata(size_t n);
dataelement* newunsetdata(size_t n);

// Makes the value in p reachable cell by cell where its block lays its elements out otherwise;
// every block is of cells, so there is nothing to do. A caller that is handed a value it reads
// as cells calls it first.
inline void ascells(point&) {}
