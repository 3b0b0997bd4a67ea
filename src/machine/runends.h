// The ends of runs: a call's frame taken down, a run's end, a call record given back, and the
// error exit. What the loop inlines is here, in an unnamed namespace; the rest in runends.cpp.
#pragma once

#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"

// The end of a run an error abandoned (`code`; 0 for the machine's own errors and faults), which
// every failed instruction's exit passes. `own`: the failure is the instruction's, not a deeper
// run's nor an interrupt's, and its hidden operand goes. After an interrupt the top is discarded;
// after running out of storage only a value left half-made (a failed primitive leaves its
// operands whole).
point* errorexit(activation& a, bool own, int code = 0);
// The one unwinding of the call records from `first` up, which an error or a fault abandoned,
// the innermost first, each given back (retired): with the error `e` each passes its error exit
// (the innermost's sets the error's top); after a fault each frame stays as it was.
void unwound(callrecord* first, pelmar_error* e);
// The calls the loop of the run `a` stepped on records, abandoned by the error `e` (unwound).
void abandoned(const activation& a, pelmar_error& e);
// The reports at the end of a top-level run: the performance lines, the timing, the top's value.
void endreports(activation& a);

namespace {

// Ends a function's frame: its slots let go of, the values above them moved down to its start.
// Most calls hand back one value, copied through registers; the top moves by bytes.
[[gnu::always_inline]] inline void dropslots(activation& a) {
  join();
  for (point* p = a.locals; p < a.base; ++p) letgoheld(p);
  const auto below = reinterpret_cast<char*>(a.base) - reinterpret_cast<char*>(a.locals);
  if (a.top == a.base) copycell(a.locals, a.base);
  else if (a.top > a.base)
    std::memmove(static_cast<void*>(a.locals), a.base,
                 static_cast<size_t>(reinterpret_cast<char*>(a.top + 1) -
                                     reinterpret_cast<char*>(a.base)));
  a.top = reinterpret_cast<point*>(reinterpret_cast<char*>(a.top) - below);
  a.base = a.locals;
}

// Only a call has a frame of its own, and most have no slots: that test first.
[[gnu::always_inline]] inline void dropframe(activation& a) {
  if (a.locals < a.base && a.header) dropslots(a);
}

template <bool Timed>
[[gnu::always_inline]] inline point* endofrun(activation& a) {
  if (a.level > 0) {
    // A job of the last instruction may run on past the return, the one job that outlives its
    // run: its results stay where the join completes them (a frame's end joins first), and it
    // reads nothing of its code. The caller joins, but a named verb's next instruction does.
    dropframe(a);
    if (Timed) {  // the call's time counts against the instruction that made it
      interp.tval = clockseconds();
      interp.duration = interp.tval - a.starttime;
    }
    return a.top;
  }
  // An interrupt during the last step (one that took the end with it too) or the end's join is
  // the sentence's.
  join();
  if (interrupted) [[unlikely]] interruptjump();
  endreports(a);
  return a.top;
}

// The end (callended) of the call on the last record, the one the run `a` stands in (so that
// nothing is read back to find it), whose run ended at `top`, in the untimed loop; the caller.
[[gnu::always_inline]] inline activation& returned(activation& a, point* top) {
  static_assert(offsetof(callrecord, run) == 0);
  auto& r = reinterpret_cast<callrecord&>(a);
  assert(&r == interp.nextcall - 1);
  interp.nextcall = &r;
  return callended<false>(r, top, false);
}
// The same for the run `a` at its end, its frame ended as endofrun ends it.
[[gnu::always_inline]] inline activation& endedcall(activation& a) {
  if (a.locals < a.base) dropslots(a);
  return returned(a, a.top);
}

}  // namespace
