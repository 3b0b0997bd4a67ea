// LOGARITHM's element rules over the dyadic frame (powers.h).
#include <concepts>

#include "scalar/powers.h"

namespace {

// The natural logarithm of an element of tag T: integers and reals stay real (a negative one is
// NaN). By the tag, so that a loop over one kind tests no kind at its elements.
template <class T>
void ln(const dataelement& e, double v[2]) {
  if constexpr (std::same_as<T, Cplx>) {
    v[0] = logmodulus(e.complex[0], e.complex[1]);
    v[1] = axisangle(e.complex[1], e.complex[0]);
  } else {
    componentsof<T>(e, v);
    v[0] = std::log(v[0]), v[1] = 0;
  }
}

// The logarithms of both elements of a pair; an extended scalar's is taken once per share.
template <class L, class R>
[[gnu::always_inline]] inline void logs(const dataelement& l, const dataelement& r,
                                        dyadicresult& o, double a[2], double b[2]) {
  auto of = [&o]<class T>(T, const dataelement& e, double v[2], bool scalar) {
    if (!scalar) return ln<T>(e, v);
    const double* s = o.fromscalar([&e](double w[2]) { ln<T>(e, w); });
    v[0] = s[0], v[1] = s[1];
  };
  of(L{}, l, a, o.extended == side::left);
  of(R{}, r, b, o.extended == side::right);
}

struct logarithmrules : powerfamily {

  template <realtag L, realtag R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double a[2], b[2];
    logs<L, R>(l, r, o, a, b);
    const dataelement& k = kept(l, r, o);
    o.real(powerlogarithm(realvalue<L>(l), realvalue<R>(r), a[0] / b[0]), k.form, k.attributes);
    o.flops(3);
  }
  template <realtag L>
  static void pair(L, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double a[2], b[2];
    logs<L, Cplx>(l, r, o, a, b);
    double d = b[0] * b[0] + b[1] * b[1];
    const dataelement& k = kept(l, r, o);
    o.complex(a[0] * b[0] / d, -(a[0] * b[1]) / d, k.form, k.attributes);
    o.flops(13);
  }
  template <realtag R>
  static void pair(Cplx, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double a[2], b[2];
    logs<Cplx, R>(l, r, o, a, b);
    const dataelement& k = kept(l, r, o);
    // On the real axis the modulus is the real part's magnitude, perhaps an exact power.
    double modulus = l.complex[1] == 0 ? std::fabs(l.complex[0]) : 0.0;
    o.complex(powerlogarithm(modulus, realvalue<R>(r), a[0] / b[0]), a[1] / b[0], k.form,
              k.attributes);
    o.flops(15);
  }
  static void pair(Cplx, Cplx, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double a[2], b[2];
    logs<Cplx, Cplx>(l, r, o, a, b);
    double d = b[0] * b[0] + b[1] * b[1];
    const dataelement& k = kept(l, r, o);
    o.complex((a[0] * b[0] + a[1] * b[1]) / d, (a[1] * b[0] - a[0] * b[1]) / d, k.form,
              k.attributes);
    o.flops(25);
  }
};

}  // namespace

void installlogarithm() { installdyadic<logarithmrules>(op::LOGARITHM); }
