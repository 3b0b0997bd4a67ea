#!/usr/bin/env bash
# `bash build.sh run` leaves standard output to the interpreter: what the build prints goes to
# standard error, so that the output of a program piped through it holds the program's output
# alone. The script runs from a copy in a scratch tree, with a stand-in for cmake that prints
# as a build does and the built interpreter in the copy's build directory: nothing is rebuilt.
#   tests/buildrun.sh PELMAR SOURCE-DIRECTORY
set -u
binary=$(realpath "$1")
source=$2
fail() { echo "$1"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/build" "$work/bin"
cp "$source/build.sh" "$work/tree/"
touch "$work/tree/build/build.ninja"
ln -s "$binary" "$work/tree/build/pelmar"
# The stand-ins: cmake prints a build's line, the other tools are only looked for.
printf '#!/bin/sh\necho "[1/1] Linking CXX executable pelmar"\n' > "$work/bin/cmake"
for tool in flex ninja g++; do printf '#!/bin/sh\n' > "$work/bin/$tool"; done
chmod +x "$work/bin"/*
printf '2 3 ADD.\n' | PATH="$work/bin:$PATH" bash "$work/tree/build.sh" run -q \
  > "$work/out" 2> "$work/err" || fail "build.sh run ended with status $?"
grep -q 'Linking' "$work/out" && fail "the build's output went to standard output: $(cat "$work/out")"
grep -q 'Linking' "$work/err" || fail "the build's output is lost: $(cat "$work/err")"
[ "$(grep -v '^--- Spent: ' "$work/out" | tr -d '\n')" = " 5" ] ||
  fail "standard output is not the interpreter's alone: $(cat "$work/out")"
# The elapsed-time line goes to standard output too, quiet as the run is.
grep -qx -- '--- Spent: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9]\{6\} ---' "$work/out" ||
  fail "no elapsed-time line on standard output: $(cat "$work/out")"
exit 0
