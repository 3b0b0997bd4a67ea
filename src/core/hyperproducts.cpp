// Quaternion and octonion products and quotients, and the products and quotients of any two
// numbers by their components, as MULTIPLY and DIVIDE form them; reductions and MASK take theirs
// from here too.
#include <algorithm>

#include "core/products.h"

namespace {

// ---- Quaternions: (real, i, j, k) by Hamilton's rules ----

// A k part equal to zero (-0.0 too, NaN not) takes its terms out of the sums, which keep their
// order; so such a zero never meets an infinity. 14, 20 or 28 operations.
int quaternionproduct(const double* a, const double* b, double* out) {
  // All eight parts are read into locals before anything is written, so out may be a or b.
  const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  // A NaN compares unequal to 0, so a NaN k part counts as present and spreads through the sums;
  // both 0.0 and -0.0 count as absent.
  const bool ak = a3 != 0, bk = b3 != 0;
  // These are the terms free of a3 and b3, common to the four cases; the branches below append
  // theirs after them. Floating-point addition is not associative, so moving a term can change the
  // last digit of a result.
  double re = a0 * b0 - a1 * b1 - a2 * b2, i = a0 * b1 + a1 * b0, j = a0 * b2 + a2 * b0, k;
  if (ak && bk) {
    re = re - a3 * b3;
    i = i + a2 * b3 - a3 * b2;
    j = j + a3 * b1 - a1 * b3;
    k = a0 * b3 + a3 * b0 + a1 * b2 - a2 * b1;
  } else if (bk) {
    i = i + a2 * b3;
    j = j - a1 * b3;
    k = a0 * b3 + a1 * b2 - a2 * b1;
  } else if (ak) {
    i = i - a3 * b2;
    j = j + a3 * b1;
    k = a3 * b0 + a1 * b2 - a2 * b1;
  } else {
    // Two operands without k parts still make one: i times j has a1 = 1 and b2 = 1, so k = 1,
    // while j times i gives -1. The order of the operands therefore matters here as well.
    k = a1 * b2 - a2 * b1;
  }
  out[0] = re, out[1] = i, out[2] = j, out[3] = k;
  // With both k parts, four sums of four products take 16 multiplications and 12 additions, 28.
  // With one, each sum has three products, 4 times 5; with none, the real part takes 5 and the
  // others 3 each, 14.
  return ak && bk ? 28 : ak || bk ? 20 : 14;
}

// (u, v) times a quaternion and a quaternion times (u, v): 12 operations each.
int complexquaternion(const double* c, const double* b, double* out) {
  const double u = c[0], v = c[1], b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  // The quaternion is taken as two pairs, (b0 + b1 i) + (b2 + b3 i) j. A complex number on the
  // left multiplies both pairs from the left, so both follow the ordinary complex product.
  out[0] = u * b0 - v * b1;
  out[1] = u * b1 + v * b0;
  out[2] = u * b2 - v * b3;
  out[3] = u * b3 + v * b2;
  return 12;
}
// Not the mirror of the function above: here the complex number must pass j to reach the second
// pair, and j (u + v i) = (u - v i) j. That pair is therefore multiplied by the conjugate, which
// is why the signs of v differ between the first two sums and the last two.
int quaternioncomplex(const double* a, const double* c, double* out) {
  const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], u = c[0], v = c[1];
  out[0] = a0 * u - a1 * v;
  out[1] = a1 * u + a0 * v;
  out[2] = a2 * u + a3 * v;
  out[3] = a3 * u - a2 * v;
  return 12;
}

