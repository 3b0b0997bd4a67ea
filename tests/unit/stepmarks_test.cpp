// The marks the translator writes on the points that begin a step of several points (a point's
// `step`), and the steps the run takes by them: each mark for what follows the
// instruction, each marked step leaving what its points leave run alone, with the same counts,
// and an interrupt that comes during a marked step seen as the step ends.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/elements.h"
#include "core/point.h"
#include "machine/primitives.h"
#include "sentences.h"
#include "translation.h"

namespace {

using StepMarks = Translation;

// The point at index `at` of the translated sentence, or of its function's body (`inbody`: the
// header first); none where the sentence made no function.
const point* pointof(const std::vector<point>& code, bool inbody, int at) {
  if (!inbody) return &code[static_cast<size_t>(at)];
  return code[0].rank == FUNCTION ? &code[0].body[at] : nullptr;
}

// Each instruction's mark once the sentence is whole, at the top level and in a body (`inbody`:
// the point's index in the function's body, the header first): none where the point after it
// is not the one the mark names, on a conditioned instruction, or on an instruction that has no
// such step.
TEST_F(StepMarks, EachInstructionIsMarkedForTheStepItBegins) {
  const struct {
    const char* sentence;
    bool inbody;
    int at;
    uint8_t step;
  } rows[] = {
      {"1 DUPLICATE 2 ADD .", false, 1, DUPLICATEPAIR},
      {"1 2 SWAP 3 SUBTRACT .", false, 2, SWAPPAIR},
      {"1 DUPLICATE x ADD .", false, 1, 0},         // a name, no constant
      {"1 DUPLICATE (1 2) ADD .", false, 1, 0},     // a constant left unmarked
      {"1 DUPLICATE 2 ADD ?Y .", false, 1, 0},      // the instruction conditioned: no pair
      {"1 2 SWAP ?Y 3 SUBTRACT .", false, 2, 0},    // SWAP conditioned, no instruction of its own
      {"1 CHECK DISCARD ?Y .", false, 1, DECIDES | DECIDESYES},
      {"1 CHECK RETURN ?N .", false, 1, DECIDES | DECIDESENDS},
      {"1 CHECK 2 ?Y .", false, 1, 0},               // a conditioned constant, no IF_YES point
      {"1 CHECK 2 .", false, 1, 0},
      {"1 CHECK MONADIC 2 ; ?Y .", false, 1, 0},     // a function value, then its call
      {"MONADIC 1 ADD ; .", true, 2, ENDS},
      {"MONADIC DUPLICATE ADD RETURN 3 ; .", true, 2, ENDS},
      {"MONADIC 1 ADD 2 ; .", true, 2, 0},
      {"MONADIC 1 ADD ?Y ; .", true, 2, 0},          // conditioned: an IF_YES point now
      {"MONADIC 1 EACH ; .", true, 2, 0},            // no dyadic scalar instruction
      {"MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT ; .", true, 1, DUPLICATEPAIR},
      {"MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT ; .", true, 4, DECIDES | DECIDESYES | DECIDESENDS},
      {"MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT ; .", true, 8, ENDS},
      // A label conditioned as its conditioned JUMP is, in place of the IF_YES or IF_NO.
      {"MONADIC 0 GREATER CHECK @%a ?N JUMP ?N 1 %a ; .", true, 3, DECIDES | DECIDESJUMPS},
      {"MONADIC 0 GREATER CHECK @%a ?Y JUMP ?Y 1 %a ; .", true, 3,
       DECIDES | DECIDESJUMPS | DECIDESYES},
      {"MONADIC 0 GREATER CHECK @%a JUMP ?Y 1 %a ; .", true, 3, 0},     // the label runs always
      {"MONADIC 0 GREATER CHECK @%a ?N JUMP ?Y 1 %a ; .", true, 3, 0},  // under the other
      {"MONADIC 0 GREATER CHECK @%a ?N JUMP 1 %a ; .", true, 3, 0},     // a plain JUMP
      // A slot's value conditioned as the end of the run after it, in place of the IF_YES or
      // IF_NO: only under the same condition, and only with the end of the run.
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN ?Y 1 ; .", true, 6,
       DECIDES | DECIDESVALUE | DECIDESYES},
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?N RETURN ?N 1 ; .", true, 6,
       DECIDES | DECIDESVALUE},
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN ?N 1 ; .", true, 6, 0},
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y DISCARD ?Y 1 ; .", true, 6, 0},
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 RETURN ?Y 1 ; .", true, 6, 0},
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN 1 ; .", true, 6, 0},
      // Only a slot every run finds in its frame (see the slots' rows below).
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &2 ?Y RETURN ?Y 1 ; .", true, 6,
       DECIDES | DECIDESVALUE | DECIDESYES},
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &3 ?Y RETURN ?Y 1 ; .", true, 6, 0},
      {"MONADIC 2 LESS CHECK &1 ?Y RETURN ?Y 1 ; .", true, 3, 0},
      // A plain constant so conditioned, at the top level too; not a vector, a name, nor one
      // conditioned otherwise than the end after it.
      {"MONADIC 2 LESS CHECK 1 ?Y RETURN ?Y 0 ; .", true, 3, DECIDES | DECIDESVALUE | DECIDESYES},
      {"MONADIC 2 LESS CHECK 'a' ?N RETURN ?N 0 ; .", true, 3, DECIDES | DECIDESVALUE},
      {"MONADIC 2 LESS CHECK 2.5 ?Y RETURN ?Y ; .", true, 3, DECIDES | DECIDESVALUE | DECIDESYES},
      {"1 CHECK 2 ?Y RETURN ?Y .", false, 1, DECIDES | DECIDESVALUE | DECIDESYES},
      {"MONADIC 2 LESS CHECK (1 2) ?Y RETURN ?Y 0 ; .", true, 3, 0},
      {"MONADIC 2 LESS CHECK x ?Y RETURN ?Y 0 ; .", true, 3, 0},
      {"MONADIC 2 LESS CHECK 1 ?Y RETURN ?N 0 ; .", true, 3, 0},
      {"MONADIC 2 LESS CHECK 1 ?Y DISCARD ?Y 0 ; .", true, 3, 0},
      {"MONADIC 2 LESS CHECK 1 RETURN ?Y 0 ; .", true, 3, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    ASSERT_GT(sentence(row.sentence), 0);
    const point* p = pointof(code, row.inbody, row.at);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->rank, OPERATOR);
    EXPECT_EQ(p->step, row.step);
  }
}

