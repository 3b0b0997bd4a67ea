#include "core/factorial.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/flops.h"
#include "core/products.h"

thread_local int32_t aplerr;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double infinity = std::numeric_limits<double>::infinity();

bool isinteger(double v) { return std::isfinite(v) && v == std::trunc(v); }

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

// ln |(x + h)! / x!| for x and x + h both at least 30, where the Stirling series of each
// converges to the last bit: the difference of the leading terms is written so that it does not
// cancel when h is small beside x.
double lnfactorialratio(double x, double h) {
  auto series = [](double z) {
    double r = 1 / (z * z);
    return (1.0 / 12 - r * (1.0 / 360 - r * (1.0 / 1260 - r / 1680))) / z;
  };
  double u = x + 1, v = u + h;
  return (u - 0.5) * std::log1p(h / u) + h * std::log(v) - h + series(v) - series(u);
}

// b choose a = b! / (a! (b - a)!) through the logarithms of the gammas and their signs, for where
// a factorial leaves the range of doubles although the coefficient need not. Of a and b - a, the
// one nearer zero gives the small factorial; b! over the other's is one quotient, which does not
// cancel when b is large.
// Far left of the origin b! / far! is carried over by the reflection x! (-x - 1)! = pi / sin(pi
// (x + 1)) to (-far - 1)! / (-b - 1)! of two large positive arguments, times the quotient of the
// sines, each reduced exactly by its period before pi multiplies it.
double binomlogs(double a, double b) {
  double near = std::fabs(a) <= std::fabs(b - a) ? a : b - a, far = b - near;
  int sb = 1, sn, sf = 1;
  double lnear = lgamma_r(near + 1, &sn);
  if (-far - 1 >= 30 && -b - 1 >= 30) {
    const double rb = std::fmod(b + 1, 2), rf = rb - std::fmod(near, 2);
    const double sines = std::sin(pi * rf) / std::sin(pi * rb);
    return sn * sines * std::exp(lnfactorialratio(-b - 1, near) - lnear);
  }
  double quotient = far >= 30 && b >= 30 ? lnfactorialratio(far, near)
                                         : lgamma_r(b + 1, &sb) - lgamma_r(far + 1, &sf);
  return sb * sn * sf * std::exp(quotient - lnear);
}

struct cx {
  double re, im;
};

