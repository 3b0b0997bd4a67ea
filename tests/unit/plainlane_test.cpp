// A dyadic scalar instruction on two plain scalars runs in its own lane, before its class check:
// it leaves what the instruction's case leaves (StepOracle: the same stack, listings, steps,
// operations and floating-point counts), for every way the two operands may be held (owned,
// shared with the programme, a name, a duplicate's one block, a local slot, a function's own
// name), at the 64-bit edges, for reals, characters, named constants and complex numbers (which
// the lane leaves to the case), in programs with calls, and with a job posted. Serially and on
// 2, 4 and 8 slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/primitives.h"
#include "scalar/dyadicrules.h"
#include "sentences.h"
#include "values.h"

namespace {

using PlainLane = StepOracle;

const char* const instructions[] = {"ADD",     "SUBTRACT", "MULTIPLY", "DIVIDE", "LESS",
                                    "EQUAL",   "MAXIMUM",  "MINIMUM",  "POWER",  "RESIDUE",
                                    "AND",     "IDENTICAL"};

// Left and right operands: integers at and across the 64-bit edges (sums, differences and
// products that leave the integers), truth values, reals (a negative zero, huge ones, one that
// rounds to an integer), a zero divisor, characters, named constants and complex numbers.
const char* const operands[][2] = {
    {"9223372036854775807", "1"},
    {"-9223372036854775807", "2"},
    {"4611686018427387904", "2"},
    {"-9223372036854775807", "-1"},
    {"9223372036854775807", "9223372036854775807"},
    {"7", "-3"},
    {"0", "0"},
    {"1", "0"},
    {"2.5", "-0.5"},
    {"-0.0", "0"},
    {"1E300", "1E300"},
    {"9223372036854775807", "9.223372036854775807E18"},
    {"'a'", "'b'"},
    {"'a'", "97"},
    {"#PI", "T"},
    {"1i2", "3"},
};

// The sentences of one instruction on l and r, its operands made each way the machine may find
// them.
std::vector<std::string> waysof(const std::string& op, const std::string& l, const std::string& r) {
  const std::string o = " " + op;
  return {
      l + " " + r + " SWAP SWAP" + o + ".",
      l + " CONJUGATE " + r + " CONJUGATE" + o + ".",
      r + " " + l + " CONJUGATE SWAP" + o + ".",
      l + " @a SET. " + r + " @b SET. a b" + o + " a b COLLECT.",
      l + " CONJUGATE DUPLICATE" + o + ".",
      "VARS 2 DYADIC @&2 SET @&1 SET &1 &2" + o + " ; VERB @f SET. " + l + " " + r + " f.",
      "MONADIC @.v SET .v .v" + o + " ; VERB @g SET. " + l + " g.",
      "20000 INTERVAL 1 ADD " + l + " CONJUGATE " + r + " CONJUGATE" + o + " SWAP SUM COLLECT.",
  };
}

TEST_P(PlainLane, EachInstructionOnEachOperandLeavesWhatItsCaseLeaves) {
  for (const char* op : instructions)
    for (const auto& lr : operands)
      for (const std::string& s : waysof(op, lr[0], lr[1])) expectsame(s);
}

// Where the lane is not taken, and what the instruction then gives: too few operands (800), an
// OPERATOR point (200), an empty one, a vector, a nested scalar, a conditioned instruction, a
// trace, a tolerance of the user's.
TEST_P(PlainLane, WhereTheCaseRuns) {
  const char* sentences[] = {
      "2 CONJUGATE ADD COUNTSTACK.",
      "MARK 2 CONJUGATE ADD COUNTSTACK.",
      "() 2 CONJUGATE ADD.",
      "(1 2 3) 2 CONJUGATE ADD.",
      "2 ENCLOSE 3 CONJUGATE ADD.",
      "1 CHECK 2 CONJUGATE 3 CONJUGATE ADD ?Y 4 CONJUGATE MULTIPLY ?N COLLECT.",
      "MONADIC TRACE DUPLICATE CONJUGATE MULTIPLY ; VERB @t SET. 3 t 2.5 t COLLECT.",
      "0.1 @#CT SET. 1 CONJUGATE 1.05 CONJUGATE LESS 1E-15 @#CT SET. 1 CONJUGATE 1.05 CONJUGATE "
      "LESS COLLECT.",
  };
  for (const char* s : sentences) expectsame(s);
}

// Programs with calls: recursion whose every call ends in the lane, helpers, and loops and
// EACH over a thousand elements.
TEST_P(PlainLane, ProgramsWithCallsLeaveWhatTheCaseLeaves) {
  run("MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT fib SWAP 2 SUBTRACT fib ADD "
      "; VERB @fib SET.",
      false);
  run("DYADIC DUPLICATE MULTIPLY SWAP DUPLICATE MULTIPLY ADD ; VERB @norm SET.", false);
  const char* sentences[] = {
      "15 fib 0 fib 1 fib 2 fib COLLECT.",
      "1000 INTERVAL MONADIC DUPLICATE 0.5 MULTIPLY norm ; EACH SUM.",
      "0 1000 DYADIC DUPLICATE MULTIPLY ADD ; LOOP.",
      "0.5 1000 DYADIC 3 CONJUGATE SWAP POWER SWAP DISCARD ; LOOP.",
  };
  for (const char* s : sentences) expectsame(s);
}

// The oracle above finds the lane and the case alike even where the lane is never taken: each
// instruction's step is asked here at once, on two plain integers held once, and must take them
// in the lane (a rule that may fail on values, BINOMIAL's, leaves them to the frame), leaving the
// result in the left one's place; complex operands go to the frame, a run's one operand is left
// as it stands.
TEST_P(PlainLane, EachLaneIsTakenAtOnce) {
  using namespace testvalues;
  const struct {
    uint16_t opcode;
    plainrun run;
    double result;  // of 7 and 5
  } rows[] = {{op::ADD, plainrun::lane, 12},       {op::SUBTRACT, plainrun::lane, 2},
              {op::MULTIPLY, plainrun::lane, 35},  {op::DIVIDE, plainrun::lane, 1.4},
              {op::LESS, plainrun::lane, 0},       {op::MAXIMUM, plainrun::lane, 7},
              {op::MINIMUM, plainrun::lane, 5},    {op::POWER, plainrun::lane, 16807},
              {op::BINOMIAL, plainrun::frame, 0}};
  point instruction{};
  instruction.rank = OPERATOR;
  point stack[3] = {};
  activation a{};
  a.base = &stack[1];
  a.pc = &instruction;
  a.quads = interp.quads;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.opcode);
    instruction.opcode = row.opcode;
    plainfunction plain = plainof(row.opcode);
    ASSERT_NE(plain, nullptr);
    stack[1] = scalar(integer(7));
    stack[2] = scalar(integer(5));
    a.top = &stack[2];
    EXPECT_EQ(plain(a), row.run);
    ASSERT_EQ(a.top, &stack[1]);
    EXPECT_EQ(realof(stack[1].data_pointer[0]), row.result);
    EXPECT_EQ(stack[1].flags & (HASINTEGER | HASREAL),
              stack[1].data_pointer[0].kind == INTEGER ? HASINTEGER : HASREAL);
    // A complex operand, and one operand alone.
    stack[2] = scalar(complexnumber(1, 2));
    a.top = &stack[2];
    EXPECT_EQ(plain(a), plainrun::frame);
    EXPECT_EQ(a.top, &stack[1]);
    EXPECT_EQ(plain(a), plainrun::none);
    EXPECT_EQ(a.top, &stack[1]);
    while (a.top >= a.base) dropvalue(a.top--);
  }
  EXPECT_EQ(plainof(op::DUPLICATE), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Serial, PlainLane, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, PlainLane, ::testing::Values(2u, 4u, 8u));

}  // namespace
