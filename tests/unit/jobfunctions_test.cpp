// A job names the primitive whose rules its call runs, whatever instruction calls them, so that
// the workers run the kernel installed beside those rules: POWER's through POW2, LOGARITHM's
// through LD, the reduced function's through REDUCE.
#include "sentences.h"

namespace {

class JobFunctions : public SentenceRuns {};

TEST_P(JobFunctions, NameTheRulesTheirCallRuns) {
  struct {
    const char* sentence;
    uint16_t function;
  } cases[] = {
      {"v POW2 DISCARD.", op::POWER},
      {"v LD DISCARD.", op::LOGARITHM},
      {"v ENCLOSE v ENCLOSE CATENATE MAXIMUM REDUCE DISCARD.", op::MAXIMUM},
      {"v NEGATIVE DISCARD.", op::NEGATIVE},
  };
  sentence("10000 INTERVAL @v SET.");
  for (const auto& c : cases) {
    to_coprocessors.function = 0;
    sentence(c.sentence);
    EXPECT_EQ(interp.A_Problem, 0) << c.sentence;
    EXPECT_EQ(to_coprocessors.function, c.function) << c.sentence;
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, JobFunctions, ::testing::Values(2u, 4u));

}  // namespace
