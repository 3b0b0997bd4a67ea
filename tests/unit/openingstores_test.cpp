// The stores of a call's top arguments into slots that a body opens with (`@&2 SET @&1 SET`):
// counted on the body's FUNCTIONEND point as the body is finished, and made as the frame of a
// call by name opens where nothing watches the run, leaving what those points leave run alone,
// with the same counts, and refused as they are where the stack is full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/point.h"
#include "core/symtab.h"
#include "sentences.h"
#include "translation.h"

namespace {

using OpeningMarks = Translation;

// The FUNCTIONEND point of the function the sentence made, or none.
const point* bodyend(const std::vector<point>& code) {
  if (code[0].rank != FUNCTION) return nullptr;
  const point& end = code[0].body[code[0].elements - 1];
  return end.opcode == op::FUNCTIONEND ? &end : nullptr;
}

// The count on each body's FUNCTIONEND point: the first points' pairs of a slot's address and a
// plain SET, each into a slot of its own, no more than the arguments.
TEST_F(OpeningMarks, EachBodyCountsTheStoresItOpensWith) {
  const struct {
    const char* sentence;
    uint32_t stores;
  } rows[] = {
      {"VARS 1 MONADIC @&1 SET &1 ; .", 1},
      {"VARS 2 DYADIC @&2 SET @&1 SET &1 ; .", 2},
      {"VARS 3 DYADIC @&3 SET @&1 SET &1 @&2 SET ; .", 2},
      {"VARS 2 MONADIC @&1 SET @&2 SET &1 ; .", 1},   // no more than the arguments
      {"VARS 2 DYADIC @&1 SET @&1 SET &1 ; .", 1},    // the same slot again
      {"VARS 2 DYADIC @&1 SET 5 @&2 SET ; .", 1},     // up to the first other point
      {"VARS 1 MONADIC @&1 ASSIGN &1 ; .", 0},
      {"VARS 1 MONADIC @&1 SET ?Y &1 ; .", 0},        // a conditioned SET
      {"VARS 1 MONADIC 1 CHECK @&1 ?Y SET &1 ; .", 0},
      {"VARS 1 MONADIC 5 @&1 SET &1 ; .", 0},
      {"MONADIC @.v SET .v ; .", 0},                  // a name's store, no slot's
      {"MONADIC 1 ADD ; .", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    ASSERT_GT(sentence(row.sentence), 0);
    const point* end = bodyend(code);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->stores, row.stores);
  }
}

// Whether those stores are in place: each argument into the slot of its own place, the last
// first, as many as the arguments, and at least one.
TEST_F(OpeningMarks, EachBodyTellsWhetherItsStoresAreInPlace) {
  const struct {
    const char* sentence;
    bool inplace;
  } rows[] = {
      {"VARS 1 MONADIC @&1 SET &1 ; .", true},
      {"VARS 2 DYADIC @&2 SET @&1 SET &1 ; .", true},
      {"VARS 3 DYADIC @&2 SET @&1 SET &3 ; .", true},    // slots above the arguments
      {"VARS 2 DYADIC @&1 SET @&2 SET &1 ; .", false},   // each into the other's place
      {"VARS 2 MONADIC @&2 SET &1 ; .", false},
      {"VARS 2 DYADIC @&2 SET 5 @&1 SET ; .", false},    // fewer stores than arguments
      {"VARS 3 DYADIC @&3 SET @&1 SET &1 @&2 SET ; .", false},
      {"MONADIC 1 ADD ; .", false},
      {"VARS 1 NILADIC 1 ; .", false},                  // no arguments, so no stores
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    ASSERT_GT(sentence(row.sentence), 0);
    const point* end = bodyend(code);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->inplace != 0, row.inplace);
  }
}

