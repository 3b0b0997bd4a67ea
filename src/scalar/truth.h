// Truth degrees, as the logical and the strong logical primitives read them from their operands,
// and the writing of a result made of degrees.
#pragma once

#include <algorithm>
#include <concepts>

#include "scalar/dyadic.h"

// The pairs of number kinds whose results are degrees: all but two integers, which give
// booleans.
template <class L, class R>
concept degreepair =
    numbertag<L> && numbertag<R> && !(std::same_as<L, Int> && std::same_as<R, Int>);

// A component's degree: clamped to [0, 1] by two ordered tests, so that a NaN and -0.0 pass as
// they are. An integer widened to a double clamps to its own degree, 1 when above 0, else 0.
inline double degree(double x) {
  if (1.0 < x) return 1.0;
  if (x < 0.0) return 0.0;
  return x;
}

// A character is true from code 33 on, the code read unsigned: blank and control codes are
// false.
inline bool truecharacter(const dataelement& e) { return e.ascii >= 33; }

// Combines the degrees of two numbers component by component, first's with second's, into c:
// the components only the wider one has are 0. Returns how many were combined; the result has
// the components of the wider one, `width`.
template <class Combine>
int combinedegrees(const dataelement& first, const dataelement& second, double c[8], int& width,
                   Combine combine) {
  double a[8], b[8];
  int na = components(first, a), nb = components(second, b), k = std::min(na, nb);
  width = std::max(na, nb);
  for (int j = 0; j < 8; ++j) c[j] = 0.0;
  for (int j = 0; j < k; ++j) c[j] = combine(degree(a[j]), degree(b[j]));
  return k;
}

// Writes `width` degrees as a real, complex, quaternion or octonion result with attributes 0.
inline void writedegrees(dyadicresult& o, const double c[8], int width, uint16_t form) {
  switch (width) {
    case 1: o.real(c[0], form); break;
    case 2: o.complex(c[0], c[1], form); break;
    case 4: o.quaternion(c, form); break;
    default: o.octonion(c, form);
  }
}
