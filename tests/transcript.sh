#!/usr/bin/env bash
# Runs one transcript case: feeds NAME.in to the interpreter with the options of NAME.args, and
# any given after the case, and compares standard output and standard error with NAME.out and
# NAME.err. The elapsed-time line
# is the one line that differs from run to run, so it is dropped before comparing.
set -u
binary=$1
case=$2
base=${case%.in}
args=()
[ -f "$base.args" ] && read -r -a args < "$base.args"
args+=("${@:3}")  # the option of one of the runs NAME.processors asks for
work=$(mktemp -d)
# In a sanitizer's build a request its allocator cannot serve is refused (27), as in the plain
# build, instead of ending the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1"
trap 'rm -rf "$work"' EXIT
# Each case runs in a directory of its own, so files it writes stay there. A resident-set limit of
# 16 MiB is the one for which start-up reports no memory line, whatever the machine has.
# The program is found on the path, so that it names itself "pelmar" in its usage text.
(cd "$work" && ulimit -S -m 16384 && PATH="$(dirname "$binary"):$PATH" pelmar "${args[@]}" \
  < "$case" > out 2> err)
echo "exit status $?" > "$work/status"
sed -i '/^--- Spent: /d' "$work/out" "$work/err"
status=0
for stream in out err; do
  expected="$base.$stream"
  [ -f "$expected" ] || expected=/dev/null
  if ! diff -u --label "expected $stream" --label "actual $stream" "$expected" "$work/$stream"; then
    status=1
  fi
done
if [ -f "$base.status" ] && ! diff -u "$base.status" "$work/status"; then status=1; fi
exit $status
