// LESS, NOTGREATER, NOTLESS and GREATER: a table of number pairs against answers worked out
// independently (order_cases.py), the mirror identities, characters, nested values, errors,
// storage, and results with worker threads equal to the serial ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dyadiccall.h"
#include "numbercases.h"

namespace {

using namespace structuretest;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// A row of the table: two numbers, the tolerance they are compared under, and the truth value
// expected from each of the four functions. The table's text is included straight into an
// initializer, so its rows follow the order of these fields; moving a field would silently give
// its number to another one.
struct ordercase {
  numbercase left, right, ct;
  int less, notgreater, notless, greater;
  // lessflops is the cost of LESS with operands of one shape or a scalar on the left,
  // lessflopsright its cost with a scalar on the right or two scalars. The other three functions
  // share keyflops in all shapes. The one operation counted for the call itself is not included.
  double lessflops, lessflopsright, keyflops;  // per pair
};
const ordercase cases[] = {
#include "order_cases.inc"
};

// The tests step through this list and names with one index, and pick the expected answers with it
// too, so both lists keep the order less, notgreater, notless, greater. KindPairsInEveryShape also
// relies on LESS standing at 0 to choose its flop count.
const uint16_t functions[] = {op::LESS, op::NOTGREATER, op::NOTLESS, op::GREATER};
const char* names[] = {"LESS", "NOTGREATER", "NOTLESS", "GREATER"};

struct Order : Dyadic {
  // Takes over the hold on ct: the value that stood in quads[6] is dropped first, and ct is
  // dropped in turn by the next call. A caller must therefore pass a freshly made value and not
  // drop it itself.
  void tolerance(point ct) {
    dropvalue(&quads[6]);
    quads[6] = ct;
  }
  // The truth values of the result on the top, which must be BOOLEAN integers with no
  // attributes and the flags of truth values; the result is taken off.
  std::vector<int64_t> truths(const std::string& where) {
    // The result leaves the stack here, so its storage is this function's to release, and
    // dropvalue comes after the last element is read. A test that still wants to look at the
    // result through top has to do so before calling truths.
    point p = take();
    std::vector<int64_t> v;
    for (uint32_t k = 0; k < p.elements; ++k) {
      const dataelement& e = p.data_pointer[k];
      EXPECT_EQ(e.kind, INTEGER) << where;
      EXPECT_EQ(e.form, BOOLEAN) << where;
      EXPECT_EQ(e.attributes, 0) << where;
      v.push_back(e.integer);
    }
    // The mask leaves HASINTEGER alone, so a result may not keep a kind bit of its operands, nor
    // be marked mixed or nested. Comparing two octonions must still give a plain integer value.
    // Nested results cannot be checked with truths for this reason; those tests use describe.
    EXPECT_EQ(p.flags & (KINDBITS | COMPLEXED | STRUCTURED), HASINTEGER) << where;
    dropvalue(&p);
    return v;
  }
};

TEST_F(Order, KindPairsInEveryShape) {
  const char* shapes[] = {"same shape", "scalar left", "scalar right", "two scalars"};
  for (const ordercase& w : cases) {
    tolerance(scalar(make(w.ct)));
    const int want[] = {w.less, w.notgreater, w.notless, w.greater};
    for (int f = 0; f < 4; ++f)
      for (int shape = 0; shape < 4; ++shape) {
        std::string where = std::string(names[f]) + " " + shown(w.left) + " " + shown(w.right) + " " +
                            shapes[shape];
        auto operand = [&](const numbercase& s, bool single) {
          dataelement e = make(s);
          // The attributes are set so that truths, which demands 0, notices when a result built
          // over an operand's elements keeps them. In a vector the first element alone carries
          // them.
          if (s.kind != QUATERNION && s.kind != OCTONION) e.attributes = NAMED | HIDDEN;
          // The second element is made anew, not copied from e, because an octonion has a block of
          // its own and two elements sharing it would release it twice.
          return single ? scalar(e) : array({e, make(s)});
        };
        point l = operand(w.left, shape == 1 || shape == 3);
        point r = operand(w.right, shape == 2 || shape == 3);
        // Two scalars make one pair and the other shapes two, which sets both the number of truth
        // values and the factor of the flop count.
        uint32_t n = shape == 3 ? 1 : 2;
        ASSERT_EQ(call(functions[f], l, r), 0) << where;
        // The side of the scalar matters for LESS. FlopTotals shows it with a complex number on
        // the left and an integer on the right: 11 for a pair when the integer is the scalar, 14
        // when the complex number is.
        double perpair = f == 0 ? (shape >= 2 ? w.lessflopsright : w.lessflops) : w.keyflops;
        EXPECT_EQ(tally::running(), 1 + perpair * n) << where;
        EXPECT_EQ(truths(where), std::vector<int64_t>(n, want[f])) << where;
      }
  }
}

// Elements of every number kind with zero, NaN, infinite, huge and tiny components.
std::vector<numbercase> generated() {
  std::vector<double> parts = {0.0, -0.0, 1.0, -2.5, 1e200, -1e-200, inf, -inf, nan, 3.0};
  // INT64_MIN has no positive counterpart, and 2^53 + 1 is the first positive integer a double
  // cannot hold exactly, so both would expose a careless negation or conversion.
  std::vector<numbercase> v = {I(0), I(-7), I(INT64_MIN), I((int64_t{1} << 53) + 1)};
  for (size_t k = 0; k < parts.size(); ++k) {
    // The parts are taken three places apart, wrapping round, so that unlike components meet: k =
    // 0 gives 0.0, -2.5 and inf, k = 6 gives inf, 3.0 and 1.0. Ten parts with five elements from
    // each, and the four integers, make 54 elements and so 2916 ordered pairs.
    double a = parts[k], b = parts[(k + 3) % parts.size()], c = parts[(k + 6) % parts.size()];
    v.push_back(R(a));
    v.push_back(C(a, b));
    v.push_back(C(b, a, POLAR));
    v.push_back(Q({0.0, a, b, c}));
    v.push_back(O({0, 0, 0, a, 0, b, 0, c}));
  }
  return v;
}

TEST_F(Order, MirrorIdentities) {
  // NOTLESS(L, R) = NOTGREATER(R, L) and GREATER(L, R) = LESS(R, L), value for value, with
  // the operands as vectors of every pair and with each element a scalar on either side.
  std::vector<numbercase> v = generated();
  std::vector<dataelement> ls, rs;
  // Both orders walk the pairs (x, y) in the same sequence and mirror swaps the sides within a
  // pair, so place i of the direct result and place i of the mirrored one answer the same question
  // and the two lists can be compared whole.
  auto vectors = [&](bool mirror) {
    std::vector<dataelement> a, b;
    for (const numbercase& x : v)
      for (const numbercase& y : v) {
        a.push_back(make(mirror ? y : x));
        b.push_back(make(mirror ? x : y));
      }
    return std::pair{array(a), array(b)};
  };
  for (auto [upper, lower] : {std::pair{op::NOTLESS, op::NOTGREATER}, std::pair{op::GREATER, op::LESS}}) {
    auto [a, b] = vectors(false);
    ASSERT_EQ(call(upper, a, b), 0);
    std::vector<int64_t> direct = truths("vectors");
    auto [c, d] = vectors(true);
    ASSERT_EQ(call(lower, c, d), 0);
    EXPECT_EQ(truths("mirrored vectors"), direct);
    for (const numbercase& x : v) {
      std::vector<dataelement> all;
      for (const numbercase& y : v) all.push_back(make(y));
      // A second set of the same elements, since the first call takes over the operands it is
      // given, with their octonion blocks.
      std::vector<dataelement> again;
      for (const numbercase& y : v) again.push_back(make(y));
      ASSERT_EQ(call(upper, scalar(make(x)), array(all)), 0);
      std::vector<int64_t> left = truths("scalar left");
      ASSERT_EQ(call(lower, array(again), scalar(make(x))), 0);
      EXPECT_EQ(truths("scalar right"), left) << shown(x);
    }
  }
}

TEST_F(Order, Characters) {
  // Where char is signed this character is negative, yet the rows expect it above 'z' (122):
  // characters are ordered by their codes as 0 to 255.
  std::string high = "\xc8";  // code 200
  struct row {
    // The operands are kept as makers because a call uses its operands up, and each row is run
    // through four functions.
    std::function<point()> l, r;
    std::vector<int64_t> less, notgreater, notless, greater;
  } rows[] = {
      {[] { return text("abc"); }, [] { return text("cba"); }, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {0, 0, 1}},
      {[] { return scalar(character('b')); }, [] { return text("abc"); }, {0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0, 0}},
      {[] { return text("bac"); }, [] { return scalar(character('b')); }, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}, {0, 0, 1}},
      {[&] { return scalar(character(high[0])); }, [] { return text("zA"); }, {0, 0}, {0, 0}, {1, 1}, {1, 1}},
      {[] { return text("zA"); }, [&] { return scalar(character(high[0], BINARY)); }, {1, 1}, {1, 1}, {0, 0}, {0, 0}},
  };
  for (const row& w : rows) {
    const std::vector<int64_t>* want[] = {&w.less, &w.notgreater, &w.notless, &w.greater};
    for (int f = 0; f < 4; ++f) {
      ASSERT_EQ(call(functions[f], w.l(), w.r()), 0) << names[f];
      EXPECT_EQ(truths(names[f]), *want[f]) << names[f];
      // The count stays at the call's own 1 whatever the length: comparing characters adds no
      // floating-point operations.
      EXPECT_EQ(tally::running(), 1) << names[f];
    }
  }
}

