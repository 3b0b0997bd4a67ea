// Complex products and quotients and the rescue of sums of squares out of the normal range.
#include "core/products.h"

#include <cfloat>
#include <limits>
#include <numbers>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// The root of the sum of the squares of the components scaled by 2^-e.
double scaledroot(const double* v, int n, int e) {
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    const double s = std::ldexp(v[k], -e);
    sum += s * s;
  }
  return std::sqrt(sum);
}

// The quotient's formula set by the second components; returns the squared norm it formed (1
// where it formed none, so that nothing is rescued).
double plainquotient(double a, double b, const double* r, double* out, double* flops) {
  const double c = r[0], d = r[1];
  if (b == 0 && d == 0) {
    out[0] = a / c;
    out[1] = +0.0;
    *flops = 1;
    return 1;
  }
  if (b == 0) {
    const double n = c * c + d * d;
    out[0] = (a * c) / n;
    out[1] = -(a * d) / n;
    *flops = 7;
    return n;
  }
  if (d == 0) {
    const double n = c * c;
    out[0] = (a * c) / n;
    out[1] = (c * b) / n;
    *flops = 5;
    return n;
  }
  const double n = c * c + d * d;
  out[0] = (a * c + b * d) / n;
  out[1] = (c * b - a * d) / n;
  *flops = 11;
  return n;
}

}  // namespace

double complexproduct(const double l[2], const double r[2], double out[2]) {
  const double a = l[0], b = l[1], c = r[0], d = r[1];
  if (b == 0) {
    out[0] = a * c;
    out[1] = d == 0 ? +0.0 : a * d;
    return d == 0 ? 1 : 2;
  }
  if (d == 0) {
    out[0] = a * c;
    out[1] = b * c;
    return 2;
  }
  const double re = a * c - b * d, im = a * d + b * c;
  out[0] = std::isnan(re) ? INF : re;
  out[1] = std::isnan(im) ? INF : im;
  return 6;
}

double complexscaled(const double c[2], double x, double out[2]) {
  const double a = c[0], b = c[1];
  out[0] = a * x;
  out[1] = b * x;
  return 2;
}

double complexquotient(const double l[2], const double r[2], double out[2]) {
  const double a = l[0], b = l[1];
  const double divisor[2] = {r[0], r[1]};
  double flops = 0, q[2];
  rescuedquotient(divisor, q, [&](const double* s, double* o) { return plainquotient(a, b, s, o, &flops); });
  out[0] = q[0];
  out[1] = q[1];
  return flops;
}

double realbycomplex(double x, const double r[2], double out[2]) {
  const double divisor[2] = {r[0], r[1]};
  double q[2];
  rescuedquotient(divisor, q, [x](const double* s, double* o) {
    const double n = s[0] * s[0] + s[1] * s[1];
    o[0] = (s[0] * x) / n;
    o[1] = (s[1] * -x) / n;
    return n;
  });
  out[0] = q[0];
  out[1] = q[1];
  return 8;
}

double complexbyreal(const double l[2], double x, double out[2]) {
  const double a = l[0], b = l[1];
  out[0] = a / x;
  out[1] = b / x;
  return 2;
}

int divisorscale(const double* r, int n, double norm) {
  if (norm >= DBL_MIN && norm <= DBL_MAX) return 0;
  double largest = 0;
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(r[k])) return 0;
    largest = std::fmax(largest, std::fabs(r[k]));
  }
  return largest == 0 ? 0 : std::ilogb(largest);
}

double rescuedroot(const double* v, int n, double sumofsquares) {
  const int e = divisorscale(v, n, sumofsquares);
  if (e == 0) return std::sqrt(sumofsquares);
  return std::ldexp(scaledroot(v, n, e), e);
}

double rescuedlogroot(const double* v, int n, double sumofsquares) {
  const int e = divisorscale(v, n, sumofsquares);
  if (e == 0) return std::log(std::sqrt(sumofsquares));
  return std::log(scaledroot(v, n, e)) + e * std::numbers::ln2;
}
