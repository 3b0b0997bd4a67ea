#!/usr/bin/env bash
# An interrupt that comes while a long job runs (the main thread asleep in its join, or running
# a slice) abandons the sentence once the job is done: the interrupt is reported, what comes
# after is not run, nothing is left pending, and the next sentence runs its jobs as before.
# Each step waits for the state it needs, read off /proc (the interpreter blocked reading its
# standard input, or a job under way, with every interrupt sent so far handled), never for a
# fixed time.
set -u
trap "" PIPE  # an interpreter that ended early is reported below, not by the write to it
binary=$1
work=$(mktemp -d)
pid=
trap 'rm -rf "$work"; [ -n "$pid" ] && kill $pid 2>/dev/null' EXIT

fail() { echo "$1"; tail -c 2000 "$work/out"; exit 1; }

. "$(dirname "$0")/waitstates.sh"
# A job is under way: the main thread waits on a futex (the join's semaphore) while a worker
# runs, or runs a slice itself beside a running worker (the join takes over the slice of a
# worker still waking, which on a quiet machine can be every turn's).
joining() {
  local call running
  call=$(syscall | cut -d' ' -f1)
  running=$(threadstates | grep -c R)
  { [ "$call" = 202 ] && [ "$running" -ge 1 ]; } || { [ "$call" = running ] && [ "$running" -ge 2 ]; }
}

# Three slots: the main thread's share of a job is MIN_PARALLEL's few thousand elements, and the
# two workers' the rest, which the join in DISCARD's class check waits for, turn after turn.
rm -f "$work/in"
mkfifo "$work/in"
"$binary" -q -c2 < "$work/in" > "$work/out" 2>&1 &
pid=$!
exec 3> "$work/in"
waitfor reading "its prompt"
send "0.5 4000000.4 1 COLLECT INTERVAL @x SET.
" reading
send "40 MONADIC DISCARD x SIN DISCARD ; LOOP 5.
" joining
kill -INT $pid
waitfor handled "the interrupt"
send "CLEAR x SIN x SIN MATCH.
" reading
exec 3>&-
wait $pid
status=$?
pid=
grep -q 'User interrupt' "$work/out" || fail "the interrupt during the join was not reported"
grep -q '^ 5$' "$work/out" && fail "the interrupted sentence ran on"
grep -q '^ 1$' "$work/out" || fail "the next sentence did not run as it should"
[ $status -eq 0 ] || fail "exit status $status"
exit 0
