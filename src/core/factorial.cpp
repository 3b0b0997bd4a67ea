#include "core/factorial.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/flops.h"
#include "core/products.h"
#include "core/twofold.h"


namespace {

constexpr double pi = std::numbers::pi;
constexpr double infinity = std::numeric_limits<double>::infinity();

bool isinteger(double v) { return std::isfinite(v) && v == std::trunc(v); }

double binomlogs(double a, double b);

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
cx stirlingseries(cx w) {
  static constexpr double c[7] = {1.0 / 12, -1.0 / 360, 1.0 / 1260, -1.0 / 1680, 1.0 / 1188, -691.0 / 360360, 1.0 / 156};
  cx inv = cx{1, 0} / w;
  cx inv2 = inv * inv;
  cx sum{c[6], 0};
  for (int k = 5; k >= 0; --k) sum = cx{c[k], 0} + inv2 * sum;
  return inv * sum;
}
// The same as the formula has it, omitted far out.
cx stirling(cx w) { return norm(w) > 1e18 ? cx{0, 0} : stirlingseries(w); }

// The Stirling series at v = u + h less that at u. Where h is small beside u (below 2^-8 of it) the
// two cancel, and each term's difference c (1 / v^m - 1 / u^m) is formed as c (q - p) (q^(m-1) +
// q^(m-2) p + ... + p^(m-1)) for p = 1 / u, q = 1 / v, q - p = -h p q, which keeps the digits of a
// small part.
cx stirlingdifference(cx u, cx v, cx h) {
  if (std::fmax(std::fabs(h.re), std::fabs(h.im)) >= 0x1p-8 * std::fmax(std::fabs(u.re), std::fabs(u.im)))
    return stirlingseries(v) - stirlingseries(u);
  static constexpr double c[7] = {1.0 / 12, -1.0 / 360, 1.0 / 1260, -1.0 / 1680, 1.0 / 1188, -691.0 / 360360, 1.0 / 156};
  const cx p = cx{1, 0} / u, q = cx{1, 0} / v, pq = p * q, p2 = p * p, q2 = q * q;
  // sums[k] = q^(2k) + q^(2k-1) p + ... + p^(2k), by sums[k + 1] = p^(2k+2) + q^(2k+2) + p q sums[k].
  cx sum{c[0], 0}, t{1, 0}, pm{1, 0}, qm{1, 0};
  for (int k = 1; k < 7; ++k) {
    pm = pm * p2, qm = qm * q2;
    t = pm + qm + pq * t;
    sum = sum + cx{c[k], 0} * t;
  }
  return (cx{0, 0} - h * pq) * sum;
}

// Where the Stirling series holds as it stands, to the last bit: |x| of 30 or more (its larger
// part) and the angle of x within 3 pi / 4 of the positive axis; no shift and no reflection is
// made there.
bool stirlingholds(cx x) {
  return std::fmax(std::fabs(x.re), std::fabs(x.im)) >= 30 && x.re >= -std::fabs(x.im);
}

// exp(t) as m 2^e with m near 1 where exp(t) itself would leave the normal range (e is 0
// elsewhere): t less e ln 2 in two parts, the first exact for every exponent below 2^21. The
// exponent is a whole double, for further out it passes every integer type; there (t infinite
// too) no factor of the caller's brings the result back into range, and 1 times the infinite
// scale of t's sign gives it the zero or the infinities of its parts' signs. A NaN is exp's own.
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

// x 2^e for a whole e of any size: beyond the range of every product of two doubles the result
// is the zero or the infinity of x's sign, which the bounded exponent still gives.
double scaled(double x, double e) {
  return std::ldexp(x, e > 4400 ? 4400 : e < -4400 ? -4400 : static_cast<int>(e));
}

// a 2^ea + b 2^eb, formed at the larger scale, the term at the smaller one scaled to it first (to
// nothing where it is negligible), so that two terms beyond the range of doubles whose total is not
// give no infinity less another; a 0 at the larger scale leaves the other term its digits.
double scaledsum(double a, double ea, double b, double eb) {
  if (ea < eb) std::swap(a, b), std::swap(ea, eb);
  if (a == 0) return scaled(b, eb);
  return scaled(ea == eb ? a + b : a + scaled(b, eb - ea), ea);  // infinite scales are equal
}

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

}  // namespace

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
  if (reflected) countflops(6);
  return true;
}

namespace {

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

// z! = m 2^e by gammax's rules (on the real axis within the tolerance), its operations counted
// as gammax counts them; false at a pole of either kind, with the code in aplerr.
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
  countflops(2);
  return true;
}

}  // namespace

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
  countflops(2);
}

namespace {

using twocx = twofoldcomplex;

twocx widened(const double z[2]) { return {{z[0], 0}, {z[1], 0}}; }
twocx constant(double v) { return {{v, 0}, {0, 0}}; }
cx rounded(twocx z) { return {z.re.hi + z.re.lo, z.im.hi + z.im.lo}; }

// a / b, both scaled first by the power of two that brings b near 1, so that its squared modulus
// stays in range (a NaN or an infinite b left as it is).
TWOFOLDSTEP twocx operator/(twocx a, twocx b) {
  const double larger = std::max(std::fabs(b.re.hi), std::fabs(b.im.hi));
  const double by = std::isnormal(larger) ? std::ldexp(1.0, -std::ilogb(larger)) : 1;
  a = {{a.re.hi * by, a.re.lo * by}, {a.im.hi * by, a.im.lo * by}};
  b = {{b.re.hi * by, b.re.lo * by}, {b.im.hi * by, b.im.lo * by}};
  const twofold n = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / n, (a.im * b.re - a.re * b.im) / n};
}

