// A scalar frame call's two operands, what each gives up, and where the result goes, chosen once
// for every path of the dyadic and CIRCULAR frames (`resultdestination`): the record the walks,
// the job and the kernels read as it was made.
#pragma once

#include <cassert>

#include "scalar/dyadicrules.h"

namespace dyadicframe {

// The walks read cells: the two operands made cells where one is packed (operands that a call
// from REDUCE, MASK or a nested step hands over, which no class check met), their job joined.
// Storage refused reports 27 and unwinds, each operand a value as before.
inline void madecells(point** top) {
  point* R = *top;
  if (!((R->flags | R[-1].flags) & PACKED)) return;
  join();
  ascells(R[-1]);
  ascells(*R);
}
inline bool heldonce(const point* p) { return p->data_pointer && blockcount(p->data_pointer) == 1; }

// A point standing for what an operand gives up at the end of the call: released with
// dropvalue (its shape and data as given, what its elements hold with its data).
inline point giveup(const point& p, bool shape, bool data) {
  point g = p;
  if (!shape) g.shape_pointer = nullptr;
  if (!data) {
    g.data_pointer = nullptr;
    if (!g.shape_pointer) return point{};
  }
  if (!g.flags) g.flags = ISVECTOR;  // a record with flags 0 stands for none
  return g;
}

// A frame call's two operands, what becomes of them and how the call runs; the dyadic and
// CIRCULAR frames share how the operands are given up, how a job is posted and joined and how
// the result is made.
struct operands {
  point** top;
  point* L;
  point* R;
  uint32_t merged = 0;           // both operands' flags merged
  bool nested = false;           // a nested call: its count is the outermost call's
  point* base = nullptr;         // the point the result is made from
  bool promote = false;          // the result takes R's geometry (a scalar against one element)
  side extended = side::none;    // the operand that is the extended scalar; none: equal shapes
  dataelement* block = nullptr;  // the result's elements
  destination to{};              // where they go (resultdestination)
  point given[2] = {};           // what the operands give up: released at the end, or by the join
};

// Which operands' blocks a call's result may rewrite: neither (a nested call, rules that fail on
// values, nested operands), the left one alone (its right operand is a constant in its
// programme), or either.
enum class rewrites : int8_t { neither, left, either };

// What a call's result may rewrite: neither operand in a nested call, with nested operands (a
// nested step may fail half-way) or where the rules may fail on values, else either.
inline rewrites rewritable(bool nested, uint32_t merged, bool valuefailure) {
  return nested || (merged & STRUCTURED) || valuefailure ? rewrites::neither : rewrites::either;
}

// Where a call's result goes, chosen once for every frame: the block of an operand held once, or
// of the one block both operands hold, when `may` allows it; else a new block. Under scalar
// extension the array's block, or the right scalar's against a one-element array; between equal
// shapes held once each, `preferred`, by default the right one where it holds octonions or boxes
// and else the left one. None after all where the walk would make octonion blocks as it rewrites,
// for storage could run out half-way through.
inline destination resultdestination(const point* L, const point* R, side extended, rewrites may,
                                     side preferred = side::none) {
  if (may == rewrites::neither) return {};
  const bool lonce = heldonce(L), ronce = may == rewrites::either && heldonce(R);
  side owner = side::none;
  int8_t holders = 1;
  if (extended == side::right) {
    owner = ronce && (L->flags & SCALARLIKE) ? side::right : lonce ? side::left : side::none;
  } else if (extended == side::left) {
    owner = ronce ? side::right : side::none;
  } else if (lonce && ronce) {
    owner = preferred != side::none                  ? preferred
            : R->flags & (HASOCTONION | STRUCTURED) ? side::right
                                                     : side::left;
  } else if (lonce || ronce) {
    owner = lonce ? side::left : side::right;
  } else if (may == rewrites::either && L->data_pointer == R->data_pointer &&
             blockcount(L->data_pointer) == 2) {
    owner = side::left;
    holders = 2;
  }
  if (owner == side::none) return {};
  const point* at = owner == side::left ? L : R;
  if (!makesnoblocks(at, (owner == side::left ? R : L)->flags, holders)) return {};
  return {owner, holders, at->rank == 0};
}

// resultdestination's case for two plain scalars (core/plainscalar.h), the right one standing as
// the extended one, found without its general tests, which every way of theirs asks (the
// instruction's, the lane's, the constant pair's): the block of the right operand where it
// holds it alone and `may` lets it be rewritten, else of the left one where it holds it alone,
// else a new one. A plain scalar holds no octonion, so makesnoblocks lets either be.
[[gnu::always_inline]] inline destination plaindestination(const point* L, const point* R,
                                                         rewrites may) {
  destination to{};
  if (may == rewrites::neither) to = {};
  else if (may == rewrites::either && blockcount(R->data_pointer) == 1) to = {side::right, 1, true};
  else if (blockcount(L->data_pointer) == 1) to = {side::left, 1, true};
  assert(to == resultdestination(L, R, side::right, may));
  return to;
}

// The operand point whose block the result rewrites; null for a new block.
inline point* ownerof(const operands& o) {
  return o.to.owner == side::left ? o.L : o.to.owner == side::right ? o.R : nullptr;
}

// What each operand gives up: its shape unless the result takes it, its data unless the
// result is built in it (one block held by both: one of the two holds goes).
inline void giveupoperands(operands& o) {
  point* shapeowner = o.promote ? o.R : o.base;
  for (int k = 0; k < 2; ++k) {
    point* p = k ? o.R : o.L;
    bool shared = o.to.holders == 2 && p == o.R;
    o.given[k] = giveup(*p, p != shapeowner, p->data_pointer != o.block || shared);
    if (shared) o.given[k].flags &= ~(STRUCTURED | HASOCTONION | HASFILE);
  }
}

}  // namespace dyadicframe