TEST_F(Order, Refusals) {
  struct row {
    const char* name;
    std::function<point()> l, r;
    // In these rows 162 answers kinds that have no order between them, and 17 an address or shapes
    // that disagree, also inside a nested pair. A unicode element can give either 994 or 162,
    // depending on what it meets: 'a' against ('b', unicode) gives 994, while 1 against (2,
    // unicode) gives 162.
    int code;
  } rows[] = {
      {"character and number", [] { return text("ab"); }, [] { return integers({1, 2}); }, 162},
      {"number and character", [] { return integers({1, 2}); }, [] { return text("ab"); }, 162},
      {"character scalar, numbers", [] { return scalar(character('a')); }, [] { return reals({1, 2}); }, 162},
      {"numbers, character scalar", [] { return reals({1, 2}); }, [] { return scalar(character('a')); }, 162},
      {"mixed vector and character", [] { return array({character('a'), integer(1)}); },
       [] { return scalar(character('b')); }, 162},
      {"character and mixed vector", [] { return scalar(character('b')); },
       [] { return array({character('a'), real(1)}); }, 162},
      {"mixed against mixed", [] { return array({character('a'), integer(1)}); },
       [] { return array({character('a'), character('b')}); }, 162},
      {"file", [] { return scalar(filelike()); }, [] { return integers({1, 2}); }, 162},
      {"file in a mixed vector", [] { return integers({1, 2}); },
       [] { return array({integer(1), filelike()}, {}, COMPLEXED); }, 162},
      {"nested against a file", [] { return array({sub(integers({1, 2})), integer(1)}); },
       [] { return scalar(filelike()); }, 162},
      {"address", [] { return array({integer(1)}, {}, ISADDRESS); }, [] { return integers({1, 2}); }, 17},
      {"ranks", [] { return integers({1, 2}); }, [] { return integers({1, 2}, {1, 2}); }, 17},
      {"extents", [] { return integers({1, 2}); }, [] { return integers({1, 2, 3}); }, 17},
      {"nested lengths", [] { return array({sub(integers({1, 2})), integer(1)}); },
       [] { return array({sub(integers({1, 2, 3})), integer(1)}); }, 17},
      {"nested character and number", [] { return array({sub(array({character('a'), integer(1)})), integer(1)}); },
       [] { return scalar(character('b')); }, 162},
      // a subarray where the flags say there is none: 991 under scalar extension, 162 between
      // operands of one shape
      {"subarray, uniform scalar path", [] { return uniform({sub(integers({1})), integer(2)}, HASINTEGER); },
       [] { return scalar(integer(1)); }, 991},
      {"subarray, uniform same shape", [] { return uniform({sub(integers({1})), integer(2)}, HASINTEGER); },
       [] { return integers({1, 2}); }, 162},
      // unicode by the order the path examines the kinds in
      {"unicode scalar", [] { return scalar(unicode()); }, [] { return array({integer(1), sub(integers({2}))}); }, 994},
      {"unicode scalar, numbers", [] { return integers({1, 2}); }, [] { return scalar(unicode()); }, 162},
      {"unicode scalar, characters", [] { return text("ab"); }, [] { return scalar(unicode()); }, 162},
      {"unicode in a mixed vector beside characters", [] { return scalar(character('a')); },
       [] { return array({character('b'), unicode()}); }, 994},
      {"unicode beside a number, mixed", [] { return scalar(integer(1)); },
       [] { return array({integer(2), unicode()}); }, 162},
      {"unicode operand, same shape", [] { return uniform({unicode(), unicode()}, HASUNICODE); },
       [] { return text("ab"); }, 994},
  };
  for (const row& w : rows)
    for (int f = 0; f < 4; ++f) expectrefused(functions[f], w.l(), w.r(), w.code, std::string(names[f]) + " " + w.name);
}

