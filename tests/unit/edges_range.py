#!/usr/bin/env python3
"""Writes edges_range.inc for range_test.cpp: one table for each edge, with the bound in
ulps of the result's modulus each row must meet and the floating-point operations it counts per
element.

- GammaEdges: FACTORIAL of complex numbers whose real part is far from the origin, where the
  gamma function is 0 or infinite in each part, or finite (mpmath at 60 digits, the value's
  phase found at more digits where the modulus is far out of range).
- BinomialEdges: BINOMIAL within 8 ulps (mpmath): with a complex operand, ordinary and where the
  factorials leave the range of doubles, on both sides of the switches between the logarithms of
  the three factorials and the quotient of two Stirling series, right and reflected far left of the
  origin; reals reflected far left for lower indices small and large; whole numbers on the axis
  exact; a pole, and NaN.
- ResidueExact: RESIDUE of reals whose formula L - R floor(L / R) is exact (kept) and not exact
  (the exact remainder of the two doubles), from exact rationals; a NaN or infinite operand
  gives NaN.
- ComplexResidueExact: RESIDUE with a complex operand, the Gaussian residue of the operands
  exact in each part (exact rationals) for every finite quotient, past 2^53 too, and the worked
  values of the complex residue with their counts.
- NegativeBases: POWER of negative reals to odd multiples of 1/2, imaginary results from the real
  power, and to other fractions, the real power with the angle (mpmath); a NaN exponent and
  infinite bases.
- HyperEdges: LN and EXP of complex numbers, quaternions and octonions far out (a tiny vector part
  beside a negative real one, results that overflow in some parts), each part within its bound of
  its own size (mpmath).
- FarOutEdges: complex BINOMIAL with k and n - k both beyond 1e14, where the parts are not known from the
  operands' doubles: the modulus where it is, and never a NaN.
- PartwiseEdges: BINOMIAL of a whole lower index over a tiny upper one, complex BINOMIAL far out
  beside the real axis and swept over the plane by region, of a huge lower index over a far smaller
  upper one, of two tiny indices and of ordinary ones with a part far below the other, with a part below
  the normal range, far out on both sides where both parts are known from the operands, and POWER of negative reals to fractions near whole and half
  numbers, each part within its bound of its own size (mpmath); complex powers that overflow at a
  whole number of quarter turns, exact; complex BINOMIAL whose coefficient is real; complex BINOMIAL
  with an operand part beyond 1e305, infinite at a known angle, 0, or at a pole, n - k beyond the
  largest double too.

    /usr/bin/python3 tests/unit/edges_range.py > tests/unit/edges_range.inc
"""
from fractions import Fraction
import math
import mpmath as mp

from tablevalues import literal as d, negligible

mp.mp.dps = 60


def I(v): return ("INTEGER", v, 0.0)
def R(v): return ("REAL", v, 0.0)
def C(a, b): return ("COMPLEX", a, b)


def value(z):
    """A complex mpmath value as the doubles of its parts, an overflowed part infinite."""
    z = mp.mpc(z)
    def part(x):
        if mp.isnan(x) or mp.isinf(x): return float(x)
        return float(x) if abs(x) < mp.mpf(2) ** 1024 else (math.inf if x > 0 else -math.inf)
    return part(z.real), part(z.imag)


def gamma(z):
    """z! for a complex z; far out from log-gamma, whose phase needs the extra digits."""
    if mp.isnan(z.real): return mp.mpc(mp.nan, mp.nan)
    with mp.workdps(60 + int(mp.log10(abs(z) + 10)) + 20):
        lg = mp.loggamma(mp.mpc(z) + 1)
        return mp.exp(lg)


def binomial(l, r):
    if math.isnan(l[1]) or math.isnan(r[1]): return mp.mpc(mp.nan, mp.nan)
    # Digits enough to keep the logarithms of the factorials of the largest operand to 60 digits.
    size = max(abs(complex(l[1], l[2])), abs(complex(r[1], r[2])), 10.0)
    with mp.workdps(80 + 2 * int(math.log10(size))):
        return mp.binomial(mp.mpc(r[1], r[2]), mp.mpc(l[1], l[2]))


def halfpower(l, r):
    x, y = mp.mpf(l[1]), mp.mpf(r[1])
    if mp.isinf(x): return mp.mpc(0, (mp.inf if y > 0 else 0) * (1 if math.floor(y) % 2 == 0 else -1))
    return mp.mpc(0, mp.power(-x, y) * (1 if math.floor(y) % 2 == 0 else -1))


# (name, operand, bound, flops)
GAMMA = [
    ("far left: 0", C(-9e7, 1.0), 0, 2),
    ("far left beyond 2^31: 0", C(-3e9, 1.0), 0, 2),
    ("far right: infinite parts", C(1e9, 1.0), 0, 2),
    ("far right below the axis", C(1e9, -1.0), 0, 2),
    ("very far left: 0", C(-1e200, 1.0), 0, 2),
    ("very far right: infinite parts", C(1e200, 1.0), 0, 2),
    ("at the largest double, left: 0", C(-1.7976931348623157e308, 1.0), 0, 2),
    ("at the largest double, right", C(1.7976931348623157e308, 1.0), 0, 2),
    ("just in range", C(170.5, 0.25), 2048, 2),
    ("ordinary", C(1.0, 1.0), 16, 2),
    ("ordinary on the left", C(-2.5, 1.0), 16, 2),
    ("a NaN real part", C(math.nan, 1.0), 0, 2),
    # Far up the imaginary axis, where y ln |y| overflows: 0 whatever the angle.
    ("up the axis at 1e305: 0", C(0.0, 1e305), 0, 2),
    ("up the axis at 1e306: 0", C(0.0, 1e306), 0, 2),
    ("at the largest imaginary part: 0", C(1.0, 1.7976931348623157e308), 0, 2),
    ("far left and far down: 0", C(-1e300, -1e308), 0, 2),
    ("left of the axis, far up: 0", C(-1e200, 1e250), 0, 2),
    ("left of the axis at 40i40", C(-40.0, 40.0), 2048, 2),
    ("left of the axis at -300+250i: 0", C(-300.0, 250.0), 0, 2),
]

