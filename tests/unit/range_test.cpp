// Results far from 1 against values computed with mpmath (power_range.py, exponential_range.py)
// and exact rationals (residue_range.py): each within its bound in ulps, normwise for complex
// results, serially and in the slices of four workers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dyadiccall.h"
#include "monadic_harness.h"

namespace {

using namespace structuretest;

struct operandspec {
  int32_t kind;
  double re, im;
};
struct rangerow {
  const char* name;
  uint16_t opcode;
  operandspec left, right;  // a monadic row has no right operand
  double re, im;
  double bound;  // in ulps of the modulus of the result
};
#include "exponential_range.inc"
#include "power_range.inc"
#include "residue_range.inc"

dataelement made(const operandspec& s) {
  if (s.kind == INTEGER) return integer(static_cast<int64_t>(s.re));
  if (s.kind == REAL) return real(s.re);
  return complexnumber(s.re, s.im);
}

// How far a number element is from (re, im), normwise, in ulps of the modulus of (re, im); a
// result on the axis of a real is compared as a complex one with imaginary part 0.
double ulpsoff(const dataelement& e, const rangerow& w) {
  double a = e.kind == COMPLEX ? e.complex[0] : e.kind == INTEGER ? static_cast<double>(e.integer) : e.real;
  double b = e.kind == COMPLEX ? e.complex[1] : 0.0;
  double t = std::hypot(w.re, w.im), ulp = std::nextafter(t, INFINITY) - t;
  return std::hypot(a - w.re, b - w.im) / ulp;
}

std::string got(const dataelement& e) {
  char b[96];
  if (e.kind == COMPLEX) std::snprintf(b, sizeof b, "%.17g%+.17gi", e.complex[0], e.complex[1]);
  else std::snprintf(b, sizeof b, "%.17g", e.kind == INTEGER ? static_cast<double>(e.integer) : e.real);
  return b;
}

struct DyadicRange : ParallelDyadic {
  // Every row with n copies of each operand, same shape: each element within its bound.
  void check(const rangerow* rows, size_t count, uint32_t n) {
    for (size_t k = 0; k < count; ++k) {
      const rangerow& w = rows[k];
      auto copies = [n](const operandspec& s) {
        return n == 1 ? scalar(made(s)) : array(std::vector<dataelement>(n, made(s)));
      };
      ASSERT_EQ(call(w.opcode, copies(w.left), copies(w.right)), 0) << w.name;
      if (processors > 1) wait_for_coprocessors();
      point p = take();
      for (uint32_t i = 0; i < n; ++i)
        EXPECT_LE(ulpsoff(p.data_pointer[i], w), w.bound) << w.name << ": " << got(p.data_pointer[i]);
      dropvalue(&p);
    }
  }
};

TEST_P(DyadicRange, SeriallyAndInSlices) {
  for (uint32_t slots : {1u, GetParam()}) {
    if (slots > 1) start();
    uint32_t n = slots > 1 ? 1001 * slots + 1 : 1;
    check(PowerRange, std::size(PowerRange), n);
    check(ResidueRange, std::size(ResidueRange), n);
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, DyadicRange, ::testing::Values(4u));

struct MonadicRange : monadictest::Monadic {};

TEST_F(MonadicRange, ExponentialsFarFromOneSeriallyAndInSlices) {
  for (uint32_t slots : {1u, 4u}) {
    if (slots > 1) startslots(slots);
    uint32_t n = slots > 1 ? 9 : 1;
    for (const rangerow& w : ExponentialRange) {
      put(n == 1 ? scalar(made(w.left)) : array(std::vector<dataelement>(n, made(w.left))));
      ASSERT_EQ(call(w.opcode), 0) << w.name;
      for (uint32_t i = 0; i < n; ++i)
        EXPECT_LE(ulpsoff(top->data_pointer[i], w), w.bound) << w.name << ": " << got(top->data_pointer[i]);
    }
  }
}

}  // namespace
