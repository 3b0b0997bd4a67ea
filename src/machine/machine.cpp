#include "machine/machine.h"

#include <sys/time.h>

#include <array>
#include <atomic>
#include <cassert>
#include <csignal>
#include <cstring>
#include <type_traits>

#include "core/kinds.h"
#include "core/instructions.h"
#include "parallel/coprocessor.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/instructiontiming.h"
#include "machine/ownsteps.h"
#include "machine/primitives.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "machine/binding.h"


instruction Dispatch[INSTRUCTIONCOUNT];

stepresult notimplemented(activation& a) { return machineerror(a, 993); }

void installmachine() {
  // Every opcode has a case, so that the dispatch of an instruction is one indirect call: the
  // folders installed after this one replace it with theirs.
  for (instruction& i : Dispatch) i = notimplemented;
  installstack();
  installcontrol();
  installprimitives();
  installbinding();
  installfunctions();
  installconditions();
  installtext();
  installrepetition();
}

double clockseconds() {
  timeval t;
  gettimeofday(&t, nullptr);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1000000.0;
}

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

void integerat(point* at, int64_t v, uint16_t form) {
  dataelement* d = newdata(1);
  d[0].kind = INTEGER;
  d[0].form = form;
  d[0].integer = v;
  *at = summation;
  at->flags = ISSCALAR | HASINTEGER;
  at->data_pointer = d;
}

point integerscalar(int64_t v, uint16_t form) {
  point p;
  integerat(&p, v, form);
  return p;
}

point realscalar(double v) {
  point p = summation;
  p.flags = ISSCALAR | HASREAL;
  p.data_pointer = newdata(1);
  cellat(p, 0).kind = REAL;
  cellat(p, 0).form = NUMBER;
  cellat(p, 0).real = v;
  return p;
}

point emptyvector(uint32_t extraflags) {
  point p{};
  p.rank = 1;
  p.flags = ISVECTOR | ISEMPTY | extraflags;
  int64_t zero = 0;
  p.shape_pointer = newshape(&zero, 1);
  return p;
}

// The innermost run stepping, whose stack top the top-level run takes back when a fault jumps
// back to it: each run's loop records itself as it starts and gives the record back as it ends.
static activation* volatile innermost;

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

conditioned underchecked(activation& a, uint32_t f) {
  if (a.condition < 0) {
    exception(f & YES ? 147 : 148, &a.top, a.pc);
    return NOCHECK;
  }
  return (a.condition == 1) == ((f & YES) != 0) ? RUNS : SKIPPED;
}

