// Signed magnitudes and ordering keys of number elements, shared by the rules that order or
// compare numbers of different kinds through one real number each. Each routine adds what it
// costs to the counter it is given (anything with flops(n), a walk's result for one): 1 and 3
// for a complex modulus, 1 and 7 for a quaternion's norm, 1 and 15 for an octonion's, and its
// sign scan (csgnquat and csgnocto add theirs to the running thread's count themselves).
#pragma once

#include <concepts>

#include "core/math.h"
#include "core/refderef.h"
#include "scalar/dyadicrules.h"

// The sign of a complex number, tested in this order: 0 when both parts are zero (counts 2);
// +1 for a positive real part, or a zero real part and a positive imaginary part; else -1, a NaN
// real part included (counts 3).
template <class Counter>
double complexsign(double re, double im, Counter& o) {
  if (re == 0 && im == 0) {
    o.flops(2);
    return 0.0;
  }
  o.flops(3);
  return re > 0 || (re == 0 && im > 0) ? 1.0 : -1.0;
}

// The sign times the norm, the norm from the stored components whatever the form.
template <class Counter>
double signedcomplex(const double z[2], Counter& o) {
  o.flops(4);
  return complexsign(z[0], z[1], o) * norm(z, 2);
}

template <class Counter>
double signedquaternion(const double q[4], Counter& o) {
  o.flops(8);
  return csgnquat(q[0], q[1], q[2], q[3]) * norm(q, 4);
}

template <class Counter>
double signedoctonion(const double v[8], Counter& o) {
  o.flops(16);
  return csgnocto(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) * norm(v, 8);
}

// The signed magnitude of a complex number, quaternion or octonion of kind T.
template <class T, class Counter>
double signedmagnitude(const dataelement& e, Counter& o) {
  if constexpr (std::same_as<T, Cplx>) return signedcomplex(e.complex, o);
  else if constexpr (std::same_as<T, Quat>) return signedquaternion(e.quaternion, o);
  else return signedoctonion(e.octonion, o);
}

// The key by which a number element of kind T is ordered: an integer as the nearest double, a
// real itself, a complex number, quaternion or octonion its signed magnitude.
template <class T, class Counter>
double orderkey(const dataelement& e, Counter& o) {
  if constexpr (std::same_as<T, Int>) return static_cast<double>(e.integer);
  else if constexpr (std::same_as<T, Real>) return e.real;
  else return signedmagnitude<T>(e, o);
}
