// BOOLEAN, PROBABLY, ROLL and RANDOM: their draws from a set generator state, the marks they
// leave, their counts, the spread of their values, and parity with worker threads in everything
// but the values drawn.
#include <cmath>

#include "monadic_harness.h"

namespace {

using namespace monadictest;

// Draws run from 1 to M - 1, so a draw divided by M lies strictly between 0 and 1.
constexpr double M = 2147483647.0;
constexpr double nan_ = NAN;
constexpr uint16_t H = HIDDEN, RD = RADIANS, DG = DEGREES, RZ = RANDOMISED;

// Fixes the generator state for each test, after the base SetUp so that this value is the one in
// force. next foretells draws without using them up, and drawssince counts afterwards how many a
// call took.
struct Draws : Monadic {
  void SetUp() override {
    Monadic::SetUp();
    seed = 20260101;
  }
  // The next draws from a copy of the state, as fractions of the modulus.
  std::vector<int64_t> next(int n) const {
    // Stepping a copy leaves seed alone, so the call under test still gets these draws. They are
    // kept as PRNGS returns them, and callers divide by M.
    int64_t s = seed;
    std::vector<int64_t> u;
    for (int i = 0; i < n; ++i) u.push_back(PRNGS(&s));
    return u;
  }
  // How many draws took the state from `before` to the present one (up to 64).
  int drawssince(int64_t before) const {
    int64_t s = before;
    // The state is compared before it is stepped, so 0 means that nothing was drawn. A result of
    // -1 means that the present state is not within 64 steps of the old one.
    for (int n = 0; n <= 64; ++n, PRNGS(&s))
      if (s == seed) return n;
    return -1;
  }
};

// Elements whose results no draw decides, as every rule gives them.
std::vector<row> rows() {
  // The last number is the operation count for one element, in step with the totals in
  // DrawsAndCounts: 5 for a rolled real, 10 for a rolled complex. Chance has no say because a
  // fraction is strictly between 0 and 1: rolling 0.5 truncates 0.5 times the fraction to 0 and
  // adds 1, giving 1 for any draw, and PROBABLY of 1.0 is 1 for any draw.
  return {
      // BOOLEAN
      {"boolean a", op::BOOLEAN, [] { return B('a', CHARACTERS); }, [] { return I(1, BOOLEAN); }, 0},
      {"boolean blank", op::BOOLEAN, [] { return B(' ', CHARACTERS); }, [] { return I(0, BOOLEAN); }, 0},
      {"boolean binary blank", op::BOOLEAN, [] { return B(' '); }, [] { return I(1, BOOLEAN); }, 0},
      {"boolean binary 0", op::BOOLEAN, [] { return B(0); }, [] { return I(0, BOOLEAN); }, 0},
      {"boolean boolean 5", op::BOOLEAN, [] { return I(5, BOOLEAN, H); }, [] { return I(5, BOOLEAN, H); }, 0},
      {"boolean 3", op::BOOLEAN, [] { return I(3, NUMBER, RD | DG | H); }, [] { return I(1, BOOLEAN, DG); }, 0},
      {"boolean -3", op::BOOLEAN, [] { return I(-3); }, [] { return I(0, BOOLEAN); }, 0},
      {"boolean 0.49", op::BOOLEAN, [] { return R(0.49, NUMBER, RD); }, [] { return I(0, BOOLEAN); }, 0},
      {"boolean 0.51", op::BOOLEAN, [] { return R(0.51); }, [] { return I(1, BOOLEAN); }, 0},
      {"boolean 2", op::BOOLEAN, [] { return R(2); }, [] { return I(1, BOOLEAN); }, 0},
      {"boolean -1", op::BOOLEAN, [] { return R(-1, LOGICAL); }, [] { return I(0, BOOLEAN); }, 0},
      {"boolean boolean 0.5", op::BOOLEAN, [] { return R(0.5, BOOLEAN, H); },
       [] { return R(0.5, BOOLEAN, H); }, 0},
      {"boolean complex", op::BOOLEAN, [] { return C(0.2, 0.9, POLAR, H | DG); },
       [] { return C(0, 1, BOOLEAN, DG); }, 0},
      {"boolean boolean quaternion", op::BOOLEAN, [] { return Q(0.5, 2, 0, 0, BOOLEAN); },
       [] { return Q(0.5, 2, 0, 0, BOOLEAN); }, 0},
      {"boolean boolean octonion", op::BOOLEAN, [] { return O({0.5, 2}, BOOLEAN, H | RD); },
       [] { return O({0.5, 2}, BOOLEAN); }, 0},
      {"boolean octonion", op::BOOLEAN, [] { return O({0.7, 2, -1}); },
       [] { return O({1, 1}, BOOLEAN); }, 0},
      // PROBABLY
      {"probably blank", op::PROBABLY, [] { return B(' ', BINARY); }, [] { return I(0, BOOLEAN); }, 0},
      {"probably 128", op::PROBABLY, [] { return B(128, CHARACTERS); }, [] { return I(1, BOOLEAN); }, 0},
      {"probably 5", op::PROBABLY, [] { return I(5, NUMBER, H); }, [] { return I(1, BOOLEAN); }, 0},
      {"probably 0", op::PROBABLY, [] { return I(0); }, [] { return I(0, BOOLEAN); }, 0},
      {"probably 0.0", op::PROBABLY, [] { return R(0, NUMBER, H); }, [] { return I(0, BOOLEAN, RZ); }, 1},
      {"probably 1.0", op::PROBABLY, [] { return R(1); }, [] { return I(1, BOOLEAN, RZ); }, 1},
      {"probably 7.5", op::PROBABLY, [] { return R(7.5); }, [] { return I(1, BOOLEAN, RZ); }, 1},
      {"probably -2", op::PROBABLY, [] { return R(-2, LOGICAL, DG); }, [] { return I(0, BOOLEAN, RZ); }, 1},
      {"probably quaternion", op::PROBABLY, [] { return Q(1, 0, 2, -1, POLAR); },
       [] { return Q(1, 0, 1, 0, BOOLEAN, RZ); }, 4},
      // ROLL
      {"roll 1", op::ROLL, [] { return I(1, BINARY, H); }, [] { return I(1, NUMBER, RZ); }, 3},
      {"roll -1", op::ROLL, [] { return I(-1); }, [] { return I(-1, NUMBER, RZ); }, 3},
      {"roll 0", op::ROLL, [] { return I(0); }, [] { return R(nan_, NUMBER, RZ); }, 0},
      {"roll 0.0", op::ROLL, [] { return R(0); }, [] { return R(nan_, NUMBER, RZ); }, 5},
      {"roll -0.0", op::ROLL, [] { return R(-0.0, LOGICAL); }, [] { return R(nan_, NUMBER, RZ); }, 5},
      {"roll 0.5", op::ROLL, [] { return R(0.5); }, [] { return R(1, NUMBER, RZ); }, 5},
      {"roll -0.5", op::ROLL, [] { return R(-0.5, NUMBER, DG); }, [] { return R(-1, NUMBER, RZ); }, 5},
      {"roll NaN", op::ROLL, [] { return R(nan_); }, [] { return R(nan_, NUMBER, RZ); }, 5},
      {"roll infinity", op::ROLL, [] { return R(-INFINITY); }, [] { return R(-INFINITY, NUMBER, RZ); }, 5},
      {"roll 0i0.25", op::ROLL, [] { return C(0, 0.25, POLAR); }, [] { return C(nan_, 1, NUMBER, RZ); }, 10},
      {"roll blank", op::ROLL, [] { return B(' ', CHARACTERS); },
       [] { return withattributes(B(' ', CHARACTERS), RZ); }, 3},
      {"roll 31", op::ROLL, [] { return B(31); }, [] { return withattributes(B(' ', CHARACTERS), RZ); }, 3},
      {"roll 30", op::ROLL, [] { return B(30); }, [] { return withattributes(B(' ', CHARACTERS), RZ); }, 3},
      // RANDOM
      {"random 0", op::RANDOM, [] { return I(0, BINARY); }, [] { return R(0, NUMBER, RZ); }, 3},
      {"random octonion 0", op::RANDOM, [] { return O({}, POLAR); }, [] { return O({}, NUMBER, RZ); }, 24},
  };
}

// Its cases run threads of their own: the suite takes the threads a case runs and is
// instantiated as Slots, as every suite whose cases run threads is (the ThreadSanitizer build's
// run takes them).
class DrawsSlices : public Draws, public testing::WithParamInterface<uint32_t> {};

TEST_P(DrawsSlices, RulesWithoutChance) {
  // The first two passes must come before startslots, so that the same rules are checked without
  // workers and then with them.
  checkrows(*this, rows(), 3, false, "in place");
  checkrows(*this, rows(), 3, true, "new block");
  startslots(GetParam());
  checkrows(*this, rows(), 9, false, "slices in place");
  checkrows(*this, rows(), 9, true, "slices new block");
}

INSTANTIATE_TEST_SUITE_P(Slots, DrawsSlices, ::testing::Values(3u));

// BOOLEAN's marks: from the operand's first tie on, every element decided by BOOL_R is marked.
TEST_F(Draws, BooleanMarksFromTheFirstTie) {
  struct tied {
    const char* name;
    std::function<point()> operand;
    std::vector<uint16_t> attributes;
    int draws;
    bool probable;
    uint32_t before = 0;  // flags the operand has before the call
  };
  // A tie is a component of exactly 0.5, or a NaN, and costs one draw. In the complex case both
  // parts of the second element tie, for two draws; the 0.9 after it is marked though it draws
  // nothing, while the element that is already BOOLEAN and the integer stay unmarked. An operand
  // that is ISPROBABLE beforehand has its reals marked from the start. A tie in a nested value
  // leaves its outer neighbours unmarked. That case has to stay last, since the checks after the
  // loop read its result.
  tied cases[] = {
      {"0.5 0.7", [] { return reals({0.5, 0.7}); }, {RZ, RZ}, 1, true},
      {"0.7 0.5", [] { return reals({0.7, 0.5}); }, {0, RZ}, 1, true},
      {"0.7 0.2 probable", [] { return reals({0.7, 0.2}); }, {RZ, RZ}, 0, true, ISPROBABLE},
      {"NaN", [] { return reals({nan_}); }, {RZ}, 1, true},
      {"no tie", [] { return array({R(0.7), C(0.2, 1)}); }, {0, 0}, 0, false},
      {"complex tie", [] { return array({I(1), C(0.5, 0.5), R(0.9), R(0.5, BOOLEAN), I(2)}); },
       {0, RZ, RZ, 0, 0}, 2, true},
      {"nested tie", [] { return array({R(0.9), sub(reals({0.5, 0.1})), R(0.9)}); }, {0, 0, 0}, 1,
       false},
  };
  for (auto& c : cases) {
    put(c.operand());
    top->flags |= c.before;
    int64_t before = seed;
    // Taken before the call, which moves seed on; the tie's value is checked against this draw.
    std::vector<int64_t> u = next(1);
    ASSERT_EQ(call(op::BOOLEAN), 0) << c.name;
    EXPECT_EQ(drawssince(before), c.draws) << c.name;
    EXPECT_EQ((top->flags & ISPROBABLE) != 0, c.probable) << c.name;
    for (size_t i = 0; i < c.attributes.size(); ++i)
      EXPECT_EQ(top->data_pointer[i].attributes, c.attributes[i]) << c.name << " " << i;
    // The tie at the front takes the first draw, and becomes 1 when the fraction is below 0.5.
    if (std::string(c.name) == "0.5 0.7") {
      EXPECT_EQ(top->data_pointer[0].integer, static_cast<double>(u[0]) / M < 0.5);
    }
  }
  // The nested tie marks the nested point and its element, not the outer point.
  const point& inner = *top->data_pointer[1].subarray;
  EXPECT_TRUE(inner.flags & ISPROBABLE);
  EXPECT_EQ(inner.data_pointer[0].attributes, RZ);
  EXPECT_EQ(inner.data_pointer[1].attributes, RZ);
}

// What each call draws and counts, from a set state; the values follow from the same draws.
TEST_F(Draws, DrawsAndCounts) {
  struct drawn {
    const char* name;
    uint16_t opcode;
    std::function<point()> operand;
    int draws;
    double flops;
  };
  // Draws and operations are separate counts. PROBABLY settles a real 0 or 1 without a draw for 1
  // operation, but spends a draw and 2 operations on 0.5 or NaN. ROLL of an integer 0 costs
  // nothing, whereas the zero part of 3i0 draws nothing and still counts 5 of the 10. RANDOM draws
  // even for a 0, whose result is 0 whatever the draw. BOOLEAN's draw for a NaN adds no
  // operations.
  drawn cases[] = {
      {"roll 0", op::ROLL, [] { return integers({0}); }, 0, 0},
      {"probably 0 and 1", op::PROBABLY, [] { return reals({0, 1}); }, 0, 2},
      {"boolean 0.49", op::BOOLEAN, [] { return reals({0.49}); }, 0, 0},
      {"random 0", op::RANDOM, [] { return integers({0}); }, 1, 3},
      {"boolean NaN", op::BOOLEAN, [] { return reals({nan_}); }, 1, 0},
      {"probably NaN", op::PROBABLY, [] { return reals({nan_}); }, 1, 2},
      {"probably 0.5i0.3", op::PROBABLY, [] { return scalar(C(0.5, 0.3)); }, 2, 4},
      {"roll 3i0", op::ROLL, [] { return scalar(C(3, 0)); }, 1, 10},
      {"roll integers", op::ROLL, [] { return integers({3, 0, -2}); }, 2, 6},
      {"roll characters", op::ROLL, [] { return text("ab"); }, 2, 6},
      {"random quaternion", op::RANDOM, [] { return scalar(Q(1, 0, 2, 3)); }, 4, 12},
      {"probably integers", op::PROBABLY, [] { return integers({5, -1}); }, 0, 0},
  };
  for (auto& c : cases) {
    int64_t before = seed;
    outcome o = apply(c.opcode, c.operand);
    EXPECT_EQ(o.code, 0) << c.name;
    EXPECT_EQ(drawssince(before), c.draws) << c.name;
    EXPECT_EQ(o.flops, c.flops) << c.name;
    dropvalue(&o.result);
  }
}

// Elements in order, then components; a nested value's draws fall between its neighbours'.
TEST_F(Draws, ValuesFollowTheDrawsInOrder) {
  std::vector<int64_t> u = next(6);
  // Truncation is toward zero, and callers then add or subtract 1 to step away from it. For 100
  // the truncated part is 0 to 99 and the roll 1 to 100; for -100 it is 0 to -99 and the roll -1
  // to -100.
  auto rolled = [](double x, int64_t u) { return std::trunc(x * static_cast<double>(u) / M); };
  put(array({I(100), sub(array({I(-100), R(7.5)})), C(40, -3)}));
  ASSERT_EQ(call(op::ROLL), 0);
  const dataelement* e = top->data_pointer;
  EXPECT_EQ(e[0].integer, rolled(100, u[0]) + 1);
  // The nested pair takes draws 1 and 2, so the complex element after it starts at draw 3.
  const dataelement* n = e[1].subarray->data_pointer;
  EXPECT_EQ(n[0].integer, rolled(-100, u[1]) - 1);
  EXPECT_EQ(n[1].real, rolled(7.5, u[2]) + 1);
  EXPECT_EQ(e[2].complex[0], rolled(40, u[3]) + 1);
  EXPECT_EQ(e[2].complex[1], rolled(-3, u[4]) - 1);
  EXPECT_TRUE(e[1].subarray->flags & ISPROBABLE);

  // ROLL has moved the state, so the expected draws have to be read again before the next call.
  u = next(3);
  put(array({I(10), R(-2.5), B(65, CHARACTERS)}));
  ASSERT_EQ(call(op::RANDOM), 0);
  e = top->data_pointer;
  // The comparison is exact, so the grouping matters: the draw is divided by M first and then
  // multiplied, and another order could round differently.
  EXPECT_EQ(e[0].real, 10 * (static_cast<double>(u[0]) / M));
  EXPECT_EQ(e[1].real, -2.5 * (static_cast<double>(u[1]) / M));
  // The factor 34 is 65 - 31. The divisor is a little above M, so the quotient stays below 1, the
  // truncated part is at most 33, and the code lies within 32 to 65.
  EXPECT_EQ(e[2].ascii, 32 + static_cast<int>(std::trunc(34 * (static_cast<double>(u[2]) / 2147483679.0))));

  // Two calls from the same state agree.
  int64_t start = seed;
  put(reals({0.5, 0.5, 0.5, 0.5}));
  ASSERT_EQ(call(op::PROBABLY), 0);
  std::string first = describe(*top);
  // Puts back the state saved before the first call; without it the second call would go on with
  // later draws.
  seed = start;
  put(reals({0.5, 0.5, 0.5, 0.5}));
  ASSERT_EQ(call(op::PROBABLY), 0);
  EXPECT_EQ(describe(*top), first);
}

TEST_F(Draws, ResultsAreMarkedAndUnnamed) {
  put(integers({3, 0, 5}));
  ASSERT_EQ(call(op::ROLL), 0);
  // The 0 rolls to a real NaN while 3 and 5 roll to integers, which is why both kinds are expected
  // in the flags.
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED | ISPROBABLE),
            HASINTEGER | HASREAL | COMPLEXED | ISPROBABLE);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(top->data_pointer[i].attributes, RZ);
    EXPECT_EQ(top->data_pointer[i].form, NUMBER);
  }
  EXPECT_TRUE(std::isnan(top->data_pointer[1].real));
  for (uint16_t opcode : {op::ROLL, op::RANDOM, op::PROBABLY}) {
    put(scalar(named(I(1), "#IO")));
    char* name = top->data_pointer[0].name;
    // Takes a reference of the test's own, so that the name's block outlives the call. A count of
    // 1 afterwards shows that the operand's reference was given up and that the result holds none;
    // release then drops the last one.
    takeblock(name);
    ASSERT_EQ(call(opcode), 0);
    EXPECT_EQ(top->data_pointer[0].attributes & NAMED, 0) << opcode;
    EXPECT_EQ(blockcount(name), 1) << opcode;
    release(name);
  }
}