// The Stirling series to twelve terms, for |W| of 7 or more: within 2e-17 of the rest of ln
// gamma where |arg W| is at most pi / 4, and where |W| is 10 or more within pi / 2 of it.
cx longstirling(cx w) {
  static constexpr double c[12] = {1.0 / 12, -1.0 / 360, 1.0 / 1260, -1.0 / 1680, 1.0 / 1188, -691.0 / 360360,
                                   1.0 / 156, -3617.0 / 122400, 43867.0 / 244188, -174611.0 / 125400,
                                   77683.0 / 5796, -236364091.0 / 1506960};
  cx inv = cx{1, 0} / w;
  cx inv2 = inv * inv;
  cx sum{c[11], 0};
  for (int k = 10; k >= 0; --k) sum = cx{c[k], 0} + inv2 * sum;
  return inv * sum;
}

// The same less its first term 1 / (12 W), for |W| of 16 or more.
cx stirlingrest(cx w) {
  static constexpr double c[11] = {-1.0 / 360, 1.0 / 1260, -1.0 / 1680, 1.0 / 1188, -691.0 / 360360, 1.0 / 156,
                                   -3617.0 / 122400, 43867.0 / 244188, -174611.0 / 125400, 77683.0 / 5796,
                                   -236364091.0 / 1506960};
  cx inv = cx{1, 0} / w;
  cx inv2 = inv * inv;
  cx sum{c[10], 0};
  for (int k = 9; k >= 0; --k) sum = cx{c[k], 0} + inv2 * sum;
  return inv * inv2 * sum;
}

// ln gamma(s) for Re s from about -30 on: shifted up by n to W = s + n where the Stirling series
// holds to the last bit, less the logarithm of the product s (s + 1) ... (s + n - 1), whose
// factors are exact; every term that is large beside the result carried in two doubles. Any
// branch serves, as only its exponential is taken: the product's quarter turns are taken off
// quarters; false at a pole. Fine, shifted to Re W of 16 or more, with the series' first term
// 1 / (12 W) in two doubles, so that the angle keeps the digits a double would round to about
// 2^-60 of the series' size.
template <bool fine = false>
TWOFOLDSTEP bool lngammashifted(twocx s, twocx& l, int& quarters) {
  const double y = std::fabs(s.im.hi), target = fine ? 16 : y < 10 ? 7 : std::max(14.2 - y, 0.1);
  const double n = target - s.re.hi > 0 ? std::trunc(target - s.re.hi) + 1 : 0;
  twocx product = constant(1);
  if (s.im.hi == 0) {  // the real axis: real factors
    for (double k = 0; k < n; ++k) product.re = product.re * (s.re + twofold{k, 0});
  } else {
    for (double k = 0; k < n; ++k) product = product * twocx{s.re + twofold{k, 0}, s.im};
  }
  if (product.re.hi == 0 && product.im.hi == 0) return false;
  const twocx w{s.re + twofold{n, 0}, s.im};
  constexpr twofold halfln2pi{0x1.d67f1c864beb5p-1, -0x1.65b5a1b7ff5dfp-55};
  if constexpr (fine) {
    const cx rest = stirlingrest(rounded(w));
    l = (w - constant(0.5)) * logarithm(w) - w + constant(1) / (constant(12) * w) +
        twocx{halfln2pi + twofold{rest.re, 0}, {rest.im, 0}};
  } else {
    const cx series = longstirling(rounded(w));
    l = (w - constant(0.5)) * logarithm(w) - w + twocx{halfln2pi + twofold{series.re, 0}, {series.im, 0}};
  }
  if (n > 0) {
    int k = 0;
    l = l - logarithm(product, k);
    quarters -= k;
  }
  return true;
}

// pi times s reduced exactly by the period 2: s less its nearest half, r, is exact, and pi r, of
// magnitude at most pi / 4, is returned with the half's quadrant, by which the sine and cosine of
// pi r are placed (placedbyhalves), so that a whole or half s (every s far out) gives exact zeros.
TWOFOLDSTEP twofold reducedbyhalves(twofold s, int& quadrant) {
  const twofold x = twosum(std::fmod(s.hi, 2), s.lo);
  const double half = std::nearbyint(2 * x.hi), turn = std::fmod(half, 4.0);
  quadrant = static_cast<int>(turn < 0 ? turn + 4 : turn);
  return twofoldconstants::pi * fastsum(x.hi - 0.5 * half, x.lo);
}
template <class T>
TWOFOLDSTEP void placedbyhalves(int quadrant, T sr, T cr, T& sine, T& cosine) {
  switch (quadrant) {
    case 0: sine = sr, cosine = cr; break;
    case 1: sine = cr, cosine = -sr; break;
    case 2: sine = -sr, cosine = -cr; break;
    default: sine = -cr, cosine = sr; break;
  }
}
// sin (pi s) and cos (pi s), from the reduced angle's as first-order terms.
TWOFOLDSTEP void sincospi(twofold s, double& sine, double& cosine) {
  int quadrant;
  const twofold angle = reducedbyhalves(s, quadrant);
  const double sr = std::sin(angle.hi) + std::cos(angle.hi) * angle.lo;
  const double cr = std::cos(angle.hi) - std::sin(angle.hi) * angle.lo;
  placedbyhalves(quadrant, sr, cr, sine, cosine);
}

