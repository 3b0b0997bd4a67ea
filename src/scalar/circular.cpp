// CIRCULAR: the fifteen circle functions of a real or complex value (of the first two components
// of a quaternion or octonion), over the CIRCULAR frame. Every step adds its fixed operation
// count to `f`; a complex rule counts its formula's closing terms apart, in `n.extra`.
//
// The counts follow the closed formulas below, evaluated in the order written, each operation
// rounded on its own. The formulas of the inverse functions and of the square roots of 1 - z^2,
// 1 + z^2 and z^2 - 1 cancel or overflow far from the origin, near their cuts and beside the
// axes: a test on the argument keeps them where they are right in each part, and elsewhere the
// value comes from the library's complex functions and the roots of squares formed without
// cancellation, with the count the formula's own tests give.

#include <cmath>
#include <complex>

#include "core/math.h"
#include "core/products.h"
#include "scalar/circularframe.h"

namespace {

using complexd = std::complex<double>;

// A part that came out NaN from a square or a product stands for an overflowed infinity.
inline double overflowed(double v) { return std::isnan(v) ? INFINITY : v; }

inline circlepair csquare(double x, double y, double& f) {
  if (y == 0) {
    f += 1;
    return {x * x, 0};
  }
  f += 6;
  return {overflowed(x * x - y * y), overflowed(x * (y + y))};
}

inline circlepair croot(double a, double b, double& f) {
  const double modulus = std::hypot(a, b);
  if (negligible(b, modulus)) {
    if (0 < a) {
      f += 3;
      return {std::sqrt(a), 0};
    }
    f += 4;
    return {0, std::sqrt(-a)};
  }
  f += 5;
  if (negligible(a, modulus)) {
    if (0 < b) {
      double r = std::sqrt(b * 0.5);
      return {r, r};
    }
    double r = std::sqrt(b * -0.5);
    return {r, -r};
  }
  f += 9;
  const double z[2] = {a, b};
  double r = std::sqrt(rescuedroot(z, 2, a * a + b * b));
  double h = std::atan2(b, a) * 0.5;
  double c = std::cos(h), s = std::sin(h);
  if (std::fabs(c) < 1e-15) c = 0;
  if (std::fabs(s) < 1e-15) s = 0;
  return {c * r, s * r};
}

inline circlepair cquotient(double ar, double ai, double br, double bi, double& f) {
  const double l[2] = {ar, ai}, r[2] = {br, bi};
  double q[2];
  f += complexquotient(l, r, q);
  return {q[0], q[1]};
}

inline circlepair clogarithm(double a, double b, double& f) {
  f += 7;
  double angle = axisangle(b, a);
  const double z[2] = {a, b};
  return {rescuedlogroot(z, 2, a * a + b * b), angle};
}

inline circlepair cproduct(double ar, double ai, double br, double bi, double& f) {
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
// flip the imaginary part. True when either branch was taken.
inline bool turnround(circlepair& z) {
  if (negligible(std::fabs(z.re), std::hypot(z.re, z.im))) {
    z = {0, std::fabs(z.im)};
    return true;
  }
  if (z.re < 0) {
    z = {-z.re, -z.im};
    return true;
  }
  return false;
}

// The closed formulas, with their counts.
inline circlepair formula(int s, double x, double y, circlecounts& n) {
  double& f = n.steps;
  switch (s) {
    case -7: {
      circlepair p = clogarithm(x + 1, y, f), m = clogarithm(1 - x, -y, f);
      n.extra = 7;
      return {(p.re - m.re) * 0.5, (p.im - m.im) * 0.5};
    }
    case -6: {
      circlepair w = csquare(x, y, f), r = croot(w.re - 1, w.im, f);
      circlepair z = clogarithm(x + r.re, y + r.im, f);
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
      circlepair w = csquare(x, y, f), r = croot(w.re - 1, w.im, f);
      circlepair l = clogarithm(x + r.re, y + r.im, f);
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

// The value of an inverse function or a root of a complex z, right in each part: the library's
// functions on their side of each cut, the roots from the squares formed without cancellation.
inline circlepair sound(int s, double x, double y) {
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

// The count croot adds for (a, b), from its tests alone.
inline double crootcount(double a, double b) {
  if (b + 1.0 == 1.0 || a + 1.0 == 1.0) {
    const double modulus = std::hypot(a, b);
    if (negligible(b, modulus)) return 0 < a ? 3 : 4;
    if (negligible(a, modulus)) return 5;
  }
  return 14;
}

// Whether croot of (a, b) comes out with an imaginary part of 0: its first case for 0 < a (or
// a zero), or its third where the sine of the half angle flushes.
inline bool realroot(double a, double b) {
  if (b + 1.0 == 1.0 && negligible(b, std::hypot(a, b))) return 0 < a || a == 0;
  if (a + 1.0 == 1.0 && negligible(a, std::hypot(a, b))) return false;
  return 0 < a && std::fabs(b) < 4e-15 * a && std::fabs(std::sin(std::atan2(b, a) * 0.5)) < 1e-15;
}

// The counts the closed formulas give outside their bands, from their tests on the square, the
// quotient and the roots, without their logarithms and angles (but for -2 and -6, whose sign
// rule turns on their logarithm's rounding).
inline void formulacounts(int s, double x, double y, circlecounts& n) {
  // csquare's value and count.
  const double p = y == 0 ? x * x : overflowed(x * x - y * y), q = y == 0 ? 0 : overflowed(x * (y + y));
  const double square = y == 0 ? 1 : 6;
  double& f = n.steps;
  switch (s) {
    case -7:
      f += 14;
      n.extra = 7;
      return;
    case -5:
      f += square + crootcount(p + 1, q) + 7;
      n.extra = 3;
      return;
    case -4: {
      const double a = x + 1, m = x - 1, d = a * a + y * y;
      const double qr = (m * a + y * y) / d, qi = (y * (a - m)) / d;
      f += 3 + 11 + crootcount(qr, qi) + (realroot(qr, qi) ? 2 : 6);  // off the axis alone
      n.extra = 3;
      return;
    }
    case -3: {
      const double l[2] = {1 - y, x}, r[2] = {y + 1, -x};
      double w[2];
      f += complexquotient(l, r, w);
      f += crootcount(w[0], w[1]) + 7;
      n.extra = 4;
      return;
    }
    case -1:
      f += square + crootcount(1 - p, -q) + 7;
      n.extra = 5;
      return;
    case 0:
      f += square + crootcount(1 - p, -q);
      n.extra = 2;
      return;
    default:  // 4
      f += square + crootcount(p + 1, q);
      n.extra = 1;
      return;
  }
}

// Where on the real axis the closed formula is right in each part: it neither cancels (next to
// the ends of the cuts, or in the sums of a root and a negative value) nor overflows (in the
// squares), and every worked value lies there: 0, the magnitude 1, and the bands given.
inline bool formulaonaxis(int s, double x) {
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

// Where the closed formula is right in each part: on the real axis in the bands above; and for
// acos and acosh right of the imaginary axis, away from the cut and its ends and not so near the
// real axis that the logarithm's angle is lost beside its modulus: there the root of z^2 - 1
// lies on the side of z and the sum in the logarithm adds.
inline bool formulaband(int s, double x, double y) {
  if (y == 0) return formulaonaxis(s, x);
  if (s != -6 && s != -2) return false;
  const double big = std::fmax(std::fabs(x), std::fabs(y));
  return x > 0 && big >= 2 && big <= 0x1p500 && std::fabs(y) >= 0x1p-40 * x;
}

// The complex rule: each element computed once. In the formulas' bands, where their worked
// values lie, and for infinite or NaN parts, the formula gives value and count; elsewhere the
// value is the sound one and the count the formula's tests give. The sign rule of -2 and -6
// turns on the rounding of the formula's own logarithm wherever the sum in it cancels (left of
// the imaginary axis, near the cuts): there only the formula tells its count.
inline circlepair circlecomplex(int s, double x, double y, circlecounts& n) {
  if ((s > 0 && s != 4) || !std::isfinite(x) || !std::isfinite(y) || formulaband(s, x, y))
    return formula(s, x, y, n);
  if (s == -6 || s == -2) formula(s, x, y, n);
  else formulacounts(s, x, y, n);
  return sound(s, x, y);
}

inline double circlereal(int s, double x, double& f) {
  switch (s) {
    case -7: return std::atanh(x);
    case -6: return std::acosh(x);
    case -5: return std::asinh(x);
    // The squares of -4, 0 and 4 are factored or scaled: they neither cancel next to 1 nor
    // overflow.
    case -4: return std::sqrt(std::fabs(x) - 1.0) * std::sqrt(std::fabs(x) + 1.0);
    case -3: return std::atan(x);
    case -2: return std::acos(x);
    case -1: return std::asin(x);
    case 0: return std::sqrt((1.0 - x) * (1.0 + x));
    case 1: case 2:
      f += 1;
      return s == 1 ? flushedsin(x) : flushedcos(x);
    case 3: return std::tan(x);
    case 4: return std::hypot(x, 1.0);
    case 5: return std::sinh(x);
    case 6: return std::cosh(x);
    default: return std::tanh(x);
  }
}

struct circlerules {
  static double real(int s, double x, double& f) { return circlereal(s, x, f); }
  static circlepair complex(int s, double x, double y, circlecounts& n) {
    return circlecomplex(s, x, y, n);
  }
};

}  // namespace

void installcircular() { installcircularrules<circlerules>(op::CIRCULAR); }
