// COLLECT's vector: its kinds, whether they are mixed, its nesting and its holds, as a sentence
// leaves them, for a pair (a tree's node, compiled apart) and for longer and shorter runs.
#include <gtest/gtest.h>

#include <string>

#include "core/elements.h"
#include "core/refderef.h"
#include "sentences.h"

namespace {

using Collected = SentenceRuns;

constexpr uint32_t SUMMARY = KINDBITS | STRUCTURED | ISSTRUCTURE | COMPLEXED | HASFILE | ISVECTOR;

TEST_P(Collected, KindsMixingAndNestingOfTheVector) {
  struct row {
    const char* sentence;
    uint32_t flags;
    int16_t depth;
    uint32_t elements;
  };
  const row rows[] = {
      {"MARK 1 2 COLLECT.", ISVECTOR | HASINTEGER, 1, 2},
      {"MARK 1 2.5 COLLECT.", ISVECTOR | HASINTEGER | HASREAL | COMPLEXED, 1, 2},
      {"MARK 1.5 2.5 COLLECT.", ISVECTOR | HASREAL, 1, 2},
      {"MARK 'x' 'y' COLLECT.", ISVECTOR | HASASCII, 1, 2},
      {"MARK 'x' 3 COLLECT.", ISVECTOR | HASASCII | HASINTEGER | COMPLEXED, 1, 2},
      {"MARK (1 2) 3 COLLECT.", ISVECTOR | HASINTEGER | STRUCTURED | ISSTRUCTURE | COMPLEXED, 2, 2},
      {"MARK 3 (1 2) COLLECT.", ISVECTOR | HASINTEGER | STRUCTURED | ISSTRUCTURE | COMPLEXED, 2, 2},
      {"MARK (1 2) (3 4) COLLECT.", ISVECTOR | STRUCTURED | ISSTRUCTURE, 2, 2},
      {"MARK (1 2) MARK 3 4 COLLECT COLLECT.", ISVECTOR | STRUCTURED | ISSTRUCTURE, 2, 2},
      {"MARK 0 INTERVAL 3 REST COLLECT.", ISVECTOR | STRUCTURED | ISSTRUCTURE, 2, 2},
      {"MARK MARK 0 0 COLLECT MARK 0 0 COLLECT COLLECT.", ISVECTOR | STRUCTURED | ISSTRUCTURE, 2, 2},
      {"MARK MARK MARK 0 0 COLLECT 0 COLLECT 0 COLLECT.",
       ISVECTOR | HASINTEGER | STRUCTURED | ISSTRUCTURE | COMPLEXED, 3, 2},
      {"MARK 1 2 3 COLLECT.", ISVECTOR | HASINTEGER, 1, 3},
      {"MARK 1 2 3.5 COLLECT.", ISVECTOR | HASINTEGER | HASREAL | COMPLEXED, 1, 3},
      {"MARK (1 2) (3 4) (5 6) COLLECT.", ISVECTOR | STRUCTURED | ISSTRUCTURE, 2, 3},
      {"1 2 COLLECT.", ISVECTOR | HASINTEGER, 1, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.sentence);
    shown("CLEAR.");
    shown(r.sentence);
    ASSERT_EQ(interp.sp->rank, 1);
    EXPECT_EQ(interp.sp->flags & SUMMARY, r.flags);
    EXPECT_EQ(interp.sp->depth, r.depth);
    EXPECT_EQ(interp.sp->elements, r.elements);
    // The vector alone holds its cells' block, and each box its cell alone.
    EXPECT_EQ(blockcount(interp.sp->data_pointer), 1);
    for (uint32_t i = 0; i < r.elements; ++i) {
      if (cellat(interp.sp, i).kind == SUBARRAY) {
        EXPECT_EQ(blockcount(cellat(interp.sp, i).subarray), 1);
      }
    }
  }
  shown("CLEAR.");
}

// A node read back through FIRST and REST gives its halves as they went in, and the tree, let
// go of, leaves a copy of it kept under a name as it was.
TEST_P(Collected, ANodeReadBackGivesItsHalves) {
  shown("CLEAR.");
  shown("MARK MARK 1 2 COLLECT MARK 3 (4 5) COLLECT COLLECT @t SET.");
  EXPECT_EQ(shown("t FIRST ELEMENT PRINT."), shown("MARK 1 2 COLLECT PRINT."));
  EXPECT_EQ(shown("t REST FIRST ELEMENT PRINT."), shown("MARK 3 (4 5) COLLECT PRINT."));
  EXPECT_EQ(shown("t REST FIRST ELEMENT REST FIRST ELEMENT PRINT."), shown("(4 5) PRINT."));
  const std::string was = shown("t PRINT.");
  shown("t t REST t FIRST ELEMENT CLEAR.");
  EXPECT_EQ(shown("t PRINT."), was);
  shown("CLEAR.");
  shown("@t FORGET.");
}

INSTANTIATE_TEST_SUITE_P(Serial, Collected, ::testing::Values(1u));

}  // namespace