# (name, left, right, bound, flops): within 8 ulps wherever the coefficient is finite; 2 operations
# for each of the three factorials off the real axis.
BINOMIAL = [
    ("a whole lower index, |n| = 100", I(3), C(100.0, 1.0), 8, 4),
    ("a half beside 171.5", R(0.5), C(171.5, 0.1), 8, 4),
    ("a whole lower index far left", I(3), C(-109.5, 1.0), 8, 4),
    ("on the axis far left", C(0.5, 0.0), C(-1000000.25, 0.0), 8, 0),
    ("a complex lower index far right", C(2.5, 0.5), C(5000.0, 3.0), 8, 6),
    ("a complex lower index far left", C(2.5, 0.5), C(-5000.25, 3.0), 8, 6),
    ("just below the switch", C(1.5, 0.5), C(31.0, 1.0), 8, 6),
    ("just above the switch", C(1.5, 0.5), C(31.6, 1.0), 8, 6),
    ("just right of the switch on the left", C(2.5, 0.5), C(-31.0, 1.0), 8, 6),
    ("just left of the switch on the left", C(2.5, 0.5), C(-32.0, 1.0), 8, 6),
    ("gamma far left, a whole lower index", I(3), C(-1e9, 0.5), 8, 4),
    ("an upper index of 1e6", C(0.5, 0.25), C(1e6, 2.0), 8, 6),
    ("ordinary", C(1.0, 1.0), C(2.0, 0.0), 8, 4),
    ("ordinary with a real left", R(2.5), C(7.25, 0.5), 8, 4),
    ("ordinary: a complex lower index over a real", C(2.5, 0.5), R(25.7225), 8, 4),
    ("ordinary: a real lower index over a complex one", R(2.5), C(25.4275, 0.5), 8, 4),
    ("ordinary, both sides negative", C(-6.011913045791273, 0.6757484868097707),
     C(30.74284750691841, -0.7773545140295512), 8, 6),
    ("a lower index reflected far left", C(-25.5, 1.0), C(3.0, 1.0), 8, 4),
    ("a large imaginary part", C(2.5, 0.5), C(10.0, 150.0), 8, 6),
    ("a large coefficient", C(50.0, 0.5), C(120.0, 1.0), 8, 6),
    ("on the axis, whole numbers exact", C(2.0, 0.0), C(5.0, 0.0), 0, 0),
    ("the real reflection, 9.5 over -65277.25", R(9.5), R(-65277.25), 8, 0),
    ("the real reflection, 38.59 over -3207.25", R(38.59), R(-3207.25), 8, 0),
    ("the real reflection, 0.5 over -3207.25", R(0.5), R(-3207.25), 8, 0),
    ("the real reflection, 100.25 over -3207.25", R(100.25), R(-3207.25), 8, 0),
    ("the real reflection, 38.59 over -250.5", R(38.59), R(-250.5), 8, 0),
    ("the real reflection, 1000.75 over -250.5", R(1000.75), R(-250.5), 8, 0),
    ("the real reflection, 38.59 over -1000000.25", R(38.59), R(-1000000.25), 8, 0),
    ("the real reflection beyond the largest double", R(100.25), R(-65277.25), 0, 0),
    ("a NaN upper index", R(2.5), C(math.nan, 1.0), 0, 4),
    ("a NaN lower index, b - a on the axis", C(math.nan, 1.0), C(50.5, 1.0), 0, 4),
    # The factor e^-k of a large n: b - a within 2^-106 of b.
    ("0.5 over 1e50", R(0.5), R(1e50), 8, 0),
    ("2.5 over 3e100", R(2.5), R(3e100), 8, 0),
    ("0.5 over 1e20", R(0.5), R(1e20), 8, 0),
    ("2.5 over 3e19", R(2.5), R(3e19), 8, 0),
    ("0.5 over 1e25", R(0.5), R(1e25), 8, 0),
    ("2 over 1e50+i", I(2), C(1e50, 1.0), 8, 4),
    ("0.5 over 1e300 on the complex axis", C(0.5, 0.0), C(1e300, 0.0), 8, 0),
    # Far from the real axis.
    ("2 over 1e9+1e9i", I(2), C(1e9, 1e9), 8, 4),
    ("2 over 1e50i", I(2), C(0.0, 1e50), 8, 4),
    ("0.5 over 1e300i", R(0.5), C(0.0, 1e300), 8, 4),
    ("2 over 1e200i: an infinite real part", I(2), C(0.0, 1e200), 0, 4),
    ("0.5 over 1e306i", R(0.5), C(0.0, 1e306), 8, 4),
    ("a huge complex lower index, 1e40+i over 1e5", C(1e40, 1.0), R(1e5), 8, 4),
    ("a huge complex lower index, 1e40+i over 2.5", C(1e40, 1.0), R(2.5), 8, 4),
    # The formula's three factorials where b - a rounds.
    ("19.09 over -17.9", R(19.09), R(-17.9), 8, 0),
    ("19.8 over 154.17", R(19.8), R(154.17), 8, 0),
]

def decades():
    """The rows of large indices: real k over n = 10^j; the |Im n| decades under real, whole and
    complex k; real ones with negative upper indices of ordinary size."""
    rows = []
    for k in (0.5, 2.5, 7.25, 40.5):
        for j in list(range(15, 301, 15)) + [19, 20, 25, 33, 34, 50]:
            rows.append((f"{k} over 1e{j}", R(k), R(float(f"1e{j}")), 8, 0))
    for k, flops in ((R(0.5), 4), (I(2), 4), (I(3), 4), (C(2.5, 0.5), 6), (R(40.25), 4)):
        for j in (4, 5, 6, 8, 10, 12, 16, 20, 32, 50, 100, 150, 200, 250, 300):
            y = float(f"1e{j}")
            rows.append((f"{k[1]}{'%+gi' % k[2] if k[0] == 'COMPLEX' else ''} over 1e{j}i", k, C(0.0, y), 8, flops))
            # 2 over y(1 + i) has the real part -y / 2 beside an imaginary one of y^2: past the
            # largest double the real part alone is finite, and 600 orders of magnitude below it.
            if k != I(2) or j <= 150:
                rows.append((f"{k[1]}{'%+gi' % k[2] if k[0] == 'COMPLEX' else ''} over 1e{j}+1e{j}i", k, C(y, y), 8, flops))
    import random
    rng = random.Random(91)
    for _ in range(40):
        n, k = round(rng.uniform(-100, 0), 2), round(rng.uniform(0, 40), 2)
        if n != int(n): rows.append((f"{k} over {n}", R(k), R(n), 8, 0))
    return rows


BINOMIAL += decades()

# (name, left, right, bound): bound 0, the exact remainder or its nearest double.
RESIDUE = [
    ("exact: 0.3 by 0.1 is kept", 0.3, 0.1),
    ("exact: 10 by 3", 10.0, 3.0),
    ("exact: 7.5 by 2", 7.5, 2.0),
    ("exact: a negative dividend", -7.5, 2.0),
    ("not exact: 2246014707944.8257 by 0.3", 2246014707944.8257, 0.3),
    ("not exact: 874979467948795.8 by -0.1", 874979467948795.8, -0.1),
    ("not exact: 10 by 3.3", 10.0, 3.3),
    ("not exact: a negative divisor", 10.0, -3.3),
    ("not exact: a negative dividend", -1e15 - 0.3, 0.7),
    ("just below 2^53", 2.0 ** 53 - 1, 0.3),
    ("just above 2^53", 2.0 ** 53 + 2, 0.3),
    ("a quotient that rounds up to a whole number", 0.9999999999999999, 1.0 / 3),
    ("a NaN dividend", math.nan, 3.3),
    ("a NaN divisor", 10.0, math.nan),
    ("an infinite dividend", math.inf, 3.3),
    ("an infinite divisor", 10.0, math.inf),
]

# (name, left, right, flops[, bound]): the Gaussian residue, exact in each part (bound 0).
CRESIDUE = [
    ("past 2^53: 1e40+3i by 7+i", C(1e40, 3.0), C(7.0, 1.0), 24),
    ("far past 2^53: 1e300+1e300i by 1e10+i", C(1e300, 1e300), C(1e10, 1.0), 24),
    ("the quotient overflows", C(1.7976931348623157e308, 1.0), C(1e-300, 1e-300), 31),
    ("a real divisor past 2^53", C(1e30, -1e25), R(7.0), 11),
    ("a real dividend past 2^53", R(1e20), C(3.0, 2.0), 20),
    ("just below 2^52", C(2.0 ** 52 - 1, 0.5), C(0.3, 0.1), 24),
    ("just above 2^52", C(2.0 ** 52 + 2, 0.5), C(0.1, 0.03), 24),
    ("just below 8", C(7.9, 0.25), C(1.0, 0.0), 20),
    ("at 8", C(8.0, 0.25), C(1.0, 0.0), 13),
    ("the worked value 3+4i by 2", C(3.0, 4.0), C(2.0, 0.0), 14),
    ("the worked value 5+3i by 2, a tie", C(5.0, 3.0), R(2.0), 18),
    ("the worked value 7 by 2+i", I(7), C(2.0, 1.0), 27),
    ("the worked value -2+7i by 3-i", C(-2.0, 7.0), C(3.0, -1.0), 31),
    ("a quotient below 8", C(10.0, 1.0), C(3.3, 0.7), 31),
    ("a quotient of 8 or more", C(100.0, 1.0), C(3.3, 0.7), 24),
    ("a quotient a hair below 3, the product cancelling", C(0.3, 0.1), C(0.1, 0.0), 0),
    ("a divisor of full significands", C(5.5, -2.25), C(1234567.8e-6, 345678.9e-6), 0),
    ("the dividend one divisor off", C(1.1, 0.7), C(1.1, 0.7 - 2.0 ** -40), 0),
    ("1e84+i by 0.1+3i", C(1e84, 1.0), C(0.1, 3.0), 0),
    ("1e100+i by 7+0.3i", C(1e100, 1.0), C(7.0, 0.3), 0),
    ("1e16+i by 0.1+3i, a floor of the rounded quotient a divisor off", C(1e16, 1.0), C(0.1, 3.0), 0),
]
# 10^k + i over 0.1+3i and 7+0.3i for k = 13 to 120: quotients from 1e13 past 2^52 and 1e40.
CRESIDUE += [(f"1e{k}+i by {r[1]}{r[2]:+}i", C(float(f"1e{k}"), 1.0), r, 0)
             for k in range(13, 121) for r in (C(0.1, 3.0), C(7.0, 0.3))]
# An exact quotient on the boundary of the floor's region: 2.25+0.75i, the fractions summing to 1.
CRESIDUE += [("a quotient whose fractions sum to 1 exactly", C(7.5, 7.5), C(4.0, 2.0), 0)]
# Operands of ordinary size whose quotient's plain formula is not taken as it stands: a zero
# dividend, and a divisor beyond 2^500 beside a small dividend.
CRESIDUE += [("a zero dividend", C(0.0, 0.0), C(3.0, 1.0), 16), ("0.5+i by 1e160+1e159i", C(0.5, 1.0), C(1e160, 1e159), 0)]


