#include "core/math.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/flops.h"
#include "core/products.h"
#include "core/refderef.h"

namespace {

constexpr double pi = std::numbers::pi;

// An octonion keeps its components up to the last non-zero one, but never fewer than five.
int octolength(const double v[8]) {
  for (int m = 8; m > 5; --m)
    if (v[m - 1] != 0) return m;
  return 5;
}

// A sign scan over n components; comparisons are the operations counted.
double firstsign(const double* v, int n) {
  for (int k = 0; k < n; ++k) {
    if (v[k] < 0) {
      tally::flops(2 * k + 1);
      return -1.0;
    }
    if (v[k] != 0) {  // a NaN is not zero and counts as positive
      tally::flops(2 * k + 2);
      return 1.0;
    }
  }
  tally::flops(2 * n);
  return 0.0;
}

}  // namespace

void sincospi(double t, double& s, double& c) {
  if (!std::isfinite(t)) {
    s = c = t - t;
    return;
  }
  const double n = std::nearbyint(2 * t), r = t - 0.5 * n, x = pi * r;
  const double sr = r == 0 ? 0.0 : std::sin(x), cr = r == 0 ? 1.0 : std::cos(x);
  const double q = std::fmod(n, 4.0);
  switch (static_cast<int>(q < 0 ? q + 4 : q)) {
    case 0: s = sr, c = cr; break;
    case 1: s = cr, c = -sr; break;
    case 2: s = -sr, c = -cr; break;
    default: s = -cr, c = sr; break;
  }
}

namespace {

double clamp01(double v) { return v > 1 ? 1.0 : v < 0 ? 0.0 : v; }  // NaN passes through

double contradiction(const double* v, int n, int ops) {
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += clamp01(v[k]);
  tally::flops(ops);
  double half = n / 2.0;
  return std::fabs(sum - half) / half;
}

}  // namespace

bool negligible(double v, double modulus) {
  // Only a v that is negligible next to 1 can be next to a smaller modulus.
  if (!(v + 1.0 == 1.0)) return false;
  if (modulus > 0 && modulus < 1) v /= modulus;
  return v + 1.0 == 1.0;
}

double axisangle(double y, double x) {
  // The modulus is formed only where y can be negligible at all.
  if (y + 1.0 == 1.0 && negligible(y, std::hypot(x, y))) return x < 0 ? pi : 0.0;
  return std::atan2(y, x);
}

void polarcomplex(double out[2], const double in[2]) {
  const double v[2] = {in[0], in[1]};
  out[0] = rescuedroot(v, 2, v[0] * v[0] + v[1] * v[1]);
  out[1] = axisangle(v[1], v[0]);
  tally::flops(6);
}

void cartesiancomplex(double out[2], const double in[2]) {
  double r = in[0], c = flushedcos(in[1]), s = flushedsin(in[1]);
  out[0] = r * c;
  out[1] = r * s;
  tally::flops(4);
}

// The angles are those cartesianquat turns back into the same quaternion: theta2 lifts c out of
// the (a, b) plane and theta3 lifts d out of the (a, b, c) space.
void polarquat(double out[4], const double in[4]) {
  const double v[4] = {in[0], in[1], in[2], in[3]};
  double a = v[0], b = v[1], c = v[2], d = v[3];
  double planesq = a * a + b * b;
  double spacesq = planesq + c * c;
  double theta1 = axisangle(b, a);
  double theta2 = std::atan2(c, rescuedroot(v, 2, planesq));
  double space = rescuedroot(v, 3, spacesq);
  if (d == 0) {
    out[0] = space;
    out[1] = theta1;
    out[2] = theta2;
    out[3] = 0.0;
    tally::flops(9);
    return;
  }
  out[0] = rescuedroot(v, 4, spacesq + d * d);
  out[1] = theta1;
  out[2] = theta2;
  out[3] = std::atan2(d, space);
  // The flop totals reported to users count 18 when the (b, c) part is negligible, 22 otherwise.
  tally::flops(negligible(std::sqrt(b * b + c * c), out[0]) ? 18 : 22);
}

