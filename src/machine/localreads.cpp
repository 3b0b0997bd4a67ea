// A local slot's value read where the slot holds it, for the instructions that read one item of
// it and let the value go: RANK, FIRST, REST and FIRST ELEMENT. A recursion over a tree reads its
// argument so at every call; the push of a copy, its holds and their release, and the copy REST
// makes are never made. Out of the run's loop: its own way stays as it is compiled.
#include "machine/localreads.h"

#include <cassert>

#include "core/items.h"
#include "machine/primitives.h"

namespace {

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

int slotread(activation& a) {
  point* slot;
  if (interp.workersposted || a.top >= interp.stacklast || !localslot(a, *a.pc, slot) ||
      slot->rank < 0)
    return -1;
  point* to = a.top + 1;
  int after;  // the instructions the step takes after the slot's point
  switch (a.pc->step) {
    case SLOTRANK:
      if (!sharedinteger(slot->rank)) return -1;
      queryat(to, slot->rank);
      if (const uint8_t then = a.pc->then; (then & THENCHECK) && rankchecked(a, *to)) return then;
      after = 1;
      break;
    case SLOTFIRST:
    case SLOTOPENED:
      if (!firstread(*slot, a.pc->step == SLOTOPENED, to)) return -1;
      after = 1;
      break;
    default:  // SLOTSECOND
      if (!secondread(*slot, to)) return -1;
      after = 2;
      break;
  }
  a.top = to;
  a.pc += after;
  interp.sentencesteps += after;
  return 0;
}
