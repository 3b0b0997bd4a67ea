// The floor under the interpreter's element-wise primitives: the same operation and the same field
// writes over warm 40-byte elements, split evenly over the threads, with nothing else around it.
// Usage: rawloop OPERATION THREADS [ELEMENTS] [RUNS]; prints the median time in milliseconds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "element.h"

namespace {

constexpr int32_t INTEGER = 4, REAL = 5;
constexpr uint16_t BINARY = 4, NUMBER = 8;

// A form of BINARY survives negation and any other becomes NUMBER. The mask 0x3EFF clears
// attribute bits 8, 14 and 15 and keeps the rest.
void negative(element& e) {
  e.kind = REAL;
  e.form = e.form == BINARY ? BINARY : NUMBER;
  e.attributes &= 0x3EFF;
  e.real = -e.real;
}

void magnitude(element& e) {
  e.kind = REAL;
  e.form = NUMBER;
  e.attributes &= 0x3EFF;
  e.real = std::fabs(e.real);
}

// The floor is taken before any write, since integer and real share storage: -4.5 becomes the
// integer -5.
void flooring(element& e) {
  double f = std::floor(e.real);
  e.attributes &= 0x3FFF;
  // Both bounds are exact doubles, and the upper one is excluded because 2^63 does not fit in
  // int64_t. A NaN fails the test too and stays a real.
  if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) {
    e.kind = INTEGER;
    e.integer = static_cast<int64_t>(f);
  } else {
    e.real = f;
  }
}

void exponential(element& e) {
  e.kind = REAL;
  e.form = NUMBER;
  e.attributes &= 0x3FFF;
  e.real = std::exp(e.real);
}

double clamp01(double x) { return x > 1 ? 1.0 : x < 0 ? 0.0 : x; }

// Values outside 0 to 1 are clamped before the complement: 0.25 gives 0.75, -5 gives 1 and 3 gives
// 0.
void notting(element& e) {
  e.form = 2;
  e.attributes = 0;
  e.real = 1.0 - clamp01(e.real);
}

void logical(element& e) {
  e.form = 2;
  e.attributes &= 0x3EFF;
  e.real = clamp01(e.real);
}

// The generator step of the drawing primitives, one state per thread.
int64_t lehmer(int64_t* state) {
  // Computes 48271 * state mod 2147483647 without forming the full product, as 2147483647 = 48271
  // * 44488 + 3399. State 44488 gives hi 1, lo 0, t -3399, lifted to 2147480248. The state must
  // start between 1 and 2147483646.
  int64_t hi = *state / 44488, lo = *state - hi * 44488, t = 48271 * lo - 3399 * hi;
  if (t <= 0) t += 2147483647;
  return *state = t;
}

void randomreal(element& e, int64_t* state) {
  e.form = NUMBER;
  e.attributes = 1;
  // The old value is the bound: the drawn fraction lies strictly between 0 and 1, so -4 yields a
  // real between -4 and 0.
  e.real = static_cast<double>(lehmer(state)) / 2147483647.0 * e.real;
}

// Reals in [-5, 5), as the interpreter's INTERVAL makes them for the benchmark.
void fill(std::vector<element>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = element{};
    v[i].kind = REAL;
    v[i].form = NUMBER;
    v[i].real = -5 + static_cast<double>(i) * 0.000001;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rawloop negative|magnitude|floor|exponential|not|logical|random "
                         "THREADS [ELEMENTS] [RUNS]\n");
    return 2;
  }
  const char* op = argv[1];
  unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
  size_t n = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 10000000;
  int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  // The order must match the case numbers in slice, where the last name falls to default.
  const char* names[] = {"negative", "magnitude", "floor", "exponential", "not", "logical",
                         "random"};
  int which = 0;
  while (which < 7 && std::strcmp(op, names[which])) ++which;
  if (which == 7) return 2;
  std::vector<element> v(n);
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    // Refilled outside the timing, because each operation overwrites its own input.
    fill(v);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    auto slice = [&](unsigned t) {
      // Neighbouring slices share a bound, so no element is missed or done twice: 10 elements on 3
      // threads split at 3 and 6.
      size_t first = n * t / threads, last = n * (t + 1) / threads;
      int64_t state = 12345 + t;
      auto each = [&](auto f) {
        for (size_t i = first; i < last; ++i) f(v[i]);
      };
      switch (which) {
        case 0: each(negative); break;
        case 1: each(magnitude); break;
        case 2: each(flooring); break;
        case 3: each(exponential); break;
        case 4: each(notting); break;
        case 5: each(logical); break;
        // The state is captured by reference, so it advances from element to element.
        default: each([&](element& e) { randomreal(e, &state); });
      }
    };
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(slice, t);
    slice(0);
    for (auto& t : pool) t.join();
    std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    times.push_back(d.count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f\n", times[times.size() / 2]);
}
