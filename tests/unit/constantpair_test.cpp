// A constant and the dyadic scalar instruction after it, run as one step, leave what the two
// points run one by one leave: the same stack, values, flags and counts. A budget of
// instructions makes the machine look at every point, which runs each point alone: the oracle.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/keptblocks.h"
#include "core/printer.h"
#include "machine/primitives.h"
#include "sentences.h"
#include "values.h"

namespace {

// Lets go of a one-element block and tells whether the running thread kept its storage.
bool keepsblocks(dataelement* block) {
  release(block);
  dataelement* again = keptunsetcell();
  if (!again) return false;
  release(again);
  return true;
}

using ConstantPairsParallel = StepOracle;

TEST_P(ConstantPairsParallel, LeaveWhatThePointsRunAloneLeave) {
  const char* sentences[] = {
      "2 3 ADD 1 ADD.",                                  // integers, in the top's block
      "0 5 DYADIC DISCARD 1 ADD ; LOOP.",                // a loop's turns
      "1.5 0.25 ADD 2 MULTIPLY 3 SUBTRACT.",             // reals, a chain of pairs
      "9223372036854775800 0 ADD 10 ADD.",               // past 64 bits: a real
      "-9223372036854775800 0 ADD 10 SUBTRACT.",
      "4000000000 1 MULTIPLY 4000000000 MULTIPLY.",      // a product beyond 64 bits
      "7 0 ADD 2 DIVIDE 0 ADD 2 DIVIDE.",                // a quotient that divides, one that does not
      "7 0 ADD 0 DIVIDE.",
      "7 0 ADD 2 POWER 0.5 POWER.",                      // a rule that may fail on values
      "3 0 ADD 2 LESS 1 AND.",                           // truth values
      "5 0 ADD 2 RESIDUE 3 MAXIMUM 1 MINIMUM.",
      "MONADIC 1 ADD ; VERB @inc SET. 5 INTERVAL MONADIC inc ; EACH.",
      "4 INTERVAL MONADIC 2 MULTIPLY 1 SUBTRACT ; EACH.",
      "2 3 ADD 1 3 INTERVAL ADD.",                       // a vector constant: no pair
      "2 3 ADD 'a' ADD.",                                // a pair without a rule: the error
      "2 @x SET. x 1 ADD.",                              // a named top: not its block
      "1.0 2 ADD 3 ADD SIN 1 ADD.",                      // a hidden operand's word
      // What the instruction's class check finds, it finds of the pair too: no operand below
      // the constant (800), an OPERATOR point (200), an empty operand, which is the result.
      "1 ADD.",
      "MARK 1 ADD.",
      "'' 1 ADD.",
  };
  for (const char* s : sentences) expectsame(s);
}

// The pair's own short path against the points run alone, where the two could part: overflow
// of each sign in each integer rule, integers beside reals, infinities, NaN and a negative
// zero, a top held twice or named (written into a new block, the value below unchanged), a
// nested scalar and one-element arrays (not plain scalars), characters (their own pair), and a
// pending job's result as the top (the pair's join). A monadic instruction counts on from the
// count the instruction before it left, so each sentence begins with a dyadic one.
TEST_P(ConstantPairsParallel, TheShortPathLeavesWhatTheGeneralPathLeaves) {
  const char* sentences[] = {
      "9223372036854775807 0 ADD 1 ADD.",
      "-9223372036854775807 0 ADD -2 ADD.",
      "-9223372036854775807 0 ADD 2 SUBTRACT.",
      "9223372036854775807 0 ADD -1 SUBTRACT.",
      "-9223372036854775807 0 ADD 1 SUBTRACT 1 SUBTRACT 1 ADD.",
      "3037000500 0 ADD 3037000500 MULTIPLY.",
      "-3037000500 0 ADD 3037000500 MULTIPLY.",
      "4611686018427387904 0 ADD -2 MULTIPLY 2 MULTIPLY.",
      "2 0 ADD 0.5 ADD 2 SUBTRACT 3 MULTIPLY.",
      "2.5 0 ADD 1 ADD 1 SUBTRACT 4 MULTIPLY.",
      "1E308 10 MULTIPLY 1 ADD 1.5 SUBTRACT -2 MULTIPLY.",
      "1E308 10 MULTIPLY DUPLICATE SUBTRACT 1 ADD 2.5 MULTIPLY.",
      "0.0 0 ADD NEGATIVE 0 SUBTRACT RECIPROCAL.",
      "0.0 0 ADD NEGATIVE 0 ADD RECIPROCAL.",
      "0.0 0 ADD NEGATIVE 2 MULTIPLY RECIPROCAL.",
      "0.0 0 ADD NEGATIVE -0.0 ADD RECIPROCAL.",
      "5 DUPLICATE 1 ADD.",
      "2.5 DUPLICATE 2 MULTIPLY.",
      "7 @y SET. y 1 SUBTRACT y 2 MULTIPLY y.",
      "1 ENCLOSE 1 ADD.",
      "1 INTERVAL 2.5 MULTIPLY 1 ADD.",
      "3 0 ADD 1 INTERVAL ADD 1 ADD.",
      "'a' 'b' MAXIMUM 'c' LESS.",
      "'a' 'b' MAXIMUM 'b' EQUIVALENT.",
      "100000 INTERVAL 1 ADD 1 ADD DISCARD 2 3 ADD 1 ADD.",
  };
  for (const char* s : sentences) expectsame(s);
}

// A top whose block another holds as well (a duplicate's, a name's, a function's `.name`, a
// VARS slot's) takes the pair's result in a block of its own, leaving the holder's value as it
// was: each under ADD, SUBTRACT, LESS and MULTIPLY, integers at the edges of 64 bits and reals,
// against the points run alone. The function forms run a call of their own, defined first.
TEST_P(ConstantPairsParallel, ASharedTopLeavesWhatTheGeneralPathLeaves) {
  const char* values[] = {"9223372036854775807", "-9223372036854775807", "4611686018427387904",
                          "3037000500",          "-3037000500",          "0",
                          "2.5",                 "-0.0",                 "1E308"};
  const char* constants[] = {"1", "-1", "2", "3037000500", "0.5", "-1E308"};
  const char* instructions[] = {"ADD", "SUBTRACT", "LESS", "MULTIPLY"};
  for (const char* v : values)
    for (const char* c : constants)
      for (const char* f : instructions) {
        std::string pair = std::string(c) + " " + f;
        expectsame(std::string(v) + " DUPLICATE " + pair + ".");
        sentence(std::string(v) + " @x SET.");
        expectsame("x " + pair + " x.");
        sentence("MONADIC @.v SET .v " + pair + " .v ; VERB @dotted SET.");
        expectsame(std::string(v) + " dotted.");
        sentence("VARS 1 MONADIC @&1 SET &1 " + pair + " &1 ; VERB @slotted SET.");
        expectsame(std::string(v) + " slotted.");
      }
}

// A character pair on a top whose block another holds as well is taken into a block of its own
// as a number pair is: under each primitive that has character rules, against the points run
// alone, with the holder's value standing; beside an integer, where the rules mix the two or
// refuse them (a product of a character refuses some values: no pair).
TEST_P(ConstantPairsParallel, ASharedCharacterTopLeavesWhatTheGeneralPathLeaves) {
  const char* tops[] = {"'a'", "'z'", "' '"};
  const char* constants[] = {"'b'", "'a'", "1", "0"};
  const char* instructions[] = {"LESS", "EQUIVALENT", "MAXIMUM", "AND", "IDENTICAL", "MULTIPLY"};
  for (const char* t : tops)
    for (const char* c : constants)
      for (const char* f : instructions) {
        std::string pair = std::string(c) + " " + f;
        expectsame(std::string(t) + " DUPLICATE " + pair + ".");
        sentence(std::string(t) + " @x SET.");
        expectsame("x " + pair + " x.");
      }
}

// An address and the SET or ASSIGN after it, run as one step, leave what the points run alone
// leave: names of each kind, new and bound, local slots, a system variable, a store into the
// name of the function that runs, and the refusals of the address and of the instruction.
TEST_P(ConstantPairsParallel, AnAddressAndItsStoreLeaveWhatThePointsRunAloneLeave) {
  const char* definitions[] = {
      "MONADIC @.v SET .v 1 ADD .v ; VERB @dotted SET.",
      "MONADIC @$w SET $w 1 ADD $w ASSIGN $w ; VERB @dollar SET.",
      "MONADIC @_u ASSIGN _u ; VERB @under SET.",
      "VARS 2 DYADIC @&2 SET @&1 ASSIGN &2 &1 ; VERB @slots SET.",
      "VARS 1 MONADIC @&2 SET ; VERB @beyond SET.",
  };
  for (const char* d : definitions) sentence(d);
  const char* sentences[] = {
      "5 @x SET x.",
      "5 @x ASSIGN x 1 ADD @x SET x.",
      "(1 2 3) @x SET x x @x SET x.",
      "2.5 @x SET x DUPLICATE @y ASSIGN y.",
      "3 dotted 4 dotted.",
      "3 dollar 4 dollar.",
      "3 under under.",
      "3 4 slots.",
      "3 beyond.",
      "MONADIC DISCARD 7 @selfstore SET ; VERB @selfstore SET 1 selfstore selfstore.",
      "@x SET.",
      "MARK @x SET.",
      "5 @x FORGET @x SET x.",
      "2 @#IO SET #IO 1 @#IO ASSIGN.",
      "0.5 @#CT ASSIGN 0 @#CT SET #CT.",
      "'ab' @#IO SET.",
  };
  for (const char* s : sentences) expectsame(s);
}

// The pair is taken only where it cannot fail: it writes into the top's own block, or for a top
// whose block another holds too into a block the thread keeps (fresh storage in the
// AddressSanitizer build, as every kept way there); else nothing is done and the two points run
// as they stand.
TEST_P(ConstantPairsParallel, TakeOnlyWhatCannotFail) {
  using namespace testvalues;
  struct pair {
    const char* what;
    uint16_t opcode;
    dataelement top, constant;
    bool shared;  // the top's block held twice: taken into a kept block, when one is kept
    bool taken;
  };
  dataelement hidden = integer(1);
  hidden.attributes = HIDDEN;
  // The "held twice" row is taken into a block the thread keeps: the test keeps blocks of its
  // own unless the thread already does.
  std::optional<threadkeeping> keeping;
  if (!thisthread.kept.keeping) keeping.emplace();
  const pair pairs[] = {
      {"integers", op::ADD, integer(5), integer(1), false, true},
      {"reals", op::MULTIPLY, real(2.5), real(4), false, true},
      {"held twice", op::ADD, integer(5), integer(1), true, true},
      {"named top", op::ADD, named(integer(5), "x"), integer(1), false, false},
      {"hidden constant", op::CIRCULAR, integer(5), hidden, false, false},
      {"a rule failing on values", op::BINOMIAL, integer(5), integer(2), false, false},
      {"no rule for the kinds", op::ADD, integer(5), character('a'), false, false},
  };
  point instruction{};
  instruction.rank = OPERATOR;
  for (const pair& c : pairs) {
    SCOPED_TRACE(c.what);
    point* top = interp.sp + 1;
    *top = scalar(c.top);
    dataelement* block = top->data_pointer;
    if (c.shared) takeblock(block);
    point constant = scalar(c.constant);
    instruction.opcode = c.opcode;
    pairfunction f = pairof(c.opcode);
    // A one-element block let go of, which the thread keeps where it keeps any.
    dataelement* spare = newdata(1);
    bool keeps = keepsblocks(spare);
    bool taken = f && f(&top, &constant, &instruction, interp.quads);
    EXPECT_EQ(taken, c.taken && (!c.shared || keeps));
    EXPECT_EQ(top, interp.sp + 1);  // the constant is never pushed
    EXPECT_EQ(top->data_pointer == block, !(taken && c.shared));
    if (taken) {
      EXPECT_EQ(top->data_pointer[0].kind, c.opcode == op::ADD ? INTEGER : REAL);
      EXPECT_EQ(blockcount(constant.data_pointer), 1);
    }
    if (c.shared) {
      EXPECT_EQ(block[0].integer, c.top.integer);  // the other holder's value stands
      EXPECT_EQ(blockcount(block), taken ? 1 : 2);
      release(block);
    }
    dropvalue(top);
    dropvalue(&constant);
  }
}

// With the stack full, the constant's push is refused (806) as ever, though the pair would need
// no room: the top stays as the instruction before left it.
TEST_P(ConstantPairsParallel, AFullStackRefusesTheConstant) {
  char text[] = "2 NEGATIVE 1 ADD.";
  char* rest = text;
  point* before = interp.sp;
  ASSERT_TRUE(fill(code.data(), interp.variables, interp.quads, nullptr, &rest, 0));
  point* limit = interp.stacklast;
  interp.stacklast = interp.sp + 1;  // room for one value
  testing::internal::CaptureStderr();
  interp.sp = machine(code.data(), interp.variables, interp.stack + 1, interp.stack + 1, interp.sp, interp.quads);
  std::string err = testing::internal::GetCapturedStderr();
  interp.stacklast = limit;
  cleanup(code.data());
  EXPECT_NE(err.find("806"), std::string::npos) << err;
  ASSERT_GE(interp.sp, before + 1);
  EXPECT_EQ(before[1].data_pointer[0].kind, INTEGER);
  EXPECT_EQ(before[1].data_pointer[0].integer, -2);
  while (interp.sp > before) dropvalue(interp.sp--);
}

INSTANTIATE_TEST_SUITE_P(Serial, ConstantPairsParallel, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, ConstantPairsParallel, ::testing::Values(2u, 4u, 8u));

}  // namespace
