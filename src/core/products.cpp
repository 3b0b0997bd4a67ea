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

}  // namespace

int complexproduct(const double l[2], const double r[2], double out[2]) {
  const double a = l[0], b = l[1], c = r[0], d = r[1];
  if (b == 0) {
    out[0] = a * c;
    out[1] = d == 0 ? +0.0 : a * d;
  } else if (d == 0) {
    out[0] = a * c;
    out[1] = b * c;
  } else {
    const double re = a * c - b * d, im = a * d + b * c;
    out[0] = std::isnan(re) ? INF : re;
    out[1] = std::isnan(im) ? INF : im;
  }
  return complexproductcount(l, r);
}

int complexscaled(const double c[2], double x, double out[2]) {
  const double a = c[0], b = c[1];
  out[0] = a * x;
  out[1] = b * x;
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

bool quotientscales(double ma, double mb, const double* a, int na, const double* r, int nb,
                    int& ea, int& eb) {
  if (mb == 0) return false;
  for (int k = 0; k < nb; ++k)
    if (!std::isfinite(r[k])) return false;
  eb = std::ilogb(mb);
  // A zero or infinite dividend keeps its scale: only the divisor's squares need one.
  ea = ma == 0 ? 0 : std::ilogb(ma);
  for (int k = 0; k < na; ++k)
    if (!std::isfinite(a[k])) ea = 0;
  return true;
}

double outofrangeroot(const double* v, int n, double sumofsquares) {
  const int e = divisorscale(v, n, sumofsquares);
  if (e == 0) return std::sqrt(sumofsquares);
  return std::ldexp(scaledroot(v, n, e), e);
}

double outofrangelogroot(const double* v, int n, double sumofsquares) {
  const int e = divisorscale(v, n, sumofsquares);
  if (e == 0) return std::log(std::sqrt(sumofsquares));
  return std::log(scaledroot(v, n, e)) + e * std::numbers::ln2;
}