def randomresidues():
    """Dividends of random size from 1e13 to 1e300 and angle over divisors of ordinary size."""
    import random
    rng = random.Random(83)
    rows = []
    for i in range(60):
        size = 10 ** rng.uniform(13, 300)
        angle = rng.uniform(-math.pi, math.pi)
        l = C(size * math.cos(angle), size * math.sin(angle))
        r = C(rng.uniform(-10, 10), rng.uniform(-10, 10))
        rows.append((f"random pair {i}: |L| = {size:.3g}", l, r, 0))
    return rows


CRESIDUE += randomresidues()

# (name, left, right): infinite and NaN operands and a zero divisor keep the formula's IEEE values
# (formula below), with its counts.
CRESIDUEIEEE = [
    ("a NaN dividend", C(math.nan, 1.0), C(3.0, 1.0)),
    ("an infinite dividend", C(math.inf, 1.0), C(3.0, 1.0)),
    ("an infinite divisor", C(5.0, 1.0), C(math.inf, 1.0)),
    ("a NaN divisor", C(5.0, 1.0), C(3.0, math.nan)),
    ("a zero divisor", C(5.0, 1.0), C(0.0, 0.0)),
    ("a NaN imaginary part of the dividend", C(5.0, math.nan), C(3.0, 1.0)),
]

# (name, left, right)
HALF = [
    ("-1e10 to 1.5", R(-10000000000.0), R(1.5)),
    ("-1e300 to -0.5", R(-1e300), R(-0.5)),
    ("-1e300 to 1.5: infinite", R(-1e300), R(1.5)),
    ("-4 to 2.5", R(-4.0), R(2.5)),
    ("-4 to -1.5", R(-4.0), R(-1.5)),
    ("an integer base to 3.5", I(-3), R(3.5)),
    ("a tiny base to -2.5: infinite", R(-1e-200), R(-2.5)),
    ("-2 to 0.5 stays the square root", R(-2.0), R(0.5)),
    ("-1e300 to 0.5", R(-1e300), R(0.5)),
    ("-infinity to 1.5", R(-math.inf), R(1.5)),
    ("-infinity to -0.5", R(-math.inf), R(-0.5)),
]
# Other fractions: the real power of |x| with the angle y pi, within 8 ulps (mpmath).
FRACTION = [
    ("-4.7778025e71 to -4.28131", R(-4.7778025e+71), R(-4.28131)),
    ("-1e300 to 0.75", R(-1e300), R(0.75)),
    ("-3.7 to 2.2", R(-3.7), R(2.2)),
    ("-1e-300 to -0.9", R(-1e-300), R(-0.9)),
    ("-2 to 1e10+0.3", R(-2.0), R(10000000000.3)),
    ("-0.999 to 123456.789", R(-0.999), R(123456.789)),
    ("an integer base, -7 to 3.1", I(-7), R(3.1)),
]
# Not a fraction: NaN for a NaN exponent.
NANPOWER = ("-4 to a NaN exponent", R(-4.0), R(math.nan))


def label(z): return f"{z[1]:g}" + (f"{z[2]:+g}i" if z[0] == "COMPLEX" else "")


def flopsoff(k, n):
    """What complex BINOMIAL counts: 2 for each of k, n and n - k off the real axis; 0 for two reals."""
    if k[0] != "COMPLEX" and n[0] != "COMPLEX": return 0
    return 2 * ((k[2] != 0) + (n[2] != 0) + (n[2] - k[2] != 0))


# (name, left, right, bound in ulps of each part's own size, flops): each part against its own truth.
# A whole lower index over a tiny upper one, where the factorials' quotient cancels.
PARTWISE = [(f"{k:g} over {n:g}", "BINOMIAL", I(k) if k < 2 ** 63 else R(k), R(n), 8, 0) for k, n in (
    (1, 5e-324), (1, -5e-324), (2, 5e-324), (50, 1e-40), (300, 1e-300), (1e300, -1e-300), (50, 1e-30),
    (50, 1e-25), (50, -1e-20), (7, 3e-17), (7, 1e-17), (3, 9.99e-9), (3, -9.99e-9), (3, 1.001e-8),
    (65, 2e-9), (66, -2e-9), (1e6, 3e-9), (2 ** 53, 1e-12), (1e300, 5e-9))]
# A negative base to a fraction near a whole or half number: the small part too.
PARTWISE += [(f"{x:g} to {y!r}", "POWER", R(x), R(y), 8, 9) for x, y in (
    (-8.0, 1.0000000000000002), (-8.0, 0.9999999999999999), (-1e300, 0.49999999999999994),
    (-1e300, 0.5000000000000001), (-8.0, 1.4998), (-8.0, 1.5002), (-2.0, 2.9999999999999996),
    (-0.5, -1.0000000000000002), (-3.0, 7.5e-16), (-3.0, -1.0000001), (-1.5, 1000.2500001))]


# Complex BINOMIAL far out, each part against its own truth: just off the positive real axis,
# where |n|^2 passes the largest double, and near the negative one, where the reflection gives a
# small part.
PARTWISE += [(f"{k:g} over {n!r}+{y:g}i", "BINOMIAL", R(k), C(n, y), 8, 4) for k, n, y in (
    (0.5, 1e200, 1.0), (0.5, 1e154, 1.0), (0.5, 1.2345e155, 1.0), (0.25, 1.2345e160, 1.0), (1.5, 1e165, 1.0),
    (0.5, 1.7976931348623157e308, 1.0), (1.5, 1e300, 1.0), (0.5, -1.2345e24, 1.0), (2.5, -1e50, 1.0),
    (0.5, -12345.0, 1.0), (0.5, -1e15, 1.0), (1.5, -1e100, 1.0), (0.25, -1.5e300, 1.0))]
# So far out beside the real axis that the coefficient's angle, about k Im n / Re n, lies below the
# normal range, or beyond it.
PARTWISE += [(f"{k:g} over {n!r}{y:+g}i, an angle below the normal range", "BINOMIAL", R(k), C(n, y), 8, 4)
             for k, n, y in ((0.5, 1e308, 0.001), (0.5, -1e308, -0.001), (1.5, 1.7976931348623157e308, -1e-5),
                             (0.5, -1.7976931348623157e308, 3.0), (1e-5, 1e300, 1e-10), (0.25, 1e200, 1e-10),
                             (0.3, -3e250, 1e-14), (0.5, 1e308, 2e-15))]
# A tiny lower index beside a whole upper one far left: b - a + 1 keeps the digits of a that 1 - a
# rounded in two doubles, on which the reflector's sine depends.
PARTWISE += [(f"{k:g} over {n!r}{y:+g}i, a tiny lower index far left", "BINOMIAL", R(k), C(n, y), 8, 4)
             for k, n, y in ((2.5e-7, -3e250, 1e-14), (1e-12, -1e16, 0.5), (1e-12, -1.7976931348623157e308, 1e-10),
                             (3.7e-11, -1e308, 3.0), (1e-8, -1e20, -0.25), (1.234e-5, -1.2345e154, 0.001),
                             (0.0033, -1e100, -1e-12), (0.49, -2 ** 53, 1.0))]
# Beside an upper index with a fraction, where the reflectors of b + 1 and b - a + 1 differ by a
# part of the size of a.
PARTWISE += [(f"{k:g} over {n!r}{y:+g}i, a tiny lower index beside a fraction", "BINOMIAL", R(k), C(n, y), 8, 4)
             for k, n, y in ((1e-12, -1500455052766399.2, 1.0), (1e-12, -100042.21165755826, -1e-12),
                             (2.5e-9, -30006650.75, 1e-14), (1.234e-5, -12345.678, 0.5), (1e-4, -10000000000.3, -0.25),
                             (3.7e-11, -10000.5, 0.001), (0.1, -123456.789, 1e-6))]
# Lower indices from about 0.37 to 1/2 beside whole upper ones near the negative axis: the coefficient's
# angle lies near a quarter turn, and its real part is the small one.
PARTWISE += [(f"{k:g} over {n!r}{y:+g}i, near a quarter turn", "BINOMIAL", R(k), C(n, y), 8, 4)
             for k in (0.37, 0.4, 0.45, 0.49, 0.499, 0.5)
             for n, y in ((-1.2345e24, 1.0), (-1e50, 1.0), (-12345.0, 1.0), (-1e15, 0.5), (-1.5e300, 10.0),
                          (-1e8, -1e-3), (-2.0 ** 53, 3.0))]
