// Products and quotients of numbers by their components, and the rescue of sums of squares out of the normal range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "core/products.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
const double NAN_ = std::numeric_limits<double>::quiet_NaN();

// Equal as stored: the same bits, or both NaN.
bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         (a == b && std::signbit(a) == std::signbit(b));
}

using binary = int (*)(const double*, const double*, double*);

struct complexcase {
  const char* what;
  binary f;
  double l[2], r[2], want[2];
  double flops;
};

TEST(Products, ComplexProductsAndQuotients) {
  const complexcase cases[] = {
      {"i times i", complexproduct, {0, 1}, {0, 1}, {-1, 0}, 6},
      {"real parts", complexproduct, {2, 0}, {3, 0}, {6, +0.0}, 1},
      {"negative zeros", complexproduct, {-2, -0.0}, {3, -0.0}, {-6, +0.0}, 1},
      {"left real", complexproduct, {2, 0}, {0, 3}, {0, 6}, 2},
      {"right real", complexproduct, {0, 3}, {2, 0}, {0, 6}, 2},
      {"general", complexproduct, {1, 2}, {3, 4}, {-5, 10}, 6},
      {"NaN becomes infinity", complexproduct, {INF, 1}, {0, 1}, {INF, INF}, 6},
      {"NaN kept with zero parts", complexproduct, {INF, 0}, {0, 1}, {NAN_, INF}, 2},
      {"NaN part in", complexproduct, {NAN_, 1}, {1, 1}, {INF, INF}, 6},
      {"one over one", complexquotient, {1, 1}, {1, 1}, {1, 0}, 11},
      {"by i", complexquotient, {1, 0}, {0, 1}, {0, -1}, 7},
      {"real divisor", complexquotient, {0, 1}, {2, 0}, {0, 0.5}, 5},
      {"real parts", complexquotient, {6, 0}, {3, 0}, {2, +0.0}, 1},
      {"general", complexquotient, {1, 2}, {3, 4}, {0.44, 0.08}, 11},
      {"by zero", complexquotient, {1, 1}, {0, 0}, {NAN_, NAN_}, 5},
      {"real by zero", complexquotient, {1, 0}, {0, 0}, {INF, +0.0}, 1},
      {"NaN over NaN", complexquotient, {NAN_, 0}, {NAN_, 0}, {NAN_, +0.0}, 1},
      // Divisors whose squared norms leave the normal range: formed again scaled.
      {"norm overflows", complexquotient, {1, 1}, {1e200, 0}, {1e-200, 1e-200}, 5},
      {"norm underflows", complexquotient, {1, 1}, {1e-200, 1e-200}, {1e200, 0}, 11},
      {"no norm formed", complexquotient, {1, 0}, {1e200, 0}, {1e-200, +0.0}, 1},
  };
  for (const auto& c : cases) {
    double out[2];
    EXPECT_EQ(c.f(c.l, c.r, out), c.flops) << c.what;
    EXPECT_TRUE(same(out[0], c.want[0]) || std::fabs(out[0] - c.want[0]) < 1e-15 * std::fabs(c.want[0]))
        << c.what << ": " << out[0];
    EXPECT_TRUE(same(out[1], c.want[1]) || std::fabs(out[1] - c.want[1]) < 1e-15 * std::fabs(c.want[1]))
        << c.what << ": " << out[1];
  }
}

TEST(Products, RealAndComplex) {
  double out[2];
  EXPECT_EQ(realbycomplex(1, (const double[]){3, 4}, out), 8);
  EXPECT_DOUBLE_EQ(out[0], 0.12);
  EXPECT_DOUBLE_EQ(out[1], -0.16);
  EXPECT_EQ(realbycomplex(2, (const double[]){0, 0}, out), 8);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
  realbycomplex(1, (const double[]){1e200, 1e200}, out);
  EXPECT_DOUBLE_EQ(out[0], 0.5e-200);
  EXPECT_DOUBLE_EQ(out[1], -0.5e-200);
  EXPECT_EQ(complexbyreal((const double[]){3, 4}, -0.0, out), 2);
  EXPECT_EQ(out[0], -INF);
  EXPECT_EQ(out[1], -INF);
  EXPECT_EQ(complexscaled((const double[]){INF, 1}, 0, out), 2);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_EQ(out[1], 0);
}