// sin r and cos r in two doubles for |r| at most pi / 4: their Taylor series nested, r (1 - r^2 /
// (2 3) (1 - r^2 / (4 5) (...))) and 1 - r^2 / (1 2) (1 - r^2 / (3 4) (...)), to the terms in r^31
// and r^30, below 2^-110 of each there.
TWOFOLDSTEP void twofoldsincos(twofold r, twofold& sine, twofold& cosine) {
  const twofold one{1, 0}, r2 = r * r;
  twofold s = one, c = one;
  for (int j = 15; j >= 1; --j) {
    s = one - r2 * s / twofold{2.0 * j * (2 * j + 1), 0};
    c = one - r2 * c / twofold{(2.0 * j - 1) * (2 * j), 0};
  }
  sine = r * s, cosine = c;
}
// sin (pi s) and cos (pi s) in two doubles.
TWOFOLDSTEP void twofoldsincospi(twofold s, twofold& sine, twofold& cosine) {
  int quadrant;
  twofold sr, cr;
  twofoldsincos(reducedbyhalves(s, quadrant), sr, cr);
  placedbyhalves(quadrant, sr, cr, sine, cosine);
}
// e^r - 1 in two doubles for |r| at most ln 2 / 2: its Taylor series nested, r (1 + r / 2 (1 + r /
// 3 (...))), to the term in r^22, below 2^-110 of it there.
TWOFOLDSTEP twofold expminusone(twofold r) {
  const twofold one{1, 0};
  twofold t = one;
  for (int j = 22; j >= 2; --j) t = one + r * t / twofold{static_cast<double>(j), 0};
  return r * t;
}
// e^x in two doubles for |x| below 700: e^r 2^k for x = r + k ln 2.
TWOFOLDSTEP twofold twofoldexp(twofold x) {
  namespace k = twofoldconstants;
  const double n = std::nearbyint(x.hi / k::ln2.hi);
  const twofold e = twofold{1, 0} + expminusone(x - twoproduct(n, k::ln2.hi) - twofold{n * k::ln2.lo, 0});
  return {std::ldexp(e.hi, static_cast<int>(n)), std::ldexp(e.lo, static_cast<int>(n))};
}
// sinh q and cosh q in two doubles for |q| below 700: from e^q and e^-q, and below ln 2 / 2 from
// e^q - 1 and e^-q - 1, whose difference does not cancel where that of the exponentials would.
TWOFOLDSTEP void twofoldsinhcosh(twofold q, twofold& sh, twofold& ch) {
  const twofold one{1, 0}, half{0.5, 0};
  if (std::fabs(q.hi) < 0.34) {
    const twofold p = expminusone(q), m = expminusone(-q);
    sh = half * (p - m), ch = one + half * (p + m);
    return;
  }
  const twofold e = twofoldexp(q), inverse = one / e;
  sh = half * (e - inverse), ch = half * (e + inverse);
}

// ln (pi / sin (pi s)) + pi |Im s|, the real part of s reduced exactly by the period 2 first: sin
// (pi s) = (e^(pi |y|) / 2) (sin (pi x) (1 + E) + i sign(y) cos (pi x) (1 - E)) with E = e^(-2 pi
// |y|), which neither overflows nor cancels; the term pi |y| is left to the caller; off the real
// axis the sine and cosine of pi x and E each in two doubles, so that a part of the logarithm far
// below the other (a coefficient's small part) keeps its digits; the quarter turns of sin (pi s)
// are taken off quarters.
TWOFOLDSTEP twocx lnreflectorrest(twocx s, int& quarters) {
  namespace k = twofoldconstants;
  twofold sine, cosine;
  if (s.im.hi == 0) {  // one part, which the sine's first-order terms keep
    double sr, cr;
    sincospi(s.re, sr, cr);
    sine = {sr, 0}, cosine = {cr, 0};
  } else {
    twofoldsincospi(s.re, sine, cosine);
  }
  // E - 1 in two doubles; beyond 700 E is far below every digit they keep beside 1.
  const twofold one{1, 0}, y = twice(k::pi * (s.im.hi < 0 ? -s.im : s.im));
  const twofold em = y.hi < 0.34 ? expminusone(-y) : y.hi < 700 ? twofoldexp(-y) - one : -one;
  const twocx q{sine * (twofold{2, 0} + em), (s.im.hi < 0 ? -cosine : cosine) * -em};
  constexpr twofold lnpi{0x1.250d048e7a1bdp+0, 0x1.7abf2ad8d5088p-57};
  int turns = 0;
  const twocx l = twocx{lnpi + k::ln2, {0, 0}} - logarithm(q, turns);
  quarters -= turns;
  return l;
}
TWOFOLDSTEP twofold magnitudeof(twofold y) { return y.hi < 0 ? -y : y; }

// s + 1 as lnreflectorrest reads it: its real part reduced by the period 2 before the 1 is added,
// so that a part far below a large real part (b - a for a tiny a beside a large b) keeps its
// digits, which s.re + 1 would round to those of 1.
TWOFOLDSTEP twocx reflectornext(twocx s) {
  return {twosum(std::fmod(s.re.hi, 2), 1) + twofold{s.re.lo, 0}, s.im};
}

// ln (sin (pi (s - a)) / sin (pi s)) for a real a below 1/2, the difference of the reflectors of
// s - a and s: ln (1 + w) for w = -2 sin^2 (pi a / 2) - sin (pi a) cot (pi s), whose parts keep the
// digits of a small a, which the difference of the two logarithms would cancel away. cot (pi s)
// for s = x + iy is (sin cos (pi x) / ch^2 - i th) / (sin^2 (pi x) / ch^2 + th^2), ch = cosh (pi y),
// th = tanh (pi y). False where w is not small, its angle then near a quarter turn, which the
// reflectors' own logarithms keep apart exactly, or where s is a pole.
TWOFOLDSTEP bool lnreflectorratio(twocx s, double a, cx& l) {
  namespace k = twofoldconstants;
  double sine, cosine;
  sincospi(s.re, sine, cosine);
  const double y = k::pi.hi * (s.im.hi + s.im.lo), ch = std::cosh(y), th = std::tanh(y), sc = sine / ch;
  const double den = sc * sc + th * th;
  if (den == 0) return false;
  const cx cot{sc * (cosine / ch) / den, -th / den};
  const double half = std::sin(0.5 * k::pi.hi * a), whole = std::sin(k::pi.hi * a);
  const cx w{-2 * half * half - whole * cot.re, -whole * cot.im};
  if (!(std::fabs(w.re) + std::fabs(w.im) < 0.5)) return false;
  l = {0.5 * std::log1p(2 * w.re + (w.re * w.re + w.im * w.im)), std::atan2(w.im, 1 + w.re)};
  return true;
}

