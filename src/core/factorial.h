// Factorial, binomial and the complex gamma function. They do not report: a failure leaves its
// code in the thread's `thisthread.aplerr` (core/state.h) for the calling primitive to raise.
#pragma once

#include <cstdint>

#include "core/state.h"

double factor(double x);                // x!, the gamma function at x + 1
bool factorialpole(double x);           // x! has a pole there (factor leaves 36)
double binom(double a, double b);       // b choose a
// b choose a for integers, when the coefficient fits in 64 bits: true with it in `exact`,
// counting what binom counts on the same path; false when it does not fit.
bool integerbinom(int64_t a, int64_t b, int64_t& exact);
// z! into out; flag is 1 for the factorial, the only use there is; out may be z.
void gammax(const double z[2], double out[2], int flag, double tolerance);
// b choose a over complex numbers: b! / (a! (b - a)!) into out; out may be a or b.
void binomC(const double a[2], const double b[2], double out[2], double tolerance);
