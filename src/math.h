// Polar and cartesian forms of complex numbers, quaternions and octonions; hypercomplex signs
// and contradiction degrees. The conversions take the output first and may work in place.
#pragma once

void polarcomplex(double out[2], const double in[2]);
void cartesiancomplex(double out[2], const double in[2]);
void polarquat(double out[4], const double in[4]);
void cartesianquat(double out[4], const double in[4]);
void polarocto(double out[8], const double in[8]);
void cartesianocto(double out[8], const double in[8]);
double csgnquat(double a, double b, double c, double d);
double csgnocto(double a, double b, double c, double d, double e, double f, double g, double h);
double NaN();
