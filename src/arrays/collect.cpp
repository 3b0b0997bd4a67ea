// COLLECT: the values above the highest mark, or the whole run's stack, made the elements of one
// vector.
#include "arrays/arrays.h"
#include "core/reshape.h"
#include "machine/instructionset.h"

namespace {

// Lets go of a mark as MARK took it: of its name alone where it holds no body and no context of
// its own, in line; any other as every value is let go of.
void dropmark(point* m) {
  if (m->body || (m->context && !(m->flags & ATHOME))) return dropvalue(m);
  release(m->name);
}

// Whether a collected value goes into a box: arrays, and whatever else stands on the stack, as
// they are, an empty value of rank 0 (REST of a scalar) among them; a scalar gives its element.
bool boxed(const point& p) { return p.rank != 0 || !p.data_pointer; }

// The cells of the values from first on that are not scalars, each written whole as a box's
// element, its box made; every box is made before any value moves, so that running out of
// storage leaves the values where they are.
[[gnu::always_inline]] inline void makeboxes(point* first, uint32_t n, dataelement* elements) {
  uint32_t i = 0;
  try {
#pragma GCC unroll 2
    for (; i < n; ++i) {
      ascells(first[i]);  // a boxed value is held as cells
      if (!boxed(first[i])) continue;
      elements[i] = dataelement{};
      elements[i].kind = SUBARRAY;
      elements[i].subarray = unsetbox();
    }
  } catch (...) {
    // Empty boxes: nothing in them is held yet.
    while (i--)
      if (boxed(first[i])) release(elements[i].subarray);
    throw;
  }
}

// The n values from first on become the elements of one vector, which is returned; each of its
// cells is written whole, a box's by makeboxes, a scalar's element as it moves in. A pair the
// two ways below do not take is compiled apart with its count known, so that its loops fold away.
[[gnu::always_inline]] inline point collectvectorof(point* first, uint32_t n) {
  point v{};
  v.rank = 1;
  v.depth = 1;  // a flat vector, as RAVEL, INTERVAL and CATENATE make one: it prints in parentheses
  v.elements = n;
  // A short vector's shape is the shared one of its extent: no block of its own to make and free,
  // nor to give back should its cells be refused.
  v.shape_pointer = vectorshape(n);
  v.data_pointer = n < VECTORSHAPES ? newunsetcells(n)
                                    : orrelease(v.shape_pointer, [n] { return newunsetcells(n); });
  try {
    makeboxes(first, n, cells(v));
  } catch (...) {
    release(v.data_pointer);
    release(v.shape_pointer);
    throw;
  }
  uint32_t kinds = 0;
  uint32_t flagless = 0;  // elements of a kind without a flag of its own
#pragma GCC unroll 2
  for (uint32_t i = 0; i < n; ++i) {
    point* p = first + i;
    dataelement& e = cellat(v, i);
    uint32_t kind;
    if (!boxed(*p)) {
      // Written in place, not through a copy returned by value: a node's two cells each pass here.
      const dataelement& from = cellat(p, 0);
      if (from.attributes & (NAMED | HIDDEN)) e = unnamedcopy(from);
      else copycell(&e, &from);
      // A character or a number holds no block: its cell is taken as it stands.
      if (e.kind < ASCII || e.kind > QUATERNION) referencedataelems(&e, 1);
      dropvalue(p);
      kind = kindflag(e.kind);
    } else {
      *e.subarray = *p;
      if (p->rank > 0 && p->depth + 1 > v.depth) v.depth = static_cast<int16_t>(p->depth + 1);
      kind = STRUCTURED;
      v.flags |= ISSTRUCTURE;
    }
    kinds |= kind;
    flagless += !kind;
  }
  v.flags |= ISVECTOR | kinds;
  // Two kinds make the vector mixed, each kind without a flag counted once an element.
  if (severalbits(kinds) || (flagless && (kinds || flagless > 1))) v.flags |= COMPLEXED;
  return v;
}
// A tree node's pair of two values boxed, neither packed: no kind test on the way; the cells'
// block is made first, then the boxes, so that a refusal leaves both values where they stand.
[[gnu::always_inline]] inline cellpieces collectboxes(point* first) {
  dataelement* cells = newunsetcells(2);
  point* boxes[2];
  try {
    boxes[0] = unsetbox();
  } catch (...) {
    release(cells);
    throw;
  }
  try {
    boxes[1] = unsetbox();
  } catch (...) {
    point* made = boxes[0];
    release(made);
    release(cells);
    throw;
  }
  int16_t depth = 1;
  for (int i = 0; i < 2; ++i) {
    const point& p = first[i];
    cells[i] = dataelement{};
    cells[i].kind = SUBARRAY;
    cells[i].subarray = boxes[i];
    *boxes[i] = p;
    if (p.rank > 0 && p.depth + 1 > depth) depth = static_cast<int16_t>(p.depth + 1);
  }
  return valuepieces(1, ISVECTOR | STRUCTURED | ISSTRUCTURE, vectorshape(2), depth, 2, cells);
}
// Whether a collected scalar's element is taken as it stands: a kind with a flag of its own that
// holds no block, neither NAMED nor HIDDEN. Its kind's flag, or 0.
inline uint32_t plainflag(const point& p) {
  const dataelement& e = cellat(p, 0);
  if (e.kind < ASCII || e.kind > QUATERNION || (e.attributes & (NAMED | HIDDEN))) return 0;
  return kindflag(e.kind);
}
// A leaf node's pair of two such scalars: their cells copied, the scalars let go of.
[[gnu::always_inline]] inline cellpieces collectplain(point* first, uint32_t kinds) {
  dataelement* cells = newunsetcells(2);
  for (int i = 0; i < 2; ++i) {
    point& p = first[i];
    copycell(&cells[i], &cellat(p, 0));
    // A leaf is most often a constant's copy, whose block the program holds too: that hold let
    // go of in line, without the call that tells a scalar from the other values.
    if (p.shape_pointer || !holdcount::letgoshared(p.data_pointer)) dropvalue(&p);
  }
  return valuepieces(1, ISVECTOR | kinds | (severalbits(kinds) ? COMPLEXED : 0u), vectorshape(2), 1,
                     2, cells);
}
// A tree's node of two values from first on, in the pieces its place on the stack is written in
// once the mark is let go of (valuepieces): both boxed and neither packed, or both plain scalars.
// False, nothing made, for any other two.
[[gnu::always_inline]] inline bool nodepieces(point* first, cellpieces& v) {
  const point* p = first;
  if (boxed(p[0]) && boxed(p[1]) && !ispacked(p[0]) && !ispacked(p[1])) {
    v = collectboxes(first);
    return true;
  }
  if (boxed(p[0]) || boxed(p[1])) return false;
  const uint32_t k0 = plainflag(p[0]), k1 = plainflag(p[1]);
  if (!k0 || !k1) return false;
  v = collectplain(first, k0 | k1);
  return true;
}
// The vector of the n values from first on, so written.
cellpieces collectvector(point* first, uint32_t n) {
  cellpieces v;
  if (n == 2) {
    if (nodepieces(first, v)) return v;
    const point made = collectvectorof(first, 2);
    return loadcell(&made);
  }
  const point made = collectvectorof(first, n);
  return loadcell(&made);
}

[[gnu::noinline]] stepresult collectapart(activation& a) {
  point* m = highestmark(a);
  uint32_t n = static_cast<uint32_t>(a.top - (m ? m : a.base - 1));
  if (n >= 1 && !m && a.pc->aux == op::MARK) return machineerror(a, 201);
  // The mark is let go only once the vector is made: a failure leaves it where it stands.
  if (n == 0) {
    if (m) dropmark(m);
    else if (!pushable(a)) return ERROREXIT;
    else m = ++a.top;
    *m = emptyvector(0);
    return NEXT;
  }
  if (n == 1) {
    if (m) {
      dropmark(m);
      *m = *a.top--;
    }
    return NEXT;
  }
  point* first = m ? m + 1 : a.base;
  for (uint32_t i = 0; i < n; ++i)
    if (!enclosable(first[i])) return machineerror(a, 994);
  const cellpieces v = collectvector(first, n);
  if (m) dropmark(m);
  a.top = m ? m : first;
  storecell(a.top, v);
  return NEXT;
}

// A tree's node, the two values right above the highest mark, made here with the few registers
// its steps take; any other COLLECT apart, from the start.
stepresult collect(activation& a) {
  point* m = a.top - 2;
  cellpieces v;
  if (a.top - a.base < 2 || !ismark(m) || ismark(m + 1) || ismark(m + 2) || !enclosable(m[1]) ||
      !enclosable(m[2]) || !nodepieces(m + 1, v))
    return collectapart(a);
  dropmark(m);
  a.top = m;
  storecell(m, v);
  return NEXT;
}

}  // namespace

void installcollect() { Dispatch[op::COLLECT] = collect; }
