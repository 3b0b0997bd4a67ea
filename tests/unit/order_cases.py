#!/usr/bin/env python3
"""Writes order_cases.inc: the expected answers and operation counts of LESS, NOTGREATER,
NOTLESS and GREATER for a table of number pairs, worked out here with mpmath at 53 bits (each
operation rounded as a double would be, but with no exponent limits, so that the magnitudes of
huge and tiny components come out as a scaled computation gives them).

Run from this folder: python3 order_cases.py > order_cases.inc
"""
import math

import mpmath
from mpmath import mpf

mpmath.mp.prec = 53

INF = math.inf
NAN = math.nan
POLAR = 0x40

# An element: (kind, components, form). Kinds: I integer, R real, C complex, Q quaternion,
# O octonion.
def I(v): return ("I", [v], 0)
def R(v): return ("R", [v], 0)
def C(re, im, form=0): return ("C", [re, im], form)
def Q(*v): return ("Q", list(v), 0)
def O(*v): return ("O", list(v) + [0.0] * (8 - len(v)), 0)

def signcount(v):
    for k, x in enumerate(v):
        if x < 0: return -1.0, 2 * k + 1
        if x != 0: return 1.0, 2 * k + 2
    return 0.0, 2 * len(v)

def complexsign(re, im):
    if re == 0 and im == 0: return 0.0, 2
    if re > 0: return 1.0, 3
    if re == 0 and im > 0: return 1.0, 3
    return -1.0, 3

def magnitude(v):
    # second component first, then the first, then the rest
    order = [1, 0] + list(range(2, len(v)))
    s = mpf(0)
    for k in order:
        x = mpf(v[k])
        s = x * x + s if k != 1 else x * x
    return mpmath.sqrt(s)

def key(e):
    """The ordering key and what computing it counts."""
    kind, v, _ = e
    if kind == "I": return mpf(v[0]), 0
    if kind == "R": return mpf(v[0]), 0
    if kind == "C":
        s, n = complexsign(*v)
        return s * magnitude(v), 4 + n
    s, n = signcount(v)
    return s * magnitude(v), (8 if kind == "Q" else 16) + n

def lessown(l, r, scalarright):
    """LESS's own count for the pair, beyond the keys."""
    kl, kr = l[0], r[0]
    hyper = "QO"
    if kl in hyper or kr in hyper:
        return 5 if (kl in "CQO" and kr in "CQO") else 4
    if kl == "C" and kr == "C":
        if scalarright:
            pl = 1 if l[2] == POLAR else 2
        else:
            pl = 2 if l[2] == POLAR else 3
        return pl + (1 if r[2] == POLAR else 2)
    if kl == "C":
        p = 3 if l[2] == POLAR else 4
        return p if (kr == "R" or scalarright) else p + 3
    if kr == "C":
        return 3 if r[2] == POLAR else 4
    return 0 if (kl == "I" and kr == "I") else 3

def answers(l, r, t):
    if l[0] == "I" and r[0] == "I":
        a, b = l[1][0], r[1][0]
        return int(a < b), int(a <= b), int(a >= b), int(a > b), 0
    kl, nl = key(l)
    kr, nr = key(r)
    d = kl - kr
    dd = float(d) if not mpmath.isnan(d) else NAN
    less = dd < 0 and t < -dd
    notgreater = dd <= 0 or dd <= t
    notless = 0 <= dd or -dd <= t
    greater = 0 < dd and t < dd
    return int(less), int(notgreater), int(notless), int(greater), nl + nr

def real(x):
    if math.isnan(x): return "nan"
    if math.isinf(x): return "inf" if x > 0 else "-inf"
    if x == 0: return "-0.0" if math.copysign(1, x) < 0 else "0.0"
    return float(x).hex()

def integer(v):
    return "INT64_MIN" if v == -2**63 else str(v)

def element(e):
    kind, v, form = e
    if kind == "I": return "I(%s)" % integer(v[0])
    if kind == "R": return "R(%s)" % real(v[0])
    if kind == "C": return "C(%s, %s%s)" % (real(v[0]), real(v[1]), ", POLAR" if form else "")
    return "%s({%s})" % (kind, ", ".join(real(x) for x in v))

