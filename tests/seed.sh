#!/usr/bin/env bash
# Processes started together seed their generators from the clock apart: four runs begun at
# once, side by side (within a few milliseconds, so nearly always within one second, however
# loaded the machine), draw four different sets of numbers. A seed that changed only once a
# second would make some of them alike.
set -u
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program='(1000000 1000000 1000000 1000000) ROLL.'
runs=4
for i in $(seq 1 $runs); do
  "$binary" -q <<< "$program" > "$work/$i" &
done
wait || true
for i in $(seq 1 $runs); do
  grep -v '^--- Spent' "$work/$i" > "$work/draws$i"
  grep -q '[0-9]' "$work/draws$i" || { echo "run $i drew nothing:"; cat "$work/$i"; exit 1; }
done
alike=$(cat "$work"/draws* | sort | uniq -d)
[ -z "$alike" ] && exit 0
echo "runs begun together drew alike: $alike"
exit 1
