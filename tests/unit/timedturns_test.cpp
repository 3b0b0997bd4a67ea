// The instructions' rows (option -i) of a body that LOOP or EACH runs at every turn: each turn's
// instruction is counted in its row, operations and floating-point operations, as the same
// instruction run once in a sentence of its own is, however many turns ran before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    timingrow& row = InstructionTiming[op::ADD];
    row.operations = row.flops = 0;
    point* before = interp.sp;
    sentence(s);
    EXPECT_EQ(interp.sp, before) << s;
    return {row.operations, row.flops};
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

// A timed run calls every verb at once, never on a record its loop steps: each way of a call, its
// refusals and a rebinding of the name during the run leave what the untimed run leaves. (Not
// the depth's refusal: a timed run nests a run of the C++ stack's at every level, deeper than a
// test's own stack holds in the sanitizer's build.)
TEST_P(TimedTurns, EveryCallWayLeavesWhatTheUntimedRunLeaves) {
  // Each case's sentences, run one after another.
  const std::vector<std::vector<const char*>> calls = {
      {"MONADIC 1 ADD ; VERB @h SET.", "5 h."},
      {"MONADIC VARS 1 MONADIC @&1 SET &1 10 MULTIPLY ; VERB @p SET 1 ADD ; VERB @p SET.", "5 p.",
       "5 p."},
      {"MONADIC @.s SET .s 100 ADD ; VERB @t SET.", "1 t.", "2 t."},
      {"MONADIC @f FORGET 1 ADD ; VERB @f SET.", "5 f.", "5 f."},
      {"1 2 3 NEADIC COUNTSTACK ; VERB @all SET.", "all."},
      {"DYADIC ADD ; VERB @plus SET.", "5 plus."},
      {"VARS 16583 MONADIC ; VERB @wide SET.", "5 wide."},
      {"5 DYADIC ADD ; EXECUTE.", "7 VARS 16583 MONADIC ; EXECUTE.", "5 6 TRIADIC ; DIP."},
      {"MONADIC DUP 2 LESS CHECK RETURN ?Y DUP 1 SUBTRACT fib SWAP 2 SUBTRACT fib ADD ; VERB @fib "
       "SET.",
       "12 fib."},
  };
  for (const auto& sentences : calls) {
    std::string left[2];
    for (uint8_t timed : {0, 1}) {
      interp.opstime = timed;
      point* before = interp.sp;
      for (const char* s : sentences) left[timed] += shown(s);
      left[timed] += printed(before + 1, interp.sp);
      shown("CLEAR.");
    }
    EXPECT_EQ(left[1], left[0]) << sentences.back();
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, TimedTurns, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, TimedTurns, ::testing::Values(4u));

}  // namespace
