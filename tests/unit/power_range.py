#!/usr/bin/env python3
"""Writes power_range.inc: POWER (POWE's base e, complex square roots, complex bases whose
modulus is tiny, the bases 2 and 10 to complex powers, square roots of negative reals),
LOGARITHM in the bases 2 and 10 of exact powers and of their neighbours, and BINOMIAL of reals
whose factorials leave the range of doubles, far left of the origin too, computed with mpmath at
50 digits and rounded to doubles, with the bound in ulps each must meet, for range_test.cpp.

A complex square root is the principal one, but a value whose imaginary part is negligible
(v + 1 == 1, relative to the modulus below 1) lies on the real axis, and a negative one has its
root on the positive imaginary axis. The double nearest e as a base stands for e.

    /usr/bin/python3 tests/unit/power_range.py > tests/unit/power_range.inc
"""
import mpmath as mp

from tablevalues import literal as d, negligible

mp.mp.dps = 50
E = 2.718281828459045

def power(l, r):
    if l[0] == "REAL" and l[1] == E: return mp.exp(mp.mpc(r[1], r[2]))
    if l[0] != "COMPLEX" and l[1] < 0 and r == ("REAL", 0.5, 0.0): return mp.mpc(0, mp.sqrt(-l[1]))
    if r[0] == "COMPLEX": return mp.mpf(l[1]) ** mp.mpc(r[1], r[2])
    z = mp.mpc(l[1], l[2])
    if r == ("REAL", 0.5, 0.0) and negligible(z.imag, abs(z)):
        return mp.sqrt(abs(z)) * (1j if z.real < 0 else 1)
    return z ** mp.mpf(r[1])

def binomial(l, r):
    return mp.binomial(mp.mpf(r[1]), mp.mpf(l[1]))

def logarithm(l, r):
    return mp.log(mp.mpc(l[1], l[2])) / mp.log(mp.mpf(r[1]))

FUNCTIONS = {"POWER": power, "BINOMIAL": binomial, "LOGARITHM": logarithm}

def I(v): return ("INTEGER", v, 0.0)
def R(v): return ("REAL", v, 0.0)
def C(a, b): return ("COMPLEX", a, b)

