#!/usr/bin/env bash
# Runs every word of the vocabulary on packed operands and expects what the same words print on
# the same values held as cells (PELMAR_CELLS in the environment keeps every value as cells),
# serially and with worker threads on 2, 4 and 8 slots, every vector sliced (1 SERIAL), and the
# counts of the timing report (-if) the cells' counts. The operands: integers and reals from
# INTERVAL, the 64-bit edges, signed zeros, infinities and NaN made from them, each packed
# vector on top, under a scalar, over a scalar, beside another, and shared by both operands of a
# dyadic word; matrices, a column, a row, two elements and none made from them; a matrix filled
# with one number; COLLECTALL then shows the stack.
#
# Left out, as the pending-job walk leaves them out: the words that wait, read the terminal, open
# the editor, step, jump, end the interpreter, read the clock or draw random numbers, and
# PARALLEL and SERIAL, which the cases set themselves.
set -u
binary=$(realpath "$1")
keywords=$2
counts=$(dirname "$(realpath "$0")")/reportcounts.awk
skip=' SLEEP TIME EDIT TEXTEDIT STEP STEPALL RUN RUNALL BREAK TRACE TRACEALL ENDPROCESS INPUT QUOTED
  GOTO JUMP ?? ? !?? RANDOMISE SEED PARALLEL SERIAL ROLL RANDOM DEAL BOOLEAN PROBABLY '
words=$(sed -n '/^constexpr wordentry entries\[\] = {/,/^};/p' "$keywords" |
  grep -o '{{\?\(\.words = \)\?{"[^"]*"' | sed 's/.*{"\(.*\)"/\1/' | grep -v '^\\')
if [ "$(echo "$words" | wc -l)" -lt 250 ]; then
  echo "the vocabulary was not found in $keywords"
  exit 1
fi
# (COLLECT gathers the whole stack: only an operand made first, on the cleared stack, uses it.)
integers='12 INTERVAL 6 SUBTRACT'
reals='11 INTERVAL 0.5 SUBTRACT'
edges='9223372036854775800 9223372036854775807 1 COLLECT INTERVAL'
low='-9223372036854775807 -9223372036854775800 1 COLLECT INTERVAL 1 SUBTRACT'
# Negative zeros, infinities of both signs and NaN.
special="$reals 1E308 MULTIPLY 1E308 MULTIPLY @i SET $reals 0 MULTIPLY -1 MULTIPLY i CATENATE"
special="$special i -1 MULTIPLY CATENATE i i SUBTRACT CATENATE"
program=$(
  echo "$words" | while IFS= read -r word; do
    case "$skip" in *" $word "*) continue ;; esac
    for operands in "$integers" "2 $integers" "$integers 2" "$reals $integers" "$edges" \
                    "$low 1" "$special" "$integers @v SET v v" "$reals @w SET w w" \
                    "$integers (3 4) RESHAPE" "$reals (1 11) RESHAPE" "$integers (12 1) RESHAPE" \
                    "2 INTERVAL" "$integers 0 RESHAPE" "-2.5 (3 4) RESHAPE"; do
      printf 'CLEAR 1 SERIAL. %s %s.\nCOLLECTALL.\n' "$operands" "$word"
    done
  done
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each run in a directory of its own, so that the files one run writes are not there for the next.
# A run that does not end normally (a sanitizer's report among them) fails, whatever the others do.
status=0
run() {  # name environment options...
  mkdir "$work/$1" "$work/$1.if"
  (cd "$work/$1" && echo "$program" | env $2 "$binary" -q "${@:3}" > "$work/$1.raw" 2>&1)
  local ended=$?
  sed '/^--- Spent: /d' "$work/$1.raw" > "$work/$1.out"
  if [ $ended -ne 0 ]; then
    echo "the run $1 ended with status $ended:"
    tail -20 "$work/$1.out"
    status=1
  fi
  (cd "$work/$1.if" && echo "$program" | env $2 "$binary" -if "${@:3}" 2> /dev/null) |
    awk -f "$counts" > "$work/$1.counts"
}
run cells PELMAR_CELLS=1
if [ ! -s "$work/cells.counts" ]; then
  echo "no timing report from the run on cells"
  exit 1
fi
for options in "" "-c2" "-c4" "-c8"; do
  name=packed${options//[ -]/}
  # shellcheck disable=SC2086
  run "$name" PELMAR_PACKED=1 $options
  if ! diff -u --label cells --label "packed $options" "$work/cells.out" "$work/$name.out" ||
     ! diff -u --label cells --label "packed $options" "$work/cells.counts" "$work/$name.counts"
  then
    status=1
  fi
done
exit $status
