// DIVIDE: its element rules and frame (what it shares with MULTIPLY: muldiv.h; its arithmetic:
// core/products.h).

#include <cmath>
#include <cstdint>

#include "core/products.h"
#include "scalar/dyadic.h"
#include "scalar/muldiv.h"

namespace {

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

void installdivide() { installdyadic<dividerules>(op::DIVIDE); }