// The spread over 10^5 draws.
TEST_F(Draws, Spread) {
  constexpr uint32_t n = 100000;
  auto many = [](dataelement e) { return array(std::vector<dataelement>(n, e)); };
  put(many(I(6)));
  ASSERT_EQ(call(op::ROLL), 0);
  double counts[7] = {};
  for (uint32_t i = 0; i < n; ++i) {
    int64_t v = top->data_pointer[i].integer;
    // This has to stop the test on a bad value, since the next line uses the value as an index
    // into counts.
    ASSERT_TRUE(v >= 1 && v <= 6) << v;
    counts[v] += 1;
  }
  double chi = 0;
  for (int v = 1; v <= 6; ++v) chi += (counts[v] - n / 6.0) * (counts[v] - n / 6.0) / (n / 6.0);
  EXPECT_LT(chi, 35.0);  // five degrees of freedom: far beyond any chance deviation

  put(many(R(0.3)));
  ASSERT_EQ(call(op::PROBABLY), 0);
  double ones = 0;
  for (uint32_t i = 0; i < n; ++i) ones += top->data_pointer[i].integer;
  // The bound is six standard deviations of a binomial count: sqrt(100000 * 0.3 * 0.7) is about
  // 145, so the ones may stray about 870 from 30000.
  EXPECT_LT(std::fabs(ones - 0.3 * n), 6 * std::sqrt(n * 0.3 * 0.7));

  put(many(R(2.5)));
  ASSERT_EQ(call(op::ROLL), 0);
  // The truncated part of 2.5 times a fraction is 0, 1 or 2, so the rolls are 1, 2 and 3. The 3
  // needs a fraction of at least 0.8, about a fifth of the draws.
  bool seen[4] = {};
  for (uint32_t i = 0; i < n; ++i) {
    double v = top->data_pointer[i].real;
    ASSERT_TRUE(v == 1 || v == 2 || v == 3) << v;
    seen[static_cast<int>(v)] = true;
  }
  EXPECT_TRUE(seen[1] && seen[2] && seen[3]);

  struct range {
    unsigned char code, low, high;
  };
  // The bounds fit 32 + trunc((code - 31) * fraction). Code 65 has factor 34 and spans 32 to 65;
  // code 31 has factor 0 and gives 32 alone; code 0 has factor -31, whose truncated part runs from
  // 0 down to -30, so it spans 32 down to 2. With this many draws both ends are expected to turn
  // up, so they are compared exactly.
  for (range r : {range{65, 32, 65}, range{31, 32, 32}, range{0, 2, 32}}) {
    put(many(B(r.code, CHARACTERS)));
    ASSERT_EQ(call(op::ROLL), 0);
    unsigned char low = 255, high = 0;
    for (uint32_t i = 0; i < n; ++i) {
      low = std::min(low, top->data_pointer[i].ascii);
      high = std::max(high, top->data_pointer[i].ascii);
    }
    EXPECT_EQ(low, r.low) << int(r.code);
    EXPECT_EQ(high, r.high) << int(r.code);
  }

  for (double x : {3.0, -2.5}) {
    put(many(R(x)));
    ASSERT_EQ(call(op::RANDOM), 0);
    for (uint32_t i = 0; i < n; ++i) {
      // Dividing by the operand removes its sign, so one test serves both 3.0 and -2.5.
      double v = top->data_pointer[i].real / x;
      ASSERT_TRUE(v > 0 && v < 1) << v;
    }
  }
}

