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

void putrounded(monadicresult& o, double y, uint16_t form, uint16_t attributes) {
  if (hasinteger(y)) o.integer(static_cast<int64_t>(y), form, attributes);
  else o.real(y, form, attributes);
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
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Int>) {
      o.copy(s);
    } else if constexpr (std::same_as<T, Real>) {
      putrounded(o, up ? std::ceil(s.real) : std::floor(s.real), s.form, unnamed(s.attributes));
    } else if constexpr (std::same_as<T, Cplx>) {
      double out[2];
      if (up) {
        complexfloor(-s.complex[0], -s.complex[1], out);
        out[0] = -out[0], out[1] = -out[1];
      } else {
        complexfloor(s.complex[0], s.complex[1], out);
      }
      o.complex(out[0], out[1], s.form, unnamed(s.attributes));
    } else {
      double v[8];
      readcomponents<T>(s, v);
      hyperround(v, v, widthof<T>, o.ct, up);
      o.number<T>(v, s.form, unnamed(s.attributes));
    }
  }
};

struct truncation : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    uint16_t attributes = unnamedradians(s.attributes);
    if constexpr (std::same_as<T, Int>) {
      o.integer(s.integer, s.form, attributes);
    } else if constexpr (std::same_as<T, Real>) {
      o.flops(2);
      putrounded(o, truncated(s.real), s.form, attributes);
    } else {
      double v[8];
      readcomponents<T>(s, v);
      for (int i = 0; i < widthof<T>; ++i) v[i] = truncated(v[i]);
      o.number<T>(v, s.form, attributes);
      o.flops(2 * widthof<T>);
    }
  }
};

}  // namespace

void installrounding() {
  installmonadic<rounding<false>>(op::FLOOR);
  installmonadic<rounding<true>>(op::CEILING);
  installmonadic<truncation>(op::TRUNCATE);
}
