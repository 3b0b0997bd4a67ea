// The stack instructions.
#include "core/instructions.h"
#include "core/reshape.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "machine/ownsteps.h"
#include "core/printer.h"
#include "core/symtab.h"

namespace {

stepresult pushcount(activation& a, int64_t n) {
  if (!pushable(a)) return ERROREXIT;
  *++a.top = integerscalar(n);
  return NEXT;
}

stepresult wipe(activation& a) {
  hashwipe(a.started->table);
  return NEXT;
}

stepresult clear(activation& a) {
  while (a.top >= a.base) dropvalue(a.top--);
  return NEXT;
}

// A copy of its point without the condition marks; without a body it holds its name alone, and
// that one hold is taken in line.
stepresult mark(activation& a) {
  const point& p = *a.pc;
  if (p.body) return pushcopy(a, p);
  if (!pushable(a)) return ERROREXIT;
  *++a.top = p;
  a.top->flags &= ~(CONDITIONAL | YES);
  takeblock(a.top->name);
  return NEXT;
}

stepresult countstack(activation& a) { return pushcount(a, a.top - a.base + 1); }

stepresult counttomark(activation& a) {
  point* m = highestmark(a);
  return pushcount(a, a.top - (m ? m : a.base - 1));
}

stepresult cleartomark(activation& a) {
  while (a.top >= a.base && !ismark(a.top)) dropvalue(a.top--);
  return NEXT;
}

}  // namespace

stepresult discard(activation& a) { return ownsteps::discard(a); }

stepresult right(activation& a) {
  if (a.top > a.base) {
    dropvalue(a.top - 1);
    a.top[-1] = *a.top;
    --a.top;
  }
  return NEXT;
}

void installstack() {
  Dispatch[op::WIPE] = wipe;
  Dispatch[op::CLEAR] = clear;
  Dispatch[op::DISCARD] = discard;
  Dispatch[op::RIGHT] = right;
  Dispatch[op::DUPLICATE] = ownsteps::duplicate;
  Dispatch[op::SWAP] = ownsteps::swap;
  Dispatch[op::MARK] = mark;
  Dispatch[op::COUNTSTACK] = countstack;
  Dispatch[op::COUNTTOMARK] = counttomark;
  Dispatch[op::CLEARTOMARK] = cleartomark;
}