namespace {

// Ends a function's frame: its local slots are released and the values above them move down to
// the frame start.
void dropslots(activation& a) {
  join();
  int64_t r = a.top - a.base + 1;
  for (point* p = a.locals; p < a.base; ++p)
    if (!unsetslot(*p)) dropvalue(p);
  // Most calls hand back one value: a copy of one point, not a call of the library's move.
  if (r == 1) *a.locals = *a.base;
  else std::memmove(static_cast<void*>(a.locals), a.base, static_cast<size_t>(r) * sizeof(point));
  a.top = a.locals + r - 1;
  a.base = a.locals;
}

// Only a run that is a call has a frame of its own, and most have no slots: that test comes
// first.
[[gnu::always_inline]] inline void dropframe(activation& a) {
  if (a.locals < a.base && a.header) dropslots(a);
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

bool large(uint32_t n) {
  return interp.processors >= 2 && n >= interp.processors && static_cast<int64_t>(n) > interp.MIN_PARALLEL;
}

// The operands an instruction's class check reads, top first: the stack's (stackoperands), or,
// for the push of a constant taken as one step with the instruction after it (`pairstep`), the
// constant where it stands in the programme above the stack's, as the instruction will find them
// once it is pushed (pairoperands). Each says whether there are k of them (`hold`) and gives the
// i-th.
struct stackoperands {
  const activation& a;
  bool hold(int k) const { return holds(a, k); }
  const point& operator[](int i) const { return a.top[-i]; }
};
struct pairoperands {
  const activation& a;
  const point& constant;
  bool hold(int k) const { return k <= 1 || holds(a, k - 1); }
  const point& operator[](int i) const { return i == 0 ? constant : a.top[1 - i]; }
};

// The largest element count of the top k operands, when that many are there.
template <class Operands>
bool largeoperands(Operands v, int k) {
  if (!v.hold(k)) return false;
  uint32_t n = 0;
  for (int i = 0; i < k; ++i) n = v[i].elements > n ? v[i].elements : n;
  return large(n);
}

// A dyadic scalar function with an empty operand is not called: the other operand is the result.
stepresult settleempty(activation& a) {
  join();
  if (a.top->flags & ISEMPTY) discard(a);
  else right(a);
  return NEXT;
}

// What the class check of each opcode asks for, read off its class, its join column and its
// layout column when the interpreter is compiled: the operands demanded, whether an OPERATOR
// point among them is refused, the join (always, or when one of the demanded operands is large
// enough to have been posted), and how many of the operands its class names are made cells
// where they are packed.
enum : uint8_t {
  DEMANDED = 0x3,     // the operands demanded, 0 to 3
  REFUSES = 0x4,      // an OPERATOR point among them is refused, an empty one of two settles
  LARGEJOIN = 0x18,   // the join when one of the top (these bits >> 3) operands is large
  ALWAYSJOIN = 0x20,  // the join before the instruction, whatever its operands
  UNPACKS = 0xc0,     // the top (these bits >> 6) operands, where there, are made cells
};
constexpr uint8_t unpacking(int operands) { return static_cast<uint8_t>(operands << 6); }

constexpr uint8_t classcheck(uint16_t opcode) {
  uint16_t cls = Types[opcode];
  int demanded = demandedoperands(cls);
  uint8_t c = static_cast<uint8_t>(demanded | (refusesoperators(cls) ? REFUSES : 0));
  if (Layouts[opcode] == layouts::cells) c |= unpacking(classarguments(cls));
  switch (Joins[opcode]) {
    case joins::always: return c | ALWAYSJOIN;
    case joins::large: return static_cast<uint8_t>(c | demanded << 3);
    case joins::none: return c;
  }
  return c;
}

constexpr auto ClassChecks = [] {
  std::array<uint8_t, INSTRUCTIONCOUNT> t{};
  for (int i = 0; i < INSTRUCTIONCOUNT; ++i) t[i] = classcheck(static_cast<uint16_t>(i));
  return t;
}();

// The join the class asks for; only while a job is posted is there anything to join, and only
// then is this asked.
template <class Operands>
void classjoin(Operands v, uint8_t c) {
  if ((c & ALWAYSJOIN) || largeoperands(v, (c & LARGEJOIN) >> 3)) join();
}

// What the class check finds: CLEARED, the code the instruction is refused with (800 too few
// operands, 200 an OPERATOR point among them), EMPTYOPERAND, an empty one of two, which
// settles the instruction, or PACKEDOPERAND, cleared but with a packed operand among those the
// instruction takes as cells.
constexpr int CLEARED = 0, EMPTYOPERAND = 1, PACKEDOPERAND = 2;

// Whether one of the top k operands, of those there, is packed.
template <class Operands>
[[gnu::always_inline]] inline bool packedamong(Operands v, int k) {
  uint32_t flags = 0;
  for (int i = 0; i < k && v.hold(i + 1); ++i) flags |= v[i].flags;
  return flags & PACKED;
}

// The finding on K operands demanded, of which with `Refuses` none may be an OPERATOR point.
template <int K, bool Refuses, class Operands>
[[gnu::always_inline]] inline int demanded(Operands v) {
  if (!v.hold(K)) return 800;
  if constexpr (Refuses) {
    bool found = false;
    for (int i = 0; i < K; ++i) found |= v[i].rank == OPERATOR;
    if (found) return 200;
    if (K == 2 && ((v[0].flags | v[1].flags) & ISEMPTY)) return EMPTYOPERAND;
  }
  return CLEARED;
}

// The class check of an opcode on the operands it will find, after the join the class asks for.
// It finds and does nothing else, so that the constant pair, which meets it without acting on
// what it finds, is held to every rule of it. One case per demand: each case's tests are
// compiled for its count, for the check comes before every instruction.
// `checks` is the opcode's ClassChecks entry, or that entry as a constant where the caller knows
// it (the constant pair's class), which compiles the check for it alone.
template <class Checks, class Operands>
[[gnu::always_inline]] inline int precheck(Checks checks, Operands v) {
  const uint8_t c = checks;
  if (!c) return CLEARED;
  if (interp.workersposted && (c & (ALWAYSJOIN | LARGEJOIN))) classjoin(v, c);
  int found = CLEARED;
  switch (c & (DEMANDED | REFUSES)) {
    case 1: found = demanded<1, false>(v); break;
    case 2: found = demanded<2, false>(v); break;
    case 3: found = demanded<3, false>(v); break;
    case REFUSES | 1: found = demanded<1, true>(v); break;
    case REFUSES | 2: found = demanded<2, true>(v); break;
    case REFUSES | 3: found = demanded<3, true>(v); break;
    default: break;
  }
  if (found == CLEARED && (c & UNPACKS) && packedamong(v, c >> 6)) return PACKEDOPERAND;
  return found;
}

// Makes the top k operands, of those there, cells (ascells), before an instruction that takes
// them so, after the join, for an operand may be a pending job's result whatever the row's join
// says. Storage refused reports 27 and unwinds, each operand a value as before.
void unpackoperands(activation& a, int k) {
  join();
  for (int i = 0; i < k && holds(a, i + 1); ++i) ascells(a.top[-i]);
}

}  // namespace

namespace {

// The class check, then the instruction's case. Inlined into the run's loop, as is the rest of
// an OPERATOR point's way: a small step pays for no calls between the loop and its case.
[[gnu::always_inline]] inline stepresult dispatch(activation& a, uint16_t opcode) {
  switch (int found = precheck(ClassChecks[opcode], stackoperands{a})) {
    case CLEARED: return Dispatch[opcode](a);
    case EMPTYOPERAND: return settleempty(a);
    case PACKEDOPERAND: unpackoperands(a, ClassChecks[opcode] >> 6); return Dispatch[opcode](a);
    default: return machineerror(a, found);
  }
}

// The instruction with its row of the instructions' times: the time less what nested runs took.
stepresult timed(activation& a, uint16_t opcode) {
  point* pc = a.pc;
  double started = interp.tval;
  a.nested = 0;
  int64_t operationsbefore = interp.sentenceelements;
  stepresult r = dispatch(a, opcode);
  if (r == NEXT) {
    interp.tval = clockseconds();
    double dt = interp.tval - started - a.nested;
    double* row = InstructionTiming[pc->opcode];
    auto grown = static_cast<double>(interp.sentenceelements - operationsbefore);
    row[TIMING_TIME] += dt;
    row[TIMING_SQUARED] += dt * dt;
    row[TIMING_OPERATIONS] += grown > 0 ? grown : 1;
    // A join may add a job's workers to the same row.
    addshared(row[TIMING_FLOPS], static_cast<double>(interp.lastflops));
  }
  return r;
}

// `Timed`: the run keeps the instructions' rows (opstime, set once as the interpreter starts),
// which read the clock around every instruction. The run's loop is compiled for either, so that
// a run without the rows does not test for them; both start every instruction's count of
// floating-point operations over, so that none carries what the instruction before counted.
template <bool Timed>
[[gnu::always_inline]] inline stepresult operatorstep(activation& a) {
  startinstructionflops(false);
  uint16_t opcode = a.pc->opcode;
  if (opcode >= INSTRUCTIONCOUNT) return machineerror(a, 993);
  if constexpr (Timed) return timed(a, opcode);
  if (ClassChecks[opcode]) return dispatch(a, opcode);
  // The end of a body, at every call: its class checks nothing and its case only ends the run.
  static_assert(ClassChecks[op::FUNCTIONEND] == 0);
  if (opcode == op::FUNCTIONEND) return ENDRUN;
  return Dispatch[opcode](a);
}

// An IF_YES (Yes) or IF_NO that skips its instruction, or runs the end of the run, under a
// condition a CHECK has set; false, with nothing done, for any other. The instruction
// conditioned is a step of its own, counted as conditioned counts it.
template <bool Yes>
[[gnu::always_inline]] inline bool decidedstep(activation& a, stepresult& r) {
  bool runs;
  if (!ownsteps::decided(a, Yes, runs)) return false;
  if (!runs) {
    r = NEXT;
    return true;
  }
  uint16_t conditioned = a.pc->aux;
  if (conditioned != op::RETURN && conditioned != op::FUNCTIONEND) return false;
  // Added to apart from the loop's add: merged, the two would keep the count in a register at
  // every instruction point.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  interp.sentencesteps += 1;
  r = ENDRUN;
  return true;
}

// A step that ends with a CHECK (a.pc at it) that the translator marked DECIDES goes on with the
// IF_YES or IF_NO after it where that point is decided at once (decidedstep), as one more point
// of the step, counted as the loop counts it: what that point gives (NEXT where it skips its
// instruction, ENDRUN where it ends the run). NEXT, with nothing more done, after any other CHECK.
[[gnu::always_inline]] inline stepresult decidednext(activation& a) {
  if (!(a.pc->following & DECIDES)) return NEXT;
  ++a.pc;
  const bool yes = a.pc->opcode == op::IF_YES;
  stepresult r;
  if (yes ? decidedstep<true>(a, r) : decidedstep<false>(a, r)) {
    interp.sentencesteps += 1;
    return r;
  }
  --a.pc;
  return NEXT;
}

// After a step that ends with a dyadic scalar instruction (a.pc at it) that the translator marked
// ENDS, the end of the run after it (FUNCTIONEND or RETURN), as one more point of the step,
// counted as the loop counts it: ENDRUN. NEXT, with nothing more done, after any other.
[[gnu::always_inline]] inline stepresult endafter(activation& a) {
  if (!(a.pc->following & ENDS)) return NEXT;
  ++a.pc;
  interp.sentencesteps += 1;
  return ENDRUN;
}

// The constant at c, which the translator marked CHECKS (a plain dyadic scalar instruction after
// it, a plain CHECK after that), on `left`, the value the instruction would find below the
// constant, read where it stands, when the instruction's check function takes them: the
// condition is set and the counts made, and the truth value is never made; the caller lets go
// of `left` where it was pushed and counts the steps. The caller has found that no job is
// posted: CHECK's class check, which clears the instruction's result, joins, so with a job
// posted the points run as they stand. The check function's test of the two operands'
// plainness clears what the instruction's class check would clear (two operands, neither an
// OPERATOR point nor empty); the caller has found that `left` is there.
[[gnu::always_inline]] inline bool checkafter(activation& a, point* c, const point& left) {
  checkfunction check = checkof(c[1].opcode);
  return check && check(&a.top, &left, c, c + 1, a.quads, a.condition);
}

// The steps below take several points as one where nothing watched the first as the loop came
// to it, which the loop has found: they do not ask again. `Apart`: the points run as they
// stand, one step each, in a timed run and wherever something watched the point (a trace, the
// Inspect prompt, a budget of instructions), for it must see every point of the step; an
// interrupt that comes meanwhile is seen at the point after the step, or, where the step ended
// a top-level run, as that run ends (endofrun).

// A value pushed as it stands (a duplicate of the top, a local slot's, a name's) and the constant
// after it, which the caller has found marked PAIRS, as one step, the value read where it stands and never pushed as it is, when
// no job is posted (which could still be writing the value) and the two pushes would find room
// (806 otherwise, as the points give): with the instruction and the CHECK after it
// (checkafter), where the constant is marked CHECKS; else with the instruction, whose result the
// pushed pair function pushes. A marked constant bears no condition mark, which this step would
// skip. The steps are counted as the points count them; `r` is what the step gives: NEXT, or,
// where it `Decides`, what the IF_YES or IF_NO after a CHECK gives (decidednext) or the end of
// the run after the instruction (endafter). `value` gives
// the value where it stands, asked again after a check function that did not take it: one that
// does not take it moves nothing, so the duplicate's top is read again rather than kept aside.
template <bool Apart, bool Decides = true, class Value>
[[gnu::always_inline]] inline bool pushedstep(activation& a, Value&& value, stepresult& r) {
  if constexpr (Apart) return false;
  point* c = a.pc + 1;
  if (interp.workersposted || a.top + 1 >= interp.stacklast) return false;
  if ((c->pairing & CHECKS) && checkafter(a, c, value())) {
    a.pc += 3;
    interp.sentencesteps += 3;
    r = Decides ? decidednext(a) : NEXT;
    return true;
  }
  pushedfunction pushed = pushedof(c[1].opcode);
  if (!pushed || !pushed(&a.top, &value(), c, c + 1, a.quads)) return false;
  a.pc += 2;
  interp.sentencesteps += 2;
  r = Decides ? endafter(a) : NEXT;
  return true;
}

// Whether the point after a slot's or a name's point is a constant marked PAIRS: those points have
// no field of their own free for the mark an instruction's `following` holds.
[[gnu::always_inline]] inline bool pairednext(const activation& a) {
  return a.pc[1].rank == 0 && (a.pc[1].pairing & PAIRS);
}

// The same after a name's value, out of line, so that a name's point, met at every use of a
// name, compiles no more than the test of the mark into the run's loop; it leaves the IF_YES or
// IF_NO after a CHECK to the loop.
template <bool Apart>
[[gnu::noinline]] bool pushedname(activation& a, const point& value) {
  stepresult r;
  return pushedstep<Apart, false>(a, [&]() -> const point& { return value; }, r);
}

// A constant and the dyadic scalar instruction after it, as one step, when the translator marked
// the constant PAIRS and its pair function takes the two (see pairfunction), with the end of the
// run after it (endafter). The instruction is counted as every point is. A full stack refuses the
// push as before (806).
template <bool Apart>
[[gnu::always_inline]] inline bool pairstep(activation& a, stepresult& r) {
  if constexpr (Apart) return false;
  const uint16_t pairing = a.pc->pairing;
  if (!pairing) return false;
  pairfunction pair = pairof(a.pc[1].opcode);
  if (!pair || a.top >= interp.stacklast || !holds(a, 1)) return false;
  // The instruction's class check on the operands it will find clears every pair the pair
  // function takes, which are two plain scalars: two operands, the top there, neither an
  // OPERATOR point nor empty. Every instruction with a pair function is a dyadic scalar
  // function's, of one class with no join of its own (registerdyadic holds every pair to it),
  // whose check the Debug build makes all the same.
  static_assert(ClassChecks[op::ADD] == (2 | REFUSES));
  [[maybe_unused]] const int found =
      precheck(std::integral_constant<uint8_t, ClassChecks[op::ADD]>{}, pairoperands{a, *a.pc});
  if ((pairing & CHECKS) && !interp.workersposted && checkafter(a, a.pc, *a.top)) {
    assert(found == CLEARED);
    dropvalue(a.top--);
    a.pc += 2;
    interp.sentencesteps += 2;
    r = decidednext(a);
    return true;
  }
  if (!pair(&a.top, a.pc, a.pc + 1, a.quads)) return false;
  assert(found == CLEARED);
  ++a.pc;
  interp.sentencesteps += 1;
  r = endafter(a);
  return true;
}

// A constant's push: the value leaves the programme's pairing mark behind, as it leaves its
// condition marks.
[[gnu::always_inline]] inline stepresult pushconstant(activation& a) {
  const stepresult r = pushcopy(a, *a.pc);
  if (r == NEXT) a.top->pairing = 0;
  return r;
}

// An address and the SET or ASSIGN after it as one step (storeataddress), when its class check
// clears the two as it would find them, the address pushed; a full stack refuses the address's
// push as before (806). The instruction is counted as every point is.
template <bool Apart>
[[gnu::always_inline]] inline bool storestep(activation& a, stepresult& r) {
  if constexpr (Apart) return false;
  const point& next = a.pc[1];
  if (next.rank != OPERATOR || next.flags != ISOPERATOR ||
      (next.opcode != op::SET && next.opcode != op::ASSIGN) || a.top >= interp.stacklast)
    return false;
  // SET and ASSIGN are of one class, whose check is compiled here.
  static_assert(ClassChecks[op::SET] == ClassChecks[op::ASSIGN]);
  if (precheck(std::integral_constant<uint8_t, ClassChecks[op::SET]>{}, pairoperands{a, *a.pc}) !=
      CLEARED)
    return false;
  switch (storeataddress(a, next.opcode == op::ASSIGN)) {
    case storing::nottaken: return false;
    case storing::failed: r = ERROREXIT; return true;
    case storing::stored: break;
  }
  ++a.pc;
  interp.sentencesteps += 1;
  r = NEXT;
  return true;
}

// The points that are no OPERATOR and carry no condition mark (or one under which they run):
// one switch on the kind of point. A verb met through its name is called in the run's loop
// (`Inloop`), but for a timed run, whose rows count a call's time against the instruction that
// made it (see timed).
template <bool Apart, bool Inloop>
[[gnu::always_inline]] inline stepresult plainpoint(activation& a, int32_t rank) {
  switch (rank) {
    case FUNCTION: return functionliteral(a);
    case LOCALVARIABLE: {
      point* slot;
      stepresult r;
      if (localslot(a, *a.pc, slot) && pairednext(a) &&
          pushedstep<Apart>(a, [&]() -> const point& { return *slot; }, r))
        return r;
      return localvariable(a);
    }
    case LOCALADDRESS: {
      stepresult r;
      return storestep<Apart>(a, r) ? r : localaddress(a);
    }
    case ADDRESS: {
      stepresult r;
      return storestep<Apart>(a, r) ? r : namepoint<Inloop>(a, [](const point&) { return false; });
    }
    case VARIABLE:
      return namepoint<Inloop>(a, [&](const point& value) {
        return !Apart && pairednext(a) && pushedname<Apart>(a, value);
      });
    case LABEL: return labelpoint(a, Apart);
    case UNUSED:
      std::fputs(" Unused type:", stderr);
      return ERROREXIT;
    case INVALID:
      std::fputs(" Unusable symbol:", stderr);
      return ERROREXIT;
    default: {
      stepresult r;
      return pairstep<Apart>(a, r) ? r : pushconstant(a);
    }
  }
}

// A point that is no OPERATOR, of kind `rank` with `flags`, read once by the loop. A condition
// mark is tested first (a function literal is never conditioned by one: it is pushed, and a
// conditional call is the instruction after it).
template <bool Apart, bool Inloop>
[[gnu::always_inline]] inline stepresult otherpoint(activation& a, int32_t rank, uint32_t flags) {
  if ((flags & CONDITIONAL) && rank != FUNCTION) [[unlikely]] {
    switch (underchecked(a, flags)) {
      case NOCHECK: return ERROREXIT;
      case SKIPPED: return NEXT;
      case RUNS: break;
    }
  }
  return plainpoint<Apart, Inloop>(a, rank);
}

}  // namespace

stepresult operatorpoint(activation& a) {
  return interp.opstime ? operatorstep<true>(a) : operatorstep<false>(a);
}

namespace {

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

// The end of a run that an error abandoned (`code`, 0 for the machine's own errors and faults),
// where every exit of a failed instruction passes: the error it returned (the class check's
// refusal among them), and the error or fault that unwound it. `own` tells that the failure is
// the instruction's own, not a deeper run's that abandoned the sentence through this one nor an
// interrupt, which comes between instructions: then its hidden operand goes. After an interrupt
// the top value is discarded. After running out of storage only a value the failed instruction
// left half-made is: a primitive that fails leaves its operands whole, and the stack stands as it
// was before the instruction.
point* errorexit(activation& a, bool own, int code = 0) {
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

// The end of the call on the last call record, whose run ended at `top`: what the call took is
// given back and the caller takes the run's top back, in the untimed loop. Returns the caller.
[[gnu::always_inline]] inline activation& returned(point* top) {
  callrecord& r = *--nextcall;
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

// The calls the loop of the run `a` stepped, which an error abandoned: the records from the one
// `a` called from up, each called from the one below, the innermost last (none when the last
// record in use is an enclosing run's). Each ends as its own run would, the innermost first (see
// runfrom): its error exit (the innermost's sets the top the error carries), and what its call
// took given back.
void abandoned(const activation& a, pelmar_error& e) {
  callrecord* first = nextcall;
  while (first != calls) {
    --first;
    if (first->caller == &a) break;
    if (first == calls || first->caller != &first[-1].run) return;
  }
  while (nextcall != first) {
    callrecord& r = *--nextcall;
    if (!e.top) e.top = errorexit(r.run, !isinterruptcode(e.code), e.code);
    givenback(r);
  }
}

// After SWAP, the marked constant and the instruction after it that the loop would take as one
// step at once, where the translator marked the SWAP PAIRED, as more points of the same step,
// counted as the loop counts them (pairstep, which gives what it gives). NEXT, with nothing more
// done, after any other SWAP, or where the pair must run as its points.
[[gnu::always_inline]] inline stepresult pairafter(activation& a) {
  if (!(a.pc->following & PAIRED)) return NEXT;
  ++a.pc;
  stepresult r;
  if (pairstep<false>(a, r)) {
    interp.sentencesteps += 1;
    return r;
  }
  --a.pc;
  return NEXT;
}

// The machine's own commonest instructions at an OPERATOR point, run here without a call where
// the class check would clear them with nothing to join (no job posted, the operands there), so
// that each does what its case does after the check; and an IF_YES or IF_NO that skips its
// instruction, or runs the end of the run, as conditioned would. They count no floating-point
// operations, so the count the instruction before left stands until the next instruction
// starts its own over. False, with nothing done, for any other instruction or finding: the
// general way, which checks, joins, refuses or runs it as it stands.
[[gnu::always_inline]] inline bool ownstep(activation& a, uint16_t opcode, stepresult& r) {
  static_assert(ClassChecks[op::DUPLICATE] == (ALWAYSJOIN | 1) &&
                ClassChecks[op::CHECK] == (ALWAYSJOIN | 1 | unpacking(1)) &&
                ClassChecks[op::SWAP] == ALWAYSJOIN && ClassChecks[op::DISCARD] == ALWAYSJOIN &&
                ClassChecks[op::IF_YES] == 0 && ClassChecks[op::IF_NO] == 0 &&
                ClassChecks[op::FUNCTIONEND] == 0 && ClassChecks[op::RETURN] == 0);
  // The end of a body, at the end of every call and every turn, is told before the rest: its
  // case only ends the run.
  if (opcode == op::FUNCTIONEND) {
    r = ENDRUN;
    return true;
  }
  switch (opcode) {
    // RETURN, whose case, as the end of a body's, only ends the run.
    case op::RETURN:
      r = ENDRUN;
      return true;
    case op::DUPLICATE:
      if (interp.workersposted || !holds(a, 1)) return false;
      if (!(a.pc->following & PAIRED) ||
          !pushedstep<false>(a, [&]() -> const point& { return *a.top; }, r))
        r = ownsteps::duplicate(a);
      return true;
    case op::SWAP:
      if (interp.workersposted) return false;
      ownsteps::swap(a);
      r = pairafter(a);
      return true;
    case op::DISCARD:
      if (interp.workersposted) return false;
      r = ownsteps::discard(a);
      return true;
    case op::CHECK:
      if (interp.workersposted || !holds(a, 1) || !ownsteps::integercheck(a)) return false;
      r = NEXT;
      return true;
    case op::IF_YES: return decidedstep<true>(a, r);
    case op::IF_NO: return decidedstep<false>(a, r);
    // A dyadic scalar instruction on two plain scalars, in its own lane.
    default: {
      plainfunction plain = opcode < INSTRUCTIONCOUNT ? plainof(opcode) : nullptr;
      if (!plain || plain(a) == plainrun::none) return false;
      r = endafter(a);
      return true;
    }
  }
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
  return otherpoint<true, !Timed>(a, a.pc->rank, a.pc->flags);
}
template <bool Timed>
[[gnu::noinline]] stepresult watchedstep(activation& a) {
  if (Timed) interp.lastflops = 0;
  if (watched(a)) watch(a);
  interp.sentencesteps += 1;
  stepresult r = a.pc->rank == OPERATOR ? operatorpoint(a) : apartpoint<Timed>(a);
  if (Timed && r == NEXT) interp.tval = clockseconds();
  return r;
}

// Steps through the points until the END point or the end of the run. A point that nothing
// times or watches runs at once, an OPERATOR point told from the others first; the END point is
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
      if (rank == OPERATOR) {
        interp.sentencesteps += 1;
        if (!ownstep(a, pc->opcode, r)) r = operatorstep<false>(a);
      } else if (const uint32_t flags = pc->flags) {
        interp.sentencesteps += 1;
        r = otherpoint<false, true>(a, rank, flags);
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
      running = &nextcall[-1].run;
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
  callrecord* const records = nextcall;
  if (sigsetjmp(fault, 0)) {
    // The top the innermost run stood at, read first, while the frames of the runs the jump
    // left are as they were; none when the fault came before this run stepped. Those runs'
    // records of themselves are given back here, where their ends did not.
    a.top = innermost == outer ? sp : innermost->top;
    innermost = outer;
    nextcall = records;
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