// sin (pi (s - h)) / sin (pi s) = cos (pi h) - sin (pi h) cot (pi s) as r 2^e, for s = x + iy and a
// complex h whose imaginary part is below 64. With S = sinh (pi y) and T = sin (pi x) it is
// (cos (pi h) S^2 + T sin (pi (x - h)) + i S cosh (pi y) sin (pi h)) / (S^2 + T^2), each part of
// the numerator a sum of three terms, every sine, cosine and product carried in two doubles, so
// that a part far below the other (an angle near a quarter turn), which the terms' sum cancels,
// keeps its digits, which the difference of the two sines' logarithms would lose to the rounding
// of its angle; where the whole numerator cancels to below 2^-40 of its terms (s - h near a pole
// of the factorial, or h beside s in both parts), false, and the logarithms, which keep each sine
// apart, stand. The sines and cosines of pi x, pi (x - h) and pi Re h are of arguments reduced
// exactly (twofoldsincospi). Where S reaches 1 the terms are divided by S^2, 1 / S and coth (pi y)
// from e^(-pi |y|), so that a small term keeps its digits far from the axis too; below it by the
// larger of S and |T| as a power of two. False at a pole of sin (pi s) too.
FMACLONES bool sineratio(twocx s, twocx h, twocx& r, double& e) {
  namespace k = twofoldconstants;
  const twofold one{1, 0};
  twofold sinx, cosx, sinp, cosp, sind, cosd, shq, chq;
  twofoldsincospi(s.re, sinx, cosx);
  twofoldsincospi(h.re, sinp, cosp);
  twofoldsincospi(s.re - h.re, sind, cosd);
  twofoldsinhcosh(k::pi * h.im, shq, chq);
  const twocx cosh{cosp * chq, -(sinp * shq)}, sinh{sinp * chq, cosp * shq}, sinxh{sind * chq, -(cosd * shq)};
  const twofold y = k::pi * magnitudeof(s.im);
  const bool below = s.im.hi < 0;
  // The numerator's terms: cos (pi h) times a, sin (pi (x - h)) times b, i sin (pi h) times c.
  twofold a, b, c, d;
  e = 0;
  if (y.hi < 0.8813735870195430) {  // asinh 1
    twofold sy, cy;
    twofoldsinhcosh(y, sy, cy);
    if (below) sy = -sy;
    const double m = std::fmax(std::fabs(sy.hi), std::fabs(sinx.hi));
    if (m == 0) return false;
    const int scale = std::ilogb(m);
    const twofold s1{std::ldexp(sy.hi, -scale), std::ldexp(sy.lo, -scale)};
    const twofold t1{std::ldexp(sinx.hi, -scale), std::ldexp(sinx.lo, -scale)};
    a = s1 * sy, b = t1, c = s1 * cy, d = s1 * s1 + t1 * t1;
    e = -scale;
  } else {
    // Beyond 700 e^-y is far below every digit the parts keep beside the terms of 1.
    const twofold ey = y.hi < 700 ? twofoldexp(-y) : twofold{0, 0}, e2 = ey * ey, t = twice(ey) / (one - e2);
    a = one, b = sinx * t * t, c = (one + e2) / (one - e2), d = one + sinx * b;
    if (below) c = -c;
  }
  const twocx terms[3] = {{a * cosh.re, a * cosh.im}, {b * sinxh.re, b * sinxh.im}, {-(c * sinh.im), c * sinh.re}};
  const twocx n = terms[0] + terms[1] + terms[2];
  double sums[2] = {};
  for (const twocx& t : terms) sums[0] += std::fabs(t.re.hi), sums[1] += std::fabs(t.im.hi);
  if (std::fmax(sums[0], sums[1]) > 0x1p40 * std::fmax(std::fabs(n.re.hi), std::fabs(n.im.hi))) return false;
  r = {n.re / d, n.im / d};
  return true;
}

// ln (pi / sin (pi s)), its quarter turns added to quarters.
TWOFOLDSTEP twocx lnreflector(twocx s, int& quarters) {
  twocx r = lnreflectorrest(s, quarters);
  r.re = r.re - twofoldconstants::pi * magnitudeof(s.im);
  return r;
}

// ln gamma(s) anywhere but at a pole, less its quarter turns, which are added to quarters: far
// left of the origin by the reflection gamma(s) gamma(1 - s) = pi / sin(pi s). Fine, the shifted
// one to the finer digits (lngammashifted).
template <bool fine = false>
TWOFOLDSTEP bool lngamma(twocx s, twocx& l, int& quarters) {
  if (s.re.hi >= -20) return lngammashifted<fine>(s, l, quarters);
  int mirrored = 0;
  if (!lngammashifted<fine>(constant(1) - s, l, mirrored)) return false;
  l = lnreflector(s, quarters) - l;
  quarters -= mirrored;
  return true;
}

// (u - 1/2) ln (1 + h / u), carried in two doubles: from 1 + h / u itself where h is not small
// beside u. Below about 2^-20 of it, where 1 + h / u would keep too few of the quotient's digits,
// ln (1 + h / u) is 2 atanh t for t = h / (2u + h), whose series beyond t^3 / 3 is below 2^-80 of
// t, and (u - 1/2) 2t is h (1 - g) with g = (1 + h) / (2u + h) = 1 / (2u + h) + t: no product of
// u with a quotient by u, whose parts far below the others would cancel, or vanish where u's
// squared modulus leaves the range.
TWOFOLDSTEP twocx leadingratio(twocx u, twocx h) {
  if (std::fmax(std::fabs(h.re.hi), std::fabs(h.im.hi)) >= 0x1p-21 * std::fmax(std::fabs(u.re.hi), std::fabs(u.im.hi)))
    return (u - constant(0.5)) * logarithm(constant(1) + h / u);
  const twocx r = constant(0.5) / (u + constant(0.5) * h), t = h * r;  // u + u may overflow
  const twocx lead = h * (constant(1) - r - t);
  const cx small = rounded(t), rest = rounded(lead) * small * small;
  return lead + twocx{{rest.re / 3, 0}, {rest.im / 3, 0}};
}

