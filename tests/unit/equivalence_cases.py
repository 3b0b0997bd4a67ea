#!/usr/bin/env python3
"""Writes equivalence_cases.inc: the distances, degrees and operation counts of EQUIVALENT and
NOTEQUIVALENT for a table of pairs, worked out here with mpmath at 53 bits (each operation
rounded as a double would be, but with no exponent limits, so that the magnitudes of huge and
tiny components come out as a scaled computation gives them).

Each row gives the answers twice: with the left element as the first of the pair (operands of
one shape, or the scalar on the left) and with the right one first (the scalar on the right).

Run from this folder: python3 equivalence_cases.py > equivalence_cases.inc
"""
import math

import mpmath
from mpmath import mpf

mpmath.mp.prec = 53

INF = math.inf
NAN = math.nan

def A(c): return ("A", [c])
def I(v): return ("I", [v])
def R(v): return ("R", [v])
def C(re, im): return ("C", [re, im])
def Q(*v): return ("Q", list(v))
def O(*v): return ("O", list(v) + [0.0] * (8 - len(v)))

def signcount(v):
    for k, x in enumerate(v):
        if x < 0: return -1, 2 * k + 1
        if x != 0: return 1, 2 * k + 2
    return 0, 2 * len(v)

def complexsign(re, im):
    if re == 0 and im == 0: return 0, 2
    if re > 0: return 1, 3
    if re == 0 and im > 0: return 1, 3
    return -1, 3

def magnitude(v):
    order = [1, 0] + list(range(2, len(v)))
    s = mpf(0)
    for k in order:
        x = mpf(v[k])
        s = x * x if k == 1 else x * x + s
    return mpmath.sqrt(s)

def signed(e):
    """The signed magnitude of a complex, quaternion or octonion element and its count."""
    kind, v = e
    if kind == "C":
        s, n = complexsign(*v)
        return s * magnitude(v), 4 + n
    s, n = signcount(v)
    return s * magnitude(v), (8 if kind == "Q" else 16) + n

def isnan(x): return isinstance(x, float) and math.isnan(x)

def ruleR(x, y):
    # opposite infinities are apart; equal values, NaN with NaN, are at distance 0
    if isnan(x) and isnan(y): return mpf(0)
    if x == y: return mpf(0)
    return mpf(x) - mpf(y)

def ruleN(a, b, c, e):
    if (isnan(a) and isnan(c)) or (isnan(b) and isnan(e)):
        if isnan(a): return mpf(0) if isnan(b) else mpf(b) - mpf(e)
        return mpf(a) - mpf(c)
    return None

def ruleQ(re1, im1, re2, im2):
    if isnan(re1) and isnan(re2):
        return mpf(0) if (isnan(im1) and isnan(im2)) else mpf(im1) - mpf(im2)
    if isnan(im1) and isnan(im2): return mpf(re1) - mpf(re2)
    return None

def zero(v): return all(x == 0 for x in v)

def plain(e):
    """The real number an element meets an integer or a real through, when it is flat."""
    kind, v = e
    if kind == "I": return float(v[0]) if abs(v[0]) < 2**63 else None
    if kind == "R": return v[0]
    if kind == "C" and zero(v[1:]): return v[0]
    if kind in "QO" and zero(v[1:]): return v[0]
    return None

def distance(x, y):
    """d and its count for first x and second y, both numbers, not both integers."""
    kx, ky = x[0], y[0]
    if kx in "IR" and ky in "IR":
        if kx == "R" and ky == "R": return ruleR(x[1][0], y[1][0]), 0
        return mpf(x[1][0]) - mpf(y[1][0]), 0
    if kx in "IR" or ky in "IR":
        # one integer or real against a higher number: flat through its real part
        hyper = y if kx in "IR" else x
        simple = x if kx in "IR" else y
        if zero(hyper[1][1:]):
            a, b = (simple[1][0], hyper[1][0]) if kx in "IR" else (hyper[1][0], simple[1][0])
            if simple[0] == "R": return ruleR(a, b), 0
            return mpf(a) - mpf(b), 0
        m, n = signed(hyper)
        return (mpf(simple[1][0]) - m if kx in "IR" else m - mpf(simple[1][0])), n
    if kx == "C" and ky == "C":
        d = ruleN(x[1][0], x[1][1], y[1][0], y[1][1])
        if d is not None: return d, 0
    elif "C" in (kx, ky) and ({kx, ky} & {"Q", "O"}):
        other = y if kx == "C" else x
        if zero(other[1][2:]):
            d = ruleQ(x[1][0], x[1][1], y[1][0], y[1][1])
            if d is not None: return d, 0
    mx, nx = signed(x)
    my, ny = signed(y)
    return mx - my, nx + ny