// The right quotient, L times the inverse of R; the k parts choose the formula set as in the
// product: 42, 34, 31 or 26 operations.
int quaternionquotient(const double* a, const double* b, double* out) {
  // Settled once from the operands as given and captured by the formula below, so that the formula
  // set does not depend on the values the formula is handed, and the count returned at the end
  // belongs to the set that was used.
  const bool ak = a[3] != 0, bk = b[3] != 0;
  const double dividend[4] = {a[0], a[1], a[2], a[3]}, divisor[4] = {b[0], b[1], b[2], b[3]};
  double q[4];
  // The formula works from l and r alone and writes to o, taking nothing but the two flags from
  // outside. Any change to it must keep to those parameters, not a and b, since rescuedquotient
  // decides which values it runs on.
  rescuedquotient(dividend, divisor, q, [ak, bk](const double* l, const double* r, double* o) {
    const double a0 = l[0], a1 = l[1], a2 = l[2], a3 = l[3];
    const double b0 = r[0], b1 = r[1], b2 = r[2], b3 = r[3];
    // Leaving out a zero b3 does not change the sum; it keeps the formula in step with the
    // operation count of its case.
    const double n = bk ? b0 * b0 + b1 * b1 + b2 * b2 + b3 * b3 : b0 * b0 + b1 * b1 + b2 * b2;
    // The product of the k parts enters when both are nonzero; with one of them zero it is left
    // out, so an infinite k part against a zero one makes no NaN here.
    o[0] = (ak && bk ? a0 * b0 + a1 * b1 + a2 * b2 + a3 * b3 : a0 * b0 + a1 * b1 + a2 * b2) / n;
    if (ak && bk) {
      o[1] = (a1 * b0 - a0 * b1 - a2 * b3 + a3 * b2) / n;
      o[2] = (a2 * b0 - a0 * b2 - a3 * b1 + a1 * b3) / n;
      o[3] = (a3 * b0 - a0 * b3 - a1 * b2 + a2 * b1) / n;
    } else if (bk) {
      o[1] = (a1 * b0 - a0 * b1 - a2 * b3) / n;
      o[2] = (a2 * b0 - a0 * b2 + a1 * b3) / n;
      // The sum of the last two products is formed first and then subtracted. This grouping rounds
      // differently from a plain left-to-right sum, so it is part of the result's last digit.
      o[3] = (a2 * b1 - (a1 * b2 + a0 * b3)) / n;
    } else if (ak) {
      o[1] = (a1 * b0 - a0 * b1 + a3 * b2) / n;
      o[2] = (a2 * b0 - a0 * b2 - a3 * b1) / n;
      // Example: k over j has a3 = 1 and b2 = 1, the rest 0, so this case applies with n = 1. The
      // i part is a3 b2 = 1 and the others are 0: the quotient is i, and i times j is k again.
      o[3] = (a3 * b0 - a1 * b2 + a2 * b1) / n;
    } else {
      o[1] = (a1 * b0 - a0 * b1) / n;
      o[2] = (a2 * b0 - a0 * b2) / n;
      o[3] = (a2 * b1 - a1 * b2) / n;
    }
  });
  // The result goes through q, so out is written after the operands have been used and may be one
  // of them.
  for (int k = 0; k < 4; ++k) out[k] = q[k];
  return ak && bk ? 42 : bk ? 34 : ak ? 31 : 26;
}

// x times the conjugate of R over its squared norm: 18 operations.
int realbyquaternion(double x, const double* b, double* out) {
  const double dividend[1] = {x}, divisor[4] = {b[0], b[1], b[2], b[3]};
  double q[4];
  rescuedquotient(dividend, divisor, q, [](const double* l, const double* r, double* o) {
    // This x is the dividend as handed to the formula and hides the function's parameter of the
    // same name.
    const double x = l[0], n = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
    o[0] = (r[0] * x) / n;
    // The product is negated before the division, so a zero part of R under a positive x gives
    // -0.0. Example: 2 over i has n = 1 and an i part of -(1 times 2) / 1 = -2.
    for (int k = 1; k < 4; ++k) o[k] = -(r[k] * x) / n;
  });
  for (int k = 0; k < 4; ++k) out[k] = q[k];
  return 18;
}