// ln ((x + h)! / x!) where the Stirling series of both holds (ratioholds): the difference of the
// leading terms written so that it does not cancel when h is small beside x, (u - 1/2) ln (1 +
// h / u) + h ln v - h for u = x + 1 and v = u + h (leadingratio).
TWOFOLDSTEP twocx lnfactorialratio(twocx x, twocx h) {
  const twocx u = x + constant(1), v = u + h;
  const cx rest = stirlingdifference(rounded(u), rounded(v), rounded(h));
  return leadingratio(u, h) + h * logarithm(v) - h + twocx{{rest.re, 0}, {rest.im, 0}};
}

// ln ((x + h)! / x!) for an h small beside 1 and an x of ordinary size, neither at a pole: shifted
// up by n to where the Stirling series holds, the quotient there by lnfactorialratio, less the
// logarithms of the n factors' quotients (x + h + j) / (x + j) = 1 + h / (x + j), each near 0, so
// that the difference keeps the digits of h, which the two log-gammas' own roundings would take.
FMACLONES twocx lnshiftedratio(twocx x, twocx h) {
  const double n = std::fmax(0, std::ceil(32 - x.re.hi));
  twocx l = lnfactorialratio(x + constant(n), h);
  for (double j = 1; j <= n; ++j) l = l - logarithm(constant(1) + h / (x + constant(j)));
  return l;
}

// m e^(i angle) i^quarters times factor, scaled by 2^e, for an angle of at most pi: the angle's
// cosine and sine and each part of their product with the factor in two doubles, so that a part
// the product cancels (a coefficient near a quarter turn) keeps its digits.
FMACLONES void turnedproduct(double m, double e, twofold angle, int quarters, const twocx& factor, double out[2]) {
  constexpr twofold halfpi = twofoldconstants::halfpi;
  const double q = std::nearbyint(angle.hi / halfpi.hi);
  twofold sine, cosine;
  twofoldsincos(angle - twoproduct(q, halfpi.hi) - twofold{q * halfpi.lo, 0}, sine, cosine);
  twocx p = factor * twocx{cosine, sine};
  switch ((quarters + static_cast<int>(q)) & 3) {
    case 1: p = {-p.im, p.re}; break;
    case 2: p = {-p.re, -p.im}; break;
    case 3: p = {p.im, -p.re}; break;
    default: break;
  }
  out[0] = scaled(m * (p.re.hi + p.re.lo), e), out[1] = scaled(m * (p.im.hi + p.im.lo), e);
}

// e^l i^quarters, l carried in two doubles, times factor 2^factorscale where one is given: the
// exponential of the first part scaled by a power of two, the second part and the angle reduced by
// 2 pi applied as first-order terms (in two doubles beside a factor, turnedproduct), then the
// quarter turns, exactly. With an angle scale s, l's imaginary part is 2^s times an angle below
// 2^-30, whose cosine is 1 and whose sine is the angle itself, scaled back in the product alone, so
// that an angle below the normal range keeps its digits. Each part is scaled by its own power of
// two, and a factor's products added at the larger of their two (scaledsum), so that none leaves
// the range where the result does not.
TWOFOLDSTEP void exponential(twocx l, int quarters, double out[2], int anglescale = 0, const twocx* factor = nullptr,
                             double factorscale = 0) {
  constexpr twofold twopi = twofoldconstants::twopi;
  double e;
  double m = scaledexp(l.re.hi, &e);
  // Beyond every scale m is 1 and the second part, itself far from small, is no first-order term.
  if (std::isfinite(e)) m *= 1 + l.re.lo;
  if (factor) {
    int k;
    m = std::frexp(m, &k), e += k;
  }
  double re, im, ere = e, eim = e;
  if (anglescale != 0) {
    re = m, im = m * (l.im.hi + l.im.lo), eim = e - anglescale;
  } else {
    const double turns = std::nearbyint(l.im.hi / twopi.hi);
    const twofold angle = l.im - twoproduct(turns, twopi.hi) - twofold{turns * twopi.lo, 0};
    if (factor) return turnedproduct(m, e + factorscale, angle, quarters, *factor, out);
    const double c = std::cos(angle.hi), sn = std::sin(angle.hi);
    re = m * (c - sn * angle.lo), im = m * (sn + c * angle.lo);
  }
  switch (quarters & 3) {
    case 1: std::swap(re, im), std::swap(ere, eim), re = -re; break;
    case 2: re = -re, im = -im; break;
    case 3: std::swap(re, im), std::swap(ere, eim), im = -im; break;
    default: break;
  }
  if (!factor) {
    out[0] = scaled(re, ere), out[1] = scaled(im, eim);
    return;
  }
  const cx f = rounded(*factor);
  ere += factorscale, eim += factorscale;
  out[0] = scaledsum(f.re * re, ere, -f.im * im, eim);
  out[1] = scaledsum(f.re * im, eim, f.im * re, ere);
}

// ln ((x + h)! / x!) is one quotient of the two Stirling series (lnfactorialratio) where the series
// holds at x and at x + h and their angles differ by less than pi, so that the logarithm of the
// quotient is the difference of their logarithms, and not another branch of it.
bool ratioholds(twocx x, twocx xh) {
  const cx p = rounded(x), q = rounded(xh);
  return stirlingholds(p) && stirlingholds(q) && ((p.re >= 0 && q.re >= 0) || ((p.im >= 0) == (q.im >= 0)));
}

// The factorials of b choose a = b! / (a! (b - a)!), b - a exact in two doubles. Of a and b - a,
// the one nearer zero, near, gives the small factorial; where the other one, far, and b lie far
// from the origin on one side, b! / far! is one quotient of their Stirling series (`right`; far
// left of the origin reflected to the right, `left`), so that its digits do not cancel. Where
// instead b is small and a and b - a lie far out on opposite sides (`cross`), the one on the left,
// D, is reflected: 1 / D! = (-D - 1)! sin (pi (D + 1)) / pi, and (-D - 1)! / A! is the quotient, A
// being the other one.
struct binomialterms {
  twocx b, near, far;
  bool right, left, cross, farright, nearisa;
};