TEST_F(Order, NestedValuesKeepTheirSides) {
  auto nested = [] { return array({sub(integers({1, 2, 3})), integer(5)}); };
  // Going into the subarray must not swap the operands: 2 is less than 3 alone among 1 2 3, hence
  // 0 0 1, and less than 5. Swapped sides would give 1 0 0 and 0, which is what the next call,
  // with its operands exchanged, expects.
  ASSERT_EQ(call(op::LESS, scalar(integer(2)), nested()), 0);
  EXPECT_EQ(describe(*top), "[2] <[3] 0 0 1> 1");
  EXPECT_EQ(top->flags & (KINDBITS | STRUCTURED | COMPLEXED), HASINTEGER | STRUCTURED);
  ASSERT_EQ(call(op::LESS, nested(), scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[2] <[3] 1 0 0> 0");
  ASSERT_EQ(call(op::NOTLESS, nested(), scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[2] <[3] 0 1 1> 1");
  ASSERT_EQ(call(op::GREATER, scalar(integer(2)), nested()), 0);
  EXPECT_EQ(describe(*top), "[2] <[3] 1 0 0> 0");
  // three levels deep, and a one-element operand holding the nested value
  ASSERT_EQ(call(op::NOTGREATER, array({sub(array({sub(integers({1, 3})), integer(2)}))}),
                 scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[1] <[2] <[2] 1 0> 1>");
  // The kind bits tell of the elements at a value's own level. The one outer element is a box, so
  // HASINTEGER is absent here although integers lie deeper; in the first case above, the 5 beside
  // the box brings it in.
  EXPECT_EQ(top->flags & (KINDBITS | STRUCTURED), STRUCTURED);
  // characters inside, the character on either side
  ASSERT_EQ(call(op::LESS, scalar(character('b')), array({character('a'), sub(text("bc"))})), 0);
  EXPECT_EQ(describe(*top), "[2] 0 <[2] 0 1>");
  // an empty nested value gives an empty result for its pair
  ASSERT_EQ(call(op::GREATER, array({sub(integers({})), integer(3)}), scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[2] <[0]> 1");
}

TEST_F(Order, StorageAndHolds) {
  // A result built in an operand's block releases what the replaced octonions and boxes held
  // (LeakSanitizer sees the rest); an operand a variable also holds is not written.
  point octs = array({octonion({1}), octonion({0, 0, 0, 0, 0, 0, 0, -2})});
  // The second octonion is zero except for -2 in its last component and still comes out below 0,
  // so the comparison has to look as far as the eighth component.
  ASSERT_EQ(call(op::LESS, octs, integers({0, 0})), 0);
  EXPECT_EQ(describe(*top), "[2] 0 1");
  ASSERT_EQ(call(op::GREATER, scalar(integer(0)), scalar(octonion({-1}))), 0);
  EXPECT_EQ(describe(*top), " 1");
  point held = array({sub(integers({1, 2})), octonion({3})});
  // Without this second hold the call would own the block alone and could write its result there,
  // and describing held afterwards would read released or overwritten storage. The dropvalue below
  // gives back this hold; the call gives up the other.
  holdvalue(&held);  // a variable's hold
  ASSERT_EQ(call(op::NOTLESS, held, scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0 1> 1");
  EXPECT_EQ(describe(held), "[2] <[2] 1 2> (3,0,0,0,0,0,0,0)");
  dropvalue(&held);
  // An ISPROBABLE operand gives a probable result.
  ASSERT_EQ(call(op::LESS, array({real(0.2), real(0.7)}, {}, ISPROBABLE), scalar(real(0.5))), 0);
  EXPECT_EQ(top->flags & ISPROBABLE, ISPROBABLE);
  EXPECT_EQ(describe(*top), "[2] 1 0");
}

TEST_F(Order, FlopTotals) {
  struct row {
    uint16_t opcode;
    std::function<point()> l, r;
    // The total for the whole call, its own 1 included: LESS on ten pairs of reals costs 3 a pair,
    // so 31, while NOTGREATER on the same pairs adds nothing. The 38 of the quaternion rows leaves
    // 37 for three pairs, which does not divide evenly, so there the cost depends on the values.
    double flops;
  } rows[] = {
      {op::LESS, [] { return reals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); },
       [] { return reals({2, 2, 2, 2, 2, 2, 2, 2, 2, 2}); }, 31},
      {op::NOTGREATER, [] { return reals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); },
       [] { return reals({2, 2, 2, 2, 2, 2, 2, 2, 2, 2}); }, 1},
      {op::LESS, [] { return array({complexnumber(3, 4), complexnumber(1, 1)}); },
       [] { return scalar(integer(2)); }, 1 + 2 * 11},
      {op::LESS, [] { return scalar(complexnumber(3, 4)); }, [] { return integers({1, 2}); }, 1 + 2 * 14},
      {op::NOTGREATER, [] { return array({quaternion(1, 0, 0, 0), quaternion(0, 0, 0, 0), quaternion(0, -1, 0, 0)}); },
       [] { return scalar(integer(2)); }, 38},
      {op::NOTGREATER, [] { return scalar(integer(2)); },
       [] { return array({quaternion(1, 0, 0, 0), quaternion(0, 0, 0, 0), quaternion(0, -1, 0, 0)}); }, 38},
  };
  for (const row& w : rows) {
    ASSERT_EQ(call(w.opcode, w.l(), w.r()), 0);
    EXPECT_EQ(tally::running(), w.flops) << describe(*top);
    EXPECT_EQ(interp.lastflops, w.flops);
  }
}

TEST_F(Order, ToleranceThatIsNoNumberCountsAsTheDefault) {
  for (point ct : {scalar(character('x')), scalar(complexnumber(1, 0))}) {
    tolerance(ct);
    // Under the default tolerance a difference of about 4e-16 from 1 counts as equal, so LESS
    // gives 0, and one of about 1e-15 does not, so it gives 1. The two values sit on either side
    // of the limit and would catch a tolerance of zero or a much wider one.
    ASSERT_EQ(call(op::LESS, scalar(real(1)), reals({1.0000000000000004, 1.000000000000001})), 0);
    EXPECT_EQ(describe(*top), "[2] 0 1");
  }
}

// With worker threads: results, kinds and flop totals equal the serial ones on every walk.
class ParallelOrder : public ParallelDyadic {};

std::vector<dataelement> mixedelements(uint32_t n) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) {
    // Any six neighbouring elements cover the six cases, so a slice of that length or more meets
    // plain numbers, a box and an octonion together. The first six are 0, 1.5, 2+1i, the box (3
    // 2), a quaternion and an octonion ending in 5.
    switch (i % 6) {
      case 0: es.push_back(integer(i % 7)); break;
      case 1: es.push_back(real(i % 5 + 0.5)); break;
      case 2: es.push_back(complexnumber(i % 3, 1)); break;
      case 3: es.push_back(sub(integers({i % 4, 2}))); break;
      case 4: es.push_back(quaternion(0, -1, i % 2, 0)); break;
      default: es.push_back(octonion({1, 2, 3, 4, 5, 6, 7, static_cast<double>(i % 9)}));
    }
  }
  return es;
}

TEST_P(ParallelOrder, ResultsEqualTheSerialOnes) {
  // One more than a multiple of the parameter, 4005 for 4 for instance, so the elements cannot be
  // shared out in equal slices.
  uint32_t n = 1001 * GetParam() + 1;
  auto reals_ = [n](double k) {
    std::vector<double> v(n);
    // The values repeat every eleven places and meet the other operand exactly: with k = 0.5,
    // place 4 gives 2.0, the scalar of the third walk. Such ties are where LESS and NOTGREATER
    // part.
    for (uint32_t i = 0; i < n; ++i) v[i] = (i % 11) * k;
    return reals(v);
  };
  auto chars = [n] {
    std::vector<dataelement> es;
    for (uint32_t i = 0; i < n; ++i) es.push_back(character(static_cast<char>('a' + i % 26)));
    return array(es);
  };
  struct walk {
    std::function<point()> l, r;
  } walks[] = {
      {[&] { return array(mixedelements(n)); }, [] { return scalar(integer(3)); }},
      {[] { return scalar(real(2.5)); }, [&] { return array(mixedelements(n)); }},
      {[&] { return reals_(0.5); }, [] { return scalar(real(2.0)); }},
      {[] { return scalar(complexnumber(1, 2)); }, [&] { return reals_(0.25); }},
      {[&] { return reals_(0.5); }, [&] { return reals_(0.75); }},
      {[&] { return array(mixedelements(n)); }, [&] { return reals_(0.3); }},
      {[&] { return reals_(0.3); }, [&] { return array(mixedelements(n)); }},
      {[&] { return array(mixedelements(n)); }, [&] { return array(mixedelements(n)); }},
      {[&] { return chars(); }, [] { return scalar(character('m')); }},
  };
  for (int f = 0; f < 4; ++f)
    for (size_t k = 0; k < std::size(walks); ++k)
      expectparity(functions[f], walks[k].l, walks[k].r, std::string(names[f]) + " walk " + std::to_string(k));
}

TEST_P(ParallelOrder, ARefusedPairInAWorkerSliceIsReportedOnce) {
  start();
  uint32_t n = 1001 * GetParam() + 1;
  std::vector<dataelement> es = mixedelements(n);
  // The last element, at 1001 times the parameter, is overwritten without being released. For 2, 4
  // and 8 the remainder by 6 is 4, 2 and 4, a quaternion or a complex number, so no box or
  // octonion block is lost; another parameter, such as 3, would land on a box.
  es[n - 1] = sub(array({integer(1), character('a')}));  // refused inside the nested call
  expectslicerefusal(op::GREATER, array(es), scalar(integer(0)), 162);
}

INSTANTIATE_TEST_SUITE_P(Slots, ParallelOrder, ::testing::Values(2u, 4u, 8u));

}  // namespace
