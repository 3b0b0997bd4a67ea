// Products and quotients of numbers as MULTIPLY and DIVIDE form them, for them and for what
// multiplies or divides numbers without calling them (RESIDUE, the reductions, MASK), so that
// every path gets the same bits; and the rescue of quotients whose products or squared norms,
// and of magnitudes whose sums of squares, leave the normal range.
//
// Each routine takes the left factor (the dividend) first, reads every operand before it writes
// its output (which may be one of them), and returns the floating-point operations it counts;
// the caller adds them to its counter. Products are rounded before they are added (the build
// forbids contracting them into fused multiply-adds), so every caller gets the same bits.
#pragma once

#include <cfloat>
#include <cmath>

// A real product: a zero factor gives +0.0, whatever the other holds (a NaN or an infinity too).
// A product neither zero nor NaN (its magnitude above 0) has no zero factor, so the factors are
// tested only behind it: one compare of the product on the common way.
inline double realproduct(double x, double y) {
  const double p = x * y;
  if (std::fabs(p) > 0) [[likely]] return p;
  return x == 0 || y == 0 ? +0.0 : p;
}
// A real quotient: a NaN over a NaN is 1.
inline double realquotient(double x, double y) {
  return std::isnan(x) && std::isnan(y) ? 1.0 : x / y;
}

// The product and the right quotient (a times the inverse of b) of two numbers given by their
// components: na and nb of them, 1 for an integer or a real, 2 for a complex number, 4 for a
// quaternion, 8 for an octonion (the components of a lower kind that a higher one has are zero,
// and their terms are never formed). out gets max(na, nb) components. Complex products keep
// their shortcuts; quaternion products and quotients leave out the terms of a zero k part (14,
// 20 or 28 operations; quotients 26, 31, 34 or 42); octonions follow the unit table (120; the
// quotient 150, and 86 or 54 over a quaternion or complex dividend).
int numberproduct(const double* a, int na, const double* b, int nb, double* out);
int numberquotient(const double* a, int na, const double* b, int nb, double* out);

// (a, b) times (c, d), with the shortcuts of zero second components: 1, 2 or 6 operations. In the
// general case a NaN component becomes +infinity.
int complexproduct(const double l[2], const double r[2], double out[2]);
// The operations complexproduct counts for l times r, told by the zero second components alone.
inline int complexproductcount(const double l[2], const double r[2]) {
  return l[1] == 0 ? (r[1] == 0 ? 1 : 2) : r[1] == 0 ? 2 : 6;
}
// A complex number times a real factor: 2 operations, no shortcut.
int complexscaled(const double c[2], double x, double out[2]);
// A complex number over a real: 2 operations.
inline int complexbyreal(const double l[2], double x, double out[2]) {
  const double a = l[0], b = l[1];
  out[0] = a / x;
  out[1] = b / x;
  return 2;
}

// A sum of squares that overflowed or fell below the smallest normal although its n components
// are finite and not all zero: the binary exponent of its largest component, by which scaling
// brings it near 1. 0 when the plain sum stands (zero, infinite or NaN components keep the IEEE
// result they give).
int divisorscale(const double* r, int n, double norm);

// Whether a quotient's products of the dividend's na components a with the divisor's nb
// components r, and the divisor's squared norm, can leave the normal range, with the binary
// exponents of the largest magnitudes of each by which scaling brings them near 1 (0 for a zero,
// infinite or NaN dividend). False where the plain formula stands: the products and squares stay
// far inside the range, or a zero, infinite or NaN divisor gives the IEEE result it gives.
bool quotientscales(double ma, double mb, const double* a, int na, const double* r, int nb,
                    int& ea, int& eb);

// The quotient of the operands scaled, out of line: where the plain formula still stands (see
// quotientscales) it is formed as given.
template <int NA, int NB, int M, class Plain>
[[gnu::noinline]] void scaledquotient(const double (&a)[NA], const double (&r)[NB], double (&out)[M],
                                      Plain plain) {
  double ma = 0, mb = 0;  // the largest magnitudes, NaNs left out
  for (int k = 0; k < NA; ++k) ma = std::fabs(a[k]) > ma ? std::fabs(a[k]) : ma;
  for (int k = 0; k < NB; ++k) mb = std::fabs(r[k]) > mb ? std::fabs(r[k]) : mb;
  int ea, eb;
  if (!quotientscales(ma, mb, a, NA, r, NB, ea, eb)) {
    plain(a, r, out);
    return;
  }
  double sa[NA], sr[NB];
  for (int k = 0; k < NA; ++k) sa[k] = std::ldexp(a[k], -ea);
  for (int k = 0; k < NB; ++k) sr[k] = std::ldexp(r[k], -eb);
  plain(sa, sr, out);
  for (int k = 0; k < M; ++k) out[k] = std::ldexp(out[k], ea - eb);
}

