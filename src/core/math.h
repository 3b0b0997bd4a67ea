// Polar and cartesian forms of complex numbers, quaternions and octonions; hypercomplex signs
// and contradiction degrees. The conversions take the output first and may work in place. Each
// routine adds its fixed operation count to the running thread's own record.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

struct dataelement;

void polarcomplex(double out[2], const double in[2]);
void cartesiancomplex(double out[2], const double in[2]);
void polarquat(double out[4], const double in[4]);
void cartesianquat(double out[4], const double in[4]);
void polarocto(double out[8], const double in[8]);
void cartesianocto(double out[8], const double in[8]);
// Whether a part v of a value of the given modulus disappears next to it: v + 1.0 == 1.0 beside a
// modulus of 1 or more, v over the modulus below that, so that a value whose parts are all tiny
// keeps its angle while a rounding residue beside a part of 1 or more still goes to the axis.
bool negligible(double v, double modulus);
// The angle of x + iy, with a negligible y on the real axis: pi for a negative x, else 0, so that
// -2 + 0i and -2 - 0i agree.
double axisangle(double y, double x);
// The cosine and sine of t, +0 where they are below 1e-15: the rounding noise of a t at a multiple
// of pi/2 (the sine of pi, the cosine of pi/2), or a zero. The sine of a tiny t other than 0 is t.
// Beside a modulus that scales it, one is noise only while the part it makes is below 1e-15 too:
// the sine of pi goes beside 1, but the cosine of pi/2 beside e^710 is a part of 1.4e292. In
// line: CIRCULAR's SIN and COS ask it of every element.
inline double flushedcos(double t, double modulus = 1) {
  double c = std::cos(t);
  return std::fabs(c) < 1e-15 && std::fabs(c * modulus) < 1e-15 ? 0.0 : c;
}
inline double flushedsin(double t, double modulus = 1) {
  double s = std::sin(t);
  return std::fabs(s) < 1e-15 && (t == 0 || (std::fabs(t) >= 1 && std::fabs(s * modulus) < 1e-15)) ? 0.0 : s;
}
// The sine and cosine of pi t, each to its own size: t less its nearest multiple of 1/2, which is
// exact, leaves at most a quarter, whose sine and cosine that multiple's quadrant places; so a
// part near 0 keeps its digits, and a whole or half t gives exact zeros. NaN for an infinite or
// NaN t.
void sincospi(double t, double& s, double& c);
// The logarithm of x in the given base, given as the quotient of the natural logarithms: the
// integer itself when the base is 2 or 10 and x an exact power of it, which the quotient can miss
// by an ulp (ln 1000 / ln 10 is 2.9999999999999996). In line and without library calls, since
// LD and LOG10 ask it of every element.
inline double powerlogarithm(double x, double base, double quotient) {
  // Whether x is an exact power is read off its bits alone, so that the test need not wait for
  // the quotient. The exponent field holds the sign too, so a negative x, an infinity and a NaN
  // fall outside the normal fields 1 to 0x7fe.
  const uint64_t bits = std::bit_cast<uint64_t>(x), field = bits >> 52;
  if (base == 2) {
    // A power of two has no fraction bits; a subnormal one, a single bit.
    if (field - 1 < 0x7fe) return (bits << 12) == 0 ? static_cast<double>(field) - 1023 : quotient;
    return field == 0 && std::has_single_bit(bits) ? std::countr_zero(bits) - 1074.0 : quotient;
  }
  // The powers of ten that doubles hold exactly, 10^0 to 10^22, and which of them has each binary
  // exponent from 0 to 73 (at most one has: they lie more than a factor of 2 apart), or -1.
  static constexpr std::array<double, 23> tens = [] {
    std::array<double, 23> t{1};
    for (std::size_t k = 1; k < t.size(); ++k) t[k] = t[k - 1] * 10;
    return t;
  }();
  static constexpr std::array<signed char, 74> tenof = [] {
    std::array<signed char, 74> t{};
    t.fill(-1);
    for (std::size_t k = 0; k < tens.size(); ++k)
      t[(std::bit_cast<uint64_t>(tens[k]) >> 52) - 1023] = static_cast<signed char>(k);
    return t;
  }();
  if (base != 10 || field - 1023 >= tenof.size()) return quotient;
  const int k = tenof[field - 1023];
  return k >= 0 && tens[k] == x ? k : quotient;
}
double csgnquat(double a, double b, double c, double d);
double csgnocto(double a, double b, double c, double d, double e, double f, double g, double h);

// The Euclidean norm of n >= 2 components, the squares summed second component first, then the
// first, then the rest in order, rescued as rescuedroot (core/products.h) rescues a root: a norm
// within range is neither infinite nor zero. Counts nothing.
double norm(const double* v, int n);

// How far a truth value is from being undecided: 0 when its clamped components sum to half their
// number, 1 when all are 0 or all are 1. Trailing NaN components of quaternions and octonions
// mark absent components and shorten the count.
double contradict_c(const dataelement* e);
double contradict_q(const dataelement* e);
double contradict_o(const dataelement* e);

double NaN();