// (p, q) over a quaternion: 26 operations.
int complexbyquaternion(const double* c, const double* b, double* out) {
  const double dividend[2] = {c[0], c[1]}, divisor[4] = {b[0], b[1], b[2], b[3]};
  double z[4];
  rescuedquotient(dividend, divisor, z, [](const double* l, const double* r, double* o) {
    const double p = l[0], q = l[1], b0 = r[0], b1 = r[1], b2 = r[2], b3 = r[3];
    const double n = b0 * b0 + b1 * b1 + b2 * b2 + b3 * b3;
    // The dividend times the conjugate of R, with the terms of its absent j and k parts left out.
    // Example: i over j has q = 1 and b2 = 1, so the k part is -(1) / 1 = -1, and -k times j is i
    // again.
    o[0] = (p * b0 + q * b1) / n;
    o[1] = (q * b0 - p * b1) / n;
    o[2] = (q * b3 - p * b2) / n;
    o[3] = -(q * b2 + p * b3) / n;
  });
  for (int k = 0; k < 4; ++k) out[k] = z[k];
  return 26;
}

// A quaternion over (p, q): 20 operations.
int quaternionbycomplex(const double* a, const double* c, double* out) {
  const double dividend[4] = {a[0], a[1], a[2], a[3]}, divisor[2] = {c[0], c[1]};
  double z[4];
  rescuedquotient(dividend, divisor, z, [](const double* l, const double* r, double* o) {
    const double a0 = l[0], a1 = l[1], a2 = l[2], a3 = l[3], p = r[0], q = r[1];
    const double n = p * p + q * q;
    o[0] = (a0 * p + a1 * q) / n;
    o[1] = (a1 * p - a0 * q) / n;
    // Dividing multiplies by the conjugate p - q i, and passing j conjugates it once more, so the
    // j and k pair is multiplied by p + q i itself. Example: j over i has a2 = 1 and q = 1, which
    // gives a k part of 1, and k times i is j.
    o[2] = (a2 * p - a3 * q) / n;
    o[3] = (a3 * p + a2 * q) / n;
  });
  for (int k = 0; k < 4; ++k) out[k] = z[k];
  return 20;
}

// ---- Octonions: the real part and e1 to e7 ----

int octonionproduct(const double* a, const double* b, double* out) {
  const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4], a5 = a[5], a6 = a[6],
               a7 = a[7];
  const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4], b5 = b[5], b6 = b[6],
               b7 = b[7];
  // The signs fix the multiplication table: e1 e2 = e3, e1 e4 = e5, e2 e4 = e6, e3 e4 = e7, but e1
  // e6 = -e7. Octonions do not associate: (e1 e2) e4 = e3 e4 = e7, while e1 (e2 e4) = e1 e6 = -e7.
  // A sign changed in one line breaks its agreement with the other lines and with the shorter
  // forms and quotients below.
  out[0] = a0 * b0 - a1 * b1 - a2 * b2 - a3 * b3 - a4 * b4 - a5 * b5 - a6 * b6 - a7 * b7;
  out[1] = a0 * b1 + a1 * b0 + a4 * b5 + a2 * b3 - a3 * b2 - a5 * b4 - a6 * b7 + a7 * b6;
  out[2] = a0 * b2 - a1 * b3 + a2 * b0 + a3 * b1 + a4 * b6 + a5 * b7 - a6 * b4 - a7 * b5;
  out[3] = a0 * b3 + a1 * b2 + a6 * b5 - a2 * b1 + a3 * b0 + a4 * b7 - a5 * b6 - a7 * b4;
  out[4] = a0 * b4 - a1 * b5 - a2 * b6 - a3 * b7 + a4 * b0 + a5 * b1 + a6 * b2 + a7 * b3;
  out[5] = a0 * b5 + a1 * b4 - a2 * b7 + a3 * b6 - a4 * b1 + a5 * b0 - a6 * b3 + a7 * b2;
  out[6] = a0 * b6 + a1 * b7 + a2 * b4 - a3 * b5 - a4 * b2 + a5 * b3 + a6 * b0 - a7 * b1;
  out[7] = a0 * b7 - a1 * b6 + a2 * b5 + a3 * b4 - a4 * b3 - a5 * b2 + a6 * b1 + a7 * b0;
  // Eight sums of eight products: 64 multiplications and 56 additions or subtractions.
  return 120;
}

