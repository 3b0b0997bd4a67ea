// CIRCULAR: the circle functions against values computed with mpmath (circle_table.py and, far
// from the origin and near the cuts, circle_range.py), the cut
// points and counts, quaternions and octonions through their first two components, the five
// kernels' layouts, nested values and selectors, errors leaving the operands, and workers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dyadiccall.h"

namespace {

using namespace structuretest;

struct realrow {
  int s;
  double x, v;
};
struct complexrow {
  int s;
  double x, y, u, v;
  int flops, turned;
};
#include "circle_table.inc"
struct rangerow {
  int s;
  double x, y, u, v;
};
#include "circle_range.inc"

// The spacing of doubles at the magnitude of t.
double ulp(double t) {
  t = std::fabs(t);
  return std::nextafter(t, INFINITY) - t;
}
// How far the worse part is from its own, in ulps of its own size, or of |(u, v)| where it is 0.
double partulps(double re, double im, double u, double v) {
  auto off = [m = std::hypot(u, v)](double got, double want) {
    if (std::isinf(want)) return got == want ? 0.0 : INFINITY;
    return std::fabs(got - want) / ulp(want == 0 ? m : want);
  };
  return std::max(off(re, u), off(im, v));
}
std::string at(int s, double x, double y) {
  char b[96];
  std::snprintf(b, sizeof b, "%d at %.17g%+.17gi", s, x, y);
  return b;
}

constexpr double PI = 3.141592653589793;
// The counts of each selector's closing terms (-7 .. 7), which octonions leave out.
constexpr double EXTRA[15] = {7, 5, 3, 3, 4, 6, 5, 2, 6, 7, 9, 1, 6, 6, 8};

bool near(double got, double want, double scale) {
  if (std::isnan(want)) return std::isnan(got);
  if (std::isinf(want)) return got == want;
  return std::fabs(got - want) <= 1e-13 * std::max(1.0, scale);
}

struct Circular : Dyadic {
  // One value with one selector; the result element and the call's count.
  dataelement one(dataelement v, int64_t s, double* flops = nullptr) {
    EXPECT_EQ(call(op::CIRCULAR, scalar(v), scalar(integer(s))), 0);
    if (flops) *flops = interp.lastflops - 1;
    result = take();
    return result.data_pointer[0];
  }
  void TearDown() override {
    dropvalue(&result);
    Dyadic::TearDown();
  }
  point result{};
};

TEST_F(Circular, RealsAgainstTheTable) {
  for (const realrow& w : RealRows) {
    double flops;
    dataelement e = one(real(w.x), w.s, &flops);
    EXPECT_EQ(e.kind, REAL);
    EXPECT_TRUE(near(e.real, w.v, std::fabs(w.v))) << w.s << " " << w.x << ": " << e.real;
    EXPECT_EQ(flops, w.s == 1 || w.s == 2 ? 1 : 0) << w.s;
    dropvalue(&result);
  }
  struct pin {
    int s;
    dataelement v;
    double want;
  } pins[] = {
      {-1, real(2), NAN},       {-7, real(1), INFINITY}, {0, real(2), NAN},
      {-4, real(0.5), NAN},     {4, real(1e200), 1e200},
      {1, real(PI), 0.0},       {2, real(PI / 2), 0.0},  {1, real(-0.0), 0.0},
      {1, integer(1), 0.8414709848078965},
      {5, integer(std::numeric_limits<int64_t>::max()), INFINITY},
  };
  for (const pin& p : pins) {
    dataelement e = one(p.v, p.s);
    EXPECT_EQ(e.kind, REAL);
    if (std::isnan(p.want)) EXPECT_TRUE(std::isnan(e.real)) << p.s;
    else EXPECT_EQ(e.real, p.want) << p.s;
    if (p.want == 0.0) {
      EXPECT_FALSE(std::signbit(e.real)) << p.s;
    }
    dropvalue(&result);
  }
  // The form of an integer is kept, its attributes less NAMED.
  dataelement b = integer(1, BOOLEAN);
  b.attributes = HIDDEN | DEGREES;
  dataelement e = one(b, 1);
  EXPECT_EQ(e.form, BOOLEAN);
  EXPECT_EQ(e.attributes, HIDDEN | DEGREES);
  EXPECT_EQ(result.flags & (KINDBITS | COMPLEXED), HASREAL);
}

TEST_F(Circular, ComplexQuaternionsAndOctonionsAgainstTheTable) {
  for (const complexrow& w : ComplexRows) {
    std::string where = std::to_string(w.s) + " (" + std::to_string(w.x) + "," +
                        std::to_string(w.y) + ")";
    double flops;
    dataelement c = one(complexnumber(w.x, w.y, POLAR, NAMED | HIDDEN), w.s, &flops);
    ASSERT_EQ(c.kind, COMPLEX) << where;
    double scale = std::hypot(w.u, w.v);
    EXPECT_TRUE(near(c.complex[0], w.u, scale)) << where << " " << c.complex[0];
    EXPECT_TRUE(near(c.complex[1], w.v, scale)) << where << " " << c.complex[1];
    EXPECT_EQ(flops, w.flops) << where;
    EXPECT_EQ(c.form, POLAR) << where;
    EXPECT_EQ(c.attributes, HIDDEN) << where;
    double re = c.complex[0], im = c.complex[1];
    dropvalue(&result);
    // A quaternion's first two components bit for bit, the other two its own.
    dataelement q = one(quaternion(w.x, w.y, 5, -7), w.s, &flops);
    EXPECT_EQ(q.kind, QUATERNION) << where;
    EXPECT_EQ(std::memcmp(q.quaternion, &re, 8), 0) << where;
    EXPECT_EQ(std::memcmp(q.quaternion + 1, &im, 8), 0) << where;
    EXPECT_EQ(q.quaternion[2], 5) << where;
    EXPECT_EQ(q.quaternion[3], -7) << where;
    EXPECT_EQ(flops, w.flops + (w.s == -2 ? 1 : 0)) << where;
    dropvalue(&result);
    // An octonion in place (a temporary) and fresh (held by a variable as well).
    for (bool held : {false, true}) {
      point v = scalar(octonion({w.x, w.y, 3, 4, 5, 6, 7, 8}));
      double* block = v.data_pointer[0].octonion;
      point variable = v;
      if (held) holdvalue(&variable);
      ASSERT_EQ(call(op::CIRCULAR, v, scalar(integer(w.s))), 0);
      result = take();
      const dataelement& o = result.data_pointer[0];
      EXPECT_EQ(o.kind, OCTONION) << where;
      EXPECT_EQ(std::memcmp(&o.octonion[0], &re, 8), 0) << where;
      EXPECT_EQ(std::memcmp(&o.octonion[1], &im, 8), 0) << where;
      for (int k = 2; k < 8; ++k) EXPECT_EQ(o.octonion[k], k + 1) << where;
      double steps = w.flops - EXTRA[w.s + 7] - (w.turned ? (w.s == -2 ? 7 : 6) : 0);
      EXPECT_EQ(interp.lastflops - 1, steps) << where;
      if (held) {
        EXPECT_NE(o.octonion, block) << where;
        EXPECT_EQ(block[0], w.x) << where;
        EXPECT_EQ(block[1], w.y) << where;
        dropvalue(&variable);
      }
      dropvalue(&result);
    }
  }
}

// Sines and cosines, tiny ones kept below an argument of 1, +0 for the noise of a multiple of
// pi/2 and for a zero of either sign.
TEST_F(Circular, SinesAgainstTheTable) {
  for (const realrow& w : SineRange) {
    dataelement e = one(real(w.x), w.s);
    EXPECT_LE(std::fabs(e.real - w.v) / ulp(w.v), 1) << at(w.s, w.x, 0) << ": " << e.real;
    if (w.v == 0) {
      EXPECT_FALSE(std::signbit(e.real)) << at(w.s, w.x, 0);
    }
    dropvalue(&result);
  }
}

// The roots and inverse functions within 4 ulps in each part far from the origin, very near it,
// near and on their cuts; the first two components of a quaternion and of an octonion are the
// complex value's.
TEST_F(Circular, TheWholeRangeAgainstTheTable) {
  for (const realrow& w : RealRange) {
    dataelement e = one(real(w.x), w.s);
    EXPECT_LE(std::fabs(e.real - w.v) / ulp(w.v), 2) << at(w.s, w.x, 0) << ": " << e.real;
    dropvalue(&result);
  }
  for (const rangerow& w : ComplexRange) {
    dataelement c = one(complexnumber(w.x, w.y), w.s);
    double re = c.complex[0], im = c.complex[1];
    EXPECT_LE(partulps(re, im, w.u, w.v), 4) << at(w.s, w.x, w.y) << ": " << re << " " << im;
    dropvalue(&result);
    dataelement q = one(quaternion(w.x, w.y, 1, 2), w.s);
    EXPECT_EQ(std::memcmp(q.quaternion, &re, 8), 0) << at(w.s, w.x, w.y);
    EXPECT_EQ(std::memcmp(q.quaternion + 1, &im, 8), 0) << at(w.s, w.x, w.y);
    dropvalue(&result);
    ASSERT_EQ(call(op::CIRCULAR, scalar(octonion({w.x, w.y, 3, 4, 5, 6, 7, 8})), scalar(integer(w.s))), 0);
    result = take();
    const dataelement& o = result.data_pointer[0];
    EXPECT_EQ(std::memcmp(&o.octonion[0], &re, 8), 0) << at(w.s, w.x, w.y);
    EXPECT_EQ(std::memcmp(&o.octonion[1], &im, 8), 0) << at(w.s, w.x, w.y);
    dropvalue(&result);
  }
}

// The counts of acos and acosh where their formula is not kept, which the formula's own sign rule
// decides: on the real axis (the square 1 step, the root on an axis 3 or 4, the logarithm 7),
// beside the segment [-1, 1] where the sum's modulus is near 1, and right of 1 beside the real
// axis where its angle is negligible (the square 6, the root 14, the logarithm 7); each with the
// rule's closing terms, 5 or 6, or 11 or 13 when the value is turned round.
struct countrow {
  int s;
  double x, y, flops;
};
const countrow SignRuleCounts[] = {
    {-6, 0.7, 0, 23},  // 0.7^2 + (1 - 0.7^2) rounds to 1: a modulus of 1, a logarithm of 0
    {-2, 0.7, 0, 18},         {-6, -3, 0, 22},          {-2, -3, 0, 17},
    {-6, 1.2, 0, 16},         {-2, 1.2, 0, 24},         {-6, 0.7, -3e-15, 32},
    {-6, -0.7, 3e-15, 38},    {-2, 1.16, 5.69e-16, 33}, {-2, 1e17, 1e-15, 40},
    {-2, 1e17, -1e-15, 40},
};

TEST_F(Circular, TheSignRuleCountsBesideItsBoundaries) {
  for (const countrow& w : SignRuleCounts) {
    double flops;
    one(complexnumber(w.x, w.y), w.s, &flops);
    EXPECT_EQ(flops, w.flops) << at(w.s, w.x, w.y);
    dropvalue(&result);
  }
}

// Complex values under one selector, read one after another, against each paired with its own
// copy of the selector: the same bits, forms, attributes and count; the table's and the range's
// points, non-finite parts among them.
TEST_F(Circular, OneSelectorOverComplexValuesIsEachPairsOwn) {
  std::vector<dataelement> es;
  for (const complexrow& w : ComplexRows) es.push_back(complexnumber(w.x, w.y, POLAR, HIDDEN));
  for (const rangerow& w : ComplexRange) es.push_back(complexnumber(w.x, w.y));
  for (int s = -7; s <= 7; ++s) {
    ASSERT_EQ(call(op::CIRCULAR, array(es), scalar(integer(s))), 0);
    const double once = interp.lastflops;
    point one = take();
    ASSERT_EQ(call(op::CIRCULAR, array(es), integers(std::vector<int64_t>(es.size(), s))), 0);
    const double each = interp.lastflops;
    point pairs = take();
    EXPECT_EQ(once, each) << s;
    EXPECT_EQ(one.flags & (KINDBITS | COMPLEXED), HASCOMPLEX) << s;
    for (size_t i = 0; i < es.size(); ++i) {
      const dataelement &a = one.data_pointer[i], &b = pairs.data_pointer[i];
      const std::string where = at(s, es[i].complex[0], es[i].complex[1]);
      ASSERT_EQ(a.kind, COMPLEX) << where;
      EXPECT_EQ(std::memcmp(a.complex, b.complex, sizeof a.complex), 0) << where;
      EXPECT_EQ(a.form, b.form) << where;
      EXPECT_EQ(a.attributes, b.attributes) << where;
    }
    dropvalue(&one);
    dropvalue(&pairs);
  }
}

TEST_F(Circular, CutPointsAndLimits) {
  struct pin {
    int s;
    double x, y, u, v, flops;
  } pins[] = {
      {-1, 2, 0, 1.5707963267948966, -std::log(2 + std::sqrt(3.0)), 17},
      {-2, 2, 0, 0, std::log(2 + std::sqrt(3.0)), 24},
      {-7, 2, 0, std::log(3.0) * 0.5, -1.5707963267948966, 21},
      {-2, 0.5, 0, 1.0471975511965976, 1.1102230246251565e-16, 18},
      {-6, 0.5, 0, 0, 1.0471975511965976, 23},
      {-6, -2, 0, 1.3169578969248166, -PI, 22},
      {-3, 0, 1, 0, INFINITY, 16},
      {-3, 0, -1, 0, -INFINITY, 15},
      {-7, 1, 0, INFINITY, 0, 21},
      {-4, -1, 0, 0, 0, 5},
      {-4, 0, 0, 0, 1, 13},
      {-4, 2, 0, 1.7320508075688772, 0, 11},
      {0, 1, 0, 0, -0.0, 7},
      {0, 0.5, 0, 0.8660254037844386, 0, 6},
      {3, 0, 200, 0, 1, 14},
      {3, 0, 400, 0, 1, 14},
      {7, 800, 0.5, 1, 0, 19},
      {7, 2, 0, std::tanh(2.0), 0, 9},
  };
  for (const pin& p : pins) {
    double flops;
    dataelement c = one(complexnumber(p.x, p.y), p.s, &flops);
    std::string where = std::to_string(p.s) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
    if (std::isinf(p.u)) EXPECT_EQ(c.complex[0], p.u) << where;
    else EXPECT_NEAR(c.complex[0], p.u, 4e-16 * std::max(1.0, std::fabs(p.u))) << where;
    if (std::isinf(p.v)) EXPECT_EQ(c.complex[1], p.v) << where;
    else EXPECT_NEAR(c.complex[1], p.v, 1e-15 * std::max(1.0, std::fabs(p.v))) << where;
    if (p.v == 0 && !std::isinf(p.v)) {
      EXPECT_EQ(std::signbit(c.complex[1]), std::signbit(p.v)) << where;
    }
    EXPECT_EQ(flops, p.flops) << where;
    dropvalue(&result);
  }
  // The selector -4 of a real: NaN at -1..1 besides the table's points; 0 at 2: sqrt 3.
  EXPECT_TRUE(std::isnan(one(real(0), -4).real));
}

TEST_F(Circular, Layouts) {
  // One value, many selectors, written over the selectors' own block.
  ASSERT_EQ(call(op::CIRCULAR, scalar(integer(3)), integers({1, 2, -3})), 0);
  EXPECT_EQ(describe(*top), "[3] 0.14112000805986721 -0.98999249660044542 1.2490457723982544");
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASREAL);
  EXPECT_EQ(interp.lastflops, 3);
  point p = take();
  dropvalue(&p);
  // A scalar value against a one-element matrix of selectors keeps the matrix's rank.
  ASSERT_EQ(call(op::CIRCULAR, scalar(real(0)), array({integer(2)}, {1, 1})), 0);
  EXPECT_EQ(describe(*top), "[1 1] 1");
  p = take();
  dropvalue(&p);
  ASSERT_EQ(call(op::CIRCULAR, array({real(0)}), scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[1] 1");
  p = take();
  dropvalue(&p);
  // Mixed values: kinds collected, COMPLEXED.
  ASSERT_EQ(call(op::CIRCULAR, array({integer(1), real(0.5), complexnumber(0, 1)}),
                 scalar(integer(1))), 0);
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASREAL | HASCOMPLEX | COMPLEXED);
  p = take();
  dropvalue(&p);
  // Equal shapes, one block held by both operands.
  point v = integers({1, 2, 1});
  point w = v;
  holdvalue(&w);
  ASSERT_EQ(call(op::CIRCULAR, v, w), 0);
  EXPECT_EQ(describe(*top), "[3] 0.8414709848078965 -0.41614683654714241 0.8414709848078965");
  EXPECT_EQ(blockcount(top->data_pointer), 1);
  p = take();
  dropvalue(&p);
  // Equal shapes over a mixed left operand with a nested selector.
  ASSERT_EQ(call(op::CIRCULAR, array({real(0.5), sub(reals({0.25, 1}))}), integers({1, 2})), 0);
  EXPECT_EQ(describe(*top), "[2] 0.47942553860420301 <[2] 0.96891242171064473 0.54030230586813977>");
  EXPECT_EQ(top->flags & (KINDBITS | STRUCTURED), HASREAL | STRUCTURED);
  p = take();
  dropvalue(&p);
  for (bool mixedleft : {false, true}) {
    point l = mixedleft ? array({integer(1), real(2.5)}) : reals({1, 2.5});
    ASSERT_EQ(call(op::CIRCULAR, l, array({integer(1), sub(integers({1, 2}))})), 0);
    EXPECT_EQ(describe(*top),
              "[2] 0.8414709848078965 <[2] 0.59847214410395655 -0.8011436155469337>");
    p = take();
    dropvalue(&p);
  }
  ASSERT_EQ(call(op::CIRCULAR, array({sub(reals({0.5, 1})), real(2.5)}),
                 array({sub(integers({1, 2})), integer(3)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0.47942553860420301 0.54030230586813977> -0.74702229723866032");
  p = take();
  dropvalue(&p);
  // A nested selector against one value, and three levels deep.
  ASSERT_EQ(call(op::CIRCULAR, scalar(real(0)), array({integer(2), sub(integers({1, 2}))})), 0);
  EXPECT_EQ(describe(*top), "[2] 1 <[2] 0 1>");
  p = take();
  dropvalue(&p);
  point deep = array({sub(array({sub(array({sub(reals({0}))}))}))});
  ASSERT_EQ(call(op::CIRCULAR, deep, scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[1] <[1] <[1] <[1] 1>>>");
  EXPECT_EQ(top - &stack[0], 1);
  p = take();
  dropvalue(&p);
  // An empty nested value gives an empty result.
  ASSERT_EQ(call(op::CIRCULAR, array({sub(reals({})), real(0)}), scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[2] <[0]> 1");
}

// Values one of whose octonion blocks is held elsewhere too are not rewritten in place (that
// cell would need a new block, and storage could run out half-way through); held once, each
// octonion's own block and the values' block receive the results.
TEST_F(Circular, AnOperandThatWouldMakeOctonionBlocksGoesToANewBlock) {
  for (bool shared : {false, true}) {
    dataelement a = octonion({0.5, 0.25, 3}), b = octonion({1, 2, 4});
    if (shared) takeblock(b.octonion);
    point v = array({a, real(0.5), b});
    dataelement* cells = v.data_pointer;
    ASSERT_EQ(call(op::CIRCULAR, v, scalar(integer(0))), 0);
    const dataelement* r = top->data_pointer;
    EXPECT_EQ(r == cells, !shared);
    EXPECT_EQ(r[0].octonion == a.octonion, !shared);
    EXPECT_EQ(r[2].octonion[2], 4);
    if (shared) {
      EXPECT_EQ(b.octonion[0], 1);
      EXPECT_EQ(blockcount(b.octonion), 1);
      release(b.octonion);
    }
    point result = take();
    dropvalue(&result);
  }
}

TEST_F(Circular, ErrorsLeaveTheOperands) {
  struct row {
    const char* name;
    std::function<point()> l, r;
    int code;
  } rows[] = {
      {"selector 8", [] { return reals({1, 2}); }, [] { return scalar(integer(8)); }, 85},
      {"selector -8", [] { return reals({1, 2}); }, [] { return scalar(integer(-8)); }, 85},
      {"selector 1.0", [] { return reals({1, 2}); }, [] { return scalar(real(1)); }, 85},
      {"a later 8", [] { return scalar(real(1)); }, [] { return integers({1, 2, 8}); }, 85},
      {"a later 8 in place", [] { return reals({1, 2, 3}); }, [] { return integers({1, 2, 8}); },
       85},
      {"a later 9 over mixed values", [] { return array({real(1), octonion({1}), complexnumber(1, 1)}); },
       [] { return integers({1, 2, 9}); }, 85},
      {"characters", [] { return text("ab"); }, [] { return scalar(integer(1)); }, 17},
      {"extents", [] { return reals({1, 2}); }, [] { return integers({1, 2, 3}); }, 17},
      {"nested 9", [] { return array({real(1), sub(reals({1, 2}))}); },
       [] { return array({integer(1), sub(integers({1, 9}))}); }, 85},
      {"nested characters", [] { return array({real(1), sub(text("ab"))}); },
       [] { return scalar(integer(1)); }, 17},
  };
  for (const row& w : rows) {
    point l = w.l(), r = w.r();
    std::string dl = describe(l), dr = describe(r);
    EXPECT_EQ(call(op::CIRCULAR, l, r), w.code) << w.name;
    EXPECT_EQ(describe(top[-1]), dl) << w.name;
    EXPECT_EQ(describe(top[0]), dr) << w.name;
    for (point* q : {top, top - 1}) dropvalue(q), *q = point{};
    --top;
  }
}

using ParallelCircular = ParallelDyadic;

point values(uint32_t n, bool mixed) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) {
    double x = 0.001 * i - 0.7;
    switch (mixed ? i % 6 : 1) {
      case 0: es.push_back(integer(i % 5)); break;
      case 1: es.push_back(real(x)); break;
      case 2: es.push_back(complexnumber(x, 0.5)); break;
      case 3: es.push_back(quaternion(x, -0.5, 1, 2)); break;
      case 4: es.push_back(octonion({x, 0.25, 1, 2, 3, 4, 5, 6})); break;
      default: es.push_back(sub(reals({x, 0.5})));
    }
  }
  return array(es);
}
point selectors(uint32_t n, bool nested) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i)
    es.push_back(nested && i % 7 == 3 ? sub(integers({1, -7})) : integer(static_cast<int>(i % 15) - 7));
  return array(es);
}

// A vector of n elements made from a table's rows in turn, the table cycled to cover every slice.
template <class Row, size_t rows, class Element>
point cycled(const Row (&table)[rows], uint32_t n, Element element) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) es.push_back(element(table[i % rows]));
  return array(es);
}

TEST_P(ParallelCircular, EveryKernelGivesTheSerialResult) {
  uint32_t n = 1001 * GetParam() + 1;
  std::function<point()> lefts[] = {
      [n] { return values(n, false); },       [n] { return values(n, true); },
      [] { return scalar(complexnumber(0.3, 0.2)); }, [n] { return values(n, false); },
      [n] { return values(n, true); },
  };
  std::function<point()> rights[] = {
      [] { return scalar(integer(-7)); },     [] { return scalar(integer(2)); },
      [n] { return selectors(n, true); },     [n] { return selectors(n, false); },
      [n] { return selectors(n, true); },
  };
  for (int k = 0; k < 5; ++k)
    expectparity(op::CIRCULAR, lefts[k], rights[k], "walk " + std::to_string(k));
}

TEST_P(ParallelCircular, ANestedErrorInAWorkerSliceIsReportedOnce) {
  uint32_t n = 1001 * GetParam() + 1;
  auto operand = [n] {
    std::vector<dataelement> es(n, integer(1));
    es[n - 1] = sub(integers({1, 9}));
    return array(es);
  };
  start();
  expectslicerefusal(op::CIRCULAR, values(n, false), operand(), 85);
}

// The range table's values in worker slices: the serial result, within the same bounds.
TEST_P(ParallelCircular, TheWholeRangeWithWorkers) {
  const uint32_t n = 1001 * GetParam() + 1, rows = std::size(ComplexRange);
  auto values = [n] {
    return cycled(ComplexRange, n, [](auto& w) { return complexnumber(w.x, w.y); });
  };
  auto selectors = [n] { return cycled(ComplexRange, n, [](auto& w) { return integer(w.s); }); };
  expectparity(op::CIRCULAR, values, selectors, "range");
  start();
  ASSERT_EQ(call(op::CIRCULAR, values(), selectors()), 0);
  wait_for_coprocessors();
  point p = take();
  for (uint32_t i = 0; i < n; ++i) {
    const rangerow& w = ComplexRange[i % rows];
    const dataelement& c = p.data_pointer[i];
    EXPECT_LE(partulps(c.complex[0], c.complex[1], w.u, w.v), 4) << at(w.s, w.x, w.y);
  }
  dropvalue(&p);
}

// The sign rule's counts in worker slices: the serial result and count.
TEST_P(ParallelCircular, TheSignRuleCountsWithWorkers) {
  const uint32_t n = 1001 * GetParam() + 1;
  auto values = [n] {
    return cycled(SignRuleCounts, n, [](auto& w) { return complexnumber(w.x, w.y); });
  };
  auto selectors = [n] { return cycled(SignRuleCounts, n, [](auto& w) { return integer(w.s); }); };
  expectparity(op::CIRCULAR, values, selectors, "sign rule");
}

// Complex values under one selector in worker slices: the serial result and count.
TEST_P(ParallelCircular, OneSelectorOverComplexValuesWithWorkers) {
  const uint32_t n = 1001 * GetParam() + 1;
  auto values = [n] {
    return cycled(ComplexRange, n, [](auto& w) { return complexnumber(w.x, w.y); });
  };
  for (int s = -7; s <= 7; ++s)
    expectparity(op::CIRCULAR, values, [s] { return scalar(integer(s)); }, "selector " + std::to_string(s));
}

// The sines' table in worker slices: the serial result.
TEST_P(ParallelCircular, SinesWithWorkers) {
  const uint32_t n = 1001 * GetParam() + 1, rows = std::size(SineRange);
  auto values = [n] { return cycled(SineRange, n, [](auto& w) { return real(w.x); }); };
  auto selectors = [n] { return cycled(SineRange, n, [](auto& w) { return integer(w.s); }); };
  expectparity(op::CIRCULAR, values, selectors, "sines");
  start();
  ASSERT_EQ(call(op::CIRCULAR, values(), selectors()), 0);
  wait_for_coprocessors();
  point p = take();
  for (uint32_t i = 0; i < n; ++i) {
    const realrow& w = SineRange[i % rows];
    const double got = p.data_pointer[i].real;
    EXPECT_LE(std::fabs(got - w.v) / ulp(w.v), 1) << at(w.s, w.x, 0) << ": " << got;
    if (w.v == 0) {
      EXPECT_FALSE(std::signbit(got)) << at(w.s, w.x, 0);
    }
  }
  dropvalue(&p);
}

INSTANTIATE_TEST_SUITE_P(Slots, ParallelCircular, ::testing::Values(2u, 4u, 8u));

}  // namespace
