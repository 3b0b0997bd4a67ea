#!/usr/bin/env bash
# Runs every example of the guide and compares what the interpreter prints with what the guide
# shows.
#   tests/guide.sh PELMAR docs/guide.md
#
# An example is a fenced block opened by ```pelmar, optionally followed by command-line options
# (```pelmar -c2 -th1). In it, a line beginning with "> " is typed (the text after the marker goes
# to standard input); every other line is output the interpreter shows, standard output and
# standard error together. Each example runs in an interpreter of its own, started with -q and
# the block's options, in an empty scratch directory, so that files it writes stay there. The
# guide is UTF-8 and the interpreter reads and writes Latin-1, one byte per glyph: input and output
# are converted. Blank lines, blanks at the ends of lines and the closing elapsed-time line are
# left out of the comparison. An example that runs for more than a minute fails.
# Other fenced blocks are not run.
set -u
binary=$(realpath "$1")
guide=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Splits the guide into NNN.in, NNN.out and NNN.args (and NNN.line: where the block starts).
awk -v dir="$work" '
  function name(ext) { return sprintf("%s/%03d.%s", dir, n, ext) }
  inblock && /^```/ { inblock = 0; close(name("in")); close(name("out")); next }
  inblock && /^> / { print substr($0, 3) > name("in"); next }
  inblock && /^>$/ { print "" > name("in"); next }
  inblock { sub(/[ \t]+$/, ""); if ($0 != "") print > name("out"); next }
  /^```pelmar/ {
    inblock = 1; ++n
    printf "" > name("in"); printf "" > name("out")
    print substr($0, 10) > name("args"); close(name("args"))
    print FNR > name("line"); close(name("line"))
  }
' "$guide"
status=0
count=0
for case in "$work"/*.in; do
  [ -e "$case" ] || break
  base=${case%.in}
  count=$((count + 1))
  read -r -a args < "$base.args"
  scratch=$(mktemp -d "$work/run.XXXXXX")
  (cd "$scratch" && iconv -f UTF-8 -t LATIN1 "$case" |
     timeout 60 "$binary" -q "${args[@]}" 2>&1) |
    iconv -f LATIN1 -t UTF-8 | sed '/^--- Spent: /d; s/[[:space:]]*$//; /^$/d' > "$base.actual"
  if ! diff -u --label "guide.md, example at line $(cat "$base.line")" --label "interpreter" \
      "$base.out" "$base.actual"; then
    status=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no examples found in $guide"
  exit 1
fi
exit $status