# The same beside upper indices with a fraction, where the two sines' ratio itself has a part far below
# the other: e^(-2 pi Im n) of the other far from the axis, or that of a lower index near 1/2.
PARTWISE += [(f"{k:g} over {n!r}{y:+g}i, near a quarter turn beside a fraction", "BINOMIAL", R(k), C(n, y), 8, 4)
             for k in (0.37, 0.45, 0.49, 0.5, 0.501, 1.5, 2.49)
             for n, y in ((-100000000.25, 10.0), (-1000000000000000.2, 10.0), (-1000.25, 10.0), (-100.75, 1.0),
                          (-10000000000.75, -1.0), (-12345.5, 0.5), (-1.5e300, 1.0), (-1e15 - 0.75, 1e-3))]
# Tiny complex lower indices far left: the coefficient is near 1, its imaginary part small.
PARTWISE += [(f"{k[1]:g}{k[2]:+g}i over {n!r}{y:+g}i, a tiny complex lower index far left", "BINOMIAL", k, C(n, y), 8, 6)
             for k in (C(1e-12, 1e-12), C(-1e-10, 1e-10), C(2.5e-7, 1e-14), C(0.001, 0.001), C(1e-5, 1e-3), C(0.0, 1e-10))
             for n, y in ((-12345.678, 0.5), (-100000000.25, 10.0), (-1e16, 0.5), (-1.2345e24, 1.0),
                          (-1.7976931348623157e308, 3.0), (-1e20, -0.25))]
# A small part that is itself a difference of the sines' terms far left, and lower indices whose
# imaginary part is not small: the sines' ratio and its product with the rest carried in two doubles.
PARTWISE += [(f"{k[1]:g}{k[2]:+g}i over {n!r}{y:+g}i, the sines in two doubles", "BINOMIAL", k, C(n, y), 8,
              4 if k[2] == 0 else 6)
             for k, n, y in ((R(0.501), -10000000000.3, 1.0), (C(1e-8, -1e-9), -100000000.25, 10.0),
                             (R(0.603), -394120090015.25, -0.28695023132174496),
                             (C(-0.035575791554337766, 0.0020869425464000043), -6188554420.0, 0.00023040884018014484),
                             (C(1.4454434131202727, -2.4671693232113428e-09), -83132148946.75, 0.3921461789194556),
                             (C(1.2017290566131207, 0.008277112212474659), -2536862538326835.0, 0.07007860359232189),
                             (C(0.3, 0.2), -100.0, -0.5), (C(2.4, 1.65), -2044753794976539.5, -0.0003),
                             (C(1.68, 0.71), -1.2e16, 0.017), (C(1.41, -0.118), -1583221923360417.5, 0.0002),
                             (C(1.91, -0.025), -1317350.0, 0.0068), (C(0.68, 0.73), -1.457e291, 0.18),
                             (C(-0.357, 0.407), -69.25, 0.159), (C(2.2, 0.26), -1.2456797102719538e17, -0.67),
                             (C(0.28, -1.18), -6.5e289, 6.3e289), (C(0.5, 10.0), -100000.5, 0.5),
                             (C(1.0, 40.0), -1e20, 1.0), (C(0.25, -60.0), -12345.75, 3.0),
                             (C(2.1546884663510513, -0.7353346972185936), -1.5293269725837022e+123, -0.02927423265423557),
                             (C(0.6731800409070479, 2.1007093024805883), -6.376675271846366e+19, -0.06698472767692995),
                             (C(0.0, -16.9), -775.9555337241814, -0.04945641492291193))]
# A tiny lower index beside an upper one of ordinary size on either side, where the two Stirling
# series differ by a part far below each.
PARTWISE += [(f"{k[1]:g}{k[2]:+g}i over {n!r}{y:+g}i, the series' difference", "BINOMIAL", k, C(n, y), 8,
              4 if k[2] == 0 else 6)
             for k, n, y in ((R(1.8955639385157874e-05), 38.1, 36.0), (R(3e-5), 60.5, 1.0),
                             (R(1.8955639385157874e-05), -38.1, 36.0), (C(1e-6, 1e-6), 45.0, -2.0))]
# A tiny lower index beside an upper one of ordinary size, where the coefficient is near 1 and its
# log-gammas differ by a part far below each.
PARTWISE += [(f"{k[1]:g}{k[2]:+g}i over {n!r}{y:+g}i, a tiny lower index of ordinary size", "BINOMIAL", k, C(n, y), 8,
              4 if k[2] == 0 else 6)
             for k, n, y in ((R(1.0278708245626526e-14), 2.8761663604216543, -3.5179067444482275),
                             (C(2.927963645925361e-14, 2.3888893584449726e-13), -21.65700171840008, -7.24976063412037),
                             (R(-2.2767709577402918e-14), 10.694752149348746, 6.122007343061654),
                             (C(1.4079295815241756e-14, -1.494781934385236e-14), -1.2893287221777325, 2.487027725327941),
                             (C(0.013468743824020924, 0.009957215584266614), -0.12260060548207939, 0.09533834059330501),
                             (C(7.812109695185263e-06, -1.8892753395500264e-06), -0.25, 1.2957142792558047),
                             (C(1e-10, 0.0), 50.5, -40.0), (C(0.0, 1e-12), -60.25, 3.0))]
# A huge lower index over a far smaller upper one, where the quotient of b! and the factorial beside it
# would step as far as the lower index itself: complex and real, finite, and overflowing in both parts.
PARTWISE += [(f"{label(k)} over {label(n)}, a huge lower index", "BINOMIAL", k, n, 8,
              flopsoff(k, n)) for k, n in (
    (C(5.2e42, -16.1), C(0.0, 1563.4)), (C(14013352149409.883, 42.43736974932732), C(20.98074942901063, -434.95271883671285)),
    (C(-10984298535990.71, -7.905949940798493), C(-16.506858530017965, -248.55065917142156)),
    (C(-642692180979.1599, 31.914966077665568), C(6.542905480359096, -51.595085929759534)),
    (C(49.90476140864705, -2.279940372722865e+230), C(85.72310186270417, -2534.544693477421)),
    (R(-5892322264.055967), R(-33.53187393824285)), (R(762097155.6238084), R(33.53724223221565)),
    (R(-11823683.932095712), R(-53.755605608906386)),
    # An upper index far out too, its factorial unshifted where the shift's factors would overflow: 0 or
    # infinite parts, no NaN.
    (C(-1.1100127919324682e+215, -82.90807313888351), R(1.1222386351967381e+73)),
    (C(5.621601165029277e+208, 36.46137400052157), C(-11.0, -8.81365920406809e+205)),
    (C(-2.1899912361806606e+151, 1.5476962639327106e-11), C(-14.0, -1.6048498787013878e+43)),
    (C(-3.0506948535164016e+172, -0.0003356769721985164), C(-19.70450361773223, 5.436018636637615e+91)))]
# Lower and upper indices both tiny, where the coefficient is 1 less the product of the two lower
# indices a and b - a times zeta(2) and smaller terms: its imaginary part far below 1.
PARTWISE += [(f"{label(k)} over {label(n)}, both tiny", "BINOMIAL", k, n, 8, flopsoff(k, n))
             for k, n in ((C(1e-9, 1e-10), C(2e-9, -3e-10)),
                          (C(3.7781459794651336e-12, 2.370660084830103e-12), C(-1.4421588352767807e-11, 1.5286789987353146e-11)),
                          (C(2.826107663312541e-11, 5.2489197913081626e-11), C(-1.193920985565357e-10, 3.282130964576864e-10)),
                          (C(-9.967897097146051e-08, 5.2744413620624166e-08), C(-1.9234724225623316e-06, -8.802324955529679e-07)),
                          (C(1e-5, 3e-6), C(-2e-5, 1e-5)), (R(1e-9), C(2e-9, 1e-9)), (C(-0.02, 0.01), C(0.025, -0.02)),
                          (C(0.0019472608460219356, -0.01760390993843313), C(0.0037555657895377847, -0.0014800803088820778)))]
# A negative base to a fraction near a half number whose power overflows beside a small cosine or sine:
# that part is finite.
PARTWISE += [(f"{x:g} to {y!r}, a finite part beside an infinite one", "POWER", R(x), R(y), 8, 9) for x, y in (
    (-3.9676431455468134e125, 2.499999999999998), (-2.407897495273606e35, 8.999999999999996),
    (-1e300, 1.4999999999999998))]

