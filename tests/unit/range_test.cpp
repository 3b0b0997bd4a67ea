// Results far from 1 against values computed with mpmath (power_range.py, exponential_range.py,
// edges_range.py) and exact rationals (residue_range.py, quotient_range.py, edges_range.py): each within its bound in ulps,
// normwise for complex and hypercomplex results, or in each part of its own size where a table says so, serially and in
// the slices of workers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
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
struct hyperspec {
  int32_t kind;
  double c[8];
};
struct hyperrow {
  const char* name;
  uint16_t opcode;
  hyperspec left, right, result;
  double bound;  // in ulps of the norm of the result
};
#include "quotient_range.inc"
// The same with the operations a row counts per element.
struct edgerow {
  const char* name;
  uint16_t opcode;
  operandspec left, right;
  double re, im;
  double bound;
  double flops;
};
#include "edges_range.inc"

// A fresh element each call: an octonion owns its component block.
dataelement made(const hyperspec& s) {
  switch (s.kind) {
    case REAL: return real(s.c[0]);
    case COMPLEX: return complexnumber(s.c[0], s.c[1]);
    case QUATERNION: return quaternion(s.c[0], s.c[1], s.c[2], s.c[3]);
    default: return octonion(std::vector<double>(s.c, s.c + 8));
  }
}

// How far a number element is from the expected components, normwise, in ulps of their norm.
double ulpsoff(const dataelement& e, const hyperspec& w) {
  double c[8] = {}, off = 0, norm = 0;
  components(e, c);
  for (int k = 0; k < 8; ++k) off = std::hypot(off, c[k] - w.c[k]), norm = std::hypot(norm, w.c[k]);
  return off / (std::nextafter(norm, INFINITY) - norm);
}

dataelement made(const operandspec& s) {
  if (s.kind == INTEGER) return integer(static_cast<int64_t>(s.re));
  if (s.kind == REAL) return real(s.re);
  return complexnumber(s.re, s.im);
}

// How far a number element is from (re, im), normwise, in ulps of the modulus of (re, im); a
// result on the axis of a real is compared as a complex one with a zero imaginary component.
double ulpsoff(const dataelement& e, const rangerow& w) {
  double a = e.kind == COMPLEX ? e.complex[0] : e.kind == INTEGER ? static_cast<double>(e.integer) : e.real;
  double b = e.kind == COMPLEX ? e.complex[1] : 0.0;
  // An overflowed result is the infinities of the signs of the parts.
  if (std::isinf(w.re) || std::isinf(w.im)) return a == w.re && b == w.im ? 0 : INFINITY;
  double t = std::hypot(w.re, w.im), ulp = std::nextafter(t, INFINITY) - t;
  return std::hypot(a - w.re, b - w.im) / ulp;
}

// Within the row's bound; an expected NaN part is NaN, and the other part then equals its own.
bool holds(const dataelement& e, const edgerow& w) {
  if (!std::isnan(w.re) && !std::isnan(w.im))
    return ulpsoff(e, rangerow{w.name, w.opcode, w.left, w.right, w.re, w.im, w.bound}) <= w.bound;
  double a = e.kind == COMPLEX ? e.complex[0] : e.kind == INTEGER ? static_cast<double>(e.integer) : e.real;
  double b = e.kind == COMPLEX ? e.complex[1] : 0.0;
  auto same = [](double x, double want) { return std::isnan(want) ? std::isnan(x) : x == want; };
  return same(a, w.re) && same(b, w.im);
}

// How far a part is from its own truth, in ulps of that truth's size (of the modulus where the
// truth is 0); an infinite or NaN truth is met by itself alone.
double partoff(double got, double want, double modulus) {
  if (std::isnan(want)) return std::isnan(got) ? 0 : INFINITY;
  if (std::isinf(want)) return got == want ? 0 : INFINITY;
  const double size = want != 0 ? std::fabs(want) : modulus;
  const double ulp = size == 0 ? std::numeric_limits<double>::denorm_min() : std::nextafter(size, INFINITY) - size;
  const double off = std::fabs(got - want) / ulp;
  return std::isnan(off) ? INFINITY : off;
}

// The farthest of n parts from their truths, each in ulps of its own size.
double worstpart(const double* got, const double* want, int n) {
  double modulus = 0, worst = 0;
  for (int k = 0; k < n; ++k)
    if (std::isfinite(want[k])) modulus = std::hypot(modulus, want[k]);
  for (int k = 0; k < n; ++k) worst = std::max(worst, partoff(got[k], want[k], modulus));
  return worst;
}

