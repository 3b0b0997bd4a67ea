// Sums, differences and products of two 64-bit integers as ADD, SUBTRACT and MULTIPLY give them,
// for them and for what adds or multiplies integers without calling them (the reductions, MASK),
// so that every path gets the same bits: the exact result when it fits in 64 bits, else the
// double nearest the exact result (2^63 among them: it has no 64-bit form).
//
// Each returns true with the result in `exact`, or false with the double in `rounded`. The exact
// result of two 64-bit operands always fits in 128 bits, and its conversion to a double rounds
// once, to nearest. Overflow is the rare case, and the loops over elements are laid out so.
#pragma once

#include <bit>
#include <cstdint>

// The double nearest x (|x| below 2^127), rounded once, in line and without the library's call,
// so that a caller's registers need no saving for the rare case: the magnitude's top 64 bits
// with every bit below them kept as a sticky lowest bit (a double holds 53 of them, so the
// sticky bit rounds as the whole would), then scaled back by a power of two, exactly.
inline double nearestof(__int128 x) {
  const auto bits = static_cast<unsigned __int128>(x);
  const unsigned __int128 magnitude = x < 0 ? -bits : bits;
  const auto high = static_cast<uint64_t>(magnitude >> 64);
  double m;
  if (high == 0) {
    m = static_cast<double>(static_cast<uint64_t>(magnitude));
  } else {
    const int shift = 64 - __builtin_clzll(high);  // 1 to 63
    const uint64_t top = static_cast<uint64_t>(magnitude >> shift) |
                         static_cast<uint64_t>((magnitude << (128 - shift)) != 0);
    m = static_cast<double>(top) * std::bit_cast<double>(static_cast<uint64_t>(1023 + shift) << 52);
  }
  return x < 0 ? -m : m;
}

inline bool integersum(int64_t a, int64_t b, int64_t& exact, double& rounded) {
  if (!__builtin_add_overflow(a, b, &exact)) [[likely]] return true;
  rounded = nearestof(static_cast<__int128>(a) + b);
  return false;
}

inline bool integerdifference(int64_t a, int64_t b, int64_t& exact, double& rounded) {
  if (!__builtin_sub_overflow(a, b, &exact)) [[likely]] return true;
  rounded = nearestof(static_cast<__int128>(a) - b);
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
  bool fits(int64_t& exact) const;
  double nearest() const;

 private:
  unsigned __int128 low = 0;  // the total is high * 2^128 + low
  int64_t high = 0;
};

// base^exponent for a non-negative exponent when it fits in 64 bits (0^0 is 1).
bool integerpower(int64_t base, int64_t exponent, int64_t& exact);