// ROLL of reals near the largest double: whole numbers within [1, x] (within [x, -1]), never an
// overflowed product of the draw, serially and in the slices of 2, 4 and 8 slots.
class DrawsOnSlots : public Draws, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DrawsOnSlots, RollsNearTheLargestDoubleStayInRange) {
  // Multiplying by a draw before dividing by M can overflow once x passes the largest double over
  // M, about 8.37e298. The values 8.4e298 and 8e298 lie on either side of that point, and the
  // negative ones check the mirrored range.
  const double xs[] = {1.7976931348623157e308, 1e300, 1e299, 8.4e298, 8e298, 1e298, -1e300, -1.7976931348623157e308};
  constexpr uint32_t copies = 3001;
  const uint32_t slots = GetParam();
  // Stops any running slots first, so that a parameter of 1 really runs without workers.
  stopslots();
  if (slots > 1) startslots(slots);
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < copies; ++i)
    for (double x : xs) es.push_back(R(x));
  put(array(es));
  ASSERT_EQ(call(op::ROLL), 0);
  for (uint32_t i = 0; i < es.size(); ++i) {
    // The operands are read from es, because the result has taken their place in top.
    const double x = es[i].real, v = top->data_pointer[i].real;
    ASSERT_TRUE(std::isfinite(v) && v == std::trunc(v) && (x > 0 ? v >= 1 && v <= x : v <= -1 && v >= x))
        << x << " gave " << v << " at " << slots << " slots";
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, DrawsOnSlots, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, DrawsOnSlots, ::testing::Values(2u, 4u, 8u));