TEST(Products, OutputMayBeAnOperand) {
  double a[2] = {1, 2};
  complexproduct(a, a, a);
  EXPECT_EQ(a[0], -3);
  EXPECT_EQ(a[1], 4);
  double b[2] = {1, 2}, c[2] = {3, 4};
  complexquotient(b, c, c);
  EXPECT_DOUBLE_EQ(c[0], 0.44);
  EXPECT_DOUBLE_EQ(c[1], 0.08);
}

// The real rules every caller shares: a zero factor is +0.0, NaN over NaN is 1.
TEST(Products, RealRules) {
  struct {
    double x, y, product, quotient;
  } cases[] = {{-3.0, 0.0, +0.0, -INF}, {NAN_, 0.0, +0.0, NAN_}, {0.0, INF, +0.0, 0.0},
               {NAN_, NAN_, NAN_, 1.0}, {-2.0, 4.0, -8.0, -0.5}};
  for (const auto& c : cases) {
    double p, q;
    EXPECT_EQ(numberproduct(&c.x, 1, &c.y, 1, &p), 1);
    EXPECT_EQ(numberquotient(&c.x, 1, &c.y, 1, &q), 1);
    EXPECT_TRUE(same(p, c.product)) << c.x << " " << c.y;
    EXPECT_TRUE(same(q, c.quotient)) << c.x << " " << c.y;
  }
}

// A real product against its definition, on the factors that tell a zero factor from a product
// that is zero or NaN without one: signed zeros, products that underflow to either zero, zero
// beside an infinity or a NaN, NaN and infinities beside numbers, and an overflow.
TEST(Products, RealProductsAgainstTheirDefinition) {
  const double factors[] = {0.0,   -0.0,   1.0,     -2.5,    1e-300, -1e-300, 1e300,
                            -1e300, DBL_MIN, -DBL_MIN, INF,   -INF,   NAN_,   -NAN_};
  for (double x : factors)
    for (double y : factors) {
      const double want = x == 0 || y == 0 ? +0.0 : x * y;
      EXPECT_TRUE(same(realproduct(x, y), want)) << x << " times " << y;
    }
  EXPECT_TRUE(same(realproduct(1e-300, -1e-300), -0.0));  // an underflow keeps its sign
  EXPECT_TRUE(same(realproduct(-0.0, 5.0), +0.0));
}

// Every pair of widths: the counts of the kind pair, and an output that is the wider operand
// (as a reduction's accumulator is) gets what a separate output gets.
TEST(Products, EveryWidthPairAndItsCount) {
  const int widths[] = {1, 2, 4, 8};
  // Counts by the left width (rows) and the right one (columns), for general operands.
  const double products[4][4] = {{1, 2, 4, 8}, {2, 6, 12, 24}, {4, 12, 28, 56}, {8, 26, 59, 120}};
  const double quotients[4][4] = {{1, 8, 18, 38}, {2, 11, 26, 54}, {4, 20, 42, 86}, {8, 37, 74, 150}};
  const double a[8] = {0.5, -1.25, 2, 3, -0.75, 1.5, 2.5, -3.5};
  const double b[8] = {1.5, 0.25, -2, 1, 0.5, -1, 0.75, 2};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const int na = widths[i], nb = widths[j], n = std::max(na, nb);
      double p[8], q[8];
      EXPECT_EQ(numberproduct(a, na, b, nb, p), products[i][j]) << na << " " << nb;
      EXPECT_EQ(numberquotient(a, na, b, nb, q), quotients[i][j]) << na << " " << nb;
      double l[8], r[8];
      std::copy(a, a + 8, l);
      std::copy(b, b + 8, r);
      double* wide = na >= nb ? l : r;
      numberproduct(l, na, r, nb, wide);
      for (int k = 0; k < n; ++k) EXPECT_TRUE(same(wide[k], p[k])) << na << " " << nb << " " << k;
      std::copy(a, a + 8, l);
      std::copy(b, b + 8, r);
      numberquotient(l, na, r, nb, wide);
      for (int k = 0; k < n; ++k) EXPECT_TRUE(same(wide[k], q[k])) << na << " " << nb << " " << k;
    }
}

// In the normal range the rescue changes no bit of the plain formula.
TEST(Products, NormalRangeQuotientsArePlain) {
  const double l[2] = {0.1, 0.7}, r[2] = {0.3, -1.9};
  double out[2];
  complexquotient(l, r, out);
  const double n = r[0] * r[0] + r[1] * r[1];
  EXPECT_EQ(out[0], (l[0] * r[0] + l[1] * r[1]) / n);
  EXPECT_EQ(out[1], (r[0] * l[1] - l[0] * r[1]) / n);
}