CT = R(1e-15)
CASES = [
    # integers exact in 64 bits, against a real through the nearest double
    (I(2**53 + 1), I(2**53), CT),
    (I(2**53), I(2**53 + 1), CT),
    (I(2**53 + 1), R(2.0**53), CT),
    (R(2.0**53), I(2**53 + 1), CT),
    (I(-2**63), I(-2**63 + 1), CT),
    (I(-2**63), I(-2**63), CT),
    (I(-2**63), R(-2.0**63), CT),
    (I(2**63 - 1), I(2**63 - 2), CT),
    (I(3), I(3), CT),
    # the tolerance is absolute and strict for LESS
    (R(1.0), R(1.0000000000000004), CT),
    (R(1.0000000000000004), R(1.0), CT),
    (R(1.0), R(1.000000000000001), CT),
    (R(1.000000000000001), R(1.0), CT),
    (I(1), R(1.0000000000000004), CT),
    (R(1e-16), R(5e-16), CT),
    (R(5e-16), R(1e-16), CT),
    (R(1e20), R(1.00000000000001e20), CT),
    # #CT zero, negative, NaN, an integer, infinite
    (R(1.0), R(1.0000000000000004), R(0.0)),
    (R(1.0000000000000004), R(1.0), R(-1.0)),
    (R(1.0), R(2.0), R(NAN)),
    (R(2.0), R(1.0), R(NAN)),
    (I(1), I(2), R(NAN)),
    (R(1.0), R(1.5), I(1)),
    (R(1.0), R(2.5), I(1)),
    (R(2.5), R(1.0), I(1)),
    (R(1.0), R(5.0), R(INF)),
    (R(5.0), R(1.0), R(INF)),
    (R(-0.0), R(0.0), R(0.0)),
    # infinities and NaN
    (R(INF), R(INF), CT),
    (R(-INF), R(-INF), CT),
    (R(-INF), R(INF), CT),
    (R(INF), R(-INF), CT),
    (I(5), R(INF), CT),
    (R(INF), I(5), CT),
    (R(NAN), R(1.0), CT),
    (I(1), R(NAN), CT),
    (R(NAN), R(NAN), R(INF)),
    # complex keys: the sign times the modulus, from the stored pair whatever the form
    (C(3.0, 4.0), I(5), CT),
    (C(3.0, 4.0), I(6), CT),
    (I(6), C(3.0, 4.0), CT),
    (C(3.0, -4.0), R(5.0), CT),
    (C(-3.0, 4.0), I(0), CT),
    (C(0.0, -4.0), I(-4), CT),
    (C(0.0, -4.0), R(-3.0), CT),
    (C(-0.0, -0.0), I(0), CT),
    (C(0.0, -1.0), I(-2), CT),
    (C(0.0, -1.0), I(0), CT),
    (C(2.0, 3.141592653589793, POLAR), R(3.72), CT),
    (C(2.0, 3.141592653589793, POLAR), R(3.73), CT),
    (R(3.72), C(2.0, 3.141592653589793, POLAR), CT),
    (C(3.0, 4.0, POLAR), C(4.0, 3.0), CT),
    (C(3.0, 4.0), C(4.0, 3.0, POLAR), CT),
    (C(1.0, 1.0), C(-1.0, 1.0), CT),
    (C(NAN, 0.0), I(0), CT),
    (C(5.0, NAN), C(5.0, NAN), CT),
    # quaternion and octonion keys, their sign scans counted
    (Q(0.0, -1.0, 2.0, 2.0), I(-3), CT),
    (Q(0.0, -1.0, 2.0, 2.0), R(-2.5), CT),
    (Q(0.0, 0.0, 0.0, 0.0), I(0), CT),
    (Q(1.0, 2.0, 3.0, 4.0), R(5.477), CT),
    (Q(0.0, 1.0, 0.0, 0.0), R(1.0), CT),
    (Q(NAN, 0.0, 0.0, 0.0), I(1), CT),
    (C(0.0, 0.0), Q(0.0, 0.0, 0.0, -2.0), CT),
    (Q(0.0, 3.0, 4.0, 0.0), C(3.0, 4.0), CT),
    (Q(0.0, 3.0, 4.0, 0.0), Q(5.0, 0.0, 0.0, 0.0), CT),
    (O(0, 0, 0, 0, 0, 0, 0, -2.0), I(-2), CT),
    (O(0, 0, 0, 0, 0, 0, 0, -2.0), R(-1.5), CT),
    (O(), I(0), CT),
    (O(1.0, 2.0, 2.0), Q(0.0, 0.0, 0.0, 3.0), CT),
    (C(0.0, 3.0), O(0.0, 0.0, 3.0), CT),
    (O(3.0), O(0.0, -3.0), CT),
    # finite components whose squares overflow or underflow
    (C(1e200, 0.0), C(2e200, 0.0), CT),
    (C(2e200, 0.0), C(1e200, 0.0), CT),
    (C(1e200, 0.0), R(1e300), CT),
    (C(1e200, 0.0), R(INF), CT),
    (C(1e-200, 0.0), I(0), R(0.0)),
    (C(0.0, -1e-200), I(0), R(0.0)),
    (C(3 * 2.0**-1000, 4 * 2.0**-1000), R(5 * 2.0**-1000), R(0.0)),
    (Q(1e200, 0.0, 0.0, 0.0), R(1e300), CT),
    (Q(0.0, 0.0, 1e-170, 1e-170), R(1.4e-170), R(0.0)),
    (O(-1e300, 0, 0, 0, 0, 0, 0, 1e300), R(-1e300), CT),
    (O(0, 0, 0, 0, 0, 0, 0, 1e-200), I(0), R(0.0)),
]

print("// Written by order_cases.py; do not edit.")
for l, r, t in CASES:
    tt = float(t[1][0])
    less, notgreater, notless, greater, keys = answers(l, r, tt)
    print("{%s, %s, %s, %d, %d, %d, %d, %d, %d, %d}," % (
        element(l), element(r), element(t), less, notgreater, notless, greater,
        keys + lessown(l, r, False), keys + lessown(l, r, True), keys))
