// What FIRST, REST and RANK tell of a value and make of it, shared by their cases and by the
// run's steps that read a local slot's value where the slot holds it (machine/localreads), so
// that both ways find and make one thing.
#pragma once

#include "core/refderef.h"
#include "core/values.h"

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
  *p = summation;
  p->flags = ISSCALAR | HASINTEGER;
  p->data_pointer = shared;
}
