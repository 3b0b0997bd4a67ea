/*
 * Checks the numeric core: polar and Cartesian conversions, signs, norms, degrees of
 * contradiction, factorials, binomials and their complex forms. Most tests run a table of
 * arguments and compare results exactly or within a stated tolerance. Many calls go through
 * flopsof(), which also checks the operation count added to interp.from_coprocessor[0].sliceflops,
 * so a change of branch shows even where the value stays the same. Factorials and binomials leave
 * an error code in thisthread.aplerr, which is read right after the call; some tests preset it to
 * show that a call really sets it.
 */
#include "core/math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "parallel/coprocessor.h"
#include "core/factorial.h"
#include "core/refderef.h"

namespace {

constexpr double pi = std::numbers::pi;
const double nan = NaN();

// Runs f and returns the operations it added to the running thread's record.
template <class F>
double flopsof(F f) {
  // Works with the difference of slot 0's running total, so nothing needs resetting between calls,
  // and f must do its counting on that slot.
  double before = interp.from_coprocessor[0].sliceflops;
  f();
  return interp.from_coprocessor[0].sliceflops - before;
}

// Agreement to within a few units in the last place of the larger magnitude at hand.
void expectclose(const double* got, const double* want, int n, double scale) {
  // The tolerance is absolute and shared by the components: 8 epsilon times scale, about 7e-15 for
  // a scale of 4.
  for (int k = 0; k < n; ++k)
    EXPECT_NEAR(got[k], want[k], 8 * std::numeric_limits<double>::epsilon() * scale) << "component " << k;
}

TEST(Polar, ComplexForms) {
  // (3, 4) becomes modulus 5 and angle atan2(4, 3). A negative real number has the angle +pi even
  // when its imaginary part is -0.0, where atan2 by itself would return -pi.
  struct Case {
    double in[2], out[2];
  } cases[] = {
      {{3, 4}, {5, 0.9272952180016122}},
      {{-2, 1e-17}, {2, pi}},
      {{-2, -0.0}, {2, pi}},
      {{-2, 0}, {2, pi}},
      // A value whose parts are all tiny keeps its angle; beside a modulus of 2, 1e-17 is lost.
      {{1e-20, 1e-17}, {1.0000499987500625e-17, 1.5697963271282298}},
      {{3e-200, 4e-200}, {5e-200, 0.9272952180016122}},
      {{0, -1}, {1, -pi / 2}},
  };
  for (const Case& c : cases) {
    double out[2];
    // The count is 6 on each row, whichever way the angle is found.
    EXPECT_EQ(flopsof([&] { polarcomplex(out, c.in); }), 6);
    expectclose(out, c.out, 2, 4);
  }
}

TEST(Polar, ComplexCartesianSnapsToAxes) {
  double out[2];
  // The cosine of the double nearest pi / 2 is about 6e-17, not 0, so the exact comparisons below
  // hold only if the conversion clears that noise.
  const double up[2] = {2, pi / 2};
  EXPECT_EQ(flopsof([&] { cartesiancomplex(out, up); }), 4);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 2.0);
  const double left[2] = {2, pi};
  cartesiancomplex(out, left);
  EXPECT_EQ(out[0], -2.0);
  EXPECT_EQ(out[1], 0.0);
  // The angle is one the polar conversion computed, or one typed for a multiple of pi / 2: its
  // sine's noise goes whatever the modulus, so that -1e300 read back from its polar form is real.
  for (const double r : {1e300, 1e-300}) {
    // At this modulus the noise is not small: the sine of the double pi is about 1.2e-16, which
    // times 1e300 would leave an imaginary part near 1e284.
    double z[2] = {-r, 0};
    polarcomplex(z, z);
    cartesiancomplex(z, z);
    EXPECT_EQ(z[0], -r);
    EXPECT_EQ(z[1], 0.0);
    const double far[2] = {r, pi / 2};
    cartesiancomplex(out, far);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], r);
  }
}

TEST(Polar, ComplexRoundTripInPlace) {
  const double values[][2] = {{3, 4}, {-1.5, 2.25}, {-7, -0.125}, {0.5, -3}, {1e5, 1e-3}};
  for (const auto& v : values) {
    double z[2] = {v[0], v[1]};
    // Input and output are the same array, so a conversion must read its components before it
    // overwrites them.
    polarcomplex(z, z);
    cartesiancomplex(z, z);
    expectclose(z, v, 2, std::hypot(v[0], v[1]));
  }
}

