// The scalar primitives as the machine calls them. Each primitive registers its function under
// its opcode; until one is registered its instruction reports that it is not implemented.
#pragma once

#include <cstdint>

#include "core/instructions.h"

struct activation;
struct dataelement;
struct point;

// Who calls a scalar primitive, which says where its result may go.
enum class calledby : int8_t {
  // The machine (and the derived instructions), REDUCE and MASK: the result may take over the
  // block of an operand held once, a large operand posts a job, and the call counts its
  // operations and floating-point work.
  machine,
  // A frame's own nested step on two elements of nested operands (`nestedbox`, dyadic and
  // CIRCULAR): always a new block, serial, and counted with the step that called it; its
  // operands hold the elements' blocks (elementvalue), so that neither is rewritten in place.
  nested,
};

// Rewrites the top in place.
using monadicfunction = void (*)(point* top, point* instruction, point* quads, calledby from);
// The same for the primitives that draw random numbers from the given generator state.
using randomfunction = void (*)(point* top, point* instruction, point* quads, calledby from,
                                int64_t* state);
// Finds the right operand on the top and the left one below it, leaves the result in the left
// one's place and moves the top down one point.
using dyadicfunction = void (*)(point** top, point* instruction, point* quads, calledby from);
// The same instruction run on the top and a constant read where it stands in the programme, for
// the constant's push and the instruction after it taken as one step (so only an instruction
// whose class demands two operands has one): it takes only two plain scalars, which the
// instruction's class check clears; false, with nothing done, when the pair must run as its two
// points.
using pairfunction = bool (*)(point** top, const point* constant, point* instruction, point* quads);
// The same pair when the CHECK after it takes its result, a truth value, at once, on `left`,
// the value the pair would find on the top, read where it stands: the condition set from the
// pair's element as CHECK would set it, the truth value never made, `left` left as it is; false,
// with nothing done, where the points must run as they stand.
using checkfunction = bool (*)(point** top, const point* left, const point* constant,
                               point* instruction, point* quads, int32_t& condition);

// The same pair on `value`, the value a duplicate, a local slot or a name would push before the
// constant, read where it stands: the pair's result pushed above the top in a block of its own,
// the value left as it is; false, with nothing done, where the points must run as they stand.
using pushedfunction = bool (*)(point** top, const point* value, const point* constant,
                                point* instruction, point* quads);
// The instruction on the top and `value`, the value a name would push after it, read where it
// stands as the right operand: the result in the top's place, the value left as it is; or on
// `left`, another name's value before it read so as well (not null), the result pushed above
// the top; false, with nothing done, where the points must run as they stand.
using namedfunction = bool (*)(point** top, const point* left, const point* value,
                               point* instruction, point* quads);

// A dyadic primitive called by another instruction on values it makes (a nested step of a
// scalar frame, MASK's weighing, a step of REDUCE): what it is run under, who calls it, and
// where a refused call is reported.
struct innercall {
  point** top;         // the stack top of the instruction that calls, which a report lists
  point* instruction;  // that instruction
  point* quads;        // the system variables
  calledby from;
};

// f on two values of the caller's (either may already stand in one of the two slots), pushed at
// at and at + 1 as an instruction finds its operands: its result then stands at `at`. The call
// takes both values over: they are let go of should it fail, and where the two points would
// pass `limit`, the last one this thread may push to (806).
void calldyadic(dyadicfunction f, point* at, point* limit, const point& left, const point& right,
                const innercall& c);
// The same on two elements, each made a value of its own first (elementvalue), so that a
// failure lets go of neither element's holds.
void calldyadic(dyadicfunction f, point* at, point* limit, const dataelement& left,
                const dataelement& right, const innercall& c);

// The machine's dyadic scalar instruction at a.pc on two plain scalars, as one step the run's
// loop may take before the instruction's class check, whose every test the step makes (two
// operands there, no OPERATOR point, none empty, no job posted): the result in the left one's
// place, the counts made, by the lane of numbers' kinds (`lane`) or by the frame (`frame`:
// characters, complex numbers, rules that may fail on the values); `none`, with nothing done,
// where the instruction must run as it stands.
enum class plainrun : uint8_t { none, lane, frame };
using plainfunction = plainrun (*)(activation& a);

// The entries of a dyadic primitive, one row per opcode, written whole as the primitive is
// installed: every way the machine calls it. The entries but the call are the dyadic scalar
// frame's, each null where the primitive has none.
struct dyadicrow {
  dyadicfunction call;    // the primitive, called by its instruction's case and by others
  pairfunction pair;      // with a constant read where it stands (the instruction's class
                          // demands two operands, refuses OPERATOR points, joins for none)
  checkfunction check;    // the pair with the CHECK after it (results that are truth values)
  pushedfunction pushed;  // the pair on a value read where it stands
  plainfunction plain;    // the instruction on two plain scalars, before its class check
  namedfunction named;    // on a name's value read where it stands, beside the top or another
};
// Read in line at every push of a constant and every instruction the run's loop does not run
// itself; zero for an opcode below INSTRUCTIONCOUNT without a dyadic primitive.
extern dyadicrow DyadicRows[];
void registerdyadic(uint16_t opcode, const dyadicrow& row);

// One entry of every row, as an array of it, for a test that stands in for an entry.
template <class F, F dyadicrow::*Entry>
struct dyadicentries {
  F& operator[](uint16_t opcode) const { return DyadicRows[opcode].*Entry; }
};
inline constexpr dyadicentries<pairfunction, &dyadicrow::pair> Pairs{};
inline constexpr dyadicentries<checkfunction, &dyadicrow::check> Checks{};
inline constexpr dyadicentries<pushedfunction, &dyadicrow::pushed> Pushed{};
inline constexpr dyadicentries<plainfunction, &dyadicrow::plain> Plains{};

void registermonadic(uint16_t opcode, monadicfunction f);
// FLOOR, CEILING and TRUNCATE, whose case leaves an operand of integers as it is before their
// function is called.
constexpr bool keepsintegers(uint16_t opcode) {
  return opcode == op::FLOOR || opcode == op::CEILING || opcode == op::TRUNCATE;
}
void registerrandom(uint16_t opcode, randomfunction f);
// The function registered under the opcode, or none.
dyadicfunction dyadicof(uint16_t opcode);
monadicfunction monadicof(uint16_t opcode);
randomfunction randomof(uint16_t opcode);
// The entries of the row of an opcode below INSTRUCTIONCOUNT, or none.
inline pairfunction pairof(uint16_t opcode) { return DyadicRows[opcode].pair; }
inline checkfunction checkof(uint16_t opcode) { return DyadicRows[opcode].check; }
inline pushedfunction pushedof(uint16_t opcode) { return DyadicRows[opcode].pushed; }
inline namedfunction namedof(uint16_t opcode) { return DyadicRows[opcode].named; }
inline plainfunction plainof(uint16_t opcode) { return DyadicRows[opcode].plain; }
