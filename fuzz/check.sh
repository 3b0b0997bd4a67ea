#!/usr/bin/env bash
# A short run of the fuzz target under its engine, for the test command: the target is built
# with clang in build-fuzzcheck (a debug build, the quickest to make), runs the saved inputs of
# fuzz/regressions once each, and is fuzzed for the given time from an empty corpus with the
# dictionary, in fork mode, where a timeout or running out of storage is not a fault; any crash,
# leak or sanitizer report fails the check, and the input is kept in build-fuzzcheck/artifacts.
# Skipped, with a line saying so, where clang cannot build a libFuzzer target.
#   bash fuzz/check.sh [SECONDS]     default: 10 seconds
set -eu
cd "$(dirname "$0")/.."
source fuzz/engine.sh
seconds=${1:-10}
if ! fuzzerpresent; then
  echo "fuzz check skipped: clang++ with libFuzzer is not installed" >&2
  exit 0
fi
buildfuzzer build-fuzzcheck Debug
# The saved inputs first, each once: the engine's build is clang's, whose sanitizer the plain
# replay (built with the normal compiler) does not stand for. Here a timeout is a fault (a hang),
# so it is set far above the slowest input's time (writing a 14 MB text takes some 15 s in this
# build alone) for a machine loaded by the tests beside it; the later flag is the one taken.
if ! build-fuzzcheck/pelmar_fuzz "${FUZZLIMITS[@]}" -timeout=180 fuzz/regressions/* \
  > build-fuzzcheck/replay.log 2>&1; then
  tail -n 60 build-fuzzcheck/replay.log >&2
  echo "fuzz check: a saved input fails the target (log: build-fuzzcheck/replay.log)" >&2
  exit 1
fi
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p build-fuzzcheck/artifacts
if ! build-fuzzcheck/pelmar_fuzz "$corpus" "${FUZZLIMITS[@]}" -max_total_time="$seconds" \
  -fork=1 -artifact_prefix=build-fuzzcheck/artifacts/ > build-fuzzcheck/fuzz.log 2>&1; then
  tail -n 60 build-fuzzcheck/fuzz.log >&2
  echo "fuzz check: the target failed (log: build-fuzzcheck/fuzz.log)" >&2
  exit 1
fi
echo "fuzz check: $(grep -E '^#[0-9]+' build-fuzzcheck/fuzz.log | tail -1)"
