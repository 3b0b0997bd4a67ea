// The scalar primitives as the machine calls them, registered under their opcodes.
#pragma once

#include <cstdint>

#include "core/instructions.h"

struct activation;
struct dataelement;
struct point;

// Who calls a scalar primitive, which says where its result may go.
enum class calledby : int8_t {
  // The machine, REDUCE and MASK: the result may take over an operand's block held once, a large
  // operand posts a job, and the call counts its work.
  machine,
  // A frame's nested step on two elements (`nestedbox`): always a new block, serial, counted with
  // the step; its operands hold the elements' blocks, so neither is rewritten in place.
  nested,
};

// Rewrites the top in place.
using monadicfunction = void (*)(point* top, point* instruction, point* quads, calledby from);
// The same for the primitives that draw random numbers from the given generator state.
using randomfunction = void (*)(point* top, point* instruction, point* quads, calledby from,
                                int64_t* state);
// The right operand on the top, the left below it: the result in the left one's place.
using dyadicfunction = void (*)(point** top, point* instruction, point* quads, calledby from);
// The instruction on the top and a constant read where it stands in the programme: only two
// plain scalars, which the class check clears; false, with nothing done, for any other.
using pairfunction = bool (*)(point** top, const point* constant, point* instruction, point* quads);
// The same pair with the CHECK after it, on `left` (the top it would find) read where it stands:
// the condition set as CHECK would set it, the truth value never made; false, with nothing done.
using checkfunction = bool (*)(point** top, const point* left, const point* constant,
                               point* instruction, point* quads, int32_t& condition);

// The same pair on `value` (what a duplicate, a slot or a name would push), read where it stands:
// the result pushed above the top in a block of its own; false, with nothing done.
using pushedfunction = bool (*)(point** top, const point* value, const point* constant,
                                point* instruction, point* quads);
// The instruction on the top and `value`, the value a name would push after it, read where it
// stands as the right operand: the result in the top's place, the value left as it is; or on
// `left`, another name's value before it read so as well (not null), the result pushed above
// the top; false, with nothing done, where the points must run as they stand.
using namedfunction = bool (*)(point** top, const point* left, const point* value,
                               point* instruction, point* quads);

// A dyadic primitive called by another instruction on values it makes (a scalar frame's nested
// step, MASK's weighing, a step of REDUCE).
struct innercall {
  point** top;         // the stack top of the instruction that calls, which a report lists
  point* instruction;  // that instruction
  point* quads;        // the system variables
  calledby from;
};

// f on two values pushed at `at` and at + 1 (either may already stand there): the result at `at`.
// Both values are taken over, let go of should the call fail or the two pass `limit` (806).
void calldyadic(dyadicfunction f, point* at, point* limit, const point& left, const point& right,
                const innercall& c);
// The same on two elements, each made a value first, so that a failure keeps their holds.
void calldyadic(dyadicfunction f, point* at, point* limit, const dataelement& left,
                const dataelement& right, const innercall& c);

// The dyadic scalar instruction at a.pc on two plain scalars, before its class check, whose every
// test it makes: by the numbers' lane, or by the frame (characters, complex numbers, rules that
// may fail on the values); `none`, with nothing done, where the instruction runs as it stands.
enum class plainrun : uint8_t { none, lane, frame };
using plainfunction = plainrun (*)(activation& a);

// Every way the machine calls a dyadic primitive, one row per opcode, written whole at install
// and read in line by the run's loop; the entries but `call` are the dyadic frame's, null where it
// has none (a row of zeros for an opcode without a dyadic primitive). A row fills a cache line.
struct alignas(64) dyadicrow {
  dyadicfunction call;    // the primitive, called by its instruction's case and by others
  pairfunction pair;      // with a constant read where it stands
  checkfunction check;    // the pair with the CHECK after it (results that are truth values)
  pushedfunction pushed;  // the pair on a value read where it stands
  plainfunction plain;    // the instruction on two plain scalars, before its class check
  namedfunction named;    // on a name's value read where it stands, beside the top or another
  uint8_t truths;         // of two integers, by their order alone (scalar/integertruths.h)
};
extern dyadicrow DyadicRows[];
void registerdyadic(uint16_t opcode, const dyadicrow& row);

void registermonadic(uint16_t opcode, monadicfunction f);
// Whose case leaves an operand of integers as it is.
constexpr bool keepsintegers(uint16_t opcode) {
  return opcode == op::FLOOR || opcode == op::CEILING || opcode == op::TRUNCATE;
}
void registerrandom(uint16_t opcode, randomfunction f);
dyadicfunction dyadicof(uint16_t opcode);
monadicfunction monadicof(uint16_t opcode);
randomfunction randomof(uint16_t opcode);
// For an opcode below INSTRUCTIONCOUNT.
inline pairfunction pairof(uint16_t opcode) { return DyadicRows[opcode].pair; }
inline checkfunction checkof(uint16_t opcode) { return DyadicRows[opcode].check; }
inline pushedfunction pushedof(uint16_t opcode) { return DyadicRows[opcode].pushed; }
inline namedfunction namedof(uint16_t opcode) { return DyadicRows[opcode].named; }
inline plainfunction plainof(uint16_t opcode) { return DyadicRows[opcode].plain; }