cx operator+(cx a, cx b) { return {a.re + b.re, a.im + b.im}; }
cx operator-(cx a, cx b) { return {a.re - b.re, a.im - b.im}; }
cx operator*(cx a, cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
cx operator/(cx a, cx b) {
  double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
cx conj(cx a) { return {a.re, -a.im}; }
double norm(cx a) { return a.re * a.re + a.im * a.im; }

// The Stirling series of ln gamma beyond its leading terms, in powers of 1/W.
cx stirling(cx w) {
  static constexpr double c[7] = {1.0 / 12, -1.0 / 360, 1.0 / 1260, -1.0 / 1680, 1.0 / 1188, -691.0 / 360360, 1.0 / 156};
  if (norm(w) > 1e18) return {0, 0};
  cx inv = cx{1, 0} / w;
  cx inv2 = inv * inv;
  cx sum{c[6], 0};
  for (int k = 5; k >= 0; --k) sum = cx{c[k], 0} + inv2 * sum;
  return inv * sum;
}

// exp(t) as m 2^e with m near 1 where exp(t) itself would leave the normal range (e is 0
// elsewhere): t less e ln 2 in two parts, the first exact for any exponent of a double.
double scaledexp(double t, int* e) {
  *e = 0;
  if (std::fabs(t) < 700) return std::exp(t);
  constexpr double ln2high = 0x1.62e42feep-1, ln2low = 0x1.a39ef35793c76p-33;
  *e = static_cast<int>(std::floor(t / std::numbers::ln2));
  return std::exp(t - *e * ln2high - *e * ln2low);
}

// Gamma of s = x + iy with y >= 0 as out 2^e: shifted up by n to W = s + n where the Stirling
// series holds, then brought back down by the product R of (s + k) / W. The factors are formed
// and multiplied in a fixed order so that the result is the same on every thread. The scale
// keeps a gamma beyond the range of doubles, or below the normal range, to its full digits
// until the caller scales it back. Returns false when R vanishes.
bool gammaupper(cx s, cx* out, int* e) {
  double x = s.re, y = s.im;
  double target = std::clamp(14.142 - y, 0.1, 10.0);
  double n = target - x > 0 ? std::trunc(target - x) + 1 : 0;
  cx w{x + n, y};
  double argw = y + 1.0 == 1.0 ? (w.re < 0 ? pi : 0.0) : std::atan2(y, w.re);
  cx lnw{0.5 * std::log(norm(w)), argw};
  cx l = (s - cx{0.5, 0}) * lnw - w + cx{0.9189385332046728, 0} + stirling(w);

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
  *out = cx{m * std::cos(l.im), m * std::sin(l.im)} / r;
  return true;
}

}  // namespace

// A negative integer; every double far out is one.
bool factorialpole(double x) { return x < 0 && x == std::floor(x); }

double factor(double x) {
  aplerr = 0;
  if (x == 0 || x == 1) return 1;
  if (std::isnan(x)) return x;
  // From here on the products overflow (or vanish) whatever the fraction: the loops below would
  // only spin towards the same limit.
  if (x >= 172) return infinity;
  if (factorialpole(x)) {
    aplerr = 36;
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
  aplerr = 0;
  if (isinteger(a) && isinteger(b)) {
    if (a == b || a == 0) return 1;
    if (b < 0 && a < b) {
      countflops(6);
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
    aplerr = 40;
    return 0;
  }
  double top = factor(b);
  double lower = factor(a);
  bool pole = aplerr == 36;
  double rest = factor(b - a);
  pole = pole || aplerr == 36;
  // A pole in the denominator makes the coefficient vanish: b! itself is finite here.
  if (pole) {
    aplerr = 0;
    return 0;
  }
  double v = top / (lower * rest);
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
  if (reflected) countflops(6);
  return true;
}

void gammax(const double z[2], double out[2], int /*flag*/, double tolerance) {
  double re = z[0], im = z[1];
  aplerr = 0;
  out[0] = out[1] = 0;
  if (std::fabs(im) < tolerance) {
    out[0] = factor(re);
    return;
  }
  double u = re + 1, v = im;
  bool conjugated = v < 0;
  if (conjugated) v = -v;
  cx g;
  if (u < 0) {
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
    if (a + std::fabs(b) - 2 * pi * tolerance * e <= 0) {
      aplerr = 130;
      return;
    }
    double scale = 2 * pi * std::exp(-pi * v);
    double phase = pi * (u - 0.5);
    cx reflector = cx{scale * std::cos(phase), scale * std::sin(phase)} / cx{a, -b};
    cx mirrored;
    int exponent;
    if (!gammaupper(cx{1 - u, v}, &mirrored, &exponent)) {
      aplerr = 130;
      return;
    }
    // gamma(1 - w) is beyond the largest double far left of the axis, where gamma(w) is tiny or
    // subnormal: the quotient by its scaled value is scaled back.
    const double dividend[2] = {reflector.re, reflector.im}, divisor[2] = {mirrored.re, -mirrored.im};
    double q[2];
    complexquotient(dividend, divisor, q);
    g = {std::ldexp(q[0], -exponent), std::ldexp(q[1], -exponent)};
  } else {
    int exponent;
    if (!gammaupper(cx{u, v}, &g, &exponent)) {
      aplerr = 130;
      return;
    }
    g = {std::ldexp(g.re, exponent), std::ldexp(g.im, exponent)};
  }
  if (conjugated) g = conj(g);
  out[0] = g.re;
  out[1] = g.im;
  countflops(2);
}

void binomC(const double a[2], const double b[2], double out[2], double tolerance) {
  const double d[2] = {b[0] - a[0], b[1] - a[1]};
  const double bb[2] = {b[0], b[1]};
  double g1[2], g2[2], g3[2];
  gammax(d, g1, 1, tolerance);
  gammax(a, g2, 1, tolerance);
  cx p = cx{g1[0], g1[1]} * cx{g2[0], g2[1]};
  gammax(bb, g3, 1, tolerance);
  if (norm(p) == 0) {
    out[0] = out[1] = 0;
    return;
  }
  cx q = cx{g3[0], g3[1]} / p;
  out[0] = q.re;
  out[1] = q.im;
}
