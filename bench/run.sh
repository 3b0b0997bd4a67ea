#!/usr/bin/env bash
# Times the interpreter: start-up and shut-down on empty input, and a long run of small
# sentences. Reports the median of several runs. Usage: bench/run.sh [build directory] [runs]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
binary=$build/pelmar
[ -x "$binary" ] || { echo "build first: bash build.sh test (or run)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 100,000 sentences of stack instructions that leave the stack as they found it.
awk 'BEGIN { for (i = 0; i < 100000; i++) print "1 2 SWAP DUPLICATE DISCARD DISCARD DISCARD." }' \
  > "$work/sentences.pel"
: > "$work/empty.pel"

median() {  # input file, options...
  local input=$1
  shift
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$binary" "$@" < "$input" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f s\n", t[int((NR + 1) / 2)] }'
}

# The time of the INTERVAL instruction itself, from the instruction-timing report of -i. With
# workers it covers the main thread's slice and the posting; the workers finish during DISCARD.
intervaltime() {  # sentence, options...
  local sentence=$1
  shift
  printf '%s\n' "$sentence" | "$binary" -i "$@" 2>/dev/null |
    awk '/^INTERVAL:/ { for (i = 1; i <= NF; i++) if ($i ~ /^(S|mS|uS|nS),$/) { print $(i-1), $i; exit } }'
}

for kind in "10000000 INTERVAL DISCARD." "0.5 10000000.4 1 COLLECT INTERVAL DISCARD."; do
  for slots in "" -c2 -c4 -c8; do
    echo "$kind" > "$work/interval.pel"
    printf '%-45s %-4s whole run %s, instruction %s\n' "$kind" "${slots:--}" \
      "$(median "$work/interval.pel" -q $slots)" "$(intervaltime "$kind" $slots)"
  done
done

printf 'start-up and shut-down (-q, empty input): %s\n' "$(median "$work/empty.pel" -q)"
printf '100000 sentences of stack instructions:   %s\n' "$(median "$work/sentences.pel" -q)"
