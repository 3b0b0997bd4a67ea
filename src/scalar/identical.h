// IDENTICAL and NOTIDENTICAL: exact identity of values, and its negation, over the dyadic frame.
// Each primitive's frame is compiled in a source of its own (identity.cpp: IDENTICAL and
// installidentity; notidentical.cpp), each taking seconds; the rules are each source's own, in
// an unnamed namespace, as they would be in one source.
#pragma once

#include <algorithm>
#include <concepts>

#include "scalar/dyadicrules.h"
#include "scalar/identity.h"

namespace {

// Whether two numbers are the same value: the narrower one is widened with zero components.
// Two integers compare exactly; an integer against anything else as its nearest real, by plain
// equality (so never identical to a NaN). Every surplus component must equal 0 (-0 does, NaN
// does not).
template <class A, class B>
bool same(const dataelement& a, const dataelement& b) {
  if constexpr (std::same_as<A, Int> && std::same_as<B, Int>) {
    return a.integer == b.integer;
  } else if constexpr (widthof<A> > widthof<B> || (std::same_as<B, Int> && !std::same_as<A, Int>)) {
    return same<B, A>(b, a);
  } else {
    const double* y = partsof<B>(b);
    for (int k = widthof<A>; k < widthof<B>; ++k)
      if (!(y[k] == 0.0)) return false;
    if constexpr (std::same_as<A, Int>) {
      return static_cast<double>(a.integer) == y[0];
    } else {
      const double* x = partsof<A>(a);
      for (int k = 0; k < widthof<A>; ++k)
        if (!isident(x[k], y[k])) return false;
      return true;
    }
  }
}

// IDENTICAL counts the wider kind's components per pair, whatever the outcome, except between
// two integers, two complex numbers and two quaternions.
template <class A, class B>
constexpr int identityflops() {
  if constexpr (std::same_as<A, B> && !std::same_as<A, Real> && !std::same_as<A, Octo>) return 0;
  else return std::max(widthof<A>, widthof<B>);
}

// IDENTICAL (negated: NOTIDENTICAL, which counts nothing per pair). The rules are symmetric:
// the order of the operands, and so which one is the scalar, changes nothing.
template <bool negated>
struct identityrules : dyadicrules {
  static constexpr bool characters = true;
  static constexpr bool truthresults = true;

  template <numbertag A, numbertag B>
  static void pair(A, B, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer(same<A, B>(l, r) != negated, BOOLEAN);
    if (!negated) o.flops(identityflops<A, B>());
  }
  // Characters by their codes, whatever their forms.
  static void pair(Char, Char, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer((l.ascii == r.ascii) != negated, BOOLEAN);
  }
};

}  // namespace

void installnotidentical();
