// The one way to reach a value's elements. A value's data block is its point's `data_pointer`:
// what is done to the block as a block (a hold taken or let go of, its count read, two values
// told to share it, whether there is one) reads the field itself, whatever the block's layout;
// its elements are reached only through the calls below, so that how a block lays them out is
// known in this one place. The shape block is always of cells and is read as such.
//
// A data block holds its elements in one of two layouts, told by the point's flag PACKED:
// - cells: one 40-byte `dataelement` an element, each with its own kind, form and attributes;
// - packed: a vector (rank 1 or more, two elements or more) of integers alone, reals alone or
//   characters alone, of one form and one set of attributes, none NAMED or HIDDEN, is held as
//   an 8-byte head laid out as
//   a cell's first 8 bytes (a kind that no dispatch knows, then the form and the attributes),
//   then the values, 8 bytes an integer or real, 1 byte a character. The point keeps its one
//   kind bit beside PACKED. A scalar and a vector of one element (which the frames and the
//   conditions read as a scalar), a nested value and every other kind stay cells; a packed
//   vector inside a box stays packed.
// Where a value takes which layout is decided in one place, `settlelayout`; a reader that takes
// cells makes a packed value cells first (`ascells`), as the class check does for the operands
// of every instruction whose row in core/instructions.def says `cells`.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <span>

#include "core/point.h"

// Element i of a value, as a cell. In line wherever it is called, so that a walk over cells
// compiles as it did when it read the field itself. A packed value has no cells to reach: a
// debug build stops at a reader the gate or `ascells` did not convert.
[[gnu::always_inline]] inline dataelement& cellat(const point& p, size_t i) {
  assert(!(p.flags & PACKED));
  return p.data_pointer[i];
}
[[gnu::always_inline]] inline dataelement& cellat(const point* p, size_t i) {
  assert(!(p->flags & PACKED));
  return p->data_pointer[i];
}

// A value's elements as cells, from the first, for a walk over several of them.
[[gnu::always_inline]] inline dataelement* cells(const point& p) {
  assert(!(p.flags & PACKED));
  return p.data_pointer;
}
[[gnu::always_inline]] inline dataelement* cells(const point* p) { return cells(*p); }
// The same as a view of its n elements.
[[gnu::always_inline]] inline std::span<dataelement> cellspan(const point& p, size_t n) {
  return {cells(p), n};
}

// The bytes that n cells take, and the cells that a block of so many bytes holds.
constexpr size_t cellbytes(size_t n) { return n * sizeof(dataelement); }
constexpr size_t cellsinbytes(size_t bytes) { return bytes / sizeof(dataelement); }

// The makers of a value's data block of n cells: zero-filled, and not set (for a walk that
// writes each of the n cells whole before anything reads one). Both report 27 and unwind when
// storage runs out.
dataelement* newdata(size_t n);
dataelement* newunsetdata(size_t n);

// ---- The packed layout ----

// The head of a packed block, laid out as a cell's kind, form and attributes. Its kind is the
// elements' kind with PACKEDKIND added: outside every kind a cell may have, so that a reader
// that meets it as a cell finds a kind no dispatch knows, never a plausible number.
struct packedhead {
  int32_t kind;
  uint16_t form;
  uint16_t attributes;
};
static_assert(sizeof(packedhead) == 8 && offsetof(dataelement, name) == sizeof(packedhead));
constexpr int32_t PACKEDKIND = 0x100;

[[gnu::always_inline]] inline bool ispacked(const point& p) { return p.flags & PACKED; }
// The kinds a packed vector may hold.
constexpr bool packablekind(int32_t kind) {
  return kind == INTEGER || kind == REAL || kind == ASCII;
}
// The bytes one value of a packed kind takes, and a packed block of n of them.
constexpr size_t packedwidth(int32_t kind) { return kind == ASCII ? 1 : 8; }
constexpr size_t packedbytes(int32_t kind, size_t n) {
  return sizeof(packedhead) + n * packedwidth(kind);
}

// A packed value's head, and its elements' kind, form and attributes.
inline const packedhead& headof(const point& p) {
  assert(ispacked(p));
  return *reinterpret_cast<const packedhead*>(p.data_pointer);
}
inline int32_t packedkindof(const point& p) { return headof(p).kind - PACKEDKIND; }

// The first value of a packed block, for its maker.
template <class T>
inline T* packedbase(void* block) {
  return reinterpret_cast<T*>(static_cast<char*>(block) + sizeof(packedhead));
}
// The typed views of a packed value's n values (n its element count).
template <class T>
inline std::span<T> packedvalues(const point& p) {
  assert(ispacked(p) && packedwidth(packedkindof(p)) == sizeof(T));
  return {packedbase<T>(p.data_pointer), p.elements};
}
inline std::span<int64_t> packedintegers(const point& p) { return packedvalues<int64_t>(p); }
inline std::span<double> packedreals(const point& p) { return packedvalues<double>(p); }
inline std::span<unsigned char> packedcharacters(const point& p) {
  return packedvalues<unsigned char>(p);
}

// Element i of a value as a cell, by value, whatever its layout: for a reader that takes one
// element at a time and writes none (the printer, content keys).
inline dataelement cellvalue(const point& p, size_t i) {
  if (!ispacked(p)) return p.data_pointer[i];
  const packedhead& h = headof(p);
  dataelement e;
  e.kind = h.kind - PACKEDKIND;
  e.form = h.form;
  e.attributes = h.attributes;
  e.name = nullptr;
  // Each field written once, the rest of the value's bytes 0, as in a zero-filled cell: a
  // character's byte, or an integer's or real's 8 bytes, where the cell's value begins.
  if (e.kind == ASCII) e.slot1 = packedcharacters(p)[i];
  else std::memcpy(&e.slot1, packedbase<char>(p.data_pointer) + sizeof e.slot1 * i, sizeof e.slot1);
  e.slot2 = e.slot3 = 0;
  return e;
}

// The same for a walk over several elements of either layout that writes none: the cell itself
// in a block of cells, else the packed value made a cell in `made`.
inline const dataelement& readcell(const point& p, size_t i, dataelement& made) {
  if (!ispacked(p)) return p.data_pointer[i];
  return made = cellvalue(p, i);
}

// The maker of packed results, `newpacked`, is core/refderef.h's, in line: a short vector's
// block comes from the blocks the thread keeps.

// Makes a packed value cells, in a new block (a block of cells is five times as large), its
// packed block let go of; a value already of cells is left as it is. Storage refused reports 27
// and unwinds with the value as it was.
void unpack(point& p);
[[gnu::always_inline]] inline void ascells(point& p) {
  if (ispacked(p)) unpack(p);
}

// The one place that decides a value's layout: packs a value of cells that may be held packed
// (a vector of two or more elements of one packable kind, form and attributes, none NAMED or
// HIDDEN) whose block its point alone holds; leaves any other value as it is. Called by the
// makers of values that are often such vectors. Storage refused for the packed block reports
// 27 and unwinds with the value as it was, which its maker then gives up.
void settlelayout(point& p);
// Whether a value's layout may be packed: cleared by the tests alone, which compare what every
// word does with packed operands against the same values held as cells.
extern bool packing;

// Whether a value is one a failed instruction left half-made: elements without a data block,
// or a cell no writer reached (kind 0, which no element has). A packed block's head is written
// as it is made, and a packed value stands on the stack only whole.
bool halfmade(const point& p);