// Each part within the row's bound of its own size.
bool eachpart(const dataelement& e, const edgerow& w) {
  const double got[2] = {e.kind == COMPLEX ? e.complex[0] : e.kind == INTEGER ? static_cast<double>(e.integer) : e.real,
                         e.kind == COMPLEX ? e.complex[1] : 0.0};
  const double want[2] = {w.re, w.im};
  return worstpart(got, want, 2) <= w.bound;
}
// Neither part NaN, and the modulus within the row's bound of the truth's, where the parts' own digits
// are not known from the operands' but the modulus is; an infinite bound where it is not known either.
bool modulusholds(const dataelement& e, const edgerow& w) {
  const double a = e.kind == COMPLEX ? e.complex[0] : e.kind == INTEGER ? static_cast<double>(e.integer) : e.real;
  const double b = e.kind == COMPLEX ? e.complex[1] : 0.0;
  if (std::isnan(a) || std::isnan(b)) return false;
  return std::isinf(w.bound) || partoff(std::hypot(a, b), std::hypot(w.re, w.im), 0) <= w.bound;
}
double eachpartoff(const dataelement& e, const hyperspec& w) {
  double c[8] = {};
  components(e, c);
  return worstpart(c, w.c, 8);
}

std::string got(const dataelement& e) {
  char b[96];
  if (e.kind == COMPLEX) std::snprintf(b, sizeof b, "%.17g%+.17gi", e.complex[0], e.complex[1]);
  else std::snprintf(b, sizeof b, "%.17g", e.kind == INTEGER ? static_cast<double>(e.integer) : e.real);
  return b;
}

struct DyadicRange : ParallelDyadic {
  // n copies of the operand, the element alone for 1.
  static point copies(const operandspec& s, uint32_t n) {
    return n == 1 ? scalar(made(s)) : array(std::vector<dataelement>(n, made(s)));
  }
  // Each copy made anew: an octonion owns its component block.
  static point copies(const hyperspec& s, uint32_t n) {
    if (n == 1) return scalar(made(s));
    std::vector<dataelement> es;
    for (uint32_t i = 0; i < n; ++i) es.push_back(made(s));
    return array(es);
  }
  // Every row with n copies of each operand, same shape: each element within its bound.
  void check(const rangerow* rows, size_t count, uint32_t n) {
    for (size_t k = 0; k < count; ++k) {
      const rangerow& w = rows[k];
      ASSERT_EQ(call(w.opcode, copies(w.left, n), copies(w.right, n)), 0) << w.name;
      if (interp.processors > 1) wait_for_coprocessors();
      point p = take();
      for (uint32_t i = 0; i < n; ++i) {
        const dataelement& e = p.data_pointer[i];
        EXPECT_LE(ulpsoff(e, w), w.bound) << w.name << ": " << got(e);
        // A real residue lies between 0 and the divisor, never on the divisor.
        if (w.opcode == op::RESIDUE && w.right.kind == REAL) {
          EXPECT_TRUE(w.right.re > 0 ? e.real >= 0 && e.real < w.right.re
                                     : e.real <= 0 && e.real > w.right.re)
              << w.name << ": " << got(e);
        }
      }
      dropvalue(&p);
    }
  }
  // The same for rows that give their count: the frame's one operation and the rule's for each
  // element, however the elements are sliced; within the bound normwise, or in each part.
  void check(const edgerow* rows, size_t count, uint32_t n, bool (*within)(const dataelement&, const edgerow&) = holds) {
    for (size_t k = 0; k < count; ++k) {
      const edgerow& w = rows[k];
      const double before = totalflops();
      ASSERT_EQ(call(w.opcode, copies(w.left, n), copies(w.right, n)), 0) << w.name;
      if (interp.processors > 1) wait_for_coprocessors();
      EXPECT_EQ(totalflops() - before, 1 + n * w.flops) << w.name;
      point p = take();
      for (uint32_t i = 0; i < n; ++i)
        EXPECT_TRUE(within(p.data_pointer[i], w)) << w.name << ": " << got(p.data_pointer[i]);
      dropvalue(&p);
    }
  }
  void check(const hyperrow* rows, size_t count, uint32_t n) {
    for (size_t k = 0; k < count; ++k) {
      const hyperrow& w = rows[k];
      ASSERT_EQ(call(w.opcode, copies(w.left, n), copies(w.right, n)), 0) << w.name;
      if (interp.processors > 1) wait_for_coprocessors();
      point p = take();
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(p.data_pointer[i].kind, w.result.kind) << w.name;
        EXPECT_LE(ulpsoff(p.data_pointer[i], w.result), w.bound) << w.name << ": " << element(p.data_pointer[i]);
      }
      dropvalue(&p);
    }
  }
};