// Each name's, slot's and label's mark, read as the instructions' are above.
TEST_F(StepMarks, EachNameSlotAndLabelIsMarkedForTheStepItBegins) {
  const char* fib = "VARS 1 MONADIC @&1 SET &1 2 LESS CHECK @%small ?N JUMP ?N &1 RETURN %small ; .";
  const struct {
    const char* sentence;
    bool inbody;
    int at;
    int32_t rank;
    uint8_t step;
  } rows[] = {
      {"x 2 ADD .", false, 0, VARIABLE, NAMEPAIR},
      {"x 2 CHECK .", false, 0, VARIABLE, 0},        // no instruction of the pair's class
      {"x (1 2) ADD .", false, 0, VARIABLE, 0},
      {"x 2 ADD ?Y .", false, 0, VARIABLE, 0},       // the instruction conditioned
      {"x ?Y 2 ADD .", false, 0, VARIABLE, 0},       // the name conditioned
      {"1 @x SET .", false, 1, ADDRESS, SETS},
      {"1 @x ASSIGN .", false, 1, ADDRESS, ASSIGNS},
      {"1 @x SET ?Y .", false, 1, ADDRESS, 0},       // an IF_YES point, not SET's
      {"1 @x ?Y SET .", false, 1, ADDRESS, 0},       // the address conditioned
      {"1 @x DISCARD .", false, 1, ADDRESS, 0},
      {"@x 2 ADD .", false, 0, ADDRESS, 0},          // an address's value is never paired
      // A name's value whose pair's result is stored back into the same name.
      {"x 2 ADD @x SET .", false, 0, VARIABLE, NAMESTORE},
      {"x 2 ADD @x SET .", false, 3, ADDRESS, SETS},
      {"MONADIC calls 1 ADD @calls SET ; .", true, 1, VARIABLE, NAMESTORE},
      {"x 2 ADD @y SET .", false, 0, VARIABLE, NAMEPAIR},    // another name
      {"$x 2 ADD @x SET .", false, 0, VARIABLE, NAMEPAIR},   // looked for elsewhere
      {"x 2 ADD @x ASSIGN .", false, 0, VARIABLE, NAMEPAIR}, // kept on the stack
      {"x 2 ADD @x SET ?Y .", false, 0, VARIABLE, NAMEPAIR}, // the SET conditioned
      {"x 2 LESS CHECK @x SET .", false, 0, VARIABLE, NAMECHECK},
      {"x 2 ADD @x .", false, 0, VARIABLE, NAMEPAIR},        // the address last
      // A name's value before a dyadic scalar instruction, and a name's before that one.
      {"x y ADD .", false, 1, VARIABLE, NAMEOPERAND},
      {"x y ADD .", false, 0, VARIABLE, NAMESOPERANDS},
      {"w x y ADD .", false, 0, VARIABLE, 0},
      {"1 x ADD ?Y .", false, 1, VARIABLE, 0},     // the instruction conditioned
      {"1 x ?Y ADD .", false, 1, VARIABLE, 0},     // the name conditioned
      {"x ?Y y ADD .", false, 0, VARIABLE, 0},
      {"1 x SHAPE .", false, 1, VARIABLE, 0},      // no instruction of the pair's class
      {"@x y ADD .", false, 0, ADDRESS, 0},
      {fib, true, 1, LOCALADDRESS, SETS},
      {fib, true, 3, LOCALVARIABLE, SLOTPAIR},
      {fib, true, 7, LABEL, JUMPSNO},
      {fib, true, 9, LOCALVARIABLE, 0},
      {"MONADIC @%a JUMP %a ; .", true, 1, LABEL, JUMPS},
      {"MONADIC @%a JUMP ?Y %a ; .", true, 1, LABEL, JUMPSYES},
      {"MONADIC @%a DISCARD %a ; .", true, 1, LABEL, 0},
      {"VARS 1 MONADIC @&1 ASSIGN &1 ADD ; .", true, 1, LOCALADDRESS, ASSIGNS},
      // A slot's value before a pair, where every run of the body finds the slot in its frame:
      // a function's own slots and its arguments above them; not one beyond them, nor any of a
      // function without slots of its own (REPEAT runs such a body over its caller's stack) or
      // over its caller's stack, nor any at the top level.
      {"VARS 2 DYADIC &4 1 ADD ; .", true, 1, LOCALVARIABLE, SLOTPAIR},
      {"VARS 2 DYADIC &5 1 ADD ; .", true, 1, LOCALVARIABLE, 0},
      {"MONADIC &1 1 ADD ; .", true, 1, LOCALVARIABLE, 0},
      {"FUNCTION &1 1 ADD ; .", true, 1, LOCALVARIABLE, 0},
      {"&1 1 ADD .", false, 0, LOCALVARIABLE, 0},
      // A slot's value and the instruction after it that reads it where the slot holds it.
      {"VARS 1 MONADIC @&1 SET &1 RANK ; .", true, 3, LOCALVARIABLE, SLOTRANK},
      {"VARS 1 MONADIC @&1 SET &1 FIRST ; .", true, 3, LOCALVARIABLE, SLOTFIRST},
      {"VARS 1 MONADIC @&1 SET &1 FIRST ELEMENT ; .", true, 3, LOCALVARIABLE, SLOTOPENED},
      {"VARS 1 MONADIC @&1 SET &1 REST FIRST ELEMENT ; .", true, 3, LOCALVARIABLE, SLOTSECOND},
      {"VARS 1 MONADIC @&1 SET &1 REST FIRST ; .", true, 3, LOCALVARIABLE, 0},
      {"VARS 1 MONADIC @&1 SET &1 REST ; .", true, 3, LOCALVARIABLE, 0},
      {"VARS 1 MONADIC @&1 SET &1 REDUCING REST FIRST ELEMENT ; .", true, 3, LOCALVARIABLE, 0},
      {"VARS 1 MONADIC @&1 SET &1 REST FIRST ELEMENT ?Y ; .", true, 3, LOCALVARIABLE, 0},
      {"VARS 1 MONADIC @&1 SET &1 RANK ?Y ; .", true, 3, LOCALVARIABLE, 0},
      {"VARS 1 MONADIC @&1 SET &1 ?Y FIRST ; .", true, 3, LOCALVARIABLE, 0},
      {"VARS 1 MONADIC @&1 SET &1 DEPTH ; .", true, 3, LOCALVARIABLE, 0},
      // A slot's elements selected by their indices compared with another slot's value: each
      // comparison of two integers, and none where a point differs from the one written.
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 LESS COMPRESS ; .", true, 1, LOCALVARIABLE, SLOTPICKS},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 NOTEQUAL COMPRESS ; .", true, 1, LOCALVARIABLE, SLOTPICKS},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 GREATER COMPRESS 1 ; .", true, 1, LOCALVARIABLE, SLOTPICKS},
      {"VARS 2 DYADIC &1 &2 SHAPE INTERVAL &2 LESS COMPRESS ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 ADD COMPRESS ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 IDENTICAL COMPRESS ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 LESS REPLICATE ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 LESS COMPRESS ?Y ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 ?Y LESS COMPRESS ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 RANK INTERVAL &2 LESS COMPRESS ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 LESS ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &1 FIRST GREATER COMPRESS ; .", true, 1, LOCALVARIABLE,
       SLOTPICKSFIRST},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 FIRST LESS ; .", true, 1, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 FIRST ELEMENT LESS COMPRESS ; .", true, 1,
       LOCALVARIABLE, 0},
      // A slot's value, or its FIRST, made a vector and joined onto the top.
      {"VARS 2 DYADIC &1 &2 RAVEL CATENATE ; .", true, 2, LOCALVARIABLE, SLOTJOINS},
      {"VARS 2 DYADIC &1 &2 FIRST RAVEL CATENATE ; .", true, 2, LOCALVARIABLE, SLOTFIRSTJOINS},
      {"VARS 2 DYADIC &1 &2 RAVEL ; .", true, 2, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &2 FIRST RAVEL ; .", true, 2, LOCALVARIABLE, SLOTFIRST},
      {"VARS 2 DYADIC &1 &2 RAVEL CATENATE ?Y ; .", true, 2, LOCALVARIABLE, 0},
      {"VARS 2 DYADIC &1 &2 ENLIST CATENATE ; .", true, 2, LOCALVARIABLE, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    SCOPED_TRACE(row.at);
    ASSERT_GT(sentence(row.sentence), 0);
    const point* p = pointof(code, row.inbody, row.at);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->rank, row.rank);
    EXPECT_EQ(p->step, row.step);
  }
}