TEST(Polar, QuaternionRoundTripInPlace) {
  const double values[][4] = {
      {1, 2, 3, 4},      {-1, 2, -3, 4},   {0.5, -0.25, 0.75, -2}, {-3, 0, 0, 1},
      {0, 0, 0, 5},      {0, 0, -2, 0},    {2, -3, 4, 0},          {-1, 0, 0, 0},
      {0.1, 0.2, 0, 0.3}, {10, -20, 30, -40}, {0, 1, 0, 0},        {-5, -5, -5, -5},
  };
  for (const auto& v : values) {
    double q[4] = {v[0], v[1], v[2], v[3]};
    polarquat(q, q);
    EXPECT_NEAR(q[0], std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]), 1e-14);
    // The last angle is 0 exactly when the last component is. That keeps the cheaper path for a
    // zero last angle available on the way back.
    EXPECT_EQ(q[3] == 0, v[3] == 0);
    cartesianquat(q, q);
    // q has been converted back by now, so q[0] is the real part, not the modulus. Where it is not
    // 0 the scale is the sum of the magnitudes, which is at least the modulus: 10 for {1, 2, 3,
    // 4}.
    expectclose(q, v, 4, q[0] == 0 ? 1 : std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) + std::fabs(v[3]));
  }
}

// The counts show which path ran: a zero last component costs 9 operations, a full quaternion 22,
// and one whose middle parts are negligible beside the last 18. On the way back a last angle other
// than zero adds 6 to the 10.
TEST(Polar, QuaternionCounts) {
  double out[4];
  const double flat[4] = {1, 2, 3, 0};
  EXPECT_EQ(flopsof([&] { polarquat(out, flat); }), 9);
  const double full[4] = {1, 2, 3, 4};
  EXPECT_EQ(flopsof([&] { polarquat(out, full); }), 22);
  const double axial[4] = {1, 0, 1e-17, 4};
  EXPECT_EQ(flopsof([&] { polarquat(out, axial); }), 18);
  const double t3zero[4] = {1, 0.5, 0.5, 0};
  EXPECT_EQ(flopsof([&] { cartesianquat(out, t3zero); }), 10);
  const double t3[4] = {1, 0.5, 0.5, 0.5};
  EXPECT_EQ(flopsof([&] { cartesianquat(out, t3); }), 16);
}

TEST(Polar, OctonionExamples) {
  double out[8];
  // -1 lies on the negative real axis, so its first angle is pi and the others are 0.
  const double negone[8] = {-1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(flopsof([&] { polarocto(out, negone); }), 37);
  const double want1[8] = {1, pi, 0, 0, 0, 0, 0, 0};
  expectclose(out, want1, 8, 4);
  // With just the last component set, each angle is a quarter turn: the value is orthogonal to the
  // axes before it. The 131 operations equal the sum 81 + 13 + 11 + 9 + 8 + 5 + 4 in the
  // round-trip table below.
  const double last[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(flopsof([&] { polarocto(out, last); }), 131);
  const double want2[8] = {1, pi / 2, pi / 2, pi / 2, pi / 2, pi / 2, pi / 2, pi / 2};
  expectclose(out, want2, 8, 4);
}

TEST(Polar, OctonionRoundTripInPlace) {
  // The first term of polarops depends on the last component that is not zero: 81 for index 7, 64
  // for index 6, 50 for index 5 and 37 below that. The Cartesian count follows the same steps with
  // 50, 41, 34 and 25.
  struct Case {
    double x[8];
    double polarops, cartesianops;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8}, 81 + 13 + 11 + 9 + 8 + 5 + 4, 50},
      {{-1, 2, -3, 4, -5, 6, -7, 0}, 64 + 11 + 9 + 8 + 5 + 4, 41},
      {{0.5, -1, 0, 2, 0, -3, 0, 0}, 50 + 9 + 8 + 5 + 4, 34},
      {{3, 0, 0, 0, -4, 0, 0, 0}, 37 + 8 + 5 + 4, 25},
      {{2, 1, 0, 0, 0, 0, 0, 0}, 37 + 8, 25},
      {{0, 0, 0, 0, 0, 0, 1, 1}, 81 + 13 + 11 + 9 + 8 + 5 + 4, 50},
  };
  for (const Case& c : cases) {
    double o[8];
    for (int k = 0; k < 8; ++k) o[k] = c.x[k];
    EXPECT_EQ(flopsof([&] { polarocto(o, o); }), c.polarops);
    // Takes the polar values just written to o, so its count also depends on the zero angles that
    // polarocto() left there.
    EXPECT_EQ(flopsof([&] { cartesianocto(o, o); }), c.cartesianops);
    expectclose(o, c.x, 8, 16);
  }
}

