// POWER, LOGARITHM and BINOMIAL through the dyadic frame: values, kinds, forms, attributes and
// floating-point counts of each rule, on either scalar side, and their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "core/factorial.h"
#include "core/flops.h"
#include "dyadiccall.h"

namespace {

using namespace structuretest;

enum side { SAME, LEFT, RIGHT };

// An operand element of the table: its kind, value (an integer's as a double), form and
// attributes; a NAMED one gets a name of its own.
struct elementspec {
  int32_t kind;
  double re, im;
  uint16_t form, attributes;
};

struct powerrow {
  const char* name;
  uint16_t opcode;
  elementspec left, right;
  side scalar;
  int code;
  int32_t kind;
  double re, im;
  uint16_t form, attributes;
  double flops;      // of the rules per element; -1: binom's or binomC's own
  double tolerance;  // relative to the result's size; 0: exact
};

#include "power_table.inc"

dataelement made(const elementspec& s) {
  dataelement e{};
  e.kind = s.kind;
  e.form = s.form;
  e.attributes = s.attributes & ~NAMED;
  if (s.kind == INTEGER) e.integer = static_cast<int64_t>(s.re);
  else if (s.kind == REAL) e.real = s.re;
  else e.complex[0] = s.re, e.complex[1] = s.im;
  return s.attributes & NAMED ? named(e, "x") : e;
}

// An operand of two equal elements, or the element alone as the scalar side.
point operand(const elementspec& s, bool scalar) {
  if (scalar) return testvalues::scalar(made(s));
  return array({made(s), made(s)});
}

// A component as the table gives it: exact (NaN for NaN, the sign of a zero included) or within
// the tolerance of the result's size; a zero that is expected stays exactly zero.
bool matches(double got, double want, double size, double tolerance) {
  if (std::isnan(want)) return std::isnan(got);
  if (tolerance == 0 || want == 0)
    return got == want && (tolerance != 0 || std::signbit(got) == std::signbit(want));
  return std::fabs(got - want) <= tolerance * size;
}

// What binom or binomC count for one pair, asked of them directly.
double binomialcount(const elementspec& l, const elementspec& r) {
  double before = *thisthread.flopsink;
  if (l.kind == COMPLEX || r.kind == COMPLEX) {
    double a[2] = {l.re, l.im}, b[2] = {r.re, r.im}, c[2];
    binomC(a, b, c, 1e-15);
  } else {
    binom(l.re, r.re);
  }
  thisthread.aplerr = 0;
  return *thisthread.flopsink - before;
}

class PowerFamily : public Dyadic {};

TEST_F(PowerFamily, RulesGiveValuesKindsFormsAndCounts) {
  for (const powerrow& w : PowerRows) {
    SCOPED_TRACE(w.name);
    double perpair = w.flops >= 0 ? w.flops : binomialcount(w.left, w.right);
    interp.sentenceelements = 0;
    if (w.code) {
      testing::internal::CaptureStderr();
      expectrefused(w.opcode, operand(w.left, w.scalar == LEFT), operand(w.right, w.scalar == RIGHT),
                    w.code, w.name);
      EXPECT_NE(testing::internal::GetCapturedStderr().find(std::to_string(w.code) + " - "),
                std::string::npos);
      continue;
    }
    ASSERT_EQ(call(w.opcode, operand(w.left, w.scalar == LEFT), operand(w.right, w.scalar == RIGHT)),
              0);
    ASSERT_EQ(top->elements, 2u);
    double size = std::max(std::fabs(w.re), std::fabs(w.im));
    for (uint32_t k = 0; k < 2; ++k) {
      const dataelement& e = top->data_pointer[k];
      EXPECT_EQ(e.kind, w.kind);
      double re = e.kind == COMPLEX   ? e.complex[0]
                  : e.kind == INTEGER ? static_cast<double>(e.integer)
                                      : e.real;
      double im = e.kind == COMPLEX ? e.complex[1] : 0;
      EXPECT_TRUE(matches(re, w.re, size, w.tolerance)) << re << " for " << w.re;
      EXPECT_TRUE(matches(im, w.im, size, w.tolerance)) << im << " for " << w.im;
      EXPECT_EQ(e.form, w.form);
      EXPECT_EQ(e.attributes, w.attributes);
    }
    EXPECT_EQ(interp.lastflops, 1 + 2 * perpair);
    point p = take();
    dropvalue(&p);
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
    dropvalue(&a);
    dropvalue(&b);
  }
}

}  // namespace
