// The factorial of reals and of complex numbers in doubles, and BINOMIAL of reals by the
// formula's factorials, by steps and series where they lose digits, and by the logarithms of the
// factorials (binomiallogs.cpp) far out.
#include "core/factorial.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "core/flops.h"
#include "core/gammasteps.h"
#include "core/products.h"

using namespace gammasteps;

namespace {

bool isinteger(double v) { return std::isfinite(v) && v == std::trunc(v); }

// The largest magnitude of a real binomial's indices and their difference whose three factorials'
// products keep the coefficient within a few ulps.
constexpr double ordinaryfactorials = 30;

// x! for x in [0, 1], scaled by f: a rational fit about 0.5! = 0.886226925452758.
double nearhalf(double x, double f) {
  double t = x - 0.5;
  double p = ((((((-0.7567002385928 * t + 11.2029121505218) * t + 5.2381653641874) * t - 62.7275543027149) * t +
                1089.094443338165) * t + 3132.869061049572) * t + 232.6453044878145);
  double q = (((((((t - 10.3125739380508) * t + 14.3853048828456) * t + 201.4965441739693) * t -
                 629.3447351061687) * t - 1421.6453534644902) * t + 4597.142440656356) * t + 7194.088849193596);
  return f * (0.886226925452758 + t * p / q);
}

// b choose a for integers 0 < a whose straight products overflow although their quotient need
// not. Each partial product is itself a binomial coefficient, so it grows steadily and reaches
// infinity only when the result does; b choose a = (-1)^a (a - b - 1 choose a) for b < 0.
double bysteps(double a, double b) {
  double n = b >= 0 ? b : a - b - 1;
  double k = std::min(a, n - a);
  double v = 1;
  for (double i = 1; i <= k && std::isfinite(v); ++i) v *= (n - k + i) / i;
  return b < 0 && std::fmod(a, 2) != 0 ? -v : v;
}

// n choose k for 0 <= k <= n when it is at most limit (at most 2^63): each partial product is
// itself a coefficient, exact, and grows with i, so the first one beyond the limit tells that
// the coefficient is too; it does so within about 64 steps. Neither factor of a product
// exceeds 2^64, nor the product 2^127.
bool coefficient(unsigned __int128 n, unsigned __int128 k, unsigned __int128 limit,
                 unsigned __int128& c) {
  if (n - k < k) k = n - k;
  unsigned __int128 r = 1;
  for (unsigned __int128 i = 1; i <= k; ++i) {
    r = r * (n - k + i) / i;
    if (r > limit) return false;
  }
  c = r;
  return true;
}

// b choose a for a whole a of 1 or more and 0 < |b| < 1e-8: b (b - 1) ... (b - a + 1) / a! is
// (-1)^(a - 1) (b / a) times the product of 1 - b / j for j below a, whose logarithm is
// -b H1 - b^2 H2 / 2 with the harmonic sums H1 and H2 of 1 / j and 1 / j^2, to the last bit (the
// next term is below 1e-24). The factorials' own quotient would cancel to nothing, or to NaN.
double tinyupper(double a, double b) {
  const double m = a - 1;
  double h1 = 0, h2 = 0;
  if (m <= 64) {
    for (double j = m; j >= 1; --j) h1 += 1 / j, h2 += 1 / (j * j);
  } else {
    constexpr double euler = 0.5772156649015329;
    h1 = std::log(m) + euler + 1 / (2 * m) - 1 / (12 * m * m);
    h2 = pi * pi / 6 - 1 / m + 1 / (2 * m * m);
  }
  const double v = b / a * std::exp(-b * h1 - b * b * h2 / 2);
  return std::fmod(a, 2) == 0 ? -v : v;
}

// a! of the last lower index on this thread, kept for the next coefficient: a lower index
// extended over an array, as one usually is, takes its factorial once, not once an element.
// Matched by bits, so that 0 and -0 stay apart; a NaN is never kept.
struct keptfactorial {
  uint64_t a;
  double f;
};
thread_local constinit keptfactorial lastlower{std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN()), 0};
double lowerfactorial(double a) {
  keptfactorial& k = lastlower;
  if (std::bit_cast<uint64_t>(a) == k.a && !std::isnan(a)) return k.f;
  const double f = factor(a);
  if (!std::isnan(a)) k = {std::bit_cast<uint64_t>(a), f};
  return f;
}

// b choose a of reals through the logarithms of the factorials, where a factorial leaves the
// range of doubles although the coefficient need not.
double binomlogs(double a, double b) {
  const double ca[2] = {a, 0}, cb[2] = {b, 0};
  double out[2];
  binomialbylogs(terms(ca, cb), out);
  return out[0];
}