# Ordinary indices, the three log-gammas' difference: a part far below the other, its digits from a
# reflector's sine in two doubles far left of the origin, and from the log-gammas to the finer digits.
PARTWISE += [(f"{label(k)} over {label(n)}, a small part of ordinary indices", "BINOMIAL", k, n, 8, flopsoff(k, n))
             for k, n in ((C(8.67, 0.581), R(-24.557)), (C(-5.93, 2.703), C(-22.803, -3.123)), (R(1.096), C(-20.167, -5.845)),
                          (C(6.045, -1.43), R(-20.58)), (R(10.169), C(-19.648, 5.118)), (C(2.364, 5.521), C(1.836, 1.308)),
                          (R(-3.732), C(-24.89, -4.752)), (R(4.55), C(-18.023, -0.808)), (R(-6.63), C(-22.002, -5.54)),
                          (C(6.144, -2.0), R(-15.071)))]

# Complex lower indices over reals whose coefficient has a part from 2^-5 to 2^-16 of the other: the
# coarse log-gammas where what they may miss of the angle stays within two units of that part, the finer
# ones where not (each row's copies beside one another taking the lower index's finer one as kept).
PARTWISE += [(f"{label(k)} over {label(n)}, a small part beside kept log-gammas", "BINOMIAL", k, n, 8, flopsoff(k, n))
             for k, n in ((C(2.5, 0.5), R(-21.809)), (C(2.5, 0.5), R(-9.22)), (C(2.5, 0.5), R(0.074)),
                          (C(3.0, 0.5), R(6.129531)), (C(3.0, 0.5), R(-25.319)),
                          (C(-1.1364335486298685, -0.07841133022409003), R(-6.32)),
                          (C(-1.1364335486298685, -0.07841133022409003), R(-4.307964)),
                          (C(-1.1364335486298685, -0.07841133022409003), R(-26.41)),
                          (C(0.5403385869287991, 0.0032269843218637856), R(-14.377664)),
                          (C(0.5403385869287991, 0.0032269843218637856), R(-17.08)),
                          (C(5.05, 0.0015), R(-7.046)), (C(5.05, 0.0015), R(-24.338)), (C(5.05, 0.0015), R(-32.54)))]

# A tiny lower index beside an upper one just off a pole of its factorial: the factor of the shift that
# lies near 0 keeps the digits of its part that cancels, on which the coefficient's small part depends.
PARTWISE += [(f"{label(k)} over {label(n)}, beside a pole", "BINOMIAL", k, n, 8, flopsoff(k, n))
             for k, n in ((R(-0.009163272073479304), C(-2.0, -1.6243964263116812e-12)),
                          (C(-9.34639227091344e-05, 2.2881931083492727e-13), C(-12.0, 3.233977764640016e-15)),
                          (C(0.00322081139877672, -2.259824955748737e-13), C(-16.0, -3.1448720069136245e-15)),
                          (C(0.009952254283451728, -7.334238511758121e-15), C(-2.0, 1.3883477864348468e-14)),
                          (R(0.00020020710527040295), C(-13.0, -7.895760373819195e-15)),
                          (R(0.008941578411309683), C(-3.0, 5.843633496321384e-14)),
                          (R(-0.005243333750906791), C(-16.0, 1.7799542475210978e-14)),
                          (R(0.0004921594257505655), C(-27.0, -2.2511624458755746e-13)),
                          # An upper index beside -1, whose shifted quotient's series and factors keep the
                          # digits of an angle far below the terms it is the sum of.
                          (C(6.184856860604138e-13, -0.007222191627309947), C(-1.0, -5.877378356909537e-15)),
                          (C(5.243323423678708e-12, 0.0051102802307812665), C(-1.0, 5.5257806246459496e-11)),
                          (C(3.5744714057413736e-14, -0.020429353323511906), C(-1.0, -0.0002092371534961755)),
                          (C(-7.662142712147466e-13, 0.0001976005180056215), C(-1.0, -0.0001195561674265472)),
                          (C(3.448424816623504e-14, -0.01095281583925348), C(-1.0, -4.589757808617729e-13)))]
# Coefficients with a part below the normal range, beside a normal one or both: a subnormal part within 8
# of the smallest subnormal step, the only reading of its own size there is.
PARTWISE += [(f"{label(k)} over {label(n)}, a part below the normal range", "BINOMIAL", k, n, 8, flopsoff(k, n))
             for k, n in ((C(1185.2654077782609, -1.7757757172726341e-12), R(328.51282614063706)),
                          (R(27790862850459.56), C(23.50522102288531, -2.3763183137638263e-05)),
                          (R(14978047.943600686), C(50.80280201306687, 1.7087096042559534e-12)),
                          (C(-2037740.3338706861, -1.9233019013247602e-10), C(59.33406232249017, 6.682145729956738e-14)),
                          (C(-28720510340559.332, -7.514236429501217e-05), R(23.42509220149735)),
                          (C(-109950.18985490482, -3.959166839048737e-10), R(83.20314684252818)),
                          (C(7846863.306072405, 2.1882501335886206e-11), R(51.75157059735934)),
                          (C(-10717461.727874478, -4.3391050218822464e-12), R(50.896239488903205)),
                          (C(-233204903856.46396, 2.1130510865547962e-07), C(29.005054008621443, 4.6669936064830274e-07)),
                          (C(25903213.092840746, 5.6190656311058684e-11), R(50.919338307800054)))]
# Lower indices and their differences with the upper one both beyond 1e14, where both parts are known from the
# operands' doubles (one unit of an operand's last digit moves neither part by more than 8 of its own): 0 or
# the infinities of known signs far out, a finite coefficient of ordinary indices beside a far one.
PARTWISE += [(f"{label(k)} over {label(n)}, far out, both parts known", "BINOMIAL", k, n, 8, flopsoff(k, n))
             for k, n in ((R(-2648439578680588.5), C(6.33281013281469e+255, -47.99959718165899)),
                          (R(-1238728344190794.5), C(0.0, -0.19222620966094148)),
                          (R(-859867663638979.1), C(5.150182964350152e+85, 0.030152902748774926)),
                          (R(-881973990676217.5), C(1.1629793938688224e+92, -1.3073761117938791e+20)),
                          (C(-905274402269936.9, 5.436610296103678), C(404.9499772818696, 0.0020030662931057575)),
                          (R(-332267828814832.25), C(-6.315534305313238e+84, 778136480645462.5)))]

# An upper index about twice the lower one's real part, both real parts tiny or small beside its
# imaginary part: b - a is nearly a's conjugate, and the coefficient's imaginary part, far below its
# real one, is the small difference of the two log-gammas' angles.
PARTWISE += [(f"{label(k)} over {label(n)}, nearly a's conjugate", "BINOMIAL", k, n, 8, flopsoff(k, n))
             for k, n in ((C(-4.2057339719837574e-10, 25.0), R(2.376148384248932e-09)),
                          (C(0.0, 39.0), R(-1.995937606060508e-08)), (C(-9.385415347293542e-12, -145.99981477770268), I(0)),
                          (C(0.0, -7.0), R(-9.18544688191542e-12)), (C(0.0248924811846087, 32.081882704490624), R(0.049784962369204176)),
                          (C(-0.05393915656172393, -115.58311484230839), R(-0.10787831312373035)),
                          (C(2.355313956983498e-14, -0.9593208723609142), R(3.2242323043776253e-15)),
                          (C(-3.1790719765031744e-11, 7.0), C(0.0, -3.4926633418144247e-10)),
                          (C(-0.09377877136816502, 37.724013728349505), C(-0.1875575427380319, 5.959678697764098e-13)))]
# Lower indices and their differences with the upper one both far out, where the logarithms of the
# factorials are up to 1e16 times the coefficient's, and lower indices from 2e7 to 6e11 with a part far
# below the other: the logarithms, times numbers that large, to the last digits of two doubles.
PARTWISE += [(f"{label(k)} over {label(n)}, far out on both sides", "BINOMIAL", k, n, 8, flopsoff(k, n))
             for k, n in ((C(-0.00010008098045500358, 21671742975420.91), C(0.0013116718208821712, 114962221133004.23)),
                          (C(5.1774189854413964e-12, 3634507581082.6523), C(28.0, 140907654880965.88)),
                          (C(0.0, 6795570630557.635), C(0.0, 65119918622208.16)),
                          (C(23.0, -613911307042.2532), C(0.0, -65009312999901.164)),
                          (C(26.0, 2113692432976.3662), C(0.008774468690039032, 208837929359555.1)),
                          (C(-0.008916505856874177, 41798307826.99492), C(-1.2996626332967278e-11, 2756043530787.702)),
                          (C(3.6138623914582864, 626150900133.8136), C(-96.99298016181544, 939226350200.7205)),
                          (C(6.346898019030849, 470827027750.49457), C(58.15834055357871, 941654055501.0615)),
                          (C(-456.51461171808336, 316437021406.3687), C(-684.5523218253715, 474655531934.5918)),
                          (C(11.256813708095734, 60927773524.66926), C(34.14974537843768, 182783320574.00778)),
                          (C(-0.10112094872368564, 1811064994.7960103), C(243.09239859342358, 3622129990.3749456)),
                          (C(-3.268935310007878e-154, -17.000000000001), R(44425745862.90593)))]