// A quaternion times an octonion (56 operations) and an octonion times a quaternion (59).
int quaternionoctonion(const double* q, const double* b, double* out) {
  const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4], b5 = b[5], b6 = b[6],
               b7 = b[7];
  // The sums of octonionproduct with the terms of a4 to a7 taken out. They are left out, not
  // multiplied by zero, so an infinite part of b does not turn into a NaN against a part the
  // quaternion does not have.
  out[0] = q0 * b0 - q1 * b1 - q2 * b2 - q3 * b3;
  out[1] = q0 * b1 + q1 * b0 + q2 * b3 - q3 * b2;
  out[2] = q0 * b2 - q1 * b3 + q2 * b0 + q3 * b1;
  out[3] = q0 * b3 + q1 * b2 - q2 * b1 + q3 * b0;
  out[4] = q0 * b4 - q1 * b5 - q2 * b6 - q3 * b7;
  out[5] = q0 * b5 + q1 * b4 - q2 * b7 + q3 * b6;
  out[6] = q0 * b6 + q1 * b7 + q2 * b4 - q3 * b5;
  out[7] = q0 * b7 - q1 * b6 + q2 * b5 + q3 * b4;
  return 56;
}
// Here the terms of b4 to b7 are the ones taken out of octonionproduct. The first four sums are
// the quaternion product of the lower halves; the last four draw on a4 to a7 alone.
int octonionquaternion(const double* a, const double* q, double* out) {
  const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4], a5 = a[5], a6 = a[6],
               a7 = a[7];
  const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  out[0] = a0 * q0 - a1 * q1 - a2 * q2 - a3 * q3;
  out[1] = a0 * q1 + a1 * q0 + a2 * q3 - a3 * q2;
  out[2] = a0 * q2 - a1 * q3 + a2 * q0 + a3 * q1;
  out[3] = a0 * q3 + a1 * q2 - a2 * q1 + a3 * q0;
  out[4] = a4 * q0 + a5 * q1 + a6 * q2 + a7 * q3;
  out[5] = a5 * q0 - a4 * q1 - a6 * q3 + a7 * q2;
  out[6] = a5 * q3 - a4 * q2 + a6 * q0 - a7 * q1;
  out[7] = -(a4 * q3) - a5 * q2 + a6 * q1 + a7 * q0;
  return 59;
}

// (u, v) times an octonion (24 operations) and an octonion times (u, v) (26).
int complexoctonion(const double* c, const double* b, double* out) {
  const double u = c[0], v = c[1];
  const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4], b5 = b[5], b6 = b[6],
               b7 = b[7];
  out[0] = u * b0 - v * b1;
  out[1] = u * b1 + v * b0;
  out[2] = u * b2 - v * b3;
  out[3] = u * b3 + v * b2;
  out[4] = u * b4 - v * b5;
  out[5] = u * b5 + v * b4;
  // The last pair has the opposite signs of v to the three before it, because e1 e6 is -e7 where
  // e1 e2 is e3 and e1 e4 is e5.
  out[6] = u * b6 + v * b7;
  out[7] = u * b7 - v * b6;
  return 24;
}
int octonioncomplex(const double* a, const double* c, double* out) {
  const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4], a5 = a[5], a6 = a[6],
               a7 = a[7];
  const double u = c[0], v = c[1];
  out[0] = a0 * u - a1 * v;
  out[1] = a0 * v + a1 * u;
  // With the complex number on the right, the pairs (a2, a3) and (a4, a5) are multiplied by its
  // conjugate, while the first and the last pair take it as it is.
  out[2] = a2 * u + a3 * v;
  out[3] = a3 * u - a2 * v;
  out[4] = a4 * u + a5 * v;
  out[5] = a5 * u - a4 * v;
  out[6] = a6 * u - a7 * v;
  out[7] = a6 * v + a7 * u;
  return 26;
}

