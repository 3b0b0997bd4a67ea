// The run's loop, through which every run steps (steprun): points by kind, instructions by class
// check and case (dispatch.h), marked steps (steps.h), ends (runends.h); and the top-level run,
// which recovers from errors and faults.
#include "machine/machine.h"

#include <cassert>
#include <csignal>

#include "core/exception.h"
#include "core/instructions.h"
#include "machine/binding.h"
#include "machine/dispatch.h"
#include "machine/instructionset.h"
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

// The innermost run stepping, whose top the top-level run takes back after a fault.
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

// A slot's value carries no programme point's marks: pushed as it stands.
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

// A point that is no OPERATOR, by its kind, its condition met. A verb met through its name is
// called in the loop (`Inloop`) but in a timed run, which counts a call's time to its point.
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

// Whether a conditioned point runs under the condition set; else `r`: NEXT where it is skipped,
// an error where no CHECK has run.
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

// A point that is no OPERATOR, its condition mark tested first (a function literal is pushed
// unconditioned: a conditional call is the instruction after it).
template <bool Inloop>
[[gnu::always_inline]] inline stepresult otherpoint(activation& a, int32_t rank, uint32_t flags) {
  if ((flags & CONDITIONAL) && rank != FUNCTION) [[unlikely]] {
    stepresult r;
    if (!conditionholds(a, flags, r)) return r;
  }
  return plainpoint<Inloop>(a, rank);
}

// An OPERATOR point where nothing watches: the machine's own way (ownstep), else class and case.
[[gnu::always_inline]] inline stepresult operatorway(activation& a) {
  stepresult r;
  if (!ownstep(a, a.pc->opcode, r)) r = operatorstep<false>(a);
  return r;
}

// A marked point whose step must run as its points (or a CHECK with its mark), as an unmarked
// one. Out of line, so that the loop stays small enough to compile in line whole.
[[gnu::noinline]] stepresult alone(activation& a) {
  const int32_t rank = a.pc->rank;
  return rank == OPERATOR ? operatorway(a) : otherpoint<true>(a, rank, a.pc->flags);
}

// The step the translator marked at the point (its `step`, not 0) where nothing watches, a case
// a mark, its `then` what a pair goes on with: its points as one step (steps.h), or the point
// alone. A CHECK's mark (DECIDES) is in the `then` of the steps that take the CHECK with them.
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
      // The exchange, then the constant and its instruction where the pair is taken.
      if (interp.workersposted) return alone(a);
      ownsteps::swap(a);
      if (pairstep(a, (a.pc++)->then, r)) {
        interp.sentencesteps += 1;
        return r;
      }
      --a.pc;
      return NEXT;
    case SLOTPAIR: {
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
      // The name's own way, which asks for the step once it read the value.
      return namepoint<true>(a, [&](const point& value) { return pushedname(a, value); });
    case SETS:
    case ASSIGNS: return storestep(a, step == ASSIGNS, r) ? r : alone(a);
    case SLOTRANK:
    case SLOTFIRST:
    case SLOTOPENED:
    case SLOTSECOND:
    case SLOTPICKS:
    case SLOTPICKSFIRST:
    case SLOTJOINS:
    case SLOTFIRSTJOINS:
    case SLOTFIRSTCHECKS: {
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
      if (plain(a) == plainrun::none) [[unlikely]] return alone(a);
      return endafter(a, THENENDS, 0);
    }
    default: return alone(a);
  }
}

int64_t stepbudget;

// The name after a pair (NAMENEXT, a.pc at it), its own step with it: in the loop where
// optimized, a call of its own where not, for the deepest nestings of the sanitizer build cannot
// spare a larger frame.
#if defined(__OPTIMIZE__)
[[gnu::always_inline]]
#endif
inline stepresult namednext(activation& a) {
  // Told first: a verb bound here, the commonest call passing a pair's result, whose value no
  // step of the name's own looks at; the pair found room for its push and left no job posted.
  const point* v = a.pc->body;
  assert(a.top < interp.stacklast && !interp.workersposted);
  if (a.pc->rank == VARIABLE && hasvalue(v) && boundhere(a, a.pc) && callsverb(*v))
    return openinloop(a, *v, true);
  return namepoint<true>(a, [&](const point& v) { return a.pc->step && pushedname(a, v); });
}

