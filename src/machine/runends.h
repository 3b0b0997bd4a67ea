// The ends of runs: a call's frame taken down, a run's end as at its END point, a named verb's call
// on its record given back, and the error exit every failed instruction passes. What the run's
// loop (machine.cpp) inlines is here, in an unnamed namespace; the rest is runends.cpp's.
#pragma once

#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"

// The end of a run that an error abandoned (`code`, 0 for the machine's own errors and faults),
// where every exit of a failed instruction passes: the error it returned (the class check's
// refusal among them), and the error or fault that unwound it. `own` tells that the failure is
// the instruction's own, not a deeper run's that abandoned the sentence through this one nor an
// interrupt, which comes between instructions: then its hidden operand goes. After an interrupt
// the top value is discarded. After running out of storage only a value the failed instruction
// left half-made is: a primitive that fails leaves its operands whole, and the stack stands as it
// was before the instruction.
point* errorexit(activation& a, bool own, int code = 0);
// The one unwinding of the call records: the calls stepped on the records from `first` up, which
// an error or a fault abandoned, each ended as its own run would end, the innermost first (see
// runfrom). With the error `e`, each passes its error exit (the innermost's sets the top the
// error carries); after a fault, whose top the top-level run takes from the innermost run
// itself, each frame stays as the fault left it. Either way what each call took is given back
// (givenback), so that the names find what they found before the calls.
void unwound(callrecord* first, pelmar_error* e);
// The calls the loop of the run `a` stepped on call records, which the error `e` abandoned
// (unwound).
void abandoned(const activation& a, pelmar_error& e);
// The reports at the end of a top-level run: the performance lines, the timing, the top's value.
void endreports(activation& a);

namespace {

// Ends a function's frame: its local slots are released and the values above them move down to
// the frame start.
[[gnu::always_inline]] inline void dropslots(activation& a) {
  join();
  for (point* p = a.locals; p < a.base; ++p) letgoheld(p);
  // Most calls hand back one value: a copy of one point through registers, not a call of the
  // library's move. The top moves down by the slots' bytes, with no count of points to divide
  // out.
  const auto below = reinterpret_cast<char*>(a.base) - reinterpret_cast<char*>(a.locals);
  if (a.top == a.base) copycell(a.locals, a.base);
  else if (a.top > a.base)
    std::memmove(static_cast<void*>(a.locals), a.base,
                 static_cast<size_t>(reinterpret_cast<char*>(a.top + 1) -
                                     reinterpret_cast<char*>(a.base)));
  a.top = reinterpret_cast<point*>(reinterpret_cast<char*>(a.top) - below);
  a.base = a.locals;
}

// Only a run that is a call has a frame of its own, and most have no slots: that test comes
// first.
[[gnu::always_inline]] inline void dropframe(activation& a) {
  if (a.locals < a.base && a.header) dropslots(a);
}

template <bool Timed>
[[gnu::always_inline]] inline point* endofrun(activation& a) {
  if (a.level > 0) {
    // A job its last instruction posted may run on past the return, the one place where a job
    // outlives the run that posted it: the results stay where the run left them, which is where
    // the join completes them (a frame's end moves them, and joins first), and the job reads
    // nothing of the code it came from, which may be freed meanwhile. The call that ran this
    // joins as it returns, but for a named verb's, whose caller's next instruction joins as
    // it reads them.
    dropframe(a);
    // The time a call took counts only against the instruction that made it, in the rows of
    // the instructions' times.
    if (Timed) {
      interp.tval = clockseconds();
      interp.duration = interp.tval - a.starttime;
    }
    return a.top;
  }
  // An interrupt that came during the sentence's last step is the sentence's, also where that
  // step took the end of the run with it (a pair or a comparison with the RETURN after it),
  // which no watched point follows, and so is one that comes while the end waits for a job.
  join();
  if (interrupted) [[unlikely]] interruptjump();
  endreports(a);
  return a.top;
}

// The end of the call on the last call record, whose run ended at `top`: what the call took is
// given back and the caller takes the run's top back, in the untimed loop. Returns the caller.
[[gnu::always_inline]] inline activation& returned(point* top) {
  callrecord& r = *--interp.nextcall;
  givenback(r);
  endcall(*r.caller, top, false);
  return *r.caller;
}
// The same for the run `a` on the last call record, ended as at its end: its frame ends as
// endofrun ends it, with no more asked, for a record's run is a function's, below the top level.
[[gnu::always_inline]] inline activation& endedcall(activation& a) {
  if (a.locals < a.base) dropslots(a);
  return returned(a.top);
}

}  // namespace
