// Element rules of EXPONENTIAL, NATURALLOG, PITIMES and FACTORIAL. Every form holds cartesian
// components: a POLAR value is computed on them as it stands and its result keeps the form.
#include <cfloat>
#include <cmath>
#include <numbers>

#include "core/factorial.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/twofold.h"
#include "scalar/monadic.h"

namespace {

constexpr double pi = std::numbers::pi;

// The norm of the vector part, every component but the first.
template <class T>
double vectornorm(const double v[8]) {
  return rescuedroot(v + 1, widthof<T> - 1, sumofsquares<T>(v, 1));
}

// The sine and cosine of the vector part's norm n, flushed as flushedsin and flushedcos flush them.
// From a norm of 1 on, its rounding, magnified by its size, would take the digits of a small sine
// or cosine (a norm near a multiple of pi / 2): the norm's remainder, from the squares summed in
// two doubles less its own, applied as a first-order term, keeps them.
template <class T>
void normsinecosine(const double v[8], double n, double modulus, double& sine, double& cosine) {
  sine = std::sin(n), cosine = std::cos(n);
  if (n >= 1 && n < 0x1p500) {
    twofold squares{0, 0};
    for (int i = 1; i < widthof<T>; ++i) squares = squares + twoproduct(v[i], v[i]);
    const double rest = (squares - twoproduct(n, n)).hi / (2 * n), s = sine;
    sine += cosine * rest, cosine -= s * rest;
  }
  if (std::fabs(cosine) < 1e-15 && std::fabs(cosine * modulus) < 1e-15) cosine = 0;
  if (std::fabs(sine) < 1e-15 && std::fabs(n) >= 1 && std::fabs(sine * modulus) < 1e-15) sine = 0;
}

// e^a c where e^a alone may overflow or fall below the normal range: from a of 709 on (and of
// -708 down, or where a vector part's share e^a sin n / n does) e^(a / 2) is applied twice, so that
// a part whose product is finite stays finite, a subnormal one keeps what digits it can, and a zero
// part stays 0 whatever the modulus.
double scaledpart(double a, double c) {
  const double half = std::exp(0.5 * a);
  return c == 0 ? 0.0 : half * c * half;
}

struct exponential : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (realtag<T>) {
      o.real(std::exp(realvalue<T>(s)), NUMBER, unnamed(s.attributes));
    } else if constexpr (std::same_as<T, Cplx>) {
      double a = s.complex[0], b = s.complex[1], e = std::exp(a);
      o.flops(2);
      double cs = flushedcos(b, e), sn = flushedsin(b, e);
      if (a >= 709) return o.complex(scaledpart(a, cs), scaledpart(a, sn), planeform(s.form), unnamed(s.attributes));
      o.complex(e * cs, e * sn, planeform(s.form), unnamed(s.attributes));
    } else {
      double v[8];
      readcomponents<T>(s, v);
      double e = std::exp(v[0]);
      o.flops(widthof<T> == 4 ? 5 : 13);
      double n = vectornorm<T>(v);
      if (n == 0.0) return o.real(e, NUMBER, unnamedradians(s.attributes));
      o.flops(2);
      double cs, sn;
      normsinecosine<T>(v, n, e, sn, cs);
      const double f = e * sn / n;
      if (v[0] >= 709 || v[0] <= -708 || (f != 0 && std::fabs(f) < DBL_MIN)) {
        const double a = v[0], share = sn / n;
        v[0] = scaledpart(a, cs);
        for (int i = 1; i < widthof<T>; ++i) v[i] = scaledpart(a, share * v[i]);
      } else {
        v[0] = cs * e;
        for (int i = 1; i < widthof<T>; ++i) v[i] *= f;
      }
      o.number<T>(v, planeform(s.form), unnamed(s.attributes));
    }
  }
};