def pair(x, y, t):
    """(EQUIVALENT, NOTEQUIVALENT, boolean?, flops) with x first."""
    if x[0] == "A" and y[0] == "A":
        return int(x[1][0] == y[1][0]), int(x[1][0] != y[1][0]), True, 0
    if x[0] == "I" and y[0] == "I":
        return int(x[1][0] == y[1][0]), int(x[1][0] != y[1][0]), True, 0
    d, n = distance(x, y)
    a = abs(d)
    near = (not mpmath.isnan(a)) and (a == 0 or a < t)
    equivalent = (mpf(1) - a) if near else mpf(0)
    notequivalent = a if near else mpf(1)
    return float(equivalent), float(notequivalent), False, n

def real(x):
    if isinstance(x, int): x = float(x)
    if math.isnan(x): return "nan"
    if math.isinf(x): return "inf" if x > 0 else "-inf"
    if x == 0: return "-0.0" if math.copysign(1, x) < 0 else "0.0"
    return x.hex()

def element(e):
    kind, v = e
    if kind == "A": return "A(%d)" % v[0]
    if kind == "I": return "I(%s)" % ("INT64_MIN" if v[0] == -2**63 else str(v[0]))
    if kind == "R": return "R(%s)" % real(v[0])
    if kind == "C": return "C(%s, %s)" % (real(v[0]), real(v[1]))
    return "%s({%s})" % (kind, ", ".join(real(x) for x in v))

