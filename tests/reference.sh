#!/usr/bin/env bash
# Checks docs/reference.md: the reference tool must find a text in docs/words.txt for every line of
# the vocabulary, the committed file must be what it makes, and every header word of the scanner
# (the words of function definitions, which the vocabulary does not hold) must appear in it.
#   tests/reference.sh REFERENCE-TOOL SOURCE-DIRECTORY
set -u
tool=$1
source=$2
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
for word in $(grep -o '"\(FUNCTION\(END\)\?\|NEADIC\|NILADIC\|MONADIC\|DYADIC\|TRIADIC\|ARGS\|VARS\|WRAP\|REFLECT\)"' \
    "$source/src/translator/fill.l" | tr -d '"' | sort -u); do
  # A spelling in backquotes, alone or as a part of a header form such as `ARGS n FUNCTION`.
  if ! grep -q "\`\([^\`]* \)\?$word\( [^\`]*\)\?\`" "$made"; then
    echo "the scanner's word $word is missing from the reference"
    status=1
  fi
done
exit $status
