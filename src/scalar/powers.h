// POWER, LOGARITHM and BINOMIAL: what their element rules share. Each primitive's rules and frame
// are compiled in a source of their own (power.cpp, with the family's install, logarithm.cpp and
// binomial.cpp), each taking seconds; what they share is each source's own, in an unnamed
// namespace, as it would be in one source (in line, for a source may not use them all). The left element is the base, the value whose
// logarithm is taken and the lower index; the right element the exponent, the base of the
// logarithm and the upper index.
#pragma once

#include "core/math.h"
#include "core/products.h"
#include "scalar/dyadic.h"

namespace {

// What the three share of the frame's traits: rules that depend on the order of their operands,
// and no addresses, characters, quaternions or octonions (a refusal with equal shapes narrowed).
struct powerfamily : dyadicrules {
  static constexpr uint32_t forbidden = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool exchanged = true;
  static constexpr bool refusequaternion = true;
  static constexpr bool refuseoctonion = true;
  static constexpr bool narrowrefusal = true;
};

// The element whose form and attributes a result keeps: the left one with equal shapes, the
// array's under scalar extension.
inline const dataelement& kept(const dataelement& l, const dataelement& r, const dyadicresult& o) {
  return o.extended == side::left ? r : l;
}
// log sqrt(a^2 + b^2), scaled only where the squares overflow or fall below the normal range.
inline double logmodulus(double a, double b) {
  const double v[2] = {a, b};
  return rescuedlogroot(v, 2, a * a + b * b);
}

}  // namespace

void installlogarithm();
void installbinomial();