// How a call opens each body's frame, on the body's header: its arguments where they stand with
// no slots and no table of its own; the same with one slot for each argument, each stored into
// its own place by the body's first points; any other way worked out as the call opens.
TEST_F(OpeningMarks, EachBodyTellsHowItsFrameOpens) {
  const struct {
    const char* sentence;
    uint16_t opening;
  } rows[] = {
      {"MONADIC 1 ADD ; .", OPENSPLAIN},
      {"DYADIC ADD ; .", OPENSPLAIN},
      {"NILADIC 1 ; .", OPENSPLAIN},
      {"VARS 1 MONADIC @&1 SET &1 ; .", OPENSINPLACE},
      {"VARS 2 DYADIC @&2 SET @&1 SET &1 ; .", OPENSINPLACE},
      {"VARS 3 DYADIC @&2 SET @&1 SET &3 ; .", OPENSAPART},     // a slot above the arguments
      {"VARS 2 DYADIC @&1 SET @&2 SET &1 ; .", OPENSAPART},     // each into the other's place
      {"VARS 2 DYADIC @&2 SET 5 @&1 SET ; .", OPENSAPART},      // fewer stores than arguments
      {"VARS 1 MONADIC &1 ; .", OPENSAPART},                    // no store
      {"VARS 1 NILADIC 1 ; .", OPENSAPART},
      {"VARS 1 MONADIC @&1 SET &1 @%l ?Y JUMP %l ; .", OPENSAPART},  // a label: a table
      {"MONADIC @.v SET .v ; .", OPENSAPART},
      {"MONADIC @$v SET $v ; .", OPENSAPART},
      {"NEADIC 1 ; .", OPENSAPART},                             // the caller's whole stack
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    ASSERT_GT(sentence(row.sentence), 0);
    ASSERT_EQ(code[0].rank, FUNCTION);
    EXPECT_EQ(code[0].body[0].opening, row.opening);
  }
}

// Whether a body begins with a DISCARD, which LOOP's steps between two turns take with them.
TEST_F(OpeningMarks, EachBodyTellsWhetherItBeginsWithADiscard) {
  const struct {
    const char* sentence;
    bool discards;
  } rows[] = {
      {"DYADIC DISCARD 1 ADD ; .", true},
      {"MONADIC DISCARD ; .", true},
      {"DYADIC 1 DISCARD ADD ; .", false},
      {"MONADIC DISCARD ?Y ; .", false},          // a conditioned DISCARD
      {"DYADIC DUPLICATE DISCARD ; .", false},
      {"MONADIC ; .", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    ASSERT_GT(sentence(row.sentence), 0);
    const point* end = bodyend(code);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->discards != 0, row.discards);
  }
}

