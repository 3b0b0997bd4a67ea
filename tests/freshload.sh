#!/usr/bin/env bash
# A workspace saved by one interpreter and loaded by a fresh one runs as it ran where it was
# made: names bound to values chosen by ?Y and ?N, and functions whose bodies hold every kind of
# conditioned point (constant, name, address, local, local address, label address, function
# literal), called under a true and a false condition. The second interpreter shows what the
# first showed, serially and on four worker slots, and neither reports an error.
set -u
binary=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
define="1 CHECK 'yes' ?Y 'no' ?N @answer SET 0 CHECK 7 ?Y 9 ?N 1 ADD @sum SET.
MONADIC 0 GREATER CHECK 'pos' ?Y 'neg' ?N ; VERB @sgn SET 5 sgn @r SET.
'ga' @a SET 'gb' @b SET
VARS 2 MONADIC CHECK 'la' @&1 SET 'lb' @&2 SET
 1 ?Y 2 ?N a ?Y b ?N @a ?Y @b ?N GET &1 ?Y &2 ?N @&1 ?Y @&2 ?N GET
 @%yes ?Y @%no ?N JUMP %yes 'jy' @%end JUMP %no 'jn' %end
 NILADIC 'fy' ; ?Y NILADIC 'fn' ; ?N 3 NEGATIVE ?Y
; VERB @body SET.
VARS 2 DYADIC @&2 SET @&1 SET %top &2 0 EQUAL CHECK @%done ?Y JUMP ?Y &1 &2 RESIDUE &2 @&1 SET @&2 SET @%top JUMP %done &1 ; VERB @gcd SET."
calls="CLEAR answer sum r 5 sgn -5 sgn 48 18 gcd COLLECTALL.
CLEAR 1 body COLLECTALL.
CLEAR 0 body COLLECTALL."
status=0
for slots in 1 4; do
  rm -f ws
  first=$(printf '%s\n%s\nCLEAR '\''ws'\'' SAVE.\n' "$define" "$calls" | "$binary" -q -c"$slots" 2>&1 |
    sed '/^--- Spent: /d')
  second=$(printf ''\''ws'\'' LOAD.\n%s\n' "$calls" | "$binary" -q -c"$slots" 2>&1 | sed '/^--- Spent: /d')
  # What the calls show, from the first line that holds 'yes' on: the first run shows the
  # definitions before them, the second the load.
  shown() { sed -n "/'yes'/,\$p" <<< "$1" | grep -v '^ *-\?$'; }
  if [ "$(shown "$first")" != "$(shown "$second")" ] || grep -q ' - ' <<< "$first$second" ||
     [ -z "$(shown "$first")" ]; then
    echo "on $slots slots, the loaded workspace runs otherwise:"
    echo "--- where it was made:"; echo "$first"
    echo "--- loaded afresh:"; echo "$second"
    status=1
  fi
done
exit $status
