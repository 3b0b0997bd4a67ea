# What the tests under a limit on address space share, sourced with the test's two arguments and
# the largest limit it sets: the binary, the skip (77) in a sanitizer's build (second argument
# 1), whose runtime reserves address space of its own, or where no such limit can be set;
# `fail`, and a work directory removed at the end.
binary=$1
[ "${2:-0}" = 1 ] && exit 77
(ulimit -v "$3") 2>/dev/null || exit 77
fail() { echo "$1"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
