// Binomial coefficients from the logarithms of the factorials carried in two doubles: the terms
// chosen, the quotients of two Stirling series, the reflectors' sines as one ratio, and their sum.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/gammasteps.h"
#include "core/math.h"

using namespace gammasteps;

namespace {

// The Stirling series at v = u + h less that at u. Where h is small beside u (below 2^-8 of it) the
// two cancel, and each term's difference c (1 / v^m - 1 / u^m) is formed as c (q - p) (q^(m-1) +
// q^(m-2) p + ... + p^(m-1)) for p = 1 / u, q = 1 / v, q - p = -h p q, which keeps the digits of a
// small part. Exact, the first two terms, -h p q (1 / 12 - (p^2 + p q + q^2) / 360), in two doubles,
// the rest, below 2^-20 of them for u of 32 or more, in one, and the series to ten terms, whose
// next is below 2^-100 of the first there: beside a pole, where the coefficient's angle is far
// smaller than the terms it is a sum of, one double's rounding of those terms, or the seventh
// term's difference, would take its digits.
template <bool exact>
TWOFOLDSTEP twocx stirlingdifference(twocx tu, twocx tv, twocx th) {
  const cx u = rounded(tu), v = rounded(tv), h = rounded(th);
  if (std::fmax(std::fabs(h.re), std::fabs(h.im)) >= 0x1p-8 * std::fmax(std::fabs(u.re), std::fabs(u.im)))
    return finestirling(tv) - finestirling(tu);
  static constexpr double c[10] = {1.0 / 12,       -1.0 / 360,     1.0 / 1260,        -1.0 / 1680,       1.0 / 1188,
                                   -691.0 / 360360, 1.0 / 156,      -3617.0 / 122400, 43867.0 / 244188, -174611.0 / 125400};
  const cx p = cx{1, 0} / u, q = cx{1, 0} / v, pq = p * q, p2 = p * p, q2 = q * q;
  // sums[k] = q^(2k) + q^(2k-1) p + ... + p^(2k), by sums[k + 1] = p^(2k+2) + q^(2k+2) + p q sums[k].
  cx sum{exact ? 0.0 : c[0], 0}, t{1, 0}, pm{1, 0}, qm{1, 0};
  for (int k = 1; k < (exact ? 10 : 7); ++k) {
    pm = pm * p2, qm = qm * q2;
    t = pm + qm + pq * t;
    if (!exact || k > 1) sum = sum + cx{c[k], 0} * t;
  }
  const cx d = (cx{0, 0} - h * pq) * sum;
  if constexpr (exact) {
    constexpr twofold twelfth{0x1.5555555555555p-4, 0x1.5555555555555p-58};
    constexpr twofold less360th{-0x1.6c16c16c16c17p-9, 0x1.f49f49f49f49fp-64};
    const twocx tp = constant(1) / tu, tq = constant(1) / tv, tpq = tp * tq;
    const twocx squares = tp * tp + tpq + tq * tq;
    const twocx first = twocx{{twelfth}, {0, 0}} + twocx{squares.re * less360th, squares.im * less360th};
    return twocx{{d.re, 0}, {d.im, 0}} - th * tpq * first;
  }
  return {{d.re, 0}, {d.im, 0}};
}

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

// (u - 1/2) ln (1 + h / u), carried in two doubles: from 1 + h / u itself where h is not small
// beside u. Below about 2^-20 of it, where 1 + h / u would keep too few of the quotient's digits,
// ln (1 + h / u) is 2 atanh t for t = h / (2u + h), whose series beyond t^3 / 3 is below 2^-80 of
// t, and (u - 1/2) 2t is h (1 - g) with g = (1 + h) / (2u + h) = 1 / (2u + h) + t: no product of
// u with a quotient by u, whose parts far below the others would cancel, or vanish where u's
// squared modulus leaves the range. Fine, the logarithm to the last digits of two doubles; far,
// scaled down (down).
template <bool far>
TWOFOLDSTEP twocx leadingratio(twocx u, twocx h, bool fine) {
  if (std::fmax(std::fabs(h.re.hi), std::fabs(h.im.hi)) >= 0x1p-21 * std::fmax(std::fabs(u.re.hi), std::fabs(u.im.hi))) {
    const twocx z = constant(1) + h / u;
    return (down<far>(u) - down<far>(constant(0.5))) * (fine ? logarithm<true>(z) : logarithm(z));
  }
  const twocx r = constant(0.5) / (u + constant(0.5) * h), t = h * r;  // u + u may overflow
  const twocx lead = down<far>(h) * (constant(1) - r - t);
  const cx small = rounded(t), rest = rounded(lead) * small * small;
  return lead + twocx{{rest.re / 3, 0}, {rest.im / 3, 0}};
}

// ln ((x + h)! / x!) where the Stirling series of both holds (ratioholds): the difference of the
// leading terms written so that it does not cancel when h is small beside x, (u - 1/2) ln (1 +
// h / u) + h ln v - h for u = x + 1 and v = u + h (leadingratio). The logarithms, which u and h
// multiply, to the last digits of two doubles, but from 2^60 on, where no digit of the products'
// angle is known in two doubles either way. Less halves pi / 2: beside the imaginary axis, where
// Im h is kept apart (turnsapart), Im h times the quarter turn of v's angle. Exact, the series'
// difference to the digits of two doubles (stirlingdifference). Far, scaled down (down).
template <bool far>
TWOFOLDSTEP twocx factorialratio(twocx x, twocx h, twofold& halves, bool exact) {
  const twocx u = x + constant(1), v = u + h, sh = down<far>(h);
  const bool fine = std::fmax(std::fmax(std::fabs(u.re.hi), std::fabs(u.im.hi)),
                              std::fmax(std::fabs(h.re.hi), std::fabs(h.im.hi))) < 0x1p60;
  const twocx lnv = fine ? logarithm<true>(v) : logarithm(v);
  twocx step = sh * lnv;
  halves = {0, 0};
  if (turnsapart(h.im.hi) && std::fabs(v.im.hi) > std::fabs(v.re.hi)) {
    step.re = sh.re * lnv.re - sh.im * (fine ? steepangle<true>(v.im, v.re) : steepangle(v.im, v.re));
    halves = v.im.hi < 0 ? sh.im : -sh.im;
  }
  return leadingratio<far>(u, h, fine) + step - sh +
         down<far>(exact ? stirlingdifference<true>(u, v, h) : stirlingdifference<false>(u, v, h));
}
FMACLONES twocx lnfactorialratio(twocx x, twocx h, twofold& halves, bool exact) {
  return factorialratio<false>(x, h, halves, exact);
}
FMACLONES twocx farlnfactorialratio(twocx x, twocx h, twofold& halves) { return factorialratio<true>(x, h, halves, false); }

// ln ((x + h)! / x!) for an h small beside 1 and an x of ordinary size, neither at a pole: shifted
// up by n to where the Stirling series holds, the quotient there by lnfactorialratio, less the
// logarithms of the n factors' quotients (x + h + j) / (x + j) = 1 + h / (x + j), each near 0, so
// that the difference keeps the digits of h, which the two log-gammas' own roundings would take. A
// factor near 0 (x + h beside a pole of its factorial) is instead x + h + j, exact from the sum xh
// given, over x + j: 1 + h / (x + j) would keep its part that cancels only to 2^-106 of 1, and the
// angle of so small a factor, the coefficient's small part beside the pole, to too few digits.
FMACLONES twocx lnshiftedratio(twocx x, twocx h, twocx xh) {
  const double n = std::fmax(0, std::ceil(32 - x.re.hi));
  twofold halves;  // 0: h is small
  twocx l = lnfactorialratio(x + constant(n), h, halves, true);
  for (double j = 1; j <= n; ++j) {
    const twocx xj = x + constant(j);
    twocx factor = constant(1) + h / xj;
    if (std::fmax(std::fabs(factor.re.hi), std::fabs(factor.im.hi)) < 0x1p-8) factor = (xh + constant(j)) / xj;
    l = l - logarithm<true>(factor);
  }
  return l;
}

// ln ((x + h)! / x!) is one quotient of the two Stirling series (lnfactorialratio) where the series
// holds at x and at x + h and their angles differ by less than pi, so that the logarithm of the
// quotient is the difference of their logarithms, and not another branch of it.
bool ratioholds(twocx x, twocx xh) {
  const cx p = rounded(x), q = rounded(xh);
  return stirlingholds(p) && stirlingholds(q) && ((p.re >= 0 && q.re >= 0) || ((p.im >= 0) == (q.im >= 0)));
}

// ln (a + 1)! of the last lower index a on this thread, kept with its quarter turns and halves for
// the next coefficient, as the real factorial is (lowerfactorial), and beside it, once a
// coefficient has needed it, the same to the finer digits; false at a pole. Apart, halves are
// given (lngamma's); else a is not far out, and halves, kept as 0, are not read.
struct keptlngamma {
  uint64_t re, im;  // a's bits, never a NaN's, which is never kept
  bool found, finefound, finekept;
  twocx l, finel;
  int quarters, finequarters;
  twofold halves, finehalves;
};
thread_local constinit keptlngamma lastlngamma{std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN()), 0,
                                              false, false, false, {}, {}, 0, 0, {}, {}};
