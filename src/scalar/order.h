// LESS, NOTGREATER, NOTLESS and GREATER: their element rules over the dyadic frame. Each
// primitive's frame is compiled in a source of its own (order.cpp: LESS and installorder;
// notgreater.cpp, notless.cpp, greater.cpp), each of the four taking seconds; the rules are
// each source's own, in an unnamed namespace, as they would be in one source.
//
// Two integers and two characters compare exactly; every other pair of numbers through the
// difference d of their ordering keys, left minus right, under the absolute tolerance #CT. Each
// test is ordered, so a NaN difference gives 0 in all four: none is the negation of another.
#pragma once

#include <concepts>

#include "scalar/keys.h"

namespace {

// LESS's own count for a pair beyond its keys: 3 for plain numbers, 4 or 5 beside a quaternion
// or octonion, and for complex numbers a count by form. The forms are the operands' as given.
// With the scalar on the right a complex left operand counts one less against a complex scalar
// and 3 less against an integer one.
template <class L, class R>
int lesscount(const dataelement& l, const dataelement& r, bool scalarright) {
  if constexpr (hypercomplextag<L> || hypercomplextag<R>) {
    return realtag<L> || realtag<R> ? 4 : 5;
  } else if constexpr (std::same_as<L, Cplx> && std::same_as<R, Cplx>) {
    int left = (l.form == POLAR ? 2 : 3) - (scalarright ? 1 : 0);
    return left + (r.form == POLAR ? 1 : 2);
  } else if constexpr (std::same_as<L, Cplx>) {
    int p = l.form == POLAR ? 3 : 4;
    return std::same_as<R, Real> || scalarright ? p : p + 3;
  } else if constexpr (std::same_as<R, Cplx>) {
    return r.form == POLAR ? 3 : 4;
  } else {
    return 3;
  }
}

// The four orders: the exact test of two integers or two codes, and the tolerant test of a key
// difference d under t.
struct lessorder {
  static constexpr bool counts = true;
  template <class T>
  static bool exact(T l, T r) { return l < r; }
  static bool tolerant(double d, double t) { return d < 0 && t < -d; }
};
struct notgreaterorder {
  static constexpr bool counts = false;
  template <class T>
  static bool exact(T l, T r) { return !(r < l); }
  static bool tolerant(double d, double t) { return d <= 0 || d <= t; }
};
struct notlessorder {
  static constexpr bool counts = false;
  template <class T>
  static bool exact(T l, T r) { return !(l < r); }
  static bool tolerant(double d, double t) { return 0 <= d || -d <= t; }
};
struct greaterorder {
  static constexpr bool counts = false;
  template <class T>
  static bool exact(T l, T r) { return r < l; }
  static bool tolerant(double d, double t) { return 0 < d && t < d; }
};

template <class Order>
struct orderrules : dyadicrules {
  static constexpr bool exchanged = true;
  static constexpr bool characters = true;
  static constexpr bool usesct = true;
  static constexpr bool truthresults = true;

  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer(Order::exact(l.integer, r.integer), BOOLEAN);
  }
  static void pair(Char, Char, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer(Order::exact(l.ascii, r.ascii), BOOLEAN);
  }
  template <numbertag L, numbertag R>
    requires(!(std::same_as<L, Int> && std::same_as<R, Int>))
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    if constexpr (Order::counts) o.flops(lesscount<L, R>(l, r, o.extended == side::right));
    double d = orderkey<L>(l, o) - orderkey<R>(r, o);
    o.integer(Order::tolerant(d, o.ct), BOOLEAN);
  }
};

}  // namespace

void installnotgreater();
void installnotless();
void installgreater();
