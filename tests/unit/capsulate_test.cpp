/*
 * Runs the primitives that turn codes into characters and back, and lists of numbers into single
 * complex, quaternion or octonion numbers and back, on values placed on a stack. A test puts an
 * operand on top, runs the primitive with its opcode, checks the returned code (0, or 994 and 806
 * for refusals), then reads the result at the same top as text from describe. Flags, depth and
 * element fields are compared directly where the text can't show them. Two fields of interp are
 * shared state: sentenceelements, zeroed before a count is checked, and stacklast, lowered to make
 * the stack look nearly full and then put back.
 */
#include "arrays/capsulate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "structure_values.h"

namespace {

using namespace structuretest;
using primitive = void (*)(point**, point*, point*);

struct Capsulate : Stack {};

// One row of the table: what to run, on what, and what must be on top afterwards.
struct conversion {
  const char* name;
  primitive f;
  uint16_t opcode;
  // A function rather than a value, so the operand is built when its row runs and goes straight
  // onto the stack.
  std::function<point()> operand;
  std::string value;
  // Compared as a whole word, so a stray bit fails a row just as a missing one does. The codes 300
  // 65 give 300 'A', hence HASINTEGER, HASASCII and COMPLEXED together.
  uint32_t flags;  // of the result, shape bits included
  int16_t depth;
  // The figure expected in interp.sentenceelements after the run. For the nested enascii row it is
  // 5: two outer items, two in the first and one in the second. A list that encapsulate leaves as
  // it is adds 0.
  double operations;
};

// Short forms of the two shape bits; a row's flags hold exactly one of them.
constexpr uint32_t V = ISVECTOR, S = ISSCALAR;

// In the expected text, a leading [n] gives the extents, a scalar has none, angle brackets enclose
// a nested value and parentheses one number's components. Encapsulate fills up with zeros to 2, 4
// or 8 components, so 1 2 3 becomes (1,2,3,0), and leaves one item, nine items or characters
// alone. Decapsulate drops trailing zeros, -0.0 included, but keeps inner ones: (1,0,2,0) gives 1
// 0 2.
TEST_F(Capsulate, Conversions) {
  // Rows capture this by reference and call it from the loop below, so it has to live as long as
  // the table.
  auto nestedpair = [](point a, point b) { return array({sub(a), sub(b)}); };
  conversion cases[] = {
      {"enascii codes", enascii, op::ENASCII, [] { return integers({65, 66, 67}); },
       "[3] 'A' 'B' 'C'", V | HASASCII, 1, 3},
      {"enascii 65.0", enascii, op::ENASCII, [] { return scalar(real(65.0)); }, " 'A'",
       S | HASASCII, 0, 1},
      {"enascii 64.9999999", enascii, op::ENASCII, [] { return scalar(real(64.9999999)); },
       " 64.999999900000006", S | HASREAL, 0, 1},
      {"enascii out of range", enascii, op::ENASCII, [] { return integers({-1, 256}); },
       "[2] -1 256", V | HASINTEGER, 1, 2},
      {"enascii 300 65", enascii, op::ENASCII, [] { return integers({300, 65}); }, "[2] 300 'A'",
       V | HASINTEGER | HASASCII | COMPLEXED, 1, 2},
      {"enascii 65 66.0", enascii, op::ENASCII, [] { return array({integer(65), real(66.0)}); },
       "[2] 'A' 'B'", V | HASASCII, 1, 2},
      {"enascii nested", enascii, op::ENASCII,
       [&] { return nestedpair(integers({72, 73}), reals({1.5})); }, "[2] <[2] 'H' 'I'> <[1] 1.5>",
       V | STRUCTURED, 2, 5},
      {"deascii", deascii, op::DEASCII, [] { return text("AB"); }, "[2] 65 66", V | HASINTEGER, 1,
       2},
      {"deascii empty", deascii, op::DEASCII, [] { return text(""); }, "[0]", V | ISEMPTY, 1, 0},
      {"deascii mixed", deascii, op::DEASCII, [] { return array({character('a'), real(2)}); },
       "[2] 97 2", V | HASINTEGER | HASREAL | COMPLEXED, 1, 2},
      {"encapsulate 1 2", encapsulate, op::ENCAPSULATE, [] { return integers({1, 2}); }, " (1,2)",
       S | HASCOMPLEX, 0, 1},
      {"encapsulate 1 2 3", encapsulate, op::ENCAPSULATE, [] { return integers({1, 2, 3}); },
       " (1,2,3,0)", S | HASQUATERNION, 0, 1},
      {"encapsulate 1 2 3 4 5", encapsulate, op::ENCAPSULATE,
       [] { return array({integer(1), real(2.5), integer(3), integer(4), integer(5)}); },
       " (1,2.5,3,4,5,0,0,0)", S | HASOCTONION, 0, 1},
      {"encapsulate two characters", encapsulate, op::ENCAPSULATE, [] { return text("ab"); },
       "[2] 'a' 'b'", V | HASASCII, 1, 0},
      {"encapsulate one item", encapsulate, op::ENCAPSULATE, [] { return reals({4}); }, "[1] 4",
       V | HASREAL | ISONEELEMENT, 1, 0},
      {"encapsulate nine items", encapsulate, op::ENCAPSULATE,
       [] { return reals({1, 2, 3, 4, 5, 6, 7, 8, 9}); }, "[9] 1 2 3 4 5 6 7 8 9", V | HASREAL, 1,
       0},
      {"encapsulate nested pairs", encapsulate, op::ENCAPSULATE,
       [&] { return nestedpair(integers({1, 2}), reals({3, 4})); }, "[2] (1,2) (3,4)",
       V | HASCOMPLEX, 1, 4},
      {"encapsulate nested with nine", encapsulate, op::ENCAPSULATE,
       [&] { return nestedpair(integers({1, 2}), integers({1, 2, 3, 4, 5, 6, 7, 8, 9})); },
       "[2] (1,2) <[9] 1 2 3 4 5 6 7 8 9>", V | HASCOMPLEX | STRUCTURED | COMPLEXED, 2, 3},
      {"decapsulate 3+0i", decapsulate, op::DECAPSULATE, [] { return scalar(complexnumber(3, 0, NUMBER)); },
       "[1] 3", V | HASREAL | ISONEELEMENT, 1, 1},
      {"decapsulate quaternion", decapsulate, op::DECAPSULATE,
       [] { return scalar(quaternion(1, 0, 2, 0, NUMBER)); }, "[3] 1 0 2", V | HASREAL, 1, 3},
      {"decapsulate -0.0", decapsulate, op::DECAPSULATE,
       [] { return scalar(quaternion(1, 2, -0.0, 0, NUMBER)); }, "[2] 1 2", V | HASREAL, 1, 2},
      {"decapsulate octonion", decapsulate, op::DECAPSULATE,
       [] { return scalar(octonion({0, 0, 0, 0, 0, 0, 7}, NUMBER)); }, "[7] 0 0 0 0 0 0 7", V | HASREAL,
       1, 7},
      {"decapsulate integer", decapsulate, op::DECAPSULATE, [] { return scalar(integer(5)); },
       "[1] 5", V | HASINTEGER | ISONEELEMENT, 1, 1},
      {"decapsulate character", decapsulate, op::DECAPSULATE, [] { return scalar(character('x')); },
       "[1] 'x'", V | HASASCII | ISONEELEMENT, 1, 1},
      {"decapsulate two complex", decapsulate, op::DECAPSULATE,
       [] { return array({complexnumber(1, 2, NUMBER), complexnumber(3, 0, NUMBER)}); },
       "[2] <[2] 1 2> <[1] 3>", V | STRUCTURED, 2, 2},
      {"decapsulate nested scalar", decapsulate, op::DECAPSULATE,
       [] { return array({sub(scalar(complexnumber(1, 2, NUMBER))), integer(4)}); },
       "[2] <[2] 1 2> <[1] 4>", V | STRUCTURED, 2, 4},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.operand());
    // Zeroed after the operand is in place, so that the count compared below belongs to this run
    // alone.
    interp.sentenceelements = 0;
    // A failure here ends the test, since the checks that follow read top as a finished result.
    ASSERT_EQ(run(c.f, c.opcode), 0);
    EXPECT_EQ(describe(*top), c.value);
    EXPECT_EQ(top->flags, c.flags);
    EXPECT_EQ(top->depth, c.depth);
    EXPECT_EQ(interp.sentenceelements, c.operations);
  }
}

