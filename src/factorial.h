// Factorial, binomial and the complex gamma function. They do not report: a failure leaves its
// code in aplerr for the calling primitive to raise.
#pragma once

#include <cstdint>

extern thread_local int32_t aplerr;

double factor(double x);
void gammax(const double z[2], double out[2], int flag, double tolerance);