// Whether the plain formula of a quotient of a by r stands as it is: the largest magnitudes of
// both and their product lie far inside the normal range. False for a zero, infinite or NaN
// divisor and a zero, infinite or NaN dividend, but for a NaN beyond the first component, which
// the scaled computation tells.
template <int NA, int NB>
inline bool plainquotientstands(const double (&a)[NA], const double (&r)[NB]) {
  double ma = std::fabs(a[0]), mb = std::fabs(r[0]);
  for (int k = 1; k < NA; ++k) ma = std::fabs(a[k]) > ma ? std::fabs(a[k]) : ma;
  for (int k = 1; k < NB; ++k) mb = std::fabs(r[k]) > mb ? std::fabs(r[k]) : mb;
  const double p = ma * mb;
  return (mb >= 0x1p-500) & (mb <= 0x1p500) & (p >= 0x1p-960) & (p <= 0x1p1016);
}

// Computes the quotient of the dividend a of NA components by the divisor r of NB with
// plain(dividend, divisor, out), which writes the M components of the quotient, its formula set
// by the caller from the operands as given. Where the products or the squared norm could leave
// the normal range, both operands are scaled by powers of two and the quotient scaled back:
// exact for normal numbers, so that no ordinary result moves and a quotient within range is
// neither lost to an overflow nor rounded by an underflow on the way. The test inline is one
// on the largest magnitudes and their product (plainquotientstands), with plain inlined beside it.
template <int NA, int NB, int M, class Plain>
inline void rescuedquotient(const double (&a)[NA], const double (&r)[NB], double (&out)[M],
                            Plain plain) {
  if (plainquotientstands(a, r)) [[likely]]
    plain(a, r, out);
  else
    scaledquotient(a, r, out, plain);
}

// The quotient's formula, set by whether the second components b and d of the operands as given
// are zero.
inline void plainquotient(const double* l, const double* r, bool bzero, bool dzero, double* out) {
  const double a = l[0], b = l[1], c = r[0], d = r[1];
  if (bzero && dzero) {
    out[0] = a / c;
    out[1] = +0.0;
  } else if (bzero) {
    const double n = c * c + d * d;
    out[0] = (a * c) / n;
    out[1] = -(a * d) / n;
  } else if (dzero) {
    const double n = c * c;
    out[0] = (a * c) / n;
    out[1] = (c * b) / n;
  } else {
    const double n = c * c + d * d;
    out[0] = (a * c + b * d) / n;
    out[1] = (c * b - a * d) / n;
  }
}

// (a, b) over (c, d), with the shortcuts of zero second components: 1, 7, 5 or 11 operations. In
// line but for the rescue, as the rules that divide element by element ask it of each; the plain
// formula alone where the caller knows that it stands (plainquotientstands).
template <bool rescued = true>
inline int complexquotient(const double l[2], const double r[2], double out[2]) {
  const bool bzero = l[1] == 0, dzero = r[1] == 0;
  const double dividend[2] = {l[0], l[1]}, divisor[2] = {r[0], r[1]};
  const auto plain = [bzero, dzero](const double* a, const double* s, double* o) {
    plainquotient(a, s, bzero, dzero, o);
  };
  double q[2];
  if constexpr (rescued) rescuedquotient(dividend, divisor, q, plain);
  else plain(dividend, divisor, q);
  out[0] = q[0];
  out[1] = q[1];
  return bzero && dzero ? 1 : bzero ? 7 : dzero ? 5 : 11;
}

// A real over a complex number: x times the conjugate over the squared norm, 8 operations. In
// line, as complexquotient is.
template <bool rescued = true>
inline int realbycomplex(double x, const double r[2], double out[2]) {
  const double dividend[1] = {x}, divisor[2] = {r[0], r[1]};
  const auto plain = [](const double* a, const double* s, double* o) {
    const double n = s[0] * s[0] + s[1] * s[1];
    o[0] = (s[0] * a[0]) / n;
    o[1] = (s[1] * -a[0]) / n;
  };
  double q[2];
  if constexpr (rescued) rescuedquotient(dividend, divisor, q, plain);
  else plain(dividend, divisor, q);
  out[0] = q[0];
  out[1] = q[1];
  return 8;
}

// The square root of a sum of squares of the n components v, formed by the caller in its own
// order; formed again from the components scaled by a power of two when the sum left the normal
// range although the components are finite and not all zero. Every magnitude is formed so (here
// or, by the rules that divide by one, with divisorscale's scale), so that one within range is
// neither infinite nor zero.
// The plain root within the normal range is inline, the scaled one out of line.
double outofrangeroot(const double* v, int n, double sumofsquares);
inline double rescuedroot(const double* v, int n, double sumofsquares) {
  if (sumofsquares >= DBL_MIN && sumofsquares <= DBL_MAX) [[likely]] return std::sqrt(sumofsquares);
  return outofrangeroot(v, n, sumofsquares);
}
// The natural logarithm of that root, formed as the logarithm of the scaled root plus the
// scale's when the sum left the normal range: finite even where the root itself would overflow.
double outofrangelogroot(const double* v, int n, double sumofsquares);
inline double rescuedlogroot(const double* v, int n, double sumofsquares) {
  if (sumofsquares >= DBL_MIN && sumofsquares <= DBL_MAX) [[likely]]
    return std::log(std::sqrt(sumofsquares));
  return outofrangelogroot(v, n, sumofsquares);
}