TEST(Sign, HypercomplexSigns) {
  // The sign is that of the first component that is not zero. The counts fit two tests per
  // component, negative first: at index k a negative one costs 2k + 1 and a positive one 2k + 2.
  // So {0, 0, -3, 4} stops after 5, and four zeros cost 8. A NaN in front gives 1 after two tests,
  // and -0.0 is passed over as a zero.
  struct Case {
    std::array<double, 8> v;
    double sign, ops;
  } cases[] = {
      {{0, 0, -3, 4}, -1, 5},   {{0, 0, 0, 0}, 0, 8},     {{nan, 1, 1, 1}, 1, 2},
      {{2, -1, 0, 0}, 1, 2},    {{-0.0, 0, 0, 7}, 1, 8},  {{0, 0, 0, -1}, -1, 7},
  };
  for (const Case& c : cases) {
    const auto& v = c.v;
    double s = 0;
    EXPECT_EQ(flopsof([&] { s = csgnquat(v[0], v[1], v[2], v[3]); }), c.ops);
    EXPECT_EQ(s, c.sign);
  }
  // The same rule over eight components: -2 at index 7 costs 15, 3 at index 5 costs 12, and eight
  // zeros cost 16.
  struct OctoCase {
    std::array<double, 8> v;
    double sign, ops;
  } octocases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 16},
      {{0, 0, 0, 0, 0, 0, 0, -2}, -1, 15},
      {{0, 0, 0, 0, 0, 3, 0, -2}, 1, 12},
      {{-1, 0, 0, 0, 0, 0, 0, 0}, -1, 1},
  };
  for (const OctoCase& c : octocases) {
    const auto& v = c.v;
    double s = 0;
    EXPECT_EQ(flopsof([&] { s = csgnocto(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); }), c.ops);
    EXPECT_EQ(s, c.sign);
  }
}

TEST(Norm, PlainWithinRangeScaledOutsideIt) {
  const double inf = std::numeric_limits<double>::infinity();
  // 0x1p700 squared is 2^1400, beyond the largest double, and the square of 1e-200 vanishes to 0,
  // so these rows need scaled components. Powers of two times 3 and 4 keep the result exact, which
  // lets the table compare for equality. For 1.5e308 twice the true norm is about 2.1e308, which
  // no double holds.
  struct Case {
    std::vector<double> v;
    double norm;
  } cases[] = {
      {{3, 4}, 5},
      {{0, -1, 2, 2}, 3},
      {{-0.0, -0.0}, 0},
      {{0, 0, 0, 0, 0, 0, 0, -2}, 2},
      {{1e200, 0}, 1e200},                    // the square overflows
      {{0x1p700 * 3, 0x1p700 * 4}, 0x1p700 * 5},
      {{1e-200, 0}, 1e-200},                  // the square underflows
      {{0, 0, 0, 0, 0, 0, 0, 1e-200}, 1e-200},
      {{0x1p-1000 * 3, 0x1p-1000 * 4}, 0x1p-1000 * 5},
      {{1.5e308, 1.5e308}, inf},              // a norm out of range stays infinite
      {{inf, 1}, inf},
  };
  for (const Case& c : cases) EXPECT_EQ(norm(c.v.data(), static_cast<int>(c.v.size())), c.norm) << c.v[0];
  const double withnan[] = {1, NaN()};
  EXPECT_TRUE(std::isnan(norm(withnan, 2)));
  // Within range the sum is the plain one, second component first: bit for bit.
  const double q[] = {0.1, 0.7, 0.3, 0.9};
  // Floating-point addition is not associative, so the order of these additions decides the last
  // bit; changing it in norm() would break the exact comparison.
  double s = 0.7 * 0.7;
  s = 0.1 * 0.1 + s;
  s = 0.3 * 0.3 + s;
  s = 0.9 * 0.9 + s;
  EXPECT_EQ(norm(q, 4), std::sqrt(s));
}