// The right quotient (L times the conjugate of R) over R's squared norm, the terms of a lower
// dividend's zero components (it has `width` of eight) left out: 150, 86 or 54 operations.
int octonionquotient(const double* l, int width, const double* d, double* out) {
  // The dividend is padded with zeros to eight parts, so one array type serves the three widths;
  // the captured width, not the zeros, decides which terms are formed.
  double dividend[8] = {};
  for (int k = 0; k < width; ++k) dividend[k] = l[k];
  const double divisor[8] = {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
  double q[8];
  rescuedquotient(dividend, divisor, q, [width](const double* L, const double* R, double* o) {
    const double L0 = L[0], L1 = L[1], L2 = L[2], L3 = L[3], L4 = L[4], L5 = L[5], L6 = L[6],
                 L7 = L[7];
    const double R0 = R[0], R1 = R[1], R2 = R[2], R3 = R[3], R4 = R[4], R5 = R[5], R6 = R[6],
                 R7 = R[7];
    // Dividing L times the conjugate of R by this norm gives a true right quotient although
    // octonions do not associate: products built from two octonions and their conjugates do, so (L
    // conj(R)) R = L N.
    const double N =
        R1 * R1 + R0 * R0 + R2 * R2 + R3 * R3 + R4 * R4 + R5 * R5 + R6 * R6 + R7 * R7;
    double P[8];
    // The three sets are one table cut down to the dividend's width; a sign changed in one has to
    // be changed in the others. The last branch takes whatever is neither 8 nor 4 as width 2, a
    // real dividend having gone to realbyoctonion.
    if (width == 8) {
      P[0] = L1 * R1 + L0 * R0 + L2 * R2 + L3 * R3 + L4 * R4 + L5 * R5 + L6 * R6 + L7 * R7;
      P[1] = -(L0 * R1) + L1 * R0 - L2 * R3 + L3 * R2 - L4 * R5 + L5 * R4 + L6 * R7 - L7 * R6;
      P[2] = -(L0 * R2) + L1 * R3 + L2 * R0 - L3 * R1 - L4 * R6 - L5 * R7 + L6 * R4 + L7 * R5;
      P[3] = -(L1 * R2) - L0 * R3 + L2 * R1 + L3 * R0 - L4 * R7 + L5 * R6 - L6 * R5 + L7 * R4;
      P[4] = -(L0 * R4) + L1 * R5 + L2 * R6 + L3 * R7 + L4 * R0 - L5 * R1 - L6 * R2 - L7 * R3;
      P[5] = -(L1 * R4) - L0 * R5 + L2 * R7 - L3 * R6 + L4 * R1 + L5 * R0 + L6 * R3 - L7 * R2;
      P[6] = -(L1 * R7) - L0 * R6 - L2 * R4 + L3 * R5 + L4 * R2 + L6 * R0 - L5 * R3 + L7 * R1;
      P[7] = -(L0 * R7) + L1 * R6 - L2 * R5 - L3 * R4 + L4 * R3 + L5 * R2 - L6 * R1 + L7 * R0;
    } else if (width == 4) {
      P[0] = L1 * R1 + L0 * R0 + L2 * R2 + L3 * R3;
      P[1] = -(L0 * R1) + L1 * R0 - L2 * R3 + L3 * R2;
      P[2] = -(L0 * R2) + L1 * R3 + L2 * R0 - L3 * R1;
      P[3] = -(L1 * R2) - L0 * R3 + L2 * R1 + L3 * R0;
      P[4] = -(L0 * R4) + L1 * R5 + L2 * R6 + L3 * R7;
      P[5] = -(L1 * R4) - L0 * R5 + L2 * R7 - L3 * R6;
      P[6] = -(L1 * R7) - L0 * R6 - L2 * R4 + L3 * R5;
      P[7] = -(L0 * R7) + L1 * R6 - L2 * R5 - L3 * R4;
    } else {
      P[0] = L1 * R1 + L0 * R0;
      P[1] = -(L0 * R1) + L1 * R0;
      P[2] = -(L0 * R2) + L1 * R3;
      P[3] = -(L0 * R3) - L1 * R2;
      P[4] = -(L0 * R4) + L1 * R5;
      P[5] = -(L0 * R5) - L1 * R4;
      P[6] = -(L1 * R7) - L0 * R6;
      P[7] = -(L0 * R7) + L1 * R6;
    }
    for (int k = 0; k < 8; ++k) o[k] = P[k] / N;
  });
  for (int k = 0; k < 8; ++k) out[k] = q[k];
  // For width 8: 15 operations for the norm, 8 times 15 for the sums, 8 divisions and 7 negations,
  // 150. For width 4 the sums take 8 times 7, for width 2 they take 8 times 3, which gives 86 and
  // 54.
  return width == 8 ? 150 : width == 4 ? 86 : 54;
}

// x times the conjugate of R over its squared norm: 38 operations.
int realbyoctonion(double x, const double* d, double* out) {
  const double dividend[1] = {x}, divisor[8] = {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
  double q[8];
  rescuedquotient(dividend, divisor, q, [](const double* l, const double* R, double* o) {
    const double x = l[0];
    const double N = R[1] * R[1] + R[0] * R[0] + R[2] * R[2] + R[3] * R[3] + R[4] * R[4] +
                     R[5] * R[5] + R[6] * R[6] + R[7] * R[7];
    o[0] = (R[0] * x) / N;
    // The seven imaginary parts are negated for the conjugate; with the norm's 15 operations and 2
    // for the real part, their 3 each make up the 38.
    for (int k = 1; k < 8; ++k) o[k] = -(R[k] * x) / N;
  });
  for (int k = 0; k < 8; ++k) out[k] = q[k];
  return 38;
}

// An octonion over a quaternion (74 operations) and over (c, d) (37).
int octonionbyquaternion(const double* l, const double* d, double* out) {
  const double dividend[8] = {l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]};
  const double divisor[4] = {d[0], d[1], d[2], d[3]};
  double q[8];
  rescuedquotient(dividend, divisor, q, [](const double* L, const double* r, double* o) {
    const double L0 = L[0], L1 = L[1], L2 = L[2], L3 = L[3], L4 = L[4], L5 = L[5], L6 = L[6],
                 L7 = L[7];
    const double q0 = r[0], q1 = r[1], q2 = r[2], q3 = r[3];
    const double N = q1 * q1 + q0 * q0 + q2 * q2 + q3 * q3;
    o[0] = (L1 * q1 + L0 * q0 + L2 * q2 + L3 * q3) / N;
    o[1] = (-(L0 * q1) + L1 * q0 - L2 * q3 + L3 * q2) / N;
    o[2] = (-(L0 * q2) + L1 * q3 + L2 * q0 - L3 * q1) / N;
    o[3] = (-(L1 * q2) - L0 * q3 + L2 * q1 + L3 * q0) / N;
    // The upper half is octonionquaternion's with the signs of q1 to q3 turned. Example: e7 over
    // e3 has L7 = 1 and q3 = 1, so this part is -1 and the rest are 0; -e4 times e3 is e7.
    o[4] = (-(L5 * q1) + L4 * q0 - L6 * q2 - L7 * q3) / N;
    o[5] = (L4 * q1 + L5 * q0 + L6 * q3 - L7 * q2) / N;
    o[6] = (-(L5 * q3) + L4 * q2 + L6 * q0 + L7 * q1) / N;
    o[7] = (L4 * q3 + L5 * q2 - L6 * q1 + L7 * q0) / N;
  });
  for (int k = 0; k < 8; ++k) out[k] = q[k];
  return 74;
}
int octonionbycomplex(const double* l, const double* d, double* out) {
  const double dividend[8] = {l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]};
  const double divisor[2] = {d[0], d[1]};
  double q[8];
  rescuedquotient(dividend, divisor, q, [](const double* L, const double* r, double* o) {
    const double L0 = L[0], L1 = L[1], L2 = L[2], L3 = L[3], L4 = L[4], L5 = L[5], L6 = L[6],
                 L7 = L[7];
    const double c = r[0], e = r[1];
    const double N = e * e + c * c;
    o[0] = (L1 * e + L0 * c) / N;
    o[1] = (-(L0 * e) + L1 * c) / N;
    // The middle two pairs are multiplied by (c, e) as it stands and the outer two by its
    // conjugate, the reverse of octonioncomplex, since the divisor enters conjugated.
    o[2] = (-(L3 * e) + L2 * c) / N;
    o[3] = (L3 * c + L2 * e) / N;
    o[4] = (-(L5 * e) + L4 * c) / N;
    o[5] = (L5 * c + L4 * e) / N;
    o[6] = (L7 * e + L6 * c) / N;
    o[7] = (-(L6 * e) + L7 * c) / N;
  });
  for (int k = 0; k < 8; ++k) out[k] = q[k];
  return 37;
}

}  // namespace

