// Yardsticks for the reductions and the element-wise powers and logarithms: plain loops over
// 40-byte elements. `sum` folds n elements (reals or integers) in one sequential double
// accumulation, as SUM does; `sqrt` and `log10` rewrite n reals in place on k threads, each
// taking one slice, and release the block, as the interpreter's result is released. Prints the median in milliseconds of several runs.
// Usage: kernels sum-real|sum-integer N RUNS, kernels sqrt|log10 N THREADS RUNS
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct element {  // the layout of a data element: kind, form, attributes, then four words
  int32_t kind;
  uint16_t form, attributes;
  uint64_t name;
  union {
    double real;
    int64_t integer;
  };
  uint64_t more, rest;
};
static_assert(sizeof(element) == 40);

element* made(int64_t n, bool reals) {
  auto* e = static_cast<element*>(std::calloc(static_cast<size_t>(n), sizeof(element)));
  if (!e) std::exit(1);
  for (int64_t i = 0; i < n; ++i) {
    e[i].kind = reals ? 5 : 4;
    if (reals) e[i].real = static_cast<double>(i) + 0.5;
    else e[i].integer = i + 1;
  }
  return e;
}

double sum(const element* e, int64_t n, bool reals) {
  double s = reals ? e[0].real : static_cast<double>(e[0].integer);
  for (int64_t i = 1; i < n; ++i) s += reals ? e[i].real : static_cast<double>(e[i].integer);
  return s;
}

template <double (*f)(double)>
void apply(element* e, int64_t first, int64_t last) {
  for (int64_t i = first; i < last; ++i) e[i].real = f(e[i].real);
}

template <class F>
double timed(F&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double squareroot(double x) { return std::sqrt(x); }
double decimallog(double x) { return std::log10(x); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* mode = argv[1];
  int64_t n = std::atoll(argv[2]);
  bool summing = std::strncmp(mode, "sum", 3) == 0;
  int threads = summing ? 1 : std::max(1, std::atoi(argv[3]));
  int runs = std::max(1, std::atoi(argv[summing ? 3 : 4]));
  bool reals = std::strcmp(mode, "sum-integer") != 0;
  std::vector<double> times;
  volatile double keep = 0;
  for (int r = 0; r < runs; ++r) {
    element* e = made(n, reals);
    times.push_back(timed([&] {
      if (summing) {
        keep = sum(e, n, reals);
        return;
      }
      auto f = std::strcmp(mode, "sqrt") == 0 ? apply<squareroot> : apply<decimallog>;
      std::vector<std::thread> workers;
      for (int t = 1; t < threads; ++t) workers.emplace_back(f, e, n * t / threads, n * (t + 1) / threads);
      f(e, 0, n / threads);
      for (auto& w : workers) w.join();
      keep = e[n / 2].real;
      std::free(e);
      e = nullptr;
    }));
    std::free(e);
  }
  (void)keep;
  std::sort(times.begin(), times.end());
  std::printf("%.1f\n", times[times.size() / 2]);
}
