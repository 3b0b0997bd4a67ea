// BINOMIAL's element rules over the dyadic frame (powers.h).
#include <concepts>

#include "core/factorial.h"
#include "scalar/powers.h"

namespace {

// A number as a complex value of its own.
void widened(const dataelement& e, double z[2]) {
  if (e.kind == COMPLEX) z[0] = e.complex[0], z[1] = e.complex[1];
  else z[0] = realof(e), z[1] = 0;
}

struct binomialrules : powerfamily {
  static constexpr bool usesct = true;
  static constexpr bool valuefailures = true;

  // The numeric routines leave a domain code instead of reporting; it is raised here.
  static void raised(dyadicresult& o) {
    if (thisthread.aplerr) {
      int code = thisthread.aplerr;
      thisthread.aplerr = 0;
      o.fail(code);
    }
  }
  // Integers whose coefficient fits give it exactly.
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    int64_t exact;
    if (integerbinom(l.integer, r.integer, exact)) o.integer(exact);
    else pair(Real{}, Real{}, l, r, o);
  }
  template <realtag L, realtag R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    thisthread.aplerr = 0;
    double v = binom(realof(l), realof(r));
    raised(o);
    o.real(v);
  }
  template <class L, class R>
    requires((std::same_as<L, Cplx> || std::same_as<R, Cplx>) && (realtag<L> || std::same_as<L, Cplx>) &&
             (realtag<R> || std::same_as<R, Cplx>))
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double a[2], b[2], c[2];
    widened(l, a), widened(r, b);
    thisthread.aplerr = 0;
    binomC(a, b, c, o.ct);
    raised(o);
    // Complex with complex, and a left scalar, give plain numbers; else the kept cell's form.
    bool plain = o.extended == side::left ||
                 (o.extended == side::none && std::same_as<L, Cplx> && std::same_as<R, Cplx>);
    const dataelement& k = kept(l, r, o);
    if (plain) o.complex(c[0], c[1]);
    else o.complex(c[0], c[1], k.form, k.attributes);
  }
};

}  // namespace

void installbinomial() { installdyadic<binomialrules>(op::BINOMIAL); }
