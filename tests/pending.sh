#!/usr/bin/env bash
# Runs every word of the vocabulary straight after a job that is still pending, serially and with
# worker threads on 2, 4 and 7 slots (one thread), and expects what the serial run prints. The
# pending value is ADD's result over integers in its first half and integers and reals by turns
# in its second: slice 0 finds integers alone and the workers' slices reals as well, whose kind
# reaches the value only at the join, so an instruction that moves or rewrites the value before
# the join reads kinds it does not have. Each word meets the pending value on top,
# on top over a value, and under one or two values or a function that stand above it;
# COLLECTALL then shows the stack.
#
# Left out: the words that wait, read the terminal, open the editor, step, jump (back into the
# sentence, for ever), end the interpreter, read the clock or draw random numbers, and PARALLEL
# and SERIAL, which the cases set themselves.
set -u
binary=$(realpath "$1")
keywords=$2
skip=' SLEEP TIME EDIT TEXTEDIT STEP STEPALL RUN RUNALL BREAK TRACE TRACEALL ENDPROCESS INPUT QUOTED
  GOTO JUMP ?? ? !?? RANDOMISE SEED PARALLEL SERIAL '
words=$(sed -n '/^constexpr wordentry entries\[\] = {/,/^};/p' "$keywords" |
  grep -o '{{\?\(\.words = \)\?{"[^"]*"' | sed 's/.*{"\(.*\)"/\1/' | grep -v '^\\')
if [ "$(echo "$words" | wc -l)" -lt 250 ]; then
  echo "the vocabulary was not found in $keywords"
  exit 1
fi
pending='(0 1 2 3 4 5 6 7 8 9 10 11 12 13 2 1.5 2 1.5 2 1.5 2 1.5 2 1.5 2 1.5 2 1.5) 0 ADD'
program=$(
  echo "$words" | while IFS= read -r word; do
    case "$skip" in *" $word "*) continue ;; esac
    for operands in "$pending" "2 $pending" "$pending 2" "$pending 2 3" "$pending MONADIC NEGATIVE ;"; do
      printf 'CLEAR 1 SERIAL. %s %s.\nCOLLECTALL.\n' "$operands" "$word"
    done
  done
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each run in a directory of its own, so that the files one run writes are not there for the next.
# A run that does not end normally (a sanitizer's report among them) fails, whatever the others do.
status=0
run() {  # name options...
  mkdir "$work/$1"
  (cd "$work/$1" && echo "$program" | "$binary" -q "${@:2}" > "$work/$1.raw" 2>&1)
  local ended=$?
  sed '/^--- Spent: /d' "$work/$1.raw" > "$work/$1.out"
  if [ $ended -ne 0 ]; then
    echo "the run $1 ended with status $ended:"
    tail -20 "$work/$1.out"
    status=1
  fi
}
run serial
for options in "-c2" "-c4" "-th1 -c7"; do
  name=${options//[ -]/}
  # shellcheck disable=SC2086
  run "$name" $options
  if ! diff -u --label serial --label "$options" "$work/serial.out" "$work/$name.out"; then
    status=1
  fi
done
exit $status
