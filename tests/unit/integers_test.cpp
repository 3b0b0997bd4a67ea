// The exact integer helpers that ADD, SUBTRACT, MULTIPLY, POWER, the reductions and MASK share.
#include "core/integers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int64_t MAX = INT64_MAX, MIN = INT64_MIN;
constexpr double TWO63 = 9223372036854775808.0;

using helper = bool (*)(int64_t, int64_t, int64_t&, double&);

// The exact result where it fits, else the double nearest the exact one (ties to even).
TEST(Integers, SumsDifferencesAndProducts) {
  struct Case {
    const char* name;
    helper f;
    int64_t a, b;
    bool fits;
    int64_t exact;
    double rounded;
  } cases[] = {
      {"sum beyond 2^53", integersum, 4503599627370496, 4503599627370497, true, 9007199254740993, 0},
      {"sum to the largest", integersum, MAX - 1, 1, true, MAX, 0},
      {"sum to 2^63", integersum, MAX, 1, false, 0, TWO63},
      {"sum halfway above 2^63", integersum, MAX, 1025, false, 0, TWO63},
      {"sum just past halfway", integersum, MAX, 1026, false, 0, TWO63 + 2048},
      {"sum to the smallest", integersum, MIN + 1, -1, true, MIN, 0},
      {"sum below the smallest", integersum, MIN, -1, false, 0, -TWO63},
      {"sum of the smallest twice", integersum, MIN, MIN, false, 0, -2 * TWO63},
      {"difference to the smallest", integerdifference, -1, MAX, true, MIN, 0},
      {"difference below it", integerdifference, -2, MAX, false, 0, -TWO63},
      {"difference of the extremes", integerdifference, MAX, MIN, false, 0, 2 * TWO63},
      {"product beyond 2^53", integerproduct, 3037000499, 3037000499, true, 9223372030926249001, 0},
      {"product just past the largest", integerproduct, 3037000500, 3037000500, false, 0,
       9223372037000250000.0},
      {"product to the smallest", integerproduct, int64_t{1} << 62, -2, true, MIN, 0},
      {"product to 2^63", integerproduct, int64_t{1} << 62, 2, false, 0, TWO63},
      {"product of the smallest and -1", integerproduct, MIN, -1, false, 0, TWO63},
      {"product of the extremes", integerproduct, MIN, MIN, false, 0, 8.507059173023462e37},
  };
  for (const Case& c : cases) {
    int64_t exact = 0;
    double rounded = 0;
    ASSERT_EQ(c.f(c.a, c.b, exact, rounded), c.fits) << c.name;
    if (c.fits) {
      EXPECT_EQ(exact, c.exact) << c.name;
    } else {
      EXPECT_EQ(rounded, c.rounded) << c.name;
    }
  }
}

// A sum or difference past 64 bits is the double nearest the exact result, as the compiler's
// own conversion of the 128-bit result gives it: at ties between two doubles and beside them,
// at the extremes, and at random operands of every magnitude, either sign and either way.
TEST(Integers, OverflowsRoundAsTheExactResult) {
  std::vector<std::pair<int64_t, int64_t>> pairs = {{MAX, MAX}, {MIN, MIN}, {MAX, 1}, {MIN, -1}};
  for (int64_t d : {1024, 1025, 1026, 2047, 2048, 2049, 3072, 3073, 4095})
    pairs.push_back({MAX, d}), pairs.push_back({MIN, -d}), pairs.push_back({MAX - d + 1, d});
  uint64_t state = 0x9e3779b97f4a7c15u;
  auto next = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<int64_t>(state >> (state % 8));
  };
  for (int i = 0; i < 20000; ++i) pairs.push_back({next(), next()});
  // ~a is -a - 1, without the overflow of negating the least integer.
  for (auto [a, b] : std::vector(pairs)) pairs.push_back({~a, ~b}), pairs.push_back({a, ~b});
  for (auto [a, b] : pairs) {
    int64_t exact = 0;
    double rounded = 0;
    if (!integersum(a, b, exact, rounded)) {
      ASSERT_EQ(rounded, static_cast<double>(static_cast<__int128>(a) + b)) << a << " + " << b;
    }
    if (!integerdifference(a, b, exact, rounded)) {
      ASSERT_EQ(rounded, static_cast<double>(static_cast<__int128>(a) - b)) << a << " - " << b;
    }
  }
}