// How each step that holds a pair goes on after its instruction (its first point's `then`),
// written on that point from the marks of the points after it; a name's value before a pair
// under CHECK is marked NAMECHECK, its point keeping its scope where the others keep `then`.
TEST_F(StepMarks, EachPairStepIsMarkedForHowItGoesOn) {
  const char* fib = "MONADIC DUP 2 LESS CHECK RETURN ?Y DUP 1 SUBTRACT ; .";
  const char* calls = "MONADIC DUP 2 LESS CHECK RETURN ?Y DUP 1 SUBTRACT f SWAP 2 SUBTRACT f ADD ; .";
  const struct {
    const char* sentence;
    bool inbody;
    int at;
    uint8_t step, then;
  } rows[] = {
      {"x 1 ADD .", false, 1, PAIRS, 0},
      {"x 2 LESS CHECK .", false, 1, PAIRCHECK, THENCHECK},
      {"x 2 LESS CHECK DISCARD ?N .", false, 1, PAIRCHECK, THENCHECK | THENDECIDES},
      {"x 2 LESS CHECK 3 ?N .", false, 1, PAIRCHECK, THENCHECK},  // no IF_NO point
      {"1 2 SWAP 3 LESS CHECK DISCARD ?Y .", false, 2, SWAPPAIR,
       THENCHECK | THENDECIDES | THENYES},
      {fib, true, 1, DUPLICATEPAIR, THENCHECK | THENDECIDES | THENYES | THENENDS},
      {fib, true, 2, PAIRCHECK, THENCHECK | THENDECIDES | THENYES | THENENDS},
      {fib, true, 6, DUPLICATEPAIR, THENENDS},
      {fib, true, 7, PAIRS, THENENDS},
      {"MONADIC 1 ADD RETURN 2 ; .", true, 1, PAIRS, THENENDS},
      // A pair goes on with the name after it: unmarked, or beginning a pair or an operand of
      // its own, but not one that stores back nor one under a condition mark.
      {calls, true, 6, DUPLICATEPAIR, THENNAMES},
      {calls, true, 7, PAIRS, THENNAMES},
      {calls, true, 10, SWAPPAIR, THENNAMES},
      {"x 1 ADD y .", false, 1, PAIRS, THENNAMES},
      {"x 1 ADD y 2 ADD .", false, 1, PAIRS, THENNAMES},
      {"x 1 ADD y 2 LESS CHECK .", false, 1, PAIRS, THENNAMES},
      {"x 1 ADD y z ADD .", false, 1, PAIRS, THENNAMES},
      {"VARS 1 MONADIC @&1 SET &1 1 SUBTRACT g ; .", true, 3, SLOTPAIR, THENNAMES},
      {"x 1 ADD y 2 ADD @y SET .", false, 1, PAIRS, 0},
      {"1 CHECK x 1 ADD y ?Y .", false, 3, PAIRS, 0},
      {"x 1 ADD @y SET .", false, 1, PAIRS, 0},
      {"x 1 ADD &1 .", false, 1, PAIRS, 0},
      {"VARS 1 MONADIC @&1 SET &1 2 SUBTRACT ; .", true, 3, SLOTPAIR, THENENDS},
      {"VARS 1 MONADIC @&1 SET &1 2 EQUAL CHECK RETURN ?N ; .", true, 3, SLOTPAIR,
       THENCHECK | THENDECIDES | THENENDS},
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK @%a ?N JUMP ?N 1 %a ; .", true, 3, SLOTPAIR,
       THENCHECK | THENDECIDES | THENJUMPS},
      {"MONADIC 0 GREATER CHECK @%a ?Y JUMP ?Y 1 %a ; .", true, 1, PAIRCHECK,
       THENCHECK | THENDECIDES | THENYES | THENJUMPS},
      {"MONADIC 0 GREATER CHECK @%a ?N JUMP ?Y 1 %a ; .", true, 1, PAIRCHECK, THENCHECK},
      {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN ?Y 1 ; .", true, 3, SLOTPAIR,
       THENCHECK | THENDECIDES | THENYES | THENJUMPS},
      {"VARS 1 MONADIC @&1 SET &1 2 NOTLESS CHECK &1 ?N RETURN ?N 1 ; .", true, 3, SLOTPAIR,
       THENCHECK | THENDECIDES | THENJUMPS},
      // A slot's rank takes the pair under CHECK after it, and the decision after that.
      {"VARS 1 MONADIC @&1 SET &1 RANK 0 EQUAL CHECK 1 ?Y ; .", true, 3, SLOTRANK, THENCHECK},
      {"VARS 1 MONADIC @&1 SET &1 RANK 0 EQUAL CHECK RETURN ?Y 1 ; .", true, 3, SLOTRANK,
       THENCHECK | THENDECIDES | THENYES | THENENDS},
      {"VARS 1 MONADIC @&1 SET &1 RANK 0 EQUAL CHECK 1 ?Y RETURN ?Y 2 ; .", true, 3, SLOTRANK,
       THENCHECK | THENDECIDES | THENYES | THENJUMPS},
      {"VARS 1 MONADIC @&1 SET &1 0 EQUAL CHECK 0 ?N RETURN ?N 2 ; .", true, 3, SLOTPAIR,
       THENCHECK | THENDECIDES | THENJUMPS},
      {"VARS 1 MONADIC @&1 SET &1 RANK 0 EQUAL ; .", true, 3, SLOTRANK, 0},
      {"VARS 1 MONADIC @&1 SET &1 RANK 0 ; .", true, 3, SLOTRANK, 0},
      // So does a slot's FIRST.
      {"VARS 1 MONADIC @&1 SET &1 FIRST 1 EQUAL CHECK @%a ?Y JUMP ?Y 1 %a ; .", true, 3,
       SLOTFIRSTCHECKS, THENCHECK | THENDECIDES | THENYES | THENJUMPS},
      {"VARS 1 MONADIC @&1 SET &1 FIRST 1 EQUAL ; .", true, 3, SLOTFIRST, 0},
      {"VARS 1 MONADIC @&1 SET &1 FIRST ELEMENT 1 EQUAL CHECK 1 ?Y ; .", true, 3, SLOTOPENED, 0},
      // A selection by indices takes the plain CATENATE after its COMPRESS.
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 LESS COMPRESS CATENATE ; .", true, 1, SLOTPICKS,
       THENJOINS},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 FIRST GREATER COMPRESS CATENATE ; .", true, 1,
       SLOTPICKSFIRST, THENJOINS},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 LESS COMPRESS 1 CATENATE ; .", true, 1, SLOTPICKS, 0},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 LESS COMPRESS ; .", true, 1, SLOTPICKS, 0},
      // And the plain REVERSE after it.
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 FIRST NOTGREATER COMPRESS REVERSE ; .", true, 1,
       SLOTPICKSFIRST, THENREVERSES},
      {"VARS 2 DYADIC &1 &1 SHAPE INTERVAL &2 LESS COMPRESS MIRROR ; .", true, 1, SLOTPICKS, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    SCOPED_TRACE(row.at);
    ASSERT_GT(sentence(row.sentence), 0);
    const point* p = pointof(code, row.inbody, row.at);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->step, row.step);
    EXPECT_EQ(p->then, row.then);
  }
  for (const char* s : {"x 2 LESS CHECK .", "$x 2 LESS CHECK ."}) {
    SCOPED_TRACE(s);
    ASSERT_GT(sentence(s), 0);
    EXPECT_EQ(code[0].step, NAMECHECK);
    EXPECT_EQ(code[0].rank, VARIABLE);
  }
  ASSERT_GT(sentence("$x 2 LESS CHECK ."), 0);
  EXPECT_EQ(code[0].scope, namescope::SAIL);
}

// The position each label of a body marked to run with its JUMP goes to, written as the body is
// finished: the label's value, defined before or after the use; none at the top level, where
// the two points run as they stand, and none for a label the body never defines.
TEST_F(StepMarks, EachLabelOfABodyIsResolvedToItsPosition) {
  const struct {
    const char* sentence;
    bool inbody;
    int at;
    uint16_t target;  // 0: none; else the label's value
  } rows[] = {
      {"MONADIC @%a JUMP 1 %a 2 ; .", true, 1, 1},
      {"MONADIC %a 1 @%a JUMP ?N ; .", true, 3, 1},
      {"VARS 1 MONADIC @&1 SET &1 0 EQUAL CHECK @%m ?N JUMP ?N 1 RETURN %m 2 ; .", true, 7, 1},
      {"MONADIC @%b JUMP ; .", true, 1, 0},
      {"@%a JUMP 1 %a 2 .", false, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sentence);
    ASSERT_GT(sentence(row.sentence), 0);
    const point* p = pointof(code, row.inbody, row.at);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->rank, LABEL);
    if (!row.target) {
      EXPECT_EQ(p->target, 0);
      continue;
    }
    ASSERT_NE(p->body, nullptr);
    EXPECT_EQ(p->target, cellat(*p->body, 0).integer);
    EXPECT_GE(p->target, 1);
  }
}

using MarkedSteps = StepOracle;

// The runs of instruction O while one lives, its dispatch entry stood in for by one that counts
// them and put back as it ends.
template <uint16_t O>
struct runsof {
  static inline int count = 0;
  static inline instruction was = nullptr;
  runsof() {
    count = 0;
    was = Dispatch[O];
    Dispatch[O] = [](activation& a) {
      ++count;
      return was(a);
    };
  }
  ~runsof() { Dispatch[O] = was; }
};

