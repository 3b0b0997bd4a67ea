#include "math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "coprocessor.h"
#include "refderef.h"

namespace {

constexpr double pi = std::numbers::pi;
const double nan = NaN();

// Runs f and returns the operations it added to the running thread's record.
template <class F>
double flopsof(F f) {
  double before = from_coprocessor[0].jobflops;
  f();
  return from_coprocessor[0].jobflops - before;
}

// Agreement to within a few units in the last place of the larger magnitude at hand.
void expectclose(const double* got, const double* want, int n, double scale) {
  for (int k = 0; k < n; ++k)
    EXPECT_NEAR(got[k], want[k], 8 * std::numeric_limits<double>::epsilon() * scale) << "component " << k;
}

TEST(Polar, ComplexForms) {
  struct Case {
    double in[2], out[2];
  } cases[] = {
      {{3, 4}, {5, 0.9272952180016122}},
      {{-2, 1e-17}, {2, pi}},
      {{-2, -0.0}, {2, pi}},
      {{-2, 0}, {2, pi}},
      {{1e-20, 1e-17}, {1.0000499987500625e-17, 0}},
      {{0, -1}, {1, -pi / 2}},
  };
  for (const Case& c : cases) {
    double out[2];
    EXPECT_EQ(flopsof([&] { polarcomplex(out, c.in); }), 6);
    expectclose(out, c.out, 2, 4);
  }
}

TEST(Polar, ComplexCartesianSnapsToAxes) {
  double out[2];
  const double up[2] = {2, pi / 2};
  EXPECT_EQ(flopsof([&] { cartesiancomplex(out, up); }), 4);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 2.0);
  const double left[2] = {2, pi};
  cartesiancomplex(out, left);
  EXPECT_EQ(out[0], -2.0);
  EXPECT_EQ(out[1], 0.0);
}

TEST(Polar, ComplexRoundTripInPlace) {
  const double values[][2] = {{3, 4}, {-1.5, 2.25}, {-7, -0.125}, {0.5, -3}, {1e5, 1e-3}};
  for (const auto& v : values) {
    double z[2] = {v[0], v[1]};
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
    EXPECT_EQ(q[3] == 0, v[3] == 0);
    cartesianquat(q, q);
    expectclose(q, v, 4, q[0] == 0 ? 1 : std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) + std::fabs(v[3]));
  }
}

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
  const double negone[8] = {-1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(flopsof([&] { polarocto(out, negone); }), 37);
  const double want1[8] = {1, pi, 0, 0, 0, 0, 0, 0};
  expectclose(out, want1, 8, 4);
  const double last[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(flopsof([&] { polarocto(out, last); }), 131);
  const double want2[8] = {1, pi / 2, pi / 2, pi / 2, pi / 2, pi / 2, pi / 2, pi / 2};
  expectclose(out, want2, 8, 4);
}

TEST(Polar, OctonionRoundTripInPlace) {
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
    EXPECT_EQ(flopsof([&] { cartesianocto(o, o); }), c.cartesianops);
    expectclose(o, c.x, 8, 16);
  }
}

TEST(Sign, HypercomplexSigns) {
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

TEST(Contradiction, Complex) {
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
  e.complex[0] = nan;
  EXPECT_TRUE(std::isnan(contradict_c(&e)));
}

TEST(Contradiction, QuaternionDropsAnAbsentLastComponent) {
  dataelement e{};
  double q3[4] = {1, 0, 0, nan};
  for (int k = 0; k < 4; ++k) e.quaternion[k] = q3[k];
  double d = 0;
  EXPECT_EQ(flopsof([&] { d = contradict_q(&e); }), 8);
  EXPECT_NEAR(d, 1.0 / 3, 1e-15);
  double q4[4] = {1, 1, 0.5, 7};
  for (int k = 0; k < 4; ++k) e.quaternion[k] = q4[k];
  EXPECT_EQ(flopsof([&] { d = contradict_q(&e); }), 11);
  EXPECT_NEAR(d, 0.75, 1e-15);
}

TEST(Contradiction, OctonionDropsAbsentTrailingComponents) {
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
    e.octonion = block;
    double d = 0;
    EXPECT_EQ(flopsof([&] { d = contradict_o(&e); }), c.ops);
    if (std::isnan(c.degree))
      EXPECT_TRUE(std::isnan(d));
    else
      EXPECT_NEAR(d, c.degree, 1e-15);
  }
}

}  // namespace
