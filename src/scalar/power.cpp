// POWER's element rules over the dyadic frame, and the family's install (powers.h).
#include <bit>
#include <cmath>
#include <complex>
#include <concepts>
#include <cstring>

#include "core/integers.h"
#include "scalar/powers.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double THIRD = 0.3333333333333333;
constexpr double E = 2.718281828459045;

// The element a stamped result takes its attributes from: the scalar's, or the left one.
const dataelement& stampsource(const dataelement& l, const dataelement& r, const dyadicresult& o) {
  return o.extended == side::right ? r : l;
}
uint16_t stamp(const dataelement& e) { return e.attributes & ~(RADIANS | NAMED | HIDDEN); }

// The real cube root. The library's can miss a whole root by an ulp (27 gives
// 3.0000000000000004): a whole number whose cube is x is the root.
double cuberoot(double x) {
  double r = std::cbrt(x), n = std::nearbyint(r);
  return n * n * n == x ? n : r;
}

// x to the power y. The double nearest e (POWE's base, #E) stands for e itself: raising the
// rounded constant would multiply its rounding by y.
double realpower(double x, double y) { return x == E ? std::exp(y) : std::pow(x, y); }

// A complex value whose imaginary part is exactly 0 is real. The result keeps the form of `keep`.
void complexresult(double re, double im, const dataelement& keep, dyadicresult& o) {
  if (im == 0) o.real(re, keep.form, keep.attributes);
  else o.complex(re, im, keep.form, keep.attributes);
}

// The modulus times a cosine or sine of the angle: a part that is 0 stays 0 beside an infinite
// modulus, where the product would be NaN.
double part(double modulus, double c) { return c == 0 ? 0.0 : modulus * c; }

// exp(w log z) from log z = (g, phi) and w = (p, q), with the modulus exp(p g - q phi).
void exponential(double g, double phi, double p, double q, double modulus, const dataelement& keep,
                 dyadicresult& o) {
  double theta = q * g + p * phi;
  complexresult(part(modulus, flushedcos(theta)), part(modulus, flushedsin(theta)), keep, o);
}
void exponential(double g, double phi, double p, double q, const dataelement& keep,
                 dyadicresult& o) {
  exponential(g, phi, p, q, std::exp(p * g - q * phi), keep, o);
}

// The square root of a + bi on the branch of exp(log z / 2): the principal root, formed by the
// library without overflow or cancellation; a value with a negligible imaginary part lies on the
// real axis, and its roots on the positive half of one axis.
void squareroot(double a, double b, const dataelement& keep, dyadicresult& o) {
  double m = std::hypot(a, b);
  if (negligible(b, m)) {
    if (a < 0) o.complex(0.0, std::sqrt(m), keep.form, keep.attributes);
    else o.real(std::sqrt(m), keep.form, keep.attributes);
    return;
  }
  std::complex<double> r = std::sqrt(std::complex<double>(a, b));
  complexresult(r.real(), r.imag(), keep, o);
}

// A zero base: 0^w is 0 for Re w > 0 and 1 for w = 0; elsewhere the formula's IEEE value.
bool zerobase(double p, double q, const dataelement& keep, dyadicresult& o) {
  if (p > 0) o.real(0.0, keep.form, keep.attributes);
  else if (p == 0 && q == 0) o.real(1.0, keep.form, keep.attributes);
  else return false;
  return true;
}

struct powerrules : powerfamily {

