// Polar and cartesian forms of complex numbers, quaternions and octonions; hypercomplex signs
// and contradiction degrees. The conversions take the output first and may work in place. Each
// routine adds its fixed operation count to the running thread's own record.
#pragma once

struct dataelement;

void polarcomplex(double out[2], const double in[2]);
void cartesiancomplex(double out[2], const double in[2]);
void polarquat(double out[4], const double in[4]);
void cartesianquat(double out[4], const double in[4]);
void polarocto(double out[8], const double in[8]);
void cartesianocto(double out[8], const double in[8]);
// Whether a part v of a value of the given modulus disappears next to it: v + 1.0 == 1.0 beside a
// modulus of 1 or more, v over the modulus below that, so that a value whose parts are all tiny
// keeps its angle while a rounding residue beside a part of 1 or more still goes to the axis.
bool negligible(double v, double modulus);
// The angle of x + iy, with a negligible y on the real axis: pi for a negative x, else 0, so that
// -2 + 0i and -2 - 0i agree.
double axisangle(double y, double x);
// The cosine and sine of t, +0 where they are below 1e-15: the rounding noise of a t at a multiple
// of pi/2 (the sine of pi, the cosine of pi/2), or a zero. The sine of a tiny t other than 0 is t.
double flushedcos(double t);
double flushedsin(double t);
// The logarithm of x in the given base, given as the quotient of the natural logarithms: the
// integer itself when the base is 2 or 10 and x an exact power of it, which the quotient can miss
// by an ulp (ln 1000 / ln 10 is 2.9999999999999996).
double powerlogarithm(double x, double base, double quotient);
double csgnquat(double a, double b, double c, double d);
double csgnocto(double a, double b, double c, double d, double e, double f, double g, double h);

// The Euclidean norm of n >= 2 components, the squares summed second component first, then the
// first, then the rest in order, rescued as rescuedroot (core/products.h) rescues a root: a norm
// within range is neither infinite nor zero. Counts nothing.
double norm(const double* v, int n);

// How far a truth value is from being undecided: 0 when its clamped components sum to half their
// number, 1 when all are 0 or all are 1. Trailing NaN components of quaternions and octonions
// mark absent components and shorten the count.
double contradict_c(const dataelement* e);
double contradict_q(const dataelement* e);
double contradict_o(const dataelement* e);

double NaN();
