#!/usr/bin/env bash
# Under limits on address space from too little to enough room for a large first sentence, the
# sentence runs or is refused with 27, once, and the next sentence runs: what a thread sets up
# for its end takes no storage at a first use that may find none.
# A second argument of 1 (a sanitizer's build) skips the test.
set -u
source "$(dirname "$0")/addressspace.sh" "$1" "${2:-0}" 700000

printf "(('abcdefgh')) 1500000 RESHAPE DEASCII DISCARD.\n1 2 ADD.\n" > "$work/in"
refused=$(printf '\n27 - out of main storage.')
for limit in $(seq 200000 50000 700000); do
  (ulimit -v "$limit" && exec "$binary" -q < "$work/in" > "$work/out" 2> "$work/err")
  status=$?
  [ $status = 0 ] || fail "exit status $status under $limit: $(cat "$work/err")"
  grep -qx ' 3' "$work/out" || fail "no next sentence under $limit: $(cat "$work/out")"
  [ ! -s "$work/err" ] || [ "$(cat "$work/err")" = "$refused" ] ||
    fail "errors under $limit: $(cat "$work/err")"
done
exit 0