# (name, opcode, left, right, bound in ulps of the result's modulus)
ROWS = [
    ("POWE far out", "POWER", R(E), R(662.569165682549), 1),
    ("POWE near the top", "POWER", R(E), R(709.5), 1),
    ("POWE far below", "POWER", R(E), R(-700.25), 1),
    ("POWE of a whole number", "POWER", R(E), I(700), 1),
    ("POWE of 1", "POWER", R(E), I(1), 0),
    ("POWE of a half", "POWER", R(E), R(0.5), 1),
    ("SQRT far out", "POWER", C(3e300, 4e300), R(0.5), 2),
    ("SQRT near the origin", "POWER", C(1e-200, 1e-200), R(0.5), 2),
    ("SQRT of a tiny negative value", "POWER", C(-3e-300, 4e-310), R(0.5), 2),
    ("SQRT just above the negative axis", "POWER", C(-4.0, 1e-17), R(0.5), 2),
    ("SQRT just below the negative axis", "POWER", C(-4.0, -1e-17), R(0.5), 2),
    ("SQRT beside the positive axis", "POWER", C(4.0, 1e-17), R(0.5), 2),
    ("SQRT of an ordinary value", "POWER", C(2.0, 3.0), R(0.5), 2),
    ("SQRT of i", "POWER", C(0.0, 1.0), R(0.5), 2),
    ("a tiny base keeps its angle", "POWER", C(3e-200, 4e-200), I(-1), 512),
    ("a tiny base squared", "POWER", C(1e-100, 1e-100), I(2), 512),
    ("POW2 of a complex power far out", "POWER", R(2.0), C(1000.7, 1e-200), 4),
    ("POW2 of a complex power far below", "POWER", R(2.0), C(-1000.3, 0.5), 4),
    ("POW10 of a complex power far out", "POWER", R(10.0), C(250.3, 1e-300), 4),
    ("POW10 of a complex power near the top", "POWER", R(10.0), C(307.9, 0.125), 4),
    ("POW10 of a complex power far below", "POWER", R(10.0), C(-300.5, 0.25), 4),
    ("POWE of a complex power", "POWER", R(E), C(700.5, 1.0), 4),
    ("SQRT of a huge negative real", "POWER", R(-1e300), R(0.5), 0),
    ("SQRT of -2", "POWER", R(-2.0), R(0.5), 0),
    ("SQRT of a negative integer", "POWER", I(-7), R(0.5), 0),
    ("SQRT of a tiny negative real", "POWER", R(-3e-310), R(0.5), 0),
    ("LOG10 of 1000", "LOGARITHM", R(1000.0), R(10.0), 0),
    ("LOG10 of the integer 1000", "LOGARITHM", I(1000), R(10.0), 0),
    ("LOG10 of 1e22", "LOGARITHM", R(1e22), R(10.0), 0),
    ("LOG10 below 1000", "LOGARITHM", R(999.9999999999999), R(10.0), 2),
    ("LOG10 of 1e23, no exact power", "LOGARITHM", R(1e23), R(10.0), 2),
    ("LOG10 of 0.001, no exact power", "LOGARITHM", R(0.001), R(10.0), 2),
    ("LOGARITHM in the integer base 10", "LOGARITHM", I(100000), I(10), 0),
    ("LD of 2^29", "LOGARITHM", R(2.0 ** 29), R(2.0), 0),
    ("LD of the least subnormal", "LOGARITHM", R(5e-324), R(2.0), 0),
    ("LD of the largest power of 2", "LOGARITHM", R(2.0 ** 1023), R(2.0), 0),
    ("LD beside a power of 2", "LOGARITHM", R(2.0 ** 29 + 1), R(2.0), 2),
    ("LD of a complex power of 2", "LOGARITHM", C(8.0, 0.0), R(2.0), 0),
    ("LD of a complex negative power of 2", "LOGARITHM", C(-1024.0, 0.0), R(2.0), 1),
    ("0.5 of -100000000.25", "BINOMIAL", R(0.5), R(-100000000.25), 64),
    ("2.25 of -1000000.5", "BINOMIAL", R(2.25), R(-1000000.5), 64),
    ("-0.25 of -200.5", "BINOMIAL", R(-0.25), R(-200.5), 64),
    ("2.25 of -5e14 - 0.5", "BINOMIAL", R(2.25), R(-5e14 - 0.5), 256),
    ("-150.75 of -300.5", "BINOMIAL", R(-150.75), R(-300.5), 1024),
    ("0.5 of 171", "BINOMIAL", R(0.5), I(171), 64),
    ("0.5 of 200", "BINOMIAL", R(0.5), I(200), 64),
    ("2.5 of 1000.5", "BINOMIAL", R(2.5), R(1000.5), 64),
    ("0.5 of 1e10", "BINOMIAL", R(0.5), R(1e10), 64),
    ("-0.5 of 300", "BINOMIAL", R(-0.5), I(300), 64),
    ("300.5 of 200", "BINOMIAL", R(300.5), I(200), 1024),
    ("200.5 of 100.3", "BINOMIAL", R(200.5), R(100.3), 1024),
    ("500.25 of 1000.5", "BINOMIAL", R(500.25), R(1000.5), 8192),
]

print("// Generated by power_range.py from mpmath at 50 digits; do not edit.")
print("// {name, opcode, left {kind, re, im}, right {kind, re, im}, re, im, bound in ulps}")
print("const rangerow PowerRange[] = {")
for name, opcode, l, r, bound in ROWS:
    v = mp.mpc(FUNCTIONS[opcode](l, r))
    print(f"    {{\"{name}\", op::{opcode}, {{{l[0]}, {d(l[1])}, {d(l[2])}}}, "
          f"{{{r[0]}, {d(r[1])}, {d(r[2])}}}, {d(v.real)}, {d(v.imag)}, {bound}}},")
print("};")
