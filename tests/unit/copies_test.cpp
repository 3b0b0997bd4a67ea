/*
 * Checks that a copy described by a plan comes out the same however its positions are divided.
 * Builders make source cells and a mask, and plans() turns them into plans that still lack an
 * output; the tests supply one, then compare a serial copy with one made in two ranges or sliced
 * over worker threads. A selecting copy is preceded by a counting run over the same mask.
 */
#include "parallel/postedcopies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/instructions.h"
#include "parallel/coprocessor.h"

namespace {

using cells = std::vector<dataelement>;

// Cells of one kind each, all different; every fifth is named (a copy drops the mark).
cells source(uint64_t n) {
  cells c(n);
  for (uint64_t i = 0; i < n; ++i) {
    c[i].kind = i % 3 ? REAL : INTEGER;
    c[i].form = static_cast<uint16_t>(i % 7);
    c[i].attributes = i % 5 ? 0 : NAMED;
    // Multiplying by an odd constant modulo 2^64 is one to one, so no two cells share slot1 and a
    // cell taken from the wrong place shows.
    c[i].slot1 = i * 0x9E3779B97F4A7C15u;
    c[i].slot3 = ~i;
  }
  return c;
}

// A mask of n integers, some above 0, some 0 or below.
cells maskof(uint64_t n) {
  cells m(n);
  for (uint64_t i = 0; i < n; ++i) {
    m[i].kind = INTEGER;
    // The values cycle through -2, 0, 2, -1, 1, so two in five are above 0; the cast precedes the
    // subtraction because i is unsigned.
    m[i].integer = static_cast<int64_t>(i * 7 % 5) - 2;
  }
  return m;
}

void expectsame(const cells& a, const cells& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(dataelement)), 0) << "cell " << i;
}

// The plans of every order over n positions, into `out`, reading `in`, `tail` and `mask`.
struct planned {
  copyplan plan;
  // Positions are what a range divides, cells what the output must hold; they differ only when
  // selecting.
  uint64_t positions, cells;
};
// The plans keep raw pointers into the three vectors, which must outlive them.
std::vector<planned> plans(uint64_t n, const cells& in, const cells& tail, const cells& mask) {
  std::vector<planned> all;
  all.push_back({{.how = copyplan::straight, .from = in.data(), .length = n}, n, n});
  all.push_back({{.how = copyplan::straight, .from = in.data(), .length = n, .then = tail.data()},
                 n + tail.size(), n + tail.size()});
  all.push_back({{.how = copyplan::reversed, .from = in.data(), .length = n}, n, n});
  // With n = 12 and period 3, the 25 positions are eight full cycles and one cell of a ninth.
  for (uint64_t period : {uint64_t{1}, uint64_t{3}, n})
    all.push_back({{.how = copyplan::cycled, .from = in.data(), .length = period}, 2 * n + 1,
                   2 * n + 1});
  uint64_t kept = 0;
  for (uint64_t i = 0; i < mask.size(); ++i) kept += mask[i].integer > 0;
  // A vector, items of several cells (the last axis) and several passes (the first axis).
  for (uint64_t span : {uint64_t{1}, uint64_t{3}}) {
    // Either choice reads at most 3n cells, the size the callers give `in`.
    uint64_t passes = span == 1 ? 2 : 1;
    all.push_back({{.how = copyplan::selecting, .from = in.data(), .mask = mask.data(),
                    .items = mask.size(), .span = span, .passes = passes, .kept = kept},
                   mask.size(), passes * span * kept});
  }
  return all;
}

