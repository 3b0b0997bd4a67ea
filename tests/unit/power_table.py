#!/usr/bin/env python3
"""Writes power_table.inc: POWER, LOGARITHM and BINOMIAL on chosen pairs of elements, the values
computed with mpmath at 50 digits and rounded to doubles, for the unit tests of power_test.cpp.

Each row names the operands (kind, value, form, attributes), which side is the scalar, and what
the interpreter gives: the result's kind or the error code, its value, form and attributes, the
floating-point operations the rule counts per element (-1: what binom or binomC count for the
pair, which the test asks them), and the relative tolerance of the value (0: exact).

The values follow the interpreter's rules, not a library's conventions: POWER's negative base
with a fractional exponent is exp(y ln|x|) (cos y pi, sin y pi) with a sine or cosine below
1e-15 taken as 0; the angle of a complex number whose imaginary part does not change 1 + im (that
part over the modulus, below a modulus of 1) is pi or 0; an integer or real logarithm is never complex; 0^w is 0 for Re w > 0 and 1 for w = 0.

    python3 tests/unit/power_table.py > tests/unit/power_table.inc
"""
import math
import mpmath as mp

from tablevalues import literal as d, negligible

mp.mp.dps = 50
PI = mp.pi
THIRD = 0.3333333333333333
E = 2.718281828459045

# Operands: (kind, re, im, form, attributes), kind I, R or C.
def I(v, form="NUMBER", attributes="0"): return ("INTEGER", v, 0.0, form, attributes)
def R(v, form="NUMBER", attributes="0"): return ("REAL", v, 0.0, form, attributes)
def C(a, b, form="POLAR", attributes="0"): return ("COMPLEX", a, b, form, attributes)

def zeroed(x):
    return mp.mpf(0) if abs(x) < mp.mpf("1e-15") else x

def polar(m, theta):
    return (m * zeroed(mp.cos(theta)), m * zeroed(mp.sin(theta)))

def angle(a, b):
    if negligible(b, mp.sqrt(mp.mpf(a) ** 2 + mp.mpf(b) ** 2)): return PI if a < 0 else mp.mpf(0)
    return mp.atan2(b, a)

def ieee(f, *xs):
    """A quotient or logarithm where mpmath knows no IEEE special value."""
    try:
        return f(*xs)
    except (ZeroDivisionError, ValueError):
        return None

def div(a, b):
    a, b = float(a), float(b)
    if b != 0 and math.isfinite(b): return mp.mpf(a) / b if math.isfinite(a) else a / b
    if b == 0:
        if a == 0 or math.isnan(a): return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b  # an infinite divisor

def ln(x):
    """The natural logarithm of an element: (re, im)."""
    kind, a, b = x[0], x[1], x[2]
    if kind != "COMPLEX":
        if a < 0: return (math.nan, 0.0)
        if a == 0: return (-math.inf, 0.0)
        return (mp.log(mp.mpf(a)), mp.mpf(0))
    m = mp.sqrt(mp.mpf(a) ** 2 + mp.mpf(b) ** 2)
    return (mp.log(m) if m != 0 else -math.inf, angle(mp.mpf(a), mp.mpf(b)))

def power(l, r):
    x, y = l[1], r[1]
    if l[0] != "COMPLEX" and r[0] != "COMPLEX":
        if r[0] == "REAL" and y == THIRD: return (mp.sign(x) * mp.cbrt(abs(mp.mpf(x))), 0)
        if r[0] == "REAL" and x < 0 and math.floor(y) != y:
            return polar(mp.exp(y * mp.log(-mp.mpf(x))), mp.mpf(y) * PI)
        return (mp.mpf(x) ** mp.mpf(y), 0)
    p, q = (r[1], r[2])
    if l[1] == 0 and l[2] == 0:
        if p > 0: return (0, 0)
        if p == 0 and q == 0: return (1, 0)
    g, phi = ln(l) if l[0] == "COMPLEX" else (mp.log(abs(mp.mpf(x))), PI if x < 0 else mp.mpf(0))
    return polar(mp.exp(p * g - q * phi), q * g + p * phi)

def logarithm(l, r):
    a, b = ln(l), ln(r)
    if l[0] != "COMPLEX" and r[0] != "COMPLEX": return (div(a[0], b[0]), 0)
    if r[0] != "COMPLEX": return (div(a[0], b[0]), div(a[1], b[0]))
    d = b[0] ** 2 + b[1] ** 2
    if l[0] != "COMPLEX": return (a[0] * b[0] / d, -(a[0] * b[1]) / d)
    return ((a[0] * b[0] + a[1] * b[1]) / d, (a[1] * b[0] - a[0] * b[1]) / d)

