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
seconds=${1:-600}
jobs=${2:-1}

command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang; }
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' > "$probe/t.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/t.cpp" -o "$probe/t" 2>/dev/null; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  apt-get update -qq && apt-get install -y -qq "libclang-rt-$major-dev"
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELMAR_SANITIZE=ON -DPELMAR_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build build-fuzz --target pelmar_fuzz -j3

mkdir -p build-fuzz/corpus build-fuzz/artifacts
cp -n tests/transcripts/*.in build-fuzz/corpus/
cp -n fuzz/regressions/* build-fuzz/corpus/ 2>/dev/null || true
# A value too large to allocate is refused by the interpreter (error 27), not a fault.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=512:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=build-fuzz/fuzz.log
build-fuzz/pelmar_fuzz build-fuzz/corpus -dict=fuzz/pelmar.dict -max_len=4096 -timeout=20 \
  -rss_limit_mb=2560 -malloc_limit_mb=1024 -max_total_time="$seconds" -fork="$jobs" \
  -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
  -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 > "$log" 2>&1 || true
bash fuzz/triage.sh build-fuzz/pelmar_fuzz build-fuzz/artifacts build-fuzz/findings
echo "last engine line: $(grep -E '^#[0-9]+' "$log" | tail -1)"