// ln gamma (s) as a coefficient's sum takes it: fine or coarse, with the halves kept apart or not;
// far, with them, scaled down (down), where halves are 0 unless s itself is far up or down.
template <bool fine, bool apart, bool far>
TWOFOLDSTEP bool gammaof(twocx s, twocx& l, int& quarters, twofold& halves) {
  if constexpr (far) return fine ? farfinelngamma(s, l, quarters, halves) : farlngamma(s, l, quarters, halves);
  else if constexpr (apart) return fine ? finelngamma(s, l, quarters, halves) : lngamma(s, l, quarters, halves);
  else return fine ? finelngamma(s, l, quarters) : lngamma(s, l, quarters);
}
// Far, the one kept is not read or written: it holds its log-gamma at full size.
template <bool fine, bool apart, bool far>
TWOFOLDSTEP bool lowerlngamma(twocx a, twocx& l, int& quarters, twofold& halves) {
  if constexpr (far) {
    quarters = 0;
    return gammaof<fine, apart, far>(a + constant(1), l, quarters, halves);
  } else {
    keptlngamma& k = lastlngamma;
    const uint64_t re = std::bit_cast<uint64_t>(a.re.hi), im = std::bit_cast<uint64_t>(a.im.hi);
    const bool keeps = !std::isnan(a.re.hi) && !std::isnan(a.im.hi);
    const bool same = keeps && re == k.re && im == k.im;
    if (same && (fine ? k.finekept : true)) {
      l = fine ? k.finel : k.l, quarters = fine ? k.finequarters : k.quarters;
      if constexpr (apart) halves = fine ? k.finehalves : k.halves;
      return fine ? k.finefound : k.found;
    }
    quarters = 0;
    if constexpr (!apart) halves = {0, 0};
    const bool found = gammaof<fine, apart, false>(a + constant(1), l, quarters, halves);
    if constexpr (fine) {
      if (same) k.finefound = found, k.finel = l, k.finequarters = quarters, k.finehalves = halves, k.finekept = true;
    } else {
      if (keeps) k = {re, im, found, false, false, l, {}, quarters, 0, halves, {}};
    }
    return found;
  }
}
// A bound on the angle of lngamma's log-gamma of s that its coarse digits miss, in units of 2^-64,
// where it does not take the finer digits itself: 0 on the real axis, where the angle is a whole
// number of quarter turns; else mostly the Stirling series' truncation where s is shifted to W just
// above 7, and its one-double rounding, both in proportion to |Im s| near the axis. Found against
// the finer digits over 400,000 points of the band, with a margin of a quarter.
double coarseangle(twocx s) {
  const double y = std::fabs(s.im.hi), x = s.re.hi < -20 ? 1 - s.re.hi : s.re.hi;  // reflected far left
  if (y == 0 || finelngammaalready(s)) return 0;
  if (y >= 1) return 96;
  if (y >= 0.5) return x < 8 ? 40 : x < 18 ? 24 : 8;
  return x < 8 ? 2 + 192 * y : 3 + 32 * y;
}