// The same as the formula has it, omitted far out.
cx stirling(cx w) { return norm(w) > 1e18 ? cx{0, 0} : stirlingseries(w); }

// ln |W| of the point W = (re, im) of the Stirling series, whose squared modulus overflows far out.
double logmodulus(cx w) {
  const double v[2] = {w.re, w.im}, n = norm(w);
  return n >= DBL_MIN && n <= DBL_MAX ? 0.5 * std::log(n) : outofrangelogroot(v, 2, n);
}

// Gamma of s = x + iy with y >= 0 as out 2^e: shifted up by n to W = s + n where the Stirling
// series holds (not at all where it holds as it stands, stirlingholds), then brought back down by
// the product R of (s + k) / W. The
// factors are formed and multiplied in a fixed order so that the result is the same on every
// thread. The scale
// keeps a gamma beyond the range of doubles, or below the normal range, to its full digits
// until the caller scales it back; a gamma whose logarithm has a real part beyond every scale is 0
// whatever its angle, which may be lost there. Returns false when R vanishes.
bool gammaupper(cx s, cx* out, double* e) {
  double x = s.re, y = s.im;
  double target = std::clamp(14.142 - y, 0.1, 10.0);
  double n = target - x > 0 && !stirlingholds(s) ? std::trunc(target - x) + 1 : 0;
  cx w{x + n, y};
  double argw = y + 1.0 == 1.0 ? (w.re < 0 ? pi : 0.0) : std::atan2(y, w.re);
  cx lnw{logmodulus(w), argw};
  cx l = (s - cx{0.5, 0}) * lnw - w + cx{0.9189385332046728, 0} + stirling(w);
  if (!std::isfinite(l.im) && std::isfinite(x) && std::isfinite(y)) {
    // The angle lies beyond every double, as only terms beyond it make it: the gamma is known
    // by its modulus alone, 0 where the real part of L is negative, else the complex infinity
    // (the real infinity, as the factorial of a large real). A real part lost as the difference
    // of two infinite terms takes its sign from the terms scaled down.
    double re = l.re;
    if (std::isnan(re)) re = ((x - 0.5) * 0x1p-64) * lnw.re - (y * 0x1p-64) * argw - w.re * 0x1p-64;
    *out = re < 0 ? cx{0, 0} : cx{infinity, 0};
    *e = 0;
    return true;
  }

  cx r{1, 0};
  if (n > 0) {
    cx a = cx{1, 0} / w;
    r = cx{1, 0} - a;
    double t1 = std::trunc(6 - (x + 0.6 * y));
    if (t1 > 0) {
      cx sw = cx{y * y + x * w.re, n * y} / cx{norm(w), 0};
      cx ka{0, 0};
      for (double k = 0; k < t1; ++k) {
        r = r * (sw + ka);
        ka = ka + a;
      }
    }
    double last = t1 > 0 ? n - t1 : n;
    cx ja = a + a;
    for (double j = 2; j <= last; ++j) {
      r = r * (cx{1, 0} - ja);
      ja = ja + a;
    }
  }
  if (norm(r) == 0) return false;
  double m = scaledexp(l.re, e);
  if (*e == -infinity) {
    *out = {0, 0};
    *e = 0;
    return true;
  }
  *out = cx{m * std::cos(l.im), m * std::sin(l.im)} / r;
  return true;
}

// z! = g 2^scale2 for z = re + i im off the real axis; false at a pole.
bool complexgamma(double re, double im, double tolerance, cx& g, double* scale2) {
  double u = re + 1, v = im;
  bool conjugated = v < 0;
  if (conjugated) v = -v;
  if (u < 0 && !stirlingholds({u, v})) {
    // Reflection: gamma(w) = (pi / sin(pi w)) / gamma(1 - w), with sin(pi w) written through
    // E = exp(-2 pi v) so that it stays accurate near the real axis and far from it.
    double r = u - std::trunc(u - 0.5);
    double tau = 2 * pi * v;
    double oneminuse, e;
    if (tau <= 0.1054) {
      double t2 = tau * tau;
      oneminuse = 2 * tau * (20.0012308218942 * t2 + 840.0738529605262) /
                  (t2 * t2 + 20.0012308218942 * t2 * tau + 180.01477047052043 * t2 + 840.0738529605262 * tau +
                   1680.1477059210524);
      e = 1 - oneminuse;
    } else if (tau < 39.15) {
      e = std::exp(-tau);
      oneminuse = 1 - e;
    } else {
      e = 0;
      oneminuse = 1;
    }
    double sinr = std::sin(pi * r);
    double a = oneminuse + 2 * e * sinr * sinr;
    double b = e * std::sin(2 * pi * r);
    if (a + std::fabs(b) - 2 * pi * tolerance * e <= 0) return false;
    double scale = 2 * pi * std::exp(-pi * v);
    // Where the scale underflows (an imaginary part above 237, and a real part further left than
    // that), the gamma is far below the least subnormal.
    if (scale == 0) {
      g = {0, 0};
      *scale2 = 0;
      if (conjugated) g = conj(g);
      return true;
    }
    // e^(i pi (u - 1/2)) has the period 2 in u, taken off exactly first: pi u overflows far out.
    double phase = pi * (std::fmod(u, 2.0) - 0.5);
    cx reflector = cx{scale * std::cos(phase), scale * std::sin(phase)} / cx{a, -b};
    cx mirrored;
    double exponent;
    if (!gammaupper(cx{1 - u, v}, &mirrored, &exponent)) return false;
    // gamma(1 - w) is beyond the largest double far left of the axis, where gamma(w) is tiny or
    // subnormal: the quotient by its scaled value is scaled back.
    const double dividend[2] = {reflector.re, reflector.im}, divisor[2] = {mirrored.re, -mirrored.im};
    double q[2];
    complexquotient(dividend, divisor, q);
    g = {q[0], q[1]};
    *scale2 = -exponent;
  } else {
    if (!gammaupper(cx{u, v}, &g, scale2)) return false;
  }
  if (conjugated) g = conj(g);
  return true;
}