// Looks at fields of the result beyond its text: a vector made into one number must lose its rank
// and shape, and each item must carry the form of its new kind.
TEST_F(Capsulate, ElementForms) {
  put(integers({1, 2}));
  ASSERT_EQ(run(encapsulate, op::ENCAPSULATE), 0);
  EXPECT_EQ(top->data_pointer[0].form, NUMBER);
  EXPECT_EQ(top->rank, 0);
  EXPECT_EQ(top->shape_pointer, nullptr);
  put(text("A"));
  ASSERT_EQ(run(deascii, op::DEASCII), 0);
  EXPECT_EQ(top->data_pointer[0].form, NUMBER);
  put(integers({66}));
  // Marks the number before it is converted, to show that the character made from it doesn't keep
  // the attribute.
  top->data_pointer[0].attributes = RADIANS;
  ASSERT_EQ(run(enascii, op::ENASCII), 0);
  EXPECT_EQ(top->data_pointer[0].form, CHARACTERS);
  EXPECT_EQ(top->data_pointer[0].attributes, 0);
}

// The way back is exact only when the last component isn't zero. The list 1 2 0 is stored as
// (1,2,0,0) and returns as 1 2, while the eight items ending in 8 keep their inner zeros.
TEST_F(Capsulate, RoundTrips) {
  put(integers({1, 2, 0}));
  ASSERT_EQ(run(encapsulate, op::ENCAPSULATE), 0);
  ASSERT_EQ(run(decapsulate, op::DECAPSULATE), 0);
  EXPECT_EQ(describe(*top), "[2] 1 2");
  put(reals({1, 0, 0, 0, 0, 0, 0, 8}));
  ASSERT_EQ(run(encapsulate, op::ENCAPSULATE), 0);
  ASSERT_EQ(run(decapsulate, op::DECAPSULATE), 0);
  EXPECT_EQ(describe(*top), "[8] 1 0 0 0 0 0 0 8");
  put(text("Pelmar"));
  ASSERT_EQ(run(deascii, op::DEASCII), 0);
  ASSERT_EQ(run(enascii, op::ENASCII), 0);
  EXPECT_EQ(describe(*top), "[6] 'P' 'e' 'l' 'm' 'a' 'r'");
}

