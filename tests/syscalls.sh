#!/usr/bin/env bash
# A sentence makes no system call but reading its input and writing its output: the calls of
# 1,000 small sentences, less those of an empty input, counted by strace. Skipped (77) where
# strace is missing or cannot trace.
set -u
binary=$1
command -v strace > /dev/null || { echo "no strace"; exit 77; }
strace -o /dev/null true 2> /dev/null || { echo "strace cannot trace here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 0; i < 1000; i++) print "1 2 SWAP DUPLICATE DISCARD DISCARD DISCARD." }' \
  > "$work/sentences"
: > "$work/empty"
calls() {  # input: each system call of one run and how often it was made
  strace -f -c -o "$work/calls" "$binary" -q < "$1" > /dev/null 2>&1
  awk '$1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { print $NF, $4 }' "$work/calls"
}
calls "$work/empty" > "$work/base"
# One call in ten sentences is already a call the sentences make, not start-up's or storage's.
calls "$work/sentences" | awk 'NR == FNR { base[$1] = $2; next }
    $1 != "read" && $1 != "write" && $2 - base[$1] >= 100 { print $1, $2 - base[$1]; bad = 1 }
    END { exit bad }' "$work/base" - ||
  { echo "system calls of 1,000 sentences beyond reading and writing (above)"; exit 1; }