void cartesianquat(double out[4], const double in[4]) {
  double r = in[0], t1 = in[1], t2 = in[2], t3 = in[3];
  double c1 = flushedcos(t1), s1 = flushedsin(t1);
  double c2 = flushedcos(t2), s2 = flushedsin(t2);
  if (t3 == 0) {
    out[0] = r * c1 * c2;
    out[1] = r * s1 * c2;
    out[2] = r * s2;
    out[3] = 0.0;
    tally::flops(10);
    return;
  }
  double c3 = flushedcos(t3), s3 = flushedsin(t3);
  out[0] = r * c1 * c2 * c3;
  out[1] = r * s1 * c2 * c3;
  out[2] = r * s2 * c3;
  out[3] = r * s3;
  tally::flops(16);
}

void polarocto(double out[8], const double in[8]) {
  // Cost of an arctangent whose root sums the squares of s components.
  static constexpr int arccost[8] = {0, 0, 4, 5, 8, 9, 11, 13};
  static constexpr int basecost[9] = {0, 0, 0, 0, 0, 37, 50, 64, 81};
  double x[8];
  for (int k = 0; k < 8; ++k) x[k] = in[k];
  int m = octolength(x);
  double tail[9] = {};  // tail[k]: the sum of the squares of x[k] to x[m-1]
  for (int k = m - 1; k >= 0; --k) tail[k] = tail[k + 1] + x[k] * x[k];
  int ops = basecost[m];
  double polar[8] = {rescuedroot(x, m, tail[0])};
  for (int k = 1; k <= m - 2; ++k) {
    double root = rescuedroot(x + k, m - k, tail[k]);
    if (negligible(root, polar[0])) {
      polar[k] = x[k - 1] < 0 ? pi : 0.0;
    } else {
      polar[k] = std::atan2(root, x[k - 1]);
      ops += arccost[m - k];
    }
  }
  polar[m - 1] = axisangle(x[m - 1], x[m - 2]);
  for (int k = 0; k < 8; ++k) out[k] = polar[k];
  tally::flops(ops);
}

void cartesianocto(double out[8], const double in[8]) {
  static constexpr int cost[9] = {0, 0, 0, 0, 0, 25, 34, 41, 50};
  double p[8];
  for (int k = 0; k < 8; ++k) p[k] = in[k];
  int m = octolength(p);
  double x[8] = {};
  double radius = p[0];  // r times the sines taken so far
  for (int k = 0; k <= m - 2; ++k) {
    x[k] = radius * flushedcos(p[k + 1]);
    radius *= flushedsin(p[k + 1]);
  }
  x[m - 1] = radius;
  for (int k = 0; k < 8; ++k) out[k] = x[k];
  tally::flops(cost[m]);
}

double csgnquat(double a, double b, double c, double d) {
  const double v[4] = {a, b, c, d};
  return firstsign(v, 4);
}

double csgnocto(double a, double b, double c, double d, double e, double f, double g, double h) {
  const double v[8] = {a, b, c, d, e, f, g, h};
  return firstsign(v, 8);
}

double norm(const double* v, int n) {
  double s = v[1] * v[1];
  s = v[0] * v[0] + s;
  for (int k = 2; k < n; ++k) s = v[k] * v[k] + s;
  return rescuedroot(v, n, s);
}

double contradict_c(const dataelement* e) { return contradiction(e->complex, 2, 5); }

double contradict_q(const dataelement* e) {
  if (std::isnan(e->quaternion[3])) return contradiction(e->quaternion, 3, 8);
  return contradiction(e->quaternion, 4, 11);
}

double contradict_o(const dataelement* e) {
  const double* v = e->octonion;
  int n = 8;
  while (n > 5 && std::isnan(v[n - 1])) --n;
  return contradiction(v, n, 2 * n + 2);
}

double NaN() { return std::numeric_limits<double>::quiet_NaN(); }
