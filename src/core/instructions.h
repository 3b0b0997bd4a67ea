// The instruction tables, indexed by opcode.
#pragma once

#include <array>
#include <cstdint>

// Opcodes by name: op::ADD and so on.
namespace op {
enum : uint16_t {
#define X(n, name, key, cls, join, layout, steps) name = n,
#include "core/instructions.def"
#undef X
};
}

constexpr int INSTRUCTIONCOUNT = 270;

// The aux of an IF_YES or IF_NO point that conditions a function's call, which follows the
// function's point, rather than an instruction of its own.
constexpr uint16_t CONDITIONALCALL = 65531;

// The bits of an instruction class.
enum : uint16_t {
  SYNCHRONISE = 0x1,
  SCALARFUNCTION = 0x2,
  ARRAYFUNCTION = 0x4,
  ARGUMENTS = 0x18,  // the number of stack operands, 0 to 3, in these two bits
  UNCHECKED = 32,    // classes from here up are not checked
};
constexpr int classarguments(uint16_t cls) { return (cls & ARGUMENTS) >> 3; }
// The classes of the scalar functions of one or two operands, whose jobs' results take the kinds
// the workers' slices made at the join.
constexpr bool elementwiseclass(uint16_t cls) {
  return (cls & ~ARGUMENTS) == SCALARFUNCTION && (classarguments(cls) == 1 || classarguments(cls) == 2);
}
// The operands the class check demands before an instruction of the class runs (fewer is error
// 800). Only a class of functions checks its count: a count without a function bit (8, 9, 16,
// 17, 24, 25), three operands of a scalar function alone (26, 27) and the unchecked classes
// demand none.
constexpr int demandedoperands(uint16_t cls) {
  if (cls >= UNCHECKED || !(cls & (SCALARFUNCTION | ARRAYFUNCTION))) return 0;
  int n = classarguments(cls);
  return (cls & ARRAYFUNCTION) || n < 3 ? n : 0;
}
// Whether the class check refuses an OPERATOR point among the demanded operands (error 200): the
// scalar functions' classes, which settle an empty operand of two as well.
constexpr bool refusesoperators(uint16_t cls) {
  return !(cls & ARRAYFUNCTION) && (cls & SCALARFUNCTION) && demandedoperands(cls) > 0;
}

// The names of the opcodes (entry 269 is empty).
inline constexpr char Instructions[INSTRUCTIONCOUNT][32] = {
#define X(n, name, key, cls, join, layout, steps) #name,
#include "core/instructions.def"
#undef X
};

// Two characters per opcode, not terminated, as content keys spell instructions.
inline constexpr char Addressnames[INSTRUCTIONCOUNT][2] = {
#define X(n, name, key, cls, join, layout, steps) {key[0], key[1]},
#include "core/instructions.def"
#undef X
};

inline constexpr uint16_t Types[INSTRUCTIONCOUNT] = {
#define X(n, name, key, cls, join, layout, steps) cls,
#include "core/instructions.def"
#undef X
};

// The join each opcode's class check makes (the fifth column of instructions.def).
enum class joins : uint8_t { none, large, always };
inline constexpr joins Joins[INSTRUCTIONCOUNT] = {
#define X(n, name, key, cls, join, layout, steps) joins::join,
#include "core/instructions.def"
#undef X
};

// The layout each opcode takes its operands in (the last column of instructions.def): `cells`,
// whose class check makes a packed operand among the class's cells first, or `packed`, which
// takes them as they stand.
enum class layouts : uint8_t { cells, packed };
inline constexpr layouts Layouts[INSTRUCTIONCOUNT] = {
#define X(n, name, key, cls, join, layout, steps) layouts::layout,
#include "core/instructions.def"
#undef X
};

// The step each opcode takes part in as the second point of a pair (the last column of
// instructions.def), which the translator's marks read: `pairs`, a dyadic scalar instruction whose
// primitive takes a constant, or a value read where it stands, with it as one step (and its two
// plain scalars in its own lane); `checks`, the same for one whose results are truth values, which
// takes the CHECK after it too; `none`. The installed primitive's row holds those entries
// (registerdyadic), so that a marked step finds them there without asking.
enum class pairsteps : uint8_t { none, pairs, checks };
inline constexpr pairsteps Pairsteps[INSTRUCTIONCOUNT] = {
#define X(n, name, key, cls, join, layout, steps) pairsteps::steps,
#include "core/instructions.def"
#undef X
};

// What each opcode's class check (the machine's `precheck`) asks for, read off its class, join
// and layout columns.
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

inline constexpr auto ClassChecks = [] {
  std::array<uint8_t, INSTRUCTIONCOUNT> t{};
  for (int i = 0; i < INSTRUCTIONCOUNT; ++i) t[i] = classcheck(static_cast<uint16_t>(i));
  return t;
}();

// Every paired instruction is of one class (two operands demanded, OPERATOR points refused, no
// join), whose check the pair step compiles once for all.
static_assert([] {
  for (int o = 0; o < INSTRUCTIONCOUNT; ++o) {
    const uint16_t cls = Types[o];
    if (Pairsteps[o] != pairsteps::none &&
        !(elementwiseclass(cls) && classarguments(cls) == 2 && demandedoperands(cls) == 2 &&
          refusesoperators(cls) && Joins[o] == joins::none))
      return false;
  }
  return true;
}());

// Name length plus one per opcode, filled by initinstrlens at start-up.
inline uint8_t Instructionlengths[INSTRUCTIONCOUNT];
inline void initinstrlens() {
  for (int n = 0; n < INSTRUCTIONCOUNT - 1; ++n) {
    int len = 0;
    while (Instructions[n][len]) ++len;
    Instructionlengths[n] = static_cast<uint8_t>(len + 1);
  }
}

// Per-instruction timing rows (option -i): the seconds, less what nested runs took, and the sum
// of their squares, beside the whole counts of element and floating-point operations.
struct timingrow {
  double time, squared;
  int64_t operations, flops;
};
inline timingrow InstructionTiming[INSTRUCTIONCOUNT];
