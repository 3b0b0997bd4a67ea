// Times ADD and SUBTRACT of two 10^7-element vectors and of a scalar and a vector, integers,
// reals and complex numbers, each call with its join, on 1, 2, 4 and 8 processor slots and on 9
// (the default -c 8), against raw loops over the same 40-byte elements on as many threads:
// (a) in place in the left operand, (b) into a new zero-filled block.
// Usage: bench_addsub [elements] [runs] [slot counts, comma-separated]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "core/keptblocks.h"
#include "core/instructions.h"
#include "machine/machine.h"
#include "machine/primitives.h"
#include "parallel/coprocessor.h"
#include "scalar/scalars.h"

namespace {

uint32_t n = 10000000;
int runs = 5;

double now() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void fill(dataelement& e, int32_t kind, uint32_t i) {
  e.kind = kind;
  e.form = NUMBER;
  if (kind == INTEGER) e.integer = i;
  else if (kind == REAL) e.real = i * 0.5;
  else e.complex[0] = i * 0.5, e.complex[1] = 1;
}

point vector(int32_t kind, uint32_t count) {
  point p{};
  p.rank = 1;
  p.depth = 1;
  int64_t extent = count;
  p.shape_pointer = newshape(&extent, 1);
  p.elements = count;
  p.last = static_cast<int32_t>(count) - 1;
  p.flags = ISVECTOR | kindflag(kind);
  p.data_pointer = newdata(count);
  for (uint32_t i = 0; i < count; ++i) fill(p.data_pointer[i], kind, i);
  return p;
}

point scalarof(int32_t kind) {
  point p = summation;
  p.flags = ISSCALAR | kindflag(kind);
  p.data_pointer = newdata(1);
  fill(p.data_pointer[0], kind, 3);
  return p;
}

point stackpoints[64];
point quads[8];
point operation;

// The median time of the primitive and its join. In place: the left operand is a temporary
// and each run's result is the next run's left operand; fresh: both operands are held elsewhere
// as well, so every run makes a new result block.
double timeprimitive(uint16_t opcode, int32_t kind, bool scalarleft, bool inplace) {
  operation.opcode = opcode;
  point left = scalarleft ? scalarof(kind) : vector(kind, n);
  point right = vector(kind, n);
  dyadicfunction f = dyadicof(opcode);
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    point* top = &stackpoints[2];
    stackpoints[1] = left;
    stackpoints[2] = right;
    if (!inplace || !scalarleft) holdvalue(&stackpoints[2]);
    if (!inplace || scalarleft) holdvalue(&stackpoints[1]);
    double t0 = now();
    f(&top, &operation, quads, calledby::machine);
    wait_for_coprocessors();
    times.push_back(now() - t0);
    if (inplace && !scalarleft) left = stackpoints[1];
    else if (inplace) right = stackpoints[1];
    else dropvalue(&stackpoints[1]);
  }
  dropvalue(&left);
  dropvalue(&right);
  return median(times);
}

// The raw loops: each of `threads` threads adds its slice.
void onthreads(int threads, const std::function<void(uint32_t, uint32_t)>& body) {
  std::vector<std::thread> pool;
  uint32_t step = n / threads;
  for (int t = 1; t < threads; ++t)
    pool.emplace_back(body, t * step, t == threads - 1 ? n : (t + 1) * step);
  body(0, step == 0 ? n : threads == 1 ? n : step);
  for (auto& t : pool) t.join();
}

double timebaseline(int32_t kind, int threads, bool inplace) {
  dataelement* a = newdata(n);
  dataelement* b = newdata(n);
  for (uint32_t i = 0; i < n; ++i) fill(a[i], kind, i), fill(b[i], kind, i);
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    double t0 = now();
    dataelement* out = inplace ? a : newdata(n);
    onthreads(threads, [&](uint32_t lo, uint32_t hi) {
      for (uint32_t i = lo; i < hi; ++i) {
        out[i].kind = kind;
        out[i].form = NUMBER;
        out[i].attributes = 0;
        if (kind == INTEGER) out[i].integer = a[i].integer + b[i].integer;
        else if (kind == REAL) out[i].real = a[i].real + b[i].real;
        else {
          out[i].complex[0] = a[i].complex[0] + b[i].complex[0];
          out[i].complex[1] = a[i].complex[1] + b[i].complex[1];
        }
      }
    });
    times.push_back(now() - t0);
    if (!inplace) release(out);
  }
  release(a);
  release(b);
  return median(times);
}

void useslots(uint32_t slots) {
  if (interp.processors > 1) {
    stopcoprocessors();
    releasecoprocessors();
  }
  if (slots > 1) {
    makecoprocessors(slots);
    startcoprocessors(quads);
  }
  interp.MIN_PARALLEL = 1001 * static_cast<int64_t>(slots);
}

}  // namespace

int main(int argc, char** argv) {
  threadkeeping keeping;
  if (argc > 1) n = static_cast<uint32_t>(std::atol(argv[1]));
  if (argc > 2) runs = std::atoi(argv[2]);
  std::vector<uint32_t> slotcounts = {1, 2, 4, 8, 9};
  if (argc > 3) {
    slotcounts.clear();
    for (char* p = argv[3]; *p;) {
      slotcounts.push_back(static_cast<uint32_t>(std::strtoul(p, &p, 10)));
      if (*p == ',') ++p;
    }
  }
  interp.stack = stackpoints;
  interp.stacklast = &stackpoints[63];
  quads[6] = summation;
  quads[6].flags = ISSCALAR | HASREAL;
  quads[6].data_pointer = newdata(1);
  quads[6].data_pointer[0].kind = REAL;
  quads[6].data_pointer[0].real = 1e-15;
  operation.rank = OPERATOR;
  operation.flags = ISOPERATOR;
  installscalars();
  const char* kinds[] = {"", "", "", "", "integer", "real", "complex"};
  std::printf("%u elements, median of %d runs, milliseconds; (a) raw loop in place, (b) raw loop "
              "into a new block, on as many threads as slots\n\n",
              n, runs);
  std::printf("%-9s %-8s %-15s %5s %9s %9s %7s %9s %9s %7s\n", "function", "kind", "operands",
              "slots", "in place", "(a)", "ratio", "new block", "(b)", "ratio");
  for (uint32_t slots : slotcounts) {
    useslots(slots);
    for (int32_t kind : {INTEGER, REAL, COMPLEX}) {
      double a = timebaseline(kind, static_cast<int>(slots), true);
      double b = timebaseline(kind, static_cast<int>(slots), false);
      for (uint16_t opcode : {op::ADD, op::SUBTRACT})
        for (bool scalarleft : {false, true}) {
          double in = timeprimitive(opcode, kind, scalarleft, true);
          double fresh = timeprimitive(opcode, kind, scalarleft, false);
          std::printf("%-9s %-8s %-15s %5u %9.1f %9.1f %7.2f %9.1f %9.1f %7.2f\n",
                      Instructions[opcode], kinds[kind],
                      scalarleft ? "scalar, vector" : "vector, vector", slots, in, a, in / a,
                      fresh, b, fresh / b);
          std::fflush(stdout);
        }
    }
  }
  useslots(1);
  return 0;
}
