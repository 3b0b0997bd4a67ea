// What FIRST, REST and RANK tell of a value and make of it, shared by their cases and by the
// run's steps that read a local slot's value where the slot holds it (machine/localreads), so
// that both ways find and make one thing; whether a value is of one element; and a short
// COMPRESS's selection, which the run's selection by indices makes too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/flops.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/plainscalar.h"
#include "core/random.h"
#include "core/refderef.h"
#include "core/reshape.h"
#include "core/values.h"

// Whether p is a value of one element that holds its data, a scalar or not (the operand CHECK,
// IF and the steering instructions read their element from), and, with `kinds` (HASINTEGER and
// the rest), holds one of those.
inline bool oneelement(const point* p, uint32_t kinds = ~0u) {
  return p->rank >= 0 && (p->flags & (ISSCALAR | ISONEELEMENT)) && (p->flags & kinds) &&
         p->data_pointer;
}

// The condition CHECK sets from an element without a draw (an integer, a real not strictly
// between 0 and 1); false, with `condition` untouched, for any other.
inline bool decidedcondition(const dataelement& e, int32_t& condition) {
  if (e.kind == INTEGER) {
    condition = e.integer > 0;
    return true;
  }
  if (e.kind != REAL) return false;
  const double x = e.real;
  if (!(x > 0) || x >= 1) {
    condition = x >= 1;
    return true;
  }
  return false;
}

// A degree of truth limited to [0, 1], NaN as 0.
inline double limiteddegree(double x) { return std::isnan(x) ? 0 : x < 0 ? 0 : x > 1 ? 1 : x; }
// 1 with the chance x, strictly between 0 and 1, by a draw of the main thread's generator.
inline int drawn(double x) {
  double r;
  do r = static_cast<double>(PRNGS(&interp.prngs_seed)) / PRNGS_SCALE;
  while (r == x);
  return r < x ? 1 : 0;
}
// The condition CHECK sets from an element of a number, `probable` where a draw decided it (a
// degree strictly between 0 and 1); false, with nothing set, for an element of no number.
inline bool truthcondition(const dataelement& e, int32_t& condition, bool& probable) {
  probable = false;
  if (decidedcondition(e, condition)) return true;
  double x;
  switch (e.kind) {
    case REAL: x = e.real; break;
    case COMPLEX: x = 1 - contradict_c(&e); break;
    case QUATERNION: x = 1 - contradict_q(&e); break;
    case OCTONION: x = 1 - contradict_o(&e); break;
    default: return false;
  }
  x = limiteddegree(x);
  probable = x > 0 && x < 1;
  condition = probable ? drawn(x) : x >= 1;
  return true;
}

// Whether FIRST's element of p opens a box: a value whose first cell is one.
inline bool enclosure(const point* p) {
  return p->rank >= 0 && (p->flags & STRUCTURED) && p->data_pointer && p->elements > 0 &&
         cellat(p, 0).kind == SUBARRAY && cellat(p, 0).subarray;
}

// The flags of the scalar of one element of `kind` taken out of a value of cells with `flags`.
inline uint32_t elementflags(uint32_t flags, int32_t kind) {
  flags &= ~(SHAPEBITS | ISSTRUCTURE | COMPLEXED | HASFILE | STRUCTURED | KINDBITS);
  return flags | ISSCALAR | kindflag(kind) | (kind == SUBARRAY ? ISSTRUCTURE : 0u);
}

// RANK's and DEPTH's integer written into p: a small one takes the shared block that holds it,
// so that a step that tests a rank makes no block and lets go of none.
inline void queryat(point* p, int64_t value) {
  dataelement* shared = sharedinteger(value);
  if (!shared) return integerat(p, value);
  storescalar(p, ISSCALAR | HASINTEGER, 0, shared);
}

// The reads of one item of a value v that another holds (a local slot's), written into `to`
// with the holds a copy of it takes, as a copy of v pushed, the instructions and the copy let
// go of would leave it, v left as it stands. False, with nothing done, where they take another
// way, refuse v, or would make a block the running thread does not keep. In line: the run's
// step that reads a slot so (machine/localreads) makes no call for them.