// Each marked step, taken as one where nothing watches the run, leaves what its points leave run
// alone: the stack, what is written, the kinds, the steps, operations and floating-point counts.
// Serially and on workers (no operand here is large enough to be posted).
TEST_P(MarkedSteps, EachMarkedStepGivesWhatItsPointsGiveAlone) {
  sentence("MONADIC 1 ADD ; VERB @inc SET.");
  sentence("MONADIC 2.5 MULTIPLY RETURN 9 ; VERB @scaled SET.");
  sentence("MONADIC DUPLICATE 1 SUBTRACT ; VERB @below SET.");
  sentence("MONADIC DUPLICATE ADD ; VERB @twice SET.");
  sentence("MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT fib SWAP 2 SUBTRACT fib "
           "ADD ; VERB @fib SET.");
  sentence("MONADIC 3 SWAP 1 ADD ; VERB @under SET.");
  sentence("MONADIC DUPLICATE 3 LESS CHECK RETURN ?Y 8 ; VERB @small SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 2 LESS CHECK @%small ?N JUMP ?N &1 RETURN %small &1 1 "
           "SUBTRACT slotfib &1 2 SUBTRACT slotfib ADD ; VERB @slotfib SET.");
  sentence("VARS 2 MONADIC @&1 ASSIGN @&2 SET %top &2 2 MULTIPLY @&2 SET &1 1 SUBTRACT "
           "@&1 ASSIGN 0 GREATER CHECK @%top ?Y JUMP ?Y &2 ; VERB @doubled SET.");
  sentence("MONADIC &1 2 ADD ; VERB @bad SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 2 SUBTRACT inc ; VERB @slotinc SET.");
  sentence("MONADIC @%a JUMP 7 %a 8 ; VERB @over SET.");
  sentence("MONADIC 1 CHECK @%a ?N JUMP ?N 7 %a 8 ; VERB @kept SET.");
  sentence("MONADIC 0 CHECK @%a JUMP ?Y 7 %a 8 ; VERB @notyes SET.");
  sentence("MONADIC 1 CHECK @%a JUMP ?N 7 %a 8 ; VERB @notno SET.");
  sentence("MONADIC 1 CHECK @%a JUMP ?Y 7 %a 8 ; VERB @yes SET.");
  sentence("MONADIC 0 CHECK @%a JUMP ?N 7 %a 8 ; VERB @no SET.");
  sentence("MONADIC 0 GREATER CHECK @%a ?N JUMP ?Y 7 %a 8 ; VERB @crossed SET.");
  sentence("MONADIC 0 GREATER CHECK @%a JUMP ?N 7 %a 8 ; VERB @pushes SET.");
  sentence("MONADIC 0 GREATER CHECK @%b ?N JUMP ?N 7 %a 8 ; VERB @nowhere SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN ?Y &1 1 SUBTRACT guidefib &1 2 "
           "SUBTRACT guidefib ADD ; VERB @guidefib SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 2 NOTLESS CHECK &1 ?N RETURN ?N 0 ; VERB @notsmall SET.");
  sentence("VARS 2 MONADIC @&1 SET &1 2 LESS CHECK &2 ?Y RETURN ?Y 9 ; VERB @unsetslot SET.");
  sentence("VARS 1 MONADIC @&1 SET 9 &1 2 LESS CHECK &1 ?Y RETURN ?Y 0 ; VERB @above SET.");
  sentence("VARS 2 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN ?Y 0 ; VERB @twoslots SET.");
  sentence("0 @calls SET. VARS 2 DYADIC @&2 SET @&1 SET calls 1 ADD @calls SET &1 0 EQUAL CHECK "
           "@%m ?N JUMP ?N &2 1 ADD RETURN %m &2 0 EQUAL CHECK @%n ?N JUMP ?N &1 1 SUBTRACT 1 ack "
           "RETURN %n &1 1 SUBTRACT &1 &2 1 SUBTRACT ack ack ; VERB @ack SET.");
  // Slots read by their index before a pair: an argument no store took, a slot left unset
  // above the stored ones, and the reads the frame does not reach, which run as they stand.
  sentence("VARS 1 MONADIC &2 1 ADD &1 2 ADD ; VERB @argread SET.");
  sentence("VARS 2 MONADIC @&1 SET &1 1 ADD &2 1 ADD ; VERB @unsetread SET.");
  sentence("MONADIC &1 1 ADD ; VERB @bare SET. MONADIC &1 1 ADD ; @bareval SET.");
  sentence("VARS 1 MONADIC @&1 SET &3 1 ADD ; VERB @beyond SET.");
  // A constant conditioned as the end of the run after it, taken or not, of each plain kind,
  // under either condition, with values below it, and at the top level.
  sentence("MONADIC 2 LESS CHECK 1 ?Y RETURN ?Y 10 ; VERB @leafone SET.");
  sentence("VARS 1 MONADIC @&1 SET 7 &1 0 EQUAL CHECK 2.5 ?N RETURN ?N 'z' ; VERB @notzero SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 0 EQUAL CHECK 'c' ?Y RETURN ?Y &1 1 SUBTRACT down ; VERB "
           "@down SET.");
  // A decided slot's value not taken, and the points after it: the skipped end and the next.
  sentence("VARS 1 MONADIC @&1 SET &1 0 LESS CHECK &1 ?Y RETURN ?Y &1 10 MULTIPLY 7 ; VERB "
           "@past SET.");
  for (const char* s : {
           "4 argread.", "4 unsetread.", "4 bare.", "2 3 bareval REPEAT.", "1 bareval REPEAT.",
           "4 beyond.", "4 past.", "-4 past.", "4.5 past.",
           "1 leafone.", "5 leafone.", "0 notzero.", "3 notzero.", "4 down.", "9 8 down.",
           "1 CHECK 2 ?Y RETURN ?Y 3.", "0 CHECK 2 ?Y RETURN ?Y 3.", "(1 2) MONADIC leafone ; EACH.",
           // A CHECK's step with a slot's value and the end of the run after it, either way,
           // under either condition, and with a slot that holds no value.
           "12 guidefib.", "1 guidefib.", "1.5 guidefib.", "1 notsmall.", "5 notsmall.",
           "1 unsetslot.", "5 unsetslot.", "1 above.", "5 above.", "1 twoslots.", "5 twoslots.",
           "(0 1 5) MONADIC guidefib ; EACH.", "3 4 guidefib 1 guidefib.",
           // PAIRED on a slot's and a name's value, SETS, ASSIGNS and JUMPS with either
           // condition, taken or not, and their refusals (no such slot, no value, a bad label).
           "9 slotfib.", "1 slotfib 1.5 slotfib.", "4 doubled.", "0 doubled.",
           "3 @y SET y 2 ADD y 'a' ADD.", "3 @y ASSIGN y 4 LESS CHECK 1 ?Y.",
           "2 @#IO SET #IO 1 ADD.", "unbound 2 ADD.", "1 bad.", "5 over.", "5 kept.",
           // NAMESTORE: a name's pair stored back into it, on a value the name alone holds,
           // one another holds too, a real, a short vector, a result of another kind, and the
           // refusals: no value, a value the pair does not take, a system variable, a rule's
           // error; in a body, on a ".name", a "$name" and a global a recursion counts with.
           "3 @y SET y 2 ADD @y SET y.", "3 @y SET y @w SET y 2 ADD @y SET y w.",
           "3 @y SET y y 2 SUBTRACT @y SET y.", "2.5 @y SET y 2 MULTIPLY @y SET y.",
           "9223372036854775807 @y SET y 1 ADD @y SET y.", "3 @y SET y 2 LESS @y SET y.",
           "(1 2 3) @v SET v 1 ADD @v SET v.", "(1 2 3) @v SET v @u SET v 2 MULTIPLY @v SET v u.",
           "unset 1 ADD @unset SET.", "'a' @y SET y 1 ADD @y SET y.", "1 @#IO SET #IO 0 ADD @#IO SET #IO.",
           "MONADIC 1 ADD ; @g SET g 1 ADD @g SET.", "5 @y SET y 0 DIVIDE @y SET y.",
           "3 @y SET y 0.5 POWER @y SET y.", "MONADIC @.c SET .c 1 ADD @.c SET .c ; VERB @dotc SET 4 dotc.",
           "MONADIC @$c SET $c 2 ADD @$c SET $c ; VERB @dollarc SET 4 dollarc.",
           "0 @calls SET 3 2 ack calls.",
           "5 notyes.", "5 notno.", "5 yes.", "5 no.",
           // A CHECK's step with the label and JUMP after it, under the same condition or not,
           // either way, and to a label the body never defines.
           "5 crossed.", "0 crossed.", "5 pushes.", "0 pushes.", "5 nowhere.", "0 nowhere.",
           // PAIRED: a duplicate and a swap before a pair, a pair under CHECK after a duplicate.
           "7 DUPLICATE 2 ADD.", "7 DUPLICATE 2.5 MULTIPLY.", "1 7 SWAP 2 SUBTRACT.",
           "7 DUPLICATE 'a' ADD.", "7 DUPLICATE 9 LESS CHECK 1 ?Y.", "1 2 under 5 under.",
           // THENNAMES: a pair and the name after it, a verb called, a value, a vector, a
           // function value pushed, a name that begins a pair, a CHECK's pair or an operand of
           // its own, a name with no value, and a pair refused, which runs as its points.
           "7 DUPLICATE 1 SUBTRACT inc.", "1 7 SWAP 2 SUBTRACT inc.", "4 slotinc.",
           "4 @y SET 7 1 ADD y.", "(1 2) @v SET 7 1 ADD v.", "MONADIC 1 ADD ; @nv SET 7 1 ADD nv.",
           "4 @y SET 7 1 ADD y 2 ADD.", "4 @y SET 7 1 ADD y 5 LESS CHECK 1 ?Y.",
           "4 @y SET 7 1 ADD y y ADD 1 ADD y SUBTRACT.", "7 1 ADD nosuchname.",
           "4 @y SET 'a' 1 ADD y.",
           // DECIDES: a comparison under CHECK with the IF_YES or IF_NO after it, either way.
           "4 3 LESS CHECK 1 ?Y 2 ?N.", "9 4 3 LESS CHECK DISCARD ?Y 2.",
           "9 4 5 LESS CHECK DISCARD ?Y 2.", "9 4.5 5 EQUAL CHECK DISCARD ?N 2.",
           "1 small 5 small.",
           // ENDS: a pair, a pushed pair and the plain lane with the end of the body after them.
           "5 inc 2.5 inc 'a' inc.", "4 scaled.", "6 below 6.5 below.", "3 twice 1.5 twice.",
           "12 fib.", "0 30 DYADIC DISCARD 1 ADD ; LOOP.", "(1 2 3) MONADIC inc ; EACH.",
           "(1 2 3) MONADIC 2 MULTIPLY ; EACH.",
           // The commonest words on two plain integers, through each way: a name's, a
           // duplicate's and a shared top's pair, the comparisons under CHECK, the plain lane
           // on results held once, on values held twice and on one of each, and sums and
           // differences that leave the integers.
           "3 @y SET y 2 GREATER y 3 NOTLESS y 4 NOTGREATER y 3 EQUAL y 3 NOTEQUAL y 4 LESS.",
           "3 @y SET y y DISCARD 2 SUBTRACT y y DISCARD 5 EQUAL.", "7 DUPLICATE 2 GREATER CHECK 1 ?Y.",
           "7 DUPLICATE 7 NOTEQUAL CHECK 1 ?N.", "5 7 NOTGREATER CHECK 1 ?Y 2 ?N.",
           "3 @y SET 4 @w SET y w LESS y w SUBTRACT y 1 ADD w 2 ADD GREATER y 1 ADD w ADD.",
           "4 @w SET w 1 ADD w EQUAL w w 1 ADD NOTLESS 2 DUPLICATE NOTGREATER.",
           "9223372036854775807 1 ADD 0 9223372036854775807 SUBTRACT 2 SUBTRACT.",
           "9223372036854775807 DUPLICATE ADD 9223372036854775807 DUPLICATE 1 ADD.",
           "2 1 ROLL LESS.", "1 ROLL 2 ADD.", "1 ROLL DUPLICATE 1 SUBTRACT.",
           // Steps that fail as their points fail.
           "7 DUPLICATE 'a' SUBTRACT.", "'b' inc.", "9223372036854775807 inc.",
       })
    expectsame(s);
}

