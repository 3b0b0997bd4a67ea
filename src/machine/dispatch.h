// The class check of every instruction, compiled from the opcode table, and the dispatch to its
// case: inlined by the run's loop at every OPERATOR point and by the steps of several points.
#pragma once

#include <type_traits>

#include "core/instructions.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"

// An empty operand of a dyadic scalar function: the other operand is the result.
stepresult settleempty(activation& a);
// The top k operands of those there made cells, after the join: a pending job's result may be
// packed whatever the row's join says. Refused storage reports 27, each operand as before.
void unpackoperands(activation& a, int k);
// The instruction with its row of the instructions' times (option -i).
stepresult timed(activation& a, uint16_t opcode);

namespace {

// The operands a class check reads, top first: the stack's, or for a constant's pair step the
// constant where it stands above the stack's, as the instruction will find them once pushed.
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

// Asked only while a job is posted, when alone there is anything to join: always, or where the
// largest of the top k operands there is large enough to have been posted.
template <class Operands>
void classjoin(Operands v, uint8_t c) {
  const int k = (c & LARGEJOIN) >> 3;
  uint32_t n = 0;
  if (!(c & ALWAYSJOIN) && v.hold(k))
    for (int i = 0; i < k; ++i) n = v[i].elements > n ? v[i].elements : n;
  if ((c & ALWAYSJOIN) || splittable(n)) join();
}

// What the class check finds: these, or the refusal's code (800 too few operands, 200 an
// OPERATOR point); PACKEDOPERAND is cleared with a packed operand the instruction takes as cells.
constexpr int CLEARED = 0, EMPTYOPERAND = 1, PACKEDOPERAND = 2;

// Whether one of the top k operands, of those there, is packed.
template <class Operands>
[[gnu::always_inline]] inline bool packedamong(Operands v, int k) {
  uint32_t flags = 0;
  for (int i = 0; i < k && v.hold(i + 1); ++i) flags |= v[i].flags;
  return flags & PACKED;
}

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

// The class check on the operands the instruction will find, after the class's join. It only
// finds, so that the constant pair, which ignores what it finds, is held to every rule of it; one
// case per demand, compiled for its count. `checks` is the ClassChecks entry, or that entry as a
// constant where the caller knows it, which compiles the check for it alone.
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

// Inlined into the run's loop: a small step pays for no calls between the loop and its case.
[[gnu::always_inline]] inline stepresult dispatch(activation& a, uint16_t opcode) {
  switch (int found = precheck(ClassChecks[opcode], stackoperands{a})) {
    case CLEARED: return Dispatch[opcode](a);
    case EMPTYOPERAND: return settleempty(a);
    case PACKEDOPERAND: unpackoperands(a, ClassChecks[opcode] >> 6); return Dispatch[opcode](a);
    default: return machineerror(a, found);
  }
}

// `Timed`: the instructions' rows are kept (opstime, set at start-up), reading the clock around
// every instruction; the loop is compiled for either, so that an untimed run never tests for it.
template <bool Timed>
[[gnu::always_inline]] inline stepresult operatorstep(activation& a) {
  tally::begin(false);
  uint16_t opcode = a.pc->opcode;
  if (opcode >= INSTRUCTIONCOUNT) return machineerror(a, 993);
  if constexpr (Timed) return timed(a, opcode);
  if (ClassChecks[opcode]) return dispatch(a, opcode);
  static_assert(ClassChecks[op::FUNCTIONEND] == 0);
  if (opcode == op::FUNCTIONEND) return ENDRUN;
  return Dispatch[opcode](a);
}

}  // namespace