// Each row alone, then as n copies cut into one slice a slot of 64 elements: more than the
// packed loops' blocks, and enough for the slices and their joins; a row's cost is its element
// rule's, so a longer slice would only repeat the same element.
constexpr uint32_t SliceLength = 64;
TEST_P(DyadicRange, SeriallyAndInSlices) {
  for (uint32_t slots : {1u, GetParam()}) {
    if (slots > 1) {
      start();
      interp.MIN_PARALLEL = SliceLength * slots;
    }
    uint32_t n = slots > 1 ? SliceLength * slots + 1 : 1;
    check(PowerRange, std::size(PowerRange), n);
    check(ResidueRange, std::size(ResidueRange), n);
    check(QuotientRange, std::size(QuotientRange), n);
    check(BinomialEdges, std::size(BinomialEdges), n);
    check(ResidueExact, std::size(ResidueExact), n);
    check(ComplexResidueExact, std::size(ComplexResidueExact), n);
    check(NegativeBases, std::size(NegativeBases), n);
    check(PartwiseEdges, std::size(PartwiseEdges), n, eachpart);
    check(FarOutEdges, std::size(FarOutEdges), n, modulusholds);
  }
}

// Every exact power of 2 (subnormal ones too) in the base 2, and of 10 in the base 10, a real or
// an integer base, gives its exponent itself, serially and in slices.
TEST_P(DyadicRange, LogarithmsOfExactPowersAreTheirExponents) {
  struct family {
    int base, lowest, highest;
  };
  for (uint32_t slots : {1u, GetParam()}) {
    if (slots > 1) start();
    for (const family& f : {family{2, -1074, 1023}, family{10, 0, 22}}) {
      const uint32_t count = f.highest - f.lowest + 1, n = std::max(count, 1001 * slots + 1);
      for (dataelement base : {real(f.base), integer(f.base)}) {
        std::vector<dataelement> xs;
        for (uint32_t i = 0; i < n; ++i) xs.push_back(real(std::pow(double(f.base), f.lowest + int(i % count))));
        ASSERT_EQ(call(op::LOGARITHM, array(xs), scalar(base)), 0);
        if (interp.processors > 1) wait_for_coprocessors();
        point p = take();
        for (uint32_t i = 0; i < n; ++i)
          EXPECT_EQ(p.data_pointer[i].real, f.lowest + int(i % count)) << f.base << "^" << f.lowest + int(i % count);
        dropvalue(&p);
      }
    }
    stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, DyadicRange, ::testing::Values(2u, 4u, 8u));

struct MonadicRange : monadictest::Monadic {};

// Its cases run threads of their own: the suite takes the threads a case runs and is
// instantiated as Slots, as every suite whose cases run threads is (the ThreadSanitizer build's
// run takes them).
class MonadicRangeSlots : public MonadicRange, public testing::WithParamInterface<uint32_t> {};

TEST_P(MonadicRangeSlots, ExponentialsFarFromOneSeriallyAndInSlices) {
  const uint32_t slots = GetParam();
  if (slots > 1) startslots(slots);
  uint32_t n = slots > 1 ? 9 : 1;
  for (const rangerow& w : ExponentialRange) {
    put(n == 1 ? scalar(made(w.left)) : array(std::vector<dataelement>(n, made(w.left))));
    ASSERT_EQ(call(w.opcode), 0) << w.name;
    for (uint32_t i = 0; i < n; ++i)
      EXPECT_LE(ulpsoff(top->data_pointer[i], w), w.bound) << w.name << ": " << got(top->data_pointer[i]);
  }
}

// The complex gamma far from the origin: 0, the infinities of its parts' signs, or finite.
TEST_P(MonadicRangeSlots, GammaFarOutSeriallyAndInSlices) {
  const uint32_t slots = GetParam();
  if (slots > 1) startslots(slots);
  uint32_t n = slots > 1 ? 9 : 1;
  for (const edgerow& w : GammaEdges) {
    monadictest::outcome o = apply(w.opcode, [&] {
      return n == 1 ? scalar(made(w.left)) : array(std::vector<dataelement>(n, made(w.left)));
    });
    ASSERT_EQ(o.code, 0) << w.name;
    EXPECT_EQ(o.flops, n * w.flops) << w.name;
    for (uint32_t i = 0; i < n; ++i)
      EXPECT_TRUE(holds(o.result.data_pointer[i], w)) << w.name << ": " << got(o.result.data_pointer[i]);
    dropvalue(&o.result);
  }
}

// LN and EXP of complex numbers, quaternions and octonions far out: each part within its bound of
// its own size.
TEST_P(MonadicRangeSlots, HypercomplexFarOutInEachPart) {
  const uint32_t slots = GetParam();
  if (slots > 1) startslots(slots);
  uint32_t n = slots > 1 ? 9 : 1;
  for (const hyperrow& w : HyperEdges) {
    std::vector<dataelement> es;
    for (uint32_t i = 0; i < n; ++i) es.push_back(made(w.left));
    put(n == 1 ? scalar(es[0]) : array(es));
    ASSERT_EQ(call(w.opcode), 0) << w.name;
    for (uint32_t i = 0; i < n; ++i)
      EXPECT_LE(eachpartoff(top->data_pointer[i], w.result), w.bound) << w.name << ": " << element(top->data_pointer[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, MonadicRangeSlots, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, MonadicRangeSlots, ::testing::Values(2u, 4u, 8u));

}  // namespace
