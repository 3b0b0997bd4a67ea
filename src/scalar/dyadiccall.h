// The run of a dyadic or CIRCULAR call: its opening checks (`openpair`), whether it is posted,
// its run over the elements, serially or posted with slice 0 walked here (`runcall`), and its
// end, the result made in L's slot (`finishcall`).
#pragma once

#include <algorithm>

#include "scalar/dyadicjob.h"

namespace dyadicframe {

// The frame's end: the call's count becomes the instruction's (an outermost call only).
inline void reportflops(bool nested) {
  if (!nested) tally::end();
}

// The result point in L's slot, made from the base with the kinds the walk produced and the
// given ISPROBABLE; then the operands are given up (unless a pending job's join gives them up)
// and the call's count reported.
inline void finishcall(operands& o, uint64_t kinds, uint32_t probable, bool pending) {
  const uint32_t merged = o.merged;
  point result = *o.base;
  if (o.promote) {
    result.shape_pointer = o.R->shape_pointer;
    result.rank = o.R->rank;
    result.flags = (result.flags & ~SHAPEBITS) | (o.R->flags & SHAPEBITS);
    result.depth = 1;
  }
  result.data_pointer = o.block;
  if (result.elements >= 2 && severalbits(kinds & KINDBITS)) kinds |= COMPLEXED;
  // A nested operand element gives a nested result, whichever slice computes it.
  uint32_t structured = static_cast<uint32_t>(kinds | merged) & STRUCTURED;
  result.flags = (result.flags & ~(RESULTKINDS | STRUCTURED | ISSTRUCTURE | ISPROBABLE)) |
                 static_cast<uint32_t>(kinds) | structured | (probable & ISPROBABLE);
  if (structured) {
    result.flags |= ISSTRUCTURE;
    result.depth = std::max(o.L->depth, o.R->depth);
  }
  if (!pending)
    for (point& g : o.given)
      if (g.flags) dropvalue(&g);
  *o.L = result;
  --*o.top;
  tally::elements(result.elements);
  reportflops(o.nested);
}

// Runs the call over its `count` elements and ends it (finishcall): serially, or posted
// (`post`) as a job of `function` (installedas) with slice 0 walked here. `walkfirst(context, n, kinds)` walks the share's first n
// elements in the context given and adds their kinds. A job that may fail (postedmayfail) is joined
// at once and adds what its workers made; on any failure a new result block is abandoned, so
// that the operands stand as they were before the call.
template <class Walk>
void runcall(operands& o, const serialcall& c, uint16_t function, bool post, dataelement* other,
             dataelement* input, uint64_t count, uint32_t probable, Walk&& walkfirst) {
  uint64_t kinds = 0;
  const bool pending = post && !postedmayfail(o.merged);
  try {
    if (post) {
      jobrecord& job = dyadicjob(o, c, other, input, count, pending);
      point made{};  // a joined job's workers merge the kinds of their slices into it
      if (!pending) job.argument = &made;
      slicecall sc{{c.top, c.instruction, c.quads, c.ct}};
      runjob(c.instruction, function, !pending,
             [&] { walkfirst(sc, static_cast<uint64_t>(jobslice(0).last + 1), kinds); });
      kinds |= made.flags;
    } else {
      walkfirst(c, count, kinds);
    }
  } catch (...) {
    if (o.to.fresh()) abandonresult(o.block, count, o.merged);
    throw;
  }
  finishcall(o, kinds, probable, pending);
}

// An operand without elements (a nested item, a reduction step) is the result, unread; the
// other operand is released. False when both have elements.
inline bool emptyoperand(point** top, bool nested) {
  point* R = *top;
  point* L = R - 1;
  if (L->elements != 0 && R->elements != 0) return false;
  bool right = R->elements == 0;
  point result = right ? *R : *L;
  point other = right ? *L : *R;
  if (other.flags) dropvalue(&other);
  *L = result;
  --*top;
  reportflops(nested);
  return true;
}

// Whether two arrays of one rank have equal extents: at once where they share one shape block
// (two short vectors of one length share theirs).
inline bool sameextents(const point* l, const point* r) {
  const dataelement* const a = l->shape_pointer;
  const dataelement* const b = r->shape_pointer;
  if (a == b) return true;
  for (int32_t i = 0; i < l->rank; ++i)
    if (a[i].integer != b[i].integer) return false;
  return true;
}

// The merged flags of two operands the frames take (SAMERANK among them): arrays of one rank
// with equal extents, or one of them scalar-like, and no `forbidden` flag; 0 for any other two.
inline uint32_t pairable(const point* L, const point* R, uint32_t forbidden) {
  if (L->rank < 0 || R->rank < 0) return 0;
  const uint32_t merged = L->flags | R->flags | (L->rank == R->rank ? SAMERANK : 0u);
  if (!(merged & (SAMERANK | SCALARLIKE)) || (merged & forbidden)) return 0;
  if (!(merged & SCALARLIKE) && !sameextents(L, R)) return 0;
  return merged;
}

// The checks the dyadic and CIRCULAR frames open with: pairable's merged flags, else 17.
inline uint32_t pairflags(const point* L, const point* R, const serialcall& c, uint32_t forbidden) {
  const uint32_t merged = pairable(L, R, forbidden);
  if (!merged) c.fail(17);
  return merged;
}
// The same, 0 when an operand without elements was the result.
inline uint32_t openpair(point** top, const serialcall& c, uint32_t forbidden, bool nested) {
  const uint32_t merged = pairflags(top[0] - 1, top[0], c, forbidden);
  return emptyoperand(top, nested) ? 0 : merged;
}

// Whether a call is worth posting as a job of `function`: an outermost call on the main thread
// with operands that large.
inline bool postable(const point* L, const point* R, bool nested, uint16_t function) {
  return !nested && !thisthread.onworker &&
         worth_posting(std::max<uint64_t>(L->elements, R->elements), std::max(L->depth, R->depth),
                       function);
}

}  // namespace dyadicframe
