// MULTIPLY and DIVIDE: their element rules over the dyadic frame.
//
// The left element is always the left factor and the dividend, whichever operand is the scalar
// and whichever block takes the result: quaternion and octonion products and every quotient
// depend on it. A lower kind meeting a higher one takes part with its missing components zero,
// and the terms of those zeros are never formed.

#include <cmath>
#include <concepts>
#include <cstdint>

#include "core/integers.h"
#include "core/products.h"
#include "scalar/dyadic.h"

namespace {

// What an integer or real product keeps of its attribute source: RADIANS, NAMED and HIDDEN go.
constexpr uint16_t PRODUCTATTRIBUTES = 0x3EFF;

// The element whose attributes an integer or real product takes: the extended scalar, else L.
const dataelement& attributesource(const dataelement& l, const dataelement& r,
                                   const dyadicresult& o) {
  return o.extended == side::right ? r : l;
}

// The product or quotient (operation: numberproduct or numberquotient) of a pair in which a
// quaternion or an octonion takes part. Two quaternions give a NUMBER quaternion without
// attributes; the mixed pairs keep the form and attributes of the element the frame keeps them
// from.
template <double (*operation)(const double*, int, const double*, int, double*), class L, class R>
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

struct multiplyrules : dyadicrules {
  static constexpr uint32_t forbidden = ISADDRESS | HASUNICODE;
  static constexpr bool realsstayreal = true;
  static constexpr bool exchanged = true;
  static constexpr bool characters = true;
  // A character met by an integer other than 0 and 1 is 149: such operands are never overwritten.
  static constexpr bool valuefailures = true;
  static constexpr uint32_t failingkinds = HASASCII;

  // The exact product; outside the integers' range the real nearest it.
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    const uint16_t a = attributesource(l, r, o).attributes & PRODUCTATTRIBUTES;
    int64_t p;
    double rounded;
    if (integerproduct(l.integer, r.integer, p, rounded)) {
      o.integer(p, NUMBER, a);
    } else {
      o.real(rounded, NUMBER, a);
      o.flops(1);
    }
  }
  // A zero factor gives +0.0, whatever the other holds.
  template <realtag L, realtag R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    const double x = realof(l), y = realof(r);
    o.real(realproduct(x, y), NUMBER, attributesource(l, r, o).attributes & PRODUCTATTRIBUTES);
    o.flops(1);
  }
  // A character times a boolean: the character for 1, a blank for 0.
  static void pair(Char, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    character(l, r, l.ascii, r.integer, o);
  }
  static void pair(Int, Char, const dataelement& l, const dataelement& r, dyadicresult& o) {
    character(l, r, r.ascii, l.integer, o);
  }
  template <realtag L>
  static void pair(L, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double p[2];
    o.flops(complexscaled(r.complex, realof(l), p));
    o.complex(p[0], p[1], r.form, r.attributes);
  }
  template <realtag R>
  static void pair(Cplx, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double p[2];
    o.flops(complexscaled(l.complex, realof(r), p));
    o.complex(p[0], p[1], l.form, l.attributes);
  }
  static void pair(Cplx, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double p[2];
    o.flops(complexproduct(l.complex, r.complex, p));
    o.complex(p[0], p[1], l.form, l.attributes & ~HIDDEN);
  }
  template <class L, class R>
    requires hypercomplexnumbers<L, R>
  static void pair(L x, R y, const dataelement& l, const dataelement& r, dyadicresult& o) {
    hypercomplexpair<numberproduct>(x, y, l, r, o);
  }

 private:
  static void character(const dataelement& l, const dataelement& r, unsigned char c,
                        int64_t boolean, dyadicresult& o) {
    if (boolean != 0 && boolean != 1) o.fail(149);
    const dataelement& keep = formsource(l, r, o);
    o.character(boolean ? c : ' ', keep.form, keep.attributes);
  }
};

// A quotient keeps the form of the element it takes it from, except a truth form: a quotient
// is a number, whatever its value.
uint16_t quotientform(const dataelement& keep) {
  if (keep.form == BOOLEAN || keep.form == LOGICAL || keep.form == BINARY) return NUMBER;
  return keep.form;
}

struct dividerules : dyadicrules {
  static constexpr uint32_t forbidden = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool realsstayreal = true;
  static constexpr bool exchanged = true;

  // A divisor that divides the dividend gives the exact quotient (-2^63 / -1, out of the
  // integers' range, the real 2^63); any other quotient is the real formed in doubles, even where
  // that comes out whole: beyond 2^53 it may, although the divisor does not divide.
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    const int64_t a = l.integer, b = r.integer;
    const uint16_t form = quotientform(formsource(l, r, o));
    const uint16_t attributes = formsource(l, r, o).attributes;
    if (b != 0 && a % (b == -1 ? 1 : b) == 0 && !(a == INT64_MIN && b == -1)) {
      o.integer(a / b, form, attributes);
      return;
    }
    o.real(static_cast<double>(a) / static_cast<double>(b), form, attributes);
    o.flops(1);
  }
  template <realtag L, realtag R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    const double x = realof(l), y = realof(r);
    const dataelement& keep = formsource(l, r, o);
    o.real(realquotient(x, y), quotientform(keep), keep.attributes);
    o.flops(1);
  }
  template <realtag R>
  static void pair(Cplx, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double q[2];
    o.flops(complexbyreal(l.complex, realof(r), q));
    o.complex(q[0], q[1], l.form, l.attributes);
  }
  template <realtag L>
  static void pair(L, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double q[2];
    o.flops(realbycomplex(realof(l), r.complex, q));
    o.complex(q[0], q[1], r.form, r.attributes);
  }
  static void pair(Cplx, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double q[2];
    o.flops(complexquotient(l.complex, r.complex, q));
    o.complex(q[0], q[1], l.form, l.attributes & ~HIDDEN);
  }
  template <class L, class R>
    requires hypercomplexnumbers<L, R>
  static void pair(L x, R y, const dataelement& l, const dataelement& r, dyadicresult& o) {
    hypercomplexpair<numberquotient>(x, y, l, r, o);
  }
};

}  // namespace

void installmuldiv() {
  installdyadic<multiplyrules>(op::MULTIPLY);
  installdyadic<dividerules>(op::DIVIDE);
}
