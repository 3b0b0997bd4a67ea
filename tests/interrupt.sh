#!/usr/bin/env bash
# An interrupt while the interpreter reads a sentence is ignored: at the prompt or halfway through
# the sentence's text, the sentence runs as usual. One during a run abandons the sentence with the
# interrupt report, and the next sentence runs. The interpreter ends normally either way.
# Each step waits for the state it needs, read off /proc (the interpreter blocked reading its
# standard input, or asleep, with every interrupt sent so far handled), never for a fixed time.
set -u
trap "" PIPE  # an interpreter that ended early is reported below, not by the write to it
binary=$1
work=$(mktemp -d)
pid=
trap 'rm -rf "$work"; [ -n "$pid" ] && kill $pid 2>/dev/null' EXIT

fail() { echo "$1"; cat "$work/out"; exit 1; }

. "$(dirname "$0")/waitstates.sh"
sleeping() { case "$(syscall)" in 35\ * | 230\ *) handled ;; *) false ;; esac; }  # nanosleep

# Starts the interpreter and waits for its prompt, sends the text before the interrupt and waits
# until it is read and the interpreter is in the state given, interrupts and waits until the
# interrupt is handled, then sends the text after it and ends the input. The output and status
# are left in $work/out and $status.
interrupt() {  # before, state (reading or sleeping), after
  rm -f "$work/in"
  mkfifo "$work/in"
  "$binary" -q < "$work/in" > "$work/out" 2>&1 &
  pid=$!
  exec 3> "$work/in"
  waitfor reading "its prompt"
  send "$1" "$2"
  kill -INT $pid
  waitfor handled "the interrupt"
  printf '%s' "$3" >&3
  exec 3>&-
  wait $pid
  status=$?
  pid=
}

interrupt "" reading "42.
"
grep -q '^ 42$' "$work/out" || fail "the sentence after the interrupt at the prompt did not run"
grep -q 'User interrupt' "$work/out" && fail "the interrupt at the prompt was not ignored"
[ $status -eq 0 ] || fail "exit status $status"

interrupt "40 2" reading " ADD.
"
grep -q '^ 42$' "$work/out" || fail "the sentence read across the interrupt did not run"
grep -q 'User interrupt' "$work/out" && fail "the interrupt inside a sentence was not ignored"
[ $status -eq 0 ] || fail "exit status $status"

interrupt "30 SLEEP 7.
" sleeping "42.
"
grep -q 'User interrupt' "$work/out" || fail "the interrupt during the run was not reported"
grep -q '^ 7$' "$work/out" && fail "the interrupted sentence ran on"
grep -q '^ 42$' "$work/out" || fail "the sentence after the interrupted run did not run"
[ $status -eq 0 ] || fail "exit status $status"