// A value with a second holder must be copied before it is converted, at nested levels too;
// converting in place would show through the other holder.
TEST_F(Capsulate, SharedValuesStayUnchanged) {
  struct sharing {
    primitive f;
    uint16_t opcode;
    std::function<point()> operand;
  } cases[] = {
      {enascii, op::ENASCII, [] { return array({sub(integers({65})), integer(66)}); }},
      {deascii, op::DEASCII, [] { return array({sub(array({sub(text("ab"))})), character('c')}); }},
      {encapsulate, op::ENCAPSULATE, [] { return array({sub(integers({1, 2})), sub(reals({3, 4}))}); }},
      {decapsulate, op::DECAPSULATE, [] { return array({sub(scalar(complexnumber(1, 2, NUMBER))), real(2)}); }},
      {decapsulate, op::DECAPSULATE, [] { return scalar(octonion({1, 2}, NUMBER)); }},
      {deascii, op::DEASCII, [] { return scalar(sub(text("ab"))); }},
  };
  for (auto& c : cases) {
    put(c.operand());
    point other = *top;
    // Copying the point alone takes no hold, so it is taken here, before the run, and given back
    // at the end of the pass.
    holdvalue(&other);
    std::string was = describe(other);
    ASSERT_EQ(run(c.f, c.opcode), 0);
    // Shows that the conversion did happen; without it, a primitive that did nothing would pass
    // the next check.
    EXPECT_NE(describe(*top), was);
    EXPECT_EQ(describe(other), was);
    dropvalue(&other);
  }
}

