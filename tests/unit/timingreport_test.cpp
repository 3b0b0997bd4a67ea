/*
 * Checks the timing report's text against figures that can be worked out by hand. A helper fills
 * two instruction rows, sets the report's options, captures the output and clears the shared state
 * again. Rows, options and processor records are globals, so a test that changes more of them puts
 * them back itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/instructions.h"
#include "core/timing.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"

namespace {

// The report with every row cleared but the given ones; the raw timing section, which reads
// the process's own times, is cut off.
std::string report(uint8_t withflops, uint8_t summary, uint8_t terse, uint32_t slots = 1) {
  for (auto& row : InstructionTiming) row = {};
  // The values are seconds, the sum of squared seconds, operations and floating-point operations.
  InstructionTiming[op::ADD] = {2.0, 4.5, 1000, 500};
  InstructionTiming[op::COLLECT] = {90.0, 8100, 10, 0};
  interp.flops = withflops, interp.just_summary = summary, interp.terse_ops = terse;
  interp.sessionsteps = 100;
  testing::internal::CaptureStdout();
  timingreport(slots);
  std::string out = testing::internal::GetCapturedStdout();
  // Options and rows are cleared again, since other tests read the same globals.
  interp.flops = interp.just_summary = interp.terse_ops = 0;
  for (auto& row : InstructionTiming) row = {};
  return out.substr(0, out.find("\nRaw timing:"));
}

TEST(TimingReport, RowsWithFloatingPointColumns) {
  // ADD averages 2 / 1000 = 2 mS, with a deviation of sqrt(4.5 / 1000 - 0.002^2) = 67.052 mS, and
  // takes 2 of 92 seconds, 2.174 %. The summary pools both rows: 92 / 1010 = 91.089 mS. COLLECT
  // has no floating-point operations, so those columns stay blank.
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
  // The terse form drops the averages and brings the fp/op figure up to the row's own line.
  EXPECT_NE(terse.find("ADD:\t\t500.000    op/S\t\t250.000    flop/S\t   2.000 S,\t   2.174 %t\t"
                       "   0.500  fp/op\n"),
            std::string::npos)
      << terse;
  EXPECT_NE(terse.find("COLLECT:\t  0.111    op/S\t\t\t       1:30.000 m:S,\t  97.826 %t\n"),
            std::string::npos)
      << terse;
  // Position 0 shows that no row comes before the summary.
  EXPECT_EQ(report(0, 1, 0).find("\n\nExecution timing:\n-------------------------------\nSummary:\t"),
            0u);
}

// The slots in use are those the run ended with, whatever the stopped workers left behind.
TEST(TimingReport, EachProcessorSlotInUse) {
  // Both rates use the totals of all rows: processor 0 has 300 / 92 = 3.261 flop/S and 1010 / 300
  // = 3.367 op/fp. The third record lies beyond the two slots asked for and must not appear.
  threadrecord records[3]{};
  records[0].flops = 300, records[1].flops = 200, records[2].flops = 50;
  threadrecord* kept = interp.from_coprocessor;
  interp.from_coprocessor = records;
  std::string two = report(1, 0, 0, 2), none = report(0, 0, 0, 2), one = report(1, 0, 0, 1);
  // The records are local to the test, so the global pointer must be put back before they go out
  // of scope.
  interp.from_coprocessor = kept;
  EXPECT_NE(two.find("--------------------------------------------------------------------------------\n"
                     "Per processor (thread) floating point perfomance:\n"
                     "Processor 0:\t\t  3.261    flop/S\t   3.367  op/fp\n"
                     "Processor 1:\t\t  2.174    flop/S\t   5.050  op/fp\n"
                     "--------------------------------------------------------------------------------\n"
                     "Summary:"),
            std::string::npos)
      << two;
  EXPECT_EQ(two.find("Processor 2:"), std::string::npos) << two;
  // Without the floating-point option the heading stays, but no processor is listed. With a single
  // slot the whole section is left out.
  EXPECT_NE(none.find("Per processor (thread) floating point perfomance:\n-----"), std::string::npos)
      << none;
  EXPECT_EQ(one.find("Per processor"), std::string::npos) << one;
}

// Cycle figures from millions of cycles c: below 0.001 in cycles, below 1 in thousands, below
// 1000 in millions, else in milliards.
TEST(TimingReport, CycleUnits) {
  // Seconds times MHz give millions of cycles. At 1 MHz ADD needs 0.002 million, shown as 2.00
  // Kcy; at 1000 MHz COLLECT needs 9000 million, shown as 9.00 Gcy. A clock of 0 gives 0.00 cy
  // throughout.
  struct Case {
    int64_t mhz;
    const char* add;      // ADD: 0.002 s per operation
    const char* addfp;    // ADD: 0.004 s per floating-point operation
    const char* collect;  // COLLECT: 9 s per operation
    const char* summary;  // 92 s over 1010 operations
  } cases[] = {
      {1, "  2.00   Kcy/op  ", "  4.00   Kcy/fp  ", "  9.00  Mcy/op   ", " 91.09   Kcy/op\t"},
      {1000, "  2.00  Mcy/op   ", "  4.00  Mcy/fp   ", "  9.00 Gcy/op    ", " 91.09  Mcy/op\t"},
      {0, "  0.00     cy/op ", "  0.00     cy/fp ", "  0.00     cy/op ", "  0.00     cy/op\t"},
  };
  for (const Case& c : cases) {
    int64_t keptmhz = interp.MHz;
    interp.MHz = c.mhz, interp.processor_performance = 1;
    std::string out = report(1, 0, 0);
    // Put back at once, as the rows the other tests expect have no cycle column.
    interp.MHz = keptmhz, interp.processor_performance = 0;
    EXPECT_NE(out.find(std::string("%t\n\t") + c.add + "   2.000 mS   avg,"), std::string::npos)
        << c.mhz << out;
    EXPECT_NE(out.find(std::string("\t") + c.addfp + "   0.500  fp/op"), std::string::npos)
        << c.mhz << out;
    EXPECT_NE(out.find(std::string("%t\n\t") + c.collect + "   9.000 S    avg,"), std::string::npos)
        << c.mhz << out;
    EXPECT_NE(out.find(std::string("Summary:\t") + c.summary), std::string::npos) << c.mhz << out;
  }
}

// With every row at zero even the headings and the raw timing section are left out.
TEST(TimingReport, NothingWithoutARowUsed) {
  for (auto& row : InstructionTiming) row = {};
  testing::internal::CaptureStdout();
  timingreport(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
