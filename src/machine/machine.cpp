// The run's loop: every run, called or top-level, steps through its points here (runfrom), the
// points that are no instruction taken by kind, the instructions by their class check and case
// (dispatch.h), the steps of several points by their marks (steps.h), the ends of runs and the
// error exit by runends.h; and the top-level run, which recovers from errors and faults.
#include "machine/machine.h"

#include <cassert>
#include <csignal>

#include "core/exception.h"
#include "core/instructions.h"
#include "machine/binding.h"
#include "machine/dispatch.h"
#include "machine/instructionset.h"
#include "machine/localreads.h"
#include "machine/runends.h"
#include "machine/steps.h"

stepresult refusedfull(activation& a, bool walked) {
  if (walked) exceptionjump(806, &a.top, a.pc);
  return machineerror(a, 806);
}

bool stackfull(activation& a) {
  refusedfull(a);
  return true;
}

stepresult machineerror(activation& a, int code) {
  exception(code, &a.top, a.pc);
  return ERROREXIT;
}

// The innermost run stepping, whose stack top the top-level run takes back when a fault jumps
// back to it: each run's loop records itself as it starts and gives the record back as it ends.
static activation* volatile innermost;

namespace {

// A point conditioned (flags f) where no CHECK has run yet.
[[gnu::noinline]] stepresult nocheck(activation& a, uint32_t f) {
  return machineerror(a, f & YES ? 147 : 148);
}

// A local's index outside the running function's frame: 151 in a run without one.
[[gnu::noinline]] stepresult badlocal(activation& a) {
  return machineerror(a, a.frameend > a.locals ? 152 : 151);
}

// A slot holds a value as a store took it off the stack, without a programme point's condition
// marks: it is pushed as it stands.
[[gnu::always_inline]] inline stepresult localvariable(activation& a) {
  point* slot;
  if (!localslot(a, *a.pc, slot)) return badlocal(a);
  if (!pushable(a)) return ERROREXIT;
  if (slot->rank == VARIABLE) return machineerror(a, 23);
  *++a.top = *slot;
  holdvalue(a.top);
  return NEXT;
}

stepresult localaddress(activation& a) {
  point* slot;
  if (!localslot(a, *a.pc, slot)) return badlocal(a);
  if (!pushable(a)) return ERROREXIT;
  point addr{};
  addr.rank = ADDRESS;
  addr.flags = ISLOCAL | ISADDRESS;
  addr.elements = 1;
  addr.body = slot;
  *++a.top = addr;
  return NEXT;
}

// The points that are no OPERATOR and carry no condition mark (or one under which they run),
// each as it stands: one switch on the kind of point. A verb met through its name is called in
// the run's loop (`Inloop`), but for a timed run, whose rows count a call's time against the
// instruction that made it (see timed).
template <bool Inloop>
[[gnu::always_inline]] inline stepresult plainpoint(activation& a, int32_t rank) {
  switch (rank) {
    case FUNCTION: return functionliteral(a);
    case LOCALVARIABLE: return localvariable(a);
    case LOCALADDRESS: return localaddress(a);
    case ADDRESS:
    case VARIABLE: return namepoint<Inloop>(a, [](const point&) { return false; });
    case LABEL: return labelpoint(a);
    case UNUSED:
      std::fputs(" Unused type:", stderr);
      return ERROREXIT;
    case INVALID:
      std::fputs(" Unusable symbol:", stderr);
      return ERROREXIT;
    default: return pushcopy(a, *a.pc);
  }
}

// Whether a point of `flags`, which carry a condition mark, runs under the condition a CHECK has
// set; where it does not, `r` is what it gives: NEXT where it is skipped, the error where no
// CHECK has run.
[[gnu::always_inline]] inline bool conditionholds(activation& a, uint32_t flags, stepresult& r) {
  if (a.condition < 0) {
    r = nocheck(a, flags);
    return false;
  }
  if ((a.condition == 1) != ((flags & YES) != 0)) {
    r = NEXT;
    return false;
  }
  return true;
}

// A point that is no OPERATOR, of kind `rank` with `flags`, read once by the loop. A condition
// mark is tested first (a function literal is never conditioned by one: it is pushed, and a
// conditional call is the instruction after it).
template <bool Inloop>
[[gnu::always_inline]] inline stepresult otherpoint(activation& a, int32_t rank, uint32_t flags) {
  if ((flags & CONDITIONAL) && rank != FUNCTION) [[unlikely]] {
    stepresult r;
    if (!conditionholds(a, flags, r)) return r;
  }
  return plainpoint<Inloop>(a, rank);
}

// An OPERATOR point where nothing watches the run: the machine's own way (ownstep) where it
// takes the instruction, else its class check and case.
[[gnu::always_inline]] inline stepresult operatorway(activation& a) {
  stepresult r;
  if (!ownstep(a, a.pc->opcode, r)) r = operatorstep<false>(a);
  return r;
}

// A marked point whose step must run as its points, or a CHECK met with its mark: the point as it
// stands, as the loop runs an unmarked one. Out of line: few steps of the commonest programs come
// here, and the loop's own way stays small enough to be compiled in line whole.
[[gnu::noinline]] stepresult alone(activation& a) {
  const int32_t rank = a.pc->rank;
  return rank == OPERATOR ? operatorway(a) : otherpoint<true>(a, rank, a.pc->flags);
}

// The step the translator marked at the point (its `step`, not 0) where nothing watches the run,
// one case for each mark, with what its `then` has a pair's step go on with: its points taken as
// one step (steps.h), counted as the loop counts them, or else the point alone. A CHECK's mark
// (DECIDES) is written into the `then` of the steps that end with it, which take the CHECK
// with them.
[[gnu::always_inline]] inline stepresult markedstep(activation& a, uint8_t step) {
  stepresult r;
  switch (step) {
    case PAIRS:
    case PAIRCHECK: return pairstep(a, a.pc->then, r) ? r : alone(a);
    case DUPLICATEPAIR:
      if (interp.workersposted || !holds(a, 1) ||
          !pushedstep(a, a.pc->then, [&]() -> const point& { return *a.top; }, r))
        return alone(a);
      return r;
    case SWAPPAIR:
      // The exchange, then the marked constant and its instruction as more points of the step
      // where the pair is taken.
      if (interp.workersposted) return alone(a);
      ownsteps::swap(a);
      if (pairstep(a, (a.pc++)->then, r)) {
        interp.sentencesteps += 1;
        return r;
      }
      --a.pc;
      return NEXT;
    case SLOTPAIR: {
      // A slot the frame holds, which the translator marked so: read by its index.
      const point* slot = framedslot(a, *a.pc);
      return pushedstep(a, a.pc->then, [&]() -> const point& { return *slot; }, r) ? r : alone(a);
    }
    case NAMESTORE:
      if (storedpair(a)) return NEXT;
      [[fallthrough]];
    case NAMEPAIR:
    case NAMECHECK:
    case NAMEOPERAND:
    case NAMESOPERANDS:
      // The name's own way, which asks for the step once it has read the name's value.
      return namepoint<true>(a, [&](const point& value) { return pushedname(a, value); });
    case SETS:
    case ASSIGNS: return storestep(a, step == ASSIGNS, r) ? r : alone(a);
    case SLOTRANK:
    case SLOTFIRST:
    case SLOTOPENED:
    case SLOTSECOND:
    case SLOTPICKS:
    case SLOTPICKSFIRST: {
      const int then = slotread(a);
      return then < 0 ? alone(a) : decidednext(a, static_cast<uint8_t>(then), 0);
    }
    case JUMPS:
    case JUMPSYES:
    case JUMPSNO:
      // A label's own condition mark, which its JUMP's bears too.
      if ((a.pc->flags & CONDITIONAL) && !conditionholds(a, a.pc->flags, r)) return r;
      return jumpstep(a, step) ? NEXT : labelpoint(a);
    case ENDS: {
      // The plain lane, then the end of the run after the instruction.
      plainfunction plain = plainof(a.pc->opcode);
      assert(plain);  // as every instruction the translator marks so has
      if (plain(a) == plainrun::none) return alone(a);
      return endsafter(a);
    }
    default: return alone(a);
  }
}

int64_t stepbudget;

// The flag is cleared first: an interrupt that comes meanwhile sets it again after its own. A
// trace, a step or a budget still on keeps it set, also for the run an Inspect line may start.
[[gnu::noinline]] void watch(activation& a) {
  attention = 0;
  if (interp.Trace | interp.Step | a.localwatch) announce(a, *a.pc);
  if (stepbudget > 0 && --stepbudget == 0) interrupted = SIGINT;
  if (interp.Trace | interp.Step | a.localwatch || stepbudget > 0) attention = 1;
  if (interrupted) interruptjump();
}

// The next turn of a run that its caller runs turn after turn (see betweenturns): the frame
// made by the caller, the contexts the turn pushed taken back, as at every run's end, and the
// rest of the run started over as a new run starts; false where the caller takes the run's end
// itself.
[[gnu::always_inline]] inline bool nextturn(activation& a) {
  if (!a.between->next(*a.between, a)) return false;
  popcontexts(a);
  a.condition = -1;
  a.localwatch = 0;
  return true;
}

// A point of a timed run, or one something watches, which the watch is shown first: counted and
// run as it stands. Out of line, with its cases (operatorpoint, apartpoint), so that the loop's
// own way compiles every step of the points nothing watches in line.
template <bool Timed>
[[gnu::noinline]] stepresult apartpoint(activation& a) {
  return otherpoint<!Timed>(a, a.pc->rank, a.pc->flags);
}
template <bool Timed>
[[gnu::noinline]] stepresult watchedstep(activation& a) {
  if (Timed) tally::cleared();
  if (watched(a)) watch(a);
  interp.sentencesteps += 1;
  stepresult r = a.pc->rank == OPERATOR ? operatorpoint(a) : apartpoint<Timed>(a);
  if (Timed && r == NEXT) interp.tval = clockseconds();
  return r;
}

// Steps through the points until the END point or the end of the run. A point that nothing
// times or watches runs at once, the step the translator marked it with told first (markedstep),
// then an OPERATOR point from the others; the END point is
// the one whose flags are 0 (an OPERATOR point's never are). Every other point, and every point
// of a timed run, is first shown to whatever watches (watch) and runs as it stands. A verb called
// through its name (CALLED) is stepped here too, on its call record, and this run goes on once
// that run has ended (returned).
template <bool Timed>
[[gnu::always_inline]] inline point* loop(activation& entry) {
  struct stepping {
    activation* const outer;
    explicit stepping(activation& a) : outer(innermost) { innermost = &a; }
    ~stepping() { innermost = outer; }
  } record{entry};
  activation* running = &entry;
  for (;;) {
    activation& a = *running;
    const point* pc = ++a.pc;
    stepresult r;
    if (!Timed && !watched(a)) [[likely]] {
      const int32_t rank = pc->rank;
      if (const uint8_t step = pc->step) {
        interp.sentencesteps += 1;
        r = markedstep(a, step);
      } else if (rank == OPERATOR) {
        interp.sentencesteps += 1;
        r = operatorway(a);
      } else if (const uint32_t flags = pc->flags) {
        interp.sentencesteps += 1;
        r = otherpoint<true>(a, rank, flags);
      } else {
        r = ENDRUN;
      }
      if (r == NEXT || r == NOBOOKKEEPING) continue;
      // A run this loop stepped on a call record ends here, at its body's end or a RETURN (an
      // instruction's, or a step's that took it with it): told first, as the commonest end, and
      // it has no caller's steps between turns.
      if (r == ENDRUN) {
        if (running != &entry) {
          running = &endedcall(a);
          innermost = running;
          continue;
        }
        if (a.between && nextturn(a)) [[unlikely]] continue;
      }
    } else if (!pc->flags) {
      // The END point is no instruction and is not watched, but an interrupt that came during
      // the run's last instruction is the run's: the run must not end as if none had come.
      if (interrupted) [[unlikely]] interruptjump();
      r = ENDRUN;
    } else {
      r = watchedstep<Timed>(a);
    }
    if (r == NEXT || r == NOBOOKKEEPING) continue;
    if (r == CALLED) {  // a name point's, the only point that opens a call
      running = &interp.nextcall[-1].run;
      innermost = running;
      continue;
    }
    point* top = r == ERROREXIT ? errorexit(a, true) : endofrun<Timed>(a);
    if (running == &entry) return top;
    running = &returned(top);
    innermost = running;
  }
}
// The loop of a timed run, apart: the clock it reads costs more than the call.
[[gnu::noinline]] point* timedloop(activation& a) { return loop<true>(a); }

}  // namespace

