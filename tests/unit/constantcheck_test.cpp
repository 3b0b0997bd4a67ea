// A constant, a comparison and the CHECK after it run as one step, the truth value never made,
// and so do a duplicate or a local slot's value before them, read where it stands: each leaves
// what its points run alone leave (StepOracle: the same stack, listings, steps, operations and
// floating-point counts), and the condition it sets picks what the points' would pick. Serially
// and on 2, 4 and 8 slots, where a large value just made leaves a job posted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/primitives.h"
#include "sentences.h"
#include "values.h"

namespace {

using ComparedChecks = StepOracle;

// The comparisons whose truth values CHECK takes at once, and an instruction without (SUBTRACT),
// whose result CHECK decides as before. (No operands here give a degree strictly between 0 and
// 1, which CHECK decides by a draw that the two runs would make apart.)
const char* const comparisons[] = {"LESS",     "NOTGREATER", "NOTLESS",      "GREATER", "EQUAL",
                                   "NOTEQUAL", "IDENTICAL",  "NOTIDENTICAL", "SUBTRACT"};

// Left operand and constant: integers at and near the 64-bit edges, an integer beside a real
// that rounds to it, reals at, near and across each other, a negative zero, characters, and
// kinds that meet no rule of the pair (a character beside a number); truth values and small
// integers beside integers.
const char* const operands[][2] = {
    {"9223372036854775807", "9223372036854775806"},
    {"9223372036854775806", "9223372036854775807"},
    {"-9223372036854775807", "9223372036854775807"},
    {"-9223372036854775807", "-9223372036854775806"},
    {"9223372036854775807", "9.223372036854775807E18"},
    {"0", "0"},
    {"-1", "1"},
    {"2.5", "2.5"},
    {"0.1", "0.30000000000000004"},
    {"1.0000000000000002", "1"},
    {"-0.0", "0.0"},
    {"3.5", "2"},
    {"'a'", "'b'"},
    {"'b'", "'b'"},
    {"'a'", "97"},
    {"1 1 EQUAL", "1"},
    {"1 2 EQUAL", "1"},
    {"7", "0"},
    {"0", "-3"},
};

// The sentence of one comparison with the left operand taken each way the machine may find it:
// pushed and owned, held by a duplicate (kept below), by a name, by a local name and by a local
// slot in a body, and a comparison's result again compared.
std::vector<std::string> waysof(const std::string& op, const std::string& l, const std::string& r) {
  const std::string check = " CHECK 'y' ?Y 'n' ?N";
  const std::string pair = " " + r + " " + op + check;
  return {
      l + " 0 MAXIMUM" + pair + " COLLECT.",
      l + " DUPLICATE" + pair + " COLLECT.",
      l + " @x SET. x" + pair + " x COLLECT.",
      "MONADIC @.v SET .v" + pair + " ; VERB @f SET. " + l + " f.",
      "VARS 1 MONADIC @&1 SET &1" + pair + " &1 ; VERB @f SET. " + l + " f.",
      "VARS 1 MONADIC DUPLICATE @&1 SET DUPLICATE" + pair + " SWAP ; VERB @f SET. " + l + " f.",
      l + " " + r + " " + op + pair + " COLLECT.",
  };
}

TEST_P(ComparedChecks, EachComparisonOfEachOperandLeavesWhatThePointsLeave) {
  for (const char* op : comparisons)
    for (const auto& lr : operands)
      for (const std::string& s : waysof(op, lr[0], lr[1])) expectsame(s);
}

// Where the three points must run as they stand, and what they then give: an operand that is no
// plain scalar (a vector, a one-element vector, a nested scalar, an empty vector), no operand
// (800), an OPERATOR point (200), a truth value CHECK takes as a degree, a conditioned CHECK,
// a conditioned constant, a trace, a job still posted, a tolerance of the user's, a slot not
// yet set (23) and one outside the frame, and no points after the value at all.
TEST_P(ComparedChecks, WhereThePointsRunAsTheyStand) {
  const char* sentences[] = {
      "(1 2 3) 2 LESS CHECK 'y' ?Y 'n' ?N COLLECT.",
      "2 RAVEL 2 LESS CHECK 'y' ?Y 'n' ?N COLLECT.",
      "2 RAVEL DUPLICATE 3 LESS CHECK 'y' ?Y 'n' ?N COLLECT.",
      "2 ENCLOSE 3 LESS CHECK 'y' ?Y 'n' ?N COLLECT.",
      "() 3 EQUAL CHECK 'y' ?Y 'n' ?N COLLECT.",
      "2 LESS CHECK COUNTSTACK.",
      "DUPLICATE 2 LESS CHECK COUNTSTACK.",
      "MARK 2 LESS CHECK COUNTSTACK.",
      "MARK DUPLICATE 2 LESS CHECK COUNTSTACK.",
      "1.5 0 MAXIMUM 0.25 MAXIMUM CHECK 'y' ?Y 'n' ?N COLLECT.",
      "1.5 2 MULTIPLY 1 SUBTRACT CHECK 'y' ?Y 'n' ?N COLLECT.",
      "0 CHECK 3 2 LESS CHECK ?Y COLLECT.",
      "1 CHECK 3 2 LESS CHECK ?Y 'y' ?Y 'n' ?N COLLECT.",
      "1 CHECK 3 DUPLICATE 2 ?N LESS CHECK 'y' ?Y 'n' ?N COLLECT.",
      "MONADIC TRACE DUPLICATE 2 LESS CHECK 'y' ?Y 'n' ?N ; VERB @t SET. 1 t 5 t COLLECT.",
      "20000 INTERVAL 1 ADD 3 2 LESS CHECK 'y' ?Y 'n' ?N SWAP SUM COLLECT.",
      "20000 INTERVAL 1 ADD DUPLICATE 2 LESS CHECK 'y' ?Y 'n' ?N SWAP SUM COLLECT.",
      "20000 INTERVAL 1 ADD 5 DUPLICATE 2 LESS CHECK 'y' ?Y 'n' ?N DISCARD SWAP SUM COLLECT.",
      "0.1 @#CT SET. 1 1.05 LESS CHECK 'y' ?Y 'n' ?N 1 DUPLICATE 1.05 GREATER CHECK 'y' ?Y "
      "'n' ?N 0 @#CT SET. 1 1.0000000000000002 LESS CHECK 'y' ?Y 'n' ?N 1E-15 @#CT SET. COLLECT.",
      "VARS 2 MONADIC @&1 SET &2 2 LESS CHECK 'y' ?Y ; VERB @f SET. 4 f COUNTSTACK.",
      "MONADIC &1 2 LESS CHECK 'y' ?Y ; VERB @f SET. 4 f COUNTSTACK.",
      "&1 2 LESS CHECK COUNTSTACK.",
      // A duplicate and a slot as the last points of a sentence and of a body.
      "5 DUPLICATE.",
      "VARS 1 MONADIC @&1 SET &1 ; VERB @f SET. 5 f.",
  };
  for (const char* s : sentences) expectsame(s);
}

// Programs with calls: recursion through the comparison's step at every call, helpers, and
// loops and EACH over a thousand elements.
TEST_P(ComparedChecks, ProgramsWithCallsLeaveWhatThePointsLeave) {
  run("MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT fib SWAP 2 SUBTRACT fib ADD "
      "; VERB @fib SET.",
      false);
  run("0 @calls SET. VARS 2 DYADIC @&2 SET @&1 SET calls 1 ADD @calls SET &1 0 EQUAL CHECK @%m "
      "?N JUMP ?N &2 1 ADD RETURN %m &2 0 EQUAL CHECK @%n ?N JUMP ?N &1 1 SUBTRACT 1 ack RETURN "
      "%n &1 1 SUBTRACT &1 &2 1 SUBTRACT ack ack ; VERB @ack SET.",
      false);
  run("MONADIC @.n SET .n 2 GREATER CHECK 'big' ?Y 'small' ?N ; VERB @size SET.", false);
  const char* sentences[] = {
      "15 fib 0 fib 1 fib 2 fib COLLECT.",
      "2 3 ack calls COLLECT.",
      "1000 INTERVAL MONADIC size ; EACH 1 2 TAKE.",
      "1000 INTERVAL MONADIC DUPLICATE 500 NOTLESS CHECK 0 ?N RETURN ?N 2 MULTIPLY ; EACH SUM.",
      "0 1000 DYADIC DUPLICATE 7 RESIDUE 3 EQUAL CHECK DISCARD ?N 1 ADD ; LOOP.",
  };
  for (const char* s : sentences) expectsame(s);
}

// A body whose local slots fill the stack up to its last point: the duplicate's and the slot's
// pushes refused (806) as the points refuse them, at each distance from the end.
TEST_P(ComparedChecks, AtTheEdgeOfTheStack) {
  for (int slots = STACKPOINTS - 10; slots < STACKPOINTS - 2; ++slots) {
    const std::string n = std::to_string(slots);
    run("VARS " + n + " MONADIC @&1 SET &1 DUPLICATE DUPLICATE DUPLICATE 2 LESS CHECK &1 2 LESS " +
            "CHECK COUNTSTACK ; VERB @f SET.",
        false);
    expectsame("5 f COUNTSTACK.");
  }
}

// The oracle above finds the fused step and the points alike even where the step is never
// taken: each comparison's check function is asked here at once, on two plain integers, and must
// take them, set the condition as CHECK would and leave the top as it stood; SUBTRACT, whose
// result is no truth value CHECK may take at once, has none.
TEST_P(ComparedChecks, EachComparisonIsTakenAtOnce) {
  using namespace testvalues;
  const struct {
    uint16_t opcode;
    int32_t condition;  // of 5 against the constant 7
  } rows[] = {{op::LESS, 1},       {op::NOTGREATER, 1},    {op::NOTLESS, 0},
              {op::GREATER, 0},    {op::EQUIVALENT, 0},    {op::NOTEQUIVALENT, 1},
              {op::IDENTICAL, 0},  {op::NOTIDENTICAL, 1}};
  point instruction{};
  instruction.rank = OPERATOR;
  point left = scalar(integer(5));
  point constant = scalar(integer(7));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.opcode);
    instruction.opcode = row.opcode;
    checkfunction check = checkof(row.opcode);
    ASSERT_NE(check, nullptr);
    point* top = &left;
    int32_t condition = -1;
    EXPECT_TRUE(check(&top, &left, &constant, &instruction, interp.quads, condition));
    EXPECT_EQ(condition, row.condition);
    EXPECT_EQ(top, &left);
    EXPECT_EQ(left.data_pointer[0].integer, 5);
  }
  EXPECT_EQ(checkof(op::SUBTRACT), nullptr);
  dropvalue(&left);
  dropvalue(&constant);
}

INSTANTIATE_TEST_SUITE_P(Serial, ComparedChecks, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, ComparedChecks, ::testing::Values(2u, 4u, 8u));

}  // namespace
