// The marks the translator writes on the constants that may run as one step with the points
// after them, and the run's taking of the steps they mark: a marked pair or comparison under
// CHECK never pushes what the points would push, which the slots above the stack's top show.
#include <gtest/gtest.h>

#include <string>

#include "core/point.h"
#include "sentences.h"
#include "translation.h"

namespace {

using PairMarks = Translation;

// Each constant's mark, at the top level and in a body (`inbody`: the point's index in the
// function's body, the header first), once the sentence is whole: a postfix word or a condition
// mark written after the instruction takes the mark away, a condition mark on the constant the
// CHECK's.
TEST_F(PairMarks, EachConstantIsMarkedForWhatFollowsIt) {
  const struct {
    const char* sentence;
    bool inbody;
    int at;
    uint16_t pairing;
  } rows[] = {
      {"x 1 ADD .", false, 1, PAIRS},
      {"x -1.5 MULTIPLY .", false, 1, PAIRS},
      {"x 'a' LESS .", false, 1, PAIRS},
      {"x 2 LESS CHECK .", false, 1, PAIRS | CHECKS},
      {"x 2 SUBTRACT CHECK .", false, 1, PAIRS | CHECKS},  // the run asks for a check function
      {"x 2 ?Y LESS CHECK .", false, 1, PAIRS},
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
    if (row.inbody) ASSERT_EQ(code[0].rank, FUNCTION);
    if (p->rank >= 0) EXPECT_EQ(p->pairing, row.pairing);
    else EXPECT_EQ(row.pairing, 0);
  }
  // A body inside a body is marked as it is finished.
  ASSERT_GT(sentence("MONADIC MONADIC 3 MAXIMUM ; ; ."), 0);
  EXPECT_EQ(code[0].body[1].rank, FUNCTION);
  EXPECT_EQ(code[0].body[1].body[1].pairing, PAIRS);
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
// Each first value is made by a monadic instruction, so that its block is its own and a pair
// needs no block of the thread's; `free` is the first slot above the top the steps leave
// unwritten.
TEST_P(TakenSteps, AMarkedStepPushesNothing) {
  const struct {
    const char* sentence;
    int free;
  } rows[] = {
      {"-5 NEGATIVE 1 SUBTRACT 2 ADD.", 2},
      {"-9223372036854775807 NEGATIVE 1 ADD.", 2},  // beyond 64 bits: a real, in the top's block
      {"-2.5 NEGATIVE 0.5 MULTIPLY -1.5 MAXIMUM 2 ADD.", 2},
      {"7 DUPLICATE 2 LESS CHECK 1 ?Y.", 2},
      {"-7 NEGATIVE 7 EQUAL CHECK 8 ?Y.", 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    runmarked(row.sentence, false);
    const std::string fused = written;
    ASSERT_GE(interp.sp, before + 1);
    for (int i = row.free; i <= ABOVE; ++i) EXPECT_TRUE(untouched(i)) << i;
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
    EXPECT_EQ(interp.sp->pairing, 0);
    dropvalue(interp.sp--);
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, TakenSteps, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, TakenSteps, ::testing::Values(2u, 4u, 8u));

}  // namespace