// Each read of a slot's value where the slot holds it (RANK, FIRST, FIRST ELEMENT, REST and
// FIRST ELEMENT) leaves what its points leave run alone, on every kind of value a slot may hold:
// scalars, packed and plain vectors of each kind, vectors of boxes and of boxes among scalars,
// boxes of values that are no arrays (a function, an empty value of rank 0, an address), a
// tree, an array, an empty vector, a function, elements that take a block of their own (larger
// integers, reals, complex numbers), and a slot that holds no value.
TEST_P(MarkedSteps, EachSlotReadGivesWhatItsPointsGiveAlone) {
  sentence("VARS 1 MONADIC @&1 SET &1 RANK ; VERB @rank SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 FIRST ; VERB @head SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 FIRST ELEMENT ; VERB @opened SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 REST FIRST ELEMENT ; VERB @second SET.");
  sentence("VARS 2 MONADIC @&1 SET &2 REST FIRST ELEMENT ; VERB @unsetslot SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 0 EQUAL CHECK 0 ?Y RETURN ?Y MARK &1 1 SUBTRACT make &1 1 "
           "SUBTRACT make COLLECT ; VERB @make SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 RANK 0 EQUAL CHECK 1 ?Y RETURN ?Y &1 FIRST ELEMENT check "
           "&1 REST FIRST ELEMENT check ADD 1 ADD ; VERB @check SET.");
  sentence("3 make @tree SET.");
  for (const char* value : {
           "5", "2.5", "'a'", "0.1j0.5", "(1 2 3)", "(1.5 2.5)", "'abc'", "3 INTERVAL",
           "0 INTERVAL", "12 INTERVAL (3 4) RESHAPE", "MARK 1 2 COLLECT", "MARK 300 -2 COLLECT",
           "MARK 2.5 0.1j0.5 COLLECT", "MARK 1.5 'a' COLLECT", "MARK 'a' 'b' COLLECT",
           "MARK (1 2) (3 4) COLLECT", "MARK (1 2) 0 COLLECT", "MARK 0 (3 4) COLLECT",
           "MARK (1 2) (3 4) (5 6) COLLECT", "MARK 1 (3 4) 'c' COLLECT", "tree",
           "MARK tree tree COLLECT", "MONADIC 1 ;", "MARK MONADIC 1 ; (1 2) COLLECT",
           "MARK (1 2) MONADIC 1 ; COLLECT", "MARK 5 REST (1 2) COLLECT", "MARK (1 2) 5 REST COLLECT",
           "MARK @x (1 2) COLLECT", "MARK (1 2) @x COLLECT",
       }) {
    for (const char* word : {"rank", "head", "opened", "second", "unsetslot"})
      expectsame(std::string(value) + " " + word + ".");
    expectsame(std::string(value) + " @v SET v opened v second v rank.");
  }
  for (const char* s : {"tree check.", "4 make check.", "0 make check.", "MARK tree 1 COLLECT check.",
                        "tree MONADIC second ; EACH."})
    expectsame(s);
  // A rank compared under CHECK at once, the comparison refused (a character), decided either
  // way, and with a decision that goes on.
  sentence("VARS 1 MONADIC @&1 SET &1 RANK 1 LESS CHECK 'scalar' ?Y 'array' ?N ; VERB @kind SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 RANK 'a' EQUAL CHECK 1 ?Y ; VERB @refused SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 RANK 0 EQUAL CHECK RETURN ?Y 2 ; VERB @ends SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 RANK 0 EQUAL CHECK 'leaf' ?N RETURN ?N 2 ; VERB @leaf SET.");
  sentence("VARS 1 MONADIC @&1 SET 7 &1 RANK 1 LESS CHECK DISCARD ?Y 3 ; VERB @dropped SET.");
  for (const char* s : {"5 kind (1 2) kind tree kind 0 INTERVAL kind MONADIC 1 ; kind.",
                        "5 refused.", "5 ends (1 2) ends.", "5 leaf (1 2) leaf tree leaf.",
                        "5 dropped (1 2) dropped."})
    expectsame(s);
  // A FIRST compared under CHECK at once, decided either way, refused (a character), and a loop
  // that jumps on it, on every kind of value above.
  sentence("VARS 1 MONADIC @&1 SET &1 FIRST 1 EQUAL CHECK 'one' ?Y 'other' ?N ; VERB @isone SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 FIRST 'a' EQUAL CHECK 1 ?Y ; VERB @firstrefused SET.");
  sentence("VARS 2 MONADIC @&1 SET 0 @&2 SET %next &1 FIRST 2 GREATER CHECK @%done ?Y JUMP ?Y &1 "
           "REST 0 RAVEL CATENATE @&1 SET &2 1 ADD @&2 SET @%next JUMP %done &2 &1 ; VERB @until SET.");
  for (const char* value : {
           "5", "2.5", "'a'", "0.1j0.5", "(1 2 3)", "(2 1)", "(1.5 2.5)", "(1.0 2)", "'abc'",
           "3 INTERVAL", "0 INTERVAL", "12 INTERVAL (3 4) RESHAPE", "MARK 1 'a' COLLECT",
           "MARK 300 -2 COLLECT", "MARK 0.1j0.5 1 COLLECT", "MARK (1 2) 3 COLLECT", "tree",
           "(1 2 3) 1 EQUAL", "MONADIC 1 ;"}) {
    for (const char* word : {"isone", "firstrefused"})
      expectsame(std::string(value) + " " + word + ".");
  }
  for (const char* s : {"(0 1 2 3) until.", "(0 0.5 9) until.", "(3 1) until.", "'abc' until."})
    expectsame(s);
}

