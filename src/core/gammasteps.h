// The steps that the factorials of doubles (factorial.cpp), the log-gammas in two doubles
// (loggamma.cpp), the binomial coefficients from them (binomiallogs.cpp) and complex BINOMIAL
// (complexbinomial.cpp) share: complex doubles, scaled exponentials, the Stirling band, the sines and
// cosines of pi times a number in two doubles, and the terms of a coefficient by logarithms.
#pragma once

#include <cmath>
#include <numbers>
#include <limits>

#include "core/twofold.h"

namespace gammasteps {

constexpr double pi = std::numbers::pi;
constexpr double infinity = std::numeric_limits<double>::infinity();

struct cx {
  double re, im;
};

inline cx operator+(cx a, cx b) { return {a.re + b.re, a.im + b.im}; }
inline cx operator-(cx a, cx b) { return {a.re - b.re, a.im - b.im}; }
inline cx operator*(cx a, cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline cx operator/(cx a, cx b) {
  double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline cx conj(cx a) { return {a.re, -a.im}; }
inline double norm(cx a) { return a.re * a.re + a.im * a.im; }

// The Stirling series of ln gamma beyond its leading terms, in powers of 1/W.
cx stirlingseries(cx w);
// Where the Stirling series holds as it stands, to the last bit: |x| of 30 or more (its larger
// part) and the angle of x within 3 pi / 4 of the positive axis; no shift and no reflection is
// made there.
bool stirlingholds(cx x);

// exp(t) as m 2^e with m near 1 where exp(t) itself would leave the normal range (e is 0
// elsewhere): t less e ln 2 in two parts, the first exact for every exponent below 2^21. The
// exponent is a whole double, for further out it passes every integer type; there (t infinite
// too) no factor of the caller's brings the result back into range, and 1 times the infinite
// scale of t's sign gives it the zero or the infinities of its parts' signs. A NaN is exp's own.
double scaledexp(double t, double* e);
// x 2^e for a whole e of any size: beyond the range of every product of two doubles the result
// is the zero or the infinity of x's sign, which the bounded exponent still gives.
double scaled(double x, double e);
// a 2^ea + b 2^eb, formed at the larger scale, the term at the smaller one scaled to it first (to
// nothing where it is negligible), so that two terms beyond the range of doubles whose total is not
// give no infinity less another; a 0 at the larger scale leaves the other term its digits.
double scaledsum(double a, double ea, double b, double eb);
// z! = m 2^e by gammax's rules (on the real axis within the tolerance), its operations counted
// as gammax counts them; false at a pole of either kind, with the code in aplerr.
bool scaledfactorial(const double z[2], double tolerance, cx& m, double* e);

using twocx = twofoldcomplex;

inline twocx widened(const double z[2]) { return {{z[0], 0}, {z[1], 0}}; }
inline twocx constant(double v) { return {{v, 0}, {0, 0}}; }
inline cx rounded(twocx z) { return {z.re.hi + z.re.lo, z.im.hi + z.im.lo}; }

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

// pi times s reduced exactly by the period 2: s less its nearest half, r, is exact, and pi r, of
// magnitude at most pi / 4, is returned with the half's quadrant, by which the sine and cosine of
// pi r are placed (placedbyhalves), so that a whole or half s (every s far out) gives exact zeros.
// An infinite or NaN s has no quadrant; its angle is NaN, placed as the last quadrant's.
TWOFOLDSTEP twofold reducedbyhalves(twofold s, int& quadrant) {
  const twofold x = twosum(std::fmod(s.hi, 2), s.lo);
  const double half = std::nearbyint(2 * x.hi), turn = std::fmod(half, 4.0);
  quadrant = turn < 0 ? static_cast<int>(turn + 4) : turn >= 0 ? static_cast<int>(turn) : 3;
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

TWOFOLDSTEP twofold magnitudeof(twofold y) { return y.hi < 0 ? -y : y; }

// The Stirling series of ln gamma beyond its leading terms to twelve terms, the first four in two
// doubles and the rest, below 2^-50 of the series, in one: within about 1e-31 of the rest of ln
// gamma for |W| of 24 or more near the positive axis and 34 or more beside the imaginary one.
TWOFOLDSTEP twocx finestirling(twocx w) {
  static constexpr twofold first[4] = {{0x1.5555555555555p-4, 0x1.5555555555555p-58},
                                       {-0x1.6c16c16c16c17p-9, 0x1.f49f49f49f49fp-64},
                                       {0x1.a01a01a01a01ap-11, 0x1.a01a01a01a01ap-71},
                                       {-0x1.3813813813814p-11, 0x1.fb1fb1fb1fb20p-65}};  // 1/12, -1/360, 1/1260, -1/1680
  static constexpr double rest[8] = {1.0 / 1188, -691.0 / 360360, 1.0 / 156, -3617.0 / 122400, 43867.0 / 244188,
                                     -174611.0 / 125400, 77683.0 / 5796, -236364091.0 / 1506960};
  const twocx inverse = constant(1) / w, square = inverse * inverse;
  const cx s2 = rounded(square);
  cx tail{rest[7], 0};
  for (int k = 6; k >= 0; --k) tail = cx{rest[k], 0} + s2 * tail;
  twocx sum{{tail.re, 0}, {tail.im, 0}};
  for (int k = 3; k >= 0; --k) sum = twocx{first[k], {0, 0}} + square * sum;
  return inverse * sum;
}

// Where the terms of a log-gamma of s or of a quotient's step s that are multiples of pi / 2 are
// kept apart: from 2^48 up the imaginary part (where the log-gamma's series holds unshifted),
// whose product with an angle near a quarter turn (beside the imaginary axis) or with the
// reflector's pi would be rounded in two doubles by more than an ulp of a sum whose terms cancel.
// Kept as their multiple of pi / 2, exact, they cancel first, and what is left is multiplied by
// pi / 2 once.
TWOFOLDSTEP bool turnsapart(double im) { return std::fabs(im) >= 0x1p48; }

// ln gamma(s) anywhere but at a pole, less its quarter turns, which are added to quarters, and
// less halves pi / 2, halves being 0 but where the terms are kept apart (turnsapart): far left of
// the origin by the reflection gamma(s) gamma(1 - s) = pi / sin(pi s); false at a pole. Fine, the
// series and the logarithms to the last digits of two doubles, which lngamma takes too where s is
// far out. Without halves, for an s whose imaginary part is not that far out, where halves would be
// 0: the ordinary argument pays for no bookkeeping of them.
bool lngamma(twocx s, twocx& l, int& quarters, twofold& halves);
bool finelngamma(twocx s, twocx& l, int& quarters, twofold& halves);
bool lngamma(twocx s, twocx& l, int& quarters);
bool finelngamma(twocx s, twocx& l, int& quarters);

// Where an index passes 2^1000 (farout), the terms of a coefficient's logarithm and their parts may
// pass the largest double where their sum does not, or passes it with a known sign and angle: each
// term is formed scaled down by farscale (down), exactly, as a power of two scales every double
// above the subnormal range, and the sum is scaled back once, so that no term overflows to an
// infinity less another.
constexpr double farscale = 0x1p-20;
TWOFOLDSTEP bool farout(double reach) { return reach >= 0x1p1000; }
template <bool far>
TWOFOLDSTEP twofold down(twofold x) {
  if constexpr (far) return {x.hi * farscale, x.lo * farscale};
  else return x;
}
template <bool far>
TWOFOLDSTEP twocx down(twocx z) {
  return {down<far>(z.re), down<far>(z.im)};
}
// lngamma and finelngamma with l and halves scaled down so.
bool farlngamma(twocx s, twocx& l, int& quarters, twofold& halves);
bool farfinelngamma(twocx s, twocx& l, int& quarters, twofold& halves);
// Where lngamma takes the finer digits itself: from 64 on, where the logarithms' roundings, times W,
// would take a part's digits, but from 2^60 on, where no digit of the angle is known in two doubles
// either way. A NaN part comes only with a 0 beside it (a real BINOMIAL's), which neither size
// passes: std::max, in line, where the library's fmax is a call.
TWOFOLDSTEP bool finelngammaalready(twocx s) {
  const double size = std::max(std::fabs(s.re.hi), std::fabs(s.im.hi));
  return size >= 64 && size < 0x1p60;
}
// ln (pi / sin (pi s)) + pi |Im s|, its quarter turns taken off quarters; fine, its logarithm to
// the last digits of two doubles.
twocx lnreflectorrest(twocx s, int& quarters, bool fine);
// e^l i^quarters, l carried in two doubles, times factor 2^factorscale where one is given, each part
// scaled by its own power of two (loggamma.cpp).
void exponential(twocx l, int quarters, double out[2], int anglescale = 0, const twocx* factor = nullptr,
                           double factorscale = 0);

// The factorials of b choose a = b! / (a! (b - a)!), b - a exact in two doubles. Of a and b - a,
// the one nearer zero, near, gives the small factorial; where the other one, far, and b lie far
// from the origin on one side, b! / far! is one quotient of their Stirling series (`right`; far
// left of the origin reflected to the right, `left`), so that its digits do not cancel. Where
// instead b is small and a and b - a lie far out on opposite sides (`cross`), the one on the left,
// D, is reflected: 1 / D! = (-D - 1)! sin (pi (D + 1)) / pi, and (-D - 1)! / A! is the quotient, A
// being the other one. Beyond: a part of b or far beyond 2^1000 (farout); where none is, no part of
// near, the nearer to 0, passes 2^1000.5.
struct binomialterms {
  twocx b, near, far;
  bool right, left, cross, farright, nearisa, beyond;
};

binomialterms terms(const double a[2], const double b[2]);
// b choose a from the logarithms of the factorials (binomiallogs.cpp), for a b - a of doubles and
// beyond them.
void binomialbylogs(const binomialterms& t, double out[2]);
void binomialbeyond(const double a[2], const double b[2], double out[2]);

}  // namespace gammasteps
