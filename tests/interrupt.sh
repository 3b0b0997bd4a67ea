#!/usr/bin/env bash
# An interrupt while the interpreter waits at the prompt is ignored: the sentence typed after it
# runs as usual and the interpreter ends normally.
set -u
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"; kill $pid 2>/dev/null' EXIT
mkfifo "$work/in"
"$binary" -q < "$work/in" > "$work/out" 2>&1 &
pid=$!
exec 3> "$work/in"
sleep 0.3
kill -INT $pid
sleep 0.3
printf "42.\n" >&3
exec 3>&-
wait $pid
status=$?
grep -q '^ 42$' "$work/out" || { echo "the sentence after the interrupt did not run"; cat "$work/out"; exit 1; }
grep -q 'User interrupt' "$work/out" && { echo "the interrupt was not ignored"; exit 1; }
[ $status -eq 0 ] || { echo "exit status $status"; exit 1; }