// A coefficient's logarithm, its terms scaled down (down), back to its size: a real part beyond
// every double is the infinity of its sign, a modulus beyond them or 0; an imaginary part beyond
// them leaves no digit of the angle, which is then taken as 0, the modulus alone known.
TWOFOLDSTEP void restore(twocx& l, int& quarters) {
  constexpr double up = 1 / farscale;
  l = {{l.re.hi * up, l.re.lo * up}, {l.im.hi * up, l.im.lo * up}};
  if (std::isinf(l.im.hi)) l.im = {0, 0}, quarters = 0;
}

}  // namespace

namespace gammasteps {

binomialterms terms(const double a[2], const double b[2]) {
  const twocx ta = widened(a), td{twosum(b[0], -a[0]), twosum(b[1], -a[1])};
  // The squared moduli where both are normal doubles; their roots only beyond.
  const double na = a[0] * a[0] + a[1] * a[1], nd = td.re.hi * td.re.hi + td.im.hi * td.im.hi;
  const bool nearleft = na <= DBL_MAX && nd <= DBL_MAX && na >= DBL_MIN && nd >= DBL_MIN
                            ? na <= nd
                            : std::hypot(a[0], a[1]) <= std::hypot(td.re.hi, td.im.hi);
  binomialterms t{widened(b), nearleft ? ta : td, nearleft ? td : ta, false, false, false, false, nearleft, false};
  const twocx one = constant(1), minusone = constant(-1);
  auto negated = [](twocx z) { return twocx{-z.re, -z.im}; };
  // Every quotient needs an operand of 29 or more beside b or far: most arguments have none.
  const double reach = std::fmax(std::fmax(std::fabs(b[0]), std::fabs(b[1])),
                                 std::fmax(std::fabs(t.far.re.hi), std::fabs(t.far.im.hi)));
  if (reach < 29) return t;
  t.beyond = farout(reach);
  auto crossing = [&] {
    t.farright = ratioholds(negated(t.near) + minusone, t.far);
    t.cross = t.farright || ratioholds(negated(t.far) + minusone, t.near);
  };
  // A near far out beside a b far smaller: the quotient b! / far! has a step, near, as large as
  // far itself, and its logarithm and near!'s cancel, each within about 2e-20 of their size
  // (beyond 2^12 the coefficient's last bits); crossed, the quotient's step is b + 1.
  const double nearsize = std::fmax(std::fabs(t.near.re.hi), std::fabs(t.near.im.hi));
  if (nearsize >= 0x1p12 && std::fmax(std::fabs(b[0]), std::fabs(b[1])) < 0x1p-4 * nearsize) {
    crossing();
    if (t.cross) return t;
  }
  t.right = ratioholds(t.far, t.b);
  t.left = !t.right && ratioholds(negated(t.b) - one, negated(t.far) - one);
  if (!t.right && !t.left) crossing();
  return t;
}

}  // namespace gammasteps

