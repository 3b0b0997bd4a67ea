// The run's loop runs DUP, SWAP, DISCARD, CHECK of an integer, a skipped IF_YES or IF_NO, RETURN
// and the end of a body itself, where their class check would clear them with nothing to join,
// and tests a point of any other kind for a condition mark once, before it tells the kinds apart.
// Every sentence here runs that way and again with every point alone, the class check's way and
// each case's through the dispatch table (StepOracle): both leave and write the same and count
// the same. Serially and on 2, 4 and 8 slots, where a large value just made leaves a job posted for
// the next instruction to join.
#include <gtest/gtest.h>

#include <string>

#include "environment.h"
#include "sentences.h"

namespace {

class OwnSteps : public StepOracle {
 protected:
  // The sentence after `setup`: it shows `shows` (in what it wrote, its listing of the value on
  // the top among it), and leaves what every point run alone leaves.
  void same(const std::string& setup, const std::string& text, const char* shows = nullptr) {
    SCOPED_TRACE(setup + " | " + text);
    if (!setup.empty()) run(setup, false);
    if (shows) {
      outcome own = run(text, false);
      EXPECT_NE(own.written.find(shows), std::string::npos) << own.written;
    }
    expectsame(text);
  }
};

struct stepcase {
  const char* setup;
  const char* sentence;
  const char* shows;  // what the build before the loop ran any step itself showed, in part
};

// Each finding of each step: its operands there or not, a value of each shape and kind, a job
// posted by the instruction before it (the large vectors, at more than one slot), and the
// refusals, which list the instruction and leave the stack.
const stepcase cases[] = {
    // DUP of a scalar, a named value, a vector, a large result still being made, nothing.
    {"", "7 DUPLICATE ADD 8 DUPLICATE COLLECT.", " 14 8 8"},
    {"5 @n SET.", "n DUPLICATE MULTIPLY n COLLECT.", " 25 5"},
    {"", "(1 2 3) DUPLICATE 1 ADD COLLECT.", "  ( 1 2 3 )   ( 2 3 4 ) "},
    {"", "20000 INTERVAL 2.5 MULTIPLY DUPLICATE ADD SUM.", " 1000050000"},
    {"", "DUPLICATE COUNTSTACK.", "800 - not enough"},
    // SWAP and DISCARD of two, one and no values, and of a large result.
    {"", "1 2 SWAP SUBTRACT 3 SWAP 'x' SWAP COLLECT.", " 3 x 1"},
    {"", "SWAP 4 SWAP 5 COLLECT.", " 4 5"},
    {"", "1 2 DISCARD DISCARD DISCARD 3 COLLECT.", "\n 3"},
    {"", "20000 INTERVAL 1 ADD 5 SWAP DISCARD SUM 3 20000 INTERVAL 2 ADD DISCARD COLLECT.",
     " 5 3"},
    // CHECK of integers, the truth values of comparisons, reals at and beyond their edges, a
    // complex number, characters, vectors empty and not, a one-element vector, nothing.
    {"MONADIC CHECK 'yes' ?Y 'no' ?N ; VERB @t SET.",
     "3 t 0 t -2 t 1 2 LESS t 2 1 LESS t 1.0 t 0.0 t -0.5 t 7.5 t 0i1 t 1i0 t COLLECT.",
     " 'yes' 'no' 'no' 'yes' 'no' 'yes' 'no' 'no' 'yes' 'yes' 'yes'"},
    {"MONADIC CHECK 'yes' ?Y 'no' ?N ; VERB @t SET.",
     "() t (1 2 3) t 5 RAVEL t 0 RAVEL t 1 2 COLLECT t COLLECT 'a' t.", "804 - CHECK"},
    {"", "CHECK COUNTSTACK.", "800 - not enough"},
    {"", "20000 INTERVAL 1 ADD CHECK 'ran' ?Y 0 20000 INTERVAL 1 ADD CHECK 'no' ?N COLLECT.",
     " 'ran' 0"},
    // IF_YES and IF_NO before any CHECK, each way, of a step the loop runs and of others, a
    // conditional call, RETURN conditioned each way in a body.
    {"", "1 ?Y COUNTSTACK.", "147 - no CHECK"},
    {"", "2 DUPLICATE ?N COUNTSTACK.", "148 - no CHECK"},
    {"", "1 CHECK 4 DUPLICATE ?Y 5 DUPLICATE ?N 6 DISCARD ?Y 7 8 SWAP ?N COLLECT.", " 4 4 5 7 8"},
    {"", "0 CHECK 4 DUPLICATE ?Y 5 DUPLICATE ?N 6 DISCARD ?N 7 8 SWAP ?Y 2 1 SUBTRACT ?N COLLECT.",
     " 4 5 5 7 8 1"},
    {"", "1 CHECK 3 MONADIC 1 ADD ; ?Y 0 CHECK 3 MONADIC 1 ADD ; ?Y COLLECT.", " 4 3"},
    {"MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT fib SWAP 2 SUBTRACT fib ADD ; "
     "VERB @fib SET.",
     "12 fib 0 fib 1 fib COLLECT.", " 144 0 1"},
    {"MONADIC DUPLICATE 0 EQUAL CHECK RETURN ?N DISCARD 'zero' ; VERB @z SET.", "0 z 4 z COLLECT.",
     " 'zero' 4"},
    // Points of every other kind under a condition mark, which the loop tests once before it
    // tells their kinds apart: a name, a constant, a local slot and its address, before any
    // CHECK and each way after one; a function literal, never conditioned itself.
    {"5 @x SET.", "0 CHECK x ?Y x ?N 'n' ?N 'y' ?Y COLLECT.", " 5 n"},
    {"5 @x SET.", "x ?N COUNTSTACK.", "148 - no CHECK"},
    {"VARS 1 MONADIC @&1 SET 1 CHECK &1 ?Y &1 ?N 0 CHECK @&1 ?N 9 SWAP SET &1 ; VERB @g SET.",
     "4 g COLLECT.", " 4 9"},
    {"VARS 1 MONADIC &1 ?Y ; VERB @h SET.", "4 h.", "147 - no CHECK"},
    {"", "1 CHECK MONADIC 2 MULTIPLY ; 3 SWAP EXECUTE ?Y COLLECT.", " 6"},
    // An IF_YES or IF_NO right after a CHECK that a step took with the comparison before it (of
    // a slot's value, a duplicate, the top, a name's value): the conditioned RETURN ending the
    // run or skipped, another instruction conditioned, run or skipped, and no IF_YES or IF_NO at
    // all (the sentence's end, the body's).
    {"VARS 1 MONADIC @&1 SET 'a' &1 3 LESS CHECK RETURN ?Y 'b' &1 3 EQUAL CHECK RETURN ?N 'c' ; "
     "VERB @s SET.",
     "1 s 3 s 5 s COLLECT.", "aabcab"},
    {"MONADIC DUPLICATE 3 LESS CHECK DISCARD ?N 10 ; VERB @d SET.", "1 d 5 d COLLECT.", " 1 10 10"},
    {"MONADIC 7 SWAP 3 LESS CHECK NEGATIVE ?Y ; VERB @n SET.", "1 n 5 n COLLECT.", " -7 7"},
    {"5 @x SET.", "x 3 LESS CHECK 'y' ?Y 'n' ?N x 7 LESS CHECK 'y' ?Y 'n' ?N COLLECT.", "ny"},
    {"MONADIC DUPLICATE 2 LESS CHECK ; VERB @e SET.", "1 DUPLICATE 2 LESS CHECK 4 e 1 e COLLECT.",
     " 1 4 1"},
    // SWAP and the marked pair after it, on a scalar, on a vector the pair refuses, and compared
    // under CHECK with the conditioned RETURN after it; a dyadic instruction's plain lane and
    // the RETURN or the end of the body after it, and a lane's refusal (characters) there.
    {"", "1 2 SWAP 3 SUBTRACT (4 5) 6 SWAP 1 ADD COLLECT.", " 2 -2 6  ( 5 6 ) "},
    {"MONADIC 7 SWAP 3 LESS CHECK RETURN ?Y 8 ; VERB @w SET.", "1 w 5 w COLLECT.", " 7 7 8"},
    {"MONADIC DUPLICATE ADD ; VERB @p SET.", "2 p 2.5 p COLLECT.", " 4 5"},
    {"MONADIC DUPLICATE ADD ; VERB @p SET.", "'a' p.", "ADD"},
    {"MONADIC DUPLICATE MULTIPLY RETURN 9 ; VERB @q SET.", "3 q 2 SWAP SUBTRACT COLLECT.", " -7"},
    // The end of a body and RETURN under EACH, LOOP and a call that leaves more values.
    {"", "(1 2 3) MONADIC DUPLICATE MULTIPLY RETURN 9 ; EACH.", " 1 4 9"},
    {"", "0 1000 DYADIC DISCARD 1 ADD ; LOOP.", " 1000"},
    {"NILADIC 1 2 3 SWAP ; VERB @three SET.", "three COLLECT.", " 1 3 2"},
};

TEST_P(OwnSteps, EachStepShowsWhatTheGeneralWayShows) {
  for (const stepcase& c : cases) same(c.setup, c.sentence, c.shows);
}

// DUP at the stack's last point and past it (806), at the top level and in a body whose local
// slots fill the stack up to it: the push refused as the class check lets it through.
TEST_P(OwnSteps, DupAtTheEdgeOfTheStack) {
  for (int slots = STACKPOINTS - 12; slots < STACKPOINTS - 2; ++slots) {
    std::string body = "VARS " + std::to_string(slots) + " MONADIC DUPLICATE DUPLICATE DUPLICATE " +
                       "DUPLICATE DUPLICATE DUPLICATE ; VERB @f SET.";
    same(body, "5 f COUNTSTACK.");
  }
}

// SWAP and the constant pair after it where the pair's push would pass the stack's last point
// (806 as the constant's push gives it), in a body whose local slots fill the stack up to it.
TEST_P(OwnSteps, SwapAndItsPairAtTheEdgeOfTheStack) {
  for (int slots = STACKPOINTS - 12; slots < STACKPOINTS - 2; ++slots) {
    std::string body = "VARS " + std::to_string(slots) + " MONADIC DUPLICATE DUPLICATE SWAP 1 " +
                       "ADD DUPLICATE DUPLICATE SWAP 2 SUBTRACT DUPLICATE SWAP 3 ADD ; VERB @f SET.";
    same(body, "5 f COUNTSTACK.");
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, OwnSteps, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, OwnSteps, ::testing::Values(2u, 4u, 8u));

}  // namespace
