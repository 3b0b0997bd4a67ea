// A scalar pair the run's loop takes alone (a constant pair, a shared or pushed one, a comparison
// under CHECK, the plain lane) writes its counts at once, without the running count the
// instructions that count on their way keep: what it leaves is what its points run alone leave
// (StepOracle: the same steps, operations, last instruction's and slot 0's floating-point
// counts), and so is what every instruction after it counts, whatever it is: a monadic or
// CIRCULAR primitive, a frame over a vector, a reduction whose steps call the registered
// function, EACH, a nested sentence, a job posted and joined. Serially and on 2, 4 and 8 slots.
#include <gtest/gtest.h>

#include <string>

#include "core/instructions.h"
#include "machine/primitives.h"
#include "sentences.h"
#include "values.h"

namespace {

using PairCounts = StepOracle;

TEST_P(PairCounts, WhatFollowsAPairCountsAsAfterThePointsAlone) {
  run("VARS 1 MONADIC @&1 SET &1 1.5 SUBTRACT &1 0.5 MULTIPLY ADD ; VERB @slotted SET.", false);
  run("MONADIC @.v SET .v 2.5 LESS CHECK .v ?Y 1.5 ?N .v 0.5 ADD ; VERB @dotted SET.", false);
  // Each pair below is followed by an instruction of another kind; reals, whose rules count.
  const char* after[] = {
      "SIN.",                   // CIRCULAR with its hidden operand
      "NEGATIVE.",              // a monadic primitive
      "(1.5 2.5 3.5) MULTIPLY.",  // the frame over a vector
      "3 RESHAPE POWER REDUCE.",  // a reduction's steps, each a call of the registered function
      "3 RESHAPE MONADIC 0.5 ADD 2 MULTIPLY ; EACH.",
      "'2.5 0.5 ADD 1.5 MULTIPLY' EXECUTE ADD.",
      "2.5 0 MAXIMUM ADD 1 ADD.",  // the lane, then a pair
      "slotted dotted.",
      "30000 INTERVAL 1.5 MULTIPLY 2.5 0.5 ADD 2 MULTIPLY SWAP SUM ADD.",  // a job posted below
  };
  const char* pairs[] = {
      "1.5 0.25 ADD ",                    // the top's own block
      "1.5 DUPLICATE 0.25 SUBTRACT ",     // a shared top: a kept block
      "1.5 @x SET. x 0.25 MULTIPLY ",     // a named top
      "2.5 DUPLICATE 3.5 LESS CHECK 0.75 ?Y 0.5 ?N ",  // a comparison CHECK takes at once
      "2.5 0.25 0 MAXIMUM ADD ",          // the plain lane
      "7 1 ADD 3 SUBTRACT 2 MULTIPLY ",   // integers, which count no rule's operation
  };
  for (const char* pair : pairs)
    for (const char* next : after) expectsame(std::string(pair) + next);
}

// The counts themselves, so that a fault the two runs shared would show: an instruction counts
// one floating-point operation of its own, an addition of reals or one past the integers' range
// one more, a comparison its three, and each pair one element operation.
TEST_P(PairCounts, EachPairCountsItsOwnOperations) {
  const struct {
    const char* sentence;
    double operations, last, total;
  } rows[] = {
      {"2 3 ADD 1 ADD.", 2, 1, 2},
      {"1.5 2.5 ADD 1 ADD.", 2, 2, 4},
      {"1.5 DUPLICATE 2.5 ADD SWAP 1 SUBTRACT.", 2, 1, 3},
      {"9223372036854775807 DUPLICATE 1 ADD SWAP 1 ADD.", 2, 2, 4},
      {"1.5 DUPLICATE ADD.", 1, 2, 2},
      {"2.5 DUPLICATE 3 LESS CHECK DISCARD ?Y.", 1, 4, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    for (bool alone : {false, true}) {
      const outcome o = run(row.sentence, alone);
      EXPECT_EQ(o.operations, row.operations);
      EXPECT_EQ(o.flopos, row.last);
      EXPECT_EQ(o.flops, row.total);
    }
  }
}

// A pair's result is probable where the top is: a constant of the programme never is (its flags
// are its kind's), and one that is, which only a direct call can give, is left to the points.
TEST_P(PairCounts, AResultIsProbableWhereTheTopIs) {
  using namespace testvalues;
  point instruction{};
  instruction.rank = OPERATOR;
  instruction.opcode = op::ADD;
  const pairfunction pair = pairof(op::ADD);
  ASSERT_NE(pair, nullptr);
  const struct {
    uint32_t top, constant;
    bool taken;
  } rows[] = {{0, 0, true}, {ISPROBABLE, 0, true}, {0, ISPROBABLE, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.top | row.constant << 1);
    point* top = interp.sp + 1;
    *top = scalar(integer(5), row.top);
    point constant = scalar(integer(1), row.constant);
    EXPECT_EQ(pair(&top, &constant, &instruction, interp.quads), row.taken);
    EXPECT_EQ(top->data_pointer[0].integer, row.taken ? 6 : 5);
    EXPECT_EQ(top->flags & ISPROBABLE, row.top);
    dropvalue(top);
    dropvalue(&constant);
  }
}

// The instructions' rows (option -i) take each instruction's count as slot 0's total and the
// workers' take it: a reduction whose steps call the registered function (its lane), frames,
// EACH and a posted job, in a run that keeps the rows.
TEST_P(PairCounts, TheRowsCountWhatTheTotalsCount) {
  const uint8_t savedopstime = interp.opstime;
  interp.opstime = 1;
  const auto rows = [] {
    double sum = 0;
    for (const auto& row : InstructionTiming) sum += row.flops;
    return sum;
  };
  const auto totals = [] {
    double sum = 0;
    for (uint32_t i = 0; i < interp.processors; ++i) sum += interp.from_coprocessor[i].flops;
    return sum;
  };
  const char* sentences[] = {
      "(1 2.5 3 0.5) MULTIPLY REDUCE (1.5 2.5 3.5 0.5) POWER REDUCE.",
      "(1.5 2.5 3.5) (0.5 1.5 2.5) ADD 2 MULTIPLY SUM.",
      "1.5 0.25 ADD 2.5 0 MAXIMUM ADD SIN NEGATIVE 9223372036854775807 DUPLICATE ADD.",
      "3 INTERVAL MONADIC 0.5 ADD 2 MULTIPLY ; EACH SUM.",
      "30000 INTERVAL 1.5 MULTIPLY SUM.",
  };
  for (const char* s : sentences) {
    SCOPED_TRACE(s);
    const double rowsbefore = rows(), totalsbefore = totals();
    point* before = interp.sp;
    shown(s);
    EXPECT_GT(totals(), totalsbefore);
    EXPECT_EQ(rows() - rowsbefore, totals() - totalsbefore);
    while (interp.sp > before) dropvalue(interp.sp--);
  }
  interp.opstime = savedopstime;
}

INSTANTIATE_TEST_SUITE_P(Serial, PairCounts, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, PairCounts, ::testing::Values(2u, 4u, 8u));

}  // namespace