// Each slot's point holds its index resolved as it is translated, from 1, as the run reads it;
// an index no slot can have holds none, and the run reads the point's cell instead.
TEST_F(OpeningMarks, EachSlotPointHoldsItsIndex) {
  const struct {
    const char* sentence;
    std::vector<uint16_t> indices;  // of the body's slot points, in order
  } rows[] = {
      {"VARS 3 DYADIC @&3 SET &1 &3 &2 ADD ; .", {3, 1, 3, 2}},
      {"VARS 65535 MONADIC &65535 ; .", {65535}},
      {"VARS 1 MONADIC &0 ; .", {0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    ASSERT_GT(sentence(row.sentence), 0);
    ASSERT_EQ(code[0].rank, FUNCTION);
    std::vector<uint16_t> indices;
    for (const point* p = code[0].body + 1; p->flags; ++p)
      if (p->rank == LOCALVARIABLE || p->rank == LOCALADDRESS) indices.push_back(p->slotindex);
    EXPECT_EQ(indices, row.indices);
  }
}

using OpeningStores = StepOracle;

// A function made while the program runs, by EXECUTE of a text or by ASSEMBLE, tells how its
// frame opens as one translated with the program does, and its calls leave what their points
// leave run alone.
TEST_P(OpeningStores, AFunctionMadeAtRunTimeTellsHowItsFrameOpens) {
  const struct {
    const char* sentence;
    const char* name;
    uint16_t opening;
  } rows[] = {
      {"'VARS 1 MONADIC @&1 SET &1 1 ADD ; VERB @t SET' EXECUTE.", "t", OPENSINPLACE},
      {"'MONADIC 2 MULTIPLY ; VERB @u SET' EXECUTE.", "u", OPENSPLAIN},
      {"'VARS 2 MONADIC @&1 SET &1 ; VERB @w SET' EXECUTE.", "w", OPENSAPART},
      {"'3 ADD' ASSEMBLE VERB @x SET.", "x", OPENSAPART},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    sentence(row.sentence);
    symbol* s = checkhash(interp.variables->table, row.name);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->meaning->rank, FUNCTION);
    EXPECT_EQ(s->meaning->body[0].opening, row.opening);
  }
  for (const char* s : {"4 t.", "4 u.", "4 w.", "4 x.", "(1 2) MONADIC t ; EACH.", "t."})
    expectsame(s);
}

// Calls whose frames open with the stores, and those that then run on into further stores,
// refusals and reads of slots nothing was stored into, leave what their points leave run alone:
// the stack, what is written, the kinds, the steps, operations and floating-point counts.
TEST_P(OpeningStores, AFrameOpenedWithItsStoresGivesWhatItsPointsGive) {
  const char* definitions[] = {
      "VARS 2 DYADIC @&2 SET @&1 SET &1 &2 SUBTRACT ; VERB @minus SET.",
      "VARS 3 DYADIC @&3 SET @&1 SET &1 &3 &2 ; VERB @third SET.",
      "VARS 1 DYADIC @&1 SET &1 ADD ; VERB @kept SET.",
      "VARS 2 MONADIC @&1 SET @&2 SET &1 ; VERB @short SET.",
      "VARS 2 DYADIC @&1 SET @&1 SET &1 ; VERB @twice SET.",
      "VARS 1 MONADIC @&1 SET &1 EXECUTE ; VERB @runs SET.",
      "VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN ?Y &1 1 SUBTRACT fib &1 2 SUBTRACT "
      "fib ADD ; VERB @fib SET.",
      "VARS 2 DYADIC @&2 SET @&1 SET &1 0 EQUAL CHECK @%m ?N JUMP ?N &2 1 ADD RETURN %m &2 0 "
      "EQUAL CHECK @%n ?N JUMP ?N &1 1 SUBTRACT 1 ack RETURN %n &1 1 SUBTRACT &1 &2 1 SUBTRACT "
      "ack ack ; VERB @ack SET.",
      "MONADIC @.t SET .t minus ; VERB @table SET.",
      // Every argument stored, into the slot of another's place; into its own, below a slot
      // left unset.
      "VARS 2 DYADIC @&1 SET @&2 SET &1 &2 SUBTRACT ; VERB @crossed SET.",
      "VARS 3 DYADIC @&2 SET @&1 SET &2 &1 SUBTRACT &3 ; VERB @unset SET.",
  };
  for (const char* d : definitions) sentence(d);
  for (const char* s : {
           "9 4 minus.", "1 2 third.", "3 4 kept.", "5 short.", "1 2 twice.", "12 fib.",
           "2 3 ack.", "7 MONADIC 1 ADD ; runs.", "(1 2 3) @v SET v v minus v.",
           "(1 2 3) MONADIC 5 kept ; EACH.", "(4 5 6) 1 table.", "1 minus.", "'a' 2.5 minus.",
           "minus.", "9 4 crossed.", "9 4 unset.", "(1 2) 3 unset.",
       })
    expectsame(s);
}

// Where the stack has no room for the frame, the call is refused (806) as its points refuse
// it; where it has room for the frame but not for the address the first store's point pushes,
// it is refused there, as its points refuse it; with one point more the call runs as its
// points run.
TEST_P(OpeningStores, AFullStackRefusesTheStoreAsItsPointsDo) {
  sentence("VARS 1 MONADIC @&1 SET &1 1 ADD ; VERB @f SET.");
  for (int room : {1, 2, 3}) {
    SCOPED_TRACE(room);
    std::string reports[2];
    for (int alone = 0; alone < 2; ++alone) {
      point* before = interp.sp;
      point* limit = interp.stacklast;
      interp.stacklast = interp.sp + room;
      testing::internal::CaptureStderr();
      testing::internal::CaptureStdout();
      sentence("1 f.", [&] {
        if (alone) budgetsteps(int64_t{1} << 40);
      });
      std::fflush(nullptr);
      reports[alone] = testing::internal::GetCapturedStdout();
      reports[alone] += testing::internal::GetCapturedStderr();
      interp.stacklast = limit;
      EXPECT_EQ(reports[alone].find("806") != std::string::npos, room < 3) << reports[alone];
      while (interp.sp > before) dropvalue(interp.sp--);
    }
    EXPECT_EQ(reports[0], reports[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, OpeningStores, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, OpeningStores, ::testing::Values(2u, 4u));

}  // namespace
