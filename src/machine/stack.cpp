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

// CLEAR, or CLEARTOMARK: down to the highest mark, which stays.
template <bool tomark>
stepresult clear(activation& a) {
  while (a.top >= a.base && !(tomark && ismark(a.top))) dropvalue(a.top--);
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

// COUNTSTACK, or COUNTTOMARK: the values above the highest mark, all when there is none.
template <bool tomark>
stepresult count(activation& a) {
  const point* m = tomark ? highestmark(a) : nullptr;
  return pushcount(a, a.top - (m ? m : a.base - 1));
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
  Dispatch[op::CLEAR] = clear<false>;
  Dispatch[op::DISCARD] = discard;
  Dispatch[op::RIGHT] = right;
  Dispatch[op::DUPLICATE] = ownsteps::duplicate;
  Dispatch[op::SWAP] = ownsteps::swap;
  Dispatch[op::MARK] = mark;
  Dispatch[op::COUNTSTACK] = count<false>;
  Dispatch[op::COUNTTOMARK] = count<true>;
  Dispatch[op::CLEARTOMARK] = clear<true>;
}