// The widths na and nb are 1, 2, 4 or 8, and out needs room for the larger of them. The return
// value is the operation count, which for two quaternions depends on their k parts, so it cannot
// be worked out from the widths.
int numberproduct(const double* a, int na, const double* b, int nb, double* out) {
  double p[8];
  int flops;
  if (na == 1 && nb == 1) {
    p[0] = realproduct(a[0], b[0]);
    flops = 1;
  } else if (na == 1) {
    // A real operand scales the parts one by one; widening it with zeros instead would bring in
    // products of zero and infinity.
    for (int k = 0; k < nb; ++k) p[k] = a[0] * b[k];
    flops = nb;
  } else if (nb == 1) {
    for (int k = 0; k < na; ++k) p[k] = a[k] * b[0];
    flops = na;
  } else if (na == 2 && nb == 2) {
    flops = complexproduct(a, b, p);
  } else if (na == 4 && nb == 4) {
    flops = quaternionproduct(a, b, p);
  } else if (na <= 4 && nb <= 4) {
    // Equal widths and reals are gone by now, so one operand is complex and the other a
    // quaternion; na alone tells which side the complex number is on.
    flops = na == 2 ? complexquaternion(a, b, p) : quaternioncomplex(a, b, p);
  } else if (na == 8 && nb == 8) {
    flops = octonionproduct(a, b, p);
  } else if (na == 8) {
    flops = nb == 2 ? octonioncomplex(a, b, p) : octonionquaternion(a, b, p);
  } else {
    flops = na == 2 ? complexoctonion(a, b, p) : quaternionoctonion(a, b, p);
  }
  // Copied last, so out may be either operand even where a product above writes as it goes.
  std::copy(p, p + std::max(na, nb), out);
  return flops;
}

