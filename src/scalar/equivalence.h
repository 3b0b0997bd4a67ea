// EQUIVALENT and NOTEQUIVALENT: their element rules over the dyadic frame. Each primitive's
// frame is compiled in a source of its own (equivalence.cpp: EQUIVALENT and installequivalence;
// notequivalent.cpp), each taking seconds; the rules are each source's own, in an unnamed
// namespace, as they would be in one source.
//
// Two characters and two integers compare exactly and give booleans. Every pair holding a real,
// complex number, quaternion or octonion gives a degree made from one distance d: EQUIVALENT
// 1 - |d| and NOTEQUIVALENT |d| where the pair is near (|d| below #CT, or d exactly 0), else 0
// and 1. The distance is taken first minus second, the first being the left element between
// equal shapes and the scalar's under scalar extension, on whichever side it stands.
#pragma once

#include <cmath>
#include <concepts>

#include "scalar/keys.h"

namespace {

// Whether the components from `from` on are all zero (a NaN is not).
template <class T>
bool zerofrom(const double* c, int from) {
  for (int k = from; k < widthof<T>; ++k)
    if (!(c[k] == 0)) return false;
  return true;
}

// Two reals: NaN and NaN, and equal values (infinities of one sign), are at distance 0.
double realdistance(double x, double y) {
  if ((std::isnan(x) && std::isnan(y)) || x == y) return 0.0;
  return x - y;
}

// The NaN tests of two complex parts (a, b) and (c, e) that meet componentwise. Rule N of two
// complex numbers: a NaN pair of real parts, or of imaginary parts, decides, the first's real
// part choosing between the two. The rule of a quaternion or octonion with zero higher parts
// against a complex number: both real parts NaN give the imaginary parts' distance (0 when
// both are NaN), else both imaginary parts NaN the real parts'. False where neither applies.
bool twocomplex(double a, double b, double c, double e, double& d) {
  if (!((std::isnan(a) && std::isnan(c)) || (std::isnan(b) && std::isnan(e)))) return false;
  d = std::isnan(a) ? (std::isnan(b) ? 0.0 : b - e) : a - c;
  return true;
}
bool complexwithhyper(double a, double b, double c, double e, double& d) {
  if (std::isnan(a) && std::isnan(c)) {
    d = std::isnan(b) && std::isnan(e) ? 0.0 : b - e;
    return true;
  }
  if (std::isnan(b) && std::isnan(e)) {
    d = a - c;
    return true;
  }
  return false;
}

// The distance of the first element x (kind F) from the second y (kind S), not both integers.
template <class F, class S>
double distance(const dataelement& x, const dataelement& y, dyadicresult& o) {
  if constexpr (realtag<F> && realtag<S>) {
    if constexpr (std::same_as<F, Real> && std::same_as<S, Real>) return realdistance(x.real, y.real);
    else return realof(x) - realof(y);
  } else if constexpr (realtag<F> || realtag<S>) {
    // A higher number meets a plain one through its real part when its other parts are zero.
    using H = std::conditional_t<realtag<F>, S, F>;
    using P = std::conditional_t<realtag<F>, F, S>;
    const dataelement& h = realtag<F> ? y : x;
    double v = realof(realtag<F> ? x : y);
    if (zerofrom<H>(partsof<H>(h), 1)) {
      double part = partsof<H>(h)[0];
      double first = realtag<F> ? v : part, second = realtag<F> ? part : v;
      if constexpr (std::same_as<P, Real>) return realdistance(first, second);
      else return first - second;
    }
    double m = signedmagnitude<H>(h, o);
    return realtag<F> ? v - m : m - v;
  } else {
    const double* a = partsof<F>(x);
    const double* b = partsof<S>(y);
    double d;
    if constexpr (std::same_as<F, Cplx> && std::same_as<S, Cplx>) {
      if (twocomplex(a[0], a[1], b[0], b[1], d)) return d;
    } else if constexpr (std::same_as<F, Cplx> != std::same_as<S, Cplx>) {
      using H = std::conditional_t<std::same_as<F, Cplx>, S, F>;
      if (zerofrom<H>(partsof<H>(std::same_as<F, Cplx> ? y : x), 2) &&
          complexwithhyper(a[0], a[1], b[0], b[1], d))
        return d;
    }
    return signedmagnitude<F>(x, o) - signedmagnitude<S>(y, o);
  }
}

// The two degrees of a distance, and the booleans of an exact comparison.
struct equivalentdegree {
  static bool exact(bool equal) { return equal; }
  static double degree(double a, bool near) { return near ? 1 - a : 0.0; }
};
struct notequivalentdegree {
  static bool exact(bool equal) { return !equal; }
  static double degree(double a, bool near) { return near ? a : 1.0; }
};

template <class Degree, bool Octonions>
struct equivalencerules : dyadicrules {
  static constexpr bool characters = true;
  static constexpr bool usesct = true;
  static constexpr bool refuseoctonion = !Octonions;
  static constexpr bool narrowrefusal = !Octonions;
  static constexpr bool truthresults = true;

  static void pair(Char, Char, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer(Degree::exact(l.ascii == r.ascii), BOOLEAN);
  }
  static bool integertruth(int64_t l, int64_t r) { return Degree::exact(l == r); }
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer(integertruth(l.integer, r.integer), BOOLEAN);
  }
  template <numbertag L, numbertag R>
    requires(!(std::same_as<L, Int> && std::same_as<R, Int>))
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double d = o.extended == side::right ? distance<R, L>(r, l, o) : distance<L, R>(l, r, o);
    double a = std::fabs(d);
    o.real(Degree::degree(a, a == 0 || a < o.ct), LOGICAL);
  }
};

}  // namespace

void installnotequivalent();
