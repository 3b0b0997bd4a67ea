"""What the table generators share: a double as a C++ literal, and the interpreter's test of a
value negligible beside a modulus."""
import math


def literal(x):
    """x as a C++ double literal: its shortest repr, or the macro of an infinity or a NaN."""
    x = float(x)
    if math.isnan(x): return "NAN"
    if math.isinf(x): return "INFINITY" if x > 0 else "-INFINITY"
    return repr(x)


def negligible(v, modulus):
    """Whether v is negligible: beside 1, or beside a modulus below 1, relative to it."""
    v, modulus = float(v), float(modulus)
    if not (v + 1.0 == 1.0): return False
    if 0 < modulus < 1: v /= modulus
    return v + 1.0 == 1.0
