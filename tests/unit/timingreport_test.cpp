#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/instructions.h"
#include "machine/instructiontiming.h"
#include "machine/machine.h"

namespace {

// The report with every row cleared but the given ones; the raw timing section, which reads
// the process's own times, is cut off.
std::string report(uint8_t withflops, uint8_t summary, uint8_t terse) {
  for (auto& row : InstructionTiming) row[0] = row[1] = row[2] = row[3] = 0;
  double* add = InstructionTiming[op::ADD];
  add[TIMING_TIME] = 2.0, add[TIMING_SQUARED] = 4.5, add[TIMING_OPERATIONS] = 1000,
  add[TIMING_FLOPS] = 500;
  double* collect = InstructionTiming[op::COLLECT];
  collect[TIMING_TIME] = 90.0, collect[TIMING_SQUARED] = 8100, collect[TIMING_OPERATIONS] = 10;
  flops = withflops, just_summary = summary, terse_ops = terse;
  verbs = 100;
  testing::internal::CaptureStdout();
  timingreport();
  std::string out = testing::internal::GetCapturedStdout();
  flops = just_summary = terse_ops = 0;
  for (auto& row : InstructionTiming) row[0] = row[1] = row[2] = row[3] = 0;
  return out.substr(0, out.find("\nRaw timing:"));
}

TEST(TimingReport, RowsWithFloatingPointColumns) {
  EXPECT_EQ(report(1, 0, 0),
            "\n\nExecution timing per operation:\n\n"
            "ADD:\t\t500.000    op/S\t250.000  flop/S\t   2.000 S,\t   2.174 %t\n"
            "\t   2.000 mS   avg,  67.052 mS   sdev,  1.000   Kops\n"
            "\t   0.500  fp/op\t\t      500.000    fpops\n"
            "COLLECT:\t  0.111    op/S\t\t\t       1:30.000 m:S,\t  97.826 %t\n"
            "\t   9.000 S    avg,  27.000 S    sdev, 10.000    ops\n"
            "--------------------------------------------------------------------------------\n"
            "Summary:\t 91.089 mS   avg,   2.831 S    sdev, n=1010\n"
            "\t\t 10.978    op/S,     5.435    flop/S, 500.000    fpops\n");
}

TEST(TimingReport, TerseRowsAndTheSummaryAlone) {
  std::string terse = report(1, 0, 1);
  EXPECT_NE(terse.find("ADD:\t\t500.000    op/S\t\t250.000    flop/S\t   2.000 S,\t   2.174 %t\t"
                       "   0.500  fp/op\n"),
            std::string::npos)
      << terse;
  EXPECT_NE(terse.find("COLLECT:\t  0.111    op/S\t\t\t       1:30.000 m:S,\t  97.826 %t\n"),
            std::string::npos)
      << terse;
  EXPECT_EQ(report(0, 1, 0).find("\n\nExecution timing:\n-------------------------------\nSummary:\t"),
            0u);
}

TEST(TimingReport, NothingWithoutARowUsed) {
  for (auto& row : InstructionTiming) row[0] = row[1] = row[2] = row[3] = 0;
  testing::internal::CaptureStdout();
  timingreport();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