// The scalar FIRST makes of the element e of a vector v that another holds, written into `to`
// with `flags`, where e holds no block: its cell in a block of its own, or the shared one of a
// small integer. False where e holds a block or the thread keeps no one-element block. A scalar
// point of v's other fields, its element `one` (scalarpoint), is the one both ways write.
inline bool plainkind(int32_t kind) { return kind >= ASCII && kind <= QUATERNION; }
inline void scalarpoint(const point& v, dataelement* one, uint32_t flags, point* to) {
  storescalar(to, flags, marksof(v), one);
}
inline bool plainelement(const point& v, const dataelement& e, uint32_t flags, point* to) {
  if (!plainkind(e.kind)) return false;
  dataelement* one = sharedcopy(e);
  if (!one) {
    one = keptunsetcell();
    if (!one) return false;
    copyplaincell(*one, e);
  }
  scalarpoint(v, one, flags, to);
  return true;
}

// The value of the box in the cell e, with the holds a copy of it takes, written into `to`.
// An array's holds, the commonest, are taken from the box's own fields, so that they wait on the
// box's load alone, not on the copy's stores as well.
[[gnu::always_inline]] inline void boxvalue(const dataelement& e, point* to) {
  const point* box = e.subarray;
  if (box->rank > 0) {
    takeblock(box->shape_pointer);
    takeblock(box->data_pointer);
    *to = *box;
    return;
  }
  *to = *box;
  holdvalue(to);
}

// The flags of FIRST's scalar of the vector v whose first element is e: a packed vector's element
// leaves v's other flags as they were, a vector of cells' only those no element gives.
inline uint32_t firstflags(const point& v, const dataelement& e) {
  return ispacked(v) ? (v.flags & ~(SHAPEBITS | PACKED)) | ISSCALAR : elementflags(v.flags, e.kind);
}

// FIRST of v, FIRST ELEMENT where it `opens` a box.
[[gnu::always_inline]] inline bool firstread(const point& v, bool opens, point* to) {
  if (v.rank < 1 || !v.data_pointer || !v.elements) return false;
  if (opens && enclosure(&v)) {
    boxvalue(cellat(v, 0), to);
    // A tree's node is read by its first box, then, once that subtree is done, by its second:
    // the second box asked for now, so that its later read waits on the child's block alone.
    if (v.elements == 2) __builtin_prefetch(cellat(v, 1).subarray);
    return true;
  }
  if (!opens && v.rank != 1) return false;  // FIRST's item of an array
  dataelement made;
  const dataelement& e = readcell(v, 0, made);
  return plainelement(v, e, firstflags(v, e), to);
}
// FIRST of the vector v as firstread makes it, but looked at where it stands: `to` takes no hold
// and makes no block, its element v's first cell or, of a packed v, `made`. Only for a step that
// reads it and is done with it before anything else runs (a constant pair under CHECK).
inline bool firstlooked(const point& v, dataelement& made, point* to) {
  if (v.rank != 1 || !v.data_pointer || !v.elements) return false;
  const dataelement& e = readcell(v, 0, made);
  if (!plainkind(e.kind)) return false;
  scalarpoint(v, const_cast<dataelement*>(&e), firstflags(v, e), to);
  return true;
}

// FIRST ELEMENT of REST of the vector v: its second element, a box's value or a scalar, as REST's
// copy of the elements after the first would give it, counted as REST counts its elements. REST
// of a vector of one kind that holds no box keeps only that kind among the flags; of any other
// it keeps the vector's other flags, and copies no cell unless it can copy every one.
[[gnu::always_inline]] inline bool secondread(const point& v, point* to) {
  if (v.rank != 1 || !v.data_pointer || v.elements < 2) return false;
  dataelement made;
  const dataelement& e = readcell(v, 1, made);
  const bool mixed = !ispacked(v) && (v.flags & (COMPLEXED | STRUCTURED));
  if (mixed)
    for (uint32_t i = 1; i < v.elements; ++i)
      if (!copyablekind(cellat(v, i).kind)) return false;
  if (e.kind == SUBARRAY) {
    if (!e.subarray) return false;
    boxvalue(e, to);
  } else if (!plainelement(v, e, mixed ? elementflags(v.flags, e.kind) : ISSCALAR | kindflag(e.kind),
                           to)) {
    return false;
  }
  tally::mainelements(v.elements - 1);
  return true;
}

