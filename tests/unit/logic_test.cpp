// AND, OR, NAND and NOR: every kind pair in every operand shape and walk against the model,
// the bit-pattern forms of OR, the errors of each path, nested values, shared octonion blocks,
// and results with worker threads equal to the serial ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "truth_fixture.h"

namespace {

using namespace truthtest;

TEST_F(Truth, EveryKindPairInEveryShapeAndStorage) { expectpairs({AND, OR, NAND, NOR}, KINDS); }

TEST_F(Truth, MixedOperandsInEveryWalk) { expectmixedwalks({AND, OR, NAND, NOR}, KINDS); }

TEST_F(Truth, ValuesOfTheRules) {
  using V = std::vector<double>;
  EXPECT_EQ(
      componentsof(one(AND, scalar(complexnumber(0.7, 0.2)), scalar(complexnumber(0.4, 0.9)))),
      (V{0.4, 0.2}));
  EXPECT_EQ(interp.lastflops, 9);
  dataelement e =
      one(OR, scalar(quaternion(0.1, 0.2, 1.5, -1)), scalar(quaternion(0.3, 0.1, 0.5, 0.5)));
  EXPECT_EQ(componentsof(e), (V{0.3, 0.2, 1, 0.5}));
  EXPECT_EQ(e.form, LOGICAL);
  EXPECT_EQ(
      one(AND, scalar(quaternion(0.1, 0.2, 1.5, -1)), scalar(quaternion(0.3, 0.1, 0.5, 0.5))).form,
      NUMBER);
  EXPECT_EQ(one(NOR, scalar(real(0.25)), scalar(real(0.6))).real, 0.4);
  // The octonion pair in both orders as vectors, where the left leads, and as scalars, where
  // the right one does.
  V l = {0.25, 1.5, -0.5, 0.5, 0.75, 0.5, NaN, 0.875},
    r = {0.5, 0.125, 0.75, 0.5, 2.0, -1.0, 0.25, NaN};
  auto nand = [&](point a, point b) {
    EXPECT_EQ(call(op::NAND, a, b), 0);
    V c = componentsof(top->data_pointer[0]);
    for (double& x : c)
      if (std::isnan(x)) x = -1;  // NaN marked for the comparison
    return c;
  };
  EXPECT_EQ(nand(array({octonion(l), octonion(l)}), array({octonion(r), octonion(r)})),
            (V{0.75, 0.875, 1.0, 0.5, 0.25, 1.0, -1, 0.125}));
  EXPECT_EQ(nand(array({octonion(r), octonion(r)}), array({octonion(l), octonion(l)})),
            (V{0.75, 0.875, 1.0, 0.5, 0.25, 1.0, 0.75, -1}));
  EXPECT_EQ(nand(scalar(octonion(l)), scalar(octonion(r))),
            (V{0.75, 0.875, 1.0, 0.5, 0.25, 1.0, 0.75, -1}));
  // A tie keeps the leading degree: the sign of a zero shows it.
  EXPECT_TRUE(std::signbit(one(AND, reals({-0.0, 1}), reals({0.0, 1})).real));
  EXPECT_FALSE(std::signbit(one(AND, reals({0.0, 1}), reals({-0.0, 1})).real));
  // Ten octonion pairs.
  std::vector<dataelement> os, ps;
  for (int i = 0; i < 10; ++i) os.push_back(octonion(l)), ps.push_back(octonion(r));
  ASSERT_EQ(call(op::OR, array(os), array(ps)), 0);
  EXPECT_EQ(interp.lastflops, 81);
  for (auto& x : os) x = octonion(l);
  for (auto& x : ps) x = octonion(r);
  ASSERT_EQ(call(op::AND, array(os), array(ps)), 0);
  EXPECT_EQ(interp.lastflops, 321);
  // Booleans count nothing.
  ASSERT_EQ(call(op::NOR, text("a b"), text("  c")), 0);
  EXPECT_EQ(describe(*top), "[3] 0 1 0");
  EXPECT_EQ(interp.lastflops, 1);
}

TEST_F(Truth, OrJoinsBitPatterns) {
  auto boolean = [](dataelement e) {
    e.form = BOOLEAN;
    return e;
  };
  dataelement e = one(OR, scalar(integer(12, BINARY)), scalar(integer(10, BINARY)));
  EXPECT_EQ(e.integer, 14);
  EXPECT_EQ(e.form, BINARY);
  EXPECT_EQ(one(OR, scalar(integer(12, BINARY)), scalar(integer(10))).integer, 1);
  EXPECT_EQ(one(OR, scalar(integer(1, BOOLEAN)), scalar(integer(0, BOOLEAN))).form, BOOLEAN);
  // Characters of BINARY form give a character; with one plain one, a boolean.
  ASSERT_EQ(call(op::OR, array({character('A', BINARY), character(' ')}),
                 array({character('b', BINARY), character(' ', BINARY)})),
            0);
  EXPECT_EQ(describe(*top), "[2] 'c' 0");
  EXPECT_EQ(top->data_pointer[0].form, BINARY);
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASASCII | HASINTEGER | COMPLEXED);
  // A BOOLEAN integer leading beside a BOOLEAN real: a boolean, true for a NaN.
  e = one(OR, scalar(boolean(real(NaN))), scalar(integer(0, BOOLEAN)));
  EXPECT_EQ(e.kind, INTEGER);
  EXPECT_EQ(e.integer, 1);
  EXPECT_EQ(one(OR, scalar(boolean(real(0))), scalar(integer(0, BOOLEAN))).integer, 0);
  // With the real leading, degrees.
  e = one(OR, scalar(integer(0, BOOLEAN)), scalar(boolean(real(0))));
  EXPECT_EQ(e.kind, REAL);
  EXPECT_EQ(e.form, LOGICAL);
  // A LOGICAL real beside an integer gives its degree, whichever leads.
  dataelement logical = real(0.3);
  logical.form = LOGICAL;
  EXPECT_EQ(one(OR, scalar(logical), scalar(integer(5))).real, 1.0);
  EXPECT_EQ(one(OR, scalar(integer(5)), scalar(logical)).real, 1.0);
  // The other functions take no bit patterns.
  EXPECT_EQ(one(AND, scalar(integer(6, BINARY)), scalar(integer(3, BINARY))).integer, 1);
  EXPECT_EQ(one(NAND, scalar(character('a', BINARY)), scalar(character('b', BINARY))).kind,
            INTEGER);
}

