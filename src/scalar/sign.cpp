// Element rules of CONJUGATE, NEGATIVE, SIGNUM, DIRECTION, RECIPROCAL and MAGNITUDE. Every form
// holds cartesian components, so a POLAR value is measured and divided like any other; a rule
// keeps the POLAR form where its table says so.
#include <cmath>
#include <cstdint>

#include "core/instructions.h"
#include "core/math.h"
#include "scalar/monadic.h"

namespace {

constexpr double twoto63 = 9223372036854775808.0;

int64_t sign(int64_t x) { return (x > 0) - (x < 0); }
int64_t sign(double x) { return (x > 0) - (x < 0); }

// The components of a number element of kind K, copied one by one: through readcomponents'
// block copy the compiler orders the sums of squares below otherwise, and where NaNs of both
// signs meet, that changes the sign of the NaN result.
template <int32_t K>
void components(const dataelement& s, double v[8]) {
  if constexpr (K == COMPLEX) v[0] = s.complex[0], v[1] = s.complex[1];
  else if constexpr (K == QUATERNION) for (int i = 0; i < 4; ++i) v[i] = s.quaternion[i];
  else octonionof(s, v);
}

template <int32_t K>
void store(bool fresh, const dataelement& s, dataelement& r, const double v[8]) {
  if constexpr (K == COMPLEX) r.complex[0] = v[0], r.complex[1] = v[1];
  else if constexpr (K == QUATERNION) for (int i = 0; i < 4; ++i) r.quaternion[i] = v[i];
  else putoctonion(fresh, s, r, v);
}

// The flops of a norm: a square and an addition per component.
template <int32_t K>
constexpr double normflops = 2 * componentcount<K>;

struct conjugate : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == INTEGER || K == REAL) {
      r = s;
    } else {
      double v[8];
      components<K>(s, v);
      for (int i = 1; i < componentcount<K>; ++i) v[i] = -v[i];
      if constexpr (K == COMPLEX) r = s;
      setelement(r, K, axesform(s.form), unnamed(s.attributes));
      store<K>(c.fresh, s, r, v);
    }
    return kindflag(K);
  }
};

struct negative : monadicrules {
  static constexpr bool checkscharacters = true;
  static constexpr bool accepts(int32_t k) { return k == ASCII || numberkind(k); }
  static int refuse(const dataelement& e) { return e.form == BINARY ? 0 : 164; }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == ASCII) {
      r = s;
      r.ascii = static_cast<unsigned char>(-s.ascii);
      return HASASCII;
    } else if constexpr (K == INTEGER) {
      setelement(r, INTEGER, binaryform(s.form), unnamedradians(s.attributes));
      // Only a BINARY integer wraps; the negation of -2^63 is otherwise the real 2^63.
      if (s.integer == INT64_MIN && s.form != BINARY) {
        r.kind = REAL;
        r.real = twoto63;
        return HASREAL;
      }
      r.integer = static_cast<int64_t>(0 - static_cast<uint64_t>(s.integer));
      return HASINTEGER;
    } else if constexpr (K == REAL) {
      setelement(r, REAL, binaryform(s.form), unnamedradians(s.attributes));
      r.real = -s.real;
      c.flops += 1;
      return HASREAL;
    } else {
      double v[8];
      components<K>(s, v);
      for (int i = 0; i < componentcount<K>; ++i) v[i] = -v[i];
      setelement(r, K, planeform(s.form), unnamed(s.attributes));
      store<K>(c.fresh, s, r, v);
      c.flops += componentcount<K>;
      return kindflag(K);
    }
  }
};