// A selection of a few elements at once, without a plan's two passes: COMPRESS by a short mask
// and the run's step that selects a slot's elements by their indices (machine/localreads) make
// one result. A vector it takes: of rank 1 and no more than FEWSELECTED elements, packed or of
// cells of one kind that hold no block.
constexpr uint64_t FEWSELECTED = 64;
static_assert(FEWSELECTED <= 256);          // its indices are bytes
static_assert(FEWSELECTED < VECTORSHAPES);  // its results' shapes are shared
inline bool fewselectable(const point& d) {
  constexpr uint32_t mixed = COMPLEXED | STRUCTURED | HASOCTONION | HASFILE;
  return d.rank == 1 && (ispacked(d) || !(d.flags & mixed)) && d.elements <= FEWSELECTED;
}
// The values of the packed vector d at the `kept` indices `at`, into the packed `block`.
template <class T>
inline void selectvalues(const point& d, const uint8_t* at, uint64_t kept, void* block) {
  const T* from = packedvalues<T>(d).data();
  T* to = packedbase<T>(block);
  for (uint64_t j = 0; j < kept; ++j) to[j] = from[at[j]];
}
inline void selectpacked(const point& d, const uint8_t* at, uint64_t kept, void* block) {
  if (packedwidth(packedkindof(d)) == 1) selectvalues<unsigned char>(d, at, kept, block);
  else selectvalues<uint64_t>(d, at, kept, block);
}
// The cells of such a d at the `kept` indices `at`, into `to`: d's own (a name no copy keeps),
// or as unpacking makes them of a packed d.
inline void selectcells(const point& d, const uint8_t* at, uint64_t kept, dataelement* to) {
  if (ispacked(d)) {
    for (uint64_t j = 0; j < kept; ++j) to[j] = cellvalue(d, at[j]);
    return;
  }
  const dataelement* from = cells(d);
  for (uint64_t j = 0; j < kept; ++j) copyplaincell(to[j], from[at[j]]);
}
// The elements of such a d that `intopacked` or `intocells` copies into a block of `kept`, as
// the copy plan copies them, d left as it stands: two or more of a packed d packed with its head,
// else cells; two or more with room for as many as d has, as a short COMPRESS by a comparison's
// mask leaves them in the mask's block, so that a join that puts back what was left out grows
// them in place; so one cell where `joinsafter` (a prefix, which a join puts more after),
// where a FIRST that takes a block of one cell as it is more likely follows any other. Where
// `keptonly`, made only of a block the thread keeps: not `made`, nothing made, where it keeps none
// of the size (for a step that may not fail); else storage refused unwinds with 27. In line: a
// short COMPRESS makes it at every small step.
template <class Packed, class Cells>
[[gnu::always_inline]] inline point selected(const point& d, uint64_t kept, bool keptonly,
                                             bool& made, Packed intopacked, Cells intocells,
                                             bool joinsafter = false) {
  const bool packed = ispacked(d) && kept >= 2;
  point result{};
  result.rank = 1;
  result.flags = (d.flags & ~(SHAPEBITS | (packed ? 0u : PACKED))) | shapeclass(1, kept);
  result.depth = d.depth;
  made = true;
  if (packed) {
    const packedhead& h = headof(d);
    void* block = keptonly ? keptpacked(packedkindof(d), h.form, h.attributes, d.elements)
                           : newpacked(packedkindof(d), h.form, h.attributes, d.elements);
    if (!block) {
      made = false;
      return result;
    }
    intopacked(block);
    result.data_pointer = static_cast<dataelement*>(block);
  } else if (kept) {
    const uint64_t room = (kept >= 2 || joinsafter) && d.elements <= KEPTCELLS ? d.elements : kept;
    auto* cells = static_cast<dataelement*>(keptonly ? keptunsetcells(room) : newunsetcells(room));
    if (!cells && keptonly) cells = static_cast<dataelement*>(keptunsetcells(kept));  // no room
    if (!cells) {
      made = false;
      return result;
    }
    intocells(cells);
    result.data_pointer = cells;
  }
  result.shape_pointer = vectorshape(static_cast<int64_t>(kept));  // shared: no block made
  result.elements = static_cast<uint32_t>(kept);  // as arrays' count of a result writes it
  result.first = 0;
  result.last = kept ? static_cast<int32_t>(kept - 1) : 0;
  return result;
}
// The elements of such a d at the `kept` indices `at`: a short COMPRESS's.
inline point selection(const point& d, const uint8_t* at, uint64_t kept, bool keptonly,
                       bool& made) {
  return selected(
      d, kept, keptonly, made, [&](void* block) { selectpacked(d, at, kept, block); },
      [&](dataelement* to) { selectcells(d, at, kept, to); });
}

