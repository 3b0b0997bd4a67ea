// Element rules of EXPONENTIAL, NATURALLOG, PITIMES and FACTORIAL. Every form holds cartesian
// components: a POLAR value is computed on them as it stands and its result keeps the form.
#include <cmath>
#include <numbers>

#include "core/factorial.h"
#include "core/instructions.h"
#include "core/math.h"
#include "scalar/monadic.h"

namespace {

constexpr double pi = std::numbers::pi;

// The norm of the vector part, every component but the first.
template <int32_t K>
double vectornorm(const double v[8]) {
  return rescuedroot(v + 1, componentcount<K> - 1, sumofsquares<K>(v, 1));
}

uint32_t putreal(dataelement& r, double x, uint16_t attributes) {
  setelement(r, REAL, NUMBER, attributes);
  r.real = x;
  return HASREAL;
}

struct exponential : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == INTEGER) {
      return putreal(r, std::exp(static_cast<double>(s.integer)), unnamed(s.attributes));
    } else if constexpr (K == REAL) {
      return putreal(r, std::exp(s.real), unnamed(s.attributes));
    } else if constexpr (K == COMPLEX) {
      double a = s.complex[0], b = s.complex[1];
      c.flops += 2;
      double cs = flushedcos(b), sn = flushedsin(b), e = std::exp(a);
      setelement(r, COMPLEX, planeform(s.form), unnamed(s.attributes));
      r.complex[0] = e * cs, r.complex[1] = e * sn;
      return HASCOMPLEX;
    } else {
      double v[8];
      readcomponents<K>(s, v);
      double e = std::exp(v[0]);
      c.flops += componentcount<K> == 4 ? 5 : 13;
      double n = vectornorm<K>(v);
      if (n == 0.0) return putreal(r, e, unnamedradians(s.attributes));
      c.flops += 2;
      double cs = flushedcos(n), sn = flushedsin(n), f = e * sn / n;
      v[0] = cs * e;
      for (int i = 1; i < componentcount<K>; ++i) v[i] *= f;
      setelement(r, K, planeform(s.form), unnamed(s.attributes));
      writecomponents<K>(c.fresh, s, r, v);
      return kindflag(K);
    }
  }
};

struct naturallog : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == INTEGER) {
      return putreal(r, std::log(static_cast<double>(s.integer)), unnamed(s.attributes));
    } else if constexpr (K == REAL) {
      return putreal(r, std::log(s.real), unnamed(s.attributes));
    } else if constexpr (K == COMPLEX) {
      double a = s.complex[0], b = s.complex[1];
      c.flops += 6;
      setelement(r, COMPLEX, planeform(s.form), unnamed(s.attributes));
      const double z[2] = {a, b};
      r.complex[0] = rescuedlogroot(z, 2, b * b + a * a);
      r.complex[1] = axisangle(b, a);
      return HASCOMPLEX;
    } else {
      double v[8];
      readcomponents<K>(s, v);
      // Summed here, not by sumofsquares: inlined, that is compiled in another operand order,
      // which changes the sign of a NaN result where NaNs of both signs meet.
      double a = v[0], squares = 0;
      for (int i = 0; i < componentcount<K>; ++i) squares += v[i] * v[i];
      double m = rescuedroot(v, componentcount<K>, squares);
      double lg = rescuedlogroot(v, componentcount<K>, squares), n = vectornorm<K>(v);
      c.flops += componentcount<K> == 4 ? 13 : 29;
      if (n == 0.0) {
        if (!(a < 0)) return putreal(r, lg, unnamedradians(s.attributes));
        setelement(r, COMPLEX, planeform(s.form), unnamed(s.attributes));
        r.complex[0] = lg, r.complex[1] = pi;
        return HASCOMPLEX;
      }
      c.flops += 3;
      double theta = negligible(n, m) ? (a < 0 ? pi : 0.0) : std::atan2(n, a);
      double sn = flushedsin(theta);
      // m sin(theta) is n; where the sine vanishes in the flush, n itself is the divisor.
      double f = sn == 0.0 ? theta / n : theta / (m * sn);
      v[0] = lg;
      for (int i = 1; i < componentcount<K>; ++i) v[i] *= f;
      setelement(r, K, planeform(s.form), unnamed(s.attributes));
      writecomponents<K>(c.fresh, s, r, v);
      return kindflag(K);
    }
  }
};

struct pitimes : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == INTEGER || K == REAL) {
      double x = K == INTEGER ? static_cast<double>(s.integer) : s.real;
      setelement(r, REAL, s.form, unnamedradians(s.attributes));
      r.real = x * pi;
      c.flops += 1;
      return HASREAL;
    } else if constexpr (K == COMPLEX) {
      setelement(r, COMPLEX, s.form, unnamed(s.attributes));
      r.complex[0] = s.complex[0] * pi, r.complex[1] = s.complex[1] * pi;
      c.flops += 2;
      return HASCOMPLEX;
    } else {
      double v[8];
      readcomponents<K>(s, v);
      for (int i = 0; i < componentcount<K>; ++i) v[i] *= pi;
      setelement(r, K, s.form, unnamed(s.attributes));
      writecomponents<K>(c.fresh, s, r, v);
      c.flops += 4;  // an octonion counts as a quaternion does
      return kindflag(K);
    }
  }
};

constexpr int64_t factorials[21] = {1,
                                    1,
                                    2,
                                    6,
                                    24,
                                    120,
                                    720,
                                    5040,
                                    40320,
                                    362880,
                                    3628800,
                                    39916800,
                                    479001600,
                                    6227020800,
                                    87178291200,
                                    1307674368000,
                                    20922789888000,
                                    355687428096000,
                                    6402373705728000,
                                    121645100408832000,
                                    2432902008176640000};

// The factorial's domain errors depend on the values, so its results always go to a new block.
// A pole of a real is known from the value (36); a complex one only the gamma function finds
// (36 or 130).
struct factorial : monadicrules {
  static constexpr bool tolerance = true;
  static constexpr bool alwaysfresh = true;
  static constexpr uint32_t undecided = HASCOMPLEX;
  static constexpr bool valuefailures = true;
  static int valuefailure(const dataelement& e) {
    if (e.kind == INTEGER) return e.integer < 0 ? 36 : 0;
    return e.kind == REAL && factorialpole(e.real) ? 36 : 0;
  }
  static constexpr bool accepts(int32_t k) { return k >= INTEGER && k <= COMPLEX; }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    uint16_t attributes = unnamedradians(s.attributes);
    if constexpr (K == INTEGER) {
      if (s.integer >= 0 && s.integer <= 20) {
        setelement(r, INTEGER, NUMBER, attributes);
        r.integer = factorials[s.integer];
        return HASINTEGER;
      }
      return checked(c, putreal(r, factor(static_cast<double>(s.integer)), attributes));
    } else if constexpr (K == REAL) {
      return checked(c, putreal(r, factor(s.real), attributes));
    } else {
      double z[2] = {s.complex[0], s.complex[1]}, out[2];
      gammax(z, out, 1, c.ct());
      setelement(r, COMPLEX, NUMBER, attributes);
      r.complex[0] = out[0], r.complex[1] = out[1];
      return checked(c, HASCOMPLEX);
    }
  }
  template <class W>
  static uint32_t checked(W& c, uint32_t bit) {
    if (aplerr) c.fail(aplerr);
    return bit;
  }
};

}  // namespace

void installexponential() {
  installmonadic<exponential>(op::EXPONENTIAL);
  installmonadic<naturallog>(op::NATURALLOG);
  installmonadic<pitimes>(op::PITIMES);
  installmonadic<factorial>(op::FACTORIAL);
}