binomialterms terms(const double a[2], const double b[2]) {
  const twocx ta = widened(a), td{twosum(b[0], -a[0]), twosum(b[1], -a[1])};
  // The squared moduli where both are normal doubles; their roots only beyond.
  const double na = a[0] * a[0] + a[1] * a[1], nd = td.re.hi * td.re.hi + td.im.hi * td.im.hi;
  const bool nearleft = na <= DBL_MAX && nd <= DBL_MAX && na >= DBL_MIN && nd >= DBL_MIN
                            ? na <= nd
                            : std::hypot(a[0], a[1]) <= std::hypot(td.re.hi, td.im.hi);
  binomialterms t{widened(b), nearleft ? ta : td, nearleft ? td : ta, false, false, false, false, nearleft};
  const twocx one = constant(1), minusone = constant(-1);
  auto negated = [](twocx z) { return twocx{-z.re, -z.im}; };
  // Every quotient needs an operand of 29 or more beside b or far: most arguments have none.
  const double reach = std::fmax(std::fmax(std::fabs(b[0]), std::fabs(b[1])),
                                 std::fmax(std::fabs(t.far.re.hi), std::fabs(t.far.im.hi)));
  if (reach < 29) return t;
  auto crossing = [&] {
    t.farright = ratioholds(negated(t.near) + minusone, t.far);
    t.cross = t.farright || ratioholds(negated(t.far) + minusone, t.near);
  };
  // A near far out beside a b far smaller: the quotient b! / far! has a step, near, as large as
  // far itself, and its logarithm and near!'s cancel, each within about 2e-20 of their size
  // (beyond 2^12 the coefficient's last bits); crossed, the quotient's step is b + 1.
  const double nearsize = std::fmax(std::fabs(t.near.re.hi), std::fabs(t.near.im.hi));
  const double bsize = std::fmax(std::fabs(b[0]), std::fabs(b[1]));
  if (nearsize >= 0x1p12 && bsize < 0x1p-4 * nearsize && bsize < 0x1p20) {
    crossing();
    if (t.cross) return t;
  }
  t.right = ratioholds(t.far, t.b);
  t.left = !t.right && ratioholds(negated(t.b) - one, negated(t.far) - one);
  if (!t.right && !t.left) crossing();
  return t;
}

// ln (a + 1)! of the last lower index a on this thread, kept with its quarter turns for the next
// coefficient, as the real factorial is (lowerfactorial); false at a pole.
struct keptlngamma {
  uint64_t re, im;  // a's bits, never a NaN's, which is never kept
  bool found;
  twocx l;
  int quarters;
};
thread_local constinit keptlngamma lastlngamma{std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN()), 0,
                                              false, {}, 0};
TWOFOLDSTEP bool lowerlngamma(twocx a, twocx& l, int& quarters) {
  keptlngamma& k = lastlngamma;
  const uint64_t re = std::bit_cast<uint64_t>(a.re.hi), im = std::bit_cast<uint64_t>(a.im.hi);
  const bool keeps = !std::isnan(a.re.hi) && !std::isnan(a.im.hi);
  if (keeps && re == k.re && im == k.im) {
    l = k.l, quarters = k.quarters;
    return k.found;
  }
  quarters = 0;
  const bool found = lngamma(a + constant(1), l, quarters);
  if (keeps) k = {re, im, found, l, quarters};
  return found;
}