TEST(CopySlices, AnyCutIntoTwoRangesGivesTheWholeCopy) {
  const uint64_t n = 12;
  cells in = source(3 * n), tail = source(5), mask = maskof(n);
  for (const planned& p : plans(n, in, tail, mask)) {
    cells whole(p.cells), cut(p.cells);
    copyplan w = p.plan, c = p.plan;
    w.to = whole.data();
    c.to = cut.data();
    serialcopy(w, p.positions, nullptr);
    for (uint64_t at = 0; at <= p.positions; ++at) {
      // Clearing keeps cells written for the previous cut from hiding ones this cut misses.
      std::memset(static_cast<void*>(cut.data()), 0, cut.size() * sizeof(dataelement));
      uint64_t before = 0;
      // Ranges include both ends, so at = 0 has no first range, and at - 1 would wrap.
      if (at > 0) {
        if (c.how == copyplan::selecting) {
          copyplan count = c;
          count.how = copyplan::counting;
          // The second range cannot tell from its own positions how many items were kept earlier,
          // so it is passed that count.
          before = copyrange(count, 0, at - 1, 0);
        }
        copyrange(c, 0, at - 1, 0);
      }
      if (at < p.positions) copyrange(c, at, p.positions - 1, before);
      expectsame(whole, cut);
    }
    for (const dataelement& e : whole) EXPECT_EQ(e.attributes, 0);
  }
}

TEST(CopySlices, CountingFindsAnElementThatIsNoInteger) {
  cells mask = maskof(9);
  copyplan count{.how = copyplan::counting, .mask = mask.data(), .items = 9};
  // Positions 2, 4 and 7 hold values above 0.
  EXPECT_EQ(serialcopy(count, 9, nullptr), 3u);
  mask[6].kind = REAL;
  EXPECT_EQ(copyrange(count, 0, 5, 0), 2u);
  EXPECT_EQ(copyrange(count, 6, 6, 0), UINT64_MAX);
}

// The copies over the workers, slice 0 here, against the serial ones, for slice counts that
// leave some slices empty (MIN_PARALLEL small against few positions) and some long.
class CopyWorkers : public ::testing::TestWithParam<uint32_t> {
 protected:
  point quads[8]{};
  point instruction{};
  workerkernel saved = nullptr;
  int64_t savedmin = interp.MIN_PARALLEL;

  void SetUp() override {
    saved = kernelof(op::REVERSE);
    registerkernel(op::REVERSE, copykernel);
    makecoprocessors(GetParam());
    ASSERT_EQ(startcoprocessors(quads), GetParam());
    interp.MIN_PARALLEL = 2;
    instruction.rank = OPERATOR;
    instruction.flags = ISOPERATOR;
    instruction.opcode = op::REVERSE;
  }
  void TearDown() override {
    // The workers end before the kernel and the threshold they ran under are put back.
    stopcoprocessors();
    releasecoprocessors();
    registerkernel(op::REVERSE, saved);
    interp.MIN_PARALLEL = savedmin;
  }
};

TEST_P(CopyWorkers, SlicesMakeTheSerialCopy) {
  for (uint64_t n : {uint64_t{10}, uint64_t{1001}}) {
    cells in = source(3 * n), tail = source(n / 2 + 1), mask = maskof(n);
    for (const planned& p : plans(n, in, tail, mask)) {
      ASSERT_TRUE(worth_posting(p.positions));
      cells serial(p.cells), sliced(p.cells);
      copyplan s = p.plan, w = p.plan;
      s.to = serial.data();
      w.to = sliced.data();
      serialcopy(s, p.positions, nullptr);
      if (w.how == copyplan::selecting) {
        copyplan count = w;
        count.how = copyplan::counting;
        // A wrong count ends the case before selecting writes into `sliced`, which was sized from
        // it.
        ASSERT_EQ(runcopy(count, p.positions, &instruction), w.kept);
      }
      EXPECT_EQ(runcopy(w, p.positions, &instruction), 0u);
      EXPECT_FALSE(interp.workersposted);  // joined before it returns
      expectsame(serial, sliced);
    }
  }
}

TEST_P(CopyWorkers, CountingRefusesAMaskWithAnElementThatIsNoInteger) {
  cells mask = maskof(1001);
  // The last element is the bad one, so the refusal must outweigh ordinary counts from earlier
  // slices.
  mask[1000].kind = REAL;
  copyplan count{.how = copyplan::counting, .mask = mask.data(), .items = 1001};
  EXPECT_EQ(runcopy(count, 1001, &instruction), UINT64_MAX);
}

INSTANTIATE_TEST_SUITE_P(Slots, CopyWorkers, ::testing::Values(2u, 3u, 5u, 9u));

}  // namespace
