// A share whose kinds change takes its runs of one kind pair each through that pair's loop: every
// element, its kind, form and attributes, the result's kind flags and the floating-point total are
// what the pairs give one at a time, serially and with the runs cut by the slices of workers,
// into a new block and rewritten in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dyadiccall.h"

namespace {

using namespace structuretest;

// n elements in runs: reals with one integer among them, then runs of integers, complex numbers,
// quaternions, single reals between integers, octonions and reals again; each made anew, as an
// octonion owns its component block.
std::vector<dataelement> runs(uint32_t n, double shift) {
  std::vector<dataelement> v;
  for (uint32_t i = 0; i < n; ++i) {
    const double x = 0.5 + i * 0.37 + shift;
    const uint32_t at = i * 12 / n;  // which run
    if (at < 4) v.push_back(i == n / 7 ? integer(static_cast<int64_t>(i % 9) - 4) : real(x));
    else if (at < 5) v.push_back(integer(static_cast<int64_t>(i % 13) - 6));
    else if (at < 6) v.push_back(complexnumber(x, 1 - x));
    else if (at < 7) v.push_back(quaternion(x, -1, 0.25, x / 3));
    else if (at < 9) v.push_back(i % 2 ? real(x) : integer(static_cast<int64_t>(i % 5) + 1));
    else if (at < 10) v.push_back(octonion({x, 1, 0, -2, 0.5}));
    else v.push_back(real(-x));
  }
  return v;
}

struct MixedRuns : ParallelDyadic {
  // Two copies of e, an octonion's block made for each: an array, as a one-element vector's
  // result takes another form.
  static point twice(const dataelement& e) {
    auto copy = [&e] { return e.kind == OCTONION ? octonion(std::vector<double>(e.octonion, e.octonion + 8)) : e; };
    return array({copy(), copy()});
  }
  // The function on one pair alone, in the share's shape (two-element vectors for its arrays, of
  // which the first element is taken): its element, kind and count.
  struct single {
    std::string element;
    int32_t kind;
    uint16_t form, attributes;
    double flops;
  };
  single alone(uint16_t opcode, const dataelement& l, const dataelement& r, int shape) {
    const double before = totalflops();
    EXPECT_EQ(call(opcode, shape == 1 ? scalar(l) : twice(l), shape == 0 ? scalar(r) : twice(r)), 0)
        << Instructions[opcode];
    point p = take();
    const dataelement& e = p.data_pointer[0];
    single s{element(e), e.kind, e.form, e.attributes, (totalflops() - before - 1) / 2 + 1};
    dropvalue(&p);
    return s;
  }
};

TEST_P(MixedRuns, EachRunAsItsPairsAlone) {
  const uint16_t opcodes[] = {op::MULTIPLY, op::ADD, op::SUBTRACT, op::DIVIDE};
  for (uint32_t slots : {1u, GetParam()}) {
    if (slots > 1) start();
    const uint32_t n = 3 * 1001 * slots + 7;  // slices cut across the runs
    for (uint16_t opcode : opcodes)
      for (int shape = 0; shape < 3; ++shape)  // a right scalar, a left scalar, equal shapes
        for (bool shared : {false, true}) {
          const std::string where = std::string(Instructions[opcode]) + " shape " + std::to_string(shape) +
                                    (shared ? " into a new block" : " in place") + " on " +
                                    std::to_string(slots) + " slot(s)";
          std::vector<dataelement> left = runs(n, 0), right = runs(n, 0.125);
          const dataelement scalarleft = integer(3), scalarright = real(2.5);
          std::vector<single> want;
          double flops = 1;  // the instruction's own operation
          uint32_t kinds = 0;
          for (uint32_t i = 0; i < n; ++i) {
            const dataelement& l = shape == 1 ? scalarleft : left[i];
            const dataelement& r = shape == 0 ? scalarright : shape == 1 ? left[i] : right[i];
            want.push_back(alone(opcode, l, r, shape));
            flops += want.back().flops - 1;
            kinds |= kindflag(want.back().kind);
          }
          point a = shape == 1 ? scalar(scalarleft) : array(runs(n, 0));
          point b = shape == 0 ? scalar(scalarright) : shape == 1 ? array(runs(n, 0)) : array(runs(n, 0.125));
          if (shared) holdvalue(&a), holdvalue(&b);
          const double before = totalflops();
          ASSERT_EQ(call(opcode, a, b), 0) << where;
          if (interp.processors > 1) wait_for_coprocessors();
          EXPECT_EQ(totalflops() - before, flops) << where;
          point p = take();
          EXPECT_EQ(p.flags & KINDBITS, kinds) << where;
          for (uint32_t i = 0; i < n; ++i) {
            const dataelement& e = p.data_pointer[i];
            ASSERT_EQ(element(e), want[i].element) << where << " element " << i;
            ASSERT_EQ(e.kind, want[i].kind) << where << " element " << i;
            ASSERT_EQ(e.form, want[i].form) << where << " element " << i;
            ASSERT_EQ(e.attributes, want[i].attributes) << where << " element " << i;
          }
          dropvalue(&p);
          if (shared) dropvalue(&a), dropvalue(&b);
          for (std::vector<dataelement>* model : {&left, &right}) {  // its octonions' blocks
            point made = array(*model);
            dropvalue(&made);
          }
        }
    stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, MixedRuns, ::testing::Values(2u, 4u, 8u));

}  // namespace