namespace {

// b choose a from the logarithms of the factorials, for finite a and b where none of the three
// has a pole: a sum of up to three log-gammas, each added or taken away, a quotient of two
// Stirling series, and the reflectors' logarithms, whose terms pi |Im| are taken apart first (far
// from the real axis they are far larger than the rest, which their difference would otherwise
// round away). Each is formed in one place, so that the two builds of the function hold one copy.
// Apart, where an index is far up or down the plane, the terms that are multiples of pi / 2 are
// kept apart (turnsapart); an ordinary coefficient is built without their bookkeeping. Far, where
// an index is beyond 2^1000 (farout), every term is scaled down (down) and the sum restored.
template <bool apart, bool far>
TWOFOLDSTEP void bylogs(const binomialterms& t, double out[2]) {
  out[0] = out[1] = 0;
  const twocx one = constant(1), b1 = t.b + one;
  auto negated = [](twocx z) { return twocx{-z.re, -z.im}; };
  twocx gammas[3], x{}, h{}, reflected[2];
  // lower: which of the gammas is the lower index's, taken from the one kept (lowerlngamma); fine:
  // which is taken to the finer digits instead (finelngamma), apart from the one kept.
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
        reflections = 0, l = down<far>(twocx{{ratio.re, 0}, {ratio.im, 0}});
    }
  } else if ((b1.im.hi != 0 || t.near.im.hi != 0) &&
             std::fmax(std::fabs(t.near.re.hi), std::fabs(t.near.im.hi)) < 0x1p-5 &&
             std::fmax(std::fabs(t.far.re.hi), std::fabs(t.far.im.hi)) < 64) {
    // A tiny near beside a far of ordinary size off the real axis: b! / far! and near! are each the
    // quotient of two factorials a small step apart, whose digits the three log-gammas would lose
    // to a part far below the other (on the axis the coefficient has one part, which they keep).
    l = down<far>(lnshiftedratio(t.far, t.near, t.b) - lnshiftedratio(constant(0), t.near, t.near));
  } else {
    gammas[count++] = b1;
    lower = t.nearisa ? 1 : 2;
    taken[count] = 1, gammas[count++] = t.near + one;
    taken[count] = 1, gammas[count++] = t.far + one;
  }
  // Far up or down the plane the terms that are multiples of pi / 2 are kept apart, in halves, and
  // the reflectors' pi |Im| beside them.
  twofold halves{0, 0};
  if (reflections > 0) {
    twofold y{0, 0};
    for (int k = 0; k < reflections; ++k) {
      int turns = 0;
      const twocx rest = down<far>(lnreflectorrest(reflected[k], turns, true));
      const twofold size = down<far>(magnitudeof(reflected[k].im));
      l = k == 0 ? rest : l - rest;
      y = k == 0 ? size : y - size;
      quarters += k == 0 ? turns : -turns;
    }
    if constexpr (apart) halves = -twice(y);
    else l.re = l.re - twofoldconstants::pi * y;
    if (reflectorsign < 0) l = negated(l), quarters = -quarters, halves = -halves;
  }
  // The log-gammas added to l, or taken from it; all to the finer digits where finer is set, those
  // the first pass took to them (and the lower index's kept one) as they were.
  twocx values[3];
  int valueturns[3];
  twofold valuehalves[3];
  auto addgammas = [&](bool finer) __attribute__((always_inline)) {
    for (int k = 0; k < count; ++k) {
      twocx& g = values[k];
      int& turns = valueturns[k];
      twofold& gh = valuehalves[k];
      if (!finer || (k != fine && k != lower && coarseangle(gammas[k]) > 0)) {
        turns = 0;
        const bool found = finer || k == fine ? gammaof<true, apart, far>(gammas[k], g, turns, gh)
                           : k == lower       ? lowerlngamma<false, apart, far>(t.nearisa ? t.near : t.far, g, turns, gh)
                                              : gammaof<false, apart, far>(gammas[k], g, turns, gh);
        if (!found) return false;
      } else if (k == lower && !lowerlngamma<true, apart, far>(t.nearisa ? t.near : t.far, g, turns, gh)) {
        return false;
      }
      l = taken[k] ? l - g : l + g;
      quarters += taken[k] ? -turns : turns;
      if constexpr (apart) halves = taken[k] ? halves - gh : halves + gh;
    }
    return true;
  };
  const twocx start = l;
  const int startquarters = quarters;
  const twofold starthalves = halves;
  if (!addgammas(false)) return;
  int anglescale = 0;
  twocx q = constant(0);
  twofold quotienthalves{0, 0};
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
    if constexpr (far) q = farlnfactorialratio(x, h, quotienthalves);
    else q = lnfactorialratio(x, h, quotienthalves, false);
    if (quotient < 0) q = negated(q), quotienthalves = -quotienthalves;
  }
  // The sum, the halves kept apart added once they have cancelled.
  const auto sum = [&]() __attribute__((always_inline)) {
    twocx total = l + q;
    if constexpr (apart) total.re = total.re + twofoldconstants::halfpi * (halves + quotienthalves);
    if constexpr (far) restore(total, quarters);
    return total;
  };
  exponential(sum(), quarters, out, anglescale, sined ? &sines : nullptr, sinesscale);
  // The coarse log-gammas miss up to about 2^-58 of the angle, which a part below 2^-5 of the other
  // may show: where the bound of what they miss (coarseangle) exceeds two units of that part's last
  // digit, a complex coefficient takes them to the finer digits instead, the lower index's from the
  // one kept where it is. A NaN part, taken or not, passes no test below.
  const double small = std::min(std::fabs(out[0]), std::fabs(out[1])), large = std::max(std::fabs(out[0]), std::fabs(out[1]));
  if (count > 0 && small != 0 && small < 0x1p-5 * large) {
    double missed = 0;
    for (int k = 0; k < count; ++k)
      if (k != fine) missed += coarseangle(gammas[k]);
    if (0x1p-64 * missed <= 0x1p-52 * (small / large)) return;
    l = start, quarters = startquarters, halves = starthalves;
    if (addgammas(true)) exponential(sum(), quarters, out, anglescale, sined ? &sines : nullptr, sinesscale);
  }
}

