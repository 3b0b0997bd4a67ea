#include "machine/primitives.h"

#include <cassert>

#include "core/exception.h"
#include "core/integers.h"
#include "core/instructions.h"
#include "core/random.h"
#include "core/reshape.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"

namespace {

monadicfunction Monadic[INSTRUCTIONCOUNT];
randomfunction Random[INSTRUCTIONCOUNT];

// Only integers, none of them nested or beside a file: the value is its own rounding.
bool integersonly(const point* p) {
  return (p->flags & HASINTEGER) && !(p->flags & (COMPLEXED | STRUCTURED | HASFILE));
}

stepresult monadic(activation& a) {
  uint16_t o = a.pc->opcode;
  if (o == op::FLOOR || o == op::CEILING || o == op::TRUNCATE) {
    // A pending job's result shows its kinds only once it is joined, which the class check of
    // these three has done.
    if (integersonly(a.top)) return NEXT;
  }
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

double derivedoperand(uint16_t o) {
  switch (o) {
    case op::POW2: case op::LD: return 2.0;
    case op::POWE: return 2.718281828459045;
    default: return 10.0;
  }
}

// POW2, POWE and POW10 put their base below the operand; LD and LOG10 push theirs above it.
stepresult derived(activation& a) {
  uint16_t o = a.pc->opcode;
  bool power = o == op::POW2 || o == op::POWE || o == op::POW10;
  dyadicfunction f = DyadicRows[power ? op::POWER : op::LOGARITHM].call;
  if (!f) return machineerror(a, 993);
  if (!pushable(a)) return ERROREXIT;
  // The operand moves up a slot: the class check has joined a pending job that makes it while it
  // stood where the job was posted for, which is where the join writes the kinds it found.
  ++a.top;
  if (power) {
    a.top[0] = a.top[-1];
    a.top[-1] = realscalar(derivedoperand(o));
  } else {
    a.top[0] = realscalar(derivedoperand(o));
  }
  try {
    f(&a.top, a.pc, a.quads, calledby::machine);
  } catch (...) {
    // The failing function left both operands: take the built one away again.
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

namespace {

// The commonest dyadic scalar words on two plain integers, the sum, the difference and the six
// comparisons, run by the row's entries here before the frame's (integerfirst): what the small
// steps of a program meet most, without the frame's tests of kinds and places. Each writes what
// the frame writes, with the same counts.

// A plain scalar of an integer, as the frame's entries take it: a value of rank 0 and one
// element (so no OPERATOR point and none empty) whose one kind is an integer, with nothing in its
// element, no name of its own and no word's hidden operand.
bool plaininteger(const point& p) {
  constexpr uint32_t tested = SHAPEBITS | RESULTKINDS | STRUCTURED | ISSTRUCTURE | ISADDRESS | PACKED;
  return p.rank == 0 && (p.flags & tested) == (ISSCALAR | HASINTEGER) && p.elements == 1 &&
         p.data_pointer && cellat(p, 0).kind == INTEGER &&
         !(cellat(p, 0).attributes & (NAMED | HIDDEN));
}

// The word's value of two integers in `v` and its form: the sum or difference (NUMBER), a
// comparison's truth value (BOOLEAN); 0 for a sum or difference that leaves the integers (a real
// then), which the frame's entries take. None counts a floating-point operation of its rules.
template <uint16_t Op>
uint16_t integerrule(int64_t l, int64_t r, int64_t& v) {
  double rounded;
  switch (Op) {
    case op::ADD: return integersum(l, r, v, rounded) ? NUMBER : 0;
    case op::SUBTRACT: return integerdifference(l, r, v, rounded) ? NUMBER : 0;
    case op::LESS: v = l < r; return BOOLEAN;
    case op::NOTGREATER: v = l <= r; return BOOLEAN;
    case op::EQUIVALENT: v = l == r; return BOOLEAN;
    case op::NOTLESS: v = l >= r; return BOOLEAN;
    case op::GREATER: v = l > r; return BOOLEAN;
    default: v = l != r; return BOOLEAN;  // NOTEQUIVALENT
  }
}

// The same of a plain integer `left` and a constant of the programme, one the translator marked
// PAIRS (a plain scalar as written, its flags its kind's alone) or none.
template <uint16_t Op>
uint16_t integerpairrule(const point& left, const point& constant, int64_t& v) {
  if (!plaininteger(left) || !(constant.pairing & PAIRS) ||
      (constant.flags & KINDBITS) != HASINTEGER)
    return 0;
  return integerrule<Op>(cellat(left, 0).integer, cellat(constant, 0).integer, v);
}

// The result `v` of `form` into `block` (the left operand's own, a copy of its element or a new
// cell) and over the left operand's point, as the frame's rules write it: the element's kind,
// form and attributes and its value, the rest of the cell kept; the point's kinds an integer's,
// probable where either operand is (`probable`, the right one's bit); the counts of an
// instruction run alone last.
void integerresult(point& left, dataelement* block, int64_t v, uint16_t form, uint32_t probable) {
  block->kind = INTEGER;
  block->form = form;
  block->attributes = 0;
  block->integer = v;
  left.flags = (left.flags & ~(RESULTKINDS | STRUCTURED | ISSTRUCTURE)) | HASINTEGER | probable;
  left.data_pointer = block;
  countedalone(1);
}

// The frame's entries of the row, which the integer entries hand what they do not take.
template <uint16_t Op>
dyadicrow framerow;

// The constant pair on a top it holds alone; the frame's for the rest (a job posted, a shared top).
template <uint16_t Op>
bool integerpair(point** top, const point* constant, point* instruction, point* quads) {
  point& L = **top;
  int64_t v;
  const uint16_t form = interp.workersposted ? 0 : integerpairrule<Op>(L, *constant, v);
  if (!form || blockcount(L.data_pointer) != 1)
    return framerow<Op>.pair(top, constant, instruction, quads);
  integerresult(L, cells(L), v, form, 0);
  return true;
}

// The pair under CHECK: the condition a truth value's integer sets.
template <uint16_t Op>
bool integercheck(point** top, const point* left, const point* constant, point* instruction,
                  point* quads, int32_t& condition) {
  int64_t truth;
  if (integerpairrule<Op>(*left, *constant, truth) != BOOLEAN)
    return framerow<Op>.check(top, left, constant, instruction, quads, condition);
  condition = truth > 0;
  countedalone(1);
  return true;
}

// The pair on a value read where it stands: the result pushed in a kept block holding a copy of
// the value's element, the value left as it is.
template <uint16_t Op>
bool integerpushed(point** top, const point* value, const point* constant, point* instruction,
                   point* quads) {
  int64_t v;
  const uint16_t form = integerpairrule<Op>(*value, *constant, v);
  dataelement* made = form && !value->shape_pointer ? keptunsetcell() : nullptr;
  if (!made) return framerow<Op>.pushed(top, value, constant, instruction, quads);
  copycell(made, &cellat(value, 0));
  point* L = *top + 1;
  copycell(L, value);
  *top = L;
  integerresult(*L, made, v, form, 0);
  return true;
}

// The plain lane on the two values on the top, neither with a shape block: the result into the
// right one's block where it holds it alone, else the left one's where that does, else into a
// kept cell written whole, where the frame puts it, and what the two give up let go of.
template <uint16_t Op>
plainrun integerplain(activation& a) {
  if (interp.workersposted || !holds(a, 2)) return framerow<Op>.plain(a);
  point& R = *a.top;
  point& L = a.top[-1];
  int64_t v;
  const uint16_t form = plaininteger(L) && plaininteger(R) && !L.shape_pointer &&
                                !R.shape_pointer
                            ? integerrule<Op>(cellat(L, 0).integer, cellat(R, 0).integer, v)
                            : 0;
  if (!form) return framerow<Op>.plain(a);
  dataelement* const ld = cells(L);
  dataelement* const rd = cells(R);
  dataelement* block = blockcount(rd) == 1 ? rd : blockcount(ld) == 1 ? ld : nullptr;
  if (!block) {
    if (!(block = keptunsetcell())) return framerow<Op>.plain(a);
    block->name = nullptr;
    block->slot2 = block->slot3 = 0;
  }
  integerresult(L, block, v, form, R.flags & ISPROBABLE);
  --a.top;
  if (block != rd) releasecell(R.data_pointer);
  if (block != ld) {
    dataelement* given = ld;
    releasecell(given);
  }
  return plainrun::lane;
}

// The row of one of the words with integer entries: the frame's kept, each of its entries but the
// call taken first by the integer one where the frame has it.
template <uint16_t Op>
dyadicrow integerfirst(const dyadicrow& row) {
  framerow<Op> = row;
  dyadicrow r = row;
  if (row.pair) r.pair = integerpair<Op>;
  if (row.check) r.check = integercheck<Op>;
  if (row.pushed) r.pushed = integerpushed<Op>;
  if (row.plain) r.plain = integerplain<Op>;
  return r;
}

dyadicrow withintegers(uint16_t opcode, const dyadicrow& row) {
  switch (opcode) {
    case op::ADD: return integerfirst<op::ADD>(row);
    case op::SUBTRACT: return integerfirst<op::SUBTRACT>(row);
    case op::LESS: return integerfirst<op::LESS>(row);
    case op::NOTGREATER: return integerfirst<op::NOTGREATER>(row);
    case op::EQUIVALENT: return integerfirst<op::EQUIVALENT>(row);
    case op::NOTLESS: return integerfirst<op::NOTLESS>(row);
    case op::GREATER: return integerfirst<op::GREATER>(row);
    case op::NOTEQUIVALENT: return integerfirst<op::NOTEQUIVALENT>(row);
    default: return row;
  }
}

}  // namespace

dyadicrow DyadicRows[INSTRUCTIONCOUNT];

void registermonadic(uint16_t opcode, monadicfunction f) { Monadic[opcode] = f; }
void registerrandom(uint16_t opcode, randomfunction f) { Random[opcode] = f; }
void registerdyadic(uint16_t opcode, const dyadicrow& row) {
  // A dyadic scalar function's class is the scalar class of two operands: the class check the
  // pair meets finds the stack's operand below the constant. The machine's step compiles that
  // check once for every pair, for two operands that are no OPERATOR points and no join.
  assert(row.call && elementwiseclass(Types[opcode]) && classarguments(Types[opcode]) == 2);
  assert(!row.pair || (demandedoperands(Types[opcode]) == 2 && refusesoperators(Types[opcode]) &&
                       Joins[opcode] == joins::none));
  // The pair's other ways are the pair's.
  assert(row.pair || (!row.check && !row.pushed));
  DyadicRows[opcode] = withintegers(opcode, row);
}
dyadicfunction dyadicof(uint16_t opcode) { return opcode < INSTRUCTIONCOUNT ? DyadicRows[opcode].call : nullptr; }
monadicfunction monadicof(uint16_t opcode) { return opcode < INSTRUCTIONCOUNT ? Monadic[opcode] : nullptr; }
randomfunction randomof(uint16_t opcode) { return opcode < INSTRUCTIONCOUNT ? Random[opcode] : nullptr; }

namespace {

// 806 where the two operand points would pass the limit, before anything is pushed.
void roomfortwo(point* at, point* limit, const innercall& c) {
  if (at + 1 > limit) exceptionjump(806, c.top, c.instruction);
}

// f called on the two values pushed at at and at + 1; a failing call leaves its operands, let
// go of here.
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
  for (uint16_t o = op::CONJUGATE; o <= op::ISPOLAR; ++o) Dispatch[o] = monadic;
  Dispatch[op::ROLL] = Dispatch[op::RANDOM] = monadic;
  for (uint16_t o = op::POW2; o <= op::LOG10; ++o) Dispatch[o] = derived;
  // The dyadic frame's primitives replace theirs with the frame's own case (installdyadic).
  for (uint16_t o = op::ADD; o <= op::NOTEQUIVALENT; ++o) Dispatch[o] = dyadic;
}