# Reals in the complex form, where b - a rounds beside a pole of its factorial or beside a tiny upper
# index: the real coefficient, b - a exact.
PARTWISE += [(f"{label(k)} over {label(n)}, reals in the complex form", "BINOMIAL", k, n, 8, 0)
             for k, n in ((C(2.6943374532733086, 0.0), C(-16.566318521448405, 0.0)),
                          (C(30.000000001, 0.0), C(7.228510023706173e-10, 0.0)),
                          (C(1.4598057307346048e-09, 0.0), C(-19.999999999, 0.0)),
                          (C(24.000000001, 0.0), R(2.6557683397550397e-10)))]


# A real upper index twice the lower one's real part: b - a is a's conjugate and the coefficient b! / |a!|^2
# is real, of b!'s sign, finite or infinite (the real part of mpmath's value, whose imaginary part is its
# rounding).
SYMMETRIC = [(k, n, flopsoff(k, n)) for k, n in (
    (C(0.0, 12048.0), I(0)), (C(0.0, 300.0), I(0)), (C(0.0, 40.0), I(0)), (C(1e20, 1.0), R(2e20)), (C(15.0, 300.0), I(30)),
    (C(15.0, 30.0), I(30)), (C(-0.75, 300.0), R(-1.5)), (C(-0.75, 40.0), R(-1.5)), (C(-2.25, 40.0), R(-4.5)))]


# A power that overflows at an angle of a whole number of quarter turns: the part the angle makes 0
# is 0 beside the infinite one, not NaN (exact truths: mpmath's angle of pi is not exact).
QUARTERS = [
    ("-1e300+0i to 1.5, a zero part beside an infinite one", C(-1e300, 0.0), R(1.5), mp.mpc(0, -mp.inf), 14),
    ("-1e300+0i to 2.5, a zero part beside an infinite one", C(-1e300, 0.0), R(2.5), mp.mpc(0, mp.inf), 14),
    ("1e300+1e300i squared, a zero part beside an infinite one", C(1e300, 1e300), R(2.0), mp.mpc(0, mp.inf), 14),
    ("-1e300 to 1.5+0i, a zero part beside an infinite one", R(-1e300), C(1.5, 0.0), mp.mpc(0, -mp.inf), 8),
    ("-1e300+0i to 1.5+0i, a zero part beside an infinite one", C(-1e300, 0.0), C(1.5, 0.0), mp.mpc(0, -mp.inf), 18),
    ("-4+0i to 1.5, a zero part beside a finite one", C(-4.0, 0.0), R(1.5), mp.mpc(0, -8), 14),
]


def sweep():
    """Complex BINOMIAL over the plane by region: n on the positive and negative real axes (non-integers
    on the negative one, where every double far out is a pole), beside them at 1i and 0.001i, and on the
    four diagonals, |n| from 1 to 1e308, under real, whole and complex lower indices; each part within 8
    ulps of its own size wherever the angle of n is a normal double."""
    rows = []
    regions = [("the positive axis", lambda r: (r, 0.0)), ("the negative axis", lambda r: (-r - 0.25, 0.0)),
               ("beside the positive axis", lambda r: (r, 1.0)), ("just beside the positive axis", lambda r: (r, 0.001)),
               ("beside the negative axis", lambda r: (-r, 1.0)), ("just below the negative axis", lambda r: (-r, -0.001)),
               ("the first diagonal", lambda r: (r, r)), ("the second diagonal", lambda r: (-r, r)),
               ("the third diagonal", lambda r: (-r, -r)), ("the fourth diagonal", lambda r: (r, -r))]
    for k in (R(0.5), R(2.5), I(3), C(2.5, 0.5), C(0.25, -1.0)):
        for name, at in regions:
            for j in (0, 1, 2, 4, 8, 15, 30, 75, 154, 155, 200, 300, 308):
                r = 1.5 if j == 0 else float(f"1e{j}")
                n = at(r)
                if n[1] == 0 and k[0] != "COMPLEX": continue  # a real coefficient
                if n[1] == 0 and n[0] < 0 and n[0] < -1e15: continue  # a pole far out
                kname = f"{k[1]:g}" + (f"{k[2]:+g}i" if k[0] == "COMPLEX" else "")
                off = (n[1] != 0) + (k[2] != 0) + (n[1] - k[2] != 0)
                flops = 4 if k[0] == "INTEGER" and n[1] != 0 else 2 * off
                rows.append((f"{kname} over {n[0]:g}{n[1]:+g}i, {name}", "BINOMIAL", k, C(*n), 8, flops))
    return rows


PARTWISE += sweep()


def partwise(opcode, l, r):
    """BINOMIAL of a whole k over a tiny real n at digits enough for n - k, or a negative real base
    to a real power."""
    if opcode == "BINOMIAL" and "COMPLEX" in (l[0], r[0]):
        return binomial(l, r)
    if opcode == "BINOMIAL":
        with mp.workdps(700):
            return mp.mpc(mp.binomial(mp.mpf(r[1]), mp.mpf(l[1])), 0)
    with mp.workdps(80):
        return mp.power(mp.mpc(l[1]), mp.mpf(r[1]))


