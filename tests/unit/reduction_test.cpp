// SMALLEST and LARGEST along the first and the last axis: every cell against a fold in the test
// that calls MINIMUM or MAXIMUM itself, item against accumulator from the last item down, and
// against a plain comparison where the items are plain; flags, characters, and the errors that
// leave the operand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "arrays/reduction.h"
#include "dyadiccall.h"

namespace {

using namespace structuretest;

const double nan = std::numeric_limits<double>::quiet_NaN();

struct Reduction : Dyadic {
  // Reduces the value on the top; the code raised, 0 when none.
  int reduceby(uint16_t f, point v, bool lastaxis) {
    put(v);
    instruction.aux = f;
    return run(lastaxis ? reducelastaxis : reduce, lastaxis ? op::REDUCELASTAXIS : op::REDUCE);
  }
  // One cell folded by the function, right to left, on scalars above the top; its count.
  dataelement fold(uint16_t f, const std::vector<dataelement>& items, double& flops) {
    point* base = top;
    point acc = scalar(items.back());
    for (size_t k = items.size() - 1; k-- > 0;) {
      top[1] = scalar(items[k]);
      top[2] = acc;
      top += 2;
      tally::begin(false);
      dyadicof(f)(&top, &instruction, quads, calledby::machine);
      flops += interp.lastflops;
      acc = *top;
      *top = point{};
      top = base;
    }
    dataelement e = acc.data_pointer[0];
    release(acc.data_pointer);
    return e;
  }
};

// The items of one kind or of several, some of them equal, with NaN and both zeros; kinds 0, 1,
// 2 and 6 are plain.
std::vector<dataelement> items(int kind, int n) {
  std::vector<dataelement> es;
  const int64_t big = (int64_t{1} << 53) + 1;
  for (int i = 0; i < n; ++i) {
    int j = (i * 7 + 3) % 11;
    switch (kind) {
      case 0: es.push_back(integer(j % 3 == 0 ? big + j : j - 5)); break;
      case 1: es.push_back(real(j == 7 ? nan : j % 4 == 0 ? -0.0 : j % 4 == 1 ? 0.0 : j * 0.5)); break;
      case 2: es.push_back(character(static_cast<char>(j == 2 ? 200 : 'a' + j))); break;
      case 3: es.push_back(j % 2 ? integer(j - 4) : real(j * 0.25 - 1)); break;
      case 4: es.push_back(j % 3 == 0 ? complexnumber(j - 5.0, 1) : j % 3 == 1 ? integer(j - 6) : real(j - 4.5)); break;
      case 5: es.push_back(j % 2 ? quaternion(0, 0, j - 5.0, 1) : real(j - 3.0)); break;
      // equal values that differ in form
      default: es.push_back(integer(j % 2, j % 3 ? BOOLEAN : NUMBER));
    }
  }
  return es;
}

TEST_F(Reduction, EveryCellIsTheFunctionsFold) {
  const std::vector<std::vector<int64_t>> shapes = {{6}, {3, 4}, {4, 3}, {2, 3, 4}, {1, 5}, {5, 1}};
  for (uint16_t f : {op::MINIMUM, op::MAXIMUM})
    for (int kind = 0; kind < 7; ++kind) {
      if (kind == 5 && f == op::MAXIMUM) continue;  // MAXIMUM refuses quaternions
      for (const auto& extents : shapes)
        for (bool lastaxis : {false, true}) {
          int64_t total = 1;
          for (int64_t e : extents) total *= e;
          std::vector<dataelement> es = items(kind, static_cast<int>(total));
          std::string where = std::to_string(f) + " kind " + std::to_string(kind) + " rank " +
                              std::to_string(extents.size()) + (lastaxis ? " last axis" : " first axis");
          // cell c holds the items c * cellstride + k * itemstride
          int64_t n = lastaxis ? extents.back() : extents.front(), C = total / n;
          int64_t cellstride = lastaxis ? 1 : n, itemstride = lastaxis ? C : 1;
          std::vector<dataelement> want;
          double flops = 0;
          for (int64_t c = 0; c < C; ++c) {
            std::vector<dataelement> cell;
            for (int64_t k = 0; k < n; ++k) cell.push_back(es[c * cellstride + k * itemstride]);
            want.push_back(fold(f, cell, flops));
            if (kind <= 2 || kind == 6) {
              // plain items: an item replaces the accumulator only when strictly beyond it
              dataelement acc = cell.back();
              for (int64_t k = n - 1; k-- > 0;) {
                const dataelement& x = cell[k];
                double a = kind == 1 ? acc.real : acc.ascii, b = kind == 1 ? x.real : x.ascii;
                bool exact = kind == 0 || kind == 6
                                 ? (f == op::MINIMUM ? x.integer < acc.integer : acc.integer < x.integer)
                                 : (f == op::MINIMUM ? b < a : a < b);
                if (exact) acc = x;
              }
              EXPECT_EQ(element(want.back()), element(acc)) << where;
              EXPECT_EQ(want.back().form, acc.form) << where;
              if (kind == 1) {
                EXPECT_EQ(std::signbit(want.back().real), std::signbit(acc.real)) << where;
              }
            }
          }
          ASSERT_EQ(reduceby(f, array(es, extents), lastaxis), 0) << where;
          ASSERT_EQ(top->elements, static_cast<uint32_t>(C)) << where;
          ASSERT_EQ(top->rank, static_cast<int32_t>(extents.size()) - 1) << where;
          uint32_t kinds = 0;
          for (int64_t c = 0; c < C; ++c) {
            const dataelement& e = top->data_pointer[c];
            EXPECT_EQ(e.kind, want[c].kind) << where << " cell " << c;
            EXPECT_EQ(element(e), element(want[c])) << where << " cell " << c;
            if (e.kind == REAL && !std::isnan(e.real)) {
              EXPECT_EQ(std::signbit(e.real), std::signbit(want[c].real)) << where;
            }
            EXPECT_EQ(e.form, want[c].form) << where;
            kinds |= kindflag(e.kind);
          }
          if (C >= 2 && std::popcount(kinds) >= 2) kinds |= COMPLEXED;
          EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED | STRUCTURED), kinds) << where;
          EXPECT_EQ(interp.lastflops, flops) << where;
        }
    }
}

