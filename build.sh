#!/usr/bin/env bash
# Set-up, build and run of the interpreter.
#   bash build.sh run    installs what is missing, builds the interpreter alone, starts it
#   bash build.sh test [JOBS]
#                        installs what is missing, builds everything, runs every test, also under
#                        sanitizers (the parallel ones also under ThreadSanitizer), and fuzzes
#                        for a few seconds where clang is installed; JOBS compiles and tests at
#                        once (on a shared machine), every processor when not given, and a build
#                        beside the tests takes as many again
set -eu
cd "$(dirname "$0")"

install_missing() {  # what: run or test
  local need=()
  command -v flex >/dev/null || need+=(flex)
  [ -f /usr/include/editline/readline.h ] || need+=(libedit-dev)
  command -v cmake >/dev/null || need+=(cmake)
  command -v ninja >/dev/null || need+=(ninja-build)
  command -v g++ >/dev/null || need+=(g++)
  [ "$1" = run ] || [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq && apt-get install -y -qq "${need[@]}"
  fi
}

build() {  # directory, extra CMake options; the targets in $targets, every one when unset
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" ${targets:+--target $targets}
}

# Runs a command in the background, its output in a log of its own; awaitbeside waits for it
# and shows the log's end when it failed, then ends the test command if it or a suite failed.
failed=0
beside() {  # command...
  besidelog=$(mktemp "${TMPDIR:-/tmp}/pelmar-test.XXXXXX")
  besidewhat="$*"
  "$@" > "$besidelog" 2>&1 &
  besidepid=$!
}
awaitbeside() {
  if wait "$besidepid"; then
    tail -n 1 "$besidelog"
    rm -f "$besidelog"
  else
    tail -n 60 "$besidelog" >&2
    echo "failed beside the tests: $besidewhat (log: $besidelog)" >&2
    failed=1
  fi
  [ "$failed" = 0 ] || exit 1
}

# The tests wait for states, not for times: they run on every processor at once, or on as many
# as the test command is given. Every build and test run below, fuzz/check.sh's too, reads these.
if [ "${1:-run}" = test ]; then
  export CMAKE_BUILD_PARALLEL_LEVEL=${2:-$(nproc)} CTEST_PARALLEL_LEVEL=${2:-$(nproc)}
fi

# What the set-up and the build print goes to standard error: after `run`, standard output is
# the interpreter's alone.
install_missing "${1:-run}" >&2
case "${1:-run}" in
  run)
    # Configured once: the build itself configures again when a CMake file changes, and the
    # version report's build time changes only then, so a start with nothing changed links
    # nothing.
    [ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
    cmake --build build --target pelmar >&2
    shift || true
    exec ./build/pelmar "$@"
    ;;
  test)
    # Each build after the first runs beside the tests of the build before it, its output kept
    # in a log that is shown when it fails; a suite that fails ends the command once the build
    # beside it is done. So up to twice JOBS processes run at a time.
    build build
    beside build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPELMAR_SANITIZE=ON
    ctest --test-dir build --output-on-failure || failed=1
    awaitbeside
    # The tests that run threads besides the main one, under ThreadSanitizer: those the CTest
    # label `threads` picks (the unit suites instantiated as Slots, the transcripts and scripts
    # that start workers), which need the interpreter and the units alone, so only those two
    # are built, the units of the sources that instantiate such a suite.
    targets="pelmar unit_tests" beside build build-tsan -DCMAKE_BUILD_TYPE=Debug -DPELMAR_TSAN=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure || failed=1
    awaitbeside
    # The fuzz target under its engine for a few seconds, where clang is installed.
    beside bash fuzz/check.sh 10
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -L threads ||
      failed=1
    awaitbeside
    ;;
  *)
    echo "usage: bash build.sh run|test" >&2
    exit 2
    ;;
esac
