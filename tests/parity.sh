#!/usr/bin/env bash
# Runs a programme under the timing report with floating-point counts (-if), serially and with
# worker threads on 2, 4 and 8 slots, and expects the counts of the report to be the serial
# run's: each row's instruction, operations and floating-point operations, and the summary's
# totals. Only the times (and the per-processor section) may differ.
set -u
binary=$(realpath "$1")
case=$(realpath "$2")
report=$(dirname "$(realpath "$0")")/reportcounts.awk
# The runs write their files in a directory of their own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
counts() {  # options...
  "$binary" -if "$@" < "$case" 2> /dev/null | awk -f "$report"
}
serial=$(counts)
if [ -z "$serial" ]; then
  echo "no timing report from the serial run"
  exit 1
fi
status=0
for options in "-c2" "-c4" "-th1 -c7"; do
  # shellcheck disable=SC2086
  if ! diff -u --label serial --label "$options" <(echo "$serial") <(counts $options); then
    status=1
  fi
done
exit $status
