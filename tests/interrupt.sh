#!/usr/bin/env bash
# An interrupt while the interpreter reads a sentence is ignored: at the prompt or halfway through
# the sentence's text, the sentence runs as usual. One during a run abandons the sentence with the
# interrupt report, and the next sentence runs. The interpreter ends normally either way.
set -u
trap "" PIPE  # an interpreter that ended early is reported below, not by the write to it
binary=$1
work=$(mktemp -d)
pid=
trap 'rm -rf "$work"; [ -n "$pid" ] && kill $pid 2>/dev/null' EXIT

# Sends the text before the interrupt, waits, interrupts, waits, sends the text after it and
# ends the input; the interpreter's output and status are left in $work/out and $status.
interrupt() {  # before, after
  rm -f "$work/in"
  mkfifo "$work/in"
  "$binary" -q < "$work/in" > "$work/out" 2>&1 &
  pid=$!
  exec 3> "$work/in"
  printf '%s' "$1" >&3
  sleep 0.3
  kill -INT $pid
  sleep 0.3
  printf '%s' "$2" >&3
  exec 3>&-
  wait $pid
  status=$?
  pid=
}

fail() { echo "$1"; cat "$work/out"; exit 1; }

interrupt "" "42.
"
grep -q '^ 42$' "$work/out" || fail "the sentence after the interrupt at the prompt did not run"
grep -q 'User interrupt' "$work/out" && fail "the interrupt at the prompt was not ignored"
[ $status -eq 0 ] || fail "exit status $status"

interrupt "40 2" " ADD.
"
grep -q '^ 42$' "$work/out" || fail "the sentence read across the interrupt did not run"
grep -q 'User interrupt' "$work/out" && fail "the interrupt inside a sentence was not ignored"
[ $status -eq 0 ] || fail "exit status $status"

interrupt "5 SLEEP 7.
" "42.
"
grep -q 'User interrupt' "$work/out" || fail "the interrupt during the run was not reported"
grep -q '^ 7$' "$work/out" && fail "the interrupted sentence ran on"
grep -q '^ 42$' "$work/out" || fail "the sentence after the interrupted run did not run"
[ $status -eq 0 ] || fail "exit status $status"