// x! = m 2^e on the real axis: factor's value where it is a normal double, or at a pole (-0.0
// with 36); from the logarithm of the gamma where it leaves the normal range.
void realgamma(double x, cx& m, double* e) {
  *e = 0;
  m = {factor(x), 0};
  if (thisthread.aplerr || (std::fabs(m.re) >= DBL_MIN && std::fabs(m.re) <= DBL_MAX) || std::isnan(x)) return;
  int sign;
  const double lg = lgamma_r(x + 1, &sign);
  m.re = sign * scaledexp(lg, e);
}

}  // namespace

namespace gammasteps {

// The Stirling series of ln gamma beyond its leading terms, in powers of 1/W.
cx stirlingseries(cx w) {
  static constexpr double c[7] = {1.0 / 12, -1.0 / 360, 1.0 / 1260, -1.0 / 1680, 1.0 / 1188, -691.0 / 360360, 1.0 / 156};
  cx inv = cx{1, 0} / w;
  cx inv2 = inv * inv;
  cx sum{c[6], 0};
  for (int k = 5; k >= 0; --k) sum = cx{c[k], 0} + inv2 * sum;
  return inv * sum;
}

bool stirlingholds(cx x) {
  return std::fmax(std::fabs(x.re), std::fabs(x.im)) >= 30 && x.re >= -std::fabs(x.im);
}

double scaledexp(double t, double* e) {
  *e = 0;
  if (!(std::fabs(t) >= 700)) return std::exp(t);
  if (std::fabs(t) >= 0x1p20) {
    *e = t > 0 ? infinity : -infinity;
    return 1;
  }
  constexpr double ln2high = 0x1.62e42feep-1, ln2low = 0x1.a39ef35793c76p-33;
  *e = std::floor(t / std::numbers::ln2);
  return std::exp(t - *e * ln2high - *e * ln2low);
}

double scaled(double x, double e) {
  if (e == 0) return x;  // the scale of every result within the range, without the library's call
  return std::ldexp(x, e > 4400 ? 4400 : e < -4400 ? -4400 : static_cast<int>(e));
}

double scaledsum(double a, double ea, double b, double eb) {
  if (ea < eb) std::swap(a, b), std::swap(ea, eb);
  if (a == 0) return scaled(b, eb);
  return scaled(ea == eb ? a + b : a + scaled(b, eb - ea), ea);  // infinite scales are equal
}

bool scaledfactorial(const double z[2], double tolerance, cx& m, double* e) {
  thisthread.aplerr = 0;
  if (std::fabs(z[1]) < tolerance) {
    realgamma(z[0], m, e);
    return thisthread.aplerr == 0;
  }
  if (!complexgamma(z[0], z[1], tolerance, m, e)) {
    thisthread.aplerr = 130;
    m = {0, 0};
    return false;
  }
  tally::flops(2);
  return true;
}

}  // namespace gammasteps

// A negative integer; every double far out is one.
bool factorialpole(double x) { return x < 0 && x == std::floor(x); }

