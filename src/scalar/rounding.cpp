// Element rules of FLOOR, CEILING and TRUNCATE. A rounded real becomes an integer while it has a
// 64-bit value; complex numbers round by their fractions so that the result stays within 1 of
// the value; quaternions and octonions round by components and then correct the component with
// the largest fraction under #CT. Every form's components are rounded alike.
#include <cmath>

#include "core/instructions.h"
#include "scalar/monadic.h"

namespace {

// -2^63 <= y < 2^63: NaN and the infinities fail and stay reals.
bool hasinteger(double y) { return y >= -9223372036854775808.0 && y < 9223372036854775808.0; }

uint32_t putrounded(dataelement& r, double y, uint16_t form, uint16_t attributes) {
  if (hasinteger(y)) {
    setelement(r, INTEGER, form, attributes);
    r.integer = static_cast<int64_t>(y);
    return HASINTEGER;
  }
  setelement(r, REAL, form, attributes);
  r.real = y;
  return HASREAL;
}

double truncated(double t) { return 0 <= t ? std::floor(t) : std::ceil(t); }

// The complex floor: of the two fractions' sum, 1 or more moves one part up, the larger
// fraction's, a tie going to the real part.
void complexfloor(double re, double im, double out[2]) {
  double gr = std::floor(re), gi = std::floor(im), fr = re - gr, fi = im - gi;
  if (fr + fi >= 1.0) {
    if (fi <= fr) gr += 1;
    else gi += 1;
  }
  out[0] = gr, out[1] = gi;
}

// Rounds k components down (up) and, when their fractions sum to 1 - ct or more, moves the first
// component with the largest fraction one up (down).
void hyperround(const double* v, double* out, int k, double ct, bool up) {
  double w[8], sum = 0, largest = 0;
  int m = 0;
  for (int j = 0; j < k; ++j) {
    w[j] = up ? std::ceil(v[j]) : std::floor(v[j]);
    double d = up ? w[j] - v[j] : v[j] - w[j];
    sum += d;
    if (largest < d) largest = d, m = j;
  }
  if (1.0 - ct <= sum) w[m] += up ? -1.0 : 1.0;
  for (int j = 0; j < k; ++j) out[j] = w[j];
}

// FLOOR (up false) and CEILING (up true).
template <bool up>
struct rounding : monadicrules {
  static constexpr bool tolerance = true;
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    if constexpr (K == INTEGER) {
      r = s;
      return HASINTEGER;
    } else if constexpr (K == REAL) {
      return putrounded(r, up ? std::ceil(s.real) : std::floor(s.real), s.form,
                        unnamed(s.attributes));
    } else {
      setelement(r, K, s.form, unnamed(s.attributes));
      if constexpr (K == COMPLEX) {
        double out[2];
        if (up) {
          complexfloor(-s.complex[0], -s.complex[1], out);
          out[0] = -out[0], out[1] = -out[1];
        } else {
          complexfloor(s.complex[0], s.complex[1], out);
        }
        r.complex[0] = out[0], r.complex[1] = out[1];
      } else if constexpr (K == QUATERNION) {
        double q[4] = {s.quaternion[0], s.quaternion[1], s.quaternion[2], s.quaternion[3]};
        hyperround(q, r.quaternion, 4, c.ct(), up);
      } else {
        double v[8];
        octonionof(s, v);
        hyperround(v, v, 8, c.ct(), up);
        putoctonion(c.fresh, s, r, v);
      }
      return kindflag(K);
    }
  }
};

struct truncation : monadicrules {
  static constexpr bool accepts(int32_t k) { return numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& c, const dataelement& s, dataelement& r) {
    uint16_t attributes = unnamedradians(s.attributes);
    if constexpr (K == INTEGER) {
      setelement(r, INTEGER, s.form, attributes);
      r.integer = s.integer;
      return HASINTEGER;
    } else if constexpr (K == REAL) {
      c.flops += 2;
      return putrounded(r, truncated(s.real), s.form, attributes);
    } else {
      setelement(r, K, s.form, attributes);
      if constexpr (K == COMPLEX) {
        r.complex[0] = truncated(s.complex[0]), r.complex[1] = truncated(s.complex[1]);
        c.flops += 4;
      } else if constexpr (K == QUATERNION) {
        for (int i = 0; i < 4; ++i) r.quaternion[i] = truncated(s.quaternion[i]);
        c.flops += 8;
      } else {
        double v[8];
        octonionof(s, v);
        for (double& x : v) x = truncated(x);
        putoctonion(c.fresh, s, r, v);
        c.flops += 16;
      }
      return kindflag(K);
    }
  }
};

}  // namespace

void installrounding() {
  installmonadic<rounding<false>>(op::FLOOR);
  installmonadic<rounding<true>>(op::CEILING);
  installmonadic<truncation>(op::TRUNCATE);
}
