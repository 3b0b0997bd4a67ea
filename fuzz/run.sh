#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz and runs it for the given time over a working corpus seeded from the transcript
# inputs and the saved fault inputs.
#   bash fuzz/run.sh [SECONDS [JOBS]]     default: 600 seconds, 1 job
# The engine runs in fork mode and goes on past crashes, leaks and timeouts, so a run lasts its
# whole time. Every failing input lands in build-fuzz/artifacts; at the end one of each distinct
# fault (the same top frames of its report) is kept in build-fuzz/findings with its report, and a
# summary is printed. Minimise one with
#   build-fuzz/pelmar_fuzz -minimize_crash=1 -runs=10000 FILE
# and keep it under fuzz/regressions, which CTest replays.
set -eu
cd "$(dirname "$0")/.."
source fuzz/engine.sh
seconds=${1:-600}
jobs=${2:-1}

command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang; }
if ! fuzzerpresent; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  apt-get update -qq && apt-get install -y -qq "libclang-rt-$major-dev"
fi
buildfuzzer build-fuzz RelWithDebInfo

mkdir -p build-fuzz/corpus build-fuzz/artifacts
cp -n tests/transcripts/*.in build-fuzz/corpus/
cp -n fuzz/regressions/* build-fuzz/corpus/ 2>/dev/null || true
log=build-fuzz/fuzz.log
build-fuzz/pelmar_fuzz build-fuzz/corpus "${FUZZLIMITS[@]}" -max_total_time="$seconds" \
  -fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
  -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 > "$log" 2>&1 || true
bash fuzz/triage.sh build-fuzz/pelmar_fuzz build-fuzz/artifacts build-fuzz/findings
echo "last engine line: $(grep -E '^#[0-9]+' "$log" | tail -1)"