void budgetsteps(int64_t n) {
  stepbudget = n;
  if (n > 0) attention = 1;
}

// A run from its first point to its end, however it ends: the contexts pushed during the run
// (by CONTEXT and by calls of functions with tables) are popped, and an error that abandons the
// sentence passes the run's error exit, and those of the calls its loop stepped, on its way to
// the top-level run, which reports it.
point* runfrom(activation& a, symtab* symbols, point* locals, point* base, point* top,
               point* frameend) {
  startrun(a, symbols, locals, base, top, frameend);
  struct handback {
    activation& a;
    ~handback() { popcontexts(a); }
  } keep{a};
  try {
    return storageguarded([&] { return interp.opstime ? timedloop(a) : loop<false>(a); });
  } catch (pelmar_error& e) {
    // What the run leaves is given up on the way out (by the enclosing run's error exit, by
    // EACH or MASK, by unwindnested), and its code with it: no job may still write or read any
    // of it. A job that may fail is joined by its instruction, so this join raises nothing.
    // The innermost run's error exit sets the top the error carries; the runs it passes end
    // with the stack there.
    join();
    abandoned(a, e);
    bool own = !e.top && !isinterruptcode(e.code);
    if (a.level > 0) {
      if (!e.top) e.top = errorexit(a, own, e.code);
      throw;
    }
    if (e.top) a.top = e.top;
    if (!interp.endprocess && !interp.PrintOut) std::fputs("\nException processing:...", stdout);
    return errorexit(a, own, e.code);
  }
}

