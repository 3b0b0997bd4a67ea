// ADD and SUBTRACT: their element rules over the dyadic frame.

#include <algorithm>
#include <concepts>

#include "core/integers.h"
#include "scalar/dyadic.h"

namespace {

// A quaternion or octonion result of the components s, n of them.
void hyper(dyadicresult& o, const double s[8], int n) {
  if (n == 8) o.octonion(s);
  else o.quaternion(s);
}

struct addrules : dyadicrules {
  static constexpr uint32_t forbidden = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool realsstayreal = true;

  // The exact sum; outside the integers' range the real nearest it.
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    int64_t s;
    double rounded;
    if (integersum(l.integer, r.integer, s, rounded)) {
      o.integer(s);
    } else {
      o.real(rounded);
      o.flops(1);
    }
  }
  template <realtag L, realtag R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.real(realvalue<L>(l) + realvalue<R>(r));
    o.flops(1);
  }
  template <realtag L>
  static void pair(L, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.complex(r.complex[0] + realvalue<L>(l), r.complex[1], r.form, r.attributes);
    o.flops(1);
  }
  template <realtag R>
  static void pair(Cplx, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.complex(l.complex[0] + realvalue<R>(r), l.complex[1], l.form, l.attributes);
    o.flops(1);
  }
  static void pair(Cplx, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.complex(l.complex[0] + r.complex[0], l.complex[1] + r.complex[1], l.form,
              l.attributes & ~HIDDEN);
    o.flops(2);
  }
  // Like components summed; a component only the wider operand has is copied. The widths are
  // the tags' (the walks choose the tags by the kinds), so every index is bounded by 8.
  template <class L, class R>
    requires hypercomplexnumbers<L, R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    constexpr int na = widthof<L>, nb = widthof<R>, n = std::max(na, nb);
    double a[8], b[8], s[8];
    componentsof<L>(l, a), componentsof<R>(r, b);
    for (int k = 0; k < n; ++k) s[k] = k < na && k < nb ? a[k] + b[k] : k < na ? a[k] : b[k];
    o.flops(std::min(na, nb));
    hyper(o, s, n);
  }
};

struct subtractrules : dyadicrules {
  static constexpr uint32_t forbidden = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool realsstayreal = true;
  static constexpr bool exchanged = true;

  // The exact difference; outside the integers' range the real nearest it.
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    int64_t d;
    double rounded;
    if (integerdifference(l.integer, r.integer, d, rounded)) o.integer(d);
    else o.real(rounded);
  }
  template <realtag L, realtag R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.real(realvalue<L>(l) - realvalue<R>(r));
  }
  template <realtag L>
  static void pair(L, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.complex(realvalue<L>(l) - r.complex[0], -r.complex[1], r.form, r.attributes);
    o.flops(1);
  }
  template <realtag R>
  static void pair(Cplx, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.complex(l.complex[0] - realvalue<R>(r), l.complex[1], l.form, l.attributes);
    o.flops(1);
  }
  static void pair(Cplx, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.complex(l.complex[0] - r.complex[0], l.complex[1] - r.complex[1], l.form,
              l.attributes & ~HIDDEN);
    o.flops(2);
  }
  // A component only the right operand has is negated (a zero becomes a negative zero).
  // Octonion results count the right operand's components, all eight when it is an octonion.
  template <class L, class R>
    requires hypercomplexnumbers<L, R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    constexpr int na = widthof<L>, nb = widthof<R>, n = std::max(na, nb);
    double a[8], b[8], s[8];
    componentsof<L>(l, a), componentsof<R>(r, b);
    for (int k = 0; k < n; ++k) s[k] = k < na && k < nb ? a[k] - b[k] : k < na ? a[k] : -b[k];
    if constexpr (n == 8) o.flops(nb);
    hyper(o, s, n);
  }
};

}  // namespace

void installaddsub() {
  installdyadic<addrules>(op::ADD);
  installdyadic<subtractrules>(op::SUBTRACT);
}
