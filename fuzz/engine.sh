# What fuzz/run.sh and fuzz/check.sh share, sourced from the top of the tree: the build of the
# fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and the
# settings the engine runs it with.

# Whether clang++ can link a libFuzzer target here.
fuzzerpresent() {
  command -v clang++ >/dev/null || return 1
  local probe
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' > "$probe/t.cpp"
  clang++ -fsanitize=fuzzer "$probe/t.cpp" -o "$probe/t" 2>/dev/null
  local status=$?
  rm -rf "$probe"
  return $status
}

# Builds build directory $1 of build type $2 and, in it, pelmar_fuzz.
buildfuzzer() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE="$2" \
    -DPELMAR_SANITIZE=ON -DPELMAR_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
  cmake --build "$1" --target pelmar_fuzz
}

# A value too large to allocate is refused by the interpreter (error 27), not a fault.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=512:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
FUZZLIMITS=(-dict=fuzz/pelmar.dict -max_len=4096 -timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=1024)