// Every power of a small base: the exact one by repeated products in 128 bits where it fits.
TEST(Integers, PowersExactWhereTheyFit) {
  for (int64_t base = -12; base <= 12; ++base)
    for (int64_t exponent = 0; exponent <= 70; ++exponent) {
      __int128 p = 1;
      bool fits = true;
      for (int64_t k = 0; k < exponent && fits; ++k) {
        p *= base;
        fits = p >= MIN && p <= MAX;
      }
      int64_t got = 0;
      ASSERT_EQ(integerpower(base, exponent, got), fits) << base << " " << exponent;
      if (fits) {
        EXPECT_EQ(got, static_cast<int64_t>(p)) << base << " " << exponent;
      }
    }
  struct Case {
    int64_t base, exponent;
    bool fits;
    int64_t value;
  } cases[] = {
      {3, 39, true, 4052555153018976267}, {3, 40, false, 0},     {-2, 63, true, MIN},
      {2, 63, false, 0},                  {-1, MAX, true, -1},   {-1, MAX - 1, true, 1},
      {1, MAX, true, 1},                  {0, MAX, true, 0},     {0, 0, true, 1},
      {MIN, 1, true, MIN},                {MIN, 2, false, 0},    {3037000499, 2, true, 9223372030926249001},
      {2, -1, false, 0},                  {MAX, 0, true, 1},
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(integerpower(c.base, c.exponent, v), c.fits) << c.base << " " << c.exponent;
    if (c.fits) {
      EXPECT_EQ(v, c.value) << c.base << " " << c.exponent;
    }
  }
}

// Totals past 128 bits: the count of wraps keeps them, and the nearest double rounds once.
TEST(Integers, ExactTotals) {
  const __int128 P126 = static_cast<__int128>(1) << 126;
  struct Case {
    std::vector<__int128> terms;
    bool fits;
    int64_t exact;
    double nearest;
  };
  const std::vector<Case> cases = {
      {{MAX, 1, -1}, true, MAX, 0},
      {{MIN, -1, 1}, true, MIN, 0},
      {{MAX, 1}, false, 0, TWO63},
      {{MIN, -1}, false, 0, -TWO63},
      // 2^127 + 2^63: past the signed 128-bit range, nearest 2^127.
      {{P126, P126, static_cast<__int128>(1) << 63}, false, 0, std::ldexp(1.0, 127)},
      {{-P126, -P126, -P126, -P126, -1}, false, 0, -std::ldexp(1.0, 128)},
      // Eight times 2^126 and back down: the wraps cancel.
      {{P126, P126, P126, P126, P126, P126, P126, P126, -P126, -P126, -P126, -P126, -P126, -P126, -P126, -P126, 5},
       true, 5, 0},
      // 2^130 + 2^77 + 1: halfway between two doubles but for the 1, which the sticky bit keeps.
      {{P126, P126, P126, P126, P126, P126, P126, P126, P126, P126, P126, P126, P126, P126, P126, P126,
        static_cast<__int128>(1) << 77, 1},
       false, 0, std::ldexp(1.0, 130) + std::ldexp(1.0, 78)},
  };
  for (const Case& c : cases) {
    exacttotal t;
    for (__int128 x : c.terms) t.add(x);
    int64_t exact = 0;
    ASSERT_EQ(t.fits(exact), c.fits);
    if (c.fits) EXPECT_EQ(exact, c.exact);
    else EXPECT_EQ(t.nearest(), c.nearest);
  }
}

}  // namespace
