#include "core/integers.h"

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