// The positions of the n elements of a vector whose indices from `io` compare with the integer
// b as the comparison `opcode` compares two integers (exactly): a comparison of an index
// progression keeps one run of positions, [from, to), less the one position `skip` inside it
// that NOTEQUIVALENT leaves out (`to` where it leaves none out).
struct keptrun {
  uint64_t from, to, skip;
  uint64_t count() const { return to - from - (skip < to); }
};
inline keptrun runthat(uint16_t opcode, int64_t io, int64_t b, uint64_t n) {
  // b's position among the indices, -1 for one before them all, n for one after them all.
  const auto last = static_cast<int64_t>(n);
  int64_t c;
  if (__builtin_sub_overflow(b, io, &c)) c = -1;  // io is 0 or 1: below every index
  c = c < -1 ? -1 : c > last ? last : c;
  const uint64_t below = c < 0 ? 0 : static_cast<uint64_t>(c);  // the indices less than b
  const auto upto = static_cast<uint64_t>(c < last ? c + 1 : last);  // not greater
  switch (opcode) {
    case op::LESS: return {0, below, below};
    case op::NOTGREATER: return {0, upto, upto};
    case op::EQUIVALENT: return {below, upto, upto};
    case op::NOTLESS: return {below, n, n};
    case op::GREATER: return {upto, n, n};
    default: return {0, n, c >= 0 && c < last ? below : n};  // NOTEQUIVALENT
  }
}
// The integer b that w gives runthat: a plain integer scalar's or, `first`, a vector of integers'
// first without attributes; false for any other value.
inline bool comparedinteger(const point& w, bool first, int64_t& b) {
  if (!first) {
    if (!plainscalar<~(ISSCALAR | HASINTEGER)>(&w) || cellat(w, 0).kind != INTEGER) return false;
    b = cellat(w, 0).integer;
    return true;
  }
  if (w.rank != 1 || !w.elements || !w.data_pointer) return false;
  if (ispacked(w)) {
    if (packedkindof(w) != INTEGER || headof(w).attributes) return false;
    b = packedintegers(w)[0];
    return true;
  }
  const dataelement& e = cellat(w, 0);
  if ((w.flags & (COMPLEXED | STRUCTURED | HASOCTONION | HASFILE)) || e.kind != INTEGER ||
      e.attributes)
    return false;
  b = e.integer;
  return true;
}
// The elements of such a d at the positions of `run`, each part copied as one range, into the
// block `to` from its position `into`: d's packed values where `packed` (d packed), else cells,
// d's own or as unpacking makes them of a packed d. In line, so that each caller keeps only the
// layout it copies.
[[gnu::always_inline]] inline void copyrun(const point& d, const keptrun& run, void* to,
                                          uint64_t into, bool packed) {
  const uint64_t head = std::min(run.skip, run.to) - run.from;
  auto parts = [&](auto copy) __attribute__((always_inline)) {
    copy(run.from, head, into);
    if (run.skip < run.to) copy(run.skip + 1, run.to - run.skip - 1, into + head);
  };
  auto values = [&](auto* base) {
    using T = std::remove_pointer_t<decltype(base)>;
    const T* from = packedbase<T>(d.data_pointer);
    parts([&](uint64_t at, uint64_t length, uint64_t where) {
      std::memcpy(base + where, from + at, length * sizeof(T));
    });
  };
  if (packed && packedwidth(packedkindof(d)) == 1) return values(packedbase<unsigned char>(to));
  if (packed) return values(packedbase<uint64_t>(to));
  auto* cellsto = static_cast<dataelement*>(to);
  parts([&](uint64_t at, uint64_t length, uint64_t where) __attribute__((always_inline)) {
    if (!ispacked(d)) return copyplain(cellsto + where, cells(d) + at, length);
    for (uint64_t j = 0; j < length; ++j) cellsto[where + j] = cellvalue(d, at + j);
  });
}
// The elements of such a d at the positions of `run`.
[[gnu::always_inline]] inline point runselection(const point& d, const keptrun& run,
                                                 bool keptonly, bool& made) {
  return selected(
      d, run.count(), keptonly, made, [&](void* block) { copyrun(d, run, block, 0, true); },
      [&](dataelement* to) { copyrun(d, run, to, 0, false); },
      run.from == 0 && run.to < d.elements);
}
// The elements of r, a selection's result whose block it alone holds, put in the reverse order
// as REVERSE would put them: false, nothing done, for fewer than two (REVERSE's class check and
// case take those) or a cell of a kind REVERSE refuses.
inline bool reversedhere(point& r) {
  const uint64_t n = r.elements;
  if (n < 2 || !r.data_pointer) return false;
  if (ispacked(r)) {
    if (packedwidth(packedkindof(r)) == 1) std::ranges::reverse(packedvalues<unsigned char>(r));
    else std::ranges::reverse(packedvalues<uint64_t>(r));
    return true;
  }
  dataelement* c = cells(r);
  if (!std::all_of(c, c + n, [](const dataelement& e) { return copyablekind(e.kind); }))
    return false;
  std::reverse(c, c + n);
  return true;
}
// Whether the one cell of the vector l and an element of the packed head `one` and the kinds
// `kinds` join packed, as a literal of two numbers of one head is.
inline bool packstwo(const point& l, const packedhead& one, uint32_t kinds) {
  kinds |= l.flags & KINDBITS;
  if (!packing || (kinds != HASINTEGER && kinds != HASREAL)) return true;
  const dataelement& c = cellat(l, 0);
  const packedhead h{c.kind + PACKEDKIND, c.form, unnamedattributes(c)};
  return std::memcmp(&h, &one, sizeof h) == 0;
}
// l, joined onto in its own block, made the vector of its n elements with the flags `flags`.
[[gnu::always_inline]] inline void grownvector(point& l, uint32_t flags, uint64_t n) {
  l.flags = (flags & ~(SHAPEBITS | ISSTRUCTURE)) | ISVECTOR;
  l.depth = 1;
  releaseshape(l.shape_pointer);
  l.shape_pointer = vectorshape(static_cast<int64_t>(n));
  l.elements = static_cast<uint32_t>(n);
  l.first = 0;
  l.last = static_cast<int32_t>(n - 1);
}
// The join onto the end of the vector l of `kept` elements, as CATENATE leaves l, where that
// join takes another way no more than a block the thread keeps: l a vector held once, its block
// with room for them or grown into a kept one, packed of the elements' packed `head` or, where
// they join as cells (`head` none), of cells of one kind that hold no block, three elements or
// more in all, the elements of the kinds `kinds`; or two, where l's one element and the other
// of the packed head `one` (given) would not join as a literal of two numbers of one head does,
// packed. `write(block, at, packed)` writes them into l's block from its position `at`, packed
// or as cells. False, with nothing done, for any other l.
template <class Write>
[[gnu::always_inline]] inline bool joinedonto(point& l, uint64_t kept, const packedhead* head,
                                              uint32_t kinds, const packedhead* one, Write write) {
  const uint64_t nl = l.elements, n = nl + kept;
  constexpr uint32_t mixed = COMPLEXED | STRUCTURED | HASOCTONION | HASFILE | ISEMPTY;
  if (!kept || l.rank != 1 || !l.data_pointer || !nl || (l.flags & mixed) ||
      blockcount(l.data_pointer) != 1 || ispacked(l) != (head != nullptr) || n >= VECTORSHAPES)
    return false;
  // l's block with room for `bytes`, grown where it has none as CATENATE grows it (a packed
  // block to the kept size of `bytes`), of which it keeps `used`, into a block its thread keeps;
  // the size grown to reckoned only where it grows, for the commoner block with room.
  auto roomfor = [&l](size_t bytes, size_t used, bool packed) __attribute__((always_inline)) {
    if (static_cast<size_t>(blocksize(l.data_pointer)) >= bytes) return true;
    void* block = growkept(l.data_pointer, packed ? keptsize(bytes) : bytes, used);
    if (block) l.data_pointer = static_cast<dataelement*>(block);
    return block != nullptr;
  };
  uint32_t flags = l.flags;
  if (head) {
    const int32_t kind = packedkindof(l);
    if (std::memcmp(l.data_pointer, head, sizeof(packedhead)) != 0 ||
        !roomfor(packedbytes(kind, n), packedbytes(kind, nl), true))
      return false;
    write(l.data_pointer, nl, true);
  } else {
    // Cells of no kind of a number or a character are another way's.
    if ((n == 2 && (!one || packstwo(l, *one, kinds))) || !(l.flags & KINDBITS) || !kinds ||
        !roomfor(cellbytes(n), cellbytes(nl), false))
      return false;
    write(l.data_pointer, nl, false);
    flags |= kinds;
    if (severalbits(flags & KINDBITS)) flags |= COMPLEXED;
  }
  grownvector(l, flags, n);
  return true;
}
// The elements of such a d at the positions of `run` joined onto l as CATENATE of l and
// runselection's result would join them (joinedonto), d packed where l is; none joined onto a
// vector with data leave it as it is, as CATENATE leaves it, counting nothing.
[[gnu::always_inline]] inline bool runjoined(point& l, const point& d, const keptrun& run) {
  if (!run.count()) return l.rank == 1 && l.data_pointer && l.elements;
  if (ispacked(l) != ispacked(d)) return false;
  return joinedonto(l, run.count(), ispacked(d) ? &headof(d) : nullptr, d.flags & KINDBITS,
                    nullptr,
                    [&](void* block, uint64_t at, bool packed) __attribute__((always_inline)) {
                      copyrun(d, run, block, at, packed);
                    });
}
// The number e of the packed head `one` joined onto l, a vector of one cell of that head that
// names nothing, held once, as CATENATE of l and RAVEL of e packs them (a literal of two numbers
// of one head is packed), its pair written in l's own block, which has room for it: false,
// nothing done, for any other l or e. The second of a rotation's steps makes such a pair.
inline bool pairjoined(point& l, const dataelement& e, const packedhead& one) {
  constexpr uint32_t mixed = COMPLEXED | STRUCTURED | HASOCTONION | HASFILE | ISEMPTY;
  const uint32_t kinds = (l.flags & KINDBITS) | kindflag(e.kind);
  if (l.rank != 1 || l.elements != 1 || !l.data_pointer || ispacked(l) || (l.flags & mixed) ||
      !packing || (kinds != HASINTEGER && kinds != HASREAL) || blockcount(l.data_pointer) != 1)
    return false;
  const dataelement& c = cellat(l, 0);
  const packedhead h{c.kind + PACKEDKIND, c.form, c.attributes};
  if (std::memcmp(&h, &one, sizeof h) != 0) return false;  // a name's attribute among them too
  int64_t values[2];
  std::memcpy(&values[0], &c.integer, 8);
  std::memcpy(&values[1], &e.integer, 8);
  *static_cast<packedhead*>(static_cast<void*>(l.data_pointer)) = h;
  std::memcpy(packedbase<int64_t>(l.data_pointer), values, sizeof values);
  grownvector(l, l.flags | PACKED, 2);
  return true;
}
// The plain element e (a number or a character, no name of its own, no word's hidden operand)
// joined onto l as CATENATE of l and RAVEL of e as a scalar would join it (joinedonto, or
// pairjoined for a pair it packs): packed where l is packed of e's head.
inline bool celljoined(point& l, const dataelement& e) {
  if (!packablekind(e.kind) || (e.attributes & (NAMED | HIDDEN))) return false;
  const packedhead h{e.kind + PACKEDKIND, e.form, e.attributes};
  if (pairjoined(l, e, h)) return true;
  return joinedonto(l, 1, ispacked(l) ? &h : nullptr, kindflag(e.kind), &h,
                    [&](void* block, uint64_t at, bool packed) __attribute__((always_inline)) {
                      if (!packed) return copyplaincell(static_cast<dataelement*>(block)[at], e);
                      if (e.kind == ASCII) packedbase<unsigned char>(block)[at] = e.ascii;
                      else std::memcpy(packedbase<char>(block) + 8 * at, &e.integer, 8);
                    });
}
