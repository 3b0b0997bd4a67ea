#include "machine/runends.h"

#include "core/printer.h"
#include "core/timing.h"

bool unwindnested(point* from) {
  point* left = nullptr;
  try {
    throw;
  } catch (pelmar_error& e) {
    left = e.top;
    e.top = nullptr;  // given up here: the walk's run fails as its own
  } catch (...) {
  }
  if (!left) return false;
  for (point* p = left; p >= from; --p) dropvalue(p);
  return true;
}

namespace {

// A word spelt as a hidden operand and its instruction (SIN: 1, then CIRCULAR) is one instruction
// to its user: where the instruction fails, the hidden operand on top goes too. It is the constant
// just before the instruction, and only its push gives a value holding that constant's block.
void drophiddenoperand(activation& a) {
  if (a.pc <= a.code || a.pc->rank != OPERATOR || a.top < a.base) return;
  const point& before = a.pc[-1];
  bool hidden = before.rank == 0 && before.data_pointer &&
                (cellat(before, 0).attributes & HIDDEN);
  if (!hidden || a.top->data_pointer != before.data_pointer) return;
  dropvalue(a.top);
  --a.top;
}

}  // namespace

void endreports(activation& a) {
  sentencereport();
  if (a.top < a.base) std::fputs("\n-\n", stdout);
  else dump(stdout, "\n\n", *a.top);
}

point* errorexit(activation& a, bool own, int code) {
  if (own) drophiddenoperand(a);
  if (a.level > 0) {
    dropframe(a);  // a failing call leaves no local slots behind
    return a.top;
  }
  if (interp.PrintOut) {
    interp.PrintOut = 0;
    return a.top;
  }
  if (interp.endprocess) return a.top;
  join();
  if (interp.A_Problem == 1 && a.top >= a.base) {
    interp.A_Problem = 0;
    if (isinterruptcode(code) || halfmade(*a.top)) {
      std::fputs("\n-- - Discarding the bad TOS value...\n", stdout);
      uint32_t ascii = a.top->flags & HASASCII;
      dropvalue(a.top);
      *a.top = emptyvector(ascii);
    }
  }
  return a.top;
}

void unwound(callrecord* first, pelmar_error* e) {
  while (interp.nextcall != first) {
    callrecord& r = *--interp.nextcall;
    if (e && !e->top) e->top = errorexit(r.run, !isinterruptcode(e->code), e->code);
    point held = r.held;  // a turn's, whose caller's frame is gone: let go of after its table
    retired(r);
    if (held.rank == FUNCTION) dropvalue(&held);
  }
}

// From the record `a` called from up, each called from the one below (none when the last in use
// is an enclosing run's).
void abandoned(const activation& a, pelmar_error& e) {
  callrecord* first = interp.nextcall;
  while (first != interp.calls) {
    --first;
    if (first->caller == &a) break;
    if (first == interp.calls || first->caller != &first[-1].run) return;
  }
  unwound(first, &e);
}