// A slot's rank compared by EQUAL or NOTEQUAL under CHECK with an integer constant is decided at
// once, the pair's check function never called, with a real, NaN or a character through that
// function, with a complex number by its points: each way as the points decide it alone,
// with their counts, on ranks 0, 1 and 2 and a slot that holds a function (no rank to read there).
int equivalencechecks;
checkfunction checkequivalent, checknotequivalent;
bool countedequivalence(point** top, const point* left, const point* constant, point* instruction,
                        point* quads, int32_t& condition) {
  ++equivalencechecks;
  const bool equal = instruction->opcode == op::EQUIVALENT;
  return (equal ? checkequivalent : checknotequivalent)(top, left, constant, instruction, quads,
                                                        condition);
}

TEST_P(MarkedSteps, ARankComparedWithAnIntegerIsDecidedAtOnce) {
  checkequivalent = DyadicRows[op::EQUIVALENT].check;
  checknotequivalent = DyadicRows[op::NOTEQUIVALENT].check;
  DyadicRows[op::EQUIVALENT].check = DyadicRows[op::NOTEQUIVALENT].check = countedequivalence;
  struct row {
    const char* constant;
    bool checked;  // through the pair's check function
  };
  for (const char* word : {"EQUAL", "NOTEQUAL"})
    for (const row& r : std::initializer_list<row>{
             {"0", false}, {"1", false}, {"2", false}, {"-1", false},
             {"9223372036854775807", false}, {"0.0", true}, {"1.0", true}, {"0.5", true},
             {"NaN", true}, {"'a'", true}, {"0j1", false}}) {
      sentence(std::string("VARS 1 MONADIC @&1 SET &1 RANK ") + r.constant + " " + word +
               " CHECK 'yes' ?Y 'no' ?N ; VERB @ranked SET.");
      for (const char* value : {"5", "(1 2 3)", "2 2 RESHAPE 4 INTERVAL", "0 INTERVAL",
                                "MONADIC 1 ;"}) {
        const std::string s = std::string(value) + " ranked.";
        SCOPED_TRACE(s + " " + r.constant + " " + word);
        expectsame(s);
        equivalencechecks = 0;
        run(s, false);
        if (std::string(value) != "MONADIC 1 ;") {
          EXPECT_EQ(equivalencechecks != 0, r.checked);
        }
      }
    }
  DyadicRows[op::EQUIVALENT].check = checkequivalent;
  DyadicRows[op::NOTEQUIVALENT].check = checknotequivalent;
}

// A name's value read where it stands as a dyadic scalar instruction's right operand, and two
// names' values as both, leave what the points leave run alone: packed vectors of each kind
// beside each other, beside scalars and beside cells, the same name twice, results that leave
// the packed layout, extents that differ, refused kinds, the longest short vector and one
// longer, a name bound to a function or to nothing; the names' values as they were.
TEST_P(MarkedSteps, EachNamedOperandGivesWhatItsPointsGiveAlone) {
  sentence("(1 2 3) @i SET (1.5 -2.5 4) @r SET (2 3) @s SET 4 @n SET 0.5 @h SET 'abc' @t SET.");
  sentence("(1 2.5 3) 1 MULTIPLY @c SET 16 INTERVAL @l SET 17 INTERVAL @m SET MONADIC 2 ; @f SET.");
  sentence("(9223372036854775807 1 2) @big SET.");
  for (const char* s : {
           "i r ADD i i MULTIPLY r i SUBTRACT r r DIVIDE i.", "(4 5 6) i ADD 2.5 r MULTIPLY r.",
           "i n SUBTRACT i h MULTIPLY n i DIVIDE h r ADD.", "i c ADD c r MULTIPLY c i SUBTRACT.",
           "(4 5 6) c MULTIPLY c c ADD.", "i r LESS i i EQUAL r h NOTLESS.",
           "big i ADD big big MULTIPLY i 0 DIVIDE i 2 DIVIDE r i POWER big.",
           "i s ADD.", "s i SUBTRACT s.", "i t ADD.", "t i ADD.", "l l ADD m m ADD l 2 MULTIPLY.",
           "i f ADD.", "f i ADD.", "i nothing ADD.", "nothing i ADD.", "i r MAXIMUM r i RESIDUE.",
           "3 @q SET q q ADD n n MULTIPLY q i ADD.", "(1 2 3) @u SET u u MULTIPLY @u SET u.",
       })
    expectsame(s);
  // In a body, whose second run finds every name bound: both names read where they stand.
  for (const char* body : {"i r ADD", "r i MULTIPLY", "i i SUBTRACT", "h i MULTIPLY", "i n ADD",
                           "c i ADD", "i c SUBTRACT", "c c MULTIPLY", "big big ADD", "i 0 DIVIDE",
                           "i s ADD", "i t ADD", "i f ADD", "l l ADD", "m m ADD", "r r LESS"}) {
    sentence(std::string("NILADIC 1 ") + body + " ; VERB @g SET.");
    expectsame("g g g i r.");
  }
}