# (name, opcode, components, bound in ulps of each part's own size): LN and EXP of complex
# numbers, quaternions and octonions far out, each part against its own truth.
HYPER = [
    ("LN: -1+1e-10i+0j+0k", "NATURALLOG", [-1.0, 1e-10, 0.0, 0.0], 8),
    ("LN: a vector part 1e-10 of a tiny modulus", "NATURALLOG", [-1e-300, 1e-310, 0.0, 0.0], 8),
    ("LN: a vector part negligible beside 1", "NATURALLOG", [-1.0, 1e-320, 0.0, 0.0], 8),
    ("LN: a subnormal vector part beside a tiny one", "NATURALLOG", [-1e-300, 3e-320, -4e-320, 0.0], 8),
    ("LN: far out with a vector part far below", "NATURALLOG", [-1e300, 1e150, -1e149, 3e148], 8),
    ("LN: a positive real part", "NATURALLOG", [1e-300, 1e-310, 0.0, 2e-311], 8),
    ("LN: an octonion with a small vector part", "NATURALLOG", [-1.0, 1e-10, 0.0, 0.0, 0.0, 0.0, 0.0, 1e-11], 8),
    ("LN: an octonion of a tiny modulus", "NATURALLOG", [-1e-300, 1e-310, 0.0, 0.0, 2e-311, 0.0, 0.0, 0.0], 8),
    ("LN: an octonion's negligible vector part", "NATURALLOG", [-1.0, 1e-320, 1e-321, 0.0, 0.0, 0.0, 0.0, 0.0], 8),
    ("EXP: 710+i", "EXPONENTIAL", [710.0, 1.0], 8),
    ("EXP: 710+0i", "EXPONENTIAL", [710.0, 0.0], 8),
    ("EXP: 1000+1e-300i", "EXPONENTIAL", [1000.0, 1e-300], 8),
    ("EXP: 1e5+1e-300i", "EXPONENTIAL", [1e5, 1e-300], 8),
    ("EXP: 709.5-2i", "EXPONENTIAL", [709.5, -2.0], 8),
    ("EXP: 710+i+0j+0k", "EXPONENTIAL", [710.0, 1.0, 0.0, 0.0], 8),
    ("EXP: 715+1e-10i+0j+0k", "EXPONENTIAL", [715.0, 1e-10, 0.0, 0.0], 8),
    ("EXP: 710.3-0.7i+0.5j+0.1k", "EXPONENTIAL", [710.3, -0.7, 0.5, 0.1], 8),
    ("EXP: -800+i+j+k", "EXPONENTIAL", [-800.0, 1.0, 1.0, 1.0], 8),
    ("EXP: an octonion at 710", "EXPONENTIAL", [710.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0], 8),
    ("EXP: an octonion at 712 with small parts", "EXPONENTIAL", [712.0, 1e-5, 0.0, -2e-5, 0.0, 0.0, 3e-5, 0.0], 8),
    # A cosine or sine below 1e-15 beside a modulus that makes its part larger than that.
    ("EXP: 710+(pi/2)i, a finite part beside an infinite one", "EXPONENTIAL", [710.0, 1.5707963267948966], 8),
    ("EXP: 700+(pi)i", "EXPONENTIAL", [700.0, 3.141592653589793], 8),
    ("EXP: 3-(pi)i, a small part beside a modulus of 20", "EXPONENTIAL", [3.0, -3.141592653589793], 8),
    ("EXP: 40+(3 pi/2)i", "EXPONENTIAL", [40.0, 4.71238898038469], 8),
    ("EXP: 705+0i+(pi/2)j+0k", "EXPONENTIAL", [705.0, 0.0, 1.5707963267948966, 0.0], 8),
    ("EXP: 300-(pi)i+0j+0k", "EXPONENTIAL", [300.0, -3.141592653589793, 0.0, 0.0], 8),
    ("EXP: an octonion at 712 with a vector part of pi", "EXPONENTIAL", [712.0, 0.0, 0.0, 0.0, 0.0, 3.141592653589793, 0.0, 0.0], 8),
    ("EXP: an octonion at 20 with a vector part of pi/2", "EXPONENTIAL", [20.0, 0.0, 0.0, -1.5707963267948966, 0.0, 0.0, 0.0, 0.0], 8),
    # A vector part whose norm, rounded, is far from 0 or near a multiple of pi / 2.
    ("EXP: a norm near pi", "EXPONENTIAL", [-3.6353999927679115, 0.0, -0.05829718830311048, -3.1747863352479033], 8),
    ("EXP: a norm near 3 pi / 2", "EXPONENTIAL", [-2.612241577764285, 1.6301323280836612e-176, 3.7552956336124863,
                                                  -1.942769910710851, 0.0, 9.440417020761368e-152, 8.373935816955056e-225,
                                                  2.048009708115811], 8),
    ("EXP: an octonion's norm of 1.7e6", "EXPONENTIAL", [3.1387593820132835, 1.6429645202664144e-124, 0.0, 66.86016034726553,
                                                          0.0, 5.779367614592009, 4.402196052275874e-172, -1688233.807359346], 8),
    ("EXP: a norm of 1e5 at 709", "EXPONENTIAL", [708.9688296849033, -4.512206526495979, 101931.05967538375, 3185.11896479987], 8),
    ("EXP: a quaternion whose parts fall below the normal range", "EXPONENTIAL",
     [-709.1980284213823, 12654.386605739712, 0.0, 1329743.9072211783], 8),
    ("EXP: an octonion whose shares fall below the normal range", "EXPONENTIAL",
     [-706.9801432401447, 2349789.9690882973, 6.187152026915891e-269, 53576.62252666899, 1.0887512450894402e-106, 0.0, 0.0,
      1.873193855149196e-242], 8),
]

KINDS = {2: "COMPLEX", 4: "QUATERNION", 8: "OCTONION"}


def hyper(opcode, v):
    """LN or EXP of a number of any width: its vector part's direction times the angle or sine."""
    with mp.workdps(80):
        a, w = mp.mpf(v[0]), [mp.mpf(x) for x in v[1:]]
        n = mp.sqrt(sum(x * x for x in w))
        if opcode == "EXPONENTIAL":
            e = mp.exp(a)
            return [e * mp.cos(n)] + [e * mp.sin(n) * x / n if x else mp.mpf(0) for x in w]
        m = mp.sqrt(a * a + n * n)
        theta = (mp.pi if a < 0 else 0) if negligible(float(n), float(m)) else mp.atan2(n, a)
        # The real part is the logarithm of the modulus rounded to a double, as the complex logarithm
        # has it: 0 where the modulus rounds to 1.
        return [mp.log(float(m))] + [theta * x / n for x in w]


def ieee(op, x, y):
    """x op y in IEEE doubles, where Python would raise on a zero divisor or give no infinity."""
    if op == "/":
        if y != 0 or math.isnan(y): return x / y if not (math.isinf(x) and math.isinf(y)) else math.nan
        return math.nan if x == 0 or math.isnan(x) else math.copysign(math.inf, x) * math.copysign(1.0, y)
    return x * y if not ((math.isinf(x) and y == 0) or (math.isinf(y) and x == 0)) else math.nan


def formula(l, r):
    """The complex residue's four steps in doubles with their operation count, both complex."""
    (a, b), (c, e) = (l[1], l[2]), (r[1], r[2])
    if e == 0:
        s2 = c * c
        q, n = (ieee("/", a * c, s2), ieee("/", ieee("*", b, c), s2)), 5
    else:
        d = c * c + e * e
        q, n = (ieee("/", ieee("*", a, c) + ieee("*", b, e), d), ieee("/", ieee("*", b, c) - ieee("*", a, e), d)), 11
    fl = lambda x: x if math.isnan(x) or math.isinf(x) else float(math.floor(x))
    fr, fi = fl(q[0]), fl(q[1])
    x, y = q[0] - fr, q[1] - fi
    if x + y < 1: n += 5
    else:
        n += 12
        if y <= x: fr += 1
        else: fi += 1
    if e == 0 and fi == 0: p, n = (ieee("*", c, fr), 0.0), n + 1
    elif e == 0: p, n = (ieee("*", c, fr), ieee("*", c, fi)), n + 2
    elif fi == 0: p, n = (ieee("*", c, fr), ieee("*", e, fr)), n + 2
    else:
        p = [ieee("*", c, fr) - ieee("*", e, fi), ieee("*", c, fi) + ieee("*", e, fr)]
        p, n = tuple(math.inf if math.isnan(v) else v for v in p), n + 6
    return mp.mpc(a - p[0], b - p[1]), n + 2


# (name, left, right, bound): complex BINOMIAL with k and n - k both beyond 1e14, where a part's digits are
# not known from the operands' doubles (one unit of an operand's last digit moves it by more than 8 of its
# own): the modulus within the bound of its truth where that is known, and no part NaN; an infinite bound
# where the modulus is not known either.
FAROUT = [(f"{label(k)} over {label(n)}, far out, the modulus known", k, n, 8) for k, n in (
    (C(0.0, 1114447412753884.4), C(0.0, 1.0422546183373622e+262)), (C(209638579058629.5, -0.34218227186690914), R(0.0)),
    (C(2.0531531583778887e+173, 0.7238883416341808), C(0.0, -0.0066424584045184755)),
    (C(-1.3133874578895922e+17, -0.0029250089393133773), R(0.0)),
    (R(1.6484263762424466e+250), C(0.0, 0.0011179077058511965)),
    (C(0.0, -1328317594186563.8), C(-4.817812659667929e+17, -3.8448900056212465e+284)),
    # k beside the imaginary axis, n far beyond it in its direction: the terms pi |Im| / 2 cancel.
    (C(0.0, 9.740677977781504e+56), C(-2.085177054396876e+19, 6.5422661557876e+200)),
    (C(0.0, -4.053120916352471e+96), C(687.4372798779658, -2.6260532758151584e+240)),
    (C(0.0, 6.465421668103637e+160), C(1.861745890482899e+17, 1.427560542202831e+192)),
    (C(0.0, -5.348944834974324e+53), C(0.0, -2.0254578369094908e+136)),
    (C(0.0010915847043578663, 1.8630448585015746e+215), C(1.7116275884300116e+19, 3.787354437287512e+253)),
    (C(0.0, 6.911397229587857e+114), C(0.0, 6.443020309153917e+167)),
    (C(0.0, -1.0494698892963041e+18), C(-2.623959481796282e+16, -1.4131951711418997e+209)))]
FAROUT += [(f"{label(k)} over {label(n)}, far out, nothing known", k, n, math.inf) for k, n in (
    (C(-3.125161033886666e+17, 1.5114083253416448e+16), C(0.0, 2.423564166843381e+77)),
    (C(-0.12962292093827796, 1921186977280895.0), C(9.055685364610542e+119, -1.0957870393761598e+17)),
    (C(-6.861767823900847e+18, 8.47128209001405e+17), C(-1.923924411317339e+18, -0.8581975964672455)),
    (C(-4612815948760193.0, 142.34880449894735), C(-5.657171856254761e+243, 0.26243052964555624)),
    (C(-2.52113344686627e+18, 2.426850930662e+30), C(0.06025433153599066, 5.7448367627805325e+17)),
    (C(1.2665878727860682e+157, 1.522965403001957e+132), R(0.0)))]


