#include "machine/primitives.h"

#include <cassert>

#include "core/exception.h"
#include "core/instructions.h"
#include "core/random.h"
#include "core/reshape.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"

namespace {

monadicfunction Monadic[INSTRUCTIONCOUNT];
randomfunction Random[INSTRUCTIONCOUNT];

stepresult monadic(activation& a) {
  uint16_t o = a.pc->opcode;
  // Only integers, none nested or beside a file, are their own rounding. The class check has
  // joined: a pending job's result shows its kinds only then.
  const uint32_t f = a.top->flags;
  if (keepsintegers(o) && (f & HASINTEGER) && !(f & (COMPLEXED | STRUCTURED | HASFILE))) return NEXT;
  if (Random[o]) {
    if (o != op::BOOLEAN) a.top->flags |= ISPROBABLE;
    Random[o](a.top, a.pc, a.quads, calledby::machine, &interp.prngs_seed);
    return NEXT;
  }
  if (!Monadic[o]) return machineerror(a, 993);
  Monadic[o](a.top, a.pc, a.quads, calledby::machine);
  return NEXT;
}

stepresult dyadic(activation& a) {
  dyadicfunction f = DyadicRows[a.pc->opcode].call;
  if (!f) return machineerror(a, 993);
  f(&a.top, a.pc, a.quads, calledby::machine);
  return NEXT;
}

// POW2, POWE and POW10 put their base below the operand; LD and LOG10 push theirs above it.
stepresult derived(activation& a) {
  uint16_t o = a.pc->opcode;
  bool power = o == op::POW2 || o == op::POWE || o == op::POW10;
  dyadicfunction f = DyadicRows[power ? op::POWER : op::LOGARITHM].call;
  if (!f) return machineerror(a, 993);
  if (!pushable(a)) return ERROREXIT;
  const double b = o == op::POW2 || o == op::LD ? 2.0 : o == op::POWE ? 2.718281828459045 : 10.0;
  const point base = realscalar(b);  // made before the stack moves
  // The operand moves only after the class check's join, which writes the kinds where it stood.
  ++a.top;
  if (power) {
    a.top[0] = a.top[-1];
    a.top[-1] = base;
  } else {
    a.top[0] = base;
  }
  try {
    f(&a.top, a.pc, a.quads, calledby::machine);
  } catch (...) {
    // The failing function left both operands.
    if (power) {
      dropvalue(a.top - 1);
      a.top[-1] = a.top[0];
    } else {
      dropvalue(a.top);
    }
    --a.top;
    throw;
  }
  return NEXT;
}

}  // namespace

dyadicrow DyadicRows[INSTRUCTIONCOUNT];

void registermonadic(uint16_t opcode, monadicfunction f) { Monadic[opcode] = f; }
void registerrandom(uint16_t opcode, randomfunction f) { Random[opcode] = f; }
void registerdyadic(uint16_t opcode, const dyadicrow& row) {
  assert(row.call && elementwiseclass(Types[opcode]) && classarguments(Types[opcode]) == 2);
  // The marked steps call these entries without asking: they must be those the opcode table names.
  [[maybe_unused]] const pairsteps steps = Pairsteps[opcode];
  assert((steps != pairsteps::none) == (row.pair && row.pushed && row.plain));
  assert(!row.pair == !row.pushed && !row.pair == !row.plain && !row.pair == !row.named);
  assert((steps == pairsteps::checks) == (row.check != nullptr));
  DyadicRows[opcode] = row;
}
dyadicfunction dyadicof(uint16_t opcode) { return opcode < INSTRUCTIONCOUNT ? DyadicRows[opcode].call : nullptr; }
monadicfunction monadicof(uint16_t opcode) { return opcode < INSTRUCTIONCOUNT ? Monadic[opcode] : nullptr; }
randomfunction randomof(uint16_t opcode) { return opcode < INSTRUCTIONCOUNT ? Random[opcode] : nullptr; }

namespace {

void roomfortwo(point* at, point* limit, const innercall& c) {
  if (at + 1 > limit) exceptionjump(806, c.top, c.instruction);
}

// A failing call leaves its operands, let go of here.
void callpushed(dyadicfunction f, point* at, const innercall& c) {
  point* t = at + 1;
  try {
    f(&t, c.instruction, c.quads, c.from);
  } catch (...) {
    dropvalue(at);
    dropvalue(at + 1);
    throw;
  }
}

}  // namespace

void calldyadic(dyadicfunction f, point* at, point* limit, const point& left, const point& right,
                const innercall& c) {
  const point l = left, r = right;  // either may stand in a slot written below
  try {
    roomfortwo(at, limit, c);
  } catch (...) {
    point given[2] = {l, r};
    dropvalue(&given[0]);
    dropvalue(&given[1]);
    throw;
  }
  at[0] = l;
  at[1] = r;
  callpushed(f, at, c);
}

void calldyadic(dyadicfunction f, point* at, point* limit, const dataelement& left,
                const dataelement& right, const innercall& c) {
  roomfortwo(at, limit, c);
  at[0] = elementvalue(left);
  try {
    at[1] = elementvalue(right);
  } catch (...) {
    dropvalue(at);
    throw;
  }
  callpushed(f, at, c);
}

void installprimitives() {
  // Replaced by the monadic frame's case where the primitive draws nothing (installmonadic),
  // and by the dyadic frame's for all of its (installdyadic).
  for (uint16_t o = op::CONJUGATE; o <= op::ISPOLAR; ++o) Dispatch[o] = monadic;
  Dispatch[op::ROLL] = Dispatch[op::RANDOM] = monadic;
  for (uint16_t o = op::POW2; o <= op::LOG10; ++o) Dispatch[o] = derived;
  for (uint16_t o = op::ADD; o <= op::NOTEQUIVALENT; ++o) Dispatch[o] = dyadic;
}