// The elements of a slot's value selected by their indices compared with another slot's value
// leave what the points leave run alone: every comparison, on packed vectors of each kind and of
// the lengths at the short way's edges, vectors of cells, each index origin, indices beyond the
// vector's either way, and the values the points take another way (a real, a vector or no value
// to compare with, one element, a nested or a long vector, a scalar, a function).
TEST_P(MarkedSteps, EachSelectionByIndicesGivesWhatItsPointsGiveAlone) {
  for (const char* comparison : {"LESS", "NOTGREATER", "EQUAL", "NOTLESS", "GREATER", "NOTEQUAL"})
    sentence(std::string("VARS 2 DYADIC @&2 SET @&1 SET &1 &1 SHAPE INTERVAL &2 ") + comparison +
             " COMPRESS ; VERB @" + comparison + "picks SET.");
  for (const char* comparison : {"LESS", "GREATER", "NOTEQUAL"})
    sentence(std::string("VARS 2 DYADIC @&2 SET @&1 SET &1 &1 SHAPE INTERVAL &2 FIRST ") +
             comparison + " COMPRESS ; VERB @" + comparison + "byfirst SET.");
  sentence("VARS 3 DYADIC @&2 SET @&1 SET &1 &1 SHAPE INTERVAL &3 LESS COMPRESS ; VERB @unset SET.");
  for (const char* vector : {
           "(5 6 7 8)", "(2.5 3.5 4.5)", "'abcde'", "(1 2)", "16 INTERVAL", "17 INTERVAL 2 MULTIPLY",
           "64 INTERVAL", "65 INTERVAL", "MARK 1 'a' 2.5 COLLECT", "MARK 1 (2 3) 4 COLLECT",
           "MARK 1 2.5 0.5j1 COLLECT", "(1 2 3) 1 RESHAPE", "7", "MONADIC 1 ;"}) {
    for (const char* with : {"0", "1", "2", "3", "70", "-1", "2.5", "(1 2)",
                             "9223372036854775807", "-9223372036854775808"})
      for (const char* comparison : {"LESS", "NOTGREATER", "EQUAL", "NOTLESS", "GREATER", "NOTEQUAL"})
        expectsame(std::string(vector) + " " + with + " " + comparison + "picks.");
    expectsame(std::string(vector) + " 2 unset.");
    // Compared with the first element of a vector: of integers, packed or cells, of truth
    // values, of other kinds, empty, and a scalar.
    for (const char* with : {"(3 9)", "(0 1)", "(2 2.5)", "MARK 2 'a' COLLECT", "(1 2 3) 2 LESS",
                             "(2.5 1)", "'ab'", "0 INTERVAL", "3", "MARK (1 2) 3 COLLECT"})
      for (const char* comparison : {"LESS", "GREATER", "NOTEQUAL"})
        expectsame(std::string(vector) + " " + with + " " + comparison + "byfirst.");
  }
  expectsame("0 @#IO SET (5 6 7 8) 1 LESSpicks (5 6 7 8) 1 EQUALpicks 1 @#IO SET.");
  // Index origin 0 at each end of the vector and of the integers.
  for (const char* with : {"0", "3", "4", "9223372036854775807", "-9223372036854775808"})
    for (const char* comparison : {"LESS", "NOTGREATER", "EQUAL", "NOTLESS", "GREATER", "NOTEQUAL"})
      expectsame(std::string("0 @#IO SET (5 6 7 8) ") + with + " " + comparison + "picks 'abcd' " +
                 with + " " + comparison + "picks 1 @#IO SET.");
  expectsame("(5 6 7 8) @v SET v 2 GREATERpicks v 3 NOTGREATERpicks CATENATE v.");
  // Reversed where the REVERSE after the selection takes it: none, one or several kept, of
  // each kind and layout, the vector's own block left as it was.
  for (const char* comparison : {"LESS", "GREATER"})
    sentence(std::string("VARS 2 DYADIC @&2 SET @&1 SET &1 &1 SHAPE INTERVAL &2 ") + comparison +
             " COMPRESS REVERSE ; VERB @" + comparison + "reversed SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 &1 SHAPE INTERVAL &1 FIRST NOTGREATER COMPRESS REVERSE &1 "
           "&1 SHAPE INTERVAL &1 FIRST GREATER COMPRESS CATENATE ; VERB @flip SET.");
  for (const char* vector : {"(5 6 7 8)", "(2.5 3.5 4.5)", "'abcde'", "64 INTERVAL",
                             "MARK 1 'a' 2.5 COLLECT", "4 INTERVAL 7 RAVEL CATENATE"}) {
    for (const char* with : {"0", "1", "2", "3", "4", "70"})
      for (const char* comparison : {"LESS", "GREATER"})
        expectsame(std::string(vector) + " @v SET v " + with + " " + comparison + "reversed v.");
  }
  for (const char* s : {"(3 1 2 4) flip.", "(1 2 3) flip.", "(2 1) flip.", "(9 1 2) flip.",
                        "(2 1 2.5) flip.", "MARK 3 1 'a' 2 COLLECT flip."})
    expectsame(s);
  // Joined onto the top where the CATENATE after the selection takes it: a top of the same
  // packed head, of another, of cells, a top with no room, one another holds, none at all.
  for (const char* comparison : {"LESS", "NOTGREATER", "EQUAL", "NOTLESS", "GREATER", "NOTEQUAL"})
    sentence(std::string("VARS 3 TRIADIC @&3 SET @&2 SET @&1 SET &3 &3 SHAPE INTERVAL 3 LESS ") +
             "COMPRESS &1 &1 SHAPE INTERVAL &2 " + comparison + " COMPRESS CATENATE ; VERB @" +
             comparison + "joins SET.");
  sentence("VARS 3 TRIADIC @&3 SET @&2 SET @&1 SET &3 &1 &1 SHAPE INTERVAL &2 FIRST GREATER "
           "COMPRESS CATENATE ; VERB @heldjoins SET.");
  sentence("VARS 2 DYADIC @&2 SET @&1 SET &1 &1 SHAPE INTERVAL &2 LESS COMPRESS CATENATE ; VERB "
           "@nothingjoins SET.");
  for (const char* vector : {"(5 6 7 8)", "16 INTERVAL", "(2.5 3.5 4.5)", "'abcde'",
                             "MARK 1 'a' 2.5 COLLECT", "4 INTERVAL 7 RAVEL CATENATE"})
    for (const char* top : {"(5 6 7 8)", "64 INTERVAL", "(1 2)", "(0.5 1.5 2.5 3.5)", "'xyzw'",
                            "4 INTERVAL 7 RAVEL CATENATE", "'x' RAVEL 'y' RAVEL CATENATE 'z' RAVEL CATENATE",
                            "MARK 1 'a' COLLECT", "(5 6 7 8) 1 EQUAL",
                            "0 INTERVAL", "MARK (1 2) 3 4 COLLECT"}) {
      for (const char* with : {"0", "1", "2", "4", "70"})
        for (const char* comparison : {"LESS", "NOTGREATER", "EQUAL", "NOTLESS", "GREATER", "NOTEQUAL"})
          expectsame(std::string(vector) + " " + with + " " + top + " " + comparison + "joins.");
      expectsame(std::string(vector) + " (2 1) " + top + " heldjoins.");
    }
  expectsame("(5 6 7 8) 2 nothingjoins.");
  // The step is taken where nothing watches the run: no COMPRESS runs, as none of its points do;
  // nor a CATENATE where the selection joins the top, nor a REVERSE where it is reversed.
  for (bool alone : {false, true}) {
    const runsof<op::COMPRESS> compresses;
    const runsof<op::CATENATE> catenates;
    const runsof<op::REVERSE> reverses;
    run("(5 6 7 8) 2 LESSpicks 'abc' 3 NOTEQUALpicks (1 2 3) (2 5) GREATERbyfirst.", alone);
    EXPECT_EQ(compresses.count, alone ? 3 : 0);
    run("(5 6 7 8) 2 (1 2 3 4) GREATERjoins (1.5 2.5) 1 (0.5 1.5 2.5 3.5) NOTEQUALjoins.", alone);
    EXPECT_EQ(catenates.count, alone ? 2 : 0);
    run("(5 6 7 8) 3 LESSreversed (3 1 2) flip.", alone);
    EXPECT_EQ(reverses.count, alone ? 2 : 0);
  }
}

// A slot's scalar, or its vector's first element, joined onto the top where RAVEL and CATENATE
// after it take it, leaves what the points leave run alone: tops held once (a REVERSE's, a
// selection's with room) packed of the element's head and of another, cells of its kind and of
// others, one cell, none, one the slot holds too, one too long for the short way; elements of
// each packed kind, of another form (a truth value), complex, a box, a vector or a function in
// the slot, a vector's first element of either layout, of a box, of an empty vector.
TEST_P(MarkedSteps, EachSlotJoinGivesWhatItsPointsGiveAlone) {
  sentence("VARS 2 DYADIC @&2 SET @&1 SET &1 REVERSE &2 RAVEL CATENATE ; VERB @joins SET.");
  sentence("VARS 2 DYADIC @&2 SET @&1 SET &1 REVERSE &2 FIRST RAVEL CATENATE ; VERB @firstjoins "
           "SET.");
  sentence("VARS 3 TRIADIC @&3 SET @&2 SET @&1 SET &1 &1 SHAPE INTERVAL &3 LESS COMPRESS &2 RAVEL "
           "CATENATE ; VERB @roomjoins SET.");
  sentence("VARS 2 DYADIC @&2 SET @&1 SET &1 &2 RAVEL CATENATE ; VERB @heldjoins SET.");
  for (const char* top : {"(5 6 7 8)", "(1.5 2.5 3.5)", "'abcd'", "(1 2 3) 2 LESS", "1 RAVEL",
                          "0.5 RAVEL", "1 1 EQUAL RAVEL", "(3 4) REST", "(3.5 4) REST",
                          "(5 6 7 8) (1 1 0 0) COMPRESS", "'x' RAVEL 'y' RAVEL CATENATE",
                          "MARK 1 2.5 'a' COLLECT", "MARK 1 2 3 COLLECT", "0 INTERVAL",
                          "MARK (1 2) 3 COLLECT", "255 INTERVAL", "6 INTERVAL (2 3) RESHAPE", "7"}) {
    for (const char* value : {"9", "0.5", "'z'", "1 1 EQUAL", "9223372036854775807", "0.5j1",
                              "(1 2) ENCLOSE", "(1 2)", "MONADIC 1 ;"}) {
      expectsame(std::string(top) + " " + value + " joins.");
      for (const char* with : {"1", "2", "4"})
        expectsame(std::string(top) + " " + value + " " + with + " roomjoins.");
    }
    for (const char* vector : {"(9 8)", "(0.5 1)", "'zy'", "(1 2) 2 LESS", "MARK 1 'a' COLLECT",
                               "MARK (1 2) 3 COLLECT", "0 INTERVAL", "4"})
      expectsame(std::string(top) + " " + vector + " firstjoins.");
    expectsame(std::string(top) + " 9 heldjoins.");
  }
  // The step is taken where nothing watches the run: no RAVEL runs, as none of its points do.
  for (bool alone : {false, true}) {
    const runsof<op::RAVEL> ravels;
    run("(5 6 7 8) 9 joins (1 2 3) RAVEL (4 5) firstjoins 'ab' 'c' joins.", alone);
    EXPECT_EQ(ravels.count, alone ? 4 : 1);
  }
}

// A rotation of a vector's first k elements (REST of them, their first joined after it, the rest
// of the vector after that) leaves what its points leave run alone: the REST of a pair its one
// cell, joined into a pair packed or of cells, the REST of more the room its operand had, of
// vectors packed, of cells, of numbers of two forms, characters and mixed kinds.
TEST_P(MarkedSteps, ARotationGivesWhatItsPointsGiveAlone) {
  sentence("VARS 3 DYADIC @&2 SET @&1 SET &1 &1 SHAPE INTERVAL &2 NOTGREATER COMPRESS @&3 SET &3 "
           "REST &3 FIRST RAVEL CATENATE &1 &1 SHAPE INTERVAL &2 GREATER COMPRESS CATENATE ; VERB "
           "@rotate SET.");
  for (const char* vector : {"(1 2)", "(5 6 7)", "8 INTERVAL", "(2.5 1.5 0.5)", "'abcd'",
                             "8 INTERVAL 9 RAVEL CATENATE", "(1 2) (3 4) EQUAL CATENATE",
                             "MARK 1 2.5 'a' 4 COLLECT", "16 INTERVAL", "20 INTERVAL"})
    for (const char* k : {"1", "2", "3", "5", "8", "17"})
      expectsame(std::string(vector) + " @v SET v " + k + " rotate v.");
}