// Everything but the values drawn: kinds, forms, attributes and flags of every element and
// point, nested ones included.
std::string sameshape(const point& a, const point& b) {
  // Returns an empty string when the shapes agree, otherwise the first difference found, with the
  // indices that lead to it through nested values.
  if (a.flags != b.flags) return "flags " + std::to_string(a.flags) + " != " + std::to_string(b.flags);
  if (a.elements != b.elements) return "elements";
  for (uint32_t i = 0; i < a.elements && a.data_pointer; ++i) {
    const dataelement &x = a.data_pointer[i], &y = b.data_pointer[i];
    if (x.kind != y.kind || x.form != y.form || x.attributes != y.attributes)
      return "element " + std::to_string(i);
    // The kinds were found equal just above, so y holds a subarray too and both pointers can be
    // followed.
    if (x.kind == SUBARRAY) {
      std::string d = sameshape(*x.subarray, *y.subarray);
      if (!d.empty()) return "element " + std::to_string(i) + ": " + d;
    }
  }
  return "";
}

class RandomParity : public Draws, public ::testing::WithParamInterface<uint32_t> {};

// Ties only after the first third, so that the mark starts in a worker's slice.
point drawfixture(bool ties) {
  std::vector<dataelement> es;
  for (int i = 0; i < 120; ++i) {
    // With ties, the first one in the outer array is the NaN at i = 58, the first late index with
    // i % 8 == 2. Real 0.5s follow from i = 64 at every 16th index, and one quaternion part at i =
    // 84. The nested arrays hold a 0.5 from i = 7 on, but a nested tie does not mark the outer
    // elements. Without ties there is no 0.5 or NaN at all, so BOOLEAN draws nothing.
    bool late = i > 50;
    switch (i % 8) {
      case 0: es.push_back(R(late && ties && i % 16 == 0 ? 0.5 : 0.7)); break;
      case 1: es.push_back(I(i - 60, i % 3 ? NUMBER : BOOLEAN)); break;
      case 2: es.push_back(C(0.25, late && ties ? nan_ : 0.8, POLAR, H)); break;
      case 3: es.push_back(B(static_cast<unsigned char>(i * 7), i % 3 ? CHARACTERS : BINARY)); break;
      case 4: es.push_back(Q(0.1, 0.9, 2, i == 84 && ties ? 0.5 : -1)); break;
      case 5: es.push_back(O({0.3, 0.6, 0}, i % 3 ? NUMBER : BOOLEAN)); break;
      case 6: es.push_back(R(0.0 * i, LOGICAL, RD)); break;
      default: es.push_back(sub(array({R(ties ? 0.5 : 0.2), I(4), sub(reals({0.9, 0}))})));
    }
  }
  return array(es);
}

