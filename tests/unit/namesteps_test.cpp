// Names, local slots and labels at run time leave what their points run alone leave: reads and
// stores of slots and names of every kind, a store over a value another still holds, and a
// label with the JUMP after it, forwards and backwards, plain and conditioned, in a body that
// was redefined or copied, and where the two must run as they stand.
#include <gtest/gtest.h>

#include <string>

#include "sentences.h"

namespace {

using NameSteps = StepOracle;

// A function's stores into its slots and names, and its reads of them, with each kind of value:
// a scalar held once, one a caller's name holds as well, an array, a function, an address.
TEST_P(NameSteps, SlotsAndNamesReadBackWhatWasStored) {
  const char* definitions[] = {
      "VARS 2 DYADIC @&2 SET @&1 SET &1 &2 &1 ; VERB @both SET.",
      "VARS 1 MONADIC @&1 ASSIGN 1 ADD @&1 SET &1 &1 ; VERB @bump SET.",
      "VARS 2 MONADIC @&1 SET &1 @&2 SET 0 @&1 SET &2 &1 ; VERB @moved SET.",
      "VARS 1 MONADIC @&1 SET &1 EXECUTE ; VERB @runs SET.",
      "MONADIC @.v SET .v .v ADD .v ; VERB @dotted SET.",
      "MONADIC @$w SET $w 1 ADD @$w SET $w ; VERB @dollar SET.",
      "MONADIC @x SET x x ; VERB @global SET.",
  };
  for (const char* d : definitions) sentence(d);
  const char* values[] = {
      "7",
      "9223372036854775807",
      "-2.5",
      "1 2 3",
      "'text'",
      "(1 2) (3 4)",
      "y",
      "MONADIC 2 MULTIPLY ;",
      "@y",
  };
  sentence("5 @y SET.");
  for (const char* v : values) {
    std::string value = std::string("(") + v + ")";
    expectsame(value + " 4 both.");
    expectsame("4 " + value + " both.");
    expectsame(value + " moved y.");
    expectsame(value + " dotted y.");
    expectsame(value + " dollar y.");
    expectsame(value + " global y.");
  }
  expectsame("3 bump 2.5 bump y bump y.");
  expectsame("3 MONADIC 2 MULTIPLY ; runs.");
}

// A store over a value a caller still holds lets go of the store's hold alone: the caller's
// copy, on its stack or in its name, stays as it was, and so does a value the function read.
TEST_P(NameSteps, AStoreOverAHeldValueLeavesTheHoldersCopy) {
  const char* definitions[] = {
      "VARS 1 MONADIC @&1 SET &1 9 @&1 SET &1 ; VERB @overslot SET.",
      "MONADIC @.v SET .v 9 @.v SET .v ; VERB @overdotted SET.",
      "MONADIC DISCARD 9 @x SET x ; VERB @overglobal SET.",
  };
  for (const char* d : definitions) sentence(d);
  const char* sentences[] = {
      "(1 2 3) @x SET x overslot x.",
      "4 @x SET x DUPLICATE overslot x.",
      "(1 2 3) @x SET x overdotted x.",
      "4.5 @x SET x overdotted x 1 ADD x.",
      "(1 2 3) @x SET x x overglobal x.",
      "4 @x SET x x overglobal x 1 ADD.",
  };
  for (const char* s : sentences) expectsame(s);
}

// A label and its JUMP: forwards past a part of the body, backwards round a loop of a hundred
// turns, plain and conditioned either way, the JUMP skipped, a label under a condition of its
// own, recursion through a body with labels, and a JUMP to the END point, which ends the run.
TEST_P(NameSteps, ALabelsJumpGoesWhereItsPositionSays) {
  const char* definitions[] = {
      "MONADIC 1 @%over JUMP 2 %over 3 ; VERB @forwards SET.",
      "VARS 1 MONADIC @&1 SET 0 %top 1 ADD &1 1 SUBTRACT @&1 SET &1 0 GREATER CHECK @%top JUMP ?Y ; VERB @loop SET.",
      "VARS 1 MONADIC @&1 SET %top &1 0 EQUAL CHECK @%done ?N JUMP ?Y &1 1 SUBTRACT @&1 SET @%top JUMP %done &1 ; VERB @down SET.",
      "MONADIC CHECK @%yes ?Y JUMP ?Y 'no' RETURN %yes 'yes' ; VERB @which SET.",
      "MONADIC CHECK @%no ?N JUMP ?N 'yes' RETURN %no 'no' ; VERB @whichnot SET.",
      "MONADIC CHECK @%either JUMP ?Y 'no' RETURN %either 'yes' ; VERB @labelled SET.",
      "VARS 2 DYADIC @&2 SET @&1 SET &1 0 EQUAL CHECK @%m ?N JUMP ?N &2 1 ADD RETURN %m &2 0 EQUAL CHECK @%n ?N JUMP ?N &1 1 SUBTRACT 1 ack RETURN %n &1 1 SUBTRACT &1 &2 1 SUBTRACT ack ack ; VERB @ack SET.",
      "MONADIC @%end JUMP 5 %end ; VERB @toend SET.",
  };
  for (const char* d : definitions) sentence(d);
  const char* sentences[] = {
      "0 forwards.",
      "100 loop.",
      "1 loop.",
      "100 down.",
      "0 down.",
      "1 which 0 which 2.5 which.",
      "1 whichnot 0 whichnot.",
      "1 labelled 0 labelled.",
      "2 3 ack.",
      "1 8 ack.",
      "0 toend.",
  };
  for (const char* s : sentences) expectsame(s);
}

// A function redefined under its name runs its new labels; a copy of a body (VERB of a value
// whose body another holds, YIELD's private body) runs its labels from its own code.
TEST_P(NameSteps, ALabelInARedefinedOrCopiedBodyJumpsInThatBody) {
  sentence("MONADIC @%a JUMP 1 %a 2 ; VERB @f SET.");
  expectsame("0 f.");
  sentence("MONADIC 7 8 @%a JUMP 9 10 %a 11 ; VERB @f SET.");
  expectsame("0 f.");
  sentence("MONADIC CHECK @%b ?Y JUMP ?Y 'fell' RETURN %b 'jumped' ; @g SET.");
  expectsame("1 g g VERB DUPLICATE @h SET EXECUTE 0 h 1 g EXECUTE.");
  expectsame("1 MONADIC CHECK @%b ?Y JUMP ?Y 'fell' RETURN %b 'jumped' ; YIELD EXECUTE.");
  expectsame("0 g YIELD DUPLICATE @k SET EXECUTE 1 k 0 k.");
}

// Where the two points must run as they stand, they do, with the same reports: no CHECK before
// a conditioned JUMP (148, 147), a label whose position another store replaced, a position no
// JUMP takes, a label in a sentence, and a JUMP whose label is skipped.
TEST_P(NameSteps, ALabelsJumpThatMustRunAsItStandsReportsAsItWould) {
  const char* definitions[] = {
      "MONADIC DISCARD @%x JUMP ?N %x 1 ; VERB @nocheck SET.",
      "MONADIC DISCARD @%x JUMP ?Y %x 1 ; VERB @nocheckyes SET.",
      "MONADIC @.x SET 2 @%x JUMP 3 %x 4 ; VERB @replaced SET.",
      "MONADIC CHECK @%x ?Y JUMP 5 %x 6 ; VERB @skipped SET.",
  };
  for (const char* d : definitions) sentence(d);
  const char* sentences[] = {
      "0 nocheck.",
      "0 nocheckyes.",
      "1 replaced.",
      "-1 replaced.",
      "'a' replaced.",
      "1000 replaced.",
      "0 skipped 1 skipped.",
      "1 @%s JUMP 2 %s 3.",
  };
  for (const char* s : sentences) expectsame(s);
}

// With the stack full, a label's push is refused (806) as ever, though its JUMP would need no
// room, and so is the same label's when every point runs alone.
TEST_P(NameSteps, AFullStackRefusesTheLabel) {
  sentence("MONADIC CHECK 7 @%e ?Y JUMP ?Y 5 %e ; VERB @f SET.");
  std::string reports[2];
  for (int alone = 0; alone < 2; ++alone) {
    point* before = interp.sp;
    point* limit = interp.stacklast;
    interp.stacklast = interp.sp + 1;  // room for the argument alone
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    sentence("1 f.", [&] {
      if (alone) budgetsteps(int64_t{1} << 40);
    });
    std::fflush(nullptr);
    reports[alone] = testing::internal::GetCapturedStdout();
    reports[alone] += testing::internal::GetCapturedStderr();
    interp.stacklast = limit;
    EXPECT_NE(reports[alone].find("806"), std::string::npos) << reports[alone];
    while (interp.sp > before) dropvalue(interp.sp--);
  }
  EXPECT_EQ(reports[0], reports[1]);
}

// Programs as users write them: a loop by labels over slots calling a helper, recursion, and
// EACH of functions with slots, labels and names over vectors of 10^3 to 10^5 elements, whose
// large results the workers make.
TEST_P(NameSteps, ProgramsOfManyCallsLeaveWhatTheirPointsRunAloneLeave) {
  const char* definitions[] = {
      "MONADIC DUPLICATE MULTIPLY ; VERB @sq SET.",
      "VARS 2 MONADIC @&1 SET 0 @&2 SET %top &1 0 GREATER CHECK @%done ?N JUMP ?N &2 &1 sq ADD @&2 SET &1 1 SUBTRACT @&1 SET @%top JUMP %done &2 ; VERB @sumsq SET.",
      "VARS 1 MONADIC @&1 SET &1 2 LESS CHECK @%small ?N JUMP ?N &1 RETURN %small &1 1 SUBTRACT fib &1 2 SUBTRACT fib ADD ; VERB @fib SET.",
      "MONADIC @.v SET .v 1 ADD .v MULTIPLY ; VERB @dotted SET.",
      "MONADIC @$w SET $w sq $w SUBTRACT ; VERB @dollar SET.",
  };
  for (const char* d : definitions) sentence(d);
  const char* sentences[] = {
      "1000 sumsq.",
      "100 INTERVAL MONADIC sumsq ; EACH SUM.",
      "15 fib.",
      "1000 INTERVAL MONADIC 10 RESIDUE fib ; EACH SUM.",
      "100000 INTERVAL MONADIC dotted ; EACH DUPLICATE SUM SWAP 2 MULTIPLY SUM.",
      "100000 INTERVAL MONADIC dollar ; EACH 1 ADD SUM.",
  };
  for (const char* s : sentences) expectsame(s);
}

INSTANTIATE_TEST_SUITE_P(Serial, NameSteps, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, NameSteps, ::testing::Values(2u, 4u, 8u));

}  // namespace
