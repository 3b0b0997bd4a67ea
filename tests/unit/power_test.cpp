// POWER, LOGARITHM and BINOMIAL through the dyadic frame: values, kinds, forms, attributes and
// floating-point counts of each rule, on either scalar side, and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "dyadiccall.h"

namespace {

using namespace structuretest;

enum side { SAME, LEFTSCALAR, RIGHTSCALAR };

struct row {
  const char* name;
  uint16_t opcode;
  std::function<dataelement()> left, right;
  side scalar;
  int32_t kind;
  double re, im;
  uint16_t form, attributes;
  double flops;  // of the rules, besides the call's own 1
};

// An operand of two equal elements, or the element alone as the scalar side.
point operand(const dataelement& e, bool scalar) {
  if (scalar) return testvalues::scalar(e);
  dataelement f = e;
  return array({e, f});
}

dataelement stamped(dataelement e, uint16_t attributes) {
  e.attributes = attributes;
  return e;
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b || std::fabs(a - b) <= 1e-13 * std::fabs(b);
}

class PowerFamily : public Dyadic {};

TEST_F(PowerFamily, RulesGiveValuesKindsFormsAndCounts) {
  const double PI = 3.141592653589793;
  auto i = [](int64_t v) { return [v] { return integer(v); }; };
  auto r = [](double v) { return [v] { return real(v); }; };
  auto c = [](double a, double b) { return [a, b] { return complexnumber(a, b, POLAR); }; };
  auto radians = [](int64_t v) { return [v] { return stamped(integer(v), RADIANS | DEGREES); }; };
  row rows[] = {
      {"2^10 shortcut", op::POWER, i(2), i(10), SAME, REAL, 1024, 0, NUMBER, 0, 0},
      {"2^-3 shortcut", op::POWER, i(2), i(-3), SAME, REAL, 0.125, 0, NUMBER, 0, 0},
      {"2^63 by pow", op::POWER, i(2), i(63), SAME, REAL, 9223372036854775808.0, 0, NUMBER, 0, 2},
      {"3^2 is real", op::POWER, i(3), i(2), SAME, REAL, 9, 0, NUMBER, 0, 2},
      {"stamp drops radians", op::POWER, radians(3), i(2), SAME, REAL, 9, 0, NUMBER, DEGREES, 2},
      {"scalar exponent counts nothing", op::POWER, i(3), i(2), RIGHTSCALAR, REAL, 9, 0, NUMBER, 0, 0},
      {"real base", op::POWER, r(1.5), i(2), LEFTSCALAR, REAL, 2.25, 0, NUMBER, 0, 2},
      {"cube root", op::POWER, r(-8), r(0.3333333333333333), SAME, REAL, -2, 0, NUMBER, 0, 2},
      {"negative base, fraction", op::POWER, i(-4), r(0.5), SAME, COMPLEX, 0, 2, NUMBER, 0, 18},
      {"negative base, scalar fraction", op::POWER, i(-4), r(0.5), RIGHTSCALAR, COMPLEX, 0, 2, NUMBER, 0, 18},
      {"square root", op::POWER, r(2), r(0.5), SAME, REAL, std::sqrt(2.0), 0, NUMBER, 0, 2},
      {"complex square is real", op::POWER, c(0, 1), i(2), SAME, REAL, -1, 0, POLAR, 0, 28},
      {"negative base, complex exponent", op::POWER, i(-1), c(0.5, 0), SAME, COMPLEX, 0, 1, NUMBER, 0, 16},
      {"-8 to 1+0i", op::POWER, i(-8), c(1, 0), SAME, REAL, -8, 0, NUMBER, 0, 16},
      {"zero base", op::POWER, c(0, 0), c(2, 0), SAME, REAL, 0, 0, POLAR, 0, 36},
      {"zero to zero", op::POWER, c(0, 0), i(0), SAME, REAL, 1, 0, POLAR, 0, 28},
      {"large modulus", op::POWER, c(1e200, 0), r(0.5), SAME, REAL, 1e100, 0, POLAR, 0, 28},
      {"log 8 base 2", op::LOGARITHM, i(8), i(2), SAME, REAL, 3, 0, NUMBER, 0, 6},
      {"log of 0", op::LOGARITHM, i(0), i(2), SAME, REAL, -INFINITY, 0, NUMBER, 0, 6},
      {"log of a negative", op::LOGARITHM, i(-1), i(2), SAME, REAL, NAN, 0, NUMBER, 0, 6},
      {"base 1", op::LOGARITHM, i(2), i(1), SAME, REAL, INFINITY, 0, NUMBER, 0, 6},
      {"complex stays complex", op::LOGARITHM, c(8, 0), i(2), SAME, COMPLEX, 3, 0, POLAR, 0, 30},
      {"complex base 1", op::LOGARITHM, c(8, 0), i(1), SAME, COMPLEX, INFINITY, NAN, POLAR, 0, 30},
      {"angle pi below the axis", op::LOGARITHM, c(-1, -1e-17), r(std::exp(1.0)), SAME, COMPLEX, 0,
       PI, POLAR, 0, 30},
      {"2 choose 5", op::BINOMIAL, i(2), i(5), SAME, REAL, 10, 0, NUMBER, 0, -1},
      {"5 choose 2", op::BINOMIAL, i(5), i(2), SAME, REAL, 0, 0, NUMBER, 0, -1},
      {"negative upper", op::BINOMIAL, i(2), i(-3), SAME, REAL, 6, 0, NUMBER, 0, -1},
      {"halves", op::BINOMIAL, r(0.5), r(0.5), SAME, REAL, 1, 0, NUMBER, 0, -1},
      {"complex pair", op::BINOMIAL, c(2, 0), c(5, 0), SAME, COMPLEX, 10, 0, NUMBER, 0, -1},
      {"complex keeps the cell's form", op::BINOMIAL, c(2, 0), i(5), SAME, COMPLEX, 10, 0, POLAR, 0, -1},
      {"left scalar gives plain numbers", op::BINOMIAL, i(2), c(5, 0), LEFTSCALAR, COMPLEX, 10, 0, NUMBER, 0, -1},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.name);
    operations = 0;
    ASSERT_EQ(call(w.opcode, operand(w.left(), w.scalar == LEFTSCALAR),
                   operand(w.right(), w.scalar == RIGHTSCALAR)),
              0);
    ASSERT_EQ(top->elements, 2u);
    for (uint32_t k = 0; k < 2; ++k) {
      const dataelement& e = top->data_pointer[k];
      EXPECT_EQ(e.kind, w.kind);
      double re = e.kind == COMPLEX ? e.complex[0] : e.real, im = e.kind == COMPLEX ? e.complex[1] : 0;
      EXPECT_TRUE(same(re, w.re)) << re;
      EXPECT_TRUE(same(im, w.im)) << im;
      EXPECT_EQ(e.form, w.form);
      EXPECT_EQ(e.attributes, w.attributes);
    }
    if (w.flops >= 0) EXPECT_EQ(flopos, 1 + w.flops);
    point p = take();
    dereferencepoint(&p);
  }
}

