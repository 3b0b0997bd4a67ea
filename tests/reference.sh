#!/usr/bin/env bash
# Checks docs/reference.md: the reference tool must find a text in docs/words.txt for every line of
# the vocabulary, the committed file must be what it makes, every word the scanner knows itself
# (the header words of function definitions, the named constants, the special numbers) and every
# system variable must appear in it as a spelling, and every option of the usage text as an entry.
# Every error code an entry lists must be one the sources raise, every code the guide shows or a
# text names must be in the error table, and every code a scalar function, a reduction or a
# structural word reports on operands of any kind must be listed. The tool must refuse a note on
# the error table that has no row to go on.
#   tests/reference.sh REFERENCE-TOOL SOURCE-DIRECTORY PELMAR
set -u
tool=$1
source=$2
pelmar=$3
made=$(mktemp)
trap 'rm -f "$made"' EXIT
if ! "$tool" "$source/docs/words.txt" > "$made"; then
  echo "docs/words.txt lacks or holds stale entries (see above)"
  exit 1
fi
status=0
if ! diff -u --label "committed docs/reference.md" --label "made from docs/words.txt" \
    "$source/docs/reference.md" "$made"; then
  echo "docs/reference.md is not current: build/reference docs/words.txt > docs/reference.md"
  status=1
fi
# A note on the error table must have a row to go on: one for a code that no entry lists, or a
# second note on a row, fails the tool, where the texts as they are, read the same way, pass.
notes() {  # note: the texts with the note after them
  printf '%s\n\n%b\n' "$(cat "$source/docs/words.txt")" "$1" | "$tool" /dev/stdin > /dev/null 2>&1
}
if ! notes ''; then
  echo "the reference tool refused docs/words.txt read from standard input"
  status=1
fi
for note in 'error 9999\n  A note on no row.' 'error 806\n  A second note.'; do
  if notes "$note"; then
    echo "the reference tool took a note it has no row for: $note"
    status=1
  fi
done
# Every code the guide's examples show, and every code the guide, the README or a text of the
# reference names in words ("reports 978", "(994)", a quoted message), must be in the error table.
table=" $(grep -o 'id="error-[0-9]*"' "$made" | grep -o '[0-9]\+' | tr '\n' ' ') "
named=$( { awk '/^```pelmar/ { on = 1; next } /^```/ { on = 0 } on && /^[0-9]+ - / { print $1 }' \
      "$source/docs/guide.md"
    grep -v '^ *\(//\|errors:\)' "$source/docs/words.txt" | cat - "$source/docs/guide.md" "$source/README.md" |
      grep -oE '(reports?|gives?|raises?) [0-9]{2,4}\b|\([0-9]{2,4}\)|"[0-9]+ - ' | grep -o '[0-9]\+'
  } | sort -un)
for code in $named; do
  if [[ "$table" != *" $code "* ]]; then
    echo "error $code is shown or named in the guide, the README or docs/words.txt, but the error table lacks it"
    status=1
  fi
done
for word in $(grep -o '"\(FUNCTION\(END\)\?\|NEADIC\|NILADIC\|MONADIC\|DYADIC\|TRIADIC\|ARGS\|VARS\|WRAP\|REFLECT\)"' \
    "$source/src/translator/fill.l" | tr -d '"' | sort -u); do
  # A spelling in backquotes, alone or as a part of a header form such as `ARGS n FUNCTION`.
  if ! grep -q "\`\([^\`]* \)\?$word\( [^\`]*\)\?\`" "$made"; then
    echo "the scanner's word $word is missing from the reference"
    status=1
  fi
done
# The named constants, those "-" negates also with it, and the special numbers of the literals.
scanner=$source/src/translator/fill.l
constants=$(sed -n 's/^\(NEGATABLE\|OTHERS\|TOPONLY\) *//p' "$scanner" | grep -o '"[^"]*"' | tr -d '"')
negated=$(sed -n 's/^NEGATABLE *//p' "$scanner" | grep -o '"[^"]*"' | tr -d '"' | sed 's/^/-/')
numbers=$(grep -E '^(MAGNITUDE|R) ' "$scanner" | grep -o '|[A-Za-z]\+' | tr -d '|')
variables=$(grep -o 'namedscalar("[^"]*"' "$source/src/environment.cpp" | cut -d'"' -f2)
for word in $constants $negated '#NIL' $numbers $variables; do
  if ! grep -qF "\`$word\`" "$made"; then
    echo "the spelling $word is missing from the reference"
    status=1
  fi
done
# The options of the usage line: -i{f,t,s} stands for -i, -if, -it and -is.
options=$("$pelmar" -h | head -n 1 | grep -o ' -[a-z{},]*' | sed 's/{\(.*\)}/ \1/' |
  awk '{ print $1; if ($2 != "") { n = split($2, more, ","); for (k = 1; k <= n; ++k) print $1 more[k] } }')
if [ -z "$options" ]; then
  echo "no options found in the usage text"
  status=1
fi
for option in $options; do
  if ! grep -q "^### \`$option\(<[^>]*>\)\?\`\$" "$made"; then
    echo "the option $option has no entry in the reference"
    status=1
  fi
done
# An error code listed for a word that no source raises is stale; the messages themselves are
# left out of the search.
for code in $(grep -o '^ *errors:.*' "$source/docs/words.txt" | grep -o '[0-9]\+' | sort -un); do
  if ! grep -rqw --include='*.cpp' --include='*.h' --include='*.l' --exclude=exception.cpp \
      "$code" "$source/src"; then
    echo "error $code is listed in docs/words.txt but no source raises it"
    status=1
  fi
done
# The codes a scalar function, a reduction or a structural word raises by the kinds of its
# operands: each such word runs on no operands and on operands of every kind (scalars and vectors
# of two and three, numbers of each kind and negative ones, characters, nested elements, a file
# value, an address, a function and a mark), in one run of the interpreter per word, and every
# code it reports must be one its entry lists.
values=("2" "-1" "2.5" "1i1" "-1i0" "1j1" "1i0j0k0l1" "'a'" "'probe' 0 OPEN" "(1 2)" "(2.5 1i1)"
  "(2 1j1)" "(1i0j0k0l1 2)" "(1 'a')" "('a' 'b')" "((1 2) 3)" "(1 2 3)" "@probe" "MONADIC ;"
  "MARK")
if ! "$tool" --probes "$source/docs/words.txt" > "$made"; then
  echo "the reference tool could not list the words to run"
  status=1
fi
work=$(mktemp -d)
interpreter=$(cd "$(dirname "$pelmar")" && pwd)/$(basename "$pelmar")  # run from $work
trap 'rm -f "$made"; rm -rf "$work"' EXIT
echo probe > "$work/probe"
# The sentences that run the text on every choice of n operands, each after the operands before.
sentences() {  # n text operands...
  local n=$1 text=$2
  shift 2
  if [ "$n" -eq 0 ]; then
    echo "CLEAR $* $text."
    return
  fi
  local x
  for x in "${values[@]}"; do sentences $((n - 1)) "$text" "$@" "$x"; done
}
while IFS=$'\t' read -r word operands text listed; do
  raised=$(cd "$work" && { echo "CLEAR $text."; sentences "$operands" "$text"; } |
    "$interpreter" -q 2>&1 >/dev/null | sed -n 's/^\([0-9]\+\) - .*/\1/p' | sort -un)
  for code in $raised; do
    if [[ " $listed " != *" $code "* ]]; then
      echo "$word reports $code on an operand of some kind, but its entry does not list it"
      status=1
    fi
  done
done < "$made"
exit $status