CT = R(1e-15)
CASES = [
    (A(65), A(65), CT), (A(65), A(97), CT), (A(200), A(200), CT),
    (I(3), I(3), CT), (I(3), R(3.0), CT), (I(3), I(4), R(10.0)), (I(3), I(3), R(0.0)),
    (I(2**53 + 1), R(2.0**53), CT), (I(2**53 + 1), I(2**53), CT),
    (R(1.0), R(1 + 2.0**-52), CT), (R(1.0), R(1.000000000000002), CT),
    (R(NAN), R(NAN), CT), (R(NAN), R(NAN), R(0.0)), (R(NAN), R(1.0), CT), (I(5), R(NAN), CT),
    (R(INF), R(INF), CT), (R(-INF), R(-INF), CT), (R(INF), R(-INF), CT), (R(-INF), R(INF), CT),
    (I(7), R(INF), CT),
    (R(2.5), R(2.5), R(0.0)), (R(2.5), R(2.5), R(-1.0)), (R(2.5), R(2.6), R(-1.0)),
    (R(1.0), R(3.0), R(3.0)), (I(1), R(1.5), I(1)), (R(1.0), R(1.5), R(NAN)),
    # complex: flat through the real part, else the signed magnitude; two complex by rule N
    (I(5), C(3.0, 4.0), CT), (I(5), C(-3.0, 4.0), CT), (I(-5), C(0.0, -5.0), CT),
    (C(3.0, 0.0), I(3), CT), (C(3.0, -0.0), R(3.0), CT), (I(2**53 + 1), C(2.0**53, 0.0), CT),
    (C(3.0, 4.0), C(4.0, -3.0), CT), (C(3.0, 4.0), C(-4.0, 3.0), CT),
    (C(0.0, 0.0), C(0.0, 0.0), CT), (C(0.0, 0.0), C(1.0, 0.0), CT), (C(0.0, 0.0), I(0), CT),
    (I(1), C(0.0, NAN), CT),
    (R(NAN), C(NAN, 0.0), CT), (R(NAN), C(NAN, 1.0), CT),
    (R(INF), C(-INF, 0.0), CT), (C(-INF, 0.0), R(INF), CT), (C(INF, 0.0), C(INF, 0.0), CT),
    (C(NAN, 1.0), C(NAN, 1.0), CT), (C(NAN, 1.0), C(NAN, 2.0), CT),
    (C(NAN, NAN), C(NAN, 5.0), CT), (C(NAN, 5.0), C(NAN, NAN), CT),
    (C(NAN, NAN), C(5.0, NAN), CT), (C(5.0, NAN), C(NAN, NAN), CT),
    (C(NAN, 1.0), C(2.0, NAN), CT), (C(1.0, 0.0), C(4.0, 0.0), R(5.0)),
    # quaternions: flat, rule Q against a complex, else signed magnitudes
    (Q(1.0, 2.0, 2.0, 4.0), I(5), CT), (I(5), Q(1.0, 2.0, 2.0, 4.0), CT),
    (Q(-1.0, 2.0, 2.0, 4.0), I(-5), CT), (Q(3.0, -0.0, 0.0, 0.0), I(3), CT),
    (Q(0.0, 1.0, 0.0, 0.0), Q(0.0, -1.0, 0.0, 0.0), CT), (Q(0.0, 0.0, 0.0, 0.0), Q(0.0, 0.0, 0.0, 0.0), CT),
    (Q(1.0, NAN, 0.0, 0.0), I(1), CT), (Q(INF, 0.0, 0.0, 0.0), R(-INF), CT),
    (R(-INF), Q(INF, 0.0, 0.0, 0.0), CT), (Q(NAN, 0.0, 0.0, 0.0), R(NAN), CT),
    (Q(1.0, 2.0, 0.0, 0.0), C(1.0, 2.0), CT), (Q(0.0, 0.0, 3.0, 4.0), C(-3.0, 4.0), CT),
    (Q(NAN, 2.0, 0.0, 0.0), C(NAN, 2.0), CT), (Q(NAN, NAN, 0.0, 0.0), C(NAN, 5.0), CT),
    (C(1.0, NAN), Q(1.0, NAN, 0.0, 0.0), CT), (Q(NAN, 2.0, 1.0, 0.0), C(NAN, 2.0), CT),
    (Q(0.0, 3.0, 4.0, 0.0), I(1), R(5.0)),
    # octonions: flat, rule K against a complex, else signed magnitudes
    (O(3.0), I(3), CT), (O(3.0), C(3.0, 0.0), CT), (I(-1), O(0, 0, 0, 0, 0, 0, 0, -1.0), CT),
    (O(1.0, 2.0, 2.0), O(3.0), CT), (O(-1.0, 2.0, 2.0), O(3.0), CT), (O(), O(), CT),
    (O(1.0, 2.0, 2.0), Q(0.0, 0.0, 0.0, 3.0), CT), (O(1.0, NAN), R(1.0), CT),
    (O(NAN), R(NAN), CT), (R(-INF), O(INF), CT), (O(INF), R(-INF), CT),
    (O(NAN, 1.0), C(NAN, 1.0), CT), (O(NAN, NAN), C(NAN, NAN), CT), (O(0.0, 0.0, 1.0), C(1.0, 0.0), CT),
    # finite components whose squares overflow or underflow
    (C(1e200, 0.0), C(1e200, 0.0), CT), (C(1e150, 0.0), C(1e150, 0.0), CT),
    (Q(1e200, 0.0, 0.0, 0.0), Q(1e200, 0.0, 0.0, 0.0), CT), (O(1e200), O(1e200), CT),
    (C(1e-200, 1e-200), C(-1e-200, 1e-200), R(0.0)), (C(3 * 2.0**-1000, 4 * 2.0**-1000), R(5 * 2.0**-1000), R(0.0)),
]

print("// Written by equivalence_cases.py; do not edit.")
for l, r, t in CASES:
    tt = float(t[1][0])
    el, nl, boolean, fl = pair(l, r, tt)
    er, nr, _, fr = pair(r, l, tt)
    assert fl == fr
    print("{%s, %s, %s, %s, %s, %s, %s, %s, %d}," % (
        element(l), element(r), element(t), "true" if boolean else "false",
        real(el), real(nl), real(er), real(nr), fl))
