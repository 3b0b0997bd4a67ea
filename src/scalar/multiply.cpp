// MULTIPLY: its element rules and frame, and the install of MULTIPLY and DIVIDE (what the two
// share: muldiv.h; their arithmetic: core/products.h).

#include <cmath>
#include <cstdint>

#include "core/integers.h"
#include "core/products.h"
#include "scalar/dyadic.h"
#include "scalar/muldiv.h"

namespace {

// What an integer or real product keeps of its attribute source: RADIANS, NAMED and HIDDEN go.
constexpr uint16_t PRODUCTATTRIBUTES = 0x3EFF;

// The element whose attributes an integer or real product takes: the extended scalar, else L.
const dataelement& attributesource(const dataelement& l, const dataelement& r,
                                   const dyadicresult& o) {
  return o.extended == side::right ? r : l;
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

}  // namespace

void installmuldiv() {
  installdyadic<multiplyrules>(op::MULTIPLY);
  installdivide();
}