TEST_F(Reduction, ValuesShapesAndFlags) {
  // extents 2 3 of 1 ... 6: along the first axis the cells 1 2, 3 4, 5 6; along the last 1 3 5
  // and 2 4 6
  ASSERT_EQ(reduceby(op::MAXIMUM, integers({1, 2, 3, 4, 5, 6}, {2, 3}), true), 0);
  EXPECT_EQ(describe(*top), "[2] 5 6");
  EXPECT_EQ(top->flags & SHAPEBITS, ISVECTOR);
  ASSERT_EQ(reduceby(op::MINIMUM, integers({1, 2, 3, 4, 5, 6}, {2, 3}), false), 0);
  EXPECT_EQ(describe(*top), "[3] 1 3 5");
  // (1,3) along the last axis: one element; (3,1) along it: three
  ASSERT_EQ(reduceby(op::MAXIMUM, integers({1, 2, 3}, {1, 3}), true), 0);
  EXPECT_EQ(describe(*top), "[1] 3");
  EXPECT_EQ(top->flags & SHAPEBITS, ISVECTOR | ISONEELEMENT);
  ASSERT_EQ(reduceby(op::MAXIMUM, integers({1, 2, 3}, {3, 1}), true), 0);
  EXPECT_EQ(describe(*top), "[3] 1 2 3");
  EXPECT_EQ(top->flags & SHAPEBITS, ISVECTOR);
  // a vector gives a scalar
  ASSERT_EQ(reduceby(op::MINIMUM, reals({2.5, -1, 7}), false), 0);
  EXPECT_EQ(describe(*top), " -1");
  EXPECT_EQ(top->flags & SHAPEBITS, ISSCALAR);
  // characters in one cell, integers in the other
  ASSERT_EQ(reduceby(op::MINIMUM, array({character('q'), integer(4), character('c'), integer(2)}, {2, 2}), true), 0);
  EXPECT_EQ(describe(*top), "[2] 'c' 2");
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASASCII | HASINTEGER | COMPLEXED);
  // one item: that item, whatever the function
  ASSERT_EQ(reduceby(op::MINIMUM, text("z"), false), 0);
  EXPECT_EQ(describe(*top), " 'z'");
  // nested items
  ASSERT_EQ(reduceby(op::MAXIMUM, array({integer(1), sub(integers({2, 5})), integer(3)}), false), 0);
  EXPECT_EQ(describe(*top), " <[2] 3 5>");
}

TEST_F(Reduction, ErrorsLeaveTheOperand) {
  struct row {
    uint16_t f;
    point (*v)();
    int code;
  } rows[] = {
      {op::MAXIMUM, [] { return array({integer(1), quaternion(1, 2, 3, 4), integer(2)}); }, 994},
      {op::MINIMUM, [] { return array({integer(1), character('a'), integer(2)}); }, 162},
      {op::MINIMUM, [] { return array({integer(1), octonion({1}), integer(2)}); }, 994},
      {op::MAXIMUM, [] { return array({sub(integers({1, 2})), sub(integers({1, 2, 3}))}); }, 17},
  };
  for (const row& w : rows) {
    point v = w.v();
    std::string before = describe(v);
    EXPECT_EQ(reduceby(w.f, v, false), w.code) << before;
    EXPECT_EQ(describe(*top), before);
  }
}

}  // namespace

