// IDENTICAL and NOTIDENTICAL: the identity of reals, every kind pair in every operand shape and
// storage, counts, nested values, octonion blocks, and results with workers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "dyadiccall.h"
#include "scalar/identity.h"

namespace {

using namespace structuretest;

constexpr double INF = std::numeric_limits<double>::infinity();
// The least positive double. It is not identical to 0.0, so a comparison that flushed subnormals
// or allowed a tolerance would fail on it.
constexpr double DENORM = std::numeric_limits<double>::denorm_min();

// Builds a quiet NaN bit by bit: the constant sets the exponent and the quiet bit, the payload is
// or-ed into the low bits and the sign goes to bit 63. nan(true, 5) has the bits
// 0xFFF8000000000005.
double nan(bool negative, uint64_t payload) {
  uint64_t bits = 0x7FF8000000000000ull | payload | (negative ? 1ull << 63 : 0);
  double d;
  // Copying the bytes keeps the pattern as it is, where a cast would convert the integer's value
  // to a double.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The rule for two reals: exact equality without tolerance, with both zeros the same and a NaN
// identical to another NaN whatever its sign or payload. The neighbours of 1.0 and of the
// infinities guard against a relative tolerance, which would take them as equal.
TEST(Isident, Table) {
  struct row {
    double a, b;
    int same;
  } rows[] = {
      {1.5, 1.5, 1},
      {1.0, std::nextafter(1.0, 2.0), 0},
      {0.0, -0.0, 1},
      {DENORM, DENORM, 1},
      {DENORM, 0.0, 0},
      {nan(false, 0), nan(true, 5), 1},
      {nan(false, 0), 1.0, 0},
      {nan(true, 3), INF, 0},
      {INF, INF, 1},
      {-INF, -INF, 1},
      {INF, std::numeric_limits<double>::max(), 0},
      {-INF, -std::numeric_limits<double>::max(), 0},
      {INF, -INF, 0},
  };
  for (const row& w : rows) {
    // Both orders are asked, since the relation must be symmetric.
    EXPECT_EQ(isident(w.a, w.b), w.same) << w.a << " " << w.b;
    EXPECT_EQ(isident(w.b, w.a), w.same) << w.b << " " << w.a;
  }
}

using maker = std::function<dataelement()>;

struct Identity : Dyadic {
  // Runs IDENTICAL or NOTIDENTICAL; with `held` both operands are also held elsewhere, as a
  // variable holds its value, and must come through unchanged.
  int compare(uint16_t opcode, point l, point r, bool held) {
    // The copies and the texts are made before the call, while l and r still have their first
    // contents; they are what the operands are checked against afterwards.
    point vl = l, vr = r;
    std::string dl = describe(l), dr = describe(r);
    if (held) holdvalue(&vl), holdvalue(&vr);
    int code = call(opcode, l, r);
    // The code is looked at only by the caller, so held operands must be unchanged after a refusal
    // as well as after a result.
    if (held) {
      EXPECT_EQ(describe(vl), dl);
      EXPECT_EQ(describe(vr), dr);
      dropvalue(&vl), dropvalue(&vr);
    }
    return code;
  }
};

TEST_F(Identity, EveryKindPairInEveryShapeAndStorage) {
  // Beyond 2^53 a double cannot hold odd integers. The integer 2^53+1 becomes 2^53 when it is
  // brought to a real, so it is identical to the real 2^53, yet it differs from the integer 2^53,
  // because two integers are compared exactly.
  const double TWO53 = 9007199254740992.0;
  struct row {
    const char* name;
    maker l, r;
    int same;        // 1 identical, 0 not, else the error
    // The count follows the wider kind: 1 for a real with a real or an integer, 2 for a complex
    // number with either, 4 for a quaternion with a lesser kind, 8 wherever an octonion meets a
    // number. Two integers, two complex numbers, two quaternions and pairs with a character add
    // nothing.
    double flops;    // IDENTICAL's count per pair
  } rows[] = {
      {"3 3.0", [] { return integer(3); }, [] { return real(3.0); }, 1, 1},
      {"3 3.5", [] { return integer(3); }, [] { return real(3.5); }, 0, 1},
      {"2^53+1 real 2^53", [] { return integer((int64_t{1} << 53) + 1); },
       [=] { return real(TWO53); }, 1, 1},
      {"2^53+1 integer 2^53", [] { return integer((int64_t{1} << 53) + 1); },
       [] { return integer(int64_t{1} << 53); }, 0, 0},
      {"0 -0.0", [] { return integer(0); }, [] { return real(-0.0); }, 1, 1},
      {"0 NaN", [] { return integer(0); }, [] { return real(NAN); }, 0, 1},
      {"NaN NaN", [] { return real(nan(false, 1)); }, [] { return real(nan(true, 7)); }, 1, 1},
      {"+inf -inf", [] { return real(INF); }, [] { return real(-INF); }, 0, 1},
      {"2+0i 2", [] { return complexnumber(2, 0); }, [] { return integer(2); }, 1, 2},
      {"2-0i 2", [] { return complexnumber(2, -0.0); }, [] { return integer(2); }, 1, 2},
      {"(5,NaN) 5", [] { return complexnumber(5, NAN); }, [] { return real(5); }, 0, 2},
      {"NaN+0i NaN", [] { return complexnumber(NAN, 0); }, [] { return real(NAN); }, 1, 2},
      {"+inf+0i -inf", [] { return complexnumber(INF, 0); }, [] { return real(-INF); }, 0, 2},
      {"polar cartesian", [] { return complexnumber(1, 2, POLAR); },
       [] { return complexnumber(1, 2, CARTESIAN); }, 1, 0},
      {"1+2i 1+2.5i", [] { return complexnumber(1, 2); }, [] { return complexnumber(1, 2.5); },
       0, 0},
      {"q 1+2i", [] { return quaternion(1, 2, 0, 0); }, [] { return complexnumber(1, 2); }, 1, 4},
      {"q j=1e-300 1+2i", [] { return quaternion(1, 2, 1e-300, 0); },
       [] { return complexnumber(1, 2); }, 0, 4},
      {"q q", [] { return quaternion(1, 2, 3, 4); }, [] { return quaternion(1, 2, 3, 4); }, 1, 0},
      {"q 1", [] { return quaternion(1, 0, 0, 0); }, [] { return integer(1); }, 1, 4},
      {"o4 q", [] { return octonion({1, 2, 3, 4, 5}); }, [] { return quaternion(1, 2, 3, 4); },
       0, 8},
      {"o4..7 -0 q", [] { return octonion({1, 2, 3, 4, -0.0, -0.0, -0.0, -0.0}); },
       [] { return quaternion(1, 2, 3, 4); }, 1, 8},
      {"o o", [] { return octonion({1, 2, 3, 4, 5, 6, 7, 8}); },
       [] { return octonion({1, 2, 3, 4, 5, 6, 7, 8}); }, 1, 8},
      {"o 7", [] { return octonion({7}); }, [] { return integer(7); }, 1, 8},
      {"o 2.5i", [] { return octonion({0, 2.5}); }, [] { return complexnumber(0, 2.5); }, 1, 8},
      {"'a' 'a'", [] { return character('a'); }, [] { return character('a'); }, 1, 0},
      {"'a' 'b'", [] { return character('a'); }, [] { return character('b'); }, 0, 0},
      {"binary 'a' 'a'", [] { return character('a', BINARY); }, [] { return character('a'); },
       1, 0},
      {"'a' 97", [] { return character('a'); }, [] { return integer(97); }, 162, 0},
      {"'a' 1.5", [] { return character('a'); }, [] { return real(1.5); }, 162, 0},
  };
  // Indexed by shape below: 0 has two scalars, 1 an array on the right, 2 an array on the left and
  // 3 arrays on both sides.
  const char* shapes[] = {"two scalars", "scalar left", "scalar right", "same shape"};
  for (const row& w : rows)
    for (bool exchange : {false, true})
      for (int shape = 0; shape < 4; ++shape)
        for (bool held : {false, true})
          for (uint16_t opcode : {op::IDENTICAL, op::NOTIDENTICAL}) {
            // Exchanging the makers runs the row with its kinds on the other sides; the expected
            // value, error and count stay the same.
            const maker& a = exchange ? w.r : w.l;
            const maker& b = exchange ? w.l : w.r;
            std::string where = std::string(w.name) + (exchange ? " exchanged, " : ", ") +
                                shapes[shape] + (held ? ", held" : "") +
                                (opcode == op::NOTIDENTICAL ? ", NOTIDENTICAL" : "");
            // Marks an element as NAMED, to show that the result does not inherit the attribute.
            // Quaternions and octonions are left unmarked.
            auto named = [](dataelement e) {
              if (e.kind != QUATERNION && e.kind != OCTONION) e.attributes |= NAMED;
              return e;
            };
            // The marked element is first on the left and second on the right, so with two arrays
            // one element of either pair carries the mark.
            point l = shape < 2 ? scalar(a()) : array({named(a()), a()});
            point r = shape == 0 || shape == 2 ? scalar(b()) : array({b(), named(b())});
            uint32_t n = shape == 0 ? 1 : 2;
            tally::begin(false);
            int code = compare(opcode, l, r, held);
            if (w.same > 1) {
              EXPECT_EQ(code, w.same) << where;
              // After an error both operands are still on the stack, the left one at top - 1 and
              // the right one at top. Both are dropped and their cells cleared, then top goes down
              // to the cell the left one had, ready for the next round.
              for (point* p : {top, top - 1}) dropvalue(p), *p = point{};
              --top;
              continue;
            }
            ASSERT_EQ(code, 0) << where;
            point result = take();
            ASSERT_EQ(result.elements, n) << where;
            // The flags must describe the result alone: whatever kinds the operands had, only
            // HASINTEGER may remain.
            EXPECT_EQ(result.flags & (KINDBITS | COMPLEXED | STRUCTURED), HASINTEGER) << where;
            for (uint32_t k = 0; k < n; ++k) {
              const dataelement& e = result.data_pointer[k];
              EXPECT_EQ(e.kind, INTEGER) << where;
              EXPECT_EQ(e.form, BOOLEAN) << where;
              EXPECT_EQ(e.attributes, 0) << where;
              EXPECT_EQ(e.integer, opcode == op::IDENTICAL ? w.same : 1 - w.same) << where;
            }
            // NOTIDENTICAL adds nothing for its pairs, and a call counts 1 by itself. An octonion
            // against a quaternion in two pairs gives 1 + 8 * 2 = 17 for IDENTICAL and 1 for
            // NOTIDENTICAL.
            double counted = opcode == op::IDENTICAL ? w.flops * n : 0;
            EXPECT_EQ(interp.lastflops, 1 + counted) << where;
            dropvalue(&result);
          }
}

// Elements of every kind with the values that test an identity: signed zeros, NaNs of both
// signs and other payloads, infinities, subnormals, integers beyond 2^53.
std::vector<maker> corpus() {
  // Nine reals in six forms and five integers make 59 makers. They are functions rather than
  // elements so that each operand gets newly made elements, with octonion blocks of their own.
  std::vector<maker> c;
  for (double v : {0.0, -0.0, 1.0, 9007199254740992.0, INF, -INF, DENORM, nan(false, 0),
                   nan(true, 9)}) {
    c.push_back([v] { return real(v); });
    c.push_back([v] { return complexnumber(v, 0); });
    c.push_back([v] { return complexnumber(1, v); });
    // The zero parts carry mixed signs, so a test of the raw bits would wrongly tell this
    // quaternion from the real v.
    c.push_back([v] { return quaternion(v, 0, -0.0, 0); });
    c.push_back([v] { return octonion({v, 0, 0, 0, 0, 0, 0, -0.0}); });
    c.push_back([v] { return octonion({0, v}); });
  }
  for (int64_t v : {int64_t{0}, int64_t{1}, (int64_t{1} << 53) + 1, int64_t{1} << 53,
                    std::numeric_limits<int64_t>::max()})
    c.push_back([v] { return integer(v); });
  return c;
}

TEST_F(Identity, NotidenticalIsTheNegationAndOrderChangesNothing) {
  std::vector<maker> c = corpus();
  // Lays out all ordered pairs as two flat vectors: the first side repeats an element 59 times
  // while the second runs through the corpus. Result k therefore compares c[k / 59] with c[k %
  // 59]; k = 60 is element 1 with itself.
  auto side = [&](bool first) {
    std::vector<dataelement> es;
    for (size_t i = 0; i < c.size(); ++i)
      for (size_t j = 0; j < c.size(); ++j) es.push_back(first ? c[i]() : c[j]());
    return array(es);
  };
  ASSERT_EQ(call(op::IDENTICAL, side(true), side(false)), 0);
  point same = take();
  ASSERT_EQ(call(op::IDENTICAL, side(false), side(true)), 0);
  point exchanged = take();
  ASSERT_EQ(call(op::NOTIDENTICAL, side(true), side(false)), 0);
  point differ = take();
  ASSERT_EQ(call(op::NOTIDENTICAL, side(false), side(true)), 0);
  point differexchanged = take();
  int ones = 0;
  for (uint32_t k = 0; k < same.elements; ++k) {
    int64_t s = same.data_pointer[k].integer;
    ones += static_cast<int>(s);
    EXPECT_EQ(exchanged.data_pointer[k].integer, s) << k;
    EXPECT_EQ(differ.data_pointer[k].integer, 1 - s) << k;
    EXPECT_EQ(differexchanged.data_pointer[k].integer, 1 - s) << k;
  }
  EXPECT_GT(ones, static_cast<int>(c.size()));  // every element with itself, and more
  // One element against each, as the scalar on either side.
  for (size_t i = 0; i < c.size(); ++i) {
    // The elements are made anew for either call, since the operand built from the earlier ones
    // has been handed over.
    std::vector<dataelement> es;
    for (const maker& m : c) es.push_back(m());
    ASSERT_EQ(call(op::IDENTICAL, scalar(c[i]()), array(es)), 0);
    point left = take();
    es.clear();
    for (const maker& m : c) es.push_back(m());
    ASSERT_EQ(call(op::IDENTICAL, array(es), scalar(c[i]())), 0);
    point right = take();
    for (size_t j = 0; j < c.size(); ++j) {
      EXPECT_EQ(left.data_pointer[j].integer, same.data_pointer[i * c.size() + j].integer);
      // The scalar is on the right here, which is the pair in exchanged order. The same index
      // still serves, because the loop above has checked that exchanging the sides changes no
      // result.
      EXPECT_EQ(right.data_pointer[j].integer, same.data_pointer[i * c.size() + j].integer);
    }
    dropvalue(&left);
    dropvalue(&right);
  }
  for (point* p : {&same, &exchanged, &differ, &differexchanged}) dropvalue(p);
}

TEST_F(Identity, Counts) {
  struct row {
    uint16_t opcode;
    std::function<point()> l, r;
    double flops;
  } rows[] = {
      {op::IDENTICAL, [] { return scalar(integer(3)); }, [] { return scalar(real(3)); }, 2},
      {op::IDENTICAL, [] { return array(std::vector<dataelement>(10, complexnumber(1, 2))); },
       [] { return array(std::vector<dataelement>(10, complexnumber(1, 3))); }, 1},
      {op::IDENTICAL,
       [] {
         std::vector<dataelement> es;
         // Made one at a time, because copies of a single element would share its block.
         for (int i = 0; i < 10; ++i) es.push_back(octonion({1, 2}));
         return array(es);
       },
       [] {
         std::vector<dataelement> es;
         // Only i = 2 gives an identical pair, yet all ten count 8: 1 + 10 * 8 = 81. The count
         // does not depend on where two octonions first differ.
         for (int i = 0; i < 10; ++i) es.push_back(octonion({1, static_cast<double>(i)}));
         return array(es);
       },
       81},
      {op::NOTIDENTICAL, [] { return scalar(integer(3)); }, [] { return scalar(real(3)); }, 1},
      {op::NOTIDENTICAL,
       [] {
         std::vector<dataelement> es;
         for (int i = 0; i < 10; ++i) es.push_back(octonion({1, 2}));
         return array(es);
       },
       [] { return scalar(real(1)); }, 1},
  };
  for (const row& w : rows) {
    ASSERT_EQ(call(w.opcode, w.l(), w.r()), 0);
    EXPECT_EQ(interp.lastflops, w.flops);
    point p = take();
    dropvalue(&p);
  }
}

TEST_F(Identity, MixedAndNestedValues) {
  // The number 3 in five kinds, each identical to the integer 3. The optional character makes the
  // whole call fail with 162.
  auto threes = [](bool character) {
    std::vector<dataelement> es = {integer(3), real(3.0), complexnumber(3, 0),
                                   quaternion(3, 0, 0, 0), octonion({3})};
    // The qualified name is needed because the parameter hides the function character.
    if (character) es.push_back(::testvalues::character('3'));
    return array(es);
  };
  for (bool right : {false, true}) {
    // A one-element array is extended over the five elements of the other side, as a scalar would
    // be.
    point one = array({integer(3)});
    ASSERT_EQ(right ? call(op::IDENTICAL, threes(false), one) : call(op::IDENTICAL, one, threes(false)), 0);
    EXPECT_EQ(describe(*top), "[5] 1 1 1 1 1");
    EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED | STRUCTURED), HASINTEGER);
    point p = take();
    dropvalue(&p);
    // With a character the operands stay as they were.
    point mixed = threes(true);
    std::string before = describe(mixed);
    // A new operand is needed, since the first call has consumed the earlier one.
    one = array({integer(3)});
    EXPECT_EQ(right ? call(op::IDENTICAL, mixed, one) : call(op::IDENTICAL, one, mixed), 162);
    // The left operand lies at top[-1] and the right one at top, so the index follows the side
    // that mixed was given on.
    EXPECT_EQ(describe(top[right ? -1 : 0]), before);
    for (point* q : {top, top - 1}) dropvalue(q), *q = point{};
    --top;
  }
  for (bool right : {false, true}) {
    // The scalar 2 reaches into the nested vector: 1 differs and gives 1, while 2 and 3 give 0 and
    // 1 in a vector of their own.
    point v = array({integer(1), sub(integers({2, 3}))});
    ASSERT_EQ(right ? call(op::NOTIDENTICAL, v, scalar(integer(2)))
                    : call(op::NOTIDENTICAL, scalar(real(2.0)), v), 0);
    EXPECT_EQ(describe(*top), "[2] 1 <[2] 0 1>");
    EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED | STRUCTURED), HASINTEGER | STRUCTURED);
    point p = take();
    dropvalue(&p);
  }
  ASSERT_EQ(call(op::NOTIDENTICAL, array({sub(integers({1, 2})), integer(3)}),
                 array({sub(integers({1, 2})), integer(4)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0 0> 1");
  point p = take();
  dropvalue(&p);
  // A nested scalar against a flat vector: every result element is nested.
  ASSERT_EQ(call(op::IDENTICAL, scalar(sub(integers({1, 2}))), integers({1, 2})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 1 0> <[2] 0 1>");
  // HASINTEGER must be absent, since the integers are all one level down and both top elements are
  // nested.
  EXPECT_EQ(top->flags & (KINDBITS | STRUCTURED), STRUCTURED);
  p = take();
  dropvalue(&p);
  // Nested values that do not conform.
  point l = array({sub(integers({1, 2})), integer(1)});
  std::string before = describe(l);
  EXPECT_EQ(call(op::IDENTICAL, l, array({sub(integers({1, 2, 3})), integer(1)})), 17);
  EXPECT_EQ(describe(top[-1]), before);
}

TEST_F(Identity, OctonionBlocksOfOverwrittenCells) {
  // The result is written over the array; one block is also held by a variable.
  dataelement kept = octonion({5});
  // Adds a second holder to the block, in the part of the variable. The call must give up the
  // array's hold only, so the count is 1 afterwards and the 5.0 is still readable until the
  // release below.
  takeblock(kept.octonion);
  point v = array({octonion({5}), kept, octonion({6})});
  ASSERT_EQ(call(op::IDENTICAL, v, scalar(integer(5))), 0);
  EXPECT_EQ(describe(*top), "[3] 1 1 0");
  EXPECT_EQ(blockcount(kept.octonion), 1);
  EXPECT_EQ(kept.octonion[0], 5.0);
  release(kept.octonion);
  point p = take();
  dropvalue(&p);
  // Both one-element: the result goes into the scalar's own cell.
  ASSERT_EQ(call(op::NOTIDENTICAL, array({octonion({5})}), scalar(octonion({5}))), 0);
  EXPECT_EQ(describe(*top), "[1] 0");
  p = take();
  dropvalue(&p);
  // A failing walk leaves the octonions in place, to be shown and released as before.
  point w = array({octonion({1}), octonion({2}), character('a')});
  std::string before = describe(w);
  EXPECT_EQ(call(op::IDENTICAL, w, scalar(integer(1))), 162);
  EXPECT_EQ(describe(top[-1]), before);
}

using ParallelIdentity = ParallelDyadic;

// The elements depend on i alone, so repeated calls build equal operands for the runs to be
// compared. Against 2 the kinds give both answers: the octonion at i = 4 ends in 0 and is
// identical, the one at i = 9 ends in 1 and is not.
point mixedvector(uint32_t n) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) {
    switch (i % 5) {
      case 0: es.push_back(integer(i % 7)); break;
      case 1: es.push_back(real(i % 3 ? 2.0 : NAN)); break;
      case 2: es.push_back(complexnumber(2, 0)); break;
      case 3: es.push_back(sub(integers({i % 3, 2}))); break;
      default: es.push_back(octonion({2, 0, 0, 0, 0, 0, 0, static_cast<double>(i % 2)}));
    }
  }
  return array(es);
}

TEST_P(ParallelIdentity, ResultsEqualTheSerialOnes) {
  // One more than a multiple of the parameter, so the elements cannot be divided evenly: 2003 for
  // 2, 4005 for 4 and 8009 for 8.
  uint32_t n = 1001 * GetParam() + 1;
  std::function<point()> lefts[] = {
      [n] { return mixedvector(n); },
      [] { return scalar(real(2.0)); },
      [n] {
        std::vector<double> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = i % 4 ? i / 4.0 : NAN;
        return reals(v);
      },
  };
  // Paired by index with the left sides: array with scalar, scalar with array, and two vectors of
  // reals. In the last, i = 12 has NaN on both sides and is identical, i = 4 has NaN on the left
  // only and is not, and i = 5 compares 1.25 with itself.
  std::function<point()> rights[] = {
      [] { return scalar(integer(2)); },
      [n] { return mixedvector(n); },
      [n] {
        std::vector<double> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = i % 3 ? i / 4.0 : NAN;
        return reals(v);
      },
  };
  for (uint16_t opcode : {op::IDENTICAL, op::NOTIDENTICAL})
    for (int k = 0; k < 3; ++k) expectparity(opcode, lefts[k], rights[k], "walk " + std::to_string(k));
}

TEST_P(ParallelIdentity, AnErrorInAWorkerSliceIsTheSerialOne) {
  uint32_t n = 1001 * GetParam() + 1;
  auto operand = [n] {
    std::vector<dataelement> es(n, integer(1));
    // The only element that fails is the last, and its characters are nested, so the error arises
    // at the far end of the walk and one level down.
    es[n - 1] = sub(text("ab"));
    return array(es);
  };
  // This call comes before start() and sets the reference: the refusal expected afterwards must
  // carry the same 162.
  EXPECT_EQ(call(op::IDENTICAL, operand(), scalar(integer(1))), 162);
  for (point* q : {top, top - 1}) dropvalue(q), *q = point{};
  --top;
  start();
  expectslicerefusal(op::IDENTICAL, operand(), scalar(integer(1)), 162);
}

INSTANTIATE_TEST_SUITE_P(Slots, ParallelIdentity, ::testing::Values(2u, 4u, 8u));

}  // namespace