// b choose a from the logarithms of the factorials, for finite a and b where none of the three
// has a pole: a sum of up to three log-gammas, each added or taken away, a quotient of two
// Stirling series, and the reflectors' logarithms, whose terms pi |Im| are taken apart first (far
// from the real axis they are far larger than the rest, which their difference would otherwise
// round away). Each is formed in one place, so that the two builds of the function hold one copy.
FMACLONES void binomialbylogs(const binomialterms& t, double out[2]) {
  out[0] = out[1] = 0;
  const twocx one = constant(1), b1 = t.b + one;
  auto negated = [](twocx z) { return twocx{-z.re, -z.im}; };
  twocx gammas[3], x{}, h{}, reflected[2];
  // lower: which of the gammas is the lower index's, taken from the one kept (lowerlngamma); fine:
  // which is taken to the finer digits instead (lngamma<true>), apart from the one kept.
  int taken[3] = {}, count = 0, quotient = 0, reflections = 0, reflectorsign = 1, lower = -1, fine = -1;
  bool sined = false;  // the sines' ratio of the left reflection, as sineratio gives it
  twocx sines{};
  double sinesscale = 0;
  // The quarter turns of the terms' logarithms are kept apart, as an integer, with their signs.
  twocx l = constant(0);
  int quarters = 0;
  if (t.cross) {
    // b! (-D - 1)! sin (pi (D + 1)) / (pi A!), the quotient's x being -D - 1 and its h b + 1.
    const twocx d = t.farright ? t.near : t.far;
    gammas[count++] = b1;
    x = negated(d) - one, h = b1, quotient = -1;
    reflected[reflections++] = reflectornext(d), reflectorsign = -1;
  } else if (t.right) {
    if (t.nearisa) lower = count;
    taken[count] = 1, gammas[count++] = t.near + one;
    x = t.far, h = t.near, quotient = 1;
  } else if (t.left) {
    // b! / far! = (sin(pi (far + 1)) / sin(pi (b + 1))) (-far - 1)! / (-b - 1)!.
    if (t.nearisa) lower = count;
    taken[count] = 1, gammas[count++] = t.near + one;
    x = negated(b1), h = t.near, quotient = 1;
    // Off the axis, where the rest's angle, about a Im b / Re b and Im a ln |b|, is within the
    // reach of two doubles (a of ordinary size, or small beside b), the two sines' ratio, each part
    // right (sineratio), multiplies the exponential of the rest, each part of their product in two
    // doubles. Else their logarithms join the rest.
    const double nearsize = std::fmax(std::fabs(t.near.re.hi), std::fabs(t.near.im.hi));
    sined = t.nearisa && b1.im.hi != 0 && std::fabs(t.near.im.hi) < 64 &&
            (std::fabs(t.near.re.hi * b1.im.hi) < 0.25 * std::fabs(b1.re.hi) ||
             (nearsize < 64 && nearsize < 0.25 * std::fmax(std::fabs(b1.re.hi), std::fabs(b1.im.hi)))) &&
            sineratio(b1, t.near, sines, sinesscale);
    // Beside the ratio the lower index's angle is the coefficient's: its log-gamma to the finer digits.
    if (sined && t.near.im.hi != 0) fine = lower, lower = -1;
    if (!sined) {
      reflected[reflections++] = b1, reflected[reflections++] = reflectornext(t.far);
      cx ratio;
      if (t.nearisa && t.near.im.hi == 0 && std::fabs(t.near.re.hi) < 0.5 && lnreflectorratio(b1, t.near.re.hi, ratio))
        reflections = 0, l = {{ratio.re, 0}, {ratio.im, 0}};
    }
  } else if ((b1.im.hi != 0 || t.near.im.hi != 0) &&
             std::fmax(std::fabs(t.near.re.hi), std::fabs(t.near.im.hi)) < 0x1p-5 &&
             std::fmax(std::fabs(t.far.re.hi), std::fabs(t.far.im.hi)) < 64) {
    // A tiny near beside a far of ordinary size off the real axis: b! / far! and near! are each the
    // quotient of two factorials a small step apart, whose digits the three log-gammas would lose
    // to a part far below the other (on the axis the coefficient has one part, which they keep).
    l = lnshiftedratio(t.far, t.near) - lnshiftedratio(constant(0), t.near);
  } else {
    gammas[count++] = b1;
    lower = t.nearisa ? 1 : 2;
    taken[count] = 1, gammas[count++] = t.near + one;
    taken[count] = 1, gammas[count++] = t.far + one;
  }
  if (reflections > 0) {
    twofold y{0, 0};
    for (int k = 0; k < reflections; ++k) {
      int turns = 0;
      const twocx rest = lnreflectorrest(reflected[k], turns);
      const twofold size = magnitudeof(reflected[k].im);
      l = k == 0 ? rest : l - rest;
      y = k == 0 ? size : y - size;
      quarters += k == 0 ? turns : -turns;
    }
    l.re = l.re - twofoldconstants::pi * y;
    if (reflectorsign < 0) l = negated(l), quarters = -quarters;
  }
  // The log-gammas added to l, or taken from it; all to the finer digits where finer is set.
  auto addgammas = [&](bool finer) __attribute__((always_inline)) {
    for (int k = 0; k < count; ++k) {
      twocx g{};
      int turns = 0;
      const bool found = finer || k == fine ? lngamma<true>(gammas[k], g, turns)
                         : k == lower       ? lowerlngamma(t.nearisa ? t.near : t.far, g, turns)
                                            : lngamma(gammas[k], g, turns);
      if (!found) return false;
      l = taken[k] ? l - g : l + g;
      quarters += taken[k] ? -turns : turns;
    }
    return true;
  };
  if (!addgammas(false)) return;
  int anglescale = 0;
  if (quotient != 0) {
    // Far out beside the real axis, with h real and every other term real, the coefficient's angle
    // is the quotient's alone, about Im x h / Re x: below 2^-30 it is linear in Im x, and below
    // the normal range a double keeps too few of its digits. Im x is then scaled up to about
    // 2^-70 of Re x, within 2^-140 of the linear term: the quotient's real part is the same, and
    // its imaginary part, the angle scaled, is scaled back by the exponential.
    const double side = std::fabs(x.im.hi), reach = std::fabs(x.re.hi);
    if (l.im.hi == 0 && l.im.lo == 0 && h.im.hi == 0 && h.im.lo == 0 && side != 0 && side < 0x1p-600 * reach &&
        side * std::fabs(h.re.hi) < 0x1p-30 * reach) {
      anglescale = std::ilogb(reach) - std::ilogb(side) - 70;
      x.im = {std::ldexp(x.im.hi, anglescale), std::ldexp(x.im.lo, anglescale)};
    }
    const twocx q = lnfactorialratio(x, h);
    l = quotient > 0 ? l + q : l - q;
  }
  exponential(l, quarters, out, anglescale, sined ? &sines : nullptr, sinesscale);
  // The three log-gammas keep the Stirling series to about 2^-60 of its size, which a part below
  // 2^-5 of the other may show: such a complex coefficient takes them to the finer digits instead.
  if (count == 3 && out[0] != 0 && out[1] != 0 &&
      std::fmin(std::fabs(out[0]), std::fabs(out[1])) < 0x1p-5 * std::fmax(std::fabs(out[0]), std::fabs(out[1]))) {
    l = constant(0), quarters = 0;
    if (addgammas(true)) exponential(l, quarters, out);
  }
}

// b choose a of reals through the logarithms of the factorials, where a factorial leaves the
// range of doubles although the coefficient need not.
double binomlogs(double a, double b) {
  const double ca[2] = {a, 0}, cb[2] = {b, 0};
  double out[2];
  binomialbylogs(terms(ca, cb), out);
  return out[0];
}

// b choose k for a whole k from 1 to 4 and a complex b: the falling product b (b - 1) ... (b - k +
// 1) / k!, its factors and the running product scaled by powers of two so that no product
// overflows where a part of the coefficient does; each part comes from the factors' parts, where
// the exponential of a logarithm would lose a part far smaller than the other to its angle.
void fallingproduct(const double b[2], int k, double out[2]) {
  static constexpr double factorials[5] = {1, 1, 2, 6, 24};
  cx p{1, 0};
  int e = 0;
  for (int j = 0; j < k; ++j) {
    cx f{b[0] - j, b[1]};
    const int s = std::ilogb(std::fmax(std::fabs(f.re), std::fabs(f.im)));
    f = {std::ldexp(f.re, -s), std::ldexp(f.im, -s)};
    p = p * f;
    const int t = std::ilogb(std::fmax(std::fabs(p.re), std::fabs(p.im)));
    p = {std::ldexp(p.re, -t), std::ldexp(p.im, -t)};
    e += s + t;
  }
  out[0] = std::ldexp(p.re / factorials[k], e);
  out[1] = std::ldexp(p.im / factorials[k], e);
}