TEST(Contradiction, Complex) {
  // The rows agree with clamping both parts to 0 to 1 and taking the distance of their sum from 1:
  // (0.3, 0.9) gives 0.2, and (2, -1) counts as (1, 0) and gives 0.
  struct Case {
    double re, im, degree;
  } cases[] = {{0.5, 0.5, 0}, {1, 1, 1}, {0, 0, 1}, {0.3, 0.9, 0.2}, {2, -1, 0}, {1.5, 1, 1}};
  for (const Case& c : cases) {
    dataelement e{};
    e.complex[0] = c.re;
    e.complex[1] = c.im;
    double d = 0;
    EXPECT_EQ(flopsof([&] { d = contradict_c(&e); }), 5);
    EXPECT_NEAR(d, c.degree, 1e-15);
  }
  dataelement e{};
  // An unknown real part makes the degree unknown too; it is not treated as absent.
  e.complex[0] = nan;
  EXPECT_TRUE(std::isnan(contradict_c(&e)));
}

TEST(Contradiction, QuaternionDropsAnAbsentLastComponent) {
  dataelement e{};
  // A NaN in last place means the component is absent, so three remain. With n components of
  // clamped sum s the results here fit |2s - n| / n: |2 - 3| / 3 is 1/3.
  double q3[4] = {1, 0, 0, nan};
  for (int k = 0; k < 4; ++k) e.quaternion[k] = q3[k];
  double d = 0;
  EXPECT_EQ(flopsof([&] { d = contradict_q(&e); }), 8);
  EXPECT_NEAR(d, 1.0 / 3, 1e-15);
  // Four components, with 7 clamped to 1: the sum is 3.5 and the degree |7 - 4| / 4, or 0.75.
  double q4[4] = {1, 1, 0.5, 7};
  for (int k = 0; k < 4; ++k) e.quaternion[k] = q4[k];
  EXPECT_EQ(flopsof([&] { d = contradict_q(&e); }), 11);
  EXPECT_NEAR(d, 0.75, 1e-15);
}

TEST(Contradiction, OctonionDropsAbsentTrailingComponents) {
  // Just the NaNs at the end are dropped. In the last row the NaN at index 7 goes, but the one at
  // index 5 has a number after it and makes the result NaN. The counts come to 2n + 2 for the n
  // components kept, so 16 there shows that seven were used.
  struct Case {
    double x[8];
    double degree, ops;
  } cases[] = {
      {{1, 1, 1, 1, 1, nan, nan, nan}, 1, 12},
      {{1, 1, 1, 1, 0, 0, nan, nan}, 1.0 / 3, 14},
      {{1, 0, 1, 0, 1, 0, 1, nan}, 1.0 / 7, 16},
      {{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 0, 18},
      {{1, 1, 1, 1, 1, nan, 1, nan}, nan, 16},
  };
  for (const Case& c : cases) {
    double block[8];
    for (int k = 0; k < 8; ++k) block[k] = c.x[k];
    dataelement e{};
    // Points the element at a local array, so the element does not own its block and must not
    // outlive the loop body or be dropped.
    e.octonion = block;
    double d = 0;
    EXPECT_EQ(flopsof([&] { d = contradict_o(&e); }), c.ops);
    if (std::isnan(c.degree))
      EXPECT_TRUE(std::isnan(d));
    else
      EXPECT_NEAR(d, c.degree, 1e-15);
  }
}

// Relative agreement, for values whose reference was computed once at high precision.
void expectrelative(double got, double want, double rel) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << "want " << want;
}

TEST(Factorial, Integers) {
  // The results are compared exactly. 20! lies above 2^53 but is divisible by 2^18, so a double
  // still holds it without rounding.
  const double values[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 6}, {5, 120}, {10, 3628800}, {20, 2432902008176640000.0}};
  for (const auto& v : values) {
    EXPECT_EQ(factor(v[0]), v[1]) << v[0];
    EXPECT_EQ(thisthread.aplerr, 0);
  }
}

