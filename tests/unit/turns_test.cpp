// A run that LOOP, REPEAT or EACH starts goes on from one turn to the next without ending where
// the turn ends as it should, with the caller's steps between the two made at the run's end;
// any other turn ends the run, and the caller takes it from there. Every sentence here runs that
// way and with every point alone, where each turn is a run of its own (StepOracle): both leave
// and write the same and count the same, with turns that end each way mixed in one walk.
// Serially and on 2, 4 and 8 slots, where a turn's large result leaves a job posted at its end.
#include <gtest/gtest.h>

#include <string>

#include "sentences.h"

namespace {

class Turns : public StepOracle {
 protected:
  // The sentence after `setup` shows `shows` and leaves what every point run alone leaves.
  void same(const std::string& setup, const std::string& text, const char* shows) {
    SCOPED_TRACE(setup + " | " + text);
    if (!setup.empty()) run(setup, false);
    outcome own = run(text, false);
    EXPECT_NE(own.written.find(shows), std::string::npos) << own.written;
    expectsame(text);
  }
};

struct turncase {
  const char* setup;
  const char* sentence;
  const char* shows;
};

const turncase cases[] = {
    // LOOP of each arity over many turns, bodies that discard their counter first and that
    // use it; a counter the body keeps, so that the next is made anew (a name holds it) at
    // every turn or at some; a turn's large result still being made.
    {"", "0 100000 DYADIC DISCARD 1 ADD ; LOOP.", " 100000"},
    {"", "0 1000 DYADIC ADD ; LOOP 7 1000 MONADIC DISCARD ; LOOP 5 NILADIC ; LOOP COLLECT.",
     " 500500 7"},
    {"0 @k SET.", "0 1000 DYADIC DUPLICATE @k SET ADD ; LOOP k COLLECT.", " 500500 1000"},
    {"0 @k SET.",
     "0 1000 DYADIC DUPLICATE 7 RESIDUE 0 EQUAL CHECK DUPLICATE ?Y @k ?Y SET ?Y ADD ; LOOP k "
     "COLLECT.",
     " 500500 994"},
    {"", "0 30 DYADIC DISCARD 5000 INTERVAL ADD ; LOOP SUM.", " 375075000"},
    {"", "0 30 DYADIC 2 RESIDUE 0 EQUAL CHECK 5000 ?Y 1 ?N INTERVAL ADD ; LOOP SUM.",
     " 187612500"},
    // EACH of a function with slots of its own: each run opens them anew.
    {"", "(1 2 3 4) VARS 1 MONADIC @&1 SET &1 1 ADD ; EACH.", " 2 3 4 5"},
    {"", "(1 2 3 4) VARS 2 MONADIC @&1 SET &1 &1 ADD @&2 SET &2 ; EACH.", " 2 4 6 8"},
    // A turn that moves the level, part-way and at the first; a turn that fails part-way.
    {"", "0 10 DYADIC DUPLICATE 6 EQUAL CHECK DUPLICATE ?Y ADD ; LOOP COUNTSTACK.", "978"},
    {"", "10 NILADIC 1 ; LOOP COUNTSTACK.", "980"},
    {"", "0 10 DYADIC DUPLICATE 6 EQUAL CHECK 'a' ?Y ADD ; LOOP COUNTSTACK.", "17 - "},
    // REPEAT over the whole stack; a body that pushes a context of its own at every turn; a
    // loop in a loop; LOOP in a function that calls itself.
    {"", "1 10 MONADIC 2 MULTIPLY ; REPEAT.", " 1024"},
    {"7 @v SET.", "0 50 DYADIC DISCARD NEW CONTEXT _v ADD ; LOOP.", " 350"},
    {"", "0 30 DYADIC DISCARD 20 DYADIC DISCARD 1 ADD ; LOOP ; LOOP.", " 600"},
    {"MONADIC DUPLICATE 0 EQUAL CHECK RETURN ?Y 1 SUBTRACT DUPLICATE 0 SWAP DYADIC ADD ; LOOP "
     "SWAP r ADD ; VERB @r SET.",
     "0 40 r.", " 10660"},
    // EACH of scalars of every plain kind, results of other shapes and none, values left below
    // a result, a named value as a result (held by its name), a boxed cell, a kind that changes
    // at the 64-bit edge.
    {"", "1000 INTERVAL MONADIC 1 ADD ; EACH SUM.", " 501500"},
    {"", "(1 2.5 'a' 0i1 7) MONADIC DUPLICATE ; EACH COLLECT.", " 1 2.5 a 0i1 7 ( 1 2.5 'a' 0i1 7 )"},
    {"", "(1 2.5 'a' 0i1 7) MONADIC 2 RESHAPE ; EACH.", "  ( 1 1 )   ( 2.5 2.5 )  'aa' "},
    {"", "(1 2 3 4 5 6) MONADIC DUPLICATE 3 EQUAL CHECK DISCARD ?Y ; EACH.", "#NIL"},
    {"7 @k SET.", "(1 2 3 4 5 6) MONADIC 4 LESS CHECK k ?Y 8 ?N ; EACH k COLLECT.",
     "  ( 7 7 7 8 8 8 )  7"},
    {"", "(1 (2 3) 4 5 6) MONADIC 1 ADD ; EACH.", " 2  ( 3 4 )  5 6 7"},
    {"", "(1.5 -2 3) MONADIC 9223372036854775807 ADD ; EACH.", " 9223372036854775805 "},
    // A run that fails part-way, runs that fail from some element on (the name forgotten), a
    // run's large result still being made as it ends.
    {"", "(1 2 3 4 5 6) MONADIC DUPLICATE 4 EQUAL CHECK 'a' ?Y 1 ?N ADD ; EACH COUNTSTACK.",
     "17 - "},
    {"MONADIC 1 ADD ; VERB @g SET.",
     "20 INTERVAL MONADIC DUPLICATE 10 EQUAL CHECK @g ?Y FORGET ?Y g ; EACH SUM.", "23 - "},
    {"", "(1 2 3 4 5 6) MONADIC 5000 INTERVAL ADD SUM ; EACH.", " 12507500 12512500 "},
    {"", "(1 2 3 4 5 6) MONADIC 5000 INTERVAL ADD ; EACH MONADIC SUM ; EACH.", " 12532500"},
    // Recursion through EACH; a walk refused for its depth (806); a named callee with a table
    // of its own, whose .v and $v each run stores and reads; a callee redefined part-way.
    {"MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT SWAP 2 SUBTRACT COLLECT "
     "MONADIC f ; EACH SUM ; VERB @f SET.",
     "15 f.", " 610"},
    {"MONADIC DUPLICATE RAVEL MONADIC h ; EACH ; VERB @h SET.", "1 2 h COUNTSTACK.", "806 - "},
    {"MONADIC @.v SET .v 1 ADD ; VERB @inc SET.", "1000 INTERVAL MONADIC inc ; EACH SUM.",
     " 501500"},
    {"MONADIC @$v SET $v 1 ADD ; VERB @inc SET.", "1000 INTERVAL MONADIC inc ; EACH SUM.",
     " 501500"},
    {"MONADIC 1 ADD ; VERB @g SET MONADIC 2 ADD ; @f2 SET.",
     "1000 INTERVAL MONADIC DUPLICATE 500 EQUAL CHECK f2 ?Y VERB ?Y @g ?Y SET ?Y g ; EACH SUM 1 g "
     "COLLECT.",
     " 502001 3"},
};

TEST_P(Turns, GoOnAsEachRunWouldAlone) {
  for (const turncase& c : cases) same(c.setup, c.sentence, c.shows);
}

INSTANTIATE_TEST_SUITE_P(Serial, Turns, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, Turns, ::testing::Values(2u, 4u, 8u));

// Storage refused at any request of a walk or a loop whose turns go on within one run: the
// error once, nothing lost (the sanitizer build sees any block left behind), and the sentence
// run again whole shows what it showed before the first refusal.
using TurnsRefused = SentenceRuns;

TEST_P(TurnsRefused, StorageRefusedAtAnyRequestLosesNothing) {
  const char* sentences[] = {
      "(1 2 3 4 5 6) MONADIC 2 RESHAPE SUM ; EACH.",
      "0 6 DYADIC DISCARD 3 3 RESHAPE SUM ADD ; LOOP.",
      "(1 2.5 3 4) MONADIC DUPLICATE 3 EQUAL CHECK 2 ?Y 1 ?N RESHAPE ; EACH.",
  };
  for (const char* s : sentences) {
    SCOPED_TRACE(s);
    shown("CLEAR.");
    std::string whole = shown(s);
    shown("CLEAR.");
    stoppedeverywhere(s, whole, [](int64_t n) { failstorage(storagethreads::main, n); }, "27 - ");
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, TurnsRefused, ::testing::Values(1u));

}  // namespace
