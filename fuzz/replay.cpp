// Runs the fuzz target once over each file named on the command line, without the fuzzing
// engine: the saved inputs replay as a plain test.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Present when the driver is built with the leak sanitizer: then every input is checked alone.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize(&argc, &argv) != 0) return 1;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      dprintf(2, "cannot read %s\n", argv[i]);
      return 1;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    // An empty input overwrites what the translator keeps of the last one (its return stack
    // names the context), so the check sees only what the input itself left held.
    LLVMFuzzerTestOneInput(nullptr, 0);
    if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check()) {
      dprintf(2, "leak after %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