TEST(Factorial, RealsAgainstReferenceValues) {
  // For a real x the factorial is gamma(x + 1): 0.5 gives half the square root of pi, and -0.5 the
  // root itself. 170.5 lies close to the largest argument whose factorial fits a double.
  const double values[][2] = {
      {0.5, 0.88622692545275801365},  {0.1, 0.95135076986687318363},  {1.5, 1.3293403881791370205},
      {-0.5, 1.7724538509055160273},  {2.7, 4.1706517837966031654},   {-3.3, -1.4471073942559172639},
      {-7.77, -0.0014931577336284752969}, {33.3, 2.4933633396420613005e+37}, {170.5, 9.4833675668247993363e+307},
      {-150.25, 3.3351201812515196642e-261},
  };
  for (const auto& v : values) {
    expectrelative(factor(v[0]), v[1], 2e-14);
    EXPECT_EQ(thisthread.aplerr, 0);
  }
}

TEST(Factorial, PolesAndLimits) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {-1.0, -2.0, -171.0, -1e300, -inf}) {
    // Cleared first, so that the 36 found afterwards comes from this call and not from the row
    // before.
    thisthread.aplerr = 0;
    double f = factor(x);
    EXPECT_EQ(f, 0.0) << x;
    // The result at a pole is -0.0, which the equality above cannot tell from 0.0.
    EXPECT_TRUE(std::signbit(f));
    EXPECT_EQ(thisthread.aplerr, 36);
  }
  struct Case {
    // 171.7 is past the overflow limit. Far below zero the values underflow but keep their sign,
    // which alternates from one gap between poles to the next: +0 at -250.5 and -0 at -251.5.
    double x, result;
  } limits[] = {{171.7, inf}, {1e300, inf}, {inf, inf}, {-250.5, 0.0}, {-251.5, -0.0}, {-1e15 - 0.5, 0.0}};
  for (const Case& c : limits) {
    // A stale 36 is planted so that the 0 below proves that a call without an error clears the
    // code.
    thisthread.aplerr = 36;
    double f = factor(c.x);
    EXPECT_EQ(f, c.result) << c.x;
    EXPECT_EQ(std::signbit(f), std::signbit(c.result)) << c.x;
    EXPECT_EQ(thisthread.aplerr, 0);
  }
  EXPECT_TRUE(std::isnan(factor(nan)));
}

// Its cases run threads of their own: the suite takes the threads a case runs and is
// instantiated as Slots, as every suite whose cases run threads is (the ThreadSanitizer build's
// run takes them).
class FactorialOnThreads : public testing::TestWithParam<uint32_t> {};

