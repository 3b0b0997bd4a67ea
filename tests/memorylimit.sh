#!/usr/bin/env bash
# Under a limit on address space the workers' stacks leave data its room, and when fewer threads
# start than the options ask for, the start-up lines say how many did.
# A second argument of 1 (a sanitizer's build) skips the test.
set -u
source "$(dirname "$0")/addressspace.sh" "$1" "${2:-0}" 4000000

# 64 worker slots, and a sum whose operands take some 250 MiB: stacks of a size that starves
# data would leave it no room under this limit.
printf '1 SERIAL.\n3000000 INTERVAL 0.5 ADD SIN SUM.\n' > "$work/in"
(ulimit -v 4000000 && "$binary" -q -th4 -c16 < "$work/in" > "$work/out" 2> "$work/err")
status=$?
sed -i '/^--- Spent: /d' "$work/out"
printf '\n-\n\n\n -0.4766712667\n\n' | diff -u - "$work/out" || fail "the sum under the limit"
[ -s "$work/err" ] && fail "errors under the limit: $(cat "$work/err")"
[ $status = 0 ] || fail "exit status $status under the limit"

# Too little room for 64 stacks: the threads that started are named, and they serve.
printf '1 SERIAL.\n100 INTERVAL SUM.\n' > "$work/in"
(ulimit -v 150000 && "$binary" -th4 -c16 < "$work/in" > "$work/out" 2> "$work/err")
grep -q '^Processors: 16, Threads: 65$' "$work/out" || fail "no banner: $(cat "$work/out")"
started=$(sed -n 's/^, Succeeded to start \([0-9]*\) threads\.$/\1/p' "$work/out")
[ -n "$started" ] || fail "the threads started are not told: $(cat "$work/out")"
[ "$started" -lt 65 ] || fail "$started threads told"
grep -q '^ 5050$' "$work/out" || fail "no sum with $started threads: $(cat "$work/out" "$work/err")"
exit 0
