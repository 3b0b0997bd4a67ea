#include "core/integers.h"

#include <cmath>

bool exacttotal::fits(int64_t& exact) const {
  const __int128 signedlow = static_cast<__int128>(low);
  // The total lies in the 128-bit range exactly when high is the sign of low.
  if (high != (signedlow < 0 ? -1 : 0)) return false;
  if (signedlow < INT64_MIN || signedlow > INT64_MAX) return false;
  exact = static_cast<int64_t>(signedlow);
  return true;
}

double exacttotal::nearest() const {
  const bool negative = high < 0;
  unsigned __int128 ml = low;
  uint64_t mh = static_cast<uint64_t>(high);
  if (negative) {  // the magnitude: the 192-bit two's complement negated
    ml = ~ml + 1;
    mh = ~mh + (ml == 0);
  }
  double magnitude;
  if (mh == 0) {
    magnitude = static_cast<double>(ml);  // rounds to nearest
  } else {
    // The top 128 bits, with every bit shifted out kept as a sticky lowest bit: a double holds
    // 53 of them, so the sticky bit rounds as the whole would.
    const int shift = 64 - __builtin_clzll(mh);
    const unsigned __int128 out = ml & ((static_cast<unsigned __int128>(1) << shift) - 1);
    unsigned __int128 top = (ml >> shift) | (static_cast<unsigned __int128>(mh) << (128 - shift));
    top |= out != 0;
    magnitude = std::ldexp(static_cast<double>(top), shift);
  }
  return negative ? -magnitude : magnitude;
}

bool integerpower(int64_t base, int64_t exponent, int64_t& exact) {
  if (exponent < 0) return false;
  if (exponent == 0 || base == 1) {
    exact = 1;
    return true;
  }
  if (base == 0 || base == -1) {
    exact = base == 0 ? 0 : exponent % 2 == 0 ? 1 : -1;
    return true;
  }
  // Beyond these the magnitude is at least 2^64. The partial powers grow in magnitude, so the
  // first one that does not fit tells that the power does not either.
  if (exponent >= 64) return false;
  int64_t p = base;
  for (int64_t k = 1; k < exponent; ++k)
    if (__builtin_mul_overflow(p, base, &p)) return false;
  exact = p;
  return true;
}
