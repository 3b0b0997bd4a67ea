// The steps that take several points as one, as the translator marked them (translator/pairmarks:
// every point's `step`, core/point.h), and the machine's own commonest instructions run without
// their case: what the run's loop (machine.cpp) inlines. Private to the run's loop: its parts are
// in an unnamed namespace.
#pragma once

#include <atomic>
#include <cassert>
#include <type_traits>

#include "machine/binding.h"
#include "machine/dispatch.h"
#include "machine/ownsteps.h"
#include "machine/primitives.h"

namespace {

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

// The position a label of a body resolved as the body was finished (its `target`) jumped to,
// as its JUMP would jump, the label's push never made: where that push would find room (806
// otherwise, as the points give), after the JUMP's join, `steps` counted for the points the jump
// takes. False, with nothing done, where the points must run as they stand.
[[gnu::always_inline]] inline bool jumpto(activation& a, const point& label, uint64_t steps) {
  const uint16_t n = label.target;
  if (!n || a.top >= interp.stacklast) return false;
  assert(a.header);  // only a body's labels are resolved
  join();
  interp.sentencesteps += steps;
  a.pc = a.code + n - 2;  // the loop steps on to position n
  return true;
}

// A step that holds a pair, after its CHECK (`taken` points after a.pc), which its `then`
// (core/point.h) has go on with the IF_YES or IF_NO after it (THENDECIDES) where that point is
// decided at once, as one more point of the step, counted as the loop counts it: NEXT where it
// skips its instruction, ENDRUN where that instruction is the end of the run (THENENDS), which
// is counted as conditioned counts it. With THENJUMPS, the two conditioned points after the
// CHECK that its own mark names in place of the IF_YES or IF_NO (a label and its JUMP,
// DECIDESJUMPS; a slot's value or a constant and the end of the run, DECIDESVALUE): where they
// run, taken at once by the one call the mark names (decidedapart); where they do not, both
// skipped, the second an IF_YES or IF_NO that does nothing under the condition, each counted once
// as the loop counts a point it skips. NEXT, with nothing more done, where the IF_YES or IF_NO
// runs an instruction of its own, which the loop takes as it stands, and where no IF_YES or IF_NO
// is decided.
// The points taken at once apart, and laid out away from the loop: compiled into it, they move
// the registers of the steps every other program takes. The jump is made as the label's step
// makes it, the label counted once and its conditioned JUMP twice, as the loop and jumpstep
// count them. The value is the run's result and the run ends, the value's point counted once
// and the conditioned end twice. A constant is pushed as its point pushes it. A slot's value:
// the frame ends with the run, so the value moves to the top with its holds, the slot left
// unset, which the frame's end passes over. A function's frame of that one slot with nothing
// above it ends here: the value already stands where the frame's end would move it, and is the
// run's result as it stands. The slot is one the frame holds, as the translator marked it: where
// it holds no value or the push would find no room, the two points run as they stand.
[[gnu::noinline, gnu::cold]] stepresult decidedvalue(activation& a) {
  const point& value = a.pc[1];
  if (a.top >= interp.stacklast) return NEXT;
  if (value.rank != LOCALVARIABLE) {
    // A plain scalar constant, as the translator marked it (markable): pushed as pushcopy pushes
    // it, its two holds taken without a call, so that this step stays one that calls nothing.
    copycell(++a.top, &value);
    a.top->flags &= ~(CONDITIONAL | YES);
    a.top->step = 0;
    takeinline(a.top->shape_pointer);
    takeinline(a.top->data_pointer);
    a.pc += 2;
    interp.sentencesteps += 3;
    return ENDRUN;
  }
  point* slot = framedslot(a, value);
  if (slot->rank == VARIABLE) return NEXT;
  a.pc += 2;
  interp.sentencesteps += 3;
  // A function's frame: only a body's slots are marked so (framed).
  if (a.top == slot && a.base == slot + 1 && slot == a.locals) {
    a.base = slot;
    return ENDRUN;
  }
  copycell(++a.top, slot);
  copycell(slot, &unsetpoint);
  return ENDRUN;
}
[[gnu::noinline, gnu::cold]] stepresult decidedjump(activation& a) {
  jumpto(a, a.pc[1], 3);
  return NEXT;
}
// The one call of the two the CHECK's own mark names.
[[gnu::always_inline]] inline stepresult decidedapart(activation& a) {
  return a.pc->step & DECIDESVALUE ? decidedvalue(a) : decidedjump(a);
}
// The caller has neither stepped past nor counted the step's points up to the CHECK (`taken`):
// each way moves the run and adds to the count once.
[[gnu::always_inline]] inline stepresult decidednext(activation& a, uint8_t then, int taken) {
  const auto step = [&](int points, int counted) {
    a.pc += points;
    interp.sentencesteps += counted;
  };
  if (!(then & THENDECIDES)) {
    step(taken, taken);
    return NEXT;
  }
  // The CHECK has just set the condition, 0 or 1.
  const bool runs = a.condition == ((then & THENYES) != 0);
  if (!(then & THENENDS)) {
    if (runs) {
      step(taken, taken);
      return then & THENJUMPS ? decidedapart(a) : NEXT;
    }
    const int skipped = then & THENJUMPS ? 2 : 1;
    step(taken + skipped, taken + skipped);
    return NEXT;
  }
  step(taken + 1, taken + (runs ? 2 : 1));
  return runs ? ENDRUN : NEXT;
}

// After a step that ends with a dyadic scalar instruction (a.pc at it), the end of the run after
// it (FUNCTIONEND or RETURN), as one more point of the step, counted as the loop counts it:
// ENDRUN (endsafter, where the caller knows the instruction is marked ENDS, or the step's `then`
// THENENDS). NEXT, with nothing more done, after any other.
[[gnu::always_inline]] inline stepresult endsafter(activation& a) {
  ++a.pc;
  interp.sentencesteps += 1;
  return ENDRUN;
}
[[gnu::always_inline]] inline stepresult endafter(activation& a, uint8_t then) {
  return then & THENENDS ? endsafter(a) : NEXT;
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
  assert(check);  // the translator marks a pair under CHECK only where its instruction has one
  return check(&a.top, &left, c, c + 1, a.quads, a.condition);
}

// The steps below take several points as one where nothing watched the first as the loop came
// to it, which the loop has found: they do not ask again. In a timed run and wherever something
// watched the point (a trace, the Inspect prompt, a budget of instructions) the points run as they
// stand, one step each, for it must see every point of the step; an interrupt that comes
// meanwhile is seen at the point after the step, or, where the step ended a top-level run, as
// that run ends (endofrun).

// A value pushed as it stands (a duplicate of the top, a local slot's, a name's) and the constant
// after it, which the translator marked PAIRS, as one step, the value read where it stands and
// never pushed as it is, when no job is posted (which could still be writing the value) and the
// two pushes would find room (806 otherwise, as the points give): with the instruction and the
// CHECK after it (checkafter), where the step's `then` has THENCHECK; else with the instruction,
// whose result the pushed pair function pushes. A marked constant bears no condition mark, which
// this step would skip. The steps are counted as the points count them; `r` is what the step
// gives: NEXT, or what its `then` has it go on with, the IF_YES or IF_NO after a CHECK
// (decidednext) or the end of the run after the instruction (endafter). `value` gives the value
// where it stands, asked again after a check function that did not take it: one that does not
// take it moves nothing, so the duplicate's top is read again rather than kept aside.
template <class Value>
[[gnu::always_inline]] inline bool pushedstep(activation& a, uint8_t then, Value&& value,
                                              stepresult& r) {
  point* c = a.pc + 1;
  if (interp.workersposted || a.top + 1 >= interp.stacklast) return false;
  if ((then & THENCHECK) && checkafter(a, c, value())) {
    r = decidednext(a, then, 3);
    return true;
  }
  pushedfunction pushed = pushedof(c[1].opcode);
  assert(pushed);  // as every pair's instruction has, which the translator marks
  if (!pushed(&a.top, &value(), c, c + 1, a.quads)) return false;
  a.pc += 2;
  interp.sentencesteps += 2;
  r = endafter(a, then);
  return true;
}

// The same after a name's value that the translator marked NAMEPAIR (NAMECHECK: with the CHECK
// after the instruction, apart, so that the pair's way keeps no register for the check's; a
// name's point keeps no `then`), out of line, so that the name's way, met at every use of such a
// name, compiles no more than the call into the run's loop; it leaves the IF_YES or IF_NO after
// a CHECK, and the end of the run, to the loop.
[[gnu::noinline]] bool checkedname(activation& a, const point& value) {
  stepresult r;
  return pushedstep(a, THENCHECK, [&]() -> const point& { return value; }, r);
}
// A name's value before the dyadic scalar instruction marked with it (NAMEOPERAND), the
// instruction's right operand, the top its left, where no job is posted (which could still be
// writing either): the instruction's named function, counted as the two points count. So too a
// name's value before such a name (NAMESOPERANDS), the left operand, where the second name is
// bound where it stands to a meaning that holds a value (else it runs as its points), the result
// pushed.
[[gnu::noinline]] bool operandname(activation& a, const point& value) {
  if (interp.workersposted) return false;
  const point* left = nullptr;
  const point* right = &value;
  point* name = a.pc;
  if (name->step == NAMESOPERANDS) {
    ++name;
    left = right;
    right = name->body;
    // The two pushes would find room (806 otherwise, as the points give).
    if (a.top + 1 >= interp.stacklast || !hasvalue(right) || !boundhere(a, name)) return false;
  } else if (!holds(a, 1)) {
    return false;
  }
  namedfunction named = namedof(name[1].opcode);
  assert(named);  // as every instruction of a pair's class has, which the translator marks
  if (!named(&a.top, left, right, name + 1, a.quads)) return false;
  interp.sentencesteps += name + 1 - a.pc;
  a.pc = name + 1;
  return true;
}
[[gnu::noinline]] bool pushedname(activation& a, const point& value) {
  if (a.pc->step == NAMECHECK) return checkedname(a, value);
  if (a.pc->step == NAMEOPERAND || a.pc->step == NAMESOPERANDS) return operandname(a, value);
  stepresult r;
  return pushedstep(a, 0, [&]() -> const point& { return value; }, r);
}

// A constant and the dyadic scalar instruction after it, as one step, which the translator marked
// PAIRS (PAIRCHECK: with the CHECK after it, checkafter), when its pair function takes the two
// (see pairfunction), going on as its `then` has it (decidednext, endafter). The instruction is
// counted as every point is. A full stack refuses the push as before (806).
[[gnu::always_inline]] inline bool pairstep(activation& a, uint8_t then, stepresult& r) {
  if (a.top >= interp.stacklast || !holds(a, 1)) return false;
  // The instruction's class check on the operands it will find clears every pair the pair
  // function takes, which are two plain scalars: two operands, the top there, neither an
  // OPERATOR point nor empty. Every instruction with a pair function is a dyadic scalar
  // function's, of one class with no join of its own (registerdyadic holds every pair to it),
  // whose check the Debug build makes all the same.
  static_assert(ClassChecks[op::ADD] == (2 | REFUSES));
  [[maybe_unused]] const int found =
      precheck(std::integral_constant<uint8_t, ClassChecks[op::ADD]>{}, pairoperands{a, *a.pc});
  if ((then & THENCHECK) && !interp.workersposted && checkafter(a, a.pc, *a.top)) {
    assert(found == CLEARED);
    dropvalue(a.top--);
    r = decidednext(a, then, 2);
    return true;
  }
  pairfunction pair = pairof(a.pc[1].opcode);
  assert(pair);  // as every instruction the translator pairs a constant with has
  if (!pair(&a.top, a.pc, a.pc + 1, a.quads)) return false;
  assert(found == CLEARED);
  ++a.pc;
  interp.sentencesteps += 1;
  r = endafter(a, then);
  return true;
}

// A label of a body and the JUMP after it, plain or conditioned and running under the condition,
// as one step, which the translator marked JUMPS (JUMPSYES, JUMPSNO: an IF_YES or IF_NO of JUMP)
// and resolved to the position in the body the JUMP goes to (the label's `target`), the
// position never pushed: where its push would find room (806 otherwise, as the points give), the
// JUMP's class check (the one operand it demands is the label's, and its join) is made, and both
// points are counted, the conditioned one twice, as conditioned counts it. False, with nothing
// done, where the two points must run as they stand. Out of line: the loop's own way stays small
// enough to be compiled in line whole.
[[gnu::noinline]] bool jumpstep(activation& a, uint8_t jumps) {
  uint64_t steps = 1;
  if (jumps != JUMPS) {
    if (a.condition < 0 || (a.condition == 1) != (jumps == JUMPSYES)) return false;
    steps = 2;
  }
  return jumpto(a, *a.pc, steps);
}

// An address and the SET (`keep` false) or ASSIGN after it, which the translator marked SETS or
// ASSIGNS, as one step (storeataddress), when its class check clears the two as it would find
// them, the address pushed; a full stack refuses the address's push as before (806). The
// instruction is counted as every point is.
[[gnu::always_inline]] inline bool storestep(activation& a, bool keep, stepresult& r) {
  if (a.top >= interp.stacklast) return false;
  // SET and ASSIGN are of one class, whose check is compiled here.
  static_assert(ClassChecks[op::SET] == ClassChecks[op::ASSIGN]);
  if (precheck(std::integral_constant<uint8_t, ClassChecks[op::SET]>{}, pairoperands{a, *a.pc}) !=
      CLEARED)
    return false;
  switch (storeataddress(a, keep)) {
    case storing::nottaken: return false;
    case storing::failed: r = ERROREXIT; return true;
    case storing::stored: break;
  }
  ++a.pc;
  interp.sentencesteps += 1;
  r = NEXT;
  return true;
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
      r = ownsteps::duplicate(a);
      return true;
    case op::SWAP:
      if (interp.workersposted) return false;
      r = ownsteps::swap(a);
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
      r = NEXT;
      return true;
    }
  }
}

}  // namespace
