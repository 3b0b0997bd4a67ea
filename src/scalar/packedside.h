// What the scalar frames' walks over packed operands (core/elements.h) share. Such a walk makes
// each element a cell in registers, with its vector's one kind, form and attributes, hands it to
// the same rule the walks over cells call, and stores the 8 bytes of the result's value while
// the result has the kind, form and attributes of the first element's result: the head of the
// packed result. The first element whose result does not stops its slice (`packedstop`); the
// frame then makes the result cells, the values made before it kept and the rest written by
// the rule into cells, so that the values, kinds and counts are the ones the cells give.
#pragma once

#include <cstring>

#include "core/elements.h"
#include "parallel/coprocessor.h"
#include "scalar/tags.h"

// The most elements of the monadic and dyadic packed calls' short way (their `fewpacked`), which
// takes operands no job would take without the set-up for one.
constexpr uint64_t FEWPACKED = 16;

// One operand as a packed walk reads it: a packed vector's values, a scalar's one value, or the
// values of a vector of cells that a packed one could hold (pairedsidekind).
struct packedside {
  const unsigned char* values;  // the first value's 8 bytes
  uint64_t step;                // bytes from one value to the next: 8, 0 for a scalar, a cell's
                                // size for cells
  dataelement cell;             // the element as a cell, its value aside
};

// A value an 8-byte packed side may be read as: a packed vector of integers or reals, or a
// scalar (or one-element vector) cell of either kind; kind 0 for any other.
inline int32_t packedsidekind(const point& p) {
  if (ispacked(p)) return p.flags & HASASCII ? 0 : packedkindof(p);
  constexpr uint32_t held = COMPLEXED | STRUCTURED | HASOCTONION | HASFILE;
  if (p.rank < 0 || p.elements != 1 || !p.data_pointer ||
      !(p.flags & (ISSCALAR | ISONEELEMENT)) || (p.flags & held))
    return 0;
  const int32_t kind = p.data_pointer[0].kind;
  return kind == INTEGER || kind == REAL ? kind : 0;
}

// Calls f with the tag of a packed side's kind (packedsidekind's): the walks over packed
// operands are compiled for those two alone.
template <class F>
inline void withpackedkind(int32_t kind, F&& f) {
  if (kind == INTEGER) f(Int{});
  else if (kind == REAL) f(Real{});
}
// The kind of a packed side's tag (withpackedkind's).
template <class T>
constexpr int32_t packedtagkind = std::same_as<T, Int> ? INTEGER : REAL;

inline packedside sideof(const point& p) {
  if (!ispacked(p))
    return {reinterpret_cast<const unsigned char*>(&p.data_pointer[0].slot1),
            p.elements > 1 ? sizeof(dataelement) : 0, p.data_pointer[0]};
  const packedhead& h = headof(p);
  dataelement e{};
  e.kind = h.kind - PACKEDKIND;
  e.form = h.form;
  e.attributes = h.attributes;
  return {reinterpret_cast<const unsigned char*>(packedbase<uint64_t>(p.data_pointer)), 8, e};
}

// Element i of the side, as a cell.
[[gnu::always_inline]] inline dataelement packedelement(const packedside& s, uint64_t i) {
  dataelement e = s.cell;
  std::memcpy(&e.slot1, s.values + i * s.step, 8);
  return e;
}

// A cell's kind, form and attributes as one word, as a packed head lays them out.
[[gnu::always_inline]] inline uint64_t headword(const dataelement& e) {
  uint64_t w;
  std::memcpy(&w, &e, sizeof w);
  return w;
}
// The head a packed result of 8-byte values may have, from its first element's result: that
// cell's, for an integer or a real neither NAMED nor HIDDEN; else 0, which no cell's is, so
// that the walk stops at once and every result goes into cells.
inline uint64_t packablehead(const dataelement& e) {
  return (e.kind == INTEGER || e.kind == REAL) && !(e.attributes & (NAMED | HIDDEN)) ? headword(e)
                                                                                      : 0;
}
inline packedhead headofword(uint64_t w) {
  packedhead h;
  std::memcpy(&h, &w, sizeof h);
  return h;
}

