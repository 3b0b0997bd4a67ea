#!/usr/bin/env bash
# The counts of the timing report (-if) for a program of many small steps: scalar primitives in
# LOOPs, EACH of a primitive and of a named function. Each row's operations and floating-point
# operations are given; the times, which differ from run to run, are not read. The same counts
# with worker slots, which such steps leave alone.
set -u
binary=$1
program='0 200 DYADIC DISCARD 1 ADD ; LOOP. 0.5 300 DYADIC DISCARD 1.5 MULTIPLY ; LOOP.
MONADIC 1 ADD ; VERB @inc SET. 50 INTERVAL MONADIC inc ; EACH.
40 INTERVAL MONADIC NEGATIVE 2 ADD ; EACH. 7 NEGATIVE 2.5 MAGNITUDE ADD.'
expected='ADD: 291.000 ops 292.000 fpops
DISCARD: 500.000 ops
EACH: 220.000 ops
INTERVAL: 90.000 ops
LOOP: 1.000 Kops
MAGNITUDE: 1.000 ops
MULTIPLY: 300.000 ops 600.000 fpops
NEGATIVE: 41.000 ops
OPERATOR: 1.000 ops
SET: 1.000 ops'
for options in -if "-if -c2"; do
  out=$("$binary" $options <<< "$program" 2>/dev/null) || { echo "$options: status $?"; exit 1; }
  counts=$(awk '
    /^[A-Z][A-Z0-9_]*:/ { name = $1; next }
    /^-----/ { name = "" }
    name != "" && /ops$/ && !/fpops$/ { n = $(NF - 1); sub(/.*,/, "", n); rows[name] = n " " $NF }
    name != "" && /fpops$/ { rows[name] = rows[name] " " $(NF - 1) " fpops" }
    END { for (r in rows) print r, rows[r] }' <<< "$out" | sort)
  if [ "$counts" != "$expected" ]; then
    echo "$options: the counts differ"
    diff <(echo "$expected") <(echo "$counts")
    exit 1
  fi
done
exit 0
