// A job names the primitive whose rules its call runs, whatever instruction calls them, so that
// the workers run the kernel installed beside those rules: POWER's through POW2, LOGARITHM's
// through LD, the reduced function's through REDUCE, MULTIPLY's through MASK's weighing.
#include "sentences.h"

namespace {

class JobFunctions : public SentenceRuns {};

TEST_P(JobFunctions, NameTheRulesTheirCallRuns) {
  struct {
    const char* sentence;
    uint16_t function;
  } cases[] = {
      {"v POW2 DISCARD.", op::POWER},
      {"v POWE DISCARD.", op::POWER},
      {"v POW10 DISCARD.", op::POWER},
      {"v LD DISCARD.", op::LOGARITHM},
      {"v LOG10 DISCARD.", op::LOGARITHM},
      {"v ENCLOSE v ENCLOSE CATENATE MAXIMUM REDUCE DISCARD.", op::MAXIMUM},
      {"v ENCLOSE v ENCLOSE CATENATE ADD REDUCE DISCARD.", op::ADD},
      // A large sum of integers is a job of its own kind, posted by the reduction.
      {"v ADD REDUCE DISCARD.", jobkind::INTEGERSUM},
      // MASK weighs a nested neighbour by MULTIPLY's rules.
      {"v ENCLOSE v ENCLOSE CATENATE (2) MONADIC ; MASK DISCARD.", op::MULTIPLY},
      {"v NEGATIVE DISCARD.", op::NEGATIVE},
      {"v 1 ADD DISCARD.", op::ADD},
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