// The same widths and the same room in out as for numberproduct, with b the divisor. The order of
// the tests matters: later branches tell their cases apart by one width because earlier ones have
// taken the rest.
int numberquotient(const double* a, int na, const double* b, int nb, double* out) {
  double q[8];
  int flops;
  if (na == 1 && nb == 1) {
    q[0] = realquotient(a[0], b[0]);
    flops = 1;
  } else if (nb == 1) {
    // A real divisor divides each part directly, with no squared norm formed.
    for (int k = 0; k < na; ++k) q[k] = a[k] / b[0];
    flops = na;
  } else if (nb == 2 && na <= 2) {
    flops = na == 1 ? realbycomplex(a[0], b, q) : complexquotient(a, b, q);
  } else if (nb == 8) {
    flops = na == 1 ? realbyoctonion(a[0], b, q) : octonionquotient(a, na, b, q);
  } else if (na == 8) {
    // Divisors of width 1 and 8 have been taken above, so what is not complex here is a
    // quaternion.
    flops = nb == 2 ? octonionbycomplex(a, b, q) : octonionbyquaternion(a, b, q);
  } else if (na == 4 && nb == 4) {
    flops = quaternionquotient(a, b, q);
  } else if (na == 1) {
    // The divisor can be nothing but a quaternion here, the other widths having been dealt with
    // for a real dividend.
    flops = realbyquaternion(a[0], b, q);
  } else {
    flops = na == 2 ? complexbyquaternion(a, b, q) : quaternionbycomplex(a, b, q);
  }
  // The quotient has the width of the wider operand: a complex number over a quaternion fills four
  // parts.
  std::copy(q, q + std::max(na, nb), out);
  return flops;
}
