// RESHAPE, and the element copy rules that the array instructions share with it.
#pragma once

#include <cstring>

#include "core/copyplans.h"
#include "core/exception.h"
#include "core/refderef.h"

// Gives `data` the extents held by `shape`, cycling or cutting its elements in storage order.
// Returns 0 with the shape point consumed (the caller abandons it without releasing), or 1 after
// reporting the error, with both points as they were. Only running out of storage unwinds.
// Cells that hold no block are copied by `copy`.
int reshape(point* data, point* shape, point* instruction, copier copy = serialcopy);

// The element without its name: arrays do not count the names of their elements, so a plain
// element drops its name, and a file keeps only the name its stream is counted by. Most
// elements have neither name nor mark: that test is made in line.
dataelement unnamedcopy(const dataelement& e);
// The attributes an unnamed copy of e keeps.
inline uint16_t unnamedattributes(const dataelement& e) {
  return static_cast<uint16_t>(e.attributes & ~(NAMED | HIDDEN));
}
inline dataelement unnamed(const dataelement& e) {
  return e.attributes & (NAMED | HIDDEN) ? unnamedcopy(e) : e;
}
// Copies one element into a new block for a holder of its own: what the element holds takes a
// reference, an octonion gets a component block of its own when `freshoctonion` is set. Names
// are not counted in arrays, so a copy drops the name of a plain element. The cell is written
// only once its own block is made: storage running out leaves it as it was. A box, the
// commonest in a nested value, is copied in line: one hold on the box; the rest out of line.
namespace outofline {
void copyelement(dataelement* to, const dataelement& from, bool freshoctonion);
}
inline void copyelement(dataelement* to, const dataelement& from, bool freshoctonion) {
  if (from.kind != SUBARRAY) return outofline::copyelement(to, from, freshoctonion);
  *to = from;
  takeblock(to->subarray);
}
// Gives up what the first n cells of a zero-filled block hold, the cells a copy has reached (a
// cell still zero holds nothing), and clears them.
void giveupcells(dataelement* cells, uint64_t n);
// Copies a cell that holds no block as copyelement would: the cell whole, its name dropped.
// Straight moves of its bytes: a cell built as a value first goes through memory on the way.
inline void copyplaincell(dataelement& to, const dataelement& from) {
  std::memcpy(static_cast<void*>(&to), &from, sizeof to);
  if (from.attributes & (NAMED | HIDDEN)) to = unnamed(from);
}
// Copies n cells that hold no block in one run, each written whole.
inline void copyplain(dataelement* to, const dataelement* from, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) copyplaincell(to[i], from[i]);
}
// Copies n cells of a value with these flags into `to` as copyelement does; cells that hold no
// block are copied whole in one run.
inline void copycells(dataelement* to, const dataelement* from, uint64_t n, uint32_t flags,
                      bool freshoctonion) {
  if (!cellsholdblocks(flags)) return copyplain(to, from, n);
  for (uint64_t i = 0; i < n; ++i) copyelement(to + i, from[i], freshoctonion);
}
// A new block for n copies of the cells of a value with these flags. Copies of cells that hold
// no block are written whole (copyplaincell) before anything reads them, so the block is unset
// storage, perhaps a mapping given back lately; otherwise it is zero-filled, so that a copy
// failing half-way leaves cells that hold nothing.
dataelement* newcells(uint64_t n, uint32_t flags);
// A new block of n cells (newcells) that `fill` writes. Should storage run out while it fills,
// the cells it wrote and the block go with it: nothing is left made, nothing of the operands
// the cells came from is held by them.
template <typename Fill>
dataelement* filledcells(uint64_t n, uint32_t flags, Fill fill) {
  dataelement* block = newcells(n, flags);
  try {
    fill(block);
  } catch (...) {
    if (cellsholdblocks(flags)) giveupcells(block, n);
    release(block);
    throw;
  }
  return block;
}
// A new one-element block holding a copy of e as copyelement makes it, e a cell that holds no
// block or a box (the commonest element taken out of a vector), of the storage of one the thread
// keeps while it keeps one, in line.
inline dataelement* copiedcell(const dataelement& e) {
  dataelement* one = newunsetcells(1);
  if (e.kind == SUBARRAY) copyelement(one, e, false);
  else copyplaincell(*one, e);
  return one;
}
// A new block of `size` cells whose first n are copies of `from` (copycells); the caller
// writes the cells after them.
dataelement* copiedcells(const dataelement* from, uint64_t n, uint64_t size, uint32_t flags,
                         bool freshoctonion);
