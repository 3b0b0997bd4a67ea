// The steps of several points the translator marked (each point's `step`, core/point.h) and the
// machine's commonest instructions run without their case: what the run's loop inlines.
#pragma once

#include <atomic>
#include <cassert>
#include <type_traits>

#include "machine/binding.h"
#include "machine/dispatch.h"
#include "machine/ownsteps.h"
#include "machine/primitives.h"

namespace {

// An IF_YES (Yes) or IF_NO that skips its instruction or runs the end of the run; false for any
// other. The end it runs is counted as a step of its own, as conditioned counts it.
template <bool Yes>
[[gnu::always_inline]] inline bool decidedstep(activation& a, stepresult& r) {
  if (a.condition < 0 || a.pc->aux == CONDITIONALCALL) return false;
  if ((a.condition == 1) != Yes) {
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

// The jump to a body's label's resolved `target`, the label never pushed, after the JUMP's join;
// false where the push would find no room, so that the points give 806 as they stand.
[[gnu::always_inline]] inline bool jumpto(activation& a, const point& label, uint64_t steps) {
  const uint16_t n = label.target;
  if (!n || a.top >= interp.stacklast) return false;
  assert(a.header);  // only a body's labels are resolved
  join();
  interp.sentencesteps += steps;
  a.pc = a.code + n - 2;  // the loop steps on to position n
  return true;
}

// With THENJUMPS (decidednext), the two conditioned points after the CHECK (a label and its JUMP,
// DECIDESJUMPS; a slot's value or a constant and the end of the run, DECIDESVALUE): the value
// cold, for in the loop it moves every other step's registers; the jump in line. The conditioned
// point counts twice, as the loop and jumpstep count it. A slot's value moves to the top with its
// holds, the slot left unset for the frame's end to pass over; a frame of that one slot alone
// already holds its result where the end would move it.
[[gnu::noinline, gnu::cold]] stepresult decidedvalue(activation& a) {
  const point& value = a.pc[1];
  if (a.top >= interp.stacklast) return NEXT;
  if (value.rank != LOCALVARIABLE) {
    // A plain scalar constant (markable): its holds taken in line, none on a shared small integer.
    storecell(++a.top, pushedpieces(value));
    takeinline(value.shape_pointer);
    if (!sharedvectorshape(value.data_pointer)) takeinline(value.data_pointer);
    stepped(a, 2, 3);
    return ENDRUN;
  }
  point* slot = framedslot(a, value);
  if (slot->rank == VARIABLE) return NEXT;
  stepped(a, 2, 3);
  if (a.top == slot && a.base == slot + 1 && slot == a.locals) {
    a.base = slot;
    return ENDRUN;
  }
  copycell(++a.top, slot);
  copycell(slot, &unsetpoint);
  return ENDRUN;
}
[[gnu::always_inline]] inline stepresult decidedapart(activation& a) {
  if (a.pc->step & DECIDESVALUE) return decidedvalue(a);
  jumpto(a, a.pc[1], 3);
  return NEXT;
}

// After a step ending in a CHECK `taken` points after a.pc, neither stepped past nor counted
// yet: the IF_YES or IF_NO after it decided at once as its `then` says (THENDECIDES), counted as
// the loop counts it. Each way moves the run and adds to the count once.
[[gnu::always_inline]] inline stepresult decidednext(activation& a, uint8_t then, int taken) {
  if (!(then & THENDECIDES)) {
    stepped(a, taken);
    return NEXT;
  }
  // The CHECK has just set the condition, 0 or 1.
  const bool runs = a.condition == ((then & THENYES) != 0);
  if (!(then & THENENDS)) {
    if (runs) {
      stepped(a, taken);
      return then & THENJUMPS ? decidedapart(a) : NEXT;
    }
    const int skipped = then & THENJUMPS ? 2 : 1;
    stepped(a, taken + skipped);
    return NEXT;
  }
  stepped(a, taken + 1, taken + (runs ? 2 : 1));
  return runs ? ENDRUN : NEXT;
}

// A step past its `points` points and what it goes on with after its dyadic instruction: the end
// of the run (THENENDS; the instruction's own mark ENDS), or the name after it (THENNAMES: a.pc
// left at the name for namednext), one point more.
[[gnu::always_inline]] inline stepresult endafter(activation& a, uint8_t then, int points) {
  if (!(then & (THENENDS | THENNAMES))) {
    stepped(a, points);
    return NEXT;
  }
  stepped(a, points + 1);
  return then & THENENDS ? ENDRUN : NAMENEXT;
}

// The steps below are taken only where the loop found nothing watching the first point (a timed
// run, a trace, the Inspect prompt, a budget): a watcher must see every point. An interrupt is
// seen at the point after the step, or where the step ended a top-level run, as it ends.

// A value pushed as it stands (a duplicate, a slot's, a name's), its constant and instruction
// (PAIRS), and with THENCHECK the CHECK after, the value never pushed; not where a job is posted
// (it may still be writing the value) or the two pushes find no room (806 as the points give).
// `value` is asked again after a check function that did not take it, which moved nothing.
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
  if (!pushed(&a.top, &value(), c, c + 1, a.quads)) [[unlikely]] return false;
  r = endafter(a, then, 2);
  return true;
}

// The same after a name's value (NAMEPAIR; NAMECHECK apart, so that the pair's way keeps no
// register for the check's), out of line so that a name's way compiles only the call into the
// loop; the IF_YES or IF_NO and the end after it are left to the loop.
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
  stepped(a, static_cast<int>(name + 1 - a.pc));
  return true;
}
[[gnu::noinline]] bool pushedname(activation& a, const point& value) {
  // A name's value before a pair (NAMEPAIR, or NAMESTORE where it does not store), the commonest,
  // is told from the other marks by one test.
  static_assert(NAMESTORE + 1 == NAMEPAIR && NAMEPAIR + 1 == NAMECHECK &&
                NAMECHECK < NAMEOPERAND && NAMEOPERAND + 1 == NAMESOPERANDS);
  const uint8_t step = a.pc->step;
  if (step > NAMEPAIR) return step == NAMECHECK ? checkedname(a, value) : operandname(a, value);
  stepresult r;
  return pushedstep(a, 0, [&]() -> const point& { return value; }, r);
}

// A constant and its dyadic scalar instruction (PAIRS; PAIRCHECK with the CHECK after it), when
// the pair function takes the two. A full stack leaves the push to refuse (806).
[[gnu::always_inline]] inline bool pairstep(activation& a, uint8_t then, stepresult& r) {
  if (a.top >= interp.stacklast || !holds(a, 1)) return false;
  // Every paired instruction is of this one class, and the pair function takes only what its
  // check clears: the Debug build makes the check to hold both to that.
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
  if (!pair(&a.top, a.pc, a.pc + 1, a.quads)) [[unlikely]] return false;
  assert(found == CLEARED);
  r = endafter(a, then, 1);
  return true;
}

// A label of a body and its JUMP (JUMPS; JUMPSYES, JUMPSNO under the condition), the position
// never pushed, the conditioned JUMP counted twice. Out of line, so that the loop's own way stays
// small enough to be inlined whole.
[[gnu::noinline]] bool jumpstep(activation& a, uint8_t jumps) {
  uint64_t steps = 1;
  if (jumps != JUMPS) {
    if (a.condition < 0 || (a.condition == 1) != (jumps == JUMPSYES)) return false;
    steps = 2;
  }
  return jumpto(a, *a.pc, steps);
}

// An address and its SET (`keep` false) or ASSIGN (SETS, ASSIGNS), when the class check clears
// them as it would find them; a full stack leaves the push to refuse (806).
[[gnu::always_inline]] inline bool storestep(activation& a, bool keep, stepresult& r) {
  if (a.top >= interp.stacklast) return false;
  static_assert(ClassChecks[op::SET] == ClassChecks[op::ASSIGN]);
  if (precheck(std::integral_constant<uint8_t, ClassChecks[op::SET]>{}, pairoperands{a, *a.pc}) !=
      CLEARED)
    return false;
  switch (storeataddress(a, keep)) {
    case storing::nottaken: return false;
    case storing::failed: r = ERROREXIT; return true;
    case storing::stored: break;
  }
  stepped(a, 1);
  r = NEXT;
  return true;
}

// The commonest instructions at an OPERATOR point, run without a call where their class check
// would clear them with nothing to join; false for any other, which the general way takes. They
// count no flops, so the last instruction's count stands until the next one starts its own.
[[gnu::always_inline]] inline bool ownstep(activation& a, uint16_t opcode, stepresult& r) {
  static_assert(ClassChecks[op::DUPLICATE] == (ALWAYSJOIN | 1) &&
                ClassChecks[op::CHECK] == (ALWAYSJOIN | 1 | unpacking(1)) &&
                ClassChecks[op::SWAP] == ALWAYSJOIN && ClassChecks[op::DISCARD] == ALWAYSJOIN &&
                ClassChecks[op::IF_YES] == 0 && ClassChecks[op::IF_NO] == 0 &&
                ClassChecks[op::FUNCTIONEND] == 0 && ClassChecks[op::RETURN] == 0);
  // Told first: the end of every call and turn.
  if (opcode == op::FUNCTIONEND) {
    r = ENDRUN;
    return true;
  }
  switch (opcode) {
    case op::RETURN:
      r = ENDRUN;
      return true;
    case op::DUPLICATE:
      if (interp.workersposted || !holds(a, 1)) return false;
      r = ownsteps::duplicate(a);
      return true;
    case op::SWAP:
    case op::DISCARD:
      if (interp.workersposted) return false;
      r = opcode == op::SWAP ? ownsteps::swap(a) : ownsteps::discard(a);
      return true;
    case op::CHECK:
      if (interp.workersposted || !holds(a, 1) || !ownsteps::integercheck(a)) return false;
      r = NEXT;
      return true;
    case op::IF_YES: return decidedstep<true>(a, r);
    case op::IF_NO: return decidedstep<false>(a, r);
    // A dyadic scalar instruction on two plain scalars.
    default: {
      plainfunction plain = opcode < INSTRUCTIONCOUNT ? plainof(opcode) : nullptr;
      if (!plain || plain(a) == plainrun::none) return false;
      r = NEXT;
      return true;
    }
  }
}

}  // namespace