// Quotients either side of each bound of the rescue's test (the divisor's largest part within
// 2^-500..2^500, its product with the dividend's within 2^-960..2^1016), exact on both sides:
// (2.5, 2.5) 2^(e+k) over (1, 0.5) 2^e is (3, 1) 2^k. The plain squared norm would overflow at
// 2^540 and vanish at 2^-540, and past 2^1016 with the divisor beyond 1 the plain products would
// overflow. A NaN first component fails the inline test: the result is the
// plain formula's all the same.
TEST(Products, QuotientsEitherSideOfTheRescuesBounds) {
  const struct {
    int e, k;
  } scales[] = {{500, 0},  {501, -1000}, {540, -500}, {-500, 60}, {-501, 60},  {-540, 500},
                {0, 1014}, {0, 1015},    {10, 1010},  {0, -960},  {0, -962},   {-10, -1040}};
  for (const auto& w : scales) {
    const double l[2] = {std::ldexp(2.5, w.e + w.k), std::ldexp(2.5, w.e + w.k)};
    const double r[2] = {std::ldexp(1.0, w.e), std::ldexp(0.5, w.e)};
    double q[2];
    EXPECT_EQ(complexquotient(l, r, q), 11) << w.e << " " << w.k;
    EXPECT_EQ(q[0], std::ldexp(3.0, w.k)) << w.e << " " << w.k;
    EXPECT_EQ(q[1], std::ldexp(1.0, w.k)) << w.e << " " << w.k;
  }
  const complexcase nans[] = {
      {"NaN first", complexquotient, {NAN_, 5}, {2, 0}, {NAN_, 2.5}, 5},
      {"NaN second", complexquotient, {5, NAN_}, {2, 0}, {2.5, NAN_}, 5},
      {"NaN divisor", complexquotient, {5, 1}, {NAN_, 0}, {NAN_, NAN_}, 5},
  };
  for (const complexcase& c : nans) {
    double q[2];
    EXPECT_EQ(c.f(c.l, c.r, q), c.flops) << c.what;
    EXPECT_TRUE(same(q[0], c.want[0]) && same(q[1], c.want[1])) << c.what << " " << q[0] << " " << q[1];
  }
}

TEST(Products, RescuedRoots) {
  const double big[2] = {2e154, 0};
  EXPECT_DOUBLE_EQ(rescuedroot(big, 2, big[0] * big[0]), 2e154);
  const double tiny[2] = {1e-200, 1e-200};
  EXPECT_DOUBLE_EQ(rescuedroot(tiny, 2, 0), std::sqrt(2.0) * 1e-200);
  const double plain[2] = {3, 4};
  EXPECT_EQ(rescuedroot(plain, 2, 25), 5);
  const double zero[2] = {0, 0};
  EXPECT_EQ(rescuedroot(zero, 2, 0), 0);
  const double inf[2] = {INF, 1};
  EXPECT_EQ(rescuedroot(inf, 2, INF), INF);
  EXPECT_EQ(divisorscale(plain, 2, 25), 0);
  EXPECT_EQ(divisorscale(zero, 2, 0), 0);
  EXPECT_EQ(divisorscale(big, 2, INF), std::ilogb(2e154));
}

// The logarithm of a root: the plain formula's bits within range, and finite where the root
// itself is beyond the largest double.
TEST(Products, RescuedLogarithmsOfRoots) {
  const double plain[2] = {3, 4};
  EXPECT_EQ(rescuedlogroot(plain, 2, 25), std::log(5.0));
  const double huge[4] = {1.5e308, 1.5e308, 1.5e308, 1.5e308};
  EXPECT_EQ(rescuedroot(huge, 4, INF), INF);
  EXPECT_NEAR(rescuedlogroot(huge, 4, INF), std::log(1.5e308) + std::log(2.0), 1e-12);
  const double tiny[2] = {3e-300, 4e-300};
  EXPECT_NEAR(rescuedlogroot(tiny, 2, 0), std::log(5.0) + std::log(1e-300), 1e-12);
  const double zero[2] = {0, 0};
  EXPECT_EQ(rescuedlogroot(zero, 2, 0), -INF);
}

}  // namespace
