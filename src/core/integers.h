// Sums, differences and products of two 64-bit integers as ADD, SUBTRACT and MULTIPLY give them,
// for them and for what adds or multiplies integers without calling them (the reductions, MASK),
// so that every path gets the same bits: the exact result when it fits in 64 bits, else the
// double nearest the exact result (2^63 among them: it has no 64-bit form).
//
// Each returns true with the result in `exact`, or false with the double in `rounded`. The exact
// result of two 64-bit operands always fits in 128 bits, and its conversion to a double rounds
// once, to nearest. Overflow is the rare case, and the loops over elements are laid out so.
#pragma once

#include <cstdint>

// The double nearest a sum or difference of two 64-bit integers that overflowed, from the 64
// bits it wrapped to (the exact result is 2^64 more when it overflowed upwards, 2^64 less when
// downwards), rounded once: in line and without a call, so that a caller's registers need no
// saving for the rare case.
inline double wrappednearest(int64_t wrapped, bool upwards) {
  const auto bits = static_cast<uint64_t>(wrapped);
  if (upwards) return static_cast<double>(bits);
  return bits ? -static_cast<double>(-bits) : -0x1p64;
}

inline bool integersum(int64_t a, int64_t b, int64_t& exact, double& rounded) {
  if (!__builtin_add_overflow(a, b, &exact)) [[likely]] return true;
  rounded = wrappednearest(exact, exact < 0);  // a sum past the range wraps to the other sign
  return false;
}

inline bool integerdifference(int64_t a, int64_t b, int64_t& exact, double& rounded) {
  if (!__builtin_sub_overflow(a, b, &exact)) [[likely]] return true;
  rounded = wrappednearest(exact, exact < 0);  // as the sum's
  return false;
}

inline bool integerproduct(int64_t a, int64_t b, int64_t& exact, double& rounded) {
  if (!__builtin_mul_overflow(a, b, &exact)) [[likely]] return true;
  rounded = static_cast<double>(static_cast<__int128>(a) * b);
  return false;
}

// The exact total of a cell of integers, or of products of two of them, whatever the order of
// its terms: a 128-bit sum with a count of the times it wrapped past 2^128 either way, so no
// total of up to 2^64 such products is lost. `fits` gives the total when it fits in 64 bits;
// `nearest` the double nearest it (it rounds once).
class exacttotal {
 public:
  void add(__int128 x) {
    unsigned __int128 before = low;
    low += static_cast<unsigned __int128>(x);
    high += (low < before) - (x < 0);
  }
  // Another total's terms, as if each had been added here.
  void add(const exacttotal& other) {
    unsigned __int128 before = low;
    low += other.low;
    high += other.high + (low < before);
  }
  bool fits(int64_t& exact) const;
  double nearest() const;

 private:
  unsigned __int128 low = 0;  // the total is high * 2^128 + low
  int64_t high = 0;
};

// base^exponent for a non-negative exponent when it fits in 64 bits (0^0 is 1).
bool integerpower(int64_t base, int64_t exponent, int64_t& exact);