double factor(double x) {
  thisthread.aplerr = 0;
  if (x == 0 || x == 1) return 1;
  if (std::isnan(x)) return x;
  // From here on the products overflow (or vanish) whatever the fraction: the loops below would
  // only spin towards the same limit.
  if (x >= 172) return infinity;
  if (factorialpole(x)) {
    thisthread.aplerr = 36;
    return -0.0;
  }
  if (x < 0) {
    // Further out the result is below the least subnormal: a zero with its sign, that of the
    // floor(-x) negative factors.
    if (x < -200) return std::fmod(std::floor(-x), 2) == 0 ? 0.0 : -0.0;
    // The product is kept as p 2^e, so that one beyond the largest double still gives the
    // subnormal result its digits.
    double p = 1;
    int e = 0;
    do {
      x += 1;
      p *= x;
      if (std::fabs(p) > 0x1p900) p = std::ldexp(p, -900), e += 900;
    } while (x < 0);
    return std::ldexp(nearhalf(x, 1 / p), -e);
  }
  if (x < 1) return nearhalf(x, 1);  // the fit is accurate only on [0, 1]: no step down to x - 1
  double p = x;
  x -= 1;
  while (x > 1) {
    p *= x;
    x -= 1;
  }
  if (x == 1) return p;
  return nearhalf(x, p);
}

double binom(double a, double b) {
  thisthread.aplerr = 0;
  if (isinteger(a) && isinteger(b)) {
    if (a == b || a == 0) return 1;
    if (b < 0 && a < b) {
      tally::flops(6);
      double sign = std::fmod(b - a, 2) == 0 ? 1 : -1;
      return sign * binom(-b - 1, -a - 1);
    }
    if (b >= 0 && (a > b || a < 0)) return 0;
    if (b < 0 && a < 0) return 0;
    if (a <= 170) {
      double r = b, d = a;
      for (double k = 1; k < a; ++k) {
        r *= b - k;
        if (a - k > 1) d *= a - k;
      }
      if (std::isfinite(r)) return r / d;
    }
    return bysteps(a, b);
  }
  if (isinteger(b) && b < 0) {
    thisthread.aplerr = 40;
    return 0;
  }
  if (std::fabs(b) < 1e-8 && isinteger(a) && a >= 1) return tinyupper(a, b);
  // A pole in the denominator makes the coefficient vanish: b! itself is finite here.
  const twofold d = twosum(b, -a);
  if (factorialpole(a) || (d.lo == 0 && factorialpole(d.hi))) return 0;
  // The three factorials lose digits to the rounding of b - a, which their steepness magnifies
  // (near a pole, and far out), and to their products' roundings far out: there the logarithms
  // of the factorials, with b - a exact, give the coefficient.
  if (d.lo != 0 || std::fabs(a) > ordinaryfactorials || std::fabs(b) > ordinaryfactorials ||
      std::fabs(d.hi) > ordinaryfactorials)
    return binomlogs(a, b);
  double v = factor(b) / (lowerfactorial(a) * factor(d.hi));
  return std::isfinite(v) && v != 0 ? v : binomlogs(a, b);
}

bool integerbinom(int64_t a, int64_t b, int64_t& exact) {
  if (a == b || a == 0) {
    exact = 1;
    return true;
  }
  constexpr unsigned __int128 TWO63 = static_cast<unsigned __int128>(1) << 63;
  // Every other case is (-1)^s (n choose k), or 0.
  unsigned __int128 n, k;
  bool negative;
  bool reflected = b < 0 && a < b;
  if (reflected) {  // (-a - 1 choose -b - 1)
    n = static_cast<uint64_t>(-(a + 1));
    k = static_cast<uint64_t>(-(b + 1));
    negative = (b - a) % 2 != 0;
  } else if (a < 0 || a > b) {
    if (b >= 0 || a < 0) {
      exact = 0;
      return true;
    }
    n = static_cast<unsigned __int128>(static_cast<__int128>(a) - b - 1);  // (a - b - 1 choose a)
    k = static_cast<uint64_t>(a);
    negative = a % 2 != 0;
  } else {
    n = static_cast<uint64_t>(b);
    k = static_cast<uint64_t>(a);
    negative = false;
  }
  unsigned __int128 c;
  if (!coefficient(n, k, negative ? TWO63 : TWO63 - 1, c)) return false;
  exact = negative ? static_cast<int64_t>(-static_cast<__int128>(c)) : static_cast<int64_t>(c);
  if (reflected) tally::flops(6);
  return true;
}

void gammax(const double z[2], double out[2], int /*flag*/, double tolerance) {
  const double re = z[0], im = z[1];  // out may be z
  thisthread.aplerr = 0;
  out[0] = out[1] = 0;
  if (std::fabs(im) < tolerance) {
    out[0] = factor(re);
    return;
  }
  cx g;
  double e;
  if (!complexgamma(re, im, tolerance, g, &e)) {
    thisthread.aplerr = 130;
    return;
  }
  out[0] = scaled(g.re, e);
  out[1] = scaled(g.im, e);
  tally::flops(2);
}
