// Numbers carried in two doubles, hi + lo with |lo| at most half an ulp of hi, for sums of
// logarithms whose terms are far larger than their total: each term keeps about 2^-64 of its own
// size where a double keeps 2^-53, and the total its last bits. Real and complex, with the
// logarithm and the angle they need.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/sanitizers.h"

// Built twice, the machine's fused multiply-add chosen when it has one: the library's fma is a
// call. The loader runs a clone's resolver before ThreadSanitizer's runtime is up, so that build
// takes the library's fma alone, which gives the same bits.
#if defined(PELMAR_THREADSANITIZER)
#define FMACLONES
#else
#define FMACLONES [[gnu::target_clones("fma", "default")]]
#endif

// The steps below are forced into each clone of their callers, so that an optimised build's clone
// takes the machine's fused multiply-add in them too; an unoptimised build (the sanitizers') calls
// them instead, the library's fma giving the same bits, as forcing every step into the large
// callers there makes them slow to compile.
#if defined(__OPTIMIZE__)
#define TWOFOLDSTEP [[gnu::always_inline]] inline
#else
#define TWOFOLDSTEP inline
#endif

struct twofold {
  double hi, lo;
};

// x + y, exactly.
TWOFOLDSTEP twofold twosum(double x, double y) {
  const double s = x + y, z = s - x;
  return {s, (x - (s - z)) + (y - z)};
}
// x + y, exactly, where x is 0 or |x| >= |y|; beside the parts of a sum that has just cancelled,
// within the bound the sums below keep.
TWOFOLDSTEP twofold fastsum(double x, double y) {
  const double s = x + y;
  return {s, y - (s - x)};
}
// x y, exactly (but where it underflows).
TWOFOLDSTEP twofold twoproduct(double x, double y) {
  const double p = x * y;
  return {p, std::fma(x, y, -p)};
}
TWOFOLDSTEP twofold operator+(twofold a, twofold b) {
  const twofold s = twosum(a.hi, b.hi);
  return fastsum(s.hi, s.lo + a.lo + b.lo);
}
TWOFOLDSTEP twofold operator-(twofold a) { return {-a.hi, -a.lo}; }
TWOFOLDSTEP twofold operator-(twofold a, twofold b) { return a + -b; }
TWOFOLDSTEP twofold operator*(twofold a, twofold b) {
  const twofold p = twoproduct(a.hi, b.hi);
  return fastsum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
TWOFOLDSTEP twofold operator/(twofold a, twofold b) {
  const double q = a.hi / b.hi;
  const twofold r = a - b * twofold{q, 0};
  return fastsum(q, r.hi / b.hi);
}
TWOFOLDSTEP twofold twice(twofold a) { return {2 * a.hi, 2 * a.lo}; }

struct twofoldcomplex {
  twofold re, im;
};

TWOFOLDSTEP twofoldcomplex operator+(twofoldcomplex a, twofoldcomplex b) {
  return {a.re + b.re, a.im + b.im};
}
TWOFOLDSTEP twofoldcomplex operator-(twofoldcomplex a, twofoldcomplex b) {
  return {a.re - b.re, a.im - b.im};
}
TWOFOLDSTEP twofoldcomplex operator*(twofoldcomplex a, twofoldcomplex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

namespace twofoldconstants {
constexpr twofold ln2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr twofold pi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr twofold halfpi{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr twofold twopi{0x1.921fb54442d18p+2, 0x1.1a62633145c07p-52};
// 1 / 3, 1 / 5, ..., 1 / 21, for the series of the finer logarithm and angle.
constexpr twofold oddinverses[10] = {
    {0x1.5555555555555p-2, 0x1.5555555555555p-56}, {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57}, {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59}, {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60}, {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59}, {0x1.8618618618618p-5, 0x1.8618618618618p-59},
};
}  // namespace twofoldconstants

// ln x of a normal positive x: x = m 2^e with m within a factor sqrt 2 of 1, ln m = 2 atanh t for
// t = (m - 1) / (m + 1), at most 0.172; t and t^3 / 3 carried in two doubles and the rest of the
// series, below 2e-4 of it, in one. Within about 2e-20 of ln x whatever its size. Fine, the series
// to its last term above 2^-106 of t in two doubles but for the terms below 2^-53 of it: within a
// few units of 2^-104 of ln x, for a logarithm multiplied by a number far larger than 1.
template <bool fine = false>
TWOFOLDSTEP twofold logarithm(twofold x) {
  int e;
  double m = std::frexp(x.hi, &e);
  if (m < 0x1.6a09e667f3bcdp-1) m *= 2, --e;
  const double mlo = x.lo * (m / x.hi);  // a power of two
  const twofold t = twosum(m - 1, mlo) / (twosum(m, 1) + twofold{mlo, 0});  // m - 1 is exact
  const double t2 = t.hi * t.hi;
  twofold series;
  if constexpr (fine) {
    // 1 + t^2 / 3 + t^4 / 5 + ... to t^42 / 43: the terms from t^22 / 23 on in one double.
    double tail = 0;
    for (int j = 21; j >= 11; --j) tail = 1.0 / (2 * j + 1) + t2 * tail;
    const twofold square = t * t;
    twofold sum{tail, 0};
    for (int j = 10; j >= 1; --j) sum = twofoldconstants::oddinverses[j - 1] + square * sum;
    series = t + t * square * sum;
  } else {
    const double rest =
        t2 * t2 *
        (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 * (1.0 / 11 + t2 * (1.0 / 13 + t2 * (1.0 / 15 + t2 * (1.0 / 17 +
        t2 * (1.0 / 19 + t2 * (1.0 / 21 + t2 * (1.0 / 23 + t2 / 25))))))))));
    const twofold cube = t * t * t / twofold{3, 0};
    series = t + cube + twoproduct(t.hi, rest);
  }
  return twice(series) + twoproduct(e, twofoldconstants::ln2.hi) + twofold{e * twofoldconstants::ln2.lo, 0};
}

// atan t for t in [0, 1] (0 for a NaN): t brought within 1/16 of the nearest k / 8, whose
// arctangent is kept, by atan t = atan c + atan ((t - c) / (1 + t c)); the series of the rest to
// its fifth power in two doubles. Fine, the series to its last term above 2^-106 of the rest in
// two doubles but for the terms below 2^-53 of it.
template <bool fine = false>
TWOFOLDSTEP twofold arctangent(twofold t) {
  static constexpr twofold arctangents[9] = {
      {0, 0},
      {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
      {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
      {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
      {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
      {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
      {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
      {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
      {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
  };
  const double nearest = std::nearbyint(8 * t.hi);
  const int k = nearest >= 0 && nearest <= 8 ? static_cast<int>(nearest) : 0;  // 0 for a NaN
  const twofold c{k / 8.0, 0};
  const twofold u = (t - c) / (twofold{1, 0} + t * c);
  const double u2 = u.hi * u.hi;
  if constexpr (fine) {
    // 1 - u^2 / 3 + u^4 / 5 - ... to u^28 / 29: the terms from u^14 / 15 on in one double.
    double tail = 0;
    for (int j = 14; j >= 7; --j) tail = (j % 2 ? -1.0 : 1.0) / (2 * j + 1) + u2 * tail;
    const twofold square = u * u;
    twofold sum{tail, 0};
    for (int j = 6; j >= 1; --j) {
      const twofold c = twofoldconstants::oddinverses[j - 1];
      sum = (j % 2 ? -c : c) + square * sum;
    }
    return arctangents[k] + u + u * square * sum;
  } else {
    const double rest = u2 * u2 * u.hi * (1.0 / 5 - u2 * (1.0 / 7 - u2 * (1.0 / 9 - u2 * (1.0 / 11 - u2 / 13))));
    return arctangents[k] + u - u * u * u / twofold{3, 0} + twofold{rest, 0};
  }
}

// The angle of (x, y), not both 0, in (-pi, pi]: the arctangent of the octant's tangent, placed.
template <bool fine = false>
TWOFOLDSTEP twofold angle(twofold y, twofold x) {
  const twofold ax = x.hi < 0 ? -x : x, ay = y.hi < 0 ? -y : y;
  const bool steep = ay.hi > ax.hi;
  twofold a = arctangent<fine>(steep ? ax / ay : ay / ax);
  if (steep) a = twofoldconstants::halfpi - a;
  if (x.hi < 0) a = twofoldconstants::pi - a;
  return y.hi < 0 ? -a : a;
}

// The angle of (x, y) for |y| above |x| less the quarter turn of y's sign: -atan (x / y), which
// keeps its digits where its sum with that quarter turn, times a large number, would not.
template <bool fine = false>
TWOFOLDSTEP twofold steepangle(twofold y, twofold x) {
  const twofold ax = x.hi < 0 ? -x : x, ay = y.hi < 0 ? -y : y, a = arctangent<fine>(ax / ay);
  return (x.hi < 0) == (y.hi < 0) ? -a : a;
}

// ln (z i^-k) for the k (added to quarters) that turns z within pi / 4 of the positive real axis,
// exactly, for a logarithm only exponentiated, where any branch serves: an angle near a multiple of
// pi / 2 keeps its distance from it to the last bit, where the rounding of pi would swamp it.
template <bool fine = false>
TWOFOLDSTEP twofoldcomplex logarithm(twofoldcomplex z, int& quarters);

// ln z = ln |z| + i arg z of a finite z not 0, its parts scaled by a power of two before they
// are squared; fine, to the finer digits of each.
template <bool fine = false>
TWOFOLDSTEP twofoldcomplex logarithm(twofoldcomplex z) {
  if (z.im.hi == 0 && std::isnormal(z.re.hi))
    return {logarithm<fine>(z.re.hi < 0 ? -z.re : z.re), z.re.hi < 0 ? twofoldconstants::pi : twofold{0, 0}};
  const double larger = std::max(std::fabs(z.re.hi), std::fabs(z.im.hi));
  // Unscaled but where a large or small modulus needs it; a NaN or an infinity is its own result.
  const int s = (larger > 0x1p-480 && larger < 0x1p480) || !std::isnormal(larger) ? 0 : std::ilogb(larger);
  const double by = s == 0 ? 1 : std::ldexp(1.0, -s);
  const twofold x{z.re.hi * by, z.re.lo * by}, y{z.im.hi * by, z.im.lo * by};
  const twofold l = logarithm<fine>(x * x + y * y);
  return {twofold{0.5 * l.hi, 0.5 * l.lo} + twoproduct(s, twofoldconstants::ln2.hi) +
              twofold{s * twofoldconstants::ln2.lo, 0},
          angle<fine>(z.im, z.re)};
}

template <bool fine>
TWOFOLDSTEP twofoldcomplex logarithm(twofoldcomplex z, int& quarters) {
  const double x = z.re.hi, y = z.im.hi;
  if (std::fabs(y) > std::fabs(x)) {  // a quarter turn back: z (-i) or z i
    quarters += y > 0 ? 1 : 3;
    z = y > 0 ? twofoldcomplex{z.im, -z.re} : twofoldcomplex{-z.im, z.re};
  } else if (x < 0) {
    quarters += 2;
    z = {-z.re, -z.im};
  }
  return logarithm<fine>(z);
}
