// CIRCULAR: the fifteen circle functions of a real or complex value (of the first two components
// of a quaternion or octonion), over the CIRCULAR frame. Every step adds its fixed operation
// count to `f`; a complex rule counts its formula's closing terms apart, in `n.extra`.
//
// The counts follow the closed formulas below, evaluated in the order written, each operation
// rounded on its own. The formulas of the inverse functions and of the square roots of 1 - z^2,
// 1 + z^2 and z^2 - 1 cancel or overflow far from the origin, near their cuts and beside the
// axes: a test on the argument keeps them where they are right in each part (for the odd asinh
// and asin also at -z), and elsewhere the value comes from the library's complex functions and
// the roots of squares formed without cancellation, with the count the formula's own tests give.

#include <cmath>
#include <complex>
#include <cstring>

#include "core/math.h"
#include "core/products.h"
#include "scalar/circularframe.h"

namespace {

using complexd = std::complex<double>;

// A complex value's parts, and a complex rule's count: its steps and its formula's closing terms
// apart (a complex value counts both, a quaternion one more under -2, an octonion its steps
// alone).
struct circlepair {
  double re, im;
};
struct circlecounts {
  int steps = 0, extra = 0;
};

// A part that came out NaN from a square or a product stands for an overflowed infinity.
inline double overflowed(double v) { return std::isnan(v) ? INFINITY : v; }

inline circlepair csquare(double x, double y, int& f) {
  if (y == 0) {
    f += 1;
    return {x * x, 0};
  }
  f += 6;
  return {overflowed(x * x - y * y), overflowed(x * (y + y))};
}

// croot's cases for (a, b): b negligible, with the root on the positive real axis (0 < a) or
// on the positive imaginary one; a negligible, on a diagonal; or general. The modulus is formed
// only where a part can be negligible at all.
enum rootcase { realaxis, imaginaryaxis, diagonal, general };
constexpr int rootcount[] = {3, 4, 5, 14};

inline rootcase rootcaseof(double a, double b) {
  if (b + 1.0 == 1.0 || a + 1.0 == 1.0) {
    const double modulus = std::hypot(a, b);
    if (negligible(b, modulus)) return 0 < a ? realaxis : imaginaryaxis;
    if (negligible(a, modulus)) return diagonal;
  }
  return general;
}

// The root in the cases but the general one: square roots alone.
inline circlepair axisroot(rootcase c, double a, double b) {
  switch (c) {
    case realaxis: return {std::sqrt(a), 0};
    case imaginaryaxis: return {0, std::sqrt(-a)};
    default: {  // diagonal
      if (0 < b) {
        double r = std::sqrt(b * 0.5);
        return {r, r};
      }
      double r = std::sqrt(b * -0.5);
      return {r, -r};
    }
  }
}

inline circlepair croot(double a, double b, int& f) {
  const rootcase k = rootcaseof(a, b);
  f += rootcount[k];
  if (k != general) return axisroot(k, a, b);
  const double z[2] = {a, b};
  double r = std::sqrt(rescuedroot(z, 2, a * a + b * b));
  double h = std::atan2(b, a) * 0.5;
  double c = std::cos(h), s = std::sin(h);
  if (std::fabs(c) < 1e-15) c = 0;
  if (std::fabs(s) < 1e-15) s = 0;
  return {c * r, s * r};
}

inline circlepair cquotient(double ar, double ai, double br, double bi, int& f) {
  const double l[2] = {ar, ai}, r[2] = {br, bi};
  double q[2];
  f += complexquotient(l, r, q);
  return {q[0], q[1]};
}

inline circlepair clogarithm(double a, double b, int& f) {
  f += 7;
  double angle = axisangle(b, a);
  const double z[2] = {a, b};
  return {rescuedlogroot(z, 2, a * a + b * b), angle};
}

inline circlepair cproduct(double ar, double ai, double br, double bi, int& f) {
  if (bi == 0) {
    if (ai == 0) {
      f += 1;
      return {ar * br, 0};
    }
    f += 2;
    return {ar * br, ai * br};
  }
  if (ai == 0) {
    f += 2;
    return {ar * br, ar * bi};
  }
  f += 6;
  return {overflowed(ar * br - ai * bi), overflowed(ai * br + ar * bi)};
}

// The sign rule of the inverse cosines: a result with a negative real part is turned round, and
// one whose real part is lost in rounding lies on the imaginary axis. Zero is tested first, on
// the magnitude, so that a real part of -2^-53 left by the logarithm of a unit modulus does not
// flip the imaginary part; the modulus is formed only where the real part can be negligible at
// all. True when either branch was taken.
inline bool turnround(circlepair& z) {
  if (std::fabs(z.re) + 1.0 == 1.0 && negligible(std::fabs(z.re), std::hypot(z.re, z.im))) {
    z = {0, std::fabs(z.im)};
    return true;
  }
  if (z.re < 0) {
    z = {-z.re, -z.im};
    return true;
  }
  return false;
}

// The sum z + croot(z^2 - 1) whose logarithm -6 and -2 take.
inline circlepair cosinesum(double x, double y, int& f) {
  circlepair w = csquare(x, y, f), r = croot(w.re - 1, w.im, f);
  return {x + r.re, y + r.im};
}

// The closed formulas, with their counts.
[[gnu::always_inline]] inline circlepair formula(int s, double x, double y, circlecounts& n) {
  int& f = n.steps;
  switch (s) {
    case -7: {
      circlepair p = clogarithm(x + 1, y, f), m = clogarithm(1 - x, -y, f);
      n.extra = 7;
      return {(p.re - m.re) * 0.5, (p.im - m.im) * 0.5};
    }
    case -6: {
      circlepair u = cosinesum(x, y, f), z = clogarithm(u.re, u.im, f);
      n.extra = turnround(z) ? 11 : 5;
      return z;
    }
    case -5: {
      circlepair w = csquare(x, y, f), r = croot(w.re + 1, w.im, f);
      n.extra = 3;
      return clogarithm(x + r.re, y + r.im, f);
    }
    case -4: {
      double p = x + 1;
      f += 3;
      // The squared modulus of z + 1 beside itself: negligible only where it is 0.
      if (p == 0 && y == 0) {
        n.extra = 2;
        return {0, 0};
      }
      double m = x - 1;
      circlepair q;
      if (y == 0) {
        f += 1;
        q = {m / p, 0};
      } else {
        f += 11;
        double d = p * p + y * y;
        q = {(m * p + y * y) / d, (y * (p - m)) / d};
      }
      circlepair r = croot(q.re, q.im, f);
      n.extra = 3;
      return cproduct(r.re, r.im, p, y, f);
    }
    case -3: {
      circlepair q = cquotient(1 - y, x, y + 1, -x, f);
      circlepair r = croot(q.re, q.im, f);
      circlepair l = clogarithm(r.re, r.im, f);
      n.extra = 4;
      return {l.im, -l.re};
    }
    case -2: {
      circlepair u = cosinesum(x, y, f), l = clogarithm(u.re, u.im, f);
      circlepair z = {l.im, -l.re};
      n.extra = turnround(z) ? 13 : 6;
      return z;
    }
    case -1: {
      circlepair w = csquare(x, y, f), r = croot(1 - w.re, -w.im, f);
      circlepair l = clogarithm(r.re - y, x + r.im, f);
      n.extra = 5;
      return {l.im, -l.re};
    }
    case 0: {
      circlepair w = csquare(x, y, f);
      n.extra = 2;
      return croot(1 - w.re, -w.im, f);
    }
    case 1:
      n.extra = 6;
      return {std::cosh(y) * std::sin(x), std::sinh(y) * std::cos(x)};
    case 2:
      n.extra = 7;
      return {std::cosh(y) * std::cos(x), -(std::sinh(y) * std::sin(x))};
    case 3: {
      double sx = std::sin(x), cx = std::cos(x), chy = std::cosh(y), shy = std::sinh(y);
      circlepair t = cquotient(sx * chy, shy * cx, cx * chy, -(sx * shy), f);
      n.extra = 9;
      // Far from the real axis the squares in the quotient overflow while tan is i sign y to
      // the last bit.
      if (std::isfinite(x) && std::isfinite(y) && !(std::isfinite(t.re) && std::isfinite(t.im)))
        t = {0, std::copysign(1.0, y)};
      return t;
    }
    case 4: {
      circlepair w = csquare(x, y, f);
      n.extra = 1;
      return croot(w.re + 1, w.im, f);
    }
    case 5:
      n.extra = 6;
      return {std::sinh(x) * std::cos(y), std::cosh(x) * std::sin(y)};
    case 6:
      n.extra = 6;
      return {std::cosh(x) * std::cos(y), std::sinh(x) * std::sin(y)};
    default: {  // 7
      double shx = std::sinh(x), chx = std::cosh(x), cy = std::cos(y), sy = std::sin(y);
      circlepair t = cquotient(shx * cy, sy * chx, chx * cy, shx * sy, f);
      n.extra = 8;
      // Far from the imaginary axis tanh is sign x to the last bit.
      if (std::isfinite(x) && std::isfinite(y) && !(std::isfinite(t.re) && std::isfinite(t.im)))
        t = {std::copysign(1.0, x), 0};
      return t;
    }
  }
}

// An argument on a cut takes the side of it that the formulas give, whatever the sign of its zero
// part: the part, or the zero of the sign given.
inline double side(double part, bool negative) {
  return part == 0 ? (negative ? -0.0 : 0.0) : part;
}

// croot's branch of the root p of a value w whose imaginary part is b: p itself, but a w whose
// imaginary part is negligible lies on the real axis, with its root on the positive half of one
// axis; a zero's is (0, -0), the root of -0.
inline circlepair onbranch(complexd p, double b, double modulus) {
  if (!negligible(b, modulus)) return {p.real(), p.imag()};
  if (p == 0.0) return {0, -0.0};
  if (std::fabs(p.real()) > std::fabs(p.imag())) return {std::fabs(p.real()), 0};
  return {0, std::fabs(p.imag())};
}

// The principal root of 1 - z^2 (sign -1), 1 + z^2 (sign 1, c 1) or z^2 - 1 (sign 1, c -1), with
// the square formed next to 1 without cancellation (the difference of squares beside 1 factored),
// so that each part is right to its own size; far out z is scaled by a power of two first and
// the root scaled back, so that no square overflows where the root is within range. im gets
// the imaginary part of the square, for the branch.
inline complexd rootofsquare(double c, double sign, double x, double y, double& im) {
  const double big = std::fmax(std::fabs(x), std::fabs(y));
  int e = 0;
  double re;
  if (big > 0x1p500) {
    e = std::ilogb(big);
    x = std::ldexp(x, -e), y = std::ldexp(y, -e);
    re = sign * ((x - y) * (x + y)) + std::ldexp(c, -2 * e);
  } else if (sign < 0) {
    re = (1 - x) * (1 + x) + y * y;
  } else if (c > 0) {
    re = (1 - y) * (1 + y) + x * x;
  } else {
    re = (x - 1) * (x + 1) - y * y;
  }
  im = sign * (x * (y + y));
  const complexd p = std::sqrt(complexd(re, im));
  if (e == 0) return p;
  im = std::ldexp(im, 2 * e);
  return {std::ldexp(p.real(), e), std::ldexp(p.imag(), e)};
}

// (z + 1) croot((z - 1) / (z + 1)), right in each part. Where croot puts the root r of the
// quotient q on an axis (q's imaginary part negligible), the product of r with z + 1 is exact but
// for its rounding; elsewhere it is the root of z^2 - 1 on the side of z (Re(root conj z) > 0,
// as z root(1 - 1/z^2)), taken from the square formed without cancellation. Far out q is formed
// from z scaled by a power of two, where it needs no more than its real part.
inline circlepair squareless1(double x, double y) {
  double qr, qi;
  const double big = std::fmax(std::fabs(x), std::fabs(y));
  if (big > 0x1p500) {
    const int e = std::ilogb(big);
    const double u = std::ldexp(x, -e), v = std::ldexp(y, -e), t = std::ldexp(1.0, -e);
    const double a = u + t, m = u - t, d = a * a + v * v;
    qr = (m * a + v * v) / d, qi = (v * (a - m)) / d;
  } else {
    const double a = x + 1, m = x - 1, d = a * a + y * y;
    qr = (m * a + y * y) / d, qi = (y * (a - m)) / d;
  }
  if (qi + 1.0 == 1.0 && negligible(qi, std::hypot(qr, qi))) {
    if (0 < qr) {
      const double r = std::sqrt(qr);
      return {(x + 1) * r, y * r};
    }
    const double r = std::sqrt(-qr);
    return {-(y * r), (x + 1) * r};
  }
  double im;
  complexd p = rootofsquare(-1, 1, x, y, im);
  if ((x / big) * p.real() + (y / big) * p.imag() < 0) p = -p;
  return {p.real(), p.imag()};
}

// Where on the real axis the closed formula is right in each part: it neither cancels (next to
// the ends of the cuts, or in the sums of a root and a negative value) nor overflows (in the
// squares), and every worked value lies there: 0, the magnitude 1, and the bands given.
[[gnu::always_inline]] inline bool formulaonaxis(int s, double x) {
  const double a = std::fabs(x);
  if (a == 0 || a == 1) return true;
  constexpr double far = 0x1p500;
  switch (s) {
    case -7: return a >= 0.5 && a <= 2;
    case -6: case -2: return a <= 0.5 || (x >= 1.5 && x <= far);
    case -5: return x >= 0.5 && x <= far;
    case -4: return true;
    case -3: return a >= 0.5 && a <= far;
    case -1: return (a >= 0.25 && a <= 0.5) || (x >= 1.5 && x <= far);
    case 0: return a <= 0.5 || (a >= 1.5 && a <= far);
    default: return a <= far;  // 4
  }
}

// Right of the imaginary axis, within range, not so near the real axis that the logarithm's
// angle is lost beside its modulus, and not below it where the root of a square whose imaginary
// part is negligible is put on the positive imaginary axis, across from z (1e-300-1e10i).
inline bool rightside(double x, double y) {
  const double b = std::fabs(y);
  return x > 0 && x <= 0x1p500 && b <= 0x1p500 && b >= 0x1p-40 * x &&
         (0 < y || 1.0 + x * (y + y) != 1.0);
}

// Where the closed formula is right in each part: on the real axis in the bands above; and for
// acos and acosh, and for asinh, on the right side away from their cut and segment ([-1, 1] and
// [-i, i]) and its ends, where the root of z^2 - 1 (z^2 + 1) lies on the side of z and the sum
// in the logarithm adds. asin z is -i asinh iz, formed alike.
[[gnu::always_inline]] inline bool formulaband(int s, double x, double y) {
  if (y == 0) return formulaonaxis(s, x);
  switch (s) {
    case -6: case -2: return rightside(x, y) && (x >= 2 || std::fabs(y) >= 2);
    case -5: return rightside(x, y) && (x >= 1 || std::fabs(y) >= 2);
    case -1: return rightside(-y, x) && (-y >= 1 || std::fabs(x) >= 2);
    default: return false;
  }
}

// The value of an inverse function or a root of a complex z, right in each part: the library's
// functions on their side of each cut, the roots from the squares formed without cancellation.
[[gnu::always_inline]] inline circlepair sound(int s, double x, double y) {
  complexd v;
  switch (s) {
    case -7: v = std::atanh(complexd(x, side(y, x > 1))); break;
    case -6: v = std::acosh(complexd(x, side(y, x < -1))); break;
    case -5: v = std::asinh(complexd(side(x, y < 0), y)); break;
    case -4: return squareless1(x, side(y, false));
    case -3: v = std::atan(complexd(side(x, false), y)); break;
    case -2: v = std::acos(complexd(x, side(y, true))); break;
    case -1: v = std::asin(complexd(x, side(y, x > 1))); break;
    case 0: {
      double im;
      complexd p = rootofsquare(1, -1, x, side(y, false), im);
      return onbranch(p, im, std::norm(p));
    }
    default: {  // 4
      double im;
      complexd p = rootofsquare(1, 1, x, side(y, false), im);
      return onbranch(p, im, std::norm(p));
    }
  }
  return {v.real(), v.imag()};
}

// Whether croot of (a, b), in case k, comes out with an imaginary part of 0: on the real axis,
// on the imaginary one at a zero, or in the general case where the sine of the half angle
// flushes.
inline bool realroot(rootcase k, double a, double b) {
  switch (k) {
    case realaxis: return true;
    case imaginaryaxis: return a == 0;
    case diagonal: return false;
    default:
      return 0 < a && std::fabs(b) < 4e-15 * a && std::fabs(std::sin(std::atan2(b, a) * 0.5)) < 1e-15;
  }
}

// Whether the sign rule of -6 (s) or -2 turns round the logarithm of the formula's sum a + ib,
// as turnround decides on clogarithm's value, with the logarithm and the angle formed only
// where the test needs them. For -6 the logarithm of the modulus is at most 0 exactly where the
// modulus is at most 1 (the next double above 1 has a logarithm of 2^-52, not negligible); for
// -2 the angle is snapped to 0 or pi, NaN with a part, negative with b, or, but for a tiny
// positive one, too large to be negligible.
inline bool sumturns(int s, double a, double b) {
  if (s == -6) return std::sqrt(a * a + b * b) <= 1;
  if (b + 1.0 == 1.0 && negligible(b, std::hypot(a, b))) return !(a < 0);
  if (std::isnan(a) || std::isnan(b)) return false;  // the angle is NaN
  if (b < 0) return true;
  if (a <= 0 || b >= 0x1p-51 * a) return false;
  int f = 0;
  circlepair l = clogarithm(a, b, f), z = {l.im, -l.re};
  return turnround(z);
}

// Whether the sign rule of -6 or -2 turns the formula's value round, for a z where croot's root
// of the square less 1, (a, b), takes its general case; v is the sound value, acosh z for -6 and
// acos z for -2. Exactly the formula's sum is exp(+-acosh z), + where its root lies on the side
// of z (right of the imaginary axis): its modulus e^(+-rho), rho = Re acosh z, decides -6, and the
// sign and size of its angle +-phi, phi = Re acos z, decide -2. The sum formed
// in doubles is off by less than e, from the rounding of the square (beside 1 over the root's
// modulus) and of the root and the sum, each bounded eight times over. Only where that error
// could cross the rule's boundary, beside the segment [-1, 1], beside the real axis for -2 and
// far left of the imaginary axis where the sum cancels to its rounding, does the formula's root
// itself decide.
inline bool generalturns(int s, double x, double y, circlepair v, double a, double b) {
  constexpr double pi = 3.141592653589793, trim = 1 - 0x1p-40;  // trim: v's own rounding
  const double rho = (s == -6 ? v.re : std::fabs(v.im)) * trim;
  const double zz = x * x + y * y, modulus = std::sqrt(zz);
  const double root = std::sqrt(std::sqrt((x - 1) * (x - 1) + y * y) * std::sqrt((x + 1) * (x + 1) + y * y));
  const double most = modulus + root, least = std::fmax(1 + rho, modulus);  // bounds of e^rho
  const double e = 0x1p-48 * ((zz + 1) / root + root + most + 1);
  const bool onside = x > 0;
  if (s == -6) {
    if (onside ? least - e > 1 + 0x1p-50 : 1 / least + e < 1 - 0x1p-50) return !onside;
  } else {
    // The sum's modulus lies within [lo, hi] and its angle is +-phi.
    const double lo = onside ? least : 1 / most, hi = onside ? most : 1 / least, phi = v.re;
    const double sine = std::fmin(phi, pi - phi) * (2 / pi) * trim;
    if (lo * sine - e > 0x1p-51 * (1 + hi + e)) return (y < 0) == onside;
    // Right of 1 beside the real axis the sum's parts add without cancelling: its real part is
    // at least x, and its imaginary part at most y plus the root's, the root's modulus times the
    // half angle of (a, b). An angle so small, whatever its sign, that it is negligible beside 1
    // and beside the logarithm, at least log x, turns the value round.
    if (x > 1 && a > 0) {
      const double im = (std::fabs(y) + std::sqrt(std::hypot(a, b)) * std::fabs(b) / (2 * a)) * (1 + 0x1p-48);
      const double logarithm = std::log(x);
      if (logarithm > 0x1p-40 && im / x < 0x1p-55 * std::fmin(1, logarithm)) return true;
    }
  }
  int f = 0;
  circlepair r = croot(a, b, f);
  return sumturns(s, x + r.re, y + r.im);
}

// Whether the sign rule of -6 or -2 turns the formula's value round at z, given croot's case k
// for the square less 1, (a, b): from the sum formed by square roots alone outside the general
// case.
inline bool cosineturns(int s, double x, double y, circlepair v, rootcase k, double a, double b) {
  if (k == general) return generalturns(s, x, y, v, a, b);
  circlepair r = axisroot(k, a, b);
  return sumturns(s, x + r.re, y + r.im);
}

// The counts the closed formulas give outside their bands, from their tests on the square, the
// quotient and the roots, without their logarithms and angles; v is the sound value, from which
// the sign rule of -6 and -2 is told.
[[gnu::always_inline]] inline void formulacounts(int s, double x, double y, circlepair v, circlecounts& n) {
  // csquare's value and count.
  const double p = y == 0 ? x * x : overflowed(x * x - y * y), q = y == 0 ? 0 : overflowed(x * (y + y));
  const int square = y == 0 ? 1 : 6;
  int& f = n.steps;
  switch (s) {
    case -7:
      f += 14;
      n.extra = 7;
      return;
    case -6: case -2: {
      const rootcase k = rootcaseof(p - 1, q);
      f += square + rootcount[k] + 7;
      const bool turned = cosineturns(s, x, y, v, k, p - 1, q);
      n.extra = s == -6 ? (turned ? 11 : 5) : (turned ? 13 : 6);
      return;
    }
    case -5:
      f += square + rootcount[rootcaseof(p + 1, q)] + 7;
      n.extra = 3;
      return;
    case -4: {
      const double a = x + 1, m = x - 1, d = a * a + y * y;
      const double qr = (m * a + y * y) / d, qi = (y * (a - m)) / d;
      const rootcase k = rootcaseof(qr, qi);
      f += 3 + 11 + rootcount[k] + (realroot(k, qr, qi) ? 2 : 6);  // off the axis alone
      n.extra = 3;
      return;
    }
    case -3: {
      const double l[2] = {1 - y, x}, r[2] = {y + 1, -x};
      double w[2];
      f += complexquotient(l, r, w);
      f += rootcount[rootcaseof(w[0], w[1])] + 7;
      n.extra = 4;
      return;
    }
    case -1:
      f += square + rootcount[rootcaseof(1 - p, -q)] + 7;
      n.extra = 5;
      return;
    case 0:
      f += square + rootcount[rootcaseof(1 - p, -q)];
      n.extra = 2;
      return;
    default:  // 4
      f += square + rootcount[rootcaseof(p + 1, q)];
      n.extra = 1;
      return;
  }
}

// The complex rule: each element computed once. In the formulas' bands, where their worked
// values lie, and for infinite or NaN parts, the formula gives value and count. asinh and asin
// are odd: off the real axis, where -z lies in the band, the formula at -z gives the value, and
// the count, since its tests meet the same square there. Elsewhere the value is the sound one and
// the count the formula's tests give.
[[gnu::always_inline]] inline circlepair circlecomplex(int s, double x, double y, circlecounts& n) {
  if ((s > 0 && s != 4) || !std::isfinite(x) || !std::isfinite(y) || formulaband(s, x, y))
    return formula(s, x, y, n);
  if ((s == -5 || s == -1) && y != 0 && formulaband(s, -x, -y)) {
    const circlepair p = formula(s, -x, -y, n);
    return {-p.re, -p.im};
  }
  const circlepair v = sound(s, x, y);
  formulacounts(s, x, y, v, n);
  return v;
}

[[gnu::always_inline]] inline double circlereal(int s, double x, int& f) {
  switch (s) {
    case -7: return std::atanh(x);
    case -6: return std::acosh(x);
    case -5: return std::asinh(x);
    // The squares of -4, 0 and 4 are factored (a - 1 is exact beside 1) or left out far out,
    // where 1 is negligible beside them: they neither cancel next to 1 nor overflow.
    case -4: {
      const double a = std::fabs(x);
      return a < 0x1p500 ? std::sqrt((a - 1.0) * (a + 1.0)) : a;
    }
    case -3: return std::atan(x);
    case -2: return std::acos(x);
    case -1: return std::asin(x);
    case 0: return std::sqrt((1.0 - x) * (1.0 + x));
    case 1: case 2:
      f += 1;
      return s == 1 ? flushedsin(x) : flushedcos(x);
    case 3: return std::tan(x);
    case 4: return std::fabs(x) < 0x1p500 ? std::sqrt(x * x + 1.0) : std::fabs(x);
    case 5: return std::sinh(x);
    case 6: return std::cosh(x);
    default: return std::tanh(x);
  }
}

// A real or complex value's selected function; a quaternion's or an octonion's of its first two
// components as a complex value, the others kept.
struct circlerules {
  template <numbertag T>
  [[gnu::always_inline]] static void rule(T, int s, const dataelement& v, dyadicresult& o) {
    if constexpr (realtag<T>) {
      int f = 0;
      o.real(circlereal(s, realvalue<T>(v), f), v.form, v.attributes);
      o.flops(f);
    } else {
      const double* p = partsof<T>(v);
      circlecounts n;
      const circlepair z = circlecomplex(s, p[0], p[1], n);
      if constexpr (std::same_as<T, Cplx>) {
        o.complex(z.re, z.im, v.form, v.attributes);
        o.flops(n.steps + n.extra);
      } else if constexpr (std::same_as<T, Quat>) {
        const double q[4] = {z.re, z.im, p[2], p[3]};
        o.quaternion(q, v.form, v.attributes);
        o.flops(n.steps + n.extra + (s == -2 ? 1 : 0));
      } else {
        double w[8];
        std::memcpy(w, p, sizeof w);
        w[0] = z.re, w[1] = z.im;
        o.octonion(w, v.form, v.attributes);
        o.flops(n.steps);
      }
    }
  }
};

}  // namespace

void installcircular() { installcircularrules<circlerules>(op::CIRCULAR); }
