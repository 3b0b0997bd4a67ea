#!/usr/bin/env bash
# Times the interpreter against raw loops over the same 40-byte elements: fresh results and the
# same work in place (beside numpy's figures when there is a python3 with numpy), start-up and a
# long run of small sentences (with their system calls when strace is there), INTERVAL, the
# structural primitives, the reductions, the element-wise functions, ADD and SUBTRACT, nested
# values read and words on short vectors, and programs of many small steps beside CPython doing
# the same work, and the hand-off of jobs to the workers with what an element of each family of
# jobs costs. Reports medians. And how long each source of the interpreter takes to compile.
# Usage: bench/run.sh [build directory] [runs] [section ...]
# Sections: fresh storage sentences interval structural reductions words elementwise monadic
# addsub numpy nested steps handoff build (all when none given).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
shift $(($# < 2 ? $# : 2))
sections=" ${*:-fresh storage sentences interval structural reductions words elementwise monadic addsub numpy nested steps handoff build} "
wanted() { [[ $sections == *" $1 "* ]]; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each source of the interpreter compiled alone, one after another, with the build directory's
# own command (its build type and options) into a scratch object: the five slowest, by the
# compiler's processor time, which a loaded machine moves less than the wall time beside it.
# The load average at the start says how far to trust the wall times. Not a test: a way to see
# that no source has grown slow to build.
if wanted build; then
  [ -f "$build/build.ninja" ] || { echo "configure first: cmake -S . -B $build -G Ninja" >&2; exit 1; }
  ninja -C "$build" fill.cpp > /dev/null  # the scanner the translator compiles, made by flex
  ninja -C "$build" -t commands pelmar | grep -E -- ' -c [^ ]+$' |
    sed -E 's/ -MD -MT [^ ]+ -MF [^ ]+//; s| -o [^ ]+| -o '"$work"'/object.o|' > "$work/commands"
  flags=$(head -n 1 "$work/commands" | grep -oE -- ' -(O[0-9s]|g|fsanitize=[^ ]+)' | tr -d '\n')
  printf '\nCompile time of each source alone (%s; load average %s): the five slowest\n' \
    "${flags# }" "$(cut -d' ' -f1-3 /proc/loadavg)"
  TIMEFORMAT="%R %U %S"
  while read -r command; do
    took=$( { time (cd "$build" && eval "$command" 2> "$work/compiler"); } 2>&1) ||
      { cat "$work/compiler" >&2; exit 1; }
    echo "$took ${command##* }"
  done < "$work/commands" > "$work/took"
  awk '{ printf "%.1f %.1f %s\n", $2 + $3, $1, $4 }' "$work/took" | sort -rn > "$work/times"
  printf '%8s %8s  %s\n' "cpu s" "wall s" source
  head -n 5 "$work/times" | awk -v top="$PWD/" '{
      if (index($3, top) == 1) $3 = substr($3, length(top) + 1)
      printf "%8.1f %8.1f  %s\n", $1, $2, $3 }'
  awk '{ cpu += $1 } END { printf "%d sources, %.0f s of processor time in all\n", NR, cpu }' "$work/times"
  [ "$sections" = " build " ] && exit 0
fi

binary=$build/pelmar
[ -x "$binary" ] || { echo "build first: bash build.sh test (or run)" >&2; exit 1; }

# The loops get their blocks as the interpreter does, so large ones lie on huge pages too.
storage=(-Isrc src/core/storage.cpp)
fillloop=$work/fill
"${CXX:-c++}" -std=c++20 -O2 -pthread -o "$fillloop" bench/fill.cpp "${storage[@]}"
kernels=$work/kernels
"${CXX:-c++}" -std=c++20 -O2 -pthread -o "$kernels" bench/kernels.cpp "${storage[@]}"

median() {  # input file, options...
  local input=$1
  shift
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$binary" "$@" < "$input" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f s\n", t[int((NR + 1) / 2)] }'
}

milliseconds() {  # rows, sentence, options...: the time of those -i rows in one run, in ms
  local rows=$1 sentence=$2
  shift 2
  printf '%s\n' "$sentence" | "$binary" -i "$@" 2>/dev/null |
    awk -v rows="^($rows):" '$0 ~ rows {
           for (i = 1; i <= NF; i++) if ($i ~ /^(S|mS|uS|nS),$/) {
             scale = $i == "S," ? 1000 : $i == "mS," ? 1 : $i == "uS," ? 0.001 : 0.000001
             total += $(i - 1) * scale
           }
         }
         END { printf "%.1f\n", total }'
}

