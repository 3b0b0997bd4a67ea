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
void copiedcomponents(const dataelement& s, double v[8]) {
  if constexpr (K == COMPLEX) v[0] = s.complex[0], v[1] = s.complex[1];
  else if constexpr (K == QUATERNION) for (int i = 0; i < 4; ++i) v[i] = s.quaternion[i];
  else octonionof(s, v);
}

// The flops of a norm: a square and an addition per component.
template <int32_t K>
constexpr double normflops = 2 * componentcount<K>;

struct conjugate : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (K == INTEGER || K == REAL) {
      o.copy(s);
    } else {
      double v[8];
      copiedcomponents<K>(s, v);
      for (int i = 1; i < componentcount<K>; ++i) v[i] = -v[i];
      if constexpr (K == COMPLEX) o.fromsource();
      o.number<K>(v, axesform(s.form), unnamed(s.attributes));
    }
  }
};

struct negative : monadicrules {
  static constexpr bool checkscharacters = true;
  static constexpr bool accepts(int32_t k) { return k == ASCII || numberkind(k); }
  static int refuse(const dataelement& e) { return e.form == BINARY ? 0 : 164; }
  template <int32_t K>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (K == ASCII) {
      o.fromsource();
      o.character(static_cast<unsigned char>(-s.ascii), s.form, s.attributes);
    } else if constexpr (K == INTEGER) {
      // Only a BINARY integer wraps; the negation of -2^63 is otherwise the real 2^63.
      if (s.integer == INT64_MIN && s.form != BINARY)
        o.real(twoto63, binaryform(s.form), unnamedradians(s.attributes));
      else
        o.integer(static_cast<int64_t>(0 - static_cast<uint64_t>(s.integer)),
                  binaryform(s.form), unnamedradians(s.attributes));
    } else if constexpr (K == REAL) {
      o.real(-s.real, binaryform(s.form), unnamedradians(s.attributes));
      o.flops(1);
    } else {
      double v[8];
      copiedcomponents<K>(s, v);
      for (int i = 0; i < componentcount<K>; ++i) v[i] = -v[i];
      o.number<K>(v, planeform(s.form), unnamed(s.attributes));
      o.flops(componentcount<K>);
    }
  }
};

struct signum : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K>
  static void rule(const dataelement& s, monadicresult& o) {
    int64_t v;
    if constexpr (K == INTEGER) {
      v = sign(s.integer);
    } else if constexpr (K == REAL) {
      v = sign(s.real);
      o.flops(1);
    } else if constexpr (K == COMPLEX) {
      double re = s.complex[0], im = s.complex[1];
      if (re == 0 && im == 0) {
        v = 0;
        o.flops(2);
      } else {
        v = re > 0 || (re == 0 && im > 0) ? 1 : -1;
        o.flops(3);
      }
    } else if constexpr (K == QUATERNION) {
      v = static_cast<int64_t>(csgnquat(s.quaternion[0], s.quaternion[1], s.quaternion[2],
                                        s.quaternion[3]));
    } else {
      double q[8];
      octonionof(s, q);
      v = static_cast<int64_t>(csgnocto(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]));
    }
    o.integer(v, NUMBER, unnamedradians(s.attributes));
  }
};

struct direction : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (K == INTEGER) {
      o.integer(sign(s.integer), s.form, unnamed(s.attributes));
    } else if constexpr (K == REAL) {
      o.integer(sign(s.real), s.form, unnamed(s.attributes));
      o.flops(1);
    } else {
      double v[8];
      copiedcomponents<K>(s, v);
      int e;  // the direction of the scaled components is the direction
      double m = std::sqrt(scaledsquares<K>(v, e));
      for (int i = 0; i < componentcount<K>; ++i) v[i] /= m;
      o.flops(normflops<K>);
      bool polar = s.form == POLAR;
      if constexpr (K == OCTONION) {
        o.number<K>(v, axesform(s.form), unnamed(s.attributes));
      } else if (polar) {
        // Kept whole but for the value: form, attributes and name stay.
        if constexpr (K == COMPLEX) o.fromsource();
        o.number<K>(v, s.form, s.attributes);
      } else {
        o.number<K>(v, cartesianform(s.form), unnamed(s.attributes));
      }
    }
  }
};

struct reciprocal : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (K == INTEGER || K == REAL) {
      o.real(1.0 / realof<K>(s), s.form, unnamedradians(s.attributes));
    } else {
      double v[8];
      copiedcomponents<K>(s, v);
      int e;  // the reciprocal of the components scaled by 2^-e, scaled by 2^-e again
      double d = scaledsquares<K>(v, e);
      v[0] /= d;
      for (int i = 1; i < componentcount<K>; ++i) v[i] = -v[i] / d;
      if (e != 0)
        for (int i = 0; i < componentcount<K>; ++i) v[i] = std::ldexp(v[i], -e);
      o.flops(normflops<K> - 1);
      if constexpr (K == COMPLEX) o.number<K>(v, s.form, unnamedradians(s.attributes));
      else o.number<K>(v, planeform(s.form), unnamed(s.attributes));
    }
  }
};

struct magnitude : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (K == INTEGER) {
      if (s.integer == INT64_MIN) o.real(twoto63, NUMBER, unnamedradians(s.attributes));
      else o.integer(s.integer < 0 ? -s.integer : s.integer, NUMBER, unnamedradians(s.attributes));
    } else if constexpr (K == REAL) {
      o.real(std::fabs(s.real), NUMBER, unnamedradians(s.attributes));
    } else {
      double v[8];
      copiedcomponents<K>(s, v);
      int e;
      const double m = std::sqrt(scaledsquares<K>(v, e));
      o.real(std::ldexp(m, e), NUMBER, unnamed(s.attributes));
      o.flops(normflops<K>);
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
