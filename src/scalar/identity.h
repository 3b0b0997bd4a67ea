// The exact identity of two reals, under IDENTICAL and NOTIDENTICAL.
#pragma once

#include <cmath>

// 1 when a and b are the same real: equal (so +0 and -0, and equal infinities), or both NaN
// whatever their signs and payloads; else 0. Symmetric, so opposite infinities are 0 both ways.
inline int isident(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
