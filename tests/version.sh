#!/usr/bin/env bash
# -v and -vv print the banner and the build description (which names the build's own time, so
# it is checked by its frame rather than compared whole) and end at once with status 0.
set -u
binary=$1
fail() { echo "$1"; exit 1; }
out=$("$binary" -q -v < /dev/null) || fail "-q -v ended with status $?"
case "$out" in
  *"-- Pelmar "*" --"*) ;;
  *) fail "no banner: $out" ;;
esac
grep -q '^ Compiled on: .* at [0-9][0-9]:[0-9][0-9]\.[0-9][0-9] [0-9/]* with$' <<< "$out" ||
  fail "no build description: $out"
grep -q 'Pelmar \[' <<< "$out" && fail "-v ran the main loop"
out=$("$binary" -vv < /dev/null) || fail "-vv ended with status $?"
grep -q '^Structure sizes:' <<< "$out" || fail "-vv without the internals report"
exit 0