// Each refusal as the path that meets it gives it; both operands stay as they were.
TEST_F(Truth, ErrorsOfEachPath) {
  expectrefusals({AND, OR, NAND, NOR}, {
      {"character scalar, numbers", [] { return scalar(character('a')); },
       [] { return integers({1, 2}); }, 162},
      {"numbers, character scalar", [] { return reals({1, 2}); },
       [] { return scalar(character('a')); }, 162},
      {"characters, numbers", [] { return text("ab"); }, [] { return integers({1, 2}); }, 162},
      {"mixed, character among numbers",
       [] { return array({integer(1), real(1), character('a')}); },
       [] { return integers({1, 2, 3}); }, 162},
      {"character beside a mixed vector", [] { return scalar(character('a')); },
       [] { return array({character('b'), real(1)}); }, 162},
      {"unicode array", [] { return scalar(character('a')); },
       [] { return array({unicode(), unicode()}); }, 994},
      {"unicode scalar over characters", [] { return text("ab"); },
       [] { return scalar(unicode()); }, 162},
      {"unicode scalar over numbers", [] { return integers({1, 2}); },
       [] { return scalar(unicode()); }, 162},
      {"unicode scalar, mixed", [] { return scalar(unicode()); },
       [] { return array({character('b'), sub(text("ab"))}); }, 994},
      {"unicode beside a character scalar, mixed", [] { return scalar(character('a')); },
       [] { return array({character('b'), unicode()}); }, 994},
      {"unicode beside a number scalar, mixed", [] { return array({integer(1), unicode()}); },
       [] { return scalar(integer(1)); }, 162},
      {"right unicode", [] { return text("ab"); },
       [] { return array({unicode(), unicode()}); }, 994},
      {"left unicode, right characters", [] { return array({unicode(), unicode()}); },
       [] { return text("ab"); }, 994},
      {"left unicode, right numbers", [] { return array({unicode(), unicode()}); },
       [] { return integers({1, 2}); }, 162},
      {"left unicode, both mixed", [] { return array({unicode(), integer(1)}); },
       [] { return array({integer(1), real(2)}); }, 994},
      {"unicode beside a number, both mixed", [] { return array({integer(1), real(2)}); },
       [] { return array({unicode(), integer(1)}); }, 162},
      {"uniform right unicode, left mixed", [] { return array({integer(1), real(2)}); },
       [] { return array({unicode(), unicode()}); }, 994},
      {"nested array without its flag",
       [] { return withoutflag(array({sub(integers({1})), sub(integers({2}))}), STRUCTURED); },
       [] { return scalar(integer(1)); }, 991},
      {"nested scalar without its flag over numbers", [] { return integers({1, 2}); },
       [] { return withoutflag(scalar(sub(integers({1}))), STRUCTURED); }, 991},
      {"nested scalar without its flag over characters", [] { return text("ab"); },
       [] { return withoutflag(scalar(sub(integers({1}))), STRUCTURED); }, 162},
      {"nested without its flag, same shape",
       [] { return integers({1, 2}); },
       [] { return withoutflag(array({sub(integers({1})), sub(integers({2}))}), STRUCTURED); }, 162},
      {"character inside a nested value beside a number",
       [] { return array({sub(text("ab")), real(1)}); },
       [] { return scalar(integer(1)); }, 162},
  });
  expectrefusals({AND, OR, NAND, NOR}, commonrefusals());
}