TEST_P(FactorialOnThreads, CodeIsPerThread) {
  // Leaves 36 in this thread's code. The new thread must start with 0, and its own successful call
  // must not clear this one; the join comes before other is read.
  factor(-1);
  int32_t other = -1;
  std::thread([&] {
    other = thisthread.aplerr;
    factor(2);
  }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(thisthread.aplerr, 36);
}

INSTANTIATE_TEST_SUITE_P(Slots, FactorialOnThreads, ::testing::Values(2u));

TEST(Binomial, IntegersAndReals) {
  // The first argument is the lower one: {2, 5} is 5 choose 2, or 10. Two negative integers use
  // (-1)^(b - a) times (-a - 1 choose b - a): for a = -4 and b = -2 that is 3 choose 2, or 3. The
  // rows that count 6 operations are those with two negative integers and a result other than
  // zero.
  struct Case {
    double a, b, value;
    int32_t code;
    double ops;
  } cases[] = {
      {2, 5, 10, 0, 0},       {6, 5, 0, 0, 0},      {-1, 5, 0, 0, 0},     {3, -2, -4, 0, 0},
      {-3, -1, 1, 0, 6},      {-2, -1, -1, 0, 6},   {-4, -2, 3, 0, 6},    {-2, -5, 0, 0, 0},
      {0.5, -2, 0, 40, 0},    {2, 3.5, 4.375, 0, 0}, {5, 5, 1, 0, 0},     {0, -3, 1, 0, 0},
      {20, 50, 47129212243960, 0, 0},
      // a negative integer under the line makes the coefficient vanish, whichever it is
      {-1, 2.5, 0, 0, 0},     {-3, 0.25, 0, 0, 0},  {2.5, 1.5, 0, 0, 0},  {4.75, 1.75, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // 99 is no code in the table, so a call that left the code alone would fail the check below.
    thisthread.aplerr = 99;
    double v = 0;
    EXPECT_EQ(flopsof([&] { v = binom(c.a, c.b); }), c.ops) << c.a << " " << c.b;
    EXPECT_EQ(v, c.value) << c.a << " " << c.b;
    EXPECT_EQ(thisthread.aplerr, c.code) << c.a << " " << c.b;
  }
}

TEST(Binomial, LargeAndFractionalAgainstReferenceValues) {
  // 300! and 400! overflow a double although these coefficients fit, so dividing plain factorials
  // would not do. For a = 3 and b = -7.5 the value is (-7.5)(-8.5)(-9.5) / 6, or -100.9375.
  struct Case {
    double a, b, value, rel;
  } cases[] = {
      {1.5, 4.25, 5.9887185717522783821, 2e-14},
      {3, -7.5, -100.9375, 2e-14},
      {170, 300, 6.5212055996292212838e+87, 1e-12},
      {200, 400, 1.0295250013541443297e+119, 1e-12},
      {171, -2, -172, 1e-12},  // (-1)^171 (172 choose 171)
  };
  for (const Case& c : cases) expectrelative(binom(c.a, c.b), c.value, c.rel);
  EXPECT_EQ(binom(1e6, 1e300), std::numeric_limits<double>::infinity());
  EXPECT_EQ(binom(3e15, 6e15 + 2), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(binom(nan, 3)));
  EXPECT_TRUE(std::isnan(binom(2, nan)));
}

// The exact coefficients of integers are the real rule's rounded to a whole number wherever its
// few ulps of error cannot reach the next one, count what it counts, and reach past 2^53 where
// they fit.
TEST(Binomial, IntegersExactWhereTheyFit) {
  for (int64_t b = -70; b <= 70; ++b)
    for (int64_t a = -70; a <= 70; ++a) {
      int64_t exact = 0;
      double real = 0, exactops = 0;
      bool fits = false;
      double realops = flopsof([&] { real = binom(static_cast<double>(a), static_cast<double>(b)); });
      // Beyond 1e12 the real result's rounding error could come too close to half a unit for
      // llround to settle the whole number. The limit also keeps the values within reach of 64
      // bits, so that integerbinom() must succeed on the pairs left.
      if (std::fabs(real) >= 1e12) continue;
      exactops = flopsof([&] { fits = integerbinom(a, b, exact); });
      ASSERT_TRUE(fits) << a << " " << b;
      EXPECT_EQ(exact, std::llround(real)) << a << " " << b;
      EXPECT_EQ(exactops, realops) << a << " " << b;
    }
  // The rows straddle the 64-bit limit: 66 choose 33 is about 7.2e18 and fits below 9.2e18, while
  // 67 choose 33 is about 1.4e19 and is refused. The rows with INT64_MIN have intermediate values
  // such as 2^63, which a signed integer cannot hold even though the final coefficient fits.
  struct Case {
    int64_t a, b;
    bool fits;
    int64_t value;
  } cases[] = {
      {31, 62, true, 465428353255261088},
      {33, 66, true, 7219428434016265740},
      {33, 67, false, 0},
      {34, 68, false, 0},
      {1, INT64_MIN, true, INT64_MIN},                  // (-1)^1 (2^63 choose 1)
      {2, INT64_MIN, false, 0},
      {1, INT64_MAX, true, INT64_MAX},
      {INT64_MAX - 1, INT64_MAX, true, INT64_MAX},
      {2, INT64_MAX, false, 0},
      {INT64_MIN, -1, true, -1},                        // (-1)^(2^63 - 1) (2^63 - 1 choose 0)
      {INT64_MIN + 1, INT64_MIN, true, 0},
      {INT64_MIN, INT64_MIN + 1, true, -INT64_MAX},    // (-1)^1 (2^63 - 1 choose 2^63 - 2)
      {3, -3037000499, false, 0},
      {2, -3037000499, true, 4611686016981624750},      // 3037000500 * 3037000499 / 2
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(integerbinom(c.a, c.b, v), c.fits) << c.a << " " << c.b;
    // Where the coefficient does not fit, v is left unchecked: callers may rely on the returned
    // flag, not on the value.
    if (c.fits) {
      EXPECT_EQ(v, c.value) << c.a << " " << c.b;
    }
  }
}

TEST(Gamma, ComplexAgainstReferenceValues) {
  // gammax() gives the factorial of z, not gamma(z): near 7 the real part is near 7! = 5040.
  struct Case {
    double z[2], want[2];
  } cases[] = {
      {{1, 1}, {0.65296549642016672784, 0.34306583981654535759}},
      {{0, 1}, {0.49801566811835604271, -0.15494982830181068512}},
      {{-2.5, 0.5}, {0.93791666278788505097, 0.34920566814780486859}},
      {{3.25, -2}, {-4.5795842034255241973, -1.9677789828674683497}},
      {{-5.5, -0.25}, {-0.041943803140575053632, 0.017875940430444215167}},
      {{0.2, 10}, {6.0760813434566730668e-8, 1.8928062158946467208e-6}},
      {{-0.5, 30}, {-8.3736476967132581791e-21, 1.8665376522944921191e-21}},
      {{7, 0.001}, {5039.989426216222563, 10.158825508605031112}},
      {{12, 20}, {1682.5150378083941241, -1367.6360830727548212}},
      {{-3, 1e-6}, {0.46139216754851308095, -499999.99999906340638}},
  };
  for (const Case& c : cases) {
    double out[2];
    EXPECT_EQ(flopsof([&] { gammax(c.z, out, 1, 1e-15); }), 2);
    EXPECT_EQ(thisthread.aplerr, 0);
    // Measures both errors against the modulus of the expected value, so results near 1e-21 are
    // held to the same relative accuracy as large ones, and a small component is judged beside its
    // larger partner.
    double scale = std::hypot(c.want[0], c.want[1]);
    EXPECT_NEAR(out[0], c.want[0], 1e-14 * scale) << c.z[0] << " " << c.z[1];
    EXPECT_NEAR(out[1], c.want[1], 1e-14 * scale) << c.z[0] << " " << c.z[1];
  }
}

// Far out the terms of the gamma's logarithm leave the range of doubles: where its angle is lost
// with them the factorial is 0 or the complex infinity by its modulus alone, never NaN; where the
// angle stands, an infinite modulus keeps its signs. Near the imaginary axis the modulus turns
// from infinite to 0 where x ln |z| - |y| arg z changes sign (about x = |y| / 451.5 at 1e308).
TEST(Gamma, FarOutByItsModulus) {
  const double inf = std::numeric_limits<double>::infinity();
  // For an imaginary part of 1e308 the turning point 1e308 / 451.5 is about 2.215e305, so the rows
  // with 2.3e305 and 2.2e305 fall on either side of it. In the last row the angle survives, and
  // both parts are infinite with their own signs.
  struct Case {
    double z[2], want[2];
  } cases[] = {
      {{1e308, 1e307}, {inf, 0}},      {{1e306, 1e306}, {inf, 0}},
      {{1.7e308, 1.7e308}, {inf, 0}},  {{1e307, 1e308}, {inf, 0}},
      {{1e308, -1e307}, {inf, -0.0}},  {{2.3e305, 1e308}, {inf, 0}},
      {{2.2e305, 1e308}, {0, 0}},      {{3e305, 1.7e308}, {0, 0}},
      {{1, 1e308}, {0, 0}},            {{-1e306, 1e308}, {0, 0}},
      {{-1e308, 1e307}, {0, 0}},       {{1e308, 1}, {inf, -inf}},
  };
  for (const Case& c : cases) {
    double out[2];
    EXPECT_EQ(flopsof([&] { gammax(c.z, out, 1, 1e-15); }), 2);
    EXPECT_EQ(thisthread.aplerr, 0);
    EXPECT_EQ(out[0], c.want[0]) << c.z[0] << " " << c.z[1];
    EXPECT_EQ(out[1], c.want[1]) << c.z[0] << " " << c.z[1];
    // Zeros of either sign compare equal, so the sign of the imaginary zero needs this separate
    // check: a negative imaginary argument gives -0.0.
    EXPECT_EQ(std::signbit(out[1]), std::signbit(c.want[1])) << c.z[0] << " " << c.z[1];
  }
  const double unknown[2] = {NaN(), 1};
  double out[2];
  gammax(unknown, out, 1, 1e-15);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
}

TEST(Gamma, RealAxisPolesAndInPlace) {
  // Starts from 5 so that the zero imaginary part found below must have been written by the call.
  double out[2] = {5, 5};
  const double two[2] = {2, 0};
  EXPECT_EQ(flopsof([&] { gammax(two, out, 1, 1e-15); }), 0);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 0);

  // The imaginary part lies below the tolerance of 1e-15, so the argument counts as the real -1
  // and meets the pole of the real factorial, with code 36 and result -0.0.
  const double nearpole[2] = {-1, 1e-20};
  gammax(nearpole, out, 1, 1e-15);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_TRUE(std::signbit(out[0]));
  EXPECT_EQ(thisthread.aplerr, 36);

  const double pole[2] = {-2, 0};
  out[0] = out[1] = 5;
  // With a tolerance of 0 an argument exactly at a pole reports 130 instead of 36, and both parts
  // of the result are still set to 0.
  EXPECT_EQ(flopsof([&] { gammax(pole, out, 1, 0); }), 0);
  EXPECT_EQ(thisthread.aplerr, 130);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);

  const double half[2] = {0.5, 0};
  gammax(half, out, 1, 0);
  // A successful call replaces the 130 left by the pole before it.
  EXPECT_EQ(thisthread.aplerr, 0);
  EXPECT_NEAR(out[0], 0.88622692545275801365, 4e-16);

  double z[2] = {1, 1};
  gammax(z, z, 1, 1e-15);
  EXPECT_NEAR(z[0], 0.65296549642016672784, 1e-15);
  EXPECT_NEAR(z[1], 0.34306583981654535759, 1e-15);
}

