#!/usr/bin/env bash
# Writes the fuzzing dictionary: every spelling of the vocabulary (src/translator/keywords.cpp), the header
# words and named constants of the scanner (src/translator/fill.l), and the bytes that open or close forms.
set -eu
cd "$(dirname "$0")/.."
{
  # Quoted strings of the vocabulary table, between its opening and the end of the table.
  sed -n '/^constexpr wordentry entries\[\] = {/,/^};/p' src/translator/keywords.cpp |
    grep -o '"\([^"\\]\|\\.\)*"'
  # Header words and the named constants of the scanner's definitions.
  grep -o '"\(FUNCTION\(END\)\?\|NEADIC\|NILADIC\|MONADIC\|DYADIC\|TRIADIC\|ARGS\|VARS\|WRAP\|REFLECT\)"' src/translator/fill.l
  grep -E '^(NEGATABLE|OTHERS|TOPONLY) ' src/translator/fill.l | grep -o '"[^"]*"'
  # Forms: strings, vector constants, shapes, comments, prefixed names, labels, locals.
  printf '%s\n' '"'"'"'"' '"("' '"`("' '")"' '")`"' '"["' '"]"' '"\""' '"\xBC"' '"."' '";"' \
    '"@"' '"_"' '"$"' '"%"' '"&1"' '"0#101"' '"1i2"' '"1j2k3"' '"1p2"' '"1E300"' '"\xAF1"' '"\x02"' '"\x03"'
} | awk '!seen[$0]++ && $0 != "\"\""'
