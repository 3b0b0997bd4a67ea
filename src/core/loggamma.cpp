// The log-gammas of complex numbers carried in two doubles, the reflectors' logarithms and the
// exponential of a sum of them, each part right.
#include <algorithm>
#include <cmath>

#include "core/gammasteps.h"

using namespace gammasteps;

namespace {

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

// ln gamma(s) for Re s from about -30 on: shifted up by n to W = s + n where the Stirling series
// holds to the last bit, less the logarithm of the product s (s + 1) ... (s + n - 1), whose
// factors are exact; every term that is large beside the result carried in two doubles. Any
// branch serves, as only its exponential is taken: the product's quarter turns are taken off
// quarters; false at a pole. Fine, shifted to Re W of 24 or more beside the axis, of 34 less |Im W|
// further from it (|W| of 24 at least),
// with the series and the logarithms to the last digits of two doubles, so that the angle keeps the
// digits a double would round to about 2^-60 of the series' size, or the logarithms' roundings
// times W would take (a part far below the other, or far out). Apart, the terms that are multiples
// of pi / 2 kept apart where s is that far out (turnsapart); else s is not, and halves is left as
// it is. Far, l and halves scaled down (down).
template <bool fine, bool apart, bool far = false>
TWOFOLDSTEP bool lngammashifted(twocx s, twocx& l, int& quarters, twofold& halves) {
  const double y = std::fabs(s.im.hi), target = fine ? (y < 10 ? 24 : std::max(34 - y, 0.1)) : y < 10 ? 7 : std::max(14.2 - y, 0.1);
  // From 2^48 up the series holds unshifted, whose product of factors of that size would overflow.
  const double n = target - s.re.hi > 0 && y < 0x1p48 ? std::trunc(target - s.re.hi) + 1 : 0;
  twocx product = constant(1);
  if (s.im.hi == 0) {  // the real axis: real factors
    for (double k = 0; k < n; ++k) product.re = product.re * (s.re + twofold{k, 0});
  } else {
    for (double k = 0; k < n; ++k) product = product * twocx{s.re + twofold{k, 0}, s.im};
  }
  if (product.re.hi == 0 && product.im.hi == 0) return false;
  const twocx w{s.re + twofold{n, 0}, s.im};
  constexpr twofold halfln2pi{0x1.d67f1c864beb5p-1, -0x1.65b5a1b7ff5dfp-55};
  // The series beside the leading terms (w - 1/2) ln w - w, with ln (2 pi) / 2 in the coarse one;
  // its call made first, so that no part of the logarithm is held across it.
  twocx series;
  if constexpr (fine) {
    series = finestirling(w);
  } else {
    const cx c = longstirling(rounded(w));
    series = {halfln2pi + twofold{c.re, 0}, {c.im, 0}};
  }
  const twocx lnw = logarithm<fine>(w), sw = down<far>(w);
  series = down<far>(series);
  l = (sw - down<far>(constant(0.5))) * lnw - sw + series;
  if constexpr (fine) l = l + down<far>(twocx{halfln2pi, {0, 0}});
  if constexpr (apart) {
    halves = {0, 0};
    if (turnsapart(w.im.hi) && std::fabs(w.im.hi) > std::fabs(w.re.hi)) {
      // Beside the imaginary axis the angle of w is the quarter turn of Im w's sign and -atan (Re w
      // / Im w): Im w times that quarter turn, -|Im w| pi / 2, is kept apart.
      halves = -magnitudeof(sw.im);
      l.re = (sw.re - down<far>(twofold{0.5, 0})) * lnw.re - sw.im * steepangle<fine>(w.im, w.re) - sw.re + series.re;
      if constexpr (fine) l.re = l.re + down<far>(halfln2pi);
    }
  }
  if (n > 0) {
    int k = 0;
    l = l - down<far>(logarithm<fine>(product, k));
    quarters -= k;
  }
  return true;
}

// ln gamma(s) anywhere but at a pole, less its quarter turns, which are added to quarters, and
// less the multiple of pi / 2 kept apart in halves: far left of the origin by the reflection
// gamma(s) gamma(1 - s) = pi / sin(pi s), whose term pi |Im s| is kept apart too where the
// log-gamma it is beside keeps its own. Fine, the shifted one to the finer digits
// (lngammashifted); apart, as lngammashifted keeps them apart; far, scaled down.
template <bool fine, bool apart, bool far = false>
TWOFOLDSTEP bool lngammaof(twocx s, twocx& l, int& quarters, twofold& halves) {
  if (s.re.hi >= -20) return lngammashifted<fine, apart, far>(s, l, quarters, halves);
  int mirrored = 0;
  twofold mirroredhalves;
  if (!lngammashifted<fine, apart, far>(constant(1) - s, l, mirrored, mirroredhalves)) return false;
  const bool kept = apart && turnsapart(s.im.hi);
  const twofold y = down<far>(magnitudeof(s.im));
  twocx r = down<far>(lnreflectorrest(s, quarters, fine));
  if (!kept) r.re = r.re - twofoldconstants::pi * y;
  l = r - l;
  if constexpr (apart) halves = (kept ? -twice(y) : twofold{0, 0}) - mirroredhalves;
  quarters -= mirrored;
  return true;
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

}  // namespace

namespace gammasteps {

FMACLONES bool finelngamma(twocx s, twocx& l, int& quarters, twofold& halves) {
  return lngammaof<true, true>(s, l, quarters, halves);
}
FMACLONES bool lngamma(twocx s, twocx& l, int& quarters, twofold& halves) {
  return finelngammaalready(s) ? finelngamma(s, l, quarters, halves) : lngammaof<false, true>(s, l, quarters, halves);
}
FMACLONES bool finelngamma(twocx s, twocx& l, int& quarters) {
  twofold none;
  return lngammaof<true, false>(s, l, quarters, none);
}
FMACLONES bool lngamma(twocx s, twocx& l, int& quarters) {
  twofold none;
  return finelngammaalready(s) ? finelngamma(s, l, quarters) : lngammaof<false, false>(s, l, quarters, none);
}
FMACLONES bool farfinelngamma(twocx s, twocx& l, int& quarters, twofold& halves) {
  return lngammaof<true, true, true>(s, l, quarters, halves);
}
FMACLONES bool farlngamma(twocx s, twocx& l, int& quarters, twofold& halves) {
  return finelngammaalready(s) ? farfinelngamma(s, l, quarters, halves) : lngammaof<false, true, true>(s, l, quarters, halves);
}

// ln (pi / sin (pi s)) + pi |Im s|, the real part of s reduced exactly by the period 2 first: sin
// (pi s) = (e^(pi |y|) / 2) (sin (pi x) (1 + E) + i sign(y) cos (pi x) (1 - E)) with E = e^(-2 pi
// |y|), which neither overflows nor cancels; the term pi |y| is left to the caller; off the real
// axis the sine and cosine of pi x and E each in two doubles, so that a part of the logarithm far
// below the other (a coefficient's small part) keeps its digits; the quarter turns of sin (pi s)
// are taken off quarters. Fine, the logarithm to the last digits of two doubles.
FMACLONES twocx lnreflectorrest(twocx s, int& quarters, bool fine) {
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
  const twocx l = twocx{lnpi + k::ln2, {0, 0}} - (fine ? logarithm<true>(q, turns) : logarithm(q, turns));
  quarters -= turns;
  return l;
}

// e^l i^quarters, l carried in two doubles, times factor 2^factorscale where one is given: the
// exponential of the first part scaled by a power of two, the second part and the angle reduced by
// 2 pi applied as first-order terms (in two doubles beside a factor, turnedproduct), then the
// quarter turns, exactly. With an angle scale s, l's imaginary part is 2^s times an angle below
// 2^-30, whose cosine is 1 and whose sine is the angle itself, scaled back in the product alone, so
// that an angle below the normal range keeps its digits. Each part is scaled by its own power of
// two, and a factor's products added at the larger of their two (scaledsum), so that none leaves
// the range where the result does not.
FMACLONES void exponential(twocx l, int quarters, double out[2], int anglescale, const twocx* factor,
                           double factorscale) {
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
    // The whole turns taken off; beyond 2^53 of them the quotient's rounding leaves some, which
    // are taken off again, so that the second part stays a first-order term: no digit of such an
    // angle is known, but the modulus is.
    twofold angle = l.im;
    do {
      const double turns = std::nearbyint(angle.hi / twopi.hi);
      angle = angle - twoproduct(turns, twopi.hi) - twofold{turns * twopi.lo, 0};
    } while (std::fabs(angle.hi) > 4);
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

}  // namespace gammasteps