point* machine(point* code, symtab* symbols, point* locals, point* base, point* sp, point* quads,
               bool walked) {
  activation a;
  a.code = code;
  a.quads = quads;
  a.level = 0;
  a.header = nullptr;
  a.inspecting = interp.inspectline;
  a.walked = walked;
  interp.inspectline = 0;
  // The clock is read only for a report that will use the time: the instructions' rows, and
  // the timing and performance lines at the end of a top-level run.
  if (interp.timing || interp.performance || interp.processor_performance) interp.prevtime = interp.tval = clockseconds();
  // A segmentation or bus fault comes back here from its handler, at the top-level run only.
  sigjmp_buf fault;
  sigjmp_buf* enclosing = fault_jump;
  activation* const outer = innermost;
  callrecord* const records = interp.nextcall;
  // The contexts this run pushes are popped after a fault too, which skips runfrom's end.
  a.symbols = a.started = symbols;
  if (sigsetjmp(fault, 0)) {
    // The top the innermost run stood at, read first, while the frames of the runs the jump
    // left are as they were; none when the fault came before this run stepped. Those runs'
    // records of themselves are given back here, where their ends did not, and so is what the
    // calls stepped on records took, and the contexts this run pushed.
    a.top = innermost == outer ? sp : innermost->top;
    innermost = outer;
    unwound(records, nullptr);
    popcontexts(a);
    fault_jump = enclosing;
    translating = 0;  // a fault in a translation of the run (READ, INPUT) skipped its end
    std::fputs("\nException processing:...", stdout);
    return errorexit(a, true);
  }
  fault_jump = &fault;
  // However the run ends, the enclosing recovery point is back in force.
  struct handback {
    sigjmp_buf* enclosing;
    ~handback() { fault_jump = enclosing; }
  } keep{enclosing};
  return runfrom(a, symbols, locals, base, sp, locals);
}