// The same for an operand of a dyadic walk beside a packed vector, which may also be a vector of
// cells whose every element has the first's kind (integer or real), form and attributes, none
// NAMED or HIDDEN, as a packed vector would hold them: read in place, a cell apart, it pairs
// with the packed operand without being made packed or the other made cells. (A literal that
// mixes integers and reals is cells, and so are the results made from it: once all of one kind,
// they meet packed vectors at every later step.)
inline int32_t pairedsidekind(const point& p) {
  if (ispacked(p) || p.elements < 2) return packedsidekind(p);
  join();  // a vector of cells may be a job's result, its kinds and cells known at the join
  constexpr uint32_t held = COMPLEXED | STRUCTURED | HASOCTONION | HASFILE;
  const uint32_t kinds = p.flags & KINDBITS;
  if (p.rank < 1 || !p.data_pointer || (p.flags & held) || (kinds != HASINTEGER && kinds != HASREAL))
    return 0;
  const dataelement* e = cells(p);
  const uint64_t head = headword(e[0]);
  if (e[0].attributes & (NAMED | HIDDEN)) return 0;
  for (uint64_t i = 1; i < p.elements; ++i)
    if (headword(e[i]) != head) return 0;
  return e[0].kind == INTEGER || e[0].kind == REAL ? e[0].kind : 0;
}

// Element i of a packed result of head h (a cell's) as a cell.
inline dataelement packedresultcell(uint64_t h, const uint64_t* values, uint64_t i) {
  dataelement e{};
  std::memcpy(&e, &h, sizeof h);
  std::memcpy(&e.slot1, &values[i], 8);
  return e;
}

// A posted packed walk: the operands' sides, the result's values and the head every slice
// compares its results with, written by the main thread before the job is posted. Each slice
// records where it stopped in its slot's `packedstop`.
struct packedjob {
  packedside left, right;  // a monadic job reads `right` alone
  uint64_t* output;
  uint64_t head;
};
extern packedjob packedposted;

// Whether every slice of the job just joined stored all its elements packed: none stopped short
// of its end at a result of another head.
inline bool everysliceended(uint32_t slices) {
  for (uint32_t k = 0; k < slices; ++k) {
    const slice cut = jobslice(k);
    if (cut.first <= cut.last && interp.from_coprocessor[k].packedstop <= static_cast<uint64_t>(cut.last))
      return false;
  }
  return true;
}

// The result as cells, once a walk stopped short (`stopped`): the values each slice made before
// its stop, and `rest(first, end, cells)` writing the elements from its stop to its end through
// the rule, slice by slice in element order. Slices: the job's as posted, or the one serial
// slice of n elements when `serialstop` is given. Storage refused, or a rule's failure, gives
// up the cells and unwinds.
template <class Rest>
dataelement* cellsafterstop(const uint64_t* values, uint64_t head, uint64_t n, uint32_t slices,
                            uint64_t serialstop, Rest&& rest) {
  dataelement* cells = newunsetdata(n);
  try {
    for (uint32_t k = 0; k < slices; ++k) {
      const slice cut = slices == 1 ? slice{0, static_cast<int64_t>(n) - 1} : jobslice(k);
      if (cut.first > cut.last) continue;
      const uint64_t stop = slices == 1 ? serialstop : interp.from_coprocessor[k].packedstop;
      const uint64_t end = static_cast<uint64_t>(cut.last) + 1;
      for (uint64_t i = static_cast<uint64_t>(cut.first); i < stop; ++i)
        cells[i] = packedresultcell(head, values, i);
      if (stop < end) rest(stop, end, cells);
    }
  } catch (...) {
    release(cells);
    throw;
  }
  return cells;
}
