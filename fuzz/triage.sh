#!/usr/bin/env bash
# Replays every failing input the engine saved and keeps one input per distinct fault: faults are
# told apart by the kind of report and the first frames of the interpreter's own code in it.
#   bash fuzz/triage.sh TARGET ARTIFACTS FINDINGS
set -u
target=$1 artifacts=$2 findings=$3
mkdir -p "$findings"
rm -f "$findings"/*
declare -A seen=()  # empty until the first fault: still defined for set -u
for input in "$artifacts"/*; do
  [ -f "$input" ] || continue
  report=$(timeout 60 "$target" -timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=1024 "$input" 2>&1)
  status=$?
  kind=$(grep -oE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [a-z-]+|runtime error: [a-z -]+' \
    <<<"$report" | head -1)
  [ -z "$kind" ] && [ $status -eq 124 ] && kind=timeout
  [ -z "$kind" ] && [ $status -ne 0 ] && kind="exit $status"
  [ -z "$kind" ] && continue  # no longer fails
  frames=$(grep -E '^ +#[0-9]+ ' <<<"$report" | grep '/src/' | head -3 | awk '{print $4}' | tr '\n' ' ')
  key="$kind | $frames"
  [ -n "${seen[$key]:-}" ] && continue
  seen[$key]=1
  name="$findings/$(printf '%03d' ${#seen[@]})-$(basename "$input")"
  cp "$input" "$name"
  printf '%s\n' "$report" > "$name.report"
done
echo "findings: ${#seen[@]} distinct fault(s) from $(ls "$artifacts" | wc -l) saved input(s)"
for key in "${!seen[@]}"; do echo "  $key"; done