  // A power of at least 0 that fits is the exact integer; the others are real. Powers of 2 below
  // 2^63 cost nothing.
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    bool right = o.extended == side::right;
    const uint16_t attributes = stamp(stampsource(l, r, o));
    if (l.integer == 2 && r.integer < 63) {
      if (r.integer >= 0) o.integer(int64_t{1} << r.integer, NUMBER, attributes);
      else o.real(std::ldexp(1.0, r.integer < -2000 ? -2000 : static_cast<int>(r.integer)), NUMBER, attributes);
      return;
    }
    int64_t exact;
    if (integerpower(l.integer, r.integer, exact))
      o.integer(exact, NUMBER, attributes);
    else
      o.real(std::pow(static_cast<double>(l.integer), static_cast<double>(r.integer)), NUMBER, attributes);
    if (!right) o.flops(1);
  }
  static void pair(Real, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double v = realpower(l.real, static_cast<double>(r.integer));
    if (o.extended == side::right) {
      o.real(v, kept(l, r, o).form, kept(l, r, o).attributes);
    } else {
      o.real(v, NUMBER, stamp(stampsource(l, r, o)));
      o.flops(1);
    }
  }
  // The real exponent: a cube root, a complex root of a negative base, a square root, or pow.
  template <realtag L>
  static void pair(L, Real, const dataelement& l, const dataelement& r, dyadicresult& o) {
    bool right = o.extended == side::right;
    bool stamped = std::same_as<L, Int> && !right;
    const dataelement& k = kept(l, r, o);
    uint16_t form = stamped ? uint16_t{NUMBER} : k.form;
    uint16_t attributes = stamped ? stamp(stampsource(l, r, o)) : k.attributes;
    double x = realvalue<L>(l), y = r.real;
    if (y != THIRD && x < 0 && std::floor(y) != y) {
      o.flops(9);
      // An odd multiple of 1/2 gives an imaginary result, |x|^y itself: the exponential would
      // round its logarithm, and an infinite one times the zero cosine would be NaN. On the
      // principal branch its sign is that of sin(y pi), (-1)^floor(y).
      if (y - std::floor(y) == 0.5) {
        double m = y == 0.5 ? std::sqrt(-x) : std::pow(-x, y);
        return o.complex(0.0, std::fmod(std::floor(y), 2) == 0 ? m : -m, form, attributes);
      }
      // |x|^y by the real power, as the halves are, and the angle y pi from y less its whole turns,
      // exactly: the exponential of y ln |x| rounds a logarithm that may be large. The sine and
      // cosine of that angle keep a part near 0 that a y close to a whole or half number makes.
      double m = std::pow(-x, y), sine, cosine;
      sincospi(std::fmod(y, 2.0), sine, cosine);
      if (std::isinf(m) && std::isfinite(x)) {
        // |x|^y beyond the largest double beside a cosine or sine small enough to bring its part
        // back: the half power applied twice, so that such a part stays finite.
        const double half = std::pow(-x, 0.5 * y);
        return o.complex(half * cosine * half, half * sine * half, form, attributes);
      }
      o.complex(m * cosine, m * sine, form, attributes);
      return;
    }
    o.real(y == THIRD ? cuberoot(x) : y == 0.5 ? std::sqrt(x) : realpower(x, y), form, attributes);
    if (!right) o.flops(1);
  }
  // x 0.5 POWER (SQRT) of packed reals: the square roots the pair gives every real at least 0
  // or NaN, a block at a time in a loop that vectorizes, then real by real up to the first
  // negative real (its root is complex), from which on the pair takes them. A block is tested
  // by its sign bits ORed, which vectorizes, and real by real only where one is set: a negative
  // real, or a -0 or NaN, whose roots are the loop's. A short vector (n-body's five reals) is
  // all the real-by-real loop's, without the pair's tests at every real.
  static uint64_t constantpairs(Real, Real, const packedside& vector, const dataelement& y,
                                uint64_t* out, uint64_t first, uint64_t end) {
    constexpr uint64_t BLOCK = 32;
    if (y.real != 0.5) return first;
    const unsigned char* const x = vector.values;
    const auto at = [](const unsigned char* p) {
      double v;
      std::memcpy(&v, p, 8);
      return v;
    };
    const auto negative = [&](const unsigned char* from) {
      for (uint64_t j = 0; j < BLOCK; ++j)
        if (at(from + 8 * j) < 0) return true;
      return false;
    };
    for (; end - first >= BLOCK; first += BLOCK) {
      const unsigned char* const from = x + 8 * first;
      uint64_t signs = 0;
      for (uint64_t j = 0; j < BLOCK; ++j) signs |= std::bit_cast<uint64_t>(at(from + 8 * j));
      if (signs >> 63 && negative(from)) break;
      for (uint64_t j = 0; j < BLOCK; ++j) {
        const double root = std::sqrt(at(from + 8 * j));
        std::memcpy(&out[first + j], &root, 8);
      }
    }
    for (; first < end; ++first) {
      const double v = at(x + 8 * first);
      if (v < 0) break;
      const double root = std::sqrt(v);
      std::memcpy(&out[first], &root, 8);
    }
    return first;
  }
  // A real base to a complex power: the principal value, ln|x| + i pi for a negative base.
  template <realtag L>
  static void pair(L, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double x = realof(l), p = r.complex[0], q = r.complex[1];
    const dataelement& k = kept(l, r, o);
    o.flops(8);
    if (x == 0 && zerobase(p, q, k, o)) return;
    // A positive base's modulus is its real power: exp(p ln x) would raise the rounding of ln x.
    if (x > 0) return exponential(std::log(x), 0.0, p, q, realpower(x, p), k, o);
    exponential(std::log(-x), PI, p, q, k, o);
  }
  template <realtag R>
  static void pair(Cplx, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double a = l.complex[0], b = l.complex[1], y = realof(r);
    const dataelement& k = kept(l, r, o);
    o.flops(14);
    if (a == 0 && b == 0 && zerobase(y, 0, k, o)) return;
    if (y == 0.5) return squareroot(a, b, k, o);
    exponential(logmodulus(a, b), axisangle(b, a), y, 0, k, o);
  }
  static void pair(Cplx, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double a = l.complex[0], b = l.complex[1], p = r.complex[0], q = r.complex[1];
    const dataelement& k = kept(l, r, o);
    o.flops(18);
    if (a == 0 && b == 0 && zerobase(p, q, k, o)) return;
    exponential(logmodulus(a, b), axisangle(b, a), p, q, k, o);
  }
};

}  // namespace

void installpower() {
  installdyadic<powerrules>(op::POWER);
  installlogarithm();
  installbinomial();
}
