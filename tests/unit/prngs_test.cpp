/*
 * Tests a generator whose whole state is one int64_t held by the caller: PRNGS steps it in place
 * and returns the new state, and SEED_PRNGS writes the first state from a slot and a seed. Draws
 * are compared with lehmer, a slower reference step, and negative seeds are matched against clock
 * readings taken around the call. Much of the rest concerns states divisible by the modulus, which
 * the step cannot leave.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

namespace {

constexpr int64_t modulus = 2147483647;

// The plain definition of the step, computed with a wide product.
int64_t lehmer(int64_t state) { return static_cast<int64_t>((static_cast<__int128>(state) * 48271) % modulus); }

TEST(Prngs, FirstDraws) {
  struct Case {
    int64_t state, draw;
  } cases[] = {{1, 48271}, {123456789, 115541394}, {2147483646, 2147435376}, {5, 241355}};
  for (const Case& c : cases) {
    int64_t s = c.state;
    EXPECT_EQ(PRNGS(&s), c.draw);
    EXPECT_EQ(s, c.draw);
  }
}

TEST(Prngs, SequenceMatchesTheDefinition) {
  for (int64_t start : {int64_t{1}, int64_t{42}, int64_t{123456789}, modulus - 1, int64_t{1} << 30}) {
    int64_t s = start, expected = start;
    for (int k = 0; k < 1000; ++k) {
      expected = lehmer(expected);
      ASSERT_EQ(PRNGS(&s), expected) << "from " << start << " draw " << k;
      ASSERT_GE(s, 1);
      ASSERT_LE(s, modulus - 1);
    }
  }
}

// Both starts are 0 modulo the modulus, and multiplying keeps that residue. PRNGS reports it as
// modulus where lehmer would give 0, hence the direct comparison.
TEST(Prngs, ZeroAndModulusStatesAreAFixedPoint) {
  for (int64_t start : {int64_t{0}, modulus}) {
    int64_t s = start;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(PRNGS(&s), modulus);
  }
}

TEST(Prngs, StatesAboveTheModulusComeIntoRange) {
  const int64_t highest = modulus - 1 + 22925LL * 63;
  for (int64_t start : {modulus + 1, modulus + 22925, highest}) {
    int64_t s = start;
    int64_t draw = PRNGS(&s);
    EXPECT_GE(draw, 1);
    EXPECT_LE(draw, modulus);
    EXPECT_EQ(draw, lehmer(start));
  }
}

TEST(Prngs, Seeding) {
  // A seed of 0 stands for 123456789. Other nonnegative seeds are reduced by the modulus, slot *
  // 22925 is added, and a sum divisible by the modulus goes up by one. Slot 1 with modulus - 22925
  // sums to modulus and gives modulus + 1; slot 1 with modulus reduces to 0 and gives 22925.
  struct Case {
    uint32_t slot;
    int64_t seed, state;
  } cases[] = {
      {0, 0, 123456789},
      {3, 0, 123456789 + 68775},
      {0, 2147483648LL, 1},
      {0, 4294967291LL, 2147483644},
      {0, 17, 17},
      {2, 17, 17 + 45850},
      // multiples of the modulus would freeze every draw
      {0, modulus, 1},
      {0, 2 * modulus, 1},
      {1, modulus - 22925, modulus + 1},
      {1, modulus, 22925},
  };
  for (const Case& c : cases) {
    int64_t s = -5;
    SEED_PRNGS(c.slot, &s, c.seed);
    EXPECT_EQ(s, c.state) << "slot " << c.slot << " seed " << c.seed;
  }
}

TEST(Prngs, NoSeedFreezesTheGenerator) {
  for (int64_t seed : {modulus, 3 * modulus, modulus - 22925}) {
    int64_t s;
    SEED_PRNGS(1, &s, seed);
    int64_t first = PRNGS(&s);
    EXPECT_NE(PRNGS(&s), first);
  }
}

// The calendar time in microseconds, as the generator reads it.
int64_t microseconds() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// Whether a seed is the clock's for some microsecond from `before` to `after`, with this
// process's id folded in.
bool clockseedbetween(int64_t seed, int64_t before, int64_t after) {
  uint64_t process = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull;
  // The call read the clock at some unknown microsecond between the two readings, so each one in
  // the span is tried.
  for (int64_t m = before; m <= after; ++m)
    if (static_cast<int64_t>((static_cast<uint64_t>(m) ^ process) % modulus) == seed) return true;
  return false;
}

TEST(Prngs, NegativeSeedTakesTheClockWithTheProcessAndTheSlotOffset) {
  int64_t main = 0, worker = 0;
  int64_t before = microseconds();
  SEED_PRNGS(0, &main, -1);
  SEED_PRNGS(2, &worker, -7);
  int64_t after = microseconds();
  EXPECT_TRUE(clockseedbetween(main, before, after)) << main;
  EXPECT_TRUE(clockseedbetween(worker - 45850, before, after)) << worker;
}

TEST(Prngs, ClockSeedsAMomentApartDiffer) {
  int64_t first = 0, second = 0;
  SEED_PRNGS(0, &first, -1);
  // One process seeding twice within a microsecond would get equal states, so this waits until the
  // clock has moved on.
  for (int64_t start = microseconds(); microseconds() == start;) {
  }
  SEED_PRNGS(0, &second, -1);
  EXPECT_NE(first, second);
}

TEST(Prngs, EachStateIsItsOwn) {
  int64_t a, b;
  SEED_PRNGS(0, &a, 99);
  SEED_PRNGS(0, &b, 99);
  int64_t first = PRNGS(&a);
  PRNGS(&a);
  EXPECT_EQ(PRNGS(&b), first);
}

}  // namespace