// Far out, the coefficient's two builds whose terms are scaled down, out of line.
FMACLONES void farbylogs(const binomialterms& t, bool apart, double out[2]) {
  if (apart) bylogs<true, true>(t, out);
  else bylogs<false, true>(t, out);
}

}  // namespace

namespace gammasteps {

// b choose a for finite a and b whose difference d passes the largest double, neither b! nor a! at
// a pole: ln b! - ln a! - ln d!, the last by the duplication formula, d! = 2^d z! (z - 1/2)! / sqrt
// pi for z = d / 2, a double, every term scaled down (farout). Their sizes far apart, the terms fix
// no digit of the angle, but the modulus, beyond the doubles or below them, where the operands do.
FMACLONES void binomialbeyond(const double a[2], const double b[2], double out[2]) {
  constexpr twofold halflnpi{0x1.250d048e7a1bdp-1, 0x1.7abf2ad8d5088p-58};
  const twocx z{twosum(0.5 * b[0], -0.5 * a[0]), twosum(0.5 * b[1], -0.5 * a[1])};
  const twocx gammas[4] = {widened(b) + constant(1), widened(a) + constant(1), z + constant(1), z + constant(0.5)};
  const twocx sz = down<true>(z);
  twocx l{twice(twofoldconstants::ln2) * -sz.re + down<true>(halflnpi), twice(twofoldconstants::ln2) * -sz.im};
  twofold halves{0, 0};
  int quarters = 0;
  for (int k = 0; k < 4; ++k) {
    twocx g;
    twofold gh;
    int turns = 0;
    if (!farlngamma(gammas[k], g, turns, gh)) {  // a pole of a divisor's: 0
      out[0] = out[1] = 0;
      return;
    }
    l = k == 0 ? l + g : l - g, halves = k == 0 ? halves + gh : halves - gh, quarters += k == 0 ? turns : -turns;
  }
  l.re = l.re + twofoldconstants::halfpi * halves;
  restore(l, quarters);
  exponential(l, quarters, out);
}

FMACLONES void binomialbylogs(const binomialterms& t, double out[2]) {
  const bool apart = turnsapart(std::max({std::fabs(t.b.im.hi), std::fabs(t.near.im.hi), std::fabs(t.far.im.hi)}));
  if (t.beyond)
    farbylogs(t, apart, out);
  else if (apart)
    bylogs<true, false>(t, out);
  else
    bylogs<false, false>(t, out);
}

}  // namespace gammasteps
