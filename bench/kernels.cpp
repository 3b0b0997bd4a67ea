// Yardsticks for the reductions and the element-wise functions: plain loops over 40-byte
// elements. `sum` folds n elements (reals or integers) in one sequential double accumulation, as
// SUM does; `sum-split` adds the 64-bit integers of n elements on k threads, each its slice into
// a total of its own, and adds the totals, as SUM of integers does over the slots; `sqrt`, `log10`, `sin`, `atanh` and `add` (of 2.5) rewrite n reals in place on k
// threads, each taking one slice, and release the block, as the interpreter's result is
// released; `add-fresh` and `sin-fresh` write the same into a new block and release it;
// `add-turns` does add-fresh's work on one thread 10^8 / n times in a row, each turn's block
// got and let go as a loop's temporary is;
// `equivalent` compares two vectors of n reals under a tolerance into a new block on k threads
// and releases it. Every block is storage as the interpreter gets it (core/storage), so a large
// one lies on huge pages. Prints the median in milliseconds of several runs.
// Usage: kernels sum-real|sum-integer N RUNS,
//        kernels sum-split|sqrt|log10|sin|atanh|add|add-fresh|sin-fresh|equivalent N THREADS RUNS,
//        kernels add-turns N 1 RUNS
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/storage.h"
#include "element.h"

namespace {

// A new zero-filled block of n elements and its release.
element* fresh(int64_t n) {
  auto* e = static_cast<element*>(getstorage(static_cast<size_t>(n) * sizeof(element)));
  if (!e) std::exit(1);
  return e;
}
void letgo(element* e, int64_t n) { putstorage(e, static_cast<size_t>(n) * sizeof(element)); }

// n elements: integers 1, 2, ..., or reals 0.5, 1.5, ..., or (for atanh) -0.5 in steps of 1e-7.
element* made(int64_t n, bool reals, bool unit = false) {
  element* e = fresh(n);
  for (int64_t i = 0; i < n; ++i) {
    e[i].kind = reals ? 5 : 4;
    if (unit) e[i].real = -0.5 + static_cast<double>(i) * 1e-7;
    else if (reals) e[i].real = static_cast<double>(i) + 0.5;
    else e[i].integer = i + 1;
  }
  return e;
}

double sum(const element* e, int64_t n, bool reals) {
  double s = reals ? e[0].real : static_cast<double>(e[0].integer);
  for (int64_t i = 1; i < n; ++i) s += reals ? e[i].real : static_cast<double>(e[i].integer);
  return s;
}

// The integers of elements [first, last) added in 64 bits (they stay well inside them here).
int64_t integersum(const element* e, int64_t first, int64_t last) {
  int64_t s = 0;
  for (int64_t i = first; i < last; ++i) s += e[i].integer;
  return s;
}

template <double (*f)(double)>
void apply(element* e, int64_t first, int64_t last) {
  for (int64_t i = first; i < last; ++i) e[i].real = f(e[i].real);
}

// The result of f on each real into a fresh element, as a new result block receives it.
template <double (*f)(double)>
void into(const element* a, element* out, int64_t first, int64_t last) {
  for (int64_t i = first; i < last; ++i) {
    out[i].kind = 5;
    out[i].form = 8;
    out[i].attributes = 0;
    out[i].real = f(a[i].real);
  }
}

template <class F>
double timed(F&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The degree of equality of two reals under the tolerance, into a new element.
void equivalent(const element* a, const element* b, element* out, int64_t first, int64_t last) {
  for (int64_t i = first; i < last; ++i) {
    double d = std::fabs(a[i].real - b[i].real);
    out[i].kind = 5;
    out[i].form = 1;
    out[i].attributes = 0;
    out[i].real = d < 1e-15 ? 1.0 - d : 0.0;
  }
}

double squareroot(double x) { return std::sqrt(x); }
double decimallog(double x) { return std::log10(x); }
double sine(double x) { return std::sin(x); }
double areatanh(double x) { return std::atanh(x); }
double plus(double x) { return x + 2.5; }

using slicework = void (*)(element*, int64_t, int64_t);
using freshwork = void (*)(const element*, element*, int64_t, int64_t);

slicework inplace(const char* mode) {
  if (std::strcmp(mode, "sqrt") == 0) return apply<squareroot>;
  if (std::strcmp(mode, "log10") == 0) return apply<decimallog>;
  if (std::strcmp(mode, "sin") == 0) return apply<sine>;
  if (std::strcmp(mode, "atanh") == 0) return apply<areatanh>;
  if (std::strcmp(mode, "add") == 0) return apply<plus>;
  return nullptr;
}

freshwork intofresh(const char* mode) {
  if (std::strcmp(mode, "add-fresh") == 0 || std::strcmp(mode, "add-turns") == 0) return into<plus>;
  if (std::strcmp(mode, "sin-fresh") == 0) return into<sine>;
  return nullptr;
}

template <class F>
void onthreads(int threads, int64_t n, F&& f) {
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) workers.emplace_back(f, n * t / threads, n * (t + 1) / threads);
  f(0, n / threads);
  for (auto& w : workers) w.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* mode = argv[1];
  int64_t n = std::atoll(argv[2]);
  bool splitting = std::strcmp(mode, "sum-split") == 0;
  bool summing = !splitting && std::strncmp(mode, "sum", 3) == 0;
  int threads = summing ? 1 : std::max(1, std::atoi(argv[3]));
  int runs = std::max(1, std::atoi(argv[summing ? 3 : 4]));
  bool reals = std::strcmp(mode, "sum-integer") != 0 && !splitting;
  bool comparing = std::strcmp(mode, "equivalent") == 0;
  int64_t turns = std::strcmp(mode, "add-turns") == 0 ? 100000000 / std::max<int64_t>(n, 1) : 1;
  slicework f = inplace(mode);
  freshwork g = intofresh(mode);
  if (!summing && !splitting && !comparing && !f && !g) return 2;
  std::vector<double> times;
  volatile double keep = 0;
  for (int r = 0; r < runs; ++r) {
    element* e = made(n, reals, std::strcmp(mode, "atanh") == 0);
    element* other = comparing ? made(n, reals) : nullptr;
    times.push_back(timed([&] {
      if (summing) {
        keep = sum(e, n, reals);
        return;
      }
      if (splitting) {
        std::atomic<int64_t> total = 0;
        onthreads(threads, n, [&](int64_t lo, int64_t hi) { total += integersum(e, lo, hi); });
        keep = static_cast<double>(total);
        return;
      }
      for (int64_t t = 1; t < turns; ++t) {
        element* out = fresh(n);
        g(e, out, 0, n);
        keep = out[n / 2].real;
        letgo(out, n);
      }
      if (comparing || g) {
        element* out = fresh(n);
        onthreads(threads, n, [&](int64_t lo, int64_t hi) {
          if (g) g(e, out, lo, hi);
          else equivalent(e, other, out, lo, hi);
        });
        keep = out[n / 2].real;
        letgo(out, n);
        return;
      }
      onthreads(threads, n, [&](int64_t lo, int64_t hi) { f(e, lo, hi); });
      keep = e[n / 2].real;
      letgo(e, n);
      e = nullptr;
    }));
    if (e) letgo(e, n);
    if (other) letgo(other, n);
  }
  (void)keep;
  std::sort(times.begin(), times.end());
  std::printf("%.1f\n", times[times.size() / 2]);
}
