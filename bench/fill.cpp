// The yardstick for INTERVAL: a plain loop that fills a fresh block of 40-byte elements with
// the integers 1 to n, on k threads each taking one slice, timed from the allocation to the
// join and the release of the block. The block is storage as the interpreter gets it
// (core/storage), so it lies on huge pages. Prints the median in milliseconds of several runs.
// Usage: fill N THREADS RUNS
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/storage.h"
#include "element.h"

namespace {

void fill(element* out, int64_t first, int64_t last) {
  for (int64_t i = first; i < last; ++i) {
    out[i] = element{};
    out[i].kind = 4;
    out[i].form = 0x10;
    out[i].integer = i + 1;
  }
}

double once(int64_t n, int threads) {
  auto start = std::chrono::steady_clock::now();
  size_t bytes = static_cast<size_t>(n) * sizeof(element);
  auto* out = static_cast<element*>(getstorage(bytes));
  if (!out) std::exit(1);
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t)
    workers.emplace_back(fill, out, n * t / threads, n * (t + 1) / threads);
  fill(out, 0, n / threads);
  for (auto& w : workers) w.join();
  volatile int64_t keep = out[n / 2].integer;  // the fill is used, so it cannot be left out
  (void)keep;
  putstorage(out, bytes);
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int64_t n = std::atoll(argv[1]);
  int threads = std::max(1, std::atoi(argv[2]));
  int runs = std::max(1, std::atoi(argv[3]));
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) times.push_back(once(n, threads));
  std::sort(times.begin(), times.end());
  std::printf("%.1f\n", times[times.size() / 2]);
}
