// CIRCULAR: the fifteen circle functions of a real or complex value (of the first two components
// of a quaternion or octonion), over the CIRCULAR frame. Every step adds its fixed operation
// count to `f`; a complex rule counts its formula's closing terms apart, in `n.extra`.
//
// The counts follow the closed formulas below, evaluated in the order written, each operation
// rounded on its own. The formulas of the inverse functions and of the square roots of 1 - z^2,
// 1 + z^2 and z^2 - 1 cancel or overflow far from the origin and near their cuts: there the
// value comes from the library's complex functions.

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

// The value of an inverse function or a root of a complex z, without overflow or cancellation:
// the root of a product as the product of the roots of its factors, which stay in range.
inline circlepair sound(int s, double x, double y) {
  complexd v;
  switch (s) {
    case -7: v = std::atanh(complexd(x, side(y, x > 1))); break;
    case -6: v = std::acosh(complexd(x, side(y, x < -1))); break;
    case -5: v = std::asinh(complexd(side(x, y < 0), y)); break;
    case -4: {
      // (z + 1) croot((z - 1) / (z + 1)) is the product of the roots of z - 1 and z + 1, but
      // croot puts the root of a quotient just below the negative real axis (z inside the unit
      // circle, below the real axis) on the positive imaginary axis: the product's other sign.
      y = side(y, false);
      complexd z(x, y), p = std::sqrt(z - 1.0) * std::sqrt(z + 1.0);
      bool inside = std::hypot(x, y) < 1;
      double im = 2 * y / std::norm(z + 1.0), modulus = std::abs(z - 1.0) / std::abs(z + 1.0);
      if (inside && im < 0 && negligible(im, modulus)) p = -p;
      return {p.real(), p.imag()};
    }
    case -3: v = std::atan(complexd(side(x, false), y)); break;
    case -2: v = std::acos(complexd(x, side(y, true))); break;
    case -1: v = std::asin(complexd(x, side(y, x > 1))); break;
    case 0: {  // croot(1 - z^2), 1 - z^2 = (1 - z)(1 + z)
      complexd z(x, side(y, false)), p = std::sqrt(1.0 - z) * std::sqrt(1.0 + z);
      return onbranch(p, -(x * (y + y)), std::norm(p));
    }
    default: {  // 4: croot(1 + z^2), 1 + z^2 = (1 + iz)(1 - iz)
      complexd iz(-side(y, false), x), p = std::sqrt(1.0 + iz) * std::sqrt(1.0 - iz);
      return onbranch(p, x * (y + y), std::norm(p));
    }
  }
  return {v.real(), v.imag()};
}

// Whether v is within 4 ulps of w, normwise.
inline bool near(circlepair v, circlepair w) {
  double m = std::hypot(w.re, w.im);
  return std::hypot(v.re - w.re, v.im - w.im) <= 4 * (std::nextafter(m, INFINITY) - m);
}

// The complex rule: the formula's counts, and its value where it is sound; where it is not (it
// cancelled or overflowed, it is on the wrong side of a cut), the sound value. Ordinary arguments
// keep the formula's bits; an infinite or NaN part goes through the formulas as they stand.
inline circlepair circlecomplex(int s, double x, double y, circlecounts& n) {
  circlepair v = formula(s, x, y, n);
  if ((s > 0 && s != 4) || !std::isfinite(x) || !std::isfinite(y)) return v;
  circlepair w = sound(s, x, y);
  return near(v, w) ? v : w;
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
    case 1: case 2: {
      f += 1;
      double r = s == 1 ? std::sin(x) : std::cos(x);
      // Below this the value is rounding noise of the argument (sin pi, cos pi/2).
      return std::fabs(r) < 1e-15 ? 0.0 : r;
    }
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