mediantime() {  # rows, sentence, options...
  for _ in $(seq "$runs"); do milliseconds "$@"; done |
    sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# The CPython to compare with: the system's, an optimized build, before the first python3 on the
# PATH, which may be one built without optimization and would flatter every ratio.
pythons=(/usr/bin/python3 python3)
# A python3 with numpy, for its figures beside ours; none when there is none.
python=
for candidate in "${pythons[@]}"; do
  if "$candidate" -c 'import numpy' 2>/dev/null; then python=$candidate; break; fi
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

reals="100000000 SERIAL 0.5 10000000.4 1 COLLECT INTERVAL"

# Fresh results of 10^7 elements: ADD and SIN of a real vector bound to a name, so that the
# result needs a new block, and INTERVAL; and ADD of a temporary vector, rewritten in place.
# The interpreter's time is the sum of the primitive's row of -i (the new block, the posting
# and slice 0) and DISCARD's (the join and the release), on k slots with -th1 -c(k-1); the
# loop's runs from the new block to its release on k threads; numpy's (one thread, 8-byte
# elements) from its new array to its release.
# The loop and numpy take the median of runs in one process, whose later blocks land on pages
# the process has just given back. A process's first touch of pages it never had costs far more
# on a virtual machine (the host backs them then: 0.1 to 1.7 s for 400 MB here), so before the
# timed work each sentence makes and lets go of a block of the same size (RESHAPE and SET, rows
# that are not counted), and both sides are timed on pages already backed. The interpreter's ADD
# and SIN results then take the mapping that block gave back, as each result does in a loop over
# vectors of one size (core/storage keeps a few); INTERVAL's, zero-filled, is mapped anew.
# MIN_PARALLEL is a k-th of the elements, so that the main thread's slice is as large as each
# worker's and the k slots split the work evenly, as the loop's k threads do (a smaller one
# leaves the main thread a short slice of its own and the work to k - 1 workers).
if wanted fresh; then
  numpy=()
  if [ -n "$python" ]; then
    read -r -a numpy < <("$python" - "$runs" <<'PY'
import sys, time, numpy
runs = int(sys.argv[1]); n = 10**7
a = numpy.arange(n, dtype=float) + 0.5
def median(work):
    t = []
    for _ in range(runs):
        s = time.perf_counter(); work(); t.append((time.perf_counter() - s) * 1000)
    return sorted(t)[len(t) // 2]
def inplace():
    global a
    a += 2.5
print("%.1f %.1f %.1f %.1f" % (median(lambda: a + 2.5), median(lambda: numpy.sin(a)),
                               median(lambda: numpy.arange(1, n + 1)), median(inplace)))
PY
    )
  fi
  printf '\nFresh results and in place, 10^7 elements, medians of %s runs in ms; ratio = pelmar / loop\n' "$runs"
  printf '%-30s %5s %9s %9s %6s %6s %9s %7s %6s\n' work slots pelmar loop ratio target numpy "/numpy" target
  works=("x 2.5 ADD (new block)" "x SIN (new block)" "10000000 INTERVAL (new block)" "2.5 ADD (in place)")
  for w in 0 1 2 3; do
    for slots in 1 2 4 8; do
      options=()
      [ "$slots" -gt 1 ] && options=(-th1 -c$((slots - 1)))
      prelude="$((10000000 / slots)) SERIAL 2.5 10000000 RESHAPE @w SET 0 @w SET"
      case $w in
        0) took=$(mediantime "ADD|DISCARD" "$reals @x SET $prelude x 2.5 ADD DISCARD." "${options[@]}")
           plain=$("$kernels" add-fresh 10000000 "$slots" "$runs"); target=1.3 ;;
        1) took=$(mediantime "CIRCULAR|DISCARD" "$reals @x SET $prelude x SIN DISCARD." "${options[@]}")
           plain=$("$kernels" sin-fresh 10000000 "$slots" "$runs"); target=1.3 ;;
        2) took=$(mediantime "INTERVAL|DISCARD" "$prelude 10000000 INTERVAL DISCARD." "${options[@]}")
           plain=$("$fillloop" 10000000 "$slots" "$runs"); target=1.5 ;;
        3) took=$(mediantime "ADD|DISCARD" "$reals $prelude 2.5 ADD DISCARD." "${options[@]}")
           plain=$("$kernels" add 10000000 "$slots" "$runs"); target=- ;;
      esac
      theirs=${numpy[$w]:--} numpyratio=- numpytarget=-
      [ "$theirs" != - ] && numpyratio=$(ratio "$took" "$theirs")
      [ "$w" -eq 0 ] && [ "$slots" -eq 8 ] && numpytarget=1.5
      printf '%-30s %5d %9.1f %9.1f %6s %6s %9s %7s %6s\n' "${works[$w]}" "$slots" "$took" \
        "$plain" "$(ratio "$took" "$plain")" "$target" "$theirs" "$numpyratio" "$numpytarget"
    done
  done
  [ ${#numpy[@]} -gt 0 ] || echo "(no python3 with numpy: apt-get install python3-numpy for its figures)"
  echo
fi

# Blocks of one size made, written and released again and again, from the C allocator and
# mapped on huge pages, zero-filled and as unset storage: where mapping starts to pay
# (core/storage.cpp maps from there on), and what a mapping given back and kept saves a result
# that writes every cell.
if wanted storage; then
  for mapped in 0 SIZE_MAX; do
    "${CXX:-c++}" -std=c++20 -O2 -DPELMAR_MAPPEDSTORAGE=$mapped -o "$work/storage" \
      bench/storage.cpp "${storage[@]}"
    "$work/storage"
  done
  # A loop whose turn makes two temporaries of n elements (v 1 ADD, v 2 MULTIPLY) and their sum,
  # at sizes below, at and above where blocks are mapped: the time of an element against 10^6
  # elements' (target at most 2), from the medians of T turns less one turn (start-up), and the
  # brk calls of a turn after the first half of the turns (target 0: blocks let go are kept).
  loop() { printf '%s INTERVAL @v SET. NILADIC v 1 ADD v 2 MULTIPLY ADD DISCARD ; @g SET. %s g LOOP.\n' "$1" "$2"; }
  perelement() {  # n: nanoseconds an element
    local n=$1 turns=$((20000000 / $1 > 20 ? 20000000 / $1 : 20))
    loop "$n" "$turns" > "$work/loop"
    loop "$n" 1 > "$work/once"
    local many once
    many=$(median "$work/loop" | cut -d' ' -f1)
    once=$(median "$work/once" | cut -d' ' -f1)
    awk -v a="$many" -v b="$once" -v n="$n" -v t="$turns" 'BEGIN { printf "%.2f", (a - b) * 1e9 / (n * (t - 1)) }'
  }
  brkperturn() {  # n: brk calls a turn over the second half of 40 turns
    if ! command -v strace > /dev/null; then echo -; return; fi
    local half full
    loop "$1" 20 > "$work/half"
    loop "$1" 40 > "$work/full"
    half=$(strace -f -c -e trace=brk "$binary" < "$work/half" 2>&1 > /dev/null | awk '$NF == "brk" { print $4 }')
    full=$(strace -f -c -e trace=brk "$binary" < "$work/full" 2>&1 > /dev/null | awk '$NF == "brk" { print $4 }')
    awk -v a="${full:-0}" -v b="${half:-0}" 'BEGIN { printf "%.2f", (a - b) / 20 }'
  }
  printf '\nTwo temporaries a turn, medians of %s runs (load: %s)\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-10s %12s %14s %6s %12s %6s\n' elements ns/element "/10^6's" target brk/turn target
  reference=$(perelement 1000000)
  for n in 3000 20000 104857 104858 1000000; do
    each=$(perelement "$n")
    printf '%-10d %12s %14s %6s %12s %6s\n' "$n" "$each" "$(ratio "$each" "$reference")" 2 \
      "$(brkperturn "$n")" 0
  done
  # A result of 10^8 reals twice in a row on 1 and 8 slots (MIN_PARALLEL an 8th of the elements
  # there): x 2.5 ADD, then x 2.5 SUBTRACT, whose rows stand apart, so that the second's time is
  # not the difference of two medians that the first's touch of fresh pages swings. The second
  # result takes the mapping the first gave back (kept: core/storage keeps mappings up to a
  # quarter of the machine's memory). Numpy's second a + 2.5 beside them.
  theirs=-
  [ -n "$python" ] && theirs=$("$python" - <<'PY'
import time, numpy
a = numpy.arange(10**8, dtype=float) + 0.5
t = []
for _ in range(2):
    s = time.perf_counter(); b = a + 2.5; del b; t.append((time.perf_counter() - s) * 1000)
print("%.1f" % t[1])
PY
)
  for slots in 1 8; do
    options=()
    [ "$slots" -gt 1 ] && options=(-th1 -c7)
    big="100000000 SERIAL 0.5 100000000.4 1 COLLECT INTERVAL @x SET $((100000000 / slots)) SERIAL"
    sentence="$big x 2.5 ADD DISCARD x 2.5 SUBTRACT CLEAR."
    first=$(mediantime "ADD|DISCARD" "$sentence" "${options[@]}")
    second=$(mediantime "SUBTRACT|CLEAR" "$sentence" "${options[@]}")
    numpyratio=-
    [ "$theirs" != - ] && numpyratio=$(ratio "$second" "$theirs")
    printf 'x 2.5 ADD of 10^8 reals, %d slot(s): first %s ms, second %s ms, numpy second %s ms, ratio %s\n' \
      "$slots" "$first" "$second" "$theirs" "$numpyratio"
  done
  echo
fi

# INTERVAL of 10^7 elements against the plain loop of bench/fill.cpp, which fills a fresh
# block of as many 40-byte elements, on k slots: the interpreter with -th1 -c(k-1) (serial for
# k = 1), the loop on k threads. The interpreter's time is the sum of its INTERVAL and DISCARD
# rows of -i: the fill, the posting, the join (DISCARD waits for the workers) and the release;
# the loop's runs from the allocation to the join and the release.
if wanted interval; then
for kind in "10000000 INTERVAL DISCARD." "0.5 10000000.4 1 COLLECT INTERVAL DISCARD."; do
  for slots in 1 2 4 8; do
    options=()
    [ "$slots" -gt 1 ] && options=(-th1 -c$((slots - 1)))
    interval=$(mediantime "INTERVAL|DISCARD" "$kind" "${options[@]}")
    plain=$("$fillloop" 10000000 "$slots" "$runs")
    printf '%-45s %d slot(s): INTERVAL %8.1f ms, loop %8.1f ms, ratio %.2f\n' "$kind" "$slots" \
      "$interval" "$plain" "$(awk -v a="$interval" -v b="$plain" 'BEGIN { print a / b }')"
  done
done
fi

# The structural primitives on 10^7 reals bound to a name (so into a new block) on k slots
# (-th1 -c(k-1), serial for k = 1), against the serial loops of bench/structural.cpp that copy
# the same 40-byte elements into the same storage, and numpy's copies of 8-byte elements in the
# same run. The interpreter's time is the sum of the primitive's row of -i (the copy, its slices
# joined before the instruction ends) and DISCARD's (the release); the loop's runs from the new
# block to its release. Before the timed work each sentence makes and lets go of a block of the
# result's size (RESHAPE, or INTERVAL for RESHAPE's own row, and SET: rows not counted), as
# bench/structural.cpp does, so that both write over pages the process already has. MIN_PARALLEL
# is a k-th of the elements, so that the main thread's slice is as large as each worker's.
if wanted structural; then
  g++ -std=c++20 -O2 -o "$work/structural" bench/structural.cpp "${storage[@]}"
  numpy=()
  if [ -n "$python" ]; then
    read -r -a numpy < <("$python" - "$runs" <<'PY'
import sys, time, numpy
runs = int(sys.argv[1]); n = 10**7
a = numpy.arange(n, dtype=float) + 0.5
m = numpy.arange(n) % 2 == 1
def median(work):
    t = []
    for _ in range(runs):
        s = time.perf_counter(); work(); t.append((time.perf_counter() - s) * 1000)
    return sorted(t)[len(t) // 2]
print("%.1f %.1f %.1f %.1f %.1f %.1f %.1f" % (median(lambda: numpy.flip(a).copy()),
      median(lambda: numpy.concatenate((a, a))), median(lambda: a[1:].copy()),
      median(lambda: a[m]), median(lambda: numpy.tile(a, 2)),
      median(lambda: numpy.resize(a, 2 * n)), median(lambda: numpy.arange(1, n + 1))))
PY
    )
  fi
  printf '\nStructural primitives, 10^7 reals, medians of %s runs in ms; ratio = pelmar / serial loop\n' "$runs"
  printf '%-22s %5s %9s %9s %6s %6s %9s %7s %6s\n' sentence slots pelmar loop ratio target numpy \
    /numpy target
  mask="10000000 INTERVAL 2 RESIDUE @m SET"
  rows=(REVERSE CATENATE REST COMPRESS REPLICATE RESHAPE INTERVAL)
  sentences=("x REVERSE" "x x CATENATE" "x REST" "x m COMPRESS" "x 2 REPLICATE"
             "x 20000000 RESHAPE" "10000000 INTERVAL")
  modes=(reverse catenate rest compress catenate catenate fill)
  sizes=(10000000 20000000 9999999 5000000 20000000 20000000 10000000)
  for w in 0 1 2 3 4 5 6; do
    plain=$("$work/structural" "${modes[$w]}" 10000000 "$runs")
    for slots in 1 2 4 8; do
      options=()
      [ "$slots" -gt 1 ] && options=(-th1 -c$((slots - 1)))
      maker="2.5 ${sizes[$w]} RESHAPE"  # INTERVAL where RESHAPE's own row is timed
      [ "$w" -eq 5 ] && maker="${sizes[$w]} INTERVAL"
      prelude="$maker @w SET 0 @w SET $((10000000 / slots)) SERIAL"
      operands="$reals @x SET $mask"
      [ "$w" -eq 6 ] && operands=
      took=$(mediantime "${rows[$w]}|DISCARD" "$operands $prelude ${sentences[$w]} DISCARD." \
        "${options[@]}")
      theirs=${numpy[$w]:--} numpyratio=- numpytarget=-
      [ "$theirs" != - ] && numpyratio=$(ratio "$took" "$theirs")
      [ "$slots" -eq 8 ] && [ "$w" -lt 6 ] && numpytarget=1.5
      printf '%-22s %5d %9.1f %9.1f %6s %6s %9s %7s %6s\n' "${sentences[$w]}" "$slots" "$took" \
        "$plain" "$(ratio "$took" "$plain")" 1.3 "$theirs" "$numpyratio" "$numpytarget"
    done
  done
  [ ${#numpy[@]} -gt 0 ] || echo "(no python3 with numpy: apt-get install python3-numpy for its figures)"
  echo
fi

# SUM of 10^7 reals and integers (the fast path, serial at every slot count: split sums of reals
# would change the last bits, and MIN_PARALLEL stays 10^8 here for the integers) against a sequential loop over as many 40-byte elements, and SQRT and
# LOG10 of 10^7 reals against a loop that rewrites them in place on as many threads as slots.
# The operand is bound to a name first, so that REDUCE's row holds the reduction alone and not
# the release of the operand; the rows of SQRT (translated to POWER, so POWER's) and LOG10 hold
# the posting and slice 0, DISCARD's the join and the release of the result's block.
if wanted reductions; then
for operand in "$reals" "100000000 SERIAL 10000000 INTERVAL"; do
  loop=sum-real
  [ "$operand" = "$reals" ] || loop=sum-integer
  for slots in 1 2 4 8; do
    options=()
    [ "$slots" -gt 1 ] && options=(-th1 -c$((slots - 1)))
    sum=$(mediantime "REDUCE" "$operand @v SET v SUM DISCARD." "${options[@]}")
    plain=$("$kernels" "$loop" 10000000 "$runs")
    printf '%-12s SUM %d slot(s): REDUCE %8.1f ms, loop %8.1f ms, ratio %.2f\n' "$loop" "$slots" \
      "$sum" "$plain" "$(awk -v a="$sum" -v b="$plain" 'BEGIN { print a / b }')"
  done
done
# SUM of 10^7 integers split over 8 slots (the slices' exact totals added: the serial result)
# beside numpy's sum of as many 8-byte integers (target at most 1.5 times numpy's), and beside
# the bound the 40-byte elements set: a loop that adds their 64-bit integers on 8 threads, each
# its slice, reading the same 400 MB (the target where 1.5 times numpy's is below it).
integersum=$(mediantime "REDUCE" "100000000 SERIAL 10000000 INTERVAL @v SET 8008 SERIAL v SUM DISCARD." -th1 -c7)
splitloop=$("$kernels" sum-split 10000000 8 "$runs")
theirs=-
[ -n "$python" ] && theirs=$("$python" - "$runs" <<'PY'
import sys, time, numpy
a = numpy.arange(1, 10**7 + 1, dtype=numpy.int64)
t = []
for _ in range(int(sys.argv[1])):
    s = time.perf_counter(); a.sum(); t.append((time.perf_counter() - s) * 1000)
print("%.1f" % sorted(t)[len(t) // 2])
PY
)
numpyratio=-
[ "$theirs" != - ] && numpyratio=$(ratio "$integersum" "$theirs")
printf 'sum-integer  SUM 8 slot(s) split: REDUCE %8.1f ms, loop %8.1f ms, ratio %.2f, numpy %s ms, ratio %s (target 1.5)\n' \
  "$integersum" "$splitloop" "$(ratio "$integersum" "$splitloop")" "$theirs" "$numpyratio"
# SUM of a nested vector of four 2.5 * 10^6-element real vectors, whose ADD steps post jobs,
# against three ADDs of the same vectors bound to names (REDUCE's row against ADD's).
quarter="0.5 2500000.4 1 COLLECT INTERVAL"
bind="$quarter @a SET $quarter @b SET $quarter @c SET $quarter @d SET"
for slots in 1 2 4 8; do
  options=()
  [ "$slots" -gt 1 ] && options=(-th1 -c$((slots - 1)))
  nested=$(mediantime "REDUCE" "$bind MARK a b c d COLLECT @n SET n SUM DISCARD." "${options[@]}")
  adds=$(mediantime "ADD" "$bind a b ADD c ADD d ADD DISCARD." "${options[@]}")
  printf 'nested SUM %d slot(s): REDUCE %8.1f ms, three ADDs %8.1f ms, ratio %.2f\n' "$slots" \
    "$nested" "$adds" "$(awk -v a="$nested" -v b="$adds" 'BEGIN { print a / b }')"
done
fi

# Words that read the values of 10^7 reals bound to names, on 1 slot, beside numpy's same work
# on as many 8-byte reals: the largest (MAXIMUM's reduction), MATCH of two equal vectors, and
# TRANSPOSE of a 2000 by 5000 matrix; the word's row of -i and DISCARD's, which lets its
# result go.
if wanted words; then
  numpy=()
  if [ -n "$python" ]; then
    read -r -a numpy < <("$python" - "$runs" <<'PY'
import sys, time, numpy
runs = int(sys.argv[1]); n = 10**7
a = numpy.arange(n, dtype=float) + 0.5
b = a.copy()
m = a.reshape(2000, 5000)
def median(work):
    t = []
    for _ in range(runs):
        s = time.perf_counter(); work(); t.append((time.perf_counter() - s) * 1000)
    return sorted(t)[len(t) // 2]
print("%.1f %.1f %.1f" % (median(lambda: a.max()), median(lambda: numpy.array_equal(a, b)),
      median(lambda: m.T.copy())))
PY
    )
  fi
  printf '\nWords on 10^7 reals, 1 slot, medians of %s runs in ms\n' "$runs"
  printf '%-34s %9s %9s %7s\n' sentence pelmar numpy /numpy
  rows=(REDUCE MATCH TRANSPOSE)
  sentences=("x LARGEST" "x y MATCH" "t TRANSPOSE")
  operands="$reals @x SET $reals @y SET x (2000 5000) RESHAPE @t SET"
  for w in 0 1 2; do
    took=$(mediantime "${rows[$w]}|DISCARD" "$operands ${sentences[$w]} DISCARD.")
    theirs=${numpy[$w]:--} numpyratio=-
    [ "$theirs" != - ] && numpyratio=$(ratio "$took" "$theirs")
    printf '%-34s %9.1f %9s %7s\n' "${sentences[$w]}" "$took" "$theirs" "$numpyratio"
  done
  echo
fi

if wanted elementwise; then
for word in SQRT LOG10; do
  row=POWER
  [ "$word" = LOG10 ] && row=LOG10
  for slots in 1 2 4 8; do
    options=()
    [ "$slots" -gt 1 ] && options=(-th1 -c$((slots - 1)))
    took=$(mediantime "$row|DISCARD" "$reals $((1001 * slots)) SERIAL $word DISCARD." "${options[@]}")
    mode=$(echo "$word" | tr 'A-Z' 'a-z')
    plain=$("$kernels" "$mode" 10000000 "$slots" "$runs")
    printf '%-12s %d slot(s): %-9s %8.1f ms, loop %8.1f ms, ratio %.2f\n' "$word" "$slots" "$row" \
      "$took" "$plain" "$(awk -v a="$took" -v b="$plain" 'BEGIN { print a / b }')"
  done
done

# The instructions an element of SIN and LOG10 of reals rewritten in place (targets 126 and 115),
# and of ADD of reals into a new block, by callgrind: the difference between 2 * 10^5 and 10^5
# elements, less INTERVAL's (or INTERVAL's and SET's) own.
if command -v valgrind > /dev/null; then
  instructions() {  # sentence with @N for the element count
    local n
    for n in 100000 200000; do
      printf '%s\n' "${1//@N/$n}" |
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$binary" 2>&1 > /dev/null |
        awk '/Collected/ { print $4 }'
    done | paste -sd' ' | awk '{ printf "%.2f", ($2 - $1) / 100000 }'
  }
  vector="100000000 SERIAL 0.5 @N.4 1 COLLECT INTERVAL"
  alone=$(instructions "$vector DISCARD.")
  bound=$(instructions "$vector @v SET.")
  for row in "SIN|$vector SIN DISCARD.|$alone|126" "LOG10|$vector LOG10 DISCARD.|$alone|115" \
             "v 2.5 ADD (new block)|$vector @v SET v 2.5 ADD DISCARD.|$bound|-"; do
    IFS='|' read -r name sentence base target <<< "$row"
    each=$(instructions "$sentence")
    printf '%-22s %8.2f instructions an element (target %s)\n' "$name" \
      "$(awk -v a="$each" -v b="$base" 'BEGIN { print a - b }')" "$target"
  done
  # The element rules with exact or scaled paths for arguments far out, on ordinary arguments:
  # BINOMIAL of reals cycling through 0.5 to 30 under a complex lower index, RESIDUE of complex
  # numbers by one of their size, CIRCULAR -7 of complex numbers near the origin, beside the
  # count of the build before the far-out paths (48a62bd); then the same rules on the operands
  # their targets are set on: a complex lower index over the cycling reals, the real one,
  # RESIDUE of the cycling reals moved off the axis by a divisor of ordinary size, and MULTIPLY
  # of reals with one integer among them (a mixed share of two runs). Each less the same
  # sentence without the primitive.
  cycling="$vector 0.37 MULTIPLY 29.5 RESIDUE 0.5 ADD"
  near="$vector 0.00001 MULTIPLY 0i0.25 ADD"
  for row in "BINOMIAL, complex|$cycling 2.5i0.5|EXCHANGE BINOMIAL|before: 4722" \
             "RESIDUE, complex|$vector 0i1 ADD 1234567.8i345678.9|RESIDUE|before: 328" \
             "CIRCULAR -7, complex|$near -7|CIRCULAR|before: 338" \
             "BINOMIAL, complex 3i0.5|$cycling 3i0.5|SWAP BINOMIAL|target 3930" \
             "BINOMIAL, real 2.5|$cycling 2.5|SWAP BINOMIAL|target 450" \
             "RESIDUE, by 0.7i0.3|$cycling 0i1 ADD 0.7i0.3|RESIDUE|target 242" \
             "MULTIPLY, mixed|$vector 7 CATENATE 2.5|MULTIPLY|target 210"; do
    IFS='|' read -r name operands words beside <<< "$row"
    each=$(instructions "$operands $words DISCARD.")
    base=$(instructions "$operands DISCARD DISCARD.")
    printf '%-22s %8.2f instructions an element (%s)\n' "$name" \
      "$(awk -v a="$each" -v b="$base" 'BEGIN { print a - b }')" "$beside"
  done
fi
# ADD of 10^4 and 10^5 reals bound to a name into a new block in a loop of turns (one
# temporary a turn), against numpy's a + 2.5 of as many (target at most 4 times numpy's) and the
# plain loop writing the same 40-byte elements turn after turn (kernels add-turns), whose five
# times numpy's bytes bound how near numpy the interpreter can come.
for n in 10000 100000; do
  turns=$((100000000 / n))
  printf '0.5 %s.4 1 COLLECT INTERVAL @v SET. NILADIC v 2.5 ADD DISCARD ; @g SET. %s g LOOP.\n' \
    "$n" "$turns" > "$work/fresh"
  printf '0.5 %s.4 1 COLLECT INTERVAL @v SET. NILADIC v 2.5 ADD DISCARD ; @g SET. 1 g LOOP.\n' \
    "$n" > "$work/freshonce"
  many=$(median "$work/fresh" | cut -d' ' -f1)
  once=$(median "$work/freshonce" | cut -d' ' -f1)
  ours=$(awk -v a="$many" -v b="$once" -v n="$n" -v t="$turns" 'BEGIN { printf "%.2f", (a - b) * 1e9 / (n * (t - 1)) }')
  theirs=-
  [ -n "$python" ] && theirs=$("$python" - "$n" "$turns" <<'PY'
import sys, time, numpy
n, turns = int(sys.argv[1]), int(sys.argv[2])
a = numpy.arange(n, dtype=float) + 0.5
s = time.perf_counter()
for _ in range(turns):
    b = a + 2.5
    del b
print("%.2f" % ((time.perf_counter() - s) * 1e9 / (n * turns)))
PY
)
  numpyratio=-
  [ "$theirs" != - ] && numpyratio=$(ratio "$ours" "$theirs")
  plain=$(awk -v t="$("$kernels" add-turns "$n" 1 "$runs")" -v n="$n" -v k="$turns" \
    'BEGIN { printf "%.2f", t * 1e6 / (n * k) }')
  printf 'v 2.5 ADD of %-6d in a loop: %s ns an element, numpy %s, ratio %s (target 4); loop %s, ratio %s\n' \
    "$n" "$ours" "$theirs" "$numpyratio" "$plain" "$(ratio "$ours" "$plain")"
done

# SIN and ATANH of 10^7 reals, rewritten in place (CIRCULAR's row and DISCARD's, as above), and
# EQUIVALENT of two 10^7-element real vectors bound to names, so into a new block, against loops
# doing the same on as many threads as slots.
unit="100000000 SERIAL -0.5 0.49999995 0.0000001 COLLECT INTERVAL"
for word in SIN ATANH EQUIVALENT; do
  row=CIRCULAR
  for slots in 1 2 4 8; do
    options=()
    [ "$slots" -gt 1 ] && options=(-th1 -c$((slots - 1)))
    case $word in
      SIN) sentence="$reals $((1001 * slots)) SERIAL SIN DISCARD." ;;
      ATANH) sentence="$unit $((1001 * slots)) SERIAL ATANH DISCARD." ;;
      EQUIVALENT)
        row=EQUIVALENT
        sentence="$reals @a SET $reals @b SET $((1001 * slots)) SERIAL a b EQUIVALENT DISCARD." ;;
    esac
    took=$(mediantime "$row|DISCARD" "$sentence" "${options[@]}")
    mode=$(echo "$word" | tr 'A-Z' 'a-z')
    plain=$("$kernels" "$mode" 10000000 "$slots" "$runs")
    printf '%-12s %d slot(s): %-10s %8.1f ms, loop %8.1f ms, ratio %.2f\n' "$word" "$slots" "$row" \
      "$took" "$plain" "$(awk -v a="$took" -v b="$plain" 'BEGIN { print a / b }')"
  done
done
fi

# RESIDUE of 10^7 reals by a real and of 10^7 complex numbers by a complex one of their size, and BINOMIAL of
# 10^6 reals and complex numbers between 0.5 and 30 under a real or a complex lower index: the
# primitive's row and DISCARD's, on 1 and 4 slots, for a change to their rules to be weighed by.
ordinary="0.5 30 0.000029 COLLECT INTERVAL"
if wanted elementwise; then
for slots in 1 4; do
  options=()
  [ "$slots" -gt 1 ] && options=(-th1 -c$((slots - 1)))
  for row in "RESIDUE of reals|$reals|3.3 RESIDUE" "RESIDUE of complex numbers|$reals 0i1 ADD|1234567.8i345678.9 RESIDUE" \
             "BINOMIAL of reals|$ordinary 2.5 EXCHANGE|BINOMIAL" \
             "BINOMIAL of complex numbers|$ordinary 2.5i0.5 EXCHANGE|BINOMIAL"; do
    IFS='|' read -r word operands words <<< "$row"
    took=$(mediantime "${word%% *}|DISCARD" "$operands $((1001 * slots)) SERIAL $words DISCARD." "${options[@]}")
    printf '%-28s %d slot(s): %8.1f ms\n' "$word" "$slots" "$took"
  done
done
fi

# The element-wise monadic primitives on 10^7 reals held by the stack alone (so rewritten in
# place), each sentence timed with its join by -t, against the raw loop of bench/rawloop.cpp
# compiled with the project's flags and run on as many threads as the interpreter has slots.
if wanted monadic; then
flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=//p' "$build/CMakeCache.txt")
g++ -std=c++20 $flags -pthread bench/rawloop.cpp -o "$work/rawloop"
monadictime() {  # primitive, options...
  local f=$1
  shift
  for _ in $(seq "$runs"); do
    echo "CLEAR -5 4.9999995 0.000001 COLLECT INTERVAL 1."
    echo "DISCARD $f 1."
  done > "$work/monadic.pel"
  "$binary" -q -t "$@" < "$work/monadic.pel" 2>/dev/null | awk '
    /mS / { for (i = 1; i <= NF; i++) if ($i ~ /mS$/) {
              split($(i - 1), ms, "."); t = (ms[1] * 60 + ms[2]) * 1000 + ($i + 0) + ($(i + 1) + 0) / 1000 }
            if (++n % 2 == 0) print t }' | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] }'
}
for f in NEGATIVE MAGNITUDE FLOOR EXPONENTIAL NOT LOGICAL RANDOM; do
  for c in 0 2 4 8; do
    slots=$((c ? c + 1 : 1))
    options=$([ "$c" -gt 0 ] && echo "-c$c" || true)
    mine=$(monadictime "$f" $options)
    raw=$("$work/rawloop" "$(echo "$f" | tr 'A-Z' 'a-z')" "$slots" 10000000 "$runs")
    printf '%-12s %-4s %10s ms  raw loop on %d threads %10s ms  ratio %s\n' "$f" "${options:--}" \
      "$mine" "$slots" "$raw" "$(awk -v a="$mine" -v b="$raw" 'BEGIN { printf "%.2f", a / b }')"
  done
done

fi

# Start-up and shut-down, and 100,000 sentences of stack instructions that leave the stack as
# they found them; with strace, the system calls a sentence makes (those of 1,000 sentences less
# those of an empty input, per sentence: reading and writing are all it should need).
if wanted sentences; then
awk 'BEGIN { for (i = 0; i < 100000; i++) print "1 2 SWAP DUPLICATE DISCARD DISCARD DISCARD." }' \
  > "$work/sentences.pel"
head -n 1000 "$work/sentences.pel" > "$work/thousand.pel"
: > "$work/empty.pel"
printf 'start-up and shut-down (-q, empty input): %s\n' "$(median "$work/empty.pel" -q)"
printf '100000 sentences of stack instructions:   %s\n' "$(median "$work/sentences.pel" -q)"
if command -v strace > /dev/null; then
  calls() {  # input: the system calls of one run, by name
    strace -f -c -o "$work/calls" "$binary" -q < "$1" > /dev/null 2>&1
    awk '$1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { print $NF, $4 }' "$work/calls"
  }
  calls "$work/empty.pel" > "$work/calls.empty"
  calls "$work/thousand.pel" | awk 'NR == FNR { base[$1] = $2; next }
      { n = ($2 - base[$1]) / 1000; if (n >= 0.01) line = line sprintf(" %s %.2f", $1, n) }
      END { print "system calls per sentence (strace):" (line ? line : " none") }' "$work/calls.empty" -
fi
fi

# ADD and SUBTRACT of 10^7-element vectors against raw loops, and numpy's add when there is one.
if wanted addsub; then
"$build/bench_addsub"
if [ -n "$python" ]; then
  "$python" - <<'PY'
import time, numpy
a = numpy.arange(10**7, dtype=float); b = a.copy(); t = []
for _ in range(5):
    s = time.perf_counter(); c = a + b; t.append((time.perf_counter() - s) * 1000); del c
print("numpy add of two 10^7 reals, new array: %.1f ms (median of 5)" % sorted(t)[2])
PY
fi
fi

# The large-array rows beside numpy, each the median of pairs run one after the other in one
# run (bench/pairs.py): at 1 slot pinned to one processor (PIN, the last one unless given), at 8
# slots to eight; then the peak memory of one x 2.5 ADD of 10^7 and of 10^8 reals beside
# numpy's a + 2.5 of as many (/usr/bin/time's maximum resident set, target at most 1.2 times).
if wanted numpy; then
if [ -n "$python" ]; then
  last=$(($(nproc) - 1))
  pin=${PIN:-$last}
  printf '\nBeside numpy, medians of %s pairs (load: %s)\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
  taskset -c "$pin" "$python" bench/pairs.py "$binary" "$runs" 1
  [ "$last" -ge 7 ] && taskset -c "$((last - 7))-$last" "$python" bench/pairs.py "$binary" "$runs" 8
  if [ -x /usr/bin/time ]; then
    peak() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1; }  # kilobytes
    for n in 10000000 100000000; do
      echo "0.5 $n.4 1 COLLECT INTERVAL @x SET x 2.5 ADD DISCARD." > "$work/peak"
      ours=$(peak "$binary" -q < "$work/peak")
      theirs=$(peak "$python" -c "import numpy; a = numpy.arange($n, dtype=float) + 0.5; b = a + 2.5")
      printf 'peak memory of x 2.5 ADD of %d reals: %d MB, numpy %d MB, ratio %s (target 1.2)\n' \
        "$n" "$((ours / 1024))" "$((theirs / 1024))" "$(ratio "$ours" "$theirs")"
    done
  fi
else
  echo "(no python3 with numpy: apt-get install python3-numpy for the rows beside it)"
fi
fi

# Nested values read as flat ones are: a name bound to 10^5 texts read at every turn of a LOOP,
# beside one bound to 10^5 integers; and a binary tree bound to a name read at depth 2 and at
# depth 14, which a copy that holds the tree's data block alone reads in the same time. Each in
# microseconds a reading (10^6 readings, the run less the run that only makes the value) and in
# instructions a reading (valgrind, 10^5 readings, less the same). Then the instructions a word
# on an 8-element vector costs: the LOOP turn with the word less the same turn with DISCARD in
# its place.
if wanted nested; then
  seconds() { median "$1" -q | awk '{ print $1 }'; }
  instructions() {  # input file: the instructions a run of it executes (valgrind)
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$binary" -q < "$1" 2>&1 > /dev/null |
      awk '/Collected :/ { print $NF }'
  }
  difference() { awk -v a="$1" -v b="$2" -v n="$3" -v f="$4" 'BEGIN { printf f, (a - b) / n }'; }
  counting=
  command -v valgrind > /dev/null && counting=1
  reading() {  # making sentence: microseconds and instructions a reading of t
    printf '%s\n' "$1" > "$work/made.pel"
    printf '%s\n1000000 MONADIC DISCARD t SHAPE DISCARD ; LOOP.\n' "$1" > "$work/read.pel"
    printf '%s\n100000 MONADIC DISCARD t SHAPE DISCARD ; LOOP.\n' "$1" > "$work/counted.pel"
    printf '%10s' "$(difference "$(seconds "$work/read.pel")" "$(seconds "$work/made.pel")" 1 '%.3f')"
    if [ -n "$counting" ]; then
      printf ' %12s' "$(difference "$(instructions "$work/counted.pel")" \
                                  "$(instructions "$work/made.pel")" 100000 '%.0f')"
    fi
  }
  tree() { echo "0 @t SET. $1 MONADIC DISCARD MARK t t COLLECT @t SET ; LOOP."; }
  printf '\nReading a nested value, medians of %s runs\n' "$runs"
  printf '%-44s %10s %12s %8s\n' work 'us a turn' 'Ir a turn' 'target'
  printf '%-44s %s %8s\n' "t bound to 10^5 texts" \
    "$(reading "100000 INTERVAL MONADIC DISCARD 'ab' ; EACH @t SET.")" '5 us'
  printf '%-44s %s\n' "t bound to 10^5 integers" "$(reading "100000 INTERVAL @t SET.")"
  printf '%-44s %s\n' "a tree of depth 2" "$(reading "$(tree 2)")"
  printf '%-44s %s %8s\n' "a tree of depth 14" "$(reading "$(tree 14)")" '2x'
  if [ -n "$counting" ]; then
    vector='(1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5) @x SET.'
    printf '\nA word on an 8-element vector of reals: instructions a word (valgrind, 10^5 turns)\n'
    printf '%-44s %12s %8s\n' word instructions target
    for row in 'ADD|x 2.5' 'CATENATE|x x' 'COMPRESS|x (1 0 1 1 0 1 0 1)' 'REVERSE|x' 'NEGATIVE|x'; do
      word=${row%%|*}
      operands=${row#*|}
      discards=$(echo "$operands" | awk '{ for (i = 2; i <= NF; i++) printf " DISCARD" }')
      printf '%s\n' "$vector 100000 MONADIC DISCARD $operands $word DISCARD ; LOOP." > "$work/with.pel"
      printf '%s\n' "$vector 100000 MONADIC DISCARD $operands$discards DISCARD ; LOOP." > "$work/without.pel"
      printf '%-44s %12s %8s\n' "$word" \
        "$(difference "$(instructions "$work/with.pel")" "$(instructions "$work/without.pel")" 100000 '%.0f')" 300
    done
  fi
fi

# Many small steps: a LOOP of scalar additions, EACH of an addition and EACH of a named function
# over 10^6 elements, against CPython doing the same work (a for loop, a list comprehension, a
# function call per element), and Lua 5.4 where it is installed (a for loop calling a function,
# as LOOP runs its body, a loop over a table, a function call per element); then user functions
# that call: Fibonacci by recursion in the guide's stack form and with a VARS slot, Ackermann with local slots and
# labels, EACH of a function with a `.name` and of one with a `$name`, each a call per turn.
# Each side is timed as a user would, whole runs less an empty run, the runs of every side taken
# in turn, so that all meet the same load.
if wanted steps; then
  # The interpreter itself, not a wrapper that picks one, whose start would swamp the figures.
  cpython=
  for candidate in "${pythons[@]}"; do
    cpython=$("$candidate" -c 'import sys; print(sys.executable)' 2>/dev/null) && break
  done
  if [ -z "$cpython" ]; then
    echo "(no python3: the small steps need it for their comparison)"
  else
    fib='MONADIC DUP 2 LESS CHECK RETURN ?Y DUP 1 SUBTRACT fib SWAP 2 SUBTRACT fib ADD ; VERB @fib SET.'
    # The same with its argument in a VARS slot, as the guide writes it.
    slotfib='VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN ?Y &1 1 SUBTRACT fib &1 2 SUBTRACT fib ADD ; VERB @fib SET.'
    ack='0 @calls SET. VARS 2 DYADIC @&2 SET @&1 SET calls 1 ADD @calls SET &1 0 EQUAL CHECK @%m ?N JUMP ?N &2 1 ADD RETURN %m &2 0 EQUAL CHECK @%n ?N JUMP ?N &1 1 SUBTRACT 1 ack RETURN %n &1 1 SUBTRACT &1 &2 1 SUBTRACT ack ack ; VERB @ack SET.'
    # The size of each program's timed run and of its counted one, and the turns (calls) of each.
    sizes=(1000000 1000000 1000000 27 7 1000000 1000000 27)
    counts=(100000 100000 100000 20 4 100000 100000 20)
    turns() {  # k, size: the turns the k-th program of that size makes
      case $1 in
        3|7) awk -v n="$2" 'BEGIN { a = 0; b = 1; for (i = 0; i < n; i++) { t = a + b; a = b; b = t }; print 2 * b - 1 }' ;;
        4) case $2 in 7) echo 693964 ;; 4) echo 10307 ;; esac ;;
        *) echo "$2" ;;
      esac
    }
    steps() {  # k, size: the k-th program
      case $1 in
        0) echo "0 $2 DYADIC DISCARD 1 ADD ; LOOP DISCARD." ;;
        1) echo "$2 INTERVAL MONADIC 1 ADD ; EACH DISCARD." ;;
        2) echo "MONADIC 1 ADD ; VERB @inc SET. $2 INTERVAL MONADIC inc ; EACH DISCARD." ;;
        3) echo "$fib $2 fib DISCARD." ;;
        4) echo "$ack 3 $2 ack DISCARD." ;;
        5) echo "MONADIC @.v SET .v 1 ADD ; VERB @inc SET. $2 INTERVAL MONADIC inc ; EACH DISCARD." ;;
        6) echo "MONADIC @\$v SET \$v 1 ADD ; VERB @inc SET. $2 INTERVAL MONADIC inc ; EACH DISCARD." ;;
        7) echo "$slotfib $2 fib DISCARD." ;;
      esac
    }
    theirs() {  # k, size: CPython doing the same work
      case $1 in
        0) printf 'x = 0\nfor i in range(%s):\n    x = x + 1\n' "$2" ;;
        1) printf 'r = list(range(1, %s + 1))\ny = [v + 1 for v in r]\n' "$2" ;;
        2) printf 'def inc(v):\n    return v + 1\nr = list(range(1, %s + 1))\ny = [inc(v) for v in r]\n' "$2" ;;
        3|7) printf 'def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\nfib(%s)\n' "$2" ;;
        4) printf 'import sys\nsys.setrecursionlimit(100000)\ncalls = 0\ndef ack(m, n):\n    global calls\n    calls += 1\n    if m == 0:\n        return n + 1\n    if n == 0:\n        return ack(m - 1, 1)\n    return ack(m - 1, ack(m, n - 1))\nack(3, %s)\n' "$2" ;;
        5|6) printf 'def inc(x):\n    v = x\n    return v + 1\nr = list(range(1, %s + 1))\ny = [inc(v) for v in r]\n' "$2" ;;
      esac
    }
    lua=$(command -v lua5.4 || true)
    theirlua() {  # k, size: Lua doing the same work
      case $1 in
        0) printf 'local function step(x) return x + 1 end\nlocal x = 0\nfor i = 1, %s do x = step(x) end\n' "$2" ;;
        1) printf 'local r = {}\nfor i = 1, %s do r[i] = i end\nlocal y = {}\nfor i = 1, #r do y[i] = r[i] + 1 end\n' "$2" ;;
        2) printf 'local function inc(v) return v + 1 end\nlocal r = {}\nfor i = 1, %s do r[i] = i end\nlocal y = {}\nfor i = 1, #r do y[i] = inc(r[i]) end\n' "$2" ;;
        3|7) printf 'local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nfib(%s)\n' "$2" ;;
        4) printf 'local calls = 0\nlocal function ack(m, n)\n  calls = calls + 1\n  if m == 0 then return n + 1 end\n  if n == 0 then return ack(m - 1, 1) end\n  return ack(m - 1, ack(m, n - 1))\nend\nack(3, %s)\n' "$2" ;;
        5|6) printf 'local function inc(x) local v = x return v + 1 end\nlocal r = {}\nfor i = 1, %s do r[i] = i end\nlocal y = {}\nfor i = 1, #r do y[i] = inc(r[i]) end\n' "$2" ;;
      esac
    }
    names=("LOOP adding 1 (for loop)" "EACH of 1 ADD (list comprehension)"
           "EACH of a named function (a call per element)"
           "27 fib, recursion (635,621 calls)" "3 7 ack, VARS and labels (693,964 calls)"
           "EACH of a function with a .name" "EACH of a function with a \$name"
           "27 fib with a VARS slot (635,621 calls)")
    targets=(1.0 0.3 0.5 1.0 1.0 0.7 0.7 1.0)
    : > "$work/empty.pel"
    : > "$work/empty.py"
    : > "$work/empty.lua"
    clocked() {  # command...: the seconds one run takes
      local start end
      start=$(date +%s.%N)
      "$@" > /dev/null 2>&1
      end=$(date +%s.%N)
      awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
    }
    middle() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
    # Instructions a turn, which do not move with the machine's load: valgrind's count of 10^5
    # turns less that of an empty run, on both sides.
    counted() {  # command...: the instructions one run executes, its input on standard input
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null |
        awk '/Collected :/ { print $NF }'
    }
    perturn() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.0f", (a - b) / n }'; }
    counting=
    if command -v valgrind > /dev/null; then
      counting=1
      emptyrun=$(counted "$binary" -q < "$work/empty.pel")
      emptypy=$(counted "$cpython" "$work/empty.py" < /dev/null)
    fi
    printf '\nSmall steps beside %s (%s), 10^6 turns (a call a turn for the functions), whole runs less an empty run, medians of %s runs in ms' \
      "$cpython" "$("$cpython" -c 'import platform; print(platform.python_version())')" "$runs"
    [ -n "$counting" ] && printf ';\ninstructions a turn (valgrind, 10^5 turns, 21,891 calls of 20 fib in either form, 10,307 of 3 4 ack, less an empty run)'
    printf '\n%-48s %9s %9s %6s %6s' work pelmar cpython ratio target
    [ -n "$lua" ] && printf ' %9s %6s' lua5.4 ratio
    [ -n "$counting" ] && printf ' %9s %9s' 'pelmar Ir' 'cpython Ir'
    printf '\n'
    for k in 0 1 2 3 7 4 5 6; do
      steps "$k" "${sizes[$k]}" > "$work/steps.pel"
      theirs "$k" "${sizes[$k]}" > "$work/steps.py"
      theirlua "$k" "${sizes[$k]}" > "$work/steps.lua"
      : > "$work/mine" ; : > "$work/cpython" ; : > "$work/lua"
      for _ in $(seq "$runs"); do
        e=$(clocked "$binary" -q < "$work/empty.pel")
        m=$(clocked "$binary" -q < "$work/steps.pel")
        pe=$(clocked "$cpython" -c pass)
        p=$(clocked "$cpython" "$work/steps.py")
        awk -v a="$m" -v b="$e" 'BEGIN { print (a - b) * 1000 }' >> "$work/mine"
        awk -v a="$p" -v b="$pe" 'BEGIN { print (a - b) * 1000 }' >> "$work/cpython"
        if [ -n "$lua" ]; then
          le=$(clocked "$lua" "$work/empty.lua")
          l=$(clocked "$lua" "$work/steps.lua")
          awk -v a="$l" -v b="$le" 'BEGIN { print (a - b) * 1000 }' >> "$work/lua"
        fi
      done
      mine=$(middle < "$work/mine")
      theirtime=$(middle < "$work/cpython")
      printf '%-48s %9.1f %9.1f %6s %6s' "${names[$k]}" "$mine" "$theirtime" \
        "$(ratio "$mine" "$theirtime")" "${targets[$k]}"
      if [ -n "$lua" ]; then
        luatime=$(middle < "$work/lua")
        printf ' %9.1f %6s' "$luatime" "$(ratio "$mine" "$luatime")"
      fi
      if [ -n "$counting" ]; then
        steps "$k" "${counts[$k]}" > "$work/counted.pel"
        theirs "$k" "${counts[$k]}" > "$work/counted.py"
        ours=$(counted "$binary" -q < "$work/counted.pel")
        python=$(counted "$cpython" "$work/counted.py" < /dev/null)
        made=$(turns "$k" "${counts[$k]}")
        printf ' %9s %9s' "$(perturn "$ours" "$emptyrun" "$made")" "$(perturn "$python" "$emptypy" "$made")"
      fi
      printf '\n'
    done
    # Programs of the public benchmarks as a user writes them from the guide, beside the same
    # programs in Python (bench/NAME.pel and NAME.py): binary-trees of depth 12, n-body of 10^4
    # steps over vectors of five, fannkuch-redux of 8. Whole runs less an empty run, medians.
    sed 's/^MARK 7 fannkuch COLLECT\.$/MARK 8 fannkuch COLLECT./' bench/fannkuch.pel > "$work/fannkuch8.pel"
    printf '\nPrograms beside %s, whole runs less an empty run, medians of %s runs in ms\n' \
      "$cpython" "$runs"
    printf '%-48s %9s %9s %6s %6s\n' program pelmar cpython ratio target
    for row in "binary-trees, depth 12|bench/binarytrees.pel|bench/binarytrees.py|1.0" \
               "n-body, 10^4 steps|bench/nbody.pel|bench/nbody.py|1.0" \
               "fannkuch-redux, 8|$work/fannkuch8.pel|bench/fannkuch.py 8|2.0"; do
      IFS='|' read -r name program theirprogram target <<< "$row"
      : > "$work/mine" ; : > "$work/cpython"
      for _ in $(seq "$runs"); do
        e=$(clocked "$binary" -q < "$work/empty.pel")
        m=$(clocked "$binary" -q < "$program")
        pe=$(clocked "$cpython" -c pass)
        # shellcheck disable=SC2086
        p=$(clocked "$cpython" $theirprogram)
        awk -v a="$m" -v b="$e" 'BEGIN { print (a - b) * 1000 }' >> "$work/mine"
        awk -v a="$p" -v b="$pe" 'BEGIN { print (a - b) * 1000 }' >> "$work/cpython"
      done
      mine=$(middle < "$work/mine")
      theirtime=$(middle < "$work/cpython")
      printf '%-48s %9.1f %9.1f %6s %6s\n' "$name" "$mine" "$theirtime" \
        "$(ratio "$mine" "$theirtime")" "$target"
    done
  fi
