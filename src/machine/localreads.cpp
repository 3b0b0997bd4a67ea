// A local slot's value read where the slot holds it, for the instructions that read one item of
// it and let the value go: RANK, FIRST, REST and FIRST ELEMENT. A recursion over a tree reads its
// argument so at every call; the push of a copy, its holds and their release, and the copy REST
// makes are never made. Out of the run's loop: its own way stays as it is compiled.
#include "machine/localreads.h"

#include <cassert>

#include "core/items.h"
#include "core/reshape.h"
#include "machine/primitives.h"

namespace {

// The scalar FIRST makes of the element e of a vector v that another holds, written into `to`
// with `flags`, where e holds no block: its cell in a block of its own, or the shared one of a
// small integer. False where e holds a block or the thread keeps no one-element block.
bool plainelement(const point& v, const dataelement& e, uint32_t flags, point* to) {
  if (e.kind < ASCII || e.kind > QUATERNION) return false;
  dataelement* one = sharedcopy(e);
  if (!one) {
    one = keptunsetcell();
    if (!one) return false;
    copyplaincell(*one, e);
  }
  *to = v;
  to->rank = 0;
  to->depth = 0;
  to->shape_pointer = nullptr;
  to->data_pointer = one;
  to->flags = flags;
  to->elements = 1;
  to->first = to->last = 0;
  return true;
}

// The value of the box in the cell e, with the holds a copy of it takes, written into `to`.
void boxvalue(const dataelement& e, point* to) {
  *to = *e.subarray;
  holdvalue(to);
}

// FIRST of v, FIRST ELEMENT where it `opens` a box. A packed vector's element leaves its other
// flags as they were, a vector of cells' only those no element gives.
bool firstof(const point& v, bool opens, point* to) {
  if (v.rank < 1 || !v.data_pointer || !v.elements) return false;
  if (opens && enclosure(&v)) {
    boxvalue(cellat(v, 0), to);
    return true;
  }
  if (!opens && v.rank != 1) return false;  // FIRST's item of an array
  dataelement made;
  const dataelement& e = readcell(v, 0, made);
  const uint32_t flags =
      ispacked(v) ? (v.flags & ~(SHAPEBITS | PACKED)) | ISSCALAR : elementflags(v.flags, e.kind);
  return plainelement(v, e, flags, to);
}

// FIRST ELEMENT of REST of the vector v: its second element, a box's value or a scalar, as REST's
// copy of the elements after the first would give it, counted as REST counts its elements. REST
// of a vector of one kind that holds no box keeps only that kind among the flags; of any other it
// keeps the vector's other flags, and copies no cell unless it can copy every one.
bool secondof(const point& v, point* to) {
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

// The rank r read by the slot's step, the constant after RANK and its instruction, and the CHECK
// after that, which the slot's `then` has the step take with it, as the constant's step takes
// them (pairstep): the check function on r where it stands, which sets the condition and makes
// the pair's counts, the truth value never made; false, with nothing done, where it does not
// take the two. r holds no block of its own (queryat), so nothing is let go of.
bool rankchecked(activation& a, const point& r) {
  point* c = a.pc + 2;
  checkfunction check = checkof(c[1].opcode);
  assert(check);  // as every instruction the translator marks a pair under CHECK with has
  if (!check(&a.top, &r, c, c + 1, a.quads, a.condition)) return false;
  a.pc += 4;
  interp.sentencesteps += 4;
  return true;
}

}  // namespace

bool slotread(activation& a) {
  point* slot;
  if (interp.workersposted || a.top >= interp.stacklast || !localslot(a, *a.pc, slot) ||
      slot->rank < 0)
    return false;
  point* to = a.top + 1;
  int after;  // the instructions the step takes after the slot's point
  switch (a.pc->step) {
    case SLOTRANK:
      if (!sharedinteger(slot->rank)) return false;
      queryat(to, slot->rank);
      if ((a.pc->then & THENCHECK) && rankchecked(a, *to)) return true;
      after = 1;
      break;
    case SLOTFIRST:
    case SLOTOPENED:
      if (!firstof(*slot, a.pc->step == SLOTOPENED, to)) return false;
      after = 1;
      break;
    default:  // SLOTSECOND
      if (!secondof(*slot, to)) return false;
      after = 2;
      break;
  }
  a.top = to;
  a.pc += after;
  interp.sentencesteps += after;
  return true;
}
