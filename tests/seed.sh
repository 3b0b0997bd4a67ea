#!/usr/bin/env bash
# Processes started within the same second seed their generators from the clock apart: two runs
# one after the other, both begun and ended in one second, draw different numbers.
set -u
binary=$1
program='(1000000 1000000 1000000 1000000) ROLL.'
for attempt in $(seq 1 20); do
  start=$(date +%s)
  first=$("$binary" -q <<< "$program") || { echo "the first run failed"; exit 1; }
  second=$("$binary" -q <<< "$program") || { echo "the second run failed"; exit 1; }
  [ "$(date +%s)" = "$start" ] || continue  # the runs straddled a second: try again
  first=$(grep -v '^--- Spent' <<< "$first")
  second=$(grep -v '^--- Spent' <<< "$second")
  grep -q '[0-9]' <<< "$first" || { echo "no draws: $first"; exit 1; }
  [ "$first" != "$second" ] && exit 0
  echo "two runs in the same second drew alike:$first"
  exit 1
done
echo "no two runs fell within one second"
exit 1
