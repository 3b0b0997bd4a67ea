#!/usr/bin/env bash
# An interpreter with seven workers uses no processor time while it waits: after a sentence that
# hands jobs to the workers, every thread comes to sleep (the workers on their semaphores once
# their bounded spin is over, the main thread reading its input), and from the prompt through
# ten seconds of SLEEP the whole process takes at most a tenth of a second of processor time.
# Each step waits for the state it needs, read off /proc, never for a fixed time.
set -u
trap "" PIPE
binary=$1
work=$(mktemp -d)
pid=
trap 'rm -rf "$work"; [ -n "$pid" ] && kill $pid 2>/dev/null' EXIT

fail() { echo "$1"; cat "$work/out"; exit 1; }

. "$(dirname "$0")/waitstates.sh"
# Every thread sleeps (the main thread in its read, the workers on their semaphores).
asleep() { [ "$(threadstates | sort -u)" = S ] && reading; }
# The processor time of every thread of the process so far, in clock ticks.
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }

mkfifo "$work/in"
"$binary" -th1 -c7 < "$work/in" > "$work/out" 2>&1 &
pid=$!
exec 3> "$work/in"
waitfor reading "its prompt"
send "0.5 200000.4 1 COLLECT INTERVAL @x SET. 20 MONADIC DISCARD x SIN x 2.5 ADD DISCARD DISCARD ; LOOP.
" reading
# Seven workers beside the main thread (and any thread of a sanitizer's runtime), made as the
# first job was posted.
[ "$(ls /proc/$pid/task | wc -l)" -ge 8 ] || fail "the workers did not start"
before=$(ticks)
waitfor asleep "every thread asleep"
send "10 SLEEP 42.
" reading
after=$(ticks)
exec 3>&-
wait $pid
status=$?
pid=
grep -q '^ 42$' "$work/out" || fail "the sentence after the sleep did not run"
[ $status -eq 0 ] || fail "exit status $status"
hertz=$(getconf CLK_TCK)
used=$((after - before))
# A tenth of a second, as clock ticks: the workers' spin after the jobs, the sleep and the prompts.
[ $((used * 10)) -le "$hertz" ] || fail "the idle interpreter used $used ticks of $hertz a second"
exit 0
