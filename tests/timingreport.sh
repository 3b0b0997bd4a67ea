#!/usr/bin/env bash
# The timing report at exit, whose figures differ from run to run, checked by its frame: with
# worker slots it has a row per slot that did floating-point work, and with -pp its cycle figures
# carry the unit their value is in (the summary's cycles are its average time times the clock).
set -u
binary=$1
fail() { echo "$1"; tail -25 <<< "$out"; exit 1; }
program='1 SERIAL 5000 INTERVAL 1.5 MULTIPLY.'
out=$("$binary" -c2 -if <<< "$program" 2>/dev/null) || fail "-c2 -if ended with status $?"
grep -q '^Per processor (thread) floating point perfomance:$' <<< "$out" ||
  fail "no per-processor section"
for slot in 0 1; do
  grep -q "^Processor $slot:"$'\t\t'" *[0-9.]* *[KMG]*flop/S"$'\t' <<< "$out" ||
    fail "no row of processor $slot"
done
out=$("$binary" -c2 -i <<< "$program" 2>/dev/null) || fail "-c2 -i ended with status $?"
grep -q '^Per processor (thread) floating point perfomance:$' <<< "$out" ||
  fail "-c2 -i without the per-processor heading"
for clock in 1 1000 1000000; do
  out=$("$binary" -i -pp$clock <<< '1 2 ADD.' 2>/dev/null) || fail "-pp$clock ended with status $?"
  line=$(grep '^Summary:' <<< "$out") || fail "no summary"
  # Summary:<tab>c unit<tab>a unit avg, ...: c in cycles must be a in seconds times the clock.
  awk -F'\t' -v clock=$clock '
    function scaled(field, units,    n, u) {
      n = split(field, u, " ")
      return u[1] * units[u[2]]
    }
    {
      cy["cy/op"] = 1; cy["Kcy/op"] = 1e3; cy["Mcy/op"] = 1e6; cy["Gcy/op"] = 1e9
      s["nS"] = 1e-9; s["uS"] = 1e-6; s["mS"] = 1e-3; s["S"] = 1
      c = scaled($2, cy); a = scaled($3, s) * clock * 1e6
      # An addition can take less than a tick of the clock: then both figures are 0.
      if (a == 0 && c == 0) exit 0
      if (a <= 0 || c / a < 0.98 || c / a > 1.02) exit 1
    }' <<< "$line" || fail "-pp$clock: cycles and average disagree: $line"
done
exit 0
