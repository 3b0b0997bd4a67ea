// The scalar primitives as the machine calls them. Each primitive registers its function under
// its opcode; until one is registered its instruction reports that it is not implemented.
#pragma once

#include <cstdint>

struct point;

// Who calls a scalar primitive, which says where its result may go.
enum class calledby : int8_t {
  // The machine (and the derived instructions), REDUCE and MASK: the result may take over the
  // block of an operand held once, a large operand posts a job, and the call counts its
  // operations and floating-point work.
  machine,
  // A frame's own nested step on two elements of nested operands (`nestedbox`, dyadic and
  // CIRCULAR): always a new block, serial, and counted with the step that called it.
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
// the constant's push and the instruction after it taken as one step once the instruction's
// class check has cleared the two (so only an instruction whose class demands two operands has
// one); false, with nothing done, when the pair must run as its two points.
using pairfunction = bool (*)(point** top, const point* constant, point* instruction, point* quads);

void registermonadic(uint16_t opcode, monadicfunction f);
void registerrandom(uint16_t opcode, randomfunction f);
void registerdyadic(uint16_t opcode, dyadicfunction f, pairfunction pair = nullptr);
// The function registered under the opcode, or none.
dyadicfunction dyadicof(uint16_t opcode);
monadicfunction monadicof(uint16_t opcode);
randomfunction randomof(uint16_t opcode);
// The pair function registered under an opcode below INSTRUCTIONCOUNT, or none: read at every
// push of a constant, so in line.
extern pairfunction Pairs[];
inline pairfunction pairof(uint16_t opcode) { return Pairs[opcode]; }
