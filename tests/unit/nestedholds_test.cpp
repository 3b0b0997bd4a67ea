// The holds of nested values, as whole sentences take them: a copy of a nested value (a name's
// read, DUP, a nested step's operand) holds its data block alone, whatever the value nests, and
// leaves every hold inside it as it was; a copy written leaves the values it shares boxes with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/elements.h"
#include "sentences.h"

namespace {

// The hold counts of every box below a value and of each box's data block, in the order of a
// walk: what a copy of the value must leave as it was.
void insidecounts(const point& v, std::vector<int64_t>& into) {
  if (v.rank < 0 || !(v.flags & STRUCTURED) || !v.data_pointer) return;
  for (uint32_t i = 0; i < v.elements; ++i) {
    const dataelement& e = cellat(v, i);
    if (e.kind != SUBARRAY || !e.subarray) continue;
    into.push_back(blockcount(e.subarray));
    if (e.subarray->data_pointer) into.push_back(blockcount(e.subarray->data_pointer));
    insidecounts(*e.subarray, into);
  }
}
std::vector<int64_t> insidecounts(const point& v) {
  std::vector<int64_t> counts;
  insidecounts(v, counts);
  return counts;
}

class NestedHolds : public SentenceRuns {
 protected:
  // Runs each sentence of `text` alone, what it shows left unseen (each ends with ". ", the last with "."), for the scanner
  // reads ahead in the text it is given.
  void sentences(const std::string& text) {
    for (size_t at = 0, end; at < text.size(); at = end + 2) {
      end = text.find(". ", at);
      if (end == std::string::npos) end = text.size() - 1;
      shown(text.substr(at, end - at + 1));
    }
  }
  // What PRINT shows of the value bound to a name.
  std::string printed(const std::string& name) { return shown(name + " PRINT."); }
};

// Each row makes a nested value bound to t, then reads it through `reads`, which leaves copies of
// it (or values made from them) on the stack: no hold inside t changes, t's own data block gains
// one hold for each copy left, and t shows as before once they are gone.
TEST_P(NestedHolds, CopiesHoldTheDataBlockAloneAndLeaveEveryHoldInside) {
  struct row {
    const char* what;
    const char* make;
    const char* reads;
    int64_t copies;
  };
  const row rows[] = {
      {"a tree of depth 12, read three times",
       "0 @t SET. 12 MONADIC DISCARD MARK t t COLLECT @t SET ; LOOP.", "t t DUP.", 3},
      {"texts made by EACH, read in a loop", "3000 INTERVAL MONADIC DISCARD 'ab' ; EACH @t SET.",
       "500 MONADIC DISCARD t SHAPE DISCARD ; LOOP t.", 1},
      {"a nested value's elements through a nested step, sliced over the workers",
       "5000 INTERVAL MONADIC (1 2) ADD ; EACH @t SET.", "t t 1 ADD.", 1},
      {"EACH of a copy's shape over a tree's halves",
       "0 @t SET. 8 MONADIC DISCARD MARK t t COLLECT @t SET ; LOOP.",
       "t MONADIC DUP DISCARD SHAPE ; EACH.", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sentences("CLEAR. " + std::string(r.make));
    const std::string was = printed("t");
    shown("t.");
    ASSERT_TRUE(interp.sp->flags & STRUCTURED);
    const point held = *interp.sp;
    const std::vector<int64_t> before = insidecounts(held);
    const int64_t own = blockcount(held.data_pointer);
    shown(r.reads);
    EXPECT_EQ(insidecounts(held), before);
    EXPECT_EQ(blockcount(held.data_pointer), own + r.copies);
    shown("CLEAR.");  // the binding holds the block still
    EXPECT_EQ(blockcount(held.data_pointer), own - 1);
    EXPECT_EQ(insidecounts(held), before);
    EXPECT_EQ(printed("t"), was);
  }
  sentences("CLEAR. @t FORGET.");
}

// A copy of a nested value converted or rewritten cell by cell leaves the value it was copied
// from, and the values that hold boxes of it, as they were, at every level.
TEST_P(NestedHolds, AWrittenCopyLeavesTheValuesItSharesBoxesWith) {
  const char* const writes[] = {
      "u DEASCII.", "u ENASCII.", "u DECAPSULATE.", "u ENCAPSULATE.", "u MONADIC REST ; EACH.",
      "u FIRST DEASCII.", "u MONADIC DEASCII ; EACH.", "u MIRROR.", "u (9) CATENATE.", "u 7 RESHAPE.", "u u ADD.",
  };
  shown("CLEAR.");
  sentences("MARK (1 2) (65 66) 'ab' `(3 (4 5)) COLLECT @t SET. MARK t t COLLECT @u SET.");
  const std::string t = printed("t"), u = printed("u");
  for (const char* w : writes) {
    SCOPED_TRACE(w);
    shown(w);
    shown("CLEAR.");
    EXPECT_EQ(printed("t"), t);
    EXPECT_EQ(printed("u"), u);
  }
  sentences("CLEAR. @t FORGET. @u FORGET.");
}

INSTANTIATE_TEST_SUITE_P(Serial, NestedHolds, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, NestedHolds, ::testing::Values(4u));

}  // namespace