# (name, left, right): complex BINOMIAL with an operand part beyond 1e305, where the logarithms of the factorials
# and their parts pass the largest double, each part against its own truth: a modulus beyond the doubles at an angle
# the operands fix (the infinities of the parts' signs), one below them (0), and a pole of k! (0, of every modulus).
BEYOND = [(f"{label(k)} over {label(n)}, {what}", k, n) for k, n, what in (
    (C(-11.89, 1.7976931348623157e+308), C(-13.0, 0.004541), "an infinite modulus at -25.55 rad"),
    (C(-0.2756935736417627, 1.3524556618888283e+308), C(0.0, 0.0), "an infinite modulus in the first quadrant"),
    (C(0.0, 7.766795707701506e+307), C(0.7959025719123539, -0.038829728051832574), "an infinite modulus in the third"),
    (C(-0.006541286888510786, -1.158271940528684e+308), C(0.0, 0.2574111342257808), "an infinite modulus in the fourth"),
    (C(0.003494222536554631, -9.46004561748451e+307), C(-0.8494622405520155, -332.03938252774304),
     "an infinite modulus in the second"),
    (C(-8.645628311760394, 1.348641190216031e+308), R(0.028280666777161644), "an infinite modulus over a real"),
    (C(-5.615586953967966e+306, -0.9830048449068864), R(2.829527207532852e+306), "a modulus below the doubles"),
    (C(-1.0779736881674915e+306, -1.0345519199683823e+68), C(-2.089433505654386e+307, 572.6687474225619),
     "a modulus below the doubles far left"),
    (C(-4.953e+307, 0.0), C(3.029e+273, -6.128e+306), "a pole of k!"),
    (C(-3.1880962728422074e+41, 0.0), C(2.7003974622233446e+306, 1.2369359108893247e+306), "a pole of k! far up"),
    # n - k beyond the largest double.
    (C(-1.7402514575353032e+308, 2.6795965594468837e+187), C(4.132692470720247e+307, 4.9532502529502174e+293),
     "n - k beyond the doubles, a modulus below them"),
    (C(-1.4708631719155949e+308, -502.0), R(1.5108116900446327e+308), "n - k beyond the doubles over a real"),
    (C(-1.7478258155099375e+308, 0.0), C(9.246412575582476e+306, 0.0), "n - k beyond the doubles, a pole of k!"))]
FAROUT += [(f"{label(k)} over {label(n)}, beyond 1e305, the modulus known", k, n, 8) for k, n in (
    (C(0.0, 1.9822827729111333e+306), C(0.0, 2.291796270297134e+306)),
    (C(0.03150129578272724, 3.2435664974526053e+305), C(0.0, 2.849462411210246e+306)))]
FAROUT += [(f"{label(k)} over {label(n)}, n - k beyond the doubles, the modulus known", k, n, 8) for k, n in (
    (C(0.0, 1.692248056682181e+308), C(-1.9692731991040556e+68, -3.8222917621281614e+307)),
    (C(-4.609191018297627, 1.6395167696408832e+308), C(-0.16550336323300827, -1.042487964717696e+308)))]
FAROUT += [(f"{label(k)} over {label(n)}, beyond 1e305, nothing known", k, n, math.inf) for k, n in (
    (C(-1.4027631402723112e+158, 7.698397020019093e+307), R(0.0)),
    (C(9.040559451326834e+235, -1.1400031230071642e+308), C(3.8815802093806116e+75, -2.0229492874520897e+27)))]


def farbinomial(l, r):
    """b choose a far out from the log-gammas at 900 digits: with both indices beyond 1e14 the terms
    of their sum are so much larger than it that fewer digits leave the reference itself wrong."""
    with mp.workdps(900):
        k, n = mp.mpc(l[1], l[2]), mp.mpc(r[1], r[2])
        return mp.exp(mp.loggamma(n + 1) - mp.loggamma(k + 1) - mp.loggamma(n - k + 1))


def row(name, opcode, l, r, z, bound, flops):
    re, im = value(z)
    return (f"    {{\"{name}\", op::{opcode}, {{{l[0]}, {d(l[1])}, {d(l[2])}}}, {{{r[0]}, {d(r[1])}, {d(r[2])}}}, "
            f"{d(re)}, {d(im)}, {bound}, {flops}}},")


print("// Generated by edges_range.py with mpmath and exact rationals; do not edit.")
print("// {name, opcode, left {kind, re, im}, right {kind, re, im}, re, im, bound in ulps, flops}")
print("const edgerow GammaEdges[] = {")
for name, z, bound, flops in GAMMA:
    print(row(name, "FACTORIAL", z, R(0.0), gamma(mp.mpc(z[1], z[2])), bound, flops))
print("};")
print("const edgerow BinomialEdges[] = {")
for name, l, r, bound, flops in BINOMIAL:
    print(row(name, "BINOMIAL", l, r, binomial(l, r), bound, flops))
print("};")
print("const edgerow ResidueExact[] = {")
for name, l, r in RESIDUE:
    if math.isnan(l) or math.isnan(r) or math.isinf(l) or math.isinf(r): v = math.nan
    else: a, b = Fraction(l), Fraction(r); v = float(a - b * math.floor(a / b))
    print(row(name, "RESIDUE", R(l), R(r), v, 0, 0))
print("};")
print("const edgerow ComplexResidueExact[] = {")
for name, l, r, flops, *bound in CRESIDUE:
    flops = flops or formula(l, r)[1]
    a = (Fraction(l[1]), Fraction(l[2]))
    b = (Fraction(r[1]), Fraction(r[2]))
    n = b[0] ** 2 + b[1] ** 2
    q = ((a[0] * b[0] + a[1] * b[1]) / n, (a[1] * b[0] - a[0] * b[1]) / n)
    fr, fi = math.floor(q[0]), math.floor(q[1])
    x, y = q[0] - fr, q[1] - fi
    if x + y >= 1:
        if y <= x: fr += 1
        else: fi += 1
    v = (a[0] - (b[0] * fr - b[1] * fi), a[1] - (b[0] * fi + b[1] * fr))
    print(row(name, "RESIDUE", l, r, mp.mpc(float(v[0]), float(v[1])), bound[0] if bound else 0, flops))
for name, l, r in CRESIDUEIEEE:
    v, flops = formula(l, r)
    print(row(name, "RESIDUE", l, r, v, 0, flops))
print("};")
print("const edgerow NegativeBases[] = {")
for name, l, r in HALF:
    print(row(name, "POWER", l, r, halfpower(l, r), 0, 9))
for name, l, r in FRACTION:
    with mp.workdps(80):
        print(row(name, "POWER", l, r, mp.power(mp.mpc(l[1]), mp.mpf(r[1])), 8, 9))
print(row(NANPOWER[0], "POWER", NANPOWER[1], NANPOWER[2], mp.mpc(mp.nan, mp.nan), 0, 9))
print("};")
print("const hyperrow HyperEdges[] = {")
for name, opcode, v, bound in HYPER:
    comps = lambda xs: "{" + ", ".join(d(float(x)) if abs(x) < mp.mpf(2) ** 1024 else d(math.inf if x > 0 else -math.inf) for x in xs) + "}"
    print(f"    {{\"{name}\", op::{opcode}, {{{KINDS[len(v)]}, {comps(v)}}}, {{REAL, {{0.0}}}}, "
          f"{{{KINDS[len(v)]}, {comps(hyper(opcode, v))}}}, {bound}}},")
print("};")
print("const edgerow FarOutEdges[] = {")
for name, l, r, bound in FAROUT:
    print(row(name, "BINOMIAL", l, r, farbinomial(l, r), d(bound) if math.isinf(bound) else bound, flopsoff(l, r)))
print("};")
print("const edgerow PartwiseEdges[] = {")
for name, opcode, l, r, bound, flops in PARTWISE:
    print(row(name, opcode, l, r, partwise(opcode, l, r), bound, flops))
for name, l, r, z, flops in QUARTERS:
    print(row(name, "POWER", l, r, z, 8, flops))
for name, l, r in BEYOND:
    pole = l[2] == 0 and l[1] < 0 and l[1] == math.floor(l[1])
    print(row(name, "BINOMIAL", l, r, mp.mpc(0) if pole else farbinomial(l, r), 8, flopsoff(l, r)))
for l, r, flops in SYMMETRIC:
    z = binomial(l, (r[0], r[1], 0.0))
    print(row(f"{label(l)} over {label(r)}, a real coefficient", "BINOMIAL", l, r, mp.mpc(z.real, 0), 8, flops))
print("};")
