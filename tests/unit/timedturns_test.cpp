// The instructions' rows (option -i) of a body that LOOP or EACH runs at every turn: each turn's
// instruction is counted in its row, operations and floating-point operations, as the same
// instruction run once in a sentence of its own is, however many turns ran before it.
#include <gtest/gtest.h>

#include <string>

#include "sentences.h"

namespace {

class TimedTurns : public SentenceRuns {
 protected:
  uint8_t savedopstime = interp.opstime;
  void SetUp() override {
    SentenceRuns::SetUp();
    interp.opstime = 1;
  }
  void TearDown() override {
    interp.opstime = savedopstime;
    SentenceRuns::TearDown();
  }
  // ADD's row after the sentence, from nothing: its operations and its floating-point count.
  std::pair<double, double> addrow(const std::string& s) {
    double* row = InstructionTiming[op::ADD];
    row[TIMING_OPERATIONS] = row[TIMING_FLOPS] = 0;
    point* before = interp.sp;
    sentence(s);
    EXPECT_EQ(interp.sp, before) << s;
    return {row[TIMING_OPERATIONS], row[TIMING_FLOPS]};
  }
};

TEST_P(TimedTurns, EveryTurnCountsItsInstructionAsOneRunAlone) {
  auto [operations, flops] = addrow("1 1.5 ADD DISCARD.");
  ASSERT_GT(flops, 0);
  sentence("MONADIC 1.5 ADD ; VERB @inc SET.");
  const char* turns[] = {
      "0 100 DYADIC DISCARD 1.5 ADD ; LOOP DISCARD.",
      "100 INTERVAL MONADIC 1.5 ADD ; EACH DISCARD.",
      "100 INTERVAL MONADIC inc ; EACH DISCARD.",
  };
  for (const char* s : turns) {
    auto [o, f] = addrow(s);
    EXPECT_EQ(o, 100 * operations) << s;
    EXPECT_EQ(f, 100 * flops) << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, TimedTurns, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, TimedTurns, ::testing::Values(4u));

}  // namespace