namespace {

using namespace structuretest;

// SUM of a vector of integers split over the workers against the serial sum: the same result,
// kind, flags and count. The terms are small beside a run of the largest magnitudes that takes
// the running sum out of 64 bits and back, or out for good, placed at every position in turn so
// that the step leaving 64 bits falls at each slice boundary.
class ParallelSum : public ParallelDyadic {
 protected:
  void SetUp() override {
    ParallelDyadic::SetUp();
    registerkernel(jobkind::INTEGERSUM, sumkernel);  // as installing REDUCE does
  }
  point sum(const std::vector<int64_t>& terms) {
    put(integers(terms));
    instruction.aux = op::ADD;
    EXPECT_EQ(run(reduce, op::REDUCE), 0);
    return take();
  }
};

TEST_P(ParallelSum, TheSplitSumIsTheSerialOne) {
  constexpr int64_t MAX = INT64_MAX, MIN = INT64_MIN;
  struct run {
    const char* name;
    std::vector<int64_t> terms;  // placed at some position among small ones
  };
  const std::vector<run> runs = {
      {"out of 64 bits and back", {MAX, MAX, MIN, MIN, 3}},
      {"out for good", {MAX, MAX, MAX}},
      {"down out and back", {MIN, MIN, MAX, MAX}},
      {"to 2^63 exactly", {MAX, 1}},
      {"to -2^63 exactly", {MIN + 1, -1}},
      {"out at the last term", {MAX - 40}},
      {"out and back four terms apart",
       {MAX, 0, 0, 0, MAX, 0, 0, 0, MIN, 0, 0, 0, MIN, 0, 0, 0, 5}},
      {"out for good four terms apart", {MAX, 1, 2, 3, MAX, 4, 5, 6, MAX}},
  };
  const int64_t n = 40;
  start();
  for (const run& r : runs) {
    for (int64_t at = 0; at + static_cast<int64_t>(r.terms.size()) <= n; ++at) {
      std::vector<int64_t> terms(n);
      for (int64_t i = 0; i < n; ++i) terms[i] = i % 3 - 1;
      for (size_t k = 0; k < r.terms.size(); ++k) terms[at + k] = r.terms[k];
      std::string where = std::string(r.name) + " at " + std::to_string(at);
      interp.MIN_PARALLEL = n;  // not worth posting: the serial sum
      to_coprocessors.slots = 0;
      point serial = sum(terms);
      double serialflops = interp.lastflops;
      EXPECT_EQ(to_coprocessors.slots, 0u) << where;
      // The exact total: the integer where it fits in 64 bits, else the real nearest it.
      __int128 exact = 0;
      for (int64_t t : terms) exact += t;
      if (exact >= MIN && exact <= MAX) {
        EXPECT_EQ(serial.data_pointer[0].kind, INTEGER) << where;
        EXPECT_EQ(serial.data_pointer[0].integer, static_cast<int64_t>(exact)) << where;
      } else {
        EXPECT_EQ(serial.data_pointer[0].kind, REAL) << where;
        EXPECT_EQ(serial.data_pointer[0].real, static_cast<double>(exact)) << where;
      }
      interp.MIN_PARALLEL = 3;  // slices of a few terms each, slice 0's as long as the others
      for (uint32_t i = 0; i < interp.processors; ++i) interp.from_coprocessor[i].flops = 0;
      point split = sum(terms);
      EXPECT_EQ(to_coprocessors.slots, GetParam()) << where;  // it was posted
      EXPECT_EQ(split.flags, serial.flags) << where;
      EXPECT_EQ(describe(split), describe(serial)) << where;
      ASSERT_EQ(split.data_pointer[0].kind, serial.data_pointer[0].kind) << where;
      EXPECT_EQ(split.data_pointer[0].integer, serial.data_pointer[0].integer) << where;
      EXPECT_EQ(interp.lastflops, serialflops) << where;
      EXPECT_EQ(totalflops(), 0) << where;
      dropvalue(&split);
      dropvalue(&serial);
    }
  }
}

// The split sum is a job of its own kind: its workers run the sum's kernel, not ADD's, while the
// job names the REDUCE instruction (for its timing row and an error's report) and the
// instruction itself is left as it was.
TEST_P(ParallelSum, TheSplitSumIsAJobOfItsOwnKind) {
  start();
  interp.MIN_PARALLEL = 3;
  std::vector<int64_t> terms(40, 2);
  point split = sum(terms);
  EXPECT_EQ(to_coprocessors.slots, GetParam());
  EXPECT_EQ(to_coprocessors.function, jobkind::INTEGERSUM);
  EXPECT_EQ(to_coprocessors.instruction.opcode, op::REDUCE);
  EXPECT_EQ(to_coprocessors.instruction.aux, op::ADD);
  EXPECT_EQ(instruction.opcode, op::REDUCE);
  EXPECT_EQ(instruction.aux, op::ADD);
  EXPECT_EQ(split.data_pointer[0].integer, 80);
  dropvalue(&split);
}

INSTANTIATE_TEST_SUITE_P(Slots, ParallelSum, ::testing::Values(2u, 4u, 8u));

}  // namespace
