// Packed vectors: what INTERVAL makes, the gate that makes them cells for an instruction that
// reads cells, and storage refused while a packed value is unpacked, serially and on workers.
#include <gtest/gtest.h>

#include <string>

#include "core/elements.h"
#include "core/storage.h"
#include "sentences.h"

namespace {

class Packed : public SentenceRuns {
 protected:
  // What the sentences of `text` wrote to standard output and error, `arm` called after each
  // one's translation.
  std::string run(const std::string& text, void (*arm)() = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find(". ", at);
      if (end == std::string::npos) end = text.size();
      sentence(text.substr(at, end - at + 1), arm);
    }
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return out + "|" + testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    run("CLEAR.");
    packing = true;
    SentenceRuns::TearDown();
  }
};

// The progressions INTERVAL makes packed, and those it leaves cells: the same values either way.
TEST_P(Packed, IntervalMakesVectorsOfTwoOrMoreNumbersPacked) {
  struct row {
    const char* operand;
    bool packed;
  };
  const row rows[] = {
      {"12000", true},          {"0.5 11999.5 1 COLLECT", true}, {"1", false},
      {"0", false},             {"0i0 2i2", false},
      {"9223372036854775800 9223372036854775807 1 COLLECT", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.operand);
    const std::string sentences = std::string("CLEAR. ") + r.operand + " INTERVAL SUM. CLEAR. " +
                                  r.operand + " INTERVAL REVERSE 3 TAKE. CLEAR. " + r.operand +
                                  " INTERVAL.";
    packing = false;
    const std::string cells = run(sentences);
    EXPECT_FALSE(ispacked(*interp.sp));
    packing = true;
    EXPECT_EQ(run(sentences), cells);
    EXPECT_EQ(ispacked(*interp.sp), r.packed);
  }
}

// An instruction that reads cells finds its packed operand made cells, the name's value left
// packed beside it; the shared block is copied, never written.
TEST_P(Packed, TheClassCheckMakesASharedPackedOperandCells) {
  run("CLEAR. 5 INTERVAL @v SET. v.");
  ASSERT_TRUE(ispacked(*interp.sp));
  EXPECT_EQ(run("CLEAR. v REVERSE. CLEAR. v."), "\n-\n\n\n 5 4 3 2 1\n-\n\n\n 1 2 3 4 5|");
  EXPECT_TRUE(ispacked(*interp.sp));
}

// Storage refused for the cells a packed operand is unpacked into (the instruction's first
// request): 27, the stack as before, and the same instruction runs once storage is back.
TEST_P(Packed, StorageRefusedWhileUnpackingLeavesTheStack) {
  struct row {
    const char* name;
    const char* setup;
    const char* instruction;
  };
  const row rows[] = {
      {"for an instruction", "CLEAR. 12000 INTERVAL @x SET. x.", "REVERSE."},
      {"for a frame", "CLEAR. 12000 INTERVAL @x SET. x 2 COLLECT.", "ADD REDUCE."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run(r.setup);
    point* before = interp.sp;
    const std::string expected = run("COUNTSTACK. DISCARD DUP SUM. DISCARD.");
    const std::string failed = run(r.instruction, [] { failstorage(storagethreads::main, 1); });
    EXPECT_NE(failed.find("27 - out of main storage."), std::string::npos) << failed;
    EXPECT_EQ(interp.sp, before);
    EXPECT_EQ(run("COUNTSTACK. DISCARD DUP SUM. DISCARD."), expected);
    EXPECT_EQ(run(r.instruction).find("27 - "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, Packed, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, Packed, ::testing::Values(2u, 4u, 8u));

}  // namespace