// x y + u v, each product's rounding kept, so that a sum that cancels keeps its digits.
double productsum(double x, double y, double u, double v) {
  const double w = u * v;
  return std::fma(x, y, w) + std::fma(u, v, -w);
}

// b choose a for a and d = b - a both below 2^-5: ln b! - ln a! - ln d! from the series ln z! = -gamma
// z + sum (-1)^k zeta(k) z^k / k, whose terms cancel but for the products of a and d: with m = a d,
// b^k - a^k - d^k = m t_k for t_k = b t_(k-1) + p_(k-2) and the power sums p_j = a^j + d^j = b p_(j-1)
// - m p_(j-2), so that ln C = m sum c_k t_k keeps the digits of each part, which the difference of
// the log-gammas, each of the size of a, would round away. The terms to k = 18 are below 2^-62 of
// the first.
void tinyindices(const double a[2], const double b[2], double out[2]) {
  static constexpr double c[17] = {  // (-1)^k zeta(k) / k
      0.8224670334241132,   -0.40068563438653143, 0.27058080842778454,  -0.20738555102867398, 0.1695571769974082,
      -0.1440498967688461,  0.12550966952474304,  -0.11133426586956469, 0.1000994575127818,   -0.09095401714582904,
      0.083353840546109,    -0.0769325164113522,  0.07143294629536133,  -0.06666870588242046, 0.06250095514121304,
      -0.058823978658684585, 0.055555767627403614};
  // m from d exactly, in two doubles: a part of m that cancels keeps the digits d's rounding would take.
  const twofold dre = twosum(b[0], -a[0]), dim = twosum(b[1], -a[1]);
  const cx s{b[0], b[1]}, m{productsum(a[0], dre.hi, -a[1], dim.hi) + (a[0] * dre.lo - a[1] * dim.lo),
                           productsum(a[0], dim.hi, a[1], dre.hi) + (a[0] * dim.lo + a[1] * dre.lo)};
  cx t{0, 0}, previous{2, 0}, power = s, sum{0, 0};
  for (const double ck : c) {
    t = s * t + previous;
    sum = sum + cx{ck, 0} * t;
    const cx next = s * power - m * previous;
    previous = power, power = next;
  }
  const cx l{productsum(m.re, sum.re, -m.im, sum.im), productsum(m.re, sum.im, m.im, sum.re)};
  const double r = std::exp(l.re);
  out[0] = r * std::cos(l.im), out[1] = r * std::sin(l.im);
}

// On the real axis within the tolerance, where gammax takes the real factorial.
bool onaxis(const double z[2], double tolerance) { return std::fabs(z[1]) < tolerance || z[1] == 0; }

}  // namespace

void binomC(const double a[2], const double b[2], double out[2], double tolerance) {
  // Both read before out, which may be either, is written.
  const double aa[2] = {a[0], a[1]}, bb[2] = {b[0], b[1]}, d[2] = {b[0] - a[0], b[1] - a[1]};
  // The logarithms of the factorials give the quotient to the last bits wherever it is finite,
  // but at a pole, NaN or infinite operands, and where all three factorials are real (whole
  // numbers there give exact products): those keep the formula.
  const bool finite = std::isfinite(aa[0]) && std::isfinite(aa[1]) && std::isfinite(bb[0]) && std::isfinite(bb[1]) &&
                      std::isfinite(d[0]) && std::isfinite(d[1]);
  const bool pole = (onaxis(aa, tolerance) && factorialpole(aa[0])) ||
                    (onaxis(bb, tolerance) && factorialpole(bb[0])) || (onaxis(d, tolerance) && factorialpole(d[0]));
  const bool real = onaxis(aa, tolerance) && onaxis(bb, tolerance) && onaxis(d, tolerance);
  if (finite && !pole && !real && aa[1] == 0 && aa[0] >= 1 && aa[0] <= 4 && aa[0] == std::trunc(aa[0])) {
    countflops(4);  // b and b - a off the axis
    thisthread.aplerr = 0;
    fallingproduct(bb, static_cast<int>(aa[0]), out);
    return;
  }
  const binomialterms t = terms(aa, bb);
  if (finite && !pole && (!real || t.right || t.left || t.cross)) {
    // What the three factorials of the formula count: two for each off the real axis.
    countflops(2 * ((std::fabs(d[1]) >= tolerance) + (std::fabs(aa[1]) >= tolerance) + (std::fabs(bb[1]) >= tolerance)));
    thisthread.aplerr = 0;
    if (std::fmax(std::fmax(std::fabs(aa[0]), std::fabs(aa[1])), std::fmax(std::fabs(d[0]), std::fabs(d[1]))) < 0x1p-5)
      return tinyindices(aa, bb, out);
    binomialbylogs(t, out);
    // A real b twice a's real part: b - a is a's conjugate, and the coefficient b! / |a!|^2 is real,
    // of b!'s sign, where the logarithms' angle is only near 0 (far from it beside a modulus beyond
    // every double, where the parts' infinities would take its signs).
    if (bb[1] == 0 && aa[1] != 0 && bb[0] == 2 * aa[0]) {
      const double m = std::hypot(out[0], out[1]);
      out[0] = bb[0] < -1 && std::fmod(std::ceil(-bb[0] - 1), 2) != 0 ? -m : m, out[1] = 0;
    }
    return;
  }
  // The formula's three factorials, each scaled by a power of two so that none is lost beyond
  // the range of doubles; within it the scales are 0 and the values gammax's.
  cx g1, g2, g3;
  double e1, e2, e3;
  scaledfactorial(d, tolerance, g1, &e1);
  scaledfactorial(aa, tolerance, g2, &e2);
  cx p = g1 * g2;
  scaledfactorial(bb, tolerance, g3, &e3);
  if (norm(p) == 0) {
    out[0] = out[1] = 0;
    return;
  }
  cx q = g3 / p;
  out[0] = scaled(q.re, e3 - e1 - e2);
  out[1] = scaled(q.im, e3 - e1 - e2);
}