// A warning is not an error: the run returns 0, writes its message to stderr and leaves the
// operand on top.
TEST_F(Capsulate, WarningsLeaveTheValue) {
  struct warned {
    std::function<point()> operand;
    const char* message;
  } cases[] = {
      {[] { return array({integer(1), integer(2), integer(3), integer(4)}, {2, 2}); },
       "1004 - Warning: ENCAPSULATE can not work on multidimensional spaces."},
      {[] { return scalar(real(2)); },
       "1004 - Warning: ENCAPSULATE can not work on multidimensional spaces."},
      {[] { return array({sub(integers({1, 2})), integer(3)}); },
       "1003 - Warning: ENCAPSULATE can not work on COMLPLEXED STRUCTURED spaces."},
  };
  for (auto& c : cases) {
    put(c.operand());
    point before = *top;
    std::string was = describe(*top);
    interp.sentenceelements = 0;
    // Capture starts just before the run and is ended by reading it, so each pass sees its own
    // message only.
    testing::internal::CaptureStderr();
    ASSERT_EQ(run(encapsulate, op::ENCAPSULATE), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The bytes cover the point itself, including its pointers and flags; the text compared next
    // covers the items it leads to.
    EXPECT_EQ(std::memcmp(&before, top, sizeof(point)), 0);
    EXPECT_EQ(describe(*top), was);
    EXPECT_EQ(interp.sentenceelements, 0);
  }
  // At a nested level the warning leaves that value while its siblings are converted.
  put(array({sub(integers({1, 2})), sub(array({integer(1), integer(2), integer(3), integer(4)}, {2, 2}))}));
  testing::internal::CaptureStderr();
  ASSERT_EQ(run(encapsulate, op::ENCAPSULATE), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("1004 - "), std::string::npos);
  EXPECT_EQ(describe(*top), "[2] (1,2) <[2 2] 1 2 3 4>");
}

// Both operands must stay on the stack, byte for byte, so a refusal with 994 neither pops nor
// alters them.
TEST_F(Capsulate, GroupIsRefused) {
  put(integers({1}));
  point below = *top;
  *++top = reals({2});
  point before = *top;
  EXPECT_EQ(run(group, op::GROUP), 994);
  EXPECT_EQ(std::memcmp(&before, top, sizeof(point)), 0);
  EXPECT_EQ(std::memcmp(&below, top - 1, sizeof(point)), 0);
}

// The value has three nested levels under its outer one, so a run needs four free places: one for
// the working copy and one for each level. With top + 3 it is refused with 806, with top + 4 it
// succeeds.
TEST_F(Capsulate, NestingDeeperThanTheFreeStackIsRefused) {
  primitive all[] = {enascii, deascii, encapsulate, decapsulate};
  for (primitive f : all) {
    put(array({sub(array({sub(array({sub(integers({65, 66}))}))}))}));
    // Encapsulate has a warning of its own for COMPLEXED structures; with the bit clear it goes
    // down the levels and meets the stack's limit as the other three do.
    top->flags &= ~COMPLEXED;
    std::string was = describe(*top);
    interp.stacklast = top + 3;  // room for the working copy and two nested levels, not three
    EXPECT_EQ(run(f, op::ENASCII), 806);
    // The refused run must leave the operand whole, and the second run below relies on that by
    // using it again without a new put.
    EXPECT_EQ(describe(*top), was);
    interp.stacklast = top + 4;
    EXPECT_EQ(run(f, op::ENASCII), 0);
    // Gives the full stack back before the next primitive's operand is put.
    interp.stacklast = &stack.back();
  }
}

}  // namespace
