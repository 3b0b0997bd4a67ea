// STRONGAND, STRONGOR, STRONGNAND and STRONGNOR, the bounded sums and differences of truth
// values: their element rules over the dyadic frame. Each primitive's frame is compiled in a
// source of its own (stronglogic.cpp: STRONGAND and installstronglogic; strongor.cpp,
// strongnand.cpp, strongnor.cpp), each of the four taking seconds; the rules are each source's
// own, in an unnamed namespace, as they would be in one source.
//
// Two integers give booleans; every other pair of numbers gives degrees, combined component by
// component in exactly the order written (the last bits show it). The rules are symmetric, and
// characters have none.
#pragma once

#include "scalar/truth.h"

namespace {

// F gives the boolean of two truths and the combination of two degrees.
template <class F>
struct strongrules : dyadicrules {
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer(F::boolean(trueinteger(l), trueinteger(r)), BOOLEAN);
  }
  template <class L, class R>
    requires degreepair<L, R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double c[8];
    o.flops(combinedegrees<L, R>(l, r, c, F::combine));
    writedegrees<L, R>(o, c, LOGICAL);
  }
};

// The degree a + b - 1, at least 0; a NaN stays.
inline double boundeddifference(double a, double b) {
  double s = (a + b) + (-1.0);
  return s < 0.0 ? 0.0 : s;
}

struct strongconjunction : andtruths {
  static double combine(double a, double b) { return boundeddifference(a, b); }
};

// The degree a + b, at most 1; a NaN gives 1.
struct strongdisjunction : ortruths {
  static double combine(double a, double b) {
    double s = a + b;
    return s < 1.0 ? s : 1.0;
  }
};

struct strongnegatedconjunction : nandtruths {
  static double combine(double a, double b) { return 1.0 - boundeddifference(a, b); }
};

// One less a + b, at least 0; a NaN gives 0.
struct strongnegateddisjunction : nortruths {
  static double combine(double a, double b) {
    double s = a + b;
    return s < 1.0 ? 1.0 - s : 0.0;
  }
};

}  // namespace

void installstrongor();
void installstrongnand();
void installstrongnor();
