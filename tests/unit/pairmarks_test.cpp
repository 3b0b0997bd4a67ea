// The marks the translator writes on the constants that may run as one step with the points
// after them, and the run's taking of the steps they mark: a marked pair or comparison under
// CHECK never pushes what the points would push, which the slots above the stack's top show.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/instructions.h"
#include "core/keptblocks.h"
#include "core/point.h"
#include "machine/primitives.h"
#include "scalar/scalars.h"
#include "sentences.h"
#include "translation.h"
#include "values.h"

namespace {

using PairMarks = Translation;

// Each constant's mark, at the top level and in a body (`inbody`: the point's index in the
// function's body, the header first), once the sentence is whole: a postfix word or a condition
// mark written after the instruction or on the constant takes the mark away.
TEST_F(PairMarks, EachConstantIsMarkedForWhatFollowsIt) {
  const struct {
    const char* sentence;
    bool inbody;
    int at;
    uint8_t step;
  } rows[] = {
      {"x 1 ADD .", false, 1, PAIRS},
      {"x -1.5 MULTIPLY .", false, 1, PAIRS},
      {"x 'a' LESS .", false, 1, PAIRS},
      {"x 2 LESS CHECK .", false, 1, PAIRS | CHECKS},
      {"x 2 SUBTRACT CHECK .", false, 1, PAIRS},  // no truth values: the CHECK is a step apart
      {"x 2 CIRCULAR .", false, 1, 0},            // no pair's entries
      {"x 2 ?Y LESS CHECK .", false, 1, 0},
      {"x 2 LESS ?Y CHECK .", false, 1, 0},
      {"x 2 LESS CHECK ?N .", false, 1, PAIRS},
      {"x 2 ADD REDUCE .", false, 1, 0},
      {"x 2 RESHAPE .", false, 1, 0},
      {"x 2 SIN .", false, 1, 0},
      {"x 1i2 ADD .", false, 1, 0},
      {"x (1 2) ADD .", false, 1, 0},
      {"x 'ab' LESS .", false, 1, 0},
      {"x POW2 .", false, 1, 0},  // a word's hidden operand
      {"x 1 .", false, 1, 0},
      {"1 2 ADD .", false, 0, 0},
      {"MONADIC DUP 2 LESS CHECK RETURN ?Y DUP 1 SUBTRACT ; .", true, 2, PAIRS | CHECKS},
      {"MONADIC DUP 2 LESS CHECK RETURN ?Y DUP 1 SUBTRACT ; .", true, 7, PAIRS},
      {"MONADIC 1 ; .", true, 1, 0},  // before the body's end
      {"MONADIC MONADIC 3 MAXIMUM ; ; .", true, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    ASSERT_GT(sentence(row.sentence), 0);
    const point* p = row.inbody ? code[0].body + row.at : &code[row.at];
    if (row.inbody) {
      ASSERT_EQ(code[0].rank, FUNCTION);
    }
    if (p->rank >= 0) EXPECT_EQ(p->step, row.step);
    else EXPECT_EQ(row.step, 0);
  }
  // A body inside a body is marked as it is finished.
  ASSERT_GT(sentence("MONADIC MONADIC 3 MAXIMUM ; ; ."), 0);
  EXPECT_EQ(code[0].body[1].rank, FUNCTION);
  EXPECT_EQ(code[0].body[1].body[1].step, PAIRS);
}

// The slots above the stack's top hold a mark the run's pushes would write over.
class TakenSteps : public SentenceRuns {
 protected:
  static constexpr int ABOVE = 4;
  point* before = nullptr;
  std::string written;

  void runmarked(const std::string& s, bool alone) {
    before = interp.sp;
    for (int i = 1; i <= ABOVE; ++i) {
      before[i] = point{};
      before[i].rank = INVALID;
      before[i].elements = 0xFEEDu;
    }
    testing::internal::CaptureStdout();
    sentence(s, [&] {
      if (alone) budgetsteps(int64_t{1} << 40);
    });
    written = testing::internal::GetCapturedStdout();
  }
  // Whether slot i above the stack's top before the run was never written.
  bool untouched(int i) const { return before[i].rank == INVALID && before[i].elements == 0xFEEDu; }
  void TearDown() override {
    if (before)
      while (interp.sp > before) dropvalue(interp.sp--);
    SentenceRuns::TearDown();
  }
};

// Each marked step is taken as one where nothing watches the run: the constant (and the
// duplicate before a comparison under CHECK) never pushed; with every point run alone, they are.
// (A duplicate before a pair pushes a value either way: its pushed pair function is probed at
// once below.)
// Each first value is made by a monadic instruction, so that its block is its own and a pair
// needs no block of the thread's; `free` is the first slot above the top the steps leave
// unwritten.

// The opcode table's column of pair steps, which the marks are written from, and the rows the
// installed primitives registered: every instruction the column names has the entries a marked
// step calls without asking, the check where its results are truth values, and no other has any.
TEST_F(PairMarks, EachPairStepOfTheTableHasItsEntries) {
  installscalars();
  for (uint16_t o = 0; o < INSTRUCTIONCOUNT; ++o) {
    SCOPED_TRACE(Instructions[o]);
    const pairsteps steps = Pairsteps[o];
    EXPECT_EQ(pairof(o) != nullptr, steps != pairsteps::none);
    EXPECT_EQ(pushedof(o) != nullptr, steps != pairsteps::none);
    EXPECT_EQ(plainof(o) != nullptr, steps != pairsteps::none);
    EXPECT_EQ(checkof(o) != nullptr, steps == pairsteps::checks);
  }
}
TEST_P(TakenSteps, AMarkedStepPushesNothing) {
  const struct {
    const char* sentence;
    int free;
    bool kept;  // the step writes into a block the thread keeps, where it keeps one
  } rows[] = {
      {"-5 NEGATIVE 1 SUBTRACT 2 ADD.", 2, false},
      {"-9223372036854775807 NEGATIVE 1 ADD.", 2, false},  // beyond 64 bits: a real, in the top's block
      {"-2.5 NEGATIVE 0.5 MULTIPLY -1.5 MAXIMUM 2 ADD.", 2, false},
      {"7 DUPLICATE 2 LESS CHECK 1 ?Y.", 2, false},
      {"-7 NEGATIVE 7 EQUAL CHECK 8 ?Y.", 2, false},
      {"-5 NEGATIVE DUPLICATE 1 SUBTRACT DISCARD.", 3, true},
      {"5 DUPLICATE 2.5 MULTIPLY DUPLICATE 2 LESS CHECK DISCARD.", 3, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    // A few blocks let go of, which the thread keeps where it keeps any.
    dataelement* spare[4];
    for (dataelement*& d : spare) d = newdata(1);
    for (dataelement*& d : spare) release(d);
    dataelement* again = keptunsetcell();
    const bool keeps = again != nullptr;
    if (again) release(again);
    runmarked(row.sentence, false);
    const std::string fused = written;
    ASSERT_GE(interp.sp, before + 1);
    if (keeps || !row.kept) {
      for (int i = row.free; i <= ABOVE; ++i) EXPECT_TRUE(untouched(i)) << i;
    }
    while (interp.sp > before) dropvalue(interp.sp--);
    runmarked(row.sentence, true);
    EXPECT_EQ(written, fused);
    EXPECT_FALSE(untouched(row.free));
    while (interp.sp > before) dropvalue(interp.sp--);
  }
}

// A constant whose pair is not taken is pushed as a value without the programme's mark: an
// empty top is the instruction's result, the constant's copy.
TEST_P(TakenSteps, APushedConstantLeavesItsMarkBehind) {
  for (const char* s : {"'' 1 ADD.", "'' 2.5 LESS."}) {
    SCOPED_TRACE(s);
    runmarked(s, false);
    ASSERT_EQ(interp.sp, before + 1);
    EXPECT_EQ(interp.sp->rank, 0);
    EXPECT_EQ(interp.sp->step, 0);
    dropvalue(interp.sp--);
  }
}

// A duplicate's or a local slot's value before a marked pair, read where it stands: the pushed
// pair function of each instruction takes two plain scalars at once, pushes the result in a
// block of its own (one the thread keeps) and leaves the value as it stood; a named value, a
// pair of kinds without a rule, a complex value and a thread that keeps no block are refused
// with nothing done.
TEST_P(TakenSteps, EachPairIsPushedAtOnce) {
  using namespace testvalues;
  std::optional<threadkeeping> keeping;
  if (!thisthread.kept.keeping) keeping.emplace();
  point instruction{};
  instruction.rank = OPERATOR;
  for (bool keeps : {true, false}) {
    // Made at each round: a value's name is let go of with the value.
    const struct {
      const char* what;
      uint16_t opcode;
      dataelement value, constant;
      bool taken;
      int32_t kind;
      int64_t integer;  // the result of an integer kind
    } rows[] = {
        {"ADD", op::ADD, integer(5), integer(7), true, INTEGER, 12},
        {"SUBTRACT", op::SUBTRACT, integer(5), integer(7), true, INTEGER, -2},
        {"MULTIPLY", op::MULTIPLY, integer(-5), integer(7), true, INTEGER, -35},
        {"LESS", op::LESS, integer(5), integer(7), true, INTEGER, 1},
        {"MAXIMUM", op::MAXIMUM, integer(5), integer(7), true, INTEGER, 7},
        {"ADD past 64 bits", op::ADD, integer(INT64_MAX), integer(1), true, REAL, 0},
        {"reals", op::MULTIPLY, real(2.5), integer(2), true, REAL, 0},
        {"named", op::ADD, named(integer(5), "x"), integer(1), false, 0, 0},
        {"no rule", op::ADD, integer(5), character('a'), false, 0, 0},
        {"complex", op::ADD, complexnumber(1, 2), integer(1), false, 0, 0},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (keeps ? "" : ", no block kept"));
      instruction.opcode = row.opcode;
      pushedfunction pushed = pushedof(row.opcode);
      ASSERT_NE(pushed, nullptr);
      point slots[2] = {scalar(row.value), point{}};
      point constant = scalar(row.constant);
      dataelement* block = slots[0].data_pointer;
      // One block kept for the result, or every kept block taken.
      std::vector<dataelement*> taken;
      bool kept = false;
      if (keeps) {
        dataelement* spare = newdata(1);
        release(spare);
        dataelement* again = keptunsetcell();
        kept = again != nullptr;
        if (again) release(again);
      } else {
        while (dataelement* d = keptunsetcell()) taken.push_back(d);
      }
      point* top = &slots[0];
      const bool done = pushed(&top, &slots[0], &constant, &instruction, interp.quads);
      for (dataelement* d : taken) release(d);
      const bool expected = row.taken && kept;
      EXPECT_EQ(done, expected);
      EXPECT_EQ(top, done ? &slots[1] : &slots[0]);
      EXPECT_EQ(slots[0].data_pointer, block);  // the value stands as it was
      EXPECT_EQ(blockcount(block), 1);
      EXPECT_EQ(block[0].kind, row.value.kind);
      if (done) {
        EXPECT_NE(slots[1].data_pointer, block);
        EXPECT_EQ(blockcount(slots[1].data_pointer), 1);
        EXPECT_EQ(slots[1].data_pointer[0].kind, row.kind);
        if (row.kind == INTEGER) {
          EXPECT_EQ(slots[1].data_pointer[0].integer, row.integer);
        }
        dropvalue(&slots[1]);
      }
      dropvalue(&slots[0]);
      dropvalue(&constant);
    }
  }
}

// A pushed pair leaves what the points run alone leave: a duplicate, a slot and a name of values
// at the edges of 64 bits, of a character, of a value with a shape block, after a pending job and
// at the edge of the stack, a name of each lookup, unbound, forgotten part-way or a verb's, and a
// constant bearing a condition mark, which the step leaves to run as it stands.
using PushedPairs = StepOracle;
TEST_P(PushedPairs, LeaveWhatThePointsRunAloneLeave) {
  sentence("VARS 1 MONADIC @&1 SET &1 1 SUBTRACT &1 2 MULTIPLY &1 ; VERB @slotted SET.");
  sentence("7 @x SET.");
  const char* sentences[] = {
      "9223372036854775807 NEGATIVE DUPLICATE -2 SUBTRACT DUPLICATE 1 ADD.",
      "-9223372036854775807 DUPLICATE 1 SUBTRACT DUPLICATE -1 ADD.",
      "4611686018427387904 DUPLICATE 2 MULTIPLY.",
      "2.5 DUPLICATE 1.5 SUBTRACT DUPLICATE -1E308 MULTIPLY.",
      "9223372036854775807 slotted -9223372036854775807 slotted 2.5 slotted.",
      "x DUPLICATE 1 SUBTRACT x.",
      "'a' DUPLICATE 'b' MAXIMUM DUPLICATE 'a' LESS.",
      "3 DUPLICATE 'a' ADD.",
      "3 DUPLICATE 2 ?Y ADD 0 CHECK 4 DUPLICATE 2 ?Y ADD 5 DUPLICATE 1 ?N SUBTRACT.",
      "() 5 RESHAPE DUPLICATE 1 ADD.",
      "1i2 DUPLICATE 1 ADD.",
      "20000 INTERVAL 1 ADD 5 DUPLICATE 1 ADD SWAP SUM.",
      "20000 INTERVAL 1 ADD SUM DUPLICATE 1 ADD.",
      // A name's value before the pair: of each lookup, a system variable's, none, a verb's.
      "x 1 SUBTRACT x 2.5 MULTIPLY x 2 LESS x.",
      "#IO 1 ADD #CT 0.5 MULTIPLY.",
      "MONADIC @$w SET $w 1 ADD $w 2 LESS $w ; VERB @dollar SET. 3 dollar -9223372036854775807 dollar.",
      "MONADIC @_u SET _u 1 SUBTRACT _u ; VERB @under SET. 3 under.",
      "MONADIC @.v SET .v 1 ADD .v 'a' ADD ; VERB @dotted SET. 3 dotted.",
      "x 'a' ADD.",
      "@unbound FORGET unbound 1 ADD.",
      "MONADIC 1 ADD ; VERB @inc SET. 4 inc 1 ADD.",
      "MONADIC @x FORGET 2 x 1 ADD ; VERB @forgets SET. 5 forgets x.",
  };
  for (const char* s : sentences) expectsame(s);
  for (int slots = STACKPOINTS - 10; slots < STACKPOINTS - 2; ++slots) {
    const std::string n = std::to_string(slots);
    run("VARS " + n + " MONADIC @&1 SET &1 DUPLICATE DUPLICATE DUPLICATE 2 ADD &1 2 SUBTRACT " +
            "COUNTSTACK ; VERB @f SET.",
        false);
    expectsame("5 f COUNTSTACK.");
  }
}
INSTANTIATE_TEST_SUITE_P(Serial, PushedPairs, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, PushedPairs, ::testing::Values(2u, 4u, 8u));

INSTANTIATE_TEST_SUITE_P(Serial, TakenSteps, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, TakenSteps, ::testing::Values(2u, 4u, 8u));

}  // namespace
