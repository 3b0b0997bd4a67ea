# The large-array rows beside numpy: each the median of RUNS pairs in one run, a pair being one
# run of the interpreter, timed by the sum of its -i rows of the work, and then numpy's same
# work in this process, so that both meet the same load at the same moment. The caller pins the
# process (and with it the interpreter it starts) to the processors the slots are to use.
# Before its timed work each sentence makes and lets go of a block of the result's size, as
# numpy's later arrays land on pages its process had before, so that neither side's time is the
# system's first backing of fresh pages.
# Usage: python3 bench/pairs.py BINARY RUNS SLOTS
import re
import statistics
import subprocess
import sys
import time

import numpy

binary, runs, slots = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
options = ["-i"] + (["-th1", "-c%d" % (slots - 1)] if slots > 1 else [])
n = 10**7
a = numpy.arange(n, dtype=float) + 0.5
integers = numpy.arange(1, n + 1, dtype=numpy.int64)
mask = numpy.arange(n) % 2 == 1

reals = "100000000 SERIAL 0.5 10000000.4 1 COLLECT INTERVAL"
# A block of a packed result's size made and let go of; the k-th of the elements each slot has.
def prelude(elements=n):
    return "%d INTERVAL @w SET 0 @w SET %d SERIAL" % (elements, n // slots)

def rows(output, names):
    """The sum in ms of the -i rows of the instructions named."""
    scale = {"S,": 1000, "mS,": 1, "uS,": 1e-3, "nS,": 1e-6}
    total = 0.0
    for line in output.splitlines():
        m = re.match(r"^(\w+):", line)
        if m and m.group(1) in names:
            f = line.split()
            total += sum(float(f[i - 1]) * scale[t] for i, t in enumerate(f) if t in scale)
    return total

def ours(sentence, names):
    out = subprocess.run([binary] + options, input=sentence + "\n", capture_output=True,
                         text=True).stdout
    return rows(out, names.split("|"))

def theirs(work):
    s = time.perf_counter()
    work()
    return (time.perf_counter() - s) * 1000

def inplace():
    global a
    a += 2.5

def turns(size):  # v 2.5 ADD of `size` reals in a loop of turns: the sentence and numpy's loop
    count = 10**8 // size
    v = numpy.arange(size, dtype=float) + 0.5
    def loop():
        for _ in range(count):
            b = v + 2.5
            del b
    return ("0.5 %d.4 1 COLLECT INTERVAL @v SET %d MONADIC DISCARD v 2.5 ADD DISCARD ; LOOP."
            % (size, count), loop)

# work, sentence, its rows, numpy's work, target (Pelmar / numpy), at 1 slot, at 8
table = [
    ("x 2.5 ADD, new block", "%s @x SET %s x 2.5 ADD DISCARD." % (reals, prelude()), "ADD|DISCARD",
     lambda: a + 2.5, "1.0", "0.4"),
    ("2.5 ADD in place", "%s %s 2.5 ADD DISCARD." % (reals, prelude()), "ADD|DISCARD", inplace,
     "1.2", "-"),
    ("SQRT", "%s %s SQRT DISCARD." % (reals, prelude()), "POWER|DISCARD", lambda: numpy.sqrt(a),
     "1.5", "-"),
    ("SUM of reals", "%s @v SET v SUM DISCARD." % reals, "REDUCE", lambda: a.sum(), "2.0", "-"),
    ("SUM of integers", "100000000 SERIAL 10000000 INTERVAL @v SET %d SERIAL v SUM DISCARD."
     % (n // slots), "REDUCE", lambda: integers.sum(), "1.5", "-"),
    ("x REVERSE", "%s @x SET %s x REVERSE DISCARD." % (reals, prelude()), "REVERSE|DISCARD",
     lambda: numpy.flip(a).copy(), "1.0", "0.4"),
    ("x x CATENATE", "%s @x SET %s x x CATENATE DISCARD." % (reals, prelude(2 * n)),
     "CATENATE|DISCARD", lambda: numpy.concatenate((a, a)), "1.0", "-"),
    ("x m COMPRESS", "%s @x SET 10000000 INTERVAL 2 RESIDUE @m SET %s x m COMPRESS DISCARD."
     % (reals, prelude(n // 2)), "COMPRESS|DISCARD", lambda: a[mask], "1.0", "-"),
    ("x 20000000 RESHAPE", "%s @x SET %s x 20000000 RESHAPE DISCARD." % (reals, prelude(2 * n)),
     "RESHAPE|DISCARD", lambda: numpy.resize(a, 2 * n), "1.0", "-"),
]
if slots == 1:
    for size in (10**4, 10**5, 10**6):
        sentence, loop = turns(size)
        table.append(("v 2.5 ADD of %d, a loop" % size, sentence, "ADD|DISCARD", loop, "2.0", "-"))

print("%-32s %9s %9s %7s %7s" % ("work, %d slot(s), ms" % slots, "pelmar", "numpy", "ratio",
                                 "target"))
for work, sentence, names, numpywork, target, eighttarget in table:
    mine, other = [], []
    for _ in range(runs):
        mine.append(ours(sentence, names))
        other.append(theirs(numpywork))
    m, o = statistics.median(mine), statistics.median(other)
    shown = target if slots == 1 else eighttarget
    print("%-32s %9.2f %9.2f %7.2f %7s" % (work, m, o, m / o, shown), flush=True)
