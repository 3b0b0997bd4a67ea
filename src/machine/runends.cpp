#include "machine/runends.h"

#include "core/printer.h"
#include "core/timing.h"

bool unwindnested(point* from) {
  point* left = nullptr;
  try {
    throw;
  } catch (pelmar_error& e) {
    left = e.top;
    e.top = nullptr;  // what the runs left is given up here, and the walk's run fails as its own
  } catch (...) {
  }
  if (!left) return false;
  for (point* p = left; p >= from; --p) dropvalue(p);
  return true;
}

namespace {

// A word the translator spells as a hidden operand and its instruction (SIN: the selector 1, then
// CIRCULAR) is one instruction to its user. When that instruction fails it leaves its operands,
// the hidden one on top: that one goes too, so that the stack stands as before the word.
// The hidden operand is the constant point just before the instruction, and a push of a constant
// holds the constant's own data block: only that push gives a value holding that block. Any other
// value on top holds a block of its own (the user's values, results made anew), so a top holding
// the very block is the hidden operand, pushed and not taken by the instruction.
void drophiddenoperand(activation& a) {
  if (a.pc <= a.code || a.pc->rank != OPERATOR || a.top < a.base) return;
  const point& before = a.pc[-1];
  bool hidden = before.rank == 0 && before.data_pointer &&
                (cellat(before, 0).attributes & HIDDEN);
  if (!hidden || a.top->data_pointer != before.data_pointer) return;
  dropvalue(a.top);
  --a.top;
}

// Whether a value is one a failed instruction left half-made: elements without a data block,
// or a cell no writer reached (kind 0, which no element has). A packed block's head is written
// as it is made, and a packed value stands on the stack only whole.
bool halfmade(const point& p) {
  if (p.rank < 0 || p.elements == 0) return false;
  if (!p.data_pointer) return true;
  if (ispacked(p)) return false;
  auto cells = cellsinbytes(static_cast<uint64_t>(blocksize(p.data_pointer)));
  for (uint64_t i = 0; i < p.elements && i < cells; ++i)
    if (cellat(p, i).kind == 0) return true;
  return false;
}

}  // namespace

void endreports(activation& a) {
  if (interp.performance || interp.processor_performance) {
    interp.tval = clockseconds();
    interp.duration = interp.tval - interp.prevtime;
    std::fputs("\n", stdout);
    auto ran = static_cast<double>(interp.sentencesteps);
    auto done = static_cast<double>(interp.sentenceelements);
    if (interp.performance && interp.sentencesteps != 0)
      std::printf("\n-->\tExecuted %.0lf operators, %.0lf operations.\n-->\tPerformance:\t%.2lf "
                  "Pelmar operators/sec,\n\t\t\t%.2lf scalar operations/sec.\n",
                  ran, done, ran / interp.duration, done / interp.duration);
    if (interp.processor_performance)
      std::printf("\n-->\tProcessor performance: %lg Pelmar operations per Mhz\n",
                  (ran + done) / interp.duration / static_cast<double>(interp.MHz));
  }
  if (interp.timing) writetime(OPERATOR, -1);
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
    givenback(r);
    if (r.held.rank == FUNCTION) dropvalue(&r.held);  // a turn's, whose caller's frame is gone
    retired(r);
  }
}

// The records from the one `a` called from up, each called from the one below, the innermost
// last (none when the last record in use is an enclosing run's).
void abandoned(const activation& a, pelmar_error& e) {
  callrecord* first = interp.nextcall;
  while (first != interp.calls) {
    --first;
    if (first->caller == &a) break;
    if (first == interp.calls || first->caller != &first[-1].run) return;
  }
  unwound(first, &e);
}
