// Element rules of FLOOR, CEILING and TRUNCATE. A rounded real becomes an integer while it has a
// 64-bit value; complex numbers round by their fractions so that the result stays within 1 of
// the value; quaternions and octonions round by components and then correct the component with
// the largest fraction under #CT. Every form's components are rounded alike.
#include <bit>
#include <cmath>
#include <cstring>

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

// The bits of floor v as an integer, for |v| below 2^51: v + 1.5 2^52 rounds v to its nearest
// integer, whose value the sum's bits less those of 1.5 2^52 are, less 1 where that integer is
// above v (the sign bit of v less it, exact). Branch free, so that a loop of it vectorizes.
[[gnu::always_inline]] inline uint64_t floorbits(double v) {
  constexpr double shifter = 0x1.8p52;
  const double sum = v + shifter, nearest = sum - shifter;
  const uint64_t above = (0 - std::bit_cast<uint64_t>(nearest - v)) >> 63;
  return std::bit_cast<uint64_t>(sum) - std::bit_cast<uint64_t>(shifter) - above;
}

// Packed reals [first, end) rounded to integers into out, where the rule's head is an
// integer's: a block at a time by `small(v)`, the integer's bits for |v| below 2^51, in a loop
// that vectorizes, right where every real of the block is that small (|v| less 2^51 negative,
// which a NaN is not); a block holding a larger real, and the last part block, are written again
// real by real by `rounded(v)`, the rule's own rounding, up to the first real without a 64-bit
// value (NaN, an infinity, 2^63 or more), which the rule takes: its index, or end.
template <class Small, class Rounded>
[[gnu::always_inline]] inline uint64_t roundedvalues(const unsigned char* values, uint64_t* out,
                                                     uint64_t first, uint64_t end, Small small,
                                                     Rounded rounded) {
  constexpr uint64_t BLOCK = 32;
  const auto at = [&](uint64_t i) {
    double v;
    std::memcpy(&v, values + 8 * i, 8);
    return v;
  };
  const auto each = [&](uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i) {
      const double y = rounded(at(i));
      if (!hasinteger(y)) return i;
      out[i] = static_cast<uint64_t>(static_cast<int64_t>(y));
    }
    return to;
  };
  for (; end - first >= BLOCK; first += BLOCK) {
    uint64_t below = ~uint64_t{0};
    for (uint64_t j = 0; j < BLOCK; ++j) {
      const double v = at(first + j);
      below &= std::bit_cast<uint64_t>(std::fabs(v) - 0x1p51);
      out[first + j] = small(v);
    }
    if (!(below >> 63))
      if (const uint64_t i = each(first, first + BLOCK); i < first + BLOCK) return i;
  }
  return each(first, end);
}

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
  // Packed reals rounded to integers by roundedvalues: CEILING rounds -v down and negates.
  static uint64_t ownvalues(Real, const packedside& x, uint64_t head, uint64_t* out, uint64_t first,
                            uint64_t end, uint64_t&) {
    if (headofword(head).kind != INTEGER) return first;
    return roundedvalues(
        x.values, out, first, end, [](double v) { return up ? 0 - floorbits(-v) : floorbits(v); },
        [](double v) { return up ? std::ceil(v) : std::floor(v); });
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
  // Packed reals rounded to integers by roundedvalues: |v| rounded down, its sign given back (the
  // bits negated where v's sign bit is set, which leaves a -0 at 0); two operations each.
  static uint64_t ownvalues(Real, const packedside& x, uint64_t head, uint64_t* out, uint64_t first,
                            uint64_t end, uint64_t& counted) {
    if (headofword(head).kind != INTEGER) return first;
    const uint64_t taken = roundedvalues(
        x.values, out, first, end,
        [](double v) {
          const uint64_t negative = 0 - (std::bit_cast<uint64_t>(v) >> 63);
          return (floorbits(std::fabs(v)) ^ negative) - negative;
        },
        truncated);
    counted += 2 * (taken - first);
    return taken;
  }
};

}  // namespace

void installrounding() {
  installmonadic<rounding<false>>(op::FLOOR);
  installmonadic<rounding<true>>(op::CEILING);
  installmonadic<truncation>(op::TRUNCATE);
}
