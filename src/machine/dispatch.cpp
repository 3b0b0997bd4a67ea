// The dispatch table, the machine's install, and an instruction's ways the run's loop calls out
// of line.
#include "machine/dispatch.h"

#include "core/timing.h"

instruction Dispatch[INSTRUCTIONCOUNT];

stepresult notimplemented(activation& a) { return machineerror(a, 993); }

void installmachine() {
  // Every opcode has a case, so that a dispatch is one indirect call.
  for (instruction& i : Dispatch) i = notimplemented;
  installstack();
  installcontrol();
  installtracing();
  installprimitives();
  installbinding();
  installfunctions();
  installconditions();
  installrepetition();
}

stepresult settleempty(activation& a) {
  join();
  if (a.top->flags & ISEMPTY) discard(a);
  else right(a);
  return NEXT;
}

void unpackoperands(activation& a, int k) {
  join();
  for (int i = 0; i < k && holds(a, i + 1); ++i) ascells(a.top[-i]);
}

// The row's time is the instruction's less what nested runs took.
stepresult timed(activation& a, uint16_t opcode) {
  point* pc = a.pc;
  double started = interp.tval;
  a.nested = 0;
  int64_t operationsbefore = interp.sentenceelements;
  stepresult r = dispatch(a, opcode);
  if (r == NEXT) {
    interp.tval = clockseconds();
    double dt = interp.tval - started - a.nested;
    timingrow& row = InstructionTiming[pc->opcode];
    int64_t grown = interp.sentenceelements - operationsbefore;
    row.time += dt;
    row.squared += dt * dt;
    row.operations += grown > 0 ? grown : 1;
    // A join may add a job's workers to the same row.
    addshared(row.flops, interp.lastflops);
  }
  return r;
}

stepresult operatorpoint(activation& a) {
  return interp.opstime ? operatorstep<true>(a) : operatorstep<false>(a);
}