// The flag is cleared first, so that an interrupt meanwhile sets it again; a trace, a step or a
// budget still on keeps it set, also for a run an Inspect line starts.
[[gnu::noinline]] void watch(activation& a) {
  attention = 0;
  if (interp.Trace | interp.Step | a.localwatch) announce(a, *a.pc);
  if (stepbudget > 0 && --stepbudget == 0) interrupted = SIGINT;
  if (interp.Trace | interp.Step | a.localwatch || stepbudget > 0) attention = 1;
  if (interrupted) interruptjump();
}

// The next turn of a run (betweenturns) in the frame the caller made, its contexts popped and the
// rest started over; false where the caller takes the run's end itself.
[[gnu::always_inline]] inline bool nextturn(activation& a) {
  if (!a.between->next(*a.between, a)) return false;
  popcontexts(a);
  a.condition = -1;
  a.localwatch = 0;
  return true;
}

// A point of a timed run or one watched, shown to the watch first and run as it stands. Out of
// line, so that the loop compiles the unwatched steps in line.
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

// Steps through the points to the end of the run. An unwatched point of an untimed run runs at
// once, its mark told first, then an OPERATOR; the END point's flags are 0 (no OPERATOR's are).
// Every other point is shown to the watch first. A named verb's call (CALLED) is stepped here
// too, on its record, and this run goes on once it has ended (returned).
template <bool Timed>
[[gnu::always_inline]] inline point* loop(activation& entry) {
  activation* const outer = innermost;
  innermost = &entry;
  const onexit back{[outer] { innermost = outer; }};
  activation* running = &entry;
  for (;;) {
    activation& a = *running;
    const point* pc = ++a.pc;
    stepresult r;
    if (!Timed && !watched(a)) [[likely]] {
      if (const uint8_t step = pc->step) {
        interp.sentencesteps += 1;
        r = markedstep(a, step);
      } else if (pc->rank == OPERATOR) {
        interp.sentencesteps += 1;
        r = operatorway(a);
      } else if (const uint32_t flags = pc->flags) {
        interp.sentencesteps += 1;
        r = otherpoint<true>(a, pc->rank, flags);
      } else {
        r = ENDRUN;
      }
      if (r == NEXT || r == NOBOOKKEEPING) continue;
      if (r == NAMENEXT && (r = namednext(a)) == NEXT) continue;
      // A call this loop stepped on a record ends here, told first as the commonest end (it has
      // no caller's steps between turns).
      if (r == ENDRUN) {
        if (running != &entry) {
          running = &endedcall(a);
          innermost = running;
          continue;
        }
        if (a.between && nextturn(a)) [[unlikely]] continue;
      }
    } else if (!pc->flags) {
      // The END point is not watched, but an interrupt during the last instruction is the run's.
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
    running = &returned(a, top);
    innermost = running;
  }
}
// The loop of a timed run, apart: its clock costs more than the call.
[[gnu::noinline]] point* timedloop(activation& a) { return loop<true>(a); }

}  // namespace

void budgetsteps(int64_t n) {
  stepbudget = n;
  if (n > 0) attention = 1;
}

point* steprun(activation& a) {
  const onexit keep{[&a] { popcontexts(a); }};
  try {
    return storageguarded([&] { return interp.opstime ? timedloop(a) : loop<false>(a); });
  } catch (pelmar_error& e) {
    // What the run leaves and its code are given up on the way out: no job may still touch
    // them (a job that may fail was joined by its instruction, so this raises nothing). The
    // innermost run's error exit sets the error's top; the runs it passes end there.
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

point* runcalled(activation& c, symtab* symbols, point* locals, point* base, point* top) {
  startrun(c, symbols, locals, base, top, top + 1);
  return steprun(c);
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
  // The clock only for a report that uses it.
  if (interp.timing || interp.performance || interp.processor_performance) interp.prevtime = interp.tval = clockseconds();
  // A segmentation or bus fault comes back here from its handler.
  sigjmp_buf fault;
  sigjmp_buf* enclosing = fault_jump;
  activation* const outer = innermost;
  callrecord* const records = interp.nextcall;
  // Set here too: after a fault, which skips steprun's end, its contexts are popped here.
  a.symbols = a.started = symbols;
  if (sigsetjmp(fault, 0)) {
    // The innermost run's top, read first, while the frames the jump left are as they were; then
    // what the runs and their calls took is given back here, where their ends did not.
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
  // However the run ends, the enclosing recovery point is back.
  const onexit keep{[enclosing] { fault_jump = enclosing; }};
  startrun(a, symbols, locals, base, sp, locals);
  return steprun(a);
}