struct signum : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    int64_t v;
    if constexpr (K == INTEGER) {
      v = sign(s.integer);
    } else if constexpr (K == REAL) {
      v = sign(s.real);
      c.flops += 1;
    } else if constexpr (K == COMPLEX) {
      double re = s.complex[0], im = s.complex[1];
      if (re == 0 && im == 0) {
        v = 0;
        c.flops += 2;
      } else {
        v = re > 0 || (re == 0 && im > 0) ? 1 : -1;
        c.flops += 3;
      }
    } else if constexpr (K == QUATERNION) {
      v = static_cast<int64_t>(csgnquat(s.quaternion[0], s.quaternion[1], s.quaternion[2],
                                        s.quaternion[3]));
    } else {
      double o[8];
      octonionof(s, o);
      v = static_cast<int64_t>(csgnocto(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]));
    }
    setelement(r, INTEGER, NUMBER, unnamedradians(s.attributes));
    r.integer = v;
    return HASINTEGER;
  }
};

struct direction : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == INTEGER || K == REAL) {
      setelement(r, INTEGER, s.form, unnamed(s.attributes));
      if constexpr (K == INTEGER) {
        r.integer = sign(s.integer);
      } else {
        r.integer = sign(s.real);
        c.flops += 1;
      }
      return HASINTEGER;
    } else {
      double v[8];
      components<K>(s, v);
      int e;  // the direction of the scaled components is the direction
      double m = std::sqrt(scaledsquares<K>(v, e));
      for (int i = 0; i < componentcount<K>; ++i) v[i] /= m;
      c.flops += normflops<K>;
      bool polar = s.form == POLAR;
      if constexpr (K == OCTONION) {
        setelement(r, K, axesform(s.form), unnamed(s.attributes));
      } else if (polar) {
        // Kept whole but for the value: form, attributes and name stay.
        if constexpr (K == COMPLEX) r = s;
        setelement(r, K, s.form, s.attributes);
      } else {
        setelement(r, K, cartesianform(s.form), unnamed(s.attributes));
      }
      store<K>(c.fresh, s, r, v);
      return kindflag(K);
    }
  }
};

struct reciprocal : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == INTEGER || K == REAL) {
      double x = K == INTEGER ? static_cast<double>(s.integer) : s.real;
      setelement(r, REAL, s.form, unnamedradians(s.attributes));
      r.real = 1.0 / x;
      return HASREAL;
    } else {
      double v[8];
      components<K>(s, v);
      int e;  // the reciprocal of the components scaled by 2^-e, scaled by 2^-e again
      double d = scaledsquares<K>(v, e);
      v[0] /= d;
      for (int i = 1; i < componentcount<K>; ++i) v[i] = -v[i] / d;
      if (e != 0)
        for (int i = 0; i < componentcount<K>; ++i) v[i] = std::ldexp(v[i], -e);
      if constexpr (K == COMPLEX) setelement(r, K, s.form, unnamedradians(s.attributes));
      else setelement(r, K, planeform(s.form), unnamed(s.attributes));
      c.flops += normflops<K> - 1;
      store<K>(c.fresh, s, r, v);
      return kindflag(K);
    }
  }
};

struct magnitude : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == INTEGER) {
      setelement(r, INTEGER, NUMBER, unnamedradians(s.attributes));
      if (s.integer == INT64_MIN) {
        r.kind = REAL;
        r.real = twoto63;
        return HASREAL;
      }
      r.integer = s.integer < 0 ? -s.integer : s.integer;
      return HASINTEGER;
    } else if constexpr (K == REAL) {
      setelement(r, REAL, NUMBER, unnamedradians(s.attributes));
      r.real = std::fabs(s.real);
      return HASREAL;
    } else {
      double v[8];
      components<K>(s, v);
      setelement(r, REAL, NUMBER, unnamed(s.attributes));
      int e;
      const double m = std::sqrt(scaledsquares<K>(v, e));
      r.real = std::ldexp(m, e);
      c.flops += normflops<K>;
      return HASREAL;
    }
  }
};

}  // namespace

void installsign() {
  installmonadic<conjugate>(op::CONJUGATE);
  installmonadic<negative>(op::NEGATIVE);
  installmonadic<signum>(op::SIGNUM);
  installmonadic<direction>(op::DIRECTION);
  installmonadic<reciprocal>(op::RECIPROCAL);
  installmonadic<magnitude>(op::MAGNITUDE);
}