TEST(Gamma, ComplexBinomials) {
  // The lower argument comes first here too. For a = 1 + i and b = 2 the divisors (1 + i)! and (1
  // - i)! are conjugates, so their product is real: 2 / 0.54405 is about 3.676.
  struct Case {
    double a[2], b[2], want[2];
  } cases[] = {
      {{1, 1}, {2, 0}, {3.6760779103749777207, 0}},
      {{0.5, 0.5}, {3, -1}, {2.6047243787901006818, 1.125558462380840156}},
      {{1.5, 2}, {-0.5, 1}, {2.140869801299297241, -1.3452895265153098763}},
      {{2, 0}, {5, 0}, {10, 0}},
      {{-1, 0}, {2.5, 0}, {0, 0}},  // a pole in a! gives 0
  };
  for (const Case& c : cases) {
    double out[2];
    double ops = flopsof([&] { binomC(c.a, c.b, out, 1e-15); });
    // Holds for the pole row as well: a pole in a! is an ordinary zero here, and no code from it
    // is left behind.
    EXPECT_EQ(thisthread.aplerr, 0);
    EXPECT_NEAR(out[0], c.want[0], 1e-14 * (1 + std::fabs(c.want[0])));
    EXPECT_NEAR(out[1], c.want[1], 1e-14 * (1 + std::fabs(c.want[1])));
    // Off the real axis a complex factorial counts 2 and on it 0, so an odd total would mean that
    // other operations had been counted.
    EXPECT_EQ(std::fmod(ops, 2), 0);
  }
  double a[2] = {0.5, 0.5};
  const double b[2] = {3, -1};
  // Writes the result over the first argument, so a must be read before out is stored.
  binomC(a, b, a, 1e-15);
  EXPECT_NEAR(a[0], 2.6047243787901006818, 1e-14);
  EXPECT_NEAR(a[1], 1.125558462380840156, 1e-14);
}

TEST(NotANumber, IsQuiet) {
  double v = NaN();
  EXPECT_TRUE(std::isnan(v));
  // isnan() ignores the sign bit, so a clear sign is checked separately.
  EXPECT_FALSE(std::signbit(v));
}

}  // namespace