// Before a scalar becomes an array: a scalar's holders hold its element's name, an array's cells
// hold none, so a shared block is replaced by a copy of the stack entry's own without it.
void holdasarray(point* p);
// Releases the value's hold on its data block with what its elements hold; the shape stays. A
// hold others share as well goes in line: what the cells hold stays the block's, and an array's
// holder holds no element's name of its own.
namespace outofline {
void releasedata(point* p);
}
inline void releasedata(point* p) {
  if (p->rank > 0 && p->data_pointer && holdcount::letgoshared(p->data_pointer)) {
    p->data_pointer = nullptr;
    return;
  }
  outofline::releasedata(p);
}
// Moves a computed value into an array's cell: a scalar's element inline (without its name; the
// scalar's one-element block goes), any other value into a new box of its own.
void movecell(dataelement& cell, point& value);
// The deepest nesting a value's 16-bit depth field counts. A value that would hold one nested as
// deep is refused where it would be made (994), so that no depth is ever counted wrong.
constexpr int16_t MAXDEPTH = INT16_MAX;
// Whether a value may be nested in another: one of rank 1 or more deepens what holds it.
inline bool enclosable(const point& v) { return v.rank <= 0 || v.depth < MAXDEPTH; }
// What a cell movecell wrote adds to its array's nesting: any box (a scalar's inline one too)
// makes the array nested, and a box of rank 1 or more deepens it to one more than its own depth.
// In line: a walk adds every cell it writes, once the cell is the array's, so that the array's
// release lets go of it when a box too deep is refused.
inline void addnesting(const dataelement& cell, bool& boxed, int16_t& depth) {
  if (cell.kind != SUBARRAY) return;
  boxed = true;
  const point& box = *cell.subarray;
  if (!enclosable(box)) exceptionjump(994);
  if (box.rank > 0 && box.depth + 1 > depth) depth = static_cast<int16_t>(box.depth + 1);
}
// Releases a value whose data block is only partly written: the cells still zero hold nothing.
void releasepartial(point* p);
// An element as a value of its own, for a function that consumes its operands: a nested
// element's value with a hold on its shape and data blocks (in line: every nested step makes
// two, and a hold looks at no cell, so that a nested walk's holds cost the same at every depth),
// any other element as a scalar over a copy that owns what it keeps and carries no name.
namespace outofline {
point elementscalar(const dataelement& e);
}
inline point elementvalue(const dataelement& e) {
  if (e.kind != SUBARRAY) return outofline::elementscalar(e);
  point p = *e.subarray;
  holdvalue(&p);
  return p;
}
// A scalar of one element of the kind and form, named (a system variable): its value is left
// zero for the caller to write.
point namedscalar(const char* name, int32_t kind, uint16_t form);
// The skeleton of a result of n elements: its shape and, when n > 0, an unfilled data block,
// zero-filled, or unset storage (`whole`) for a fill that writes every cell whole; storage
// running out leaves nothing made.
point newresult(const int64_t* extent, int32_t rank, uint64_t n, uint32_t flags,
                bool whole = false);
// The same for a packed result of n values, two or more, of one kind and form (elements.h), its
// values not set, for a fill that writes every one.
point newpackedresult(const int64_t* extent, int32_t rank, uint64_t n, uint32_t flags,
                      int32_t kind, uint16_t form);
