// Yardsticks for the structural primitives: plain loops over 40-byte elements that copy n reals
// into a new block as REVERSE (last first), CATENATE (the vector twice), REST (all but the first)
// and COMPRESS do (every second element, by a mask of as many integer elements, 0 1 0 1 ...:
// one pass counts what it keeps, for the size of the new block, the next copies), and one that
// fills a new block with the integers 1 to
// n as INTERVAL does. The new block is storage as the interpreter's result gets it: unset storage
// of the result's size, which a block of that size given back just before serves (core/storage
// keeps a few), so the loop writes over pages the process already has. Timed serially from the
// new block to its release; prints the median in milliseconds of several runs.
// Usage: structural reverse|catenate|rest|compress|fill N RUNS
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/storage.h"
#include "element.h"

namespace {

element* storage(int64_t n, bool unset) {
  size_t bytes = static_cast<size_t>(n) * sizeof(element);
  auto* e = static_cast<element*>(unset ? getunsetstorage(bytes) : getstorage(bytes));
  if (!e) std::exit(1);
  return e;
}
void letgo(element* e, int64_t n) { putstorage(e, static_cast<size_t>(n) * sizeof(element)); }

// The number of elements each mode writes for an operand of n.
int64_t written(const char* mode, int64_t n) {
  if (std::strcmp(mode, "catenate") == 0) return 2 * n;
  if (std::strcmp(mode, "rest") == 0) return n - 1;
  if (std::strcmp(mode, "compress") == 0) return n / 2;
  return n;
}

void work(const char* mode, const element* in, const element* mask, element* out, int64_t n) {
  if (std::strcmp(mode, "reverse") == 0) {
    for (int64_t i = 0; i < n; ++i) out[i] = in[n - 1 - i];
  } else if (std::strcmp(mode, "catenate") == 0) {
    for (int64_t i = 0; i < n; ++i) out[i] = in[i];
    for (int64_t i = 0; i < n; ++i) out[n + i] = in[i];
  } else if (std::strcmp(mode, "rest") == 0) {
    for (int64_t i = 1; i < n; ++i) out[i - 1] = in[i];
  } else if (std::strcmp(mode, "compress") == 0) {
    for (int64_t i = 0, o = 0; i < n; ++i)
      if (mask[i].integer > 0) out[o++] = in[i];
  } else {
    for (int64_t i = 0; i < n; ++i) {
      out[i] = element{};
      out[i].kind = 4;
      out[i].form = 0x10;
      out[i].integer = i + 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* mode = argv[1];
  int64_t n = std::atoll(argv[2]);
  int runs = std::max(1, std::atoi(argv[3]));
  int64_t m = written(mode, n);
  element* in = storage(n, false);
  for (int64_t i = 0; i < n; ++i) {
    in[i].kind = 5;
    in[i].form = 8;
    in[i].real = static_cast<double>(i) + 0.5;
  }
  bool compressing = std::strcmp(mode, "compress") == 0;
  element* mask = storage(n, false);
  for (int64_t i = 0; i < n; ++i) {
    mask[i].kind = 4;
    mask[i].integer = i % 2;
  }
  // A block of the result's size given back first, as the interpreter's bench sentences do.
  element* given = storage(m, false);
  for (int64_t i = 0; i < m; ++i) given[i].kind = 5;
  letgo(given, m);
  std::vector<double> times;
  volatile double keep = 0;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    int64_t kept = 0;
    for (int64_t i = 0; i < n && compressing; ++i) kept += mask[i].integer > 0;
    element* out = storage(compressing ? kept : m, true);
    work(mode, in, mask, out, n);
    keep = out[m / 2].real;
    letgo(out, m);
    auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  (void)keep;
  letgo(in, n);
  letgo(mask, n);
  std::sort(times.begin(), times.end());
  std::printf("%.1f\n", times[times.size() / 2]);
}
