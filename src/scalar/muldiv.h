// MULTIPLY and DIVIDE: what their element rules share. Each primitive's rules and frame are
// compiled in a source of their own (multiply.cpp, with the family's install, and divide.cpp),
// each taking seconds; what they share is each source's own, in an unnamed namespace, as it would
// be in one source.
//
// The left element is always the left factor and the dividend, whichever operand is the scalar
// and whichever block takes the result: quaternion and octonion products and every quotient
// depend on it. A lower kind meeting a higher one takes part with its missing components zero,
// and the terms of those zeros are never formed.
#pragma once

#include <algorithm>
#include <concepts>

#include "scalar/dyadicrules.h"

namespace {

// The product or quotient (operation: numberproduct or numberquotient) of a pair in which a
// quaternion or an octonion takes part. Two quaternions give a NUMBER quaternion without
// attributes; the mixed pairs keep the form and attributes of the element the frame keeps them
// from.
template <int (*operation)(const double*, int, const double*, int, double*), class L, class R>
void hypercomplexpair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
  if constexpr (std::same_as<L, Quat> && std::same_as<R, Quat>) {
    double p[4];
    o.flops(operation(l.quaternion, 4, r.quaternion, 4, p));
    o.quaternion(p, NUMBER, 0);
  } else {
    double a[8], b[8], p[8];
    const int na = components(l, a), nb = components(r, b);
    o.flops(operation(a, na, b, nb, p));
    const dataelement& keep = formsource(l, r, o);
    if (std::max(na, nb) == 8) o.octonion(p, keep.form, keep.attributes);
    else o.quaternion(p, keep.form, keep.attributes);
  }
}

}  // namespace

void installdivide();