struct naturallog : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (realtag<T>) {
      o.real(std::log(realvalue<T>(s)), NUMBER, unnamed(s.attributes));
    } else if constexpr (std::same_as<T, Cplx>) {
      double a = s.complex[0], b = s.complex[1];
      o.flops(6);
      const double z[2] = {a, b};
      o.complex(rescuedlogroot(z, 2, b * b + a * a), axisangle(b, a), planeform(s.form),
                unnamed(s.attributes));
    } else {
      double v[8];
      readcomponents<T>(s, v);
      // Summed here, not by sumofsquares: inlined, that is compiled in another operand order,
      // which changes the sign of a NaN result where NaNs of both signs meet.
      double a = v[0], squares = 0;
      for (int i = 0; i < widthof<T>; ++i) squares += v[i] * v[i];
      double m = rescuedroot(v, widthof<T>, squares);
      double lg = rescuedlogroot(v, widthof<T>, squares), n = vectornorm<T>(v);
      o.flops(widthof<T> == 4 ? 13 : 29);
      if (n == 0.0) {
        if (!(a < 0)) return o.real(lg, NUMBER, unnamedradians(s.attributes));
        return o.complex(lg, pi, planeform(s.form), unnamed(s.attributes));
      }
      o.flops(3);
      // Each vector part is the angle times its share of the vector's norm: the share is formed
      // first, so that neither a tiny norm's reciprocal overflows nor a sine taken near pi loses
      // digits. A norm below the normal range keeps too few digits for the shares and the angle:
      // both come from the parts (and a) scaled by a power of two.
      const bool axis = negligible(n, m);
      double along = a;
      if (n < DBL_MIN) {
        double largest = 0, squares = 0;
        for (int i = 1; i < widthof<T>; ++i) largest = std::fmax(largest, std::fabs(v[i]));
        const int e = -std::ilogb(largest);
        for (int i = 1; i < widthof<T>; ++i) v[i] = std::ldexp(v[i], e), squares += v[i] * v[i];
        n = std::sqrt(squares), along = std::ldexp(a, e);
      }
      const double theta = axis ? (a < 0 ? pi : 0.0) : std::atan2(n, along);
      v[0] = lg;
      for (int i = 1; i < widthof<T>; ++i) v[i] = theta * (v[i] / n);
      o.number<T>(v, planeform(s.form), unnamed(s.attributes));
    }
  }
};

struct pitimes : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (realtag<T>) {
      o.real(realvalue<T>(s) * pi, s.form, unnamedradians(s.attributes));
      o.flops(1);
    } else if constexpr (std::same_as<T, Cplx>) {
      o.complex(s.complex[0] * pi, s.complex[1] * pi, s.form, unnamed(s.attributes));
      o.flops(2);
    } else {
      double v[8];
      readcomponents<T>(s, v);
      for (int i = 0; i < widthof<T>; ++i) v[i] *= pi;
      o.number<T>(v, s.form, unnamed(s.attributes));
      o.flops(4);  // an octonion counts as a quaternion does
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
  template <class T>
    requires realtag<T> || std::same_as<T, Cplx>
  static void rule(const dataelement& s, monadicresult& o) {
    uint16_t attributes = unnamedradians(s.attributes);
    if constexpr (std::same_as<T, Int>) {
      if (s.integer >= 0 && s.integer <= 20)
        return o.integer(factorials[s.integer], NUMBER, attributes);
      o.real(factor(static_cast<double>(s.integer)), NUMBER, attributes);
    } else if constexpr (std::same_as<T, Real>) {
      o.real(factor(s.real), NUMBER, attributes);
    } else {
      double z[2] = {s.complex[0], s.complex[1]}, out[2];
      gammax(z, out, 1, o.ct);
      o.complex(out[0], out[1], NUMBER, attributes);
    }
    if (thisthread.aplerr) o.fail(thisthread.aplerr);
  }
};

}  // namespace

void installexponential() {
  installmonadic<exponential>(op::EXPONENTIAL);
  installmonadic<naturallog>(op::NATURALLOG);
  installmonadic<pitimes>(op::PITIMES);
  installmonadic<factorial>(op::FACTORIAL);
}
