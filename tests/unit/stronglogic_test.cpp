// STRONGAND, STRONGOR, STRONGNAND and STRONGNOR: every pair of number kinds in every operand
// shape and walk against the model, exact last bits, the errors of each path, nested values,
// and results with worker threads equal to the serial ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "truth_fixture.h"

namespace {

using namespace truthtest;

// Checks four logical functions that work on degrees of truth by sums: AND is l + r - 1 held at 0
// from below, OR is l + r held at 1 from above, and NAND and NOR are one minus these. The sweeps
// over kinds and walks go through the shared helpers, while the other cases pin exact values,
// forms, flags and operation counts. A successful call returns 0 and leaves its result on top,
// with the count in interp.lastflops, so both must be read before the next call. The parallel
// suite runs the same four functions with worker threads.
struct Strong : Truth {};

TEST_F(Strong, EveryNumberPairInEveryShapeAndStorage) {
  expectpairs({STRONGAND, STRONGOR, STRONGNAND, STRONGNOR}, NUMBERS);
}

TEST_F(Strong, MixedOperandsInEveryWalk) {
  expectmixedwalks({STRONGAND, STRONGOR, STRONGNAND, STRONGNOR}, NUMBERS);
}

// The combinations in exactly their order of operations: the last bits show it.
TEST_F(Strong, LastBits) {
  // Reals are first brought into 0 to 1: in STRONGAND 2.5 counts as 1, so 1 + 0.25 - 1 gives 0.25,
  // and INF with -INF is 1 + 0 - 1, which is 0. A NaN survives STRONGAND and STRONGNAND, but
  // STRONGOR turns it into 1 and STRONGNOR therefore into 0. Two negative zeros keep their sign
  // through STRONGOR.
  struct row {
    Fn f;
    double l, r, want;
  } rows[] = {
      {STRONGAND, 0.75, 0.75, 0.5},  {STRONGAND, 0.7, 0.6, 0.2999999999999998},
      {STRONGAND, 2.5, 0.25, 0.25},  {STRONGAND, NaN, 0, NaN},
      {STRONGAND, INF, -INF, 0.0},   {STRONGOR, 0.75, 0.5, 1.0},
      {STRONGOR, 0.25, 0.5, 0.75},   {STRONGOR, NaN, 0.3, 1.0},
      {STRONGOR, -0.0, -0.0, -0.0},  {STRONGNAND, 0.75, 0.5, 0.75},
      {STRONGNAND, 0.25, 0.5, 1.0},  {STRONGNAND, 1.0, 1.0, 0.0},
      {STRONGNAND, NaN, 0.5, NaN},   {STRONGNAND, -0.0, -0.0, 1.0},
      {STRONGNAND, 2.5, 0.75, 0.25}, {STRONGNOR, 0.2, 0.3, 0.5},
      {STRONGNOR, 0.5, 0.5, 0.0},    {STRONGNOR, 0.7, 0.5, 0.0},
      {STRONGNOR, NaN, 0.5, 0.0},    {STRONGNOR, -INF, 0.25, 0.75},
  };
  for (const row& w : rows)
    for (bool swap : {false, true}) {
      // The functions are symmetric down to the last bit, so each row must hold with its operands
      // exchanged, the NaN rows included.
      dataelement e = one(w.f, scalar(real(swap ? w.r : w.l)), scalar(real(swap ? w.l : w.r)));
      EXPECT_EQ(e.kind, REAL);
      EXPECT_EQ(e.form, LOGICAL);
      // Equality would fail for an expected NaN and would take 0.0 for -0.0, so the bits are
      // compared.
      EXPECT_TRUE(samebits(e.real, w.want))
          << name(w.f) << " " << w.l << " " << w.r << ": " << e.real;
      // One for the call and one for the single pair of reals; the two integers further down leave
      // it at 1.
      EXPECT_EQ(interp.lastflops, 2);
    }
  // An integer beside a real is its degree, 1 or 0.
  struct mixedrow {
    // The first two rows fix the order of operations: the sum comes first, then the subtraction. 1
    // + 0.6 - 1 ends in 0.6000000000000001 rather than 0.6, and 1 + 1e-17 rounds to 1, so the
    // result is 0. Subtracting 1 from the integer's degree first would return the real unchanged.
    Fn f;
    int64_t i;
    double r, want;
  } mixedrows[] = {
      {STRONGAND, 1, 0.6, 0.6000000000000001},
      {STRONGAND, 5, 1e-17, 0.0},
      {STRONGOR, 3, 0.3, 1.0},
      {STRONGNAND, 3, 0.25, 0.75},
      {STRONGNOR, 0, 0.1, 0.9},
  };
  for (const mixedrow& w : mixedrows) {
    EXPECT_TRUE(samebits(one(w.f, scalar(integer(w.i)), scalar(real(w.r))).real, w.want))
        << name(w.f);
    EXPECT_TRUE(samebits(one(w.f, scalar(real(w.r)), scalar(integer(w.i))).real, w.want))
        << name(w.f);
  }
  // Two integers give booleans and count nothing.
  ASSERT_EQ(call(op::STRONGAND, scalar(integer(2)), scalar(integer(3))), 0);
  EXPECT_EQ(top->data_pointer[0].integer, 1);
  EXPECT_EQ(top->data_pointer[0].form, BOOLEAN);
  EXPECT_EQ(interp.lastflops, 1);
  // An integer is true only above zero: 5 with -2 gives 1, while -1 with -1 gives 0.
  ASSERT_EQ(call(op::STRONGOR, integers({0, 5, -1}), integers({0, -2, -1})), 0);
  EXPECT_EQ(describe(*top), "[3] 0 1 0");
  ASSERT_EQ(call(op::STRONGNAND, integers({3, 0, -1}), integers({2, 5, -1})), 0);
  EXPECT_EQ(describe(*top), "[3] 0 1 1");
  ASSERT_EQ(call(op::STRONGNOR, integers({3, 0, -1}), integers({-2, 0, 5})), 0);
  EXPECT_EQ(describe(*top), "[3] 0 1 0");
  EXPECT_EQ(top->data_pointer[1].form, BOOLEAN);
}

TEST_F(Strong, Hypercomplex) {
  using V = std::vector<double>;
  // Only the components both operands have are combined, and the rest of the result is zero. Here
  // 0.8 + 0.5 - 1 and 0.9 + 0.5 - 1 fill the first two, and the count is 1 + 2.
  dataelement e =
      one(STRONGAND, scalar(complexnumber(0.8, 0.9)), scalar(quaternion(0.5, 0.5, 1, 1)));
  EXPECT_EQ(componentsof(e), (V{0.30000000000000004, 0.3999999999999999, 0, 0}));
  EXPECT_EQ(e.form, LOGICAL);
  EXPECT_EQ(interp.lastflops, 3);
  e = one(STRONGNOR, scalar(quaternion(0.01, 0.02, 0.03, 0.04)),
          scalar(quaternion(0.1, 0.2, 0.3, 0.4)));
  EXPECT_EQ(componentsof(e), (V{0.89, 0.78, 0.67, 0.56}));
  EXPECT_EQ(e.form, LOGICAL);
  EXPECT_EQ(interp.lastflops, 5);
  // A real meets only the first component: 1 - (0.01 + 0.1) is 0.89. The others are set to zero,
  // not to one minus themselves as they would be if the real were padded with zeros.
  e = one(STRONGNOR, scalar(quaternion(0.01, 0.02, 0.03, 0.04)), scalar(real(0.1)));
  EXPECT_EQ(componentsof(e), (V{0.89, 0, 0, 0}));
  EXPECT_EQ(interp.lastflops, 2);
  // Components left out of the braces are zero, yet all eight are combined and counted, which
  // makes 9.
  ASSERT_EQ(call(op::STRONGOR, scalar(octonion({0.5, 0.25})), scalar(octonion({0.25, 0.5, 1}))), 0);
  EXPECT_EQ(describe(*top), " (0.75,0.75,1,0,0,0,0,0)");
  EXPECT_EQ(interp.lastflops, 9);
}

TEST_F(Strong, MixedScalarExtension) {
  for (bool left : {true, false}) {
    point v = array({integer(1), real(0.75), integer(0)});
    // The integer 2 is spread over the array and has degree 1, so 0.75 comes back as 1 + 0.75 - 1.
    // The form is chosen for each element: integer pairs give booleans, the real a logical.
    ASSERT_EQ(left ? call(op::STRONGAND, scalar(integer(2)), v)
                   : call(op::STRONGAND, v, scalar(integer(2))),
              0);
    EXPECT_EQ(describe(*top), "[3] 1 0.75 0");
    EXPECT_EQ(top->data_pointer[0].form, BOOLEAN);
    EXPECT_EQ(top->data_pointer[1].form, LOGICAL);
    EXPECT_EQ(top->data_pointer[2].form, BOOLEAN);
    // COMPLEXED is expected on this result of mixed kinds although no element is complex.
    EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
    // Only the pair with the real adds to the count.
    EXPECT_EQ(interp.lastflops, 2);
  }
}

TEST_F(Strong, ErrorsOfEachPath) {
  // Each row gives a name, a maker for each operand and the expected error. The error depends on
  // the path as well as the values: a unicode scalar gives 162 beside uniform integers but 994
  // beside a mixed array, and nested arrays lacking STRUCTURED give 991 against a scalar but 162
  // against an array of the same shape.
  expectrefusals({STRONGAND, STRONGOR, STRONGNAND, STRONGNOR}, {
      {"characters", [] { return text("ab"); }, [] { return text("cd"); }, 162},
      {"characters, numbers", [] { return text("ab"); }, [] { return integers({1, 2}); }, 162},
      {"character scalar", [] { return scalar(character('a')); },
       [] { return reals({1, 2}); }, 162},
      {"character among reals", [] { return array({real(0.5), character('a'), real(0.75)}); },
       [] { return reals({0.5, 0.5, 0.5}); }, 162},
      {"character scalar, mixed", [] { return scalar(character('a')); },
       [] { return array({integer(1), sub(integers({1}))}); }, 162},
      {"unicode scalar, uniform", [] { return integers({1, 2}); },
       [] { return scalar(unicode()); }, 162},
      {"unicode array", [] { return array({unicode(), unicode()}); },
       [] { return scalar(integer(1)); }, 162},
      {"unicode scalar, mixed", [] { return scalar(unicode()); },
       [] { return array({integer(1), real(2)}); }, 994},
      {"unicode, same shape", [] { return array({unicode(), unicode()}); },
       [] { return text("ab"); }, 162},
      {"unicode beside a character, both mixed", [] { return array({character('a'), integer(1)}); },
       [] { return array({unicode(), integer(1)}); }, 162},
      {"nested array without its flag",
       [] { return withoutflag(array({sub(integers({1})), sub(integers({2}))}), STRUCTURED); },
       [] { return scalar(integer(1)); }, 991},
      {"nested without its flag, same shape",
       [] { return integers({1, 2}); },
       [] { return withoutflag(array({sub(integers({1})), sub(integers({2}))}), STRUCTURED); }, 162},
  });
  expectrefusals({STRONGAND, STRONGOR, STRONGNAND, STRONGNOR}, commonrefusals());
}

TEST_F(Strong, NestedValues) {
  // The nested scalar is the left operand of every nested call, on either side.
  ASSERT_EQ(call(op::STRONGAND, scalar(sub(integers({1, 0}))), array({real(0.5), integer(2)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0.5 0> <[2] 1 0>");
  EXPECT_EQ(top->data_pointer[0].subarray->data_pointer[0].form, LOGICAL);
  EXPECT_EQ(top->data_pointer[1].subarray->data_pointer[0].form, BOOLEAN);
  // Both elements are nested, so no kind bit of the numbers inside appears on the outer array.
  EXPECT_EQ(top->flags & (STRUCTURED | KINDBITS), STRUCTURED);
  ASSERT_EQ(call(op::STRONGAND, array({real(0.5), integer(2)}), scalar(sub(integers({1, 0})))), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0.5 0> <[2] 1 0>");
  // Two levels, and a named operand unchanged afterwards.
  point v = array({sub(array({sub(reals({0.25, 0.5})), real(0.75)})), real(0.5)});
  point held = v;
  // The copy shares the blocks of v; its own hold keeps them alive after the call has used up the
  // operand, so that they can be described again.
  holdvalue(&held);
  std::string before = describe(v);
  // Each right element spreads down through the nested value beside it: 0.5 turns 0.25 into 0.75
  // and both 0.5 and 0.75 into 1, while the outer 0.5 gets 0.25.
  ASSERT_EQ(call(op::STRONGOR, v, reals({0.5, 0.25})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] <[2] 0.75 1> 1> 0.75");
  EXPECT_EQ(top->depth, 3);
  EXPECT_EQ(describe(held), before);
  dropvalue(&held);
  // An octonion block another value holds is not written.
  dataelement o = octonion({0.5, 0.5});
  dataelement shared = o;
  // The block now has two holders, the operand o and the element inside other, so the call may not
  // reuse it for its result.
  takeblock(shared.octonion);
  point other = array({shared, integer(1)});
  ASSERT_EQ(call(op::STRONGNAND, array({o, real(0.5)}), scalar(real(0.75))), 0);
  // 0.5 + 0.75 - 1 is 0.25, and one minus that is 0.75.
  EXPECT_EQ(top->data_pointer[0].octonion[0], 0.75);
  EXPECT_EQ(other.data_pointer[0].octonion[0], 0.5);
  // The call gave up the operand's hold, so only the one in other is left, which dropvalue then
  // releases.
  EXPECT_EQ(blockcount(shared.octonion), 1);
  dropvalue(&other);
}

class ParallelStrong : public ParallelTruth {};

TEST_P(ParallelStrong, ResultsEqualTheSerialOnes) {
  expectfamilyparity({STRONGAND, STRONGOR, STRONGNAND, STRONGNOR});
}

// The values are the thread counts the suite runs with. The name Slots is shared by suites whose
// cases run threads, and the ThreadSanitizer run picks them by it.
INSTANTIATE_TEST_SUITE_P(Slots, ParallelStrong, ::testing::Values(2u, 4u));

}  // namespace