def binomial(l, r):
    if l[0] == "COMPLEX" or r[0] == "COMPLEX":
        v = mp.binomial(mp.mpc(r[1], r[2]), mp.mpc(l[1], l[2]))
        return (v.real, v.imag)
    return (mp.binomial(r[1], l[1]), 0)

# (name, opcode, left, right, scalar side, result kind or error code, form, attributes,
#  operations per element, tolerance); the value is computed.
T, X = 1e-13, 0.0
ROWS = [
    ("2^10 by the shortcut", "POWER", I(2), I(10), "SAME", "INTEGER", "NUMBER", "0", 0, X),
    ("2^0 by the shortcut", "POWER", I(2), I(0), "SAME", "INTEGER", "NUMBER", "0", 0, X),
    ("2^-3 by the shortcut", "POWER", I(2), I(-3), "SAME", "REAL", "NUMBER", "0", 0, X),
    ("2^-1100 underflows to 0", "POWER", I(2), I(-1100), "SAME", "REAL", "NUMBER", "0", 0, X),
    ("2^62 by the shortcut", "POWER", I(2), I(62), "SAME", "INTEGER", "NUMBER", "0", 0, X),
    ("2^63 by pow", "POWER", I(2), I(63), "SAME", "REAL", "NUMBER", "0", 1, X),
    ("3^2 is an integer", "POWER", I(3), I(2), "SAME", "INTEGER", "NUMBER", "0", 1, X),
    ("0^0 is 1", "POWER", I(0), I(0), "SAME", "INTEGER", "NUMBER", "0", 1, X),
    ("a right scalar exponent counts nothing", "POWER", I(3), I(2), "RIGHT", "INTEGER", "NUMBER", "0", 0, X),
    ("a left scalar base counts", "POWER", R(1.5), I(2), "LEFT", "REAL", "NUMBER", "0", 1, X),
    ("the cube root of a negative base", "POWER", I(-8), R(THIRD), "SAME", "REAL", "NUMBER", "0", 1, T),
    ("two thirds of a negative base is complex", "POWER", I(-8), R(0.6666666666666666), "SAME",
     "COMPLEX", "NUMBER", "0", 9, T),
    ("CBRT of a negative real", "POWER", R(-27.0), R(THIRD, "CIRCULAR", "HIDDEN"), "RIGHT", "REAL",
     "NUMBER", "0", 0, X),
    ("SQRT of a negative real", "POWER", R(-9.0), R(0.5, "CIRCULAR", "HIDDEN"), "RIGHT", "COMPLEX",
     "NUMBER", "0", 9, T),
    ("a negative base to an integral real", "POWER", I(-2), R(3.0), "SAME", "REAL", "NUMBER", "0", 1, X),
    ("the square root of a negative base", "POWER", I(-4), R(0.5), "SAME", "COMPLEX", "NUMBER", "0", 9, T),
    ("the complex root counts with a right scalar", "POWER", I(-4), R(0.5), "RIGHT", "COMPLEX",
     "NUMBER", "0", 9, T),
    ("a real square root", "POWER", I(4), R(0.5), "SAME", "REAL", "NUMBER", "0", 1, X),
    ("a real base keeps its form", "POWER", R(2.25, "CIRCULAR", "DEGREES"), R(0.5), "SAME", "REAL",
     "CIRCULAR", "DEGREES", 1, X),
    ("i squared is real", "POWER", C(0, 1), I(2), "SAME", "REAL", "POLAR", "0", 14, T),
    ("1 to the 2 over complex numbers", "POWER", C(1, 0), C(2, 0), "SAME", "REAL", "POLAR", "0", 18, X),
    ("a complex base to a half", "POWER", C(-1, 0), R(0.5), "SAME", "COMPLEX", "POLAR", "0", 14, T),
    ("a negative base takes its principal logarithm", "POWER", I(-1), C(0.5, 0), "SAME", "COMPLEX",
     "NUMBER", "0", 8, T),
    ("-8 to 1 + 0i", "POWER", I(-8), C(1, 0), "SAME", "REAL", "NUMBER", "0", 8, T),
    ("a complex zero base", "POWER", C(0, 0), C(2, 0), "SAME", "REAL", "POLAR", "0", 18, X),
    ("a zero base to a complex power", "POWER", I(0), C(2, 0), "SAME", "REAL", "NUMBER", "0", 8, X),
    ("a complex zero to 0", "POWER", C(0, 0), I(0), "SAME", "REAL", "POLAR", "0", 14, X),
    ("a large modulus", "POWER", C(1e200, 0), R(0.5), "SAME", "REAL", "POLAR", "0", 14, T),
    # Tiny parts keep their angle; beside a modulus of 1 or more, a part that does not change
    # 1 + im is lost.
    ("a small modulus", "POWER", C(3e-200, 4e-200), I(1), "SAME", "COMPLEX", "POLAR", "0", 14, T),
    ("a residue beside the axis", "POWER", C(2, 1e-17), I(1), "SAME", "REAL", "POLAR", "0", 14, T),
    ("the stamp of a named scalar", "POWER", I(3), I(2, "CIRCULAR", "NAMED | RADIANS | DEGREES"),
     "RIGHT", "INTEGER", "NUMBER", "DEGREES", 0, X),
    ("the stamp of a left scalar", "POWER", I(2, "CIRCULAR", "RADIANS | DEGREES"), I(10), "LEFT",
     "INTEGER", "NUMBER", "DEGREES", 0, X),
    ("the stamp of the left elements", "POWER", I(3, "CIRCULAR", "RADIANS | DEGREES"), I(2), "SAME",
     "INTEGER", "NUMBER", "DEGREES", 1, X),
    ("a real power keeps the stamp", "POWER", I(3, "CIRCULAR", "RADIANS | DEGREES"), I(-1), "SAME",
     "REAL", "NUMBER", "DEGREES", 1, T),
    ("a negative base to an odd power", "POWER", I(-3), I(3), "SAME", "INTEGER", "NUMBER", "0", 1, X),
    ("a power beyond the integers is real", "POWER", I(3), I(40), "SAME", "REAL", "NUMBER", "0", 1, T),
    ("-2^63 is an integer", "POWER", I(-2), I(63), "SAME", "INTEGER", "NUMBER", "0", 1, X),
    ("a large exponent of -1", "POWER", I(-1), I(9007199254740991), "SAME", "INTEGER", "NUMBER", "0",
     1, X),
    ("log 8 base 2", "LOGARITHM", I(8), I(2), "SAME", "REAL", "NUMBER", "0", 3, T),
    ("log 8.0 base 2", "LOGARITHM", R(8.0), I(2), "RIGHT", "REAL", "NUMBER", "0", 3, T),
    ("log 8 base 2.0", "LOGARITHM", I(8), R(2.0), "LEFT", "REAL", "NUMBER", "0", 3, T),
    ("log 1 base 10", "LOGARITHM", I(1), I(10), "SAME", "REAL", "NUMBER", "0", 3, X),
    ("log 0", "LOGARITHM", I(0), I(2), "SAME", "REAL", "NUMBER", "0", 3, X),
    ("base 0", "LOGARITHM", I(8), I(0), "SAME", "REAL", "NUMBER", "0", 3, X),
    ("log 0 base 0", "LOGARITHM", I(0), I(0), "SAME", "REAL", "NUMBER", "0", 3, X),
    ("a negative integer", "LOGARITHM", I(-1), I(2), "SAME", "REAL", "NUMBER", "0", 3, X),
    ("base 1", "LOGARITHM", I(2), I(1), "SAME", "REAL", "NUMBER", "0", 3, X),
    ("a half in base 1", "LOGARITHM", R(0.5), I(1), "SAME", "REAL", "NUMBER", "0", 3, X),
    ("1 in base 1", "LOGARITHM", I(1), I(1), "SAME", "REAL", "NUMBER", "0", 3, X),
    ("a complex value in base 1", "LOGARITHM", C(8, 0), I(1), "SAME", "COMPLEX", "POLAR", "0", 15, X),
    ("a complex value stays complex", "LOGARITHM", C(8, 0), I(2), "SAME", "COMPLEX", "POLAR", "0", 15, T),
    ("a complex base", "LOGARITHM", I(8), C(2, 0), "SAME", "COMPLEX", "NUMBER", "0", 13, T),
    ("two complex operands", "LOGARITHM", C(-8, 0), C(0, 2), "SAME", "COMPLEX", "POLAR", "0", 25, T),
    ("the angle pi just below the axis", "LOGARITHM", C(-1, -1e-17), R(E), "SAME", "COMPLEX", "POLAR",
     "0", 15, T),
    ("LD of -1 + 0i", "LOGARITHM", C(-1, 0), R(2.0, "NUMBER"), "RIGHT", "COMPLEX", "POLAR", "0", 15, T),
    ("LOG10 of an array", "LOGARITHM", R(1000.0), R(10.0), "RIGHT", "REAL", "NUMBER", "0", 3, T),
    ("2 choose 5", "BINOMIAL", I(2), I(5), "SAME", "INTEGER", "NUMBER", "0", -1, X),
    ("5 choose 2", "BINOMIAL", I(5), I(2), "SAME", "INTEGER", "NUMBER", "0", -1, X),
    ("0 of 7", "BINOMIAL", I(0), I(7), "SAME", "INTEGER", "NUMBER", "0", -1, X),
    ("a negative upper index", "BINOMIAL", I(2), I(-3), "SAME", "INTEGER", "NUMBER", "0", -1, X),
    ("two negative indices", "BINOMIAL", I(-3), I(-1), "SAME", "INTEGER", "NUMBER", "0", -1, X),
    ("a negative lower index", "BINOMIAL", I(-1), I(5), "SAME", "INTEGER", "NUMBER", "0", -1, X),
    ("a coefficient beyond the integers is real", "BINOMIAL", I(34), I(68), "SAME", "REAL", "NUMBER",
     "0", -1, T),
    ("an integral real stays real", "BINOMIAL", R(2.0), I(5), "SAME", "REAL", "NUMBER", "0", -1, X),
    ("halves", "BINOMIAL", R(0.5), R(0.5), "SAME", "REAL", "NUMBER", "0", -1, 1e-12),
    ("1 choose a half", "BINOMIAL", R(0.5), I(1), "SAME", "REAL", "NUMBER", "0", -1, 1e-12),
    ("a pole of the denominator is 0", "BINOMIAL", R(1.5), R(-0.5), "SAME", "REAL", "NUMBER", "0",
     -1, X),
    ("reals whose attributes go", "BINOMIAL", R(2.5, "CIRCULAR", "DEGREES"), R(4.5), "RIGHT", "REAL",
     "NUMBER", "0", -1, 1e-12),
    ("a non-integer over a negative integer", "BINOMIAL", R(0.5), I(-1), "SAME", 40, "", "", 0, X),
    ("a complex pole", "BINOMIAL", C(0.5, 0), C(-1, 0), "SAME", 36, "", "", 0, X),
    ("two complex operands give plain numbers", "BINOMIAL", C(2, 0, "POLAR", "DEGREES"), C(5, 0),
     "SAME", "COMPLEX", "NUMBER", "0", -1, 1e-12),
    ("a complex and an integer keep the left form", "BINOMIAL", C(2, 0, "POLAR", "DEGREES"), I(5),
     "SAME", "COMPLEX", "POLAR", "DEGREES", -1, 1e-12),
    ("an integer and a complex keep the left form", "BINOMIAL", I(2, "NUMBER", "DEGREES"), C(5, 0),
     "SAME", "COMPLEX", "NUMBER", "DEGREES", -1, 1e-12),
    ("a right scalar keeps the array's form", "BINOMIAL", C(1.5, 0.5, "POLAR", "DEGREES"), I(4),
     "RIGHT", "COMPLEX", "POLAR", "DEGREES", -1, 1e-12),
    ("a left scalar gives plain numbers", "BINOMIAL", I(2), C(5, 1, "POLAR", "DEGREES"), "LEFT",
     "COMPLEX", "NUMBER", "0", -1, 1e-12),
]

FUNCTIONS = {"POWER": power, "LOGARITHM": logarithm, "BINOMIAL": binomial}

def operand(e):
    return f"{{{e[0]}, {d(e[1])}, {d(e[2])}, {e[3]}, {e[4]}}}"

print("// Generated by power_table.py from mpmath at 50 digits; do not edit.")
print("// {name, opcode, left, right, scalar side, error code, kind, re, im, form, attributes,")
print("//  operations per element (-1: binom's or binomC's own), relative tolerance}")
print("const powerrow PowerRows[] = {")
for name, opcode, l, r, side, kind, form, attributes, flops, tolerance in ROWS:
    code = 0
    if isinstance(kind, int):
        re, im, code, kind, form, attributes = 0, 0, kind, "0", "0", "0"
    else:
        re, im = FUNCTIONS[opcode](l, r)
    print(f"    {{\"{name}\", op::{opcode}, {operand(l)}, {operand(r)}, {side}, {code}, {kind}, "
          f"{d(re)}, {d(im)}, {form}, {attributes}, {flops}, {tolerance!r}}},")
print("};")