TEST_F(PowerFamily, RefusalsLeaveBothOperands) {
  struct refusal {
    const char* name;
    uint16_t opcode;
    std::function<point()> left, right;
    int code;
  } refusals[] = {
      {"quaternion array with an integer", op::POWER,
       [] { return array({quaternion(1, 2, 3, 4), quaternion(1, 2, 3, 4)}); },
       [] { return integers({1, 2}); }, 994},
      {"quaternion array with reals", op::POWER,
       [] { return array({quaternion(1, 2, 3, 4), quaternion(1, 2, 3, 4)}); },
       [] { return reals({1, 2}); }, 162},
      {"integer array with a quaternion scalar", op::LOGARITHM, [] { return integers({1, 2}); },
       [] { return scalar(quaternion(1, 2, 3, 4)); }, 994},
      {"a quaternion among numbers", op::POWER, [] { return array({integer(1), quaternion(1, 2, 3, 4)}); },
       [] { return scalar(integer(2)); }, 994},
      {"characters", op::BINOMIAL, [] { return text("ab"); }, [] { return integers({1, 2}); }, 17},
      {"non-integer over a negative integer", op::BINOMIAL, [] { return scalar(real(0.5)); },
       [] { return integers({2, -1}); }, 40},
      {"complex factorial pole", op::BINOMIAL, [] { return scalar(complexnumber(0.5, 0)); },
       [] { return scalar(complexnumber(-1, 0)); }, 36},
  };
  for (const refusal& f : refusals) {
    SCOPED_TRACE(f.name);
    point l = f.left(), r = f.right();
    std::string before = describe(l) + "|" + describe(r);
    testing::internal::CaptureStderr();
    int code = call(f.opcode, l, r);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, f.code);
    EXPECT_EQ(describe(top[-1]) + "|" + describe(top[0]), before);
    point b = take(), a = take();
    dereferencepoint(&a);
    dereferencepoint(&b);
  }
}

}  // namespace