// Each mark names the step the run takes at its point: the entry of the dyadic row that step
// calls, stood in for by one that counts its calls, is called where nothing watches the run, and
// never where every point runs alone, which the points give the same either way.
int standincalls, paircalls;
pairfunction pairadd;
pushedfunction pushedadd;
checkfunction checklessthan;
bool countedpair(point** top, const point* constant, point* instruction, point* quads) {
  ++standincalls;
  ++paircalls;
  return pairadd(top, constant, instruction, quads);
}
bool countedpushed(point** top, const point* value, const point* constant, point* instruction,
                   point* quads) {
  ++standincalls;
  return pushedadd(top, value, constant, instruction, quads);
}
bool countedcheck(point** top, const point* left, const point* constant, point* instruction,
                  point* quads, int32_t& condition) {
  ++standincalls;
  return checklessthan(top, left, constant, instruction, quads, condition);
}

TEST_P(MarkedSteps, EachMarkIsTheStepItNames) {
  sentence("VARS 1 MONADIC @&1 SET &1 2 ADD ; VERB @slotadd SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 2 LESS CHECK 1 ?Y ; VERB @slotless SET.");
  sentence("5 @y SET.");
  pairadd = DyadicRows[op::ADD].pair;
  pushedadd = DyadicRows[op::ADD].pushed;
  checklessthan = DyadicRows[op::LESS].check;
  DyadicRows[op::ADD].pair = countedpair;
  DyadicRows[op::ADD].pushed = countedpushed;
  DyadicRows[op::LESS].check = countedcheck;
  // Marked PAIRS, PAIRCHECK, DUPLICATEPAIR, SWAPPAIR, SLOTPAIR and NAMEPAIR at the first point
  // of the step, before a pair or a pair under CHECK.
  for (const char* sentence : {"5 2 ADD.", "5 2 LESS CHECK 1 ?Y.", "5 DUPLICATE 2 ADD.",
                               "5 DUPLICATE 2 LESS CHECK 1 ?Y.", "5 6 SWAP 2 ADD.", "5 slotadd.",
                               "5 slotless.", "y 2 ADD.", "y 2 LESS CHECK 1 ?Y.",
                               "y 2 ADD @y SET y 2 SUBTRACT @y SET y."}) {
    SCOPED_TRACE(sentence);
    standincalls = 0;
    outcome fused = run(sentence, false);
    EXPECT_EQ(standincalls, 1);
    standincalls = 0;
    outcome alone = run(sentence, true);
    EXPECT_EQ(standincalls, 0);
    EXPECT_EQ(fused.stack, alone.stack);
    EXPECT_EQ(fused.operators, alone.operators);
    EXPECT_EQ(fused.operations, alone.operations);
  }
  // NAMESTORE runs the constant pair on the value where the name held it, not the pushed pair
  // NAMEPAIR runs on a copy.
  paircalls = standincalls = 0;
  run("y 2 ADD @y SET.", false);
  EXPECT_EQ(paircalls, 1);
  EXPECT_EQ(standincalls, 1);
  run("y 2 SUBTRACT @y SET.", false);
  DyadicRows[op::ADD].pair = pairadd;
  DyadicRows[op::ADD].pushed = pushedadd;
  DyadicRows[op::LESS].check = checklessthan;
  attention = 0;
}

// An interrupt that comes during a marked step, through the step's function as registered,
// which takes the interrupt as it ends, is seen at the point after the step, or, where the step
// ended the run, as the sentence ends: the sentence is abandoned either way, and no interrupt is
// left pending. Each entry of a dyadic primitive's row that a marked step calls is stood in for
// in turn.
pairfunction pairsub;
pushedfunction pushedsub;
checkfunction checkless;
plainfunction plainadd;
bool pairedthen(point** top, const point* constant, point* instruction, point* quads) {
  bool taken = pairsub(top, constant, instruction, quads);
  signalexception(SIGINT);
  return taken;
}
bool pushedthen(point** top, const point* value, const point* constant, point* instruction,
                point* quads) {
  bool taken = pushedsub(top, value, constant, instruction, quads);
  signalexception(SIGINT);
  return taken;
}
bool comparedthen(point** top, const point* left, const point* constant, point* instruction,
                  point* quads, int32_t& condition) {
  bool taken = checkless(top, left, constant, instruction, quads, condition);
  signalexception(SIGINT);
  return taken;
}
plainrun addedthen(activation& a) {
  plainrun r = plainadd(a);
  signalexception(SIGINT);
  return r;
}

TEST_P(MarkedSteps, AnInterruptDuringAMarkedStepIsSeen) {
  sentence("MONADIC 1 SUBTRACT ; VERB @dec SET.");
  sentence("MONADIC DUPLICATE 1 SUBTRACT ; VERB @below SET.");
  sentence("MONADIC DUPLICATE 3 LESS CHECK RETURN ?Y 8 ; VERB @small SET.");
  sentence("MONADIC DUPLICATE ADD ; VERB @twice SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 2 SUBTRACT ; VERB @slotdec SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 3 LESS CHECK @%a ?Y JUMP ?Y 8 %a ; VERB @slotsmall SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 3 LESS CHECK &1 ?Y RETURN ?Y 8 ; VERB @slotreturns SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 3 LESS CHECK 1 ?Y RETURN ?Y 8 ; VERB @constreturns SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 RANK 1 LESS CHECK 1 ?Y RETURN ?Y 8 ; VERB @rankreturns SET.");
  sentence("VARS 1 MONADIC @&1 SET &1 2 SUBTRACT dec ; VERB @slotcall SET.");
  sentence("5 @z SET.");
  pairsub = DyadicRows[op::SUBTRACT].pair;
  pushedsub = DyadicRows[op::SUBTRACT].pushed;
  checkless = DyadicRows[op::LESS].check;
  plainadd = DyadicRows[op::ADD].plain;
  DyadicRows[op::SUBTRACT].pair = pairedthen;
  DyadicRows[op::SUBTRACT].pushed = pushedthen;
  DyadicRows[op::LESS].check = comparedthen;
  DyadicRows[op::ADD].plain = addedthen;
  for (const char* s : {
           "5 2 SUBTRACT 7.", "5 DUPLICATE 2 SUBTRACT 7.", "5 6 SWAP 2 SUBTRACT 7.",
           "5 dec 7.", "5 below 7.", "1 small 7.", "5 small 7.", "5 twice 7.",
           "5 2 SUBTRACT RETURN 7.", "5 DUPLICATE 2 SUBTRACT RETURN 7.",
           "1 DUPLICATE 3 LESS CHECK RETURN ?Y 7.", "5 slotdec 7.", "1 slotsmall 7.",
           "5 slotsmall 7.", "1 slotreturns 7.", "5 slotreturns 7.", "1 constreturns 7.",
           "5 constreturns 7.", "5 rankreturns 7.", "(1 2) rankreturns 7.", "z 2 SUBTRACT 7.",
           "z 3 LESS CHECK 1 ?Y 7.", "z 2 SUBTRACT @z SET 7.",
           // The name after the pair runs with it: the interrupt is seen after the name.
           "5 2 SUBTRACT z 7.", "5 DUPLICATE 2 SUBTRACT dec 7.", "5 6 SWAP 2 SUBTRACT dec 7.",
           "5 slotcall 7.",
       }) {
    SCOPED_TRACE(s);
    interrupted = 0;  // each case alone: one lost would be left pending for the next
    attention = 0;
    outcome o = run(s, false);
    EXPECT_NE(o.written.find("** User interrupt. **"), std::string::npos) << o.written;
    EXPECT_EQ(o.stack.find("7"), std::string::npos) << o.stack;  // the point after never ran
    EXPECT_EQ(interrupted, 0);
  }
  DyadicRows[op::SUBTRACT].pair = pairsub;
  DyadicRows[op::SUBTRACT].pushed = pushedsub;
  DyadicRows[op::LESS].check = checkless;
  DyadicRows[op::ADD].plain = plainadd;
  attention = 0;
  lineinterrupt = 0;
}

INSTANTIATE_TEST_SUITE_P(Serial, MarkedSteps, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, MarkedSteps, ::testing::Values(2u, 4u));

}  // namespace