fi

# The hand-off of jobs to the workers, whole processes, wall medians of `runs` runs taken in pairs
# (the serial run and the one with workers one after the other, so that a change of the
# machine's load falls on both; the words' rows in rounds of the serial run and both with
# workers): on a machine shared with other work the figures move with its
# load, which is printed. (1) A job of 16 elements at every turn (`1 SERIAL`: each word above it is
# handed out), the time a turn takes more than serially, target at most 5 us. (2) Every size
# from 10^3 to 10^7 elements of six words, the turns alone (less the operands' run), with -c4
# and -th1 -c7 against serially: the default
# threshold, which follows the cost of the word's elements, hands a job out only where that does
# not lose (target at most 1.05), and ADD at 10^5 gains (target at most 1/1.5 at -th1 -c7).
# (3) Three programs of many small steps with `1 SERIAL` at -c4 (target at most 3 s each). (4) The
# processor time an interpreter with seven workers takes over 10 SLEEP (target at most 0.1 s).
if wanted handoff; then
  printf '\nHanding jobs to the workers, wall medians of %s runs in pairs or rounds (load: %s)\n' "$runs" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  seconds() {  # input file, options...: one run's wall time
    local input=$1 start end
    shift
    start=$(date +%s.%N)
    "$binary" -q "$@" < "$input" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
  }
  middle() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
  paired() {  # input file, options...: the medians of the serial run and of the one with them
    : > "$work/serial"
    : > "$work/workers"
    for _ in $(seq "$runs"); do
      seconds "$1" >> "$work/serial"
      seconds "$@" >> "$work/workers"
    done
    echo "$(middle < "$work/serial") $(middle < "$work/workers")"
  }
  printf '%s\n' '1 SERIAL. 20000 MONADIC DISCARD (1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16) 2 MULTIPLY DISCARD ; LOOP.' > "$work/turns"
  for options in -c1 -c4 "-th1 -c7"; do
    # shellcheck disable=SC2086
    read -r serial workers < <(paired "$work/turns" $options)
    printf '1 SERIAL, 16 elements, 20000 turns, %-9s serial %7.3f s, workers %7.3f s: %6.2f us a turn more (target 5)\n' \
      "$options" "$serial" "$workers" "$(awk -v a="$serial" -v b="$workers" 'BEGIN { print (b - a) * 1e6 / 20000 }')"
  done
  # Each row the same elements in all at every size, about a fifth of a second of serial work,
  # less the run of the operands alone with the same options, so that neither making 10^7
  # elements nor starting the process (a few ms) weighs on the ratio; each round runs the
  # three one after another, each round starting with the next of them, so that none always
  # follows another, and each time is the median of its rounds' differences. Each ratio is the
  # median of its rounds' own ratios: the runs of a round meet the same load, which on a shared
  # machine (or a virtual one, whose host lends its processors to others) moves a run's time by
  # half from one second to the next, far more than a hand-off, and the ratio of two medians
  # would take it whole.
  printf '\n%-22s %9s %7s %9s %9s %7s %9s %7s %7s\n' word elements turns serial -c4 ratio "-th1 -c7" ratio target
  words=("x 2.5 ADD|500000000" "x 2.5 MULTIPLY|150000000" "x SIN|20000000" "i SUM|500000000"
         "x REVERSE|300000000" "x m COMPRESS|200000000")
  rounds() {  # file of a round's times with workers: the median of its ratios to the serial runs'
    paste "$1" "$work/serial" | awk '{ printf "%.4f\n", ($2 > 0 ? $1 / $2 : 0) }' | middle |
      awk '{ printf "%.2f", $1 }'
  }
  net() {  # loop, operands alone, options...: one round's difference
    local loop=$1 alone=$2 full
    shift 2
    full=$(seconds "$loop" "$@")
    awk -v a="$full" -v b="$(seconds "$alone" "$@")" 'BEGIN { print a - b }'
  }
  for n in 1000 10000 100000 1000000 10000000; do
    for row in "${words[@]}"; do
      IFS='|' read -r word elements <<< "$row"
      turns=$((elements / n))
      # The operands the word reads alone: making the others would only add to what is taken off.
      operands=
      [[ " $word " == *" x "* ]] && operands+="0.5 $n.4 1 COLLECT INTERVAL @x SET "
      [[ " $word " == *" i "* ]] && operands+="$n INTERVAL @i SET "
      [[ " $word " == *" m "* ]] && operands+="$n INTERVAL 2 RESIDUE @m SET "
      operands="${operands% }."
      echo "$operands" > "$work/alone"
      printf '%s\n%s MONADIC DISCARD %s DISCARD ; LOOP.\n' "$operands" "$turns" "$word" > "$work/word"
      : > "$work/serial"
      : > "$work/four"
      : > "$work/eight"
      for round in $(seq "$runs"); do
        for turn in 0 1 2; do
          case $(((round + turn) % 3)) in
            0) net "$work/word" "$work/alone" >> "$work/serial" ;;
            1) net "$work/word" "$work/alone" -c4 >> "$work/four" ;;
            2) net "$work/word" "$work/alone" -th1 -c7 >> "$work/eight" ;;
          esac
        done
      done
      serial=$(middle < "$work/serial")
      four=$(middle < "$work/four")
      eight=$(middle < "$work/eight")
      target=1.05
      [ "$n" = 100000 ] && [ "$word" = "x 2.5 ADD" ] && target="1.05, 0.67 at -th1 -c7"
      printf '%-22s %9d %7d %9.3f %9.3f %7s %9.3f %7s %7s\n' "$word" "$n" "$turns" "$serial" "$four" \
        "$(rounds "$work/four")" "$eight" "$(rounds "$work/eight")" "$target"
    done
  done
  # What an element of each family of src/parallel/jobcosts.cpp costs on one slot, from which
  # the default threshold follows: the word's -i row over 10^5 elements less its row over 10^4,
  # in nanoseconds an element, on the cheaper of the operands' kinds where the family's words
  # differ by kind.
  printf '\n%-22s %9s\n' "word (row)" "ns each"
  elementcost() {  # word, row
    local n times=()
    for n in 10000 100000; do
      times+=("$(mediantime "$2" "$n INTERVAL @i SET 0.5 $n.4 1 COLLECT INTERVAL @x SET $n INTERVAL 2 RESIDUE @m SET. $((3000000 / n)) MONADIC DISCARD $1 DISCARD ; LOOP.")")
    done
    # milliseconds over 300 and 30 turns: microseconds a turn, then nanoseconds an element
    awk -v a="${times[0]}" -v b="${times[1]}" 'BEGIN { printf "%.2f", (b / 30 - a / 300) * 1e6 / 90000 }'
  }
  for row in "x 2.5 ADD|ADD" "x REVERSE|REVERSE" "x 2.5 LESS|LESS" "i 3 MULTIPLY|MULTIPLY" \
             "x m COMPRESS|COMPRESS" "m m AND|AND" "x NEGATIVE|NEGATIVE" "x FLOOR|FLOOR" \
             "x 2.5 MAXIMUM|MAXIMUM" "x SIN|CIRCULAR" "x EXP|EXPONENTIAL" "x ISNUMBER|ISNUMBER" \
             "i 3 BINOMIAL|BINOMIAL"; do
    IFS='|' read -r word name <<< "$row"
    printf '%-22s %9s\n' "$word ($name)" "$(elementcost "$word" "$name")"
  done
  echo
  for program in fannkuch queens roman; do
    { echo "1 SERIAL."; cat "bench/$program.pel"; } > "$work/program"
    read -r serial workers < <(paired "$work/program" -c4)
    printf '%-9s with 1 SERIAL: serial %7.3f s, -c4 %7.3f s (target 3)\n' "$program" "$serial" "$workers"
  done
  printf '%s\n' '10 SLEEP.' > "$work/sleep"
  used=$( { /usr/bin/time -f '%U %S' "$binary" -q -th1 -c7 < "$work/sleep" > /dev/null; } 2>&1 | tail -n 1)
  printf '10 SLEEP at -th1 -c7: %s s of processor time in all threads (target 0.1)\n' \
    "$(echo "$used" | awk '{ print $1 + $2 }')"
  echo
fi