TEST_P(RandomParity, AllButTheDrawnValuesEqualTheSerialOnes) {
  struct run {
    uint16_t opcode;
    bool ties;
  };
  std::vector<run> runs = {{op::BOOLEAN, true}, {op::BOOLEAN, false}, {op::PROBABLY, true},
                           {op::ROLL, true},    {op::RANDOM, true}};
  std::vector<outcome> serial;
  // The ten reference results must be made before startslots. The loops below go through shared
  // and runs in the same order, so k pairs each parallel result with its serial one.
  for (bool shared : {false, true})
    for (auto& r : runs)
      serial.push_back(apply(r.opcode, [&] { return drawfixture(r.ties); }, shared));
  startslots(GetParam());
  size_t k = 0;
  for (bool shared : {false, true})
    for (auto& r : runs) {
      outcome p = apply(r.opcode, [&] { return drawfixture(r.ties); }, shared);
      outcome& s = serial[k++];
      EXPECT_EQ(p.code, s.code) << r.opcode;
      EXPECT_EQ(p.flops, s.flops) << r.opcode;
      EXPECT_EQ(sameshape(p.result, s.result), "") << r.opcode << (shared ? " shared" : "");
      // Without ties BOOLEAN draws nothing: its values are the serial ones too.
      if (r.opcode == op::BOOLEAN && !r.ties) {
        EXPECT_EQ(samepoint(p.result, s.result), "");
      }
      // Both results are kept beyond their calls and are dropped here once compared.
      dropvalue(&p.result);
      dropvalue(&s.result);
    }
}

// The main thread draws for slice 0 alone: the nested values of the workers' slices come from
// their own states.
TEST_P(RandomParity, WorkersDrawFromTheirOwnStates) {
  startslots(GetParam());
  std::vector<dataelement> es(40, R(5));
  es.back() = sub(reals({5, 5, 5}));
  put(array(es));
  int64_t before = seed;
  ASSERT_EQ(call(op::ROLL), 0);
  // Each real in slice 0 costs one draw, so the main state moves by that slice's length, last + 1.
  // If the nested value at index 39 drew from it too, the count would be higher. An array of 40
  // also keeps the count within the 64 steps that drawssince can follow.
  EXPECT_EQ(drawssince(before), jobslice(0).last + 1);
  // The flags must be set on both points although the nested draws were made by a worker.
  EXPECT_TRUE(top->flags & ISPROBABLE);
  EXPECT_TRUE(top->data_pointer[39].subarray->flags & ISPROBABLE);
}

INSTANTIATE_TEST_SUITE_P(Slots, RandomParity, ::testing::Values(3u, 5u, 9u));

}  // namespace