TEST_F(Truth, NestedValues) {
  // A nested scalar on either side leads: it is the left operand of every nested call.
  ASSERT_EQ(call(op::AND, array({real(0.25), integer(1)}), scalar(sub(reals({0.5, 2})))), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0.25 0.25> <[2] 0.5 1>");
  EXPECT_EQ(top->flags & (STRUCTURED | KINDBITS), STRUCTURED);
  // Nested elements beside numbers and characters, two levels deep.
  ASSERT_EQ(call(op::OR, array({sub(array({sub(reals({0.2, 0.9})), real(0.1)})), character('a')}),
                 array({real(0.5), sub(text("a "))})),
            0);
  EXPECT_EQ(describe(*top), "[2] <[2] <[2] 0.5 0.90000000000000002> 0.5> <[2] 1 1>");
  EXPECT_EQ(top->depth, 3);
  // Inside, the scalar leads: NaN inside a nested one-element vector beside the scalar 0.3.
  ASSERT_EQ(call(op::NAND, array({sub(reals({NaN}))}), scalar(real(0.3))), 0);
  EXPECT_EQ(describe(*top), "[1] <[1] nan>");
  ASSERT_EQ(call(op::NAND, array({sub(reals({NaN, 0.2})), integer(1)}),
                 array({sub(reals({0.5, 0.5})), integer(1)})),
            0);
  EXPECT_EQ(describe(*top), "[2] <[2] nan 0.80000000000000004> 0");
  // A named operand is unchanged, and every hold balances (the sanitizer build checks).
  point v = array({sub(text("ab")), sub(text(" !"))});
  point held = v;
  holdvalue(&held);
  std::string before = describe(v);
  ASSERT_EQ(call(op::NOR, v, scalar(character(' '))), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0 0> <[2] 1 0>");
  EXPECT_EQ(describe(held), before);
  ASSERT_EQ(call(op::NOR, scalar(character(' ')), held), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0 0> <[2] 1 0>");
}

// An octonion block that another value holds is never written: the result takes a new one.
TEST_F(Truth, SharedOctonionBlocksStay) {
  dataelement o = octonion({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  dataelement shared = o;
  takeblock(shared.octonion);
  point other = array({shared, integer(1)});
  ASSERT_EQ(call(op::NAND, array({o, real(0.5)}), scalar(real(0.25))), 0);
  EXPECT_NE(top->data_pointer[0].octonion, shared.octonion);
  EXPECT_EQ(top->data_pointer[0].octonion[0], 0.75);
  EXPECT_EQ(other.data_pointer[0].octonion[0], 0.5);
  EXPECT_EQ(blockcount(shared.octonion), 1);
  dropvalue(&other);
  // Held once, the operand's own block receives the result.
  dataelement p = octonion({0.5});
  double* block = p.octonion;
  ASSERT_EQ(call(op::NOR, array({p, real(0.5)}), scalar(real(0.25))), 0);
  EXPECT_EQ(top->data_pointer[0].octonion, block);
  EXPECT_EQ(block[0], 0.5);
  // Both one element: the octonion scalar's own cell receives the result.
  ASSERT_EQ(call(op::NOR, array({integer(0)}), scalar(octonion({0.25, 0.75}))), 0);
  EXPECT_EQ(describe(*top), "[1] (0.75,0,0,0,0,0,0,0)");
}

class ParallelLogic : public ParallelTruth {};

TEST_P(ParallelLogic, ResultsEqualTheSerialOnes) { expectfamilyparity({AND, OR, NAND, NOR}); }

INSTANTIATE_TEST_SUITE_P(Slots, ParallelLogic, ::testing::Values(2u, 4u));

}  // namespace
