// Truth degrees, as the logical and the strong logical primitives read them from their operands,
// and the writing of a result made of degrees.
#pragma once

#include <algorithm>
#include <concepts>

#include "scalar/dyadicrules.h"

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
// An integer is true above 0.
inline bool trueinteger(const dataelement& e) { return e.integer > 0; }

// The booleans of two truths that AND, OR, NAND and NOR give, the weak and the strong alike.
struct andtruths {
  static bool boolean(bool a, bool b) { return a && b; }
};
struct ortruths {
  static bool boolean(bool a, bool b) { return a || b; }
};
struct nandtruths {
  static bool boolean(bool a, bool b) { return !(a && b); }
};
struct nortruths {
  static bool boolean(bool a, bool b) { return !a && !b; }
};

// Component j of a number of the tag's kind, as a double.
template <class T>
double componentof(const dataelement& e, int j) {
  if constexpr (std::same_as<T, Int>) return static_cast<double>(e.integer);
  else return partsof<T>(e)[j];
}

// Combines the degrees of two numbers of kinds F and S component by component into c, first's
// with second's (second's with first's when `secondfirst`): the components only the wider one
// has are 0. Returns how many were combined.
template <class F, class S, class Combine>
int combinedegrees(const dataelement& first, const dataelement& second, double c[8],
                   Combine combine, bool secondfirst = false) {
  constexpr int k = std::min(widthof<F>, widthof<S>);
  for (int j = 0; j < 8; ++j) c[j] = 0.0;
  for (int j = 0; j < k; ++j) {
    double a = degree(componentof<F>(first, j)), b = degree(componentof<S>(second, j));
    c[j] = secondfirst ? combine(b, a) : combine(a, b);
  }
  return k;
}

// Writes the degrees of a pair of kinds L and R as a result with attributes 0 of the wider
// kind's width: a real, complex, quaternion or octonion. The tags fix the width, so a pair's
// loop holds the one writer it uses.
template <class L, class R>
void writedegrees(dyadicresult& o, const double c[8], uint16_t form) {
  constexpr int width = std::max(widthof<L>, widthof<R>);
  if constexpr (width == 1) o.real(c[0], form);
  else if constexpr (width == 2) o.complex(c[0], c[1], form);
  else if constexpr (width == 4) o.quaternion(c, form);
  else o.octonion(c, form);
}
