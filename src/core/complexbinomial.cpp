// BINOMIAL of complex numbers: the falling product of a small whole lower index, the series of two
// tiny indices, the logarithms of the factorials (binomiallogs.cpp) off the real axis and far out,
// three real factorials by the real coefficient, and the formula's factorials, scaled, at poles and
// for whole numbers.
#include "core/factorial.h"

#include <algorithm>
#include <cmath>

#include "core/flops.h"
#include "core/gammasteps.h"

using namespace gammasteps;

namespace {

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
  // but at a pole, NaN or infinite operands, which keep the formula, and where all three factorials
  // are real, which take the real coefficient.
  const bool operands = std::isfinite(aa[0]) && std::isfinite(aa[1]) && std::isfinite(bb[0]) && std::isfinite(bb[1]);
  const bool finite = operands && std::isfinite(d[0]) && std::isfinite(d[1]);
  auto poleat = [tolerance](const double z[2]) { return onaxis(z, tolerance) && factorialpole(z[0]); };
  const bool pole = poleat(aa) || poleat(bb) || poleat(d);
  const bool real = onaxis(aa, tolerance) && onaxis(bb, tolerance) && onaxis(d, tolerance);
  if (finite && !pole && !real && aa[1] == 0 && aa[0] >= 1 && aa[0] <= 4 && aa[0] == std::trunc(aa[0])) {
    tally::flops(4);  // b and b - a off the axis
    thisthread.aplerr = 0;
    fallingproduct(bb, static_cast<int>(aa[0]), out);
    return;
  }
  const binomialterms t = terms(aa, bb);
  // What the three factorials of the formula count: two for each off the real axis.
  const int flops = 2 * ((std::fabs(d[1]) >= tolerance) + (std::fabs(aa[1]) >= tolerance) + (std::fabs(bb[1]) >= tolerance));
  if (finite && !pole && (!real || t.right || t.left || t.cross)) {
    tally::flops(flops);
    thisthread.aplerr = 0;
    if (std::max({std::fabs(aa[0]), std::fabs(aa[1]), std::fabs(d[0]), std::fabs(d[1])}) < 0x1p-5)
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
  // Finite operands whose difference passes every double: one far left, the other far right, or up
  // and down (never all three factorials real, whose whole numbers there leave a pole).
  if (operands && !finite && !pole) {
    tally::flops(flops);
    thisthread.aplerr = 0;
    return binomialbeyond(aa, bb, out);
  }
  // All three factorials real (within the tolerance): the real coefficient, whose rules keep b - a
  // exact where the formula's steep factorials would magnify its rounding; whole numbers keep the
  // formula's exact products.
  if (finite && !pole && !(aa[0] == std::trunc(aa[0]) && bb[0] == std::trunc(bb[0]))) {
    out[0] = binom(aa[0], bb[0]), out[1] = 0;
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
  // A pole of a! or (b - a)! of finite operands makes the coefficient 0, whatever the other
  // factorial, beyond every double too, where their product would be 0 times an infinity.
  if (norm(p) == 0 || ((poleat(aa) || poleat(d)) && operands)) {
    out[0] = out[1] = 0;
    return;
  }
  cx q = g3 / p;
  out[0] = scaled(q.re, e3 - e1 - e2);
  out[1] = scaled(q.im, e3 - e1 - e2);
}
