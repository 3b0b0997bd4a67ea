// ADD and SUBTRACT through the dyadic frame: the kind pairs in every operand shape, the integer
// range, storage and holds, errors, and results with worker threads equal to the serial ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "dyadiccall.h"

namespace {

using namespace structuretest;

// One operand of each number kind, with forms and attributes the rules must treat.
std::function<dataelement()> operands[] = {
    [] { return integer(3); },
    [] { return real(0.5); },
    [] {
      dataelement e = complexnumber(1, 2, CARTESIAN);
      e.attributes = DEGREES | HIDDEN;
      return e;
    },
    [] { return quaternion(1, 2, 3, 4, POLAR); },
    [] { return octonion({1, 2, 3, 4, 5, 6, 7, 8}); },
};
// Floating-point operations per pair, rows the left kind, columns the right kind.
constexpr double addflops[5][5] = {
    {0, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 2, 2, 2}, {1, 1, 2, 4, 4}, {1, 1, 2, 4, 8}};
constexpr double subtractflops[5][5] = {
    {0, 0, 1, 0, 8}, {0, 0, 1, 0, 8}, {1, 1, 2, 0, 8}, {0, 0, 0, 0, 8}, {1, 1, 2, 4, 8}};

// The expected result element of l op r.
void expectelement(const dataelement& got, const dataelement& l, const dataelement& r,
                   bool subtract, const std::string& where) {
  model a = modelof(l), b = modelof(r);
  int32_t kind = std::max(a.kind, b.kind);
  if (kind == INTEGER) kind = INTEGER;
  ASSERT_EQ(got.kind, kind) << where;
  model g = modelof(got);
  for (int i = 0; i < width(kind); ++i) {
    double want = subtract ? a.c[i] - b.c[i] : a.c[i] + b.c[i];
    if (i >= width(a.kind) && subtract) want = -b.c[i];
    EXPECT_EQ(g.c[i], want) << where << " component " << i;
  }
  uint16_t form = NUMBER, attributes = 0;
  if (kind == COMPLEX) {
    // The complex operand's form; between two complex numbers the left one's.
    const dataelement& c = l.kind == COMPLEX ? l : r;
    form = c.form;
    attributes = c.attributes & ~NAMED;
    if (l.kind == COMPLEX && r.kind == COMPLEX) attributes &= ~HIDDEN;
  }
  EXPECT_EQ(got.form, form) << where;
  EXPECT_EQ(got.attributes, attributes) << where;
}

TEST_F(Dyadic, EveryKindPairInEveryShape) {
  const char* shapes[] = {"two scalars", "scalar left", "scalar right", "same shape"};
  for (bool subtract : {false, true}) {
    uint16_t opcode = subtract ? op::SUBTRACT : op::ADD;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        for (int shape = 0; shape < 4; ++shape) {
          std::string where = std::string(subtract ? "SUBTRACT " : "ADD ") + std::to_string(i) +
                              "," + std::to_string(j) + " " + shapes[shape];
          // (A quaternion's name slot holds its first component.)
          auto named = [](dataelement e) {
            if (e.kind != QUATERNION) e.attributes |= NAMED;
            return e;
          };
          point l = shape == 0 || shape == 1 ? scalar(named(operands[i]()))
                                             : array({operands[i](), named(operands[i]())});
          point r = shape == 0 || shape == 2 ? scalar(named(operands[j]()))
                                             : array({named(operands[j]()), operands[j]()});
          uint32_t n = shape == 0 ? 1 : 2;
          tally::begin(false);
          ASSERT_EQ(call(opcode, l, r), 0) << where;
          point result = take();
          ASSERT_EQ(result.elements, n) << where;
          dataelement le = operands[i](), re = operands[j]();
          for (uint32_t k = 0; k < n; ++k)
            expectelement(result.data_pointer[k], le, re, subtract, where + " #" + std::to_string(k));
          double perpair = (subtract ? subtractflops : addflops)[i][j];
          EXPECT_EQ(interp.lastflops, 1 + perpair * n) << where;
          EXPECT_EQ(result.flags & (KINDBITS | COMPLEXED | STRUCTURED),
                    kindflag(result.data_pointer[0].kind)) << where;
          EXPECT_EQ(result.rank, shape == 0 ? 0 : 1) << where;
          dropvalue(&result);
          for (dataelement* e : {&le, &re})
            if (e->kind == OCTONION) release(e->octonion);
        }
  }
}

TEST_F(Dyadic, IntegerRange) {
  constexpr int64_t MAX = INT64_MAX, MIN = INT64_MIN, P53 = int64_t{1} << 53, P62 = int64_t{1} << 62;
  constexpr double TWO63 = 9223372036854775808.0;
  // The exact result where it fits in 64 bits, else the real nearest it; either operand order.
  struct row {
    uint16_t opcode;
    int64_t l, r;
    int32_t kind;
    int64_t integer;  // an integer result
    double real;      // a real one
  } rows[] = {
      {op::ADD, 2, 3, INTEGER, 5, 0},
      {op::ADD, P53 + 1, 0, INTEGER, P53 + 1, 0},
      {op::ADD, P53, P53 + 1, INTEGER, 2 * P53 + 1, 0},
      {op::ADD, MAX - 1, 1, INTEGER, MAX, 0},
      {op::ADD, MAX, 0, INTEGER, MAX, 0},
      {op::ADD, MAX, 1, REAL, 0, TWO63},
      {op::ADD, P62, P62, REAL, 0, TWO63},
      // 2^63 + 1024 lies halfway between two doubles: the even one.
      {op::ADD, MAX, 1025, REAL, 0, TWO63},
      {op::ADD, MAX, 1026, REAL, 0, TWO63 + 2048},
      {op::ADD, MAX, MAX, REAL, 0, 2 * TWO63},
      {op::ADD, MIN + 1, -1, INTEGER, MIN, 0},
      {op::ADD, -P62, -P62, INTEGER, MIN, 0},
      {op::ADD, MIN, -1, REAL, 0, -TWO63},
      {op::ADD, MIN, MIN, REAL, 0, -2 * TWO63},
      {op::SUBTRACT, 5, 7, INTEGER, -2, 0},
      {op::SUBTRACT, MAX, MAX, INTEGER, 0, 0},
      {op::SUBTRACT, P53 + 1, 0, INTEGER, P53 + 1, 0},
      {op::SUBTRACT, MIN + 1, 1, INTEGER, MIN, 0},
      {op::SUBTRACT, MIN, 1, REAL, 0, -TWO63},
      {op::SUBTRACT, MAX, -1, REAL, 0, TWO63},
      {op::SUBTRACT, -2, MAX, REAL, 0, -TWO63},
  };
  for (const row& w : rows)
    for (bool swap : {false, true}) {
      if (w.opcode == op::SUBTRACT && swap) continue;
      int64_t l = swap ? w.r : w.l, r = swap ? w.l : w.r;
      tally::begin(false);
      ASSERT_EQ(call(w.opcode, scalar(integer(l)), scalar(integer(r))), 0);
      point p = take();
      const dataelement& e = p.data_pointer[0];
      EXPECT_EQ(e.kind, w.kind) << l << " " << r;
      EXPECT_EQ(p.flags & KINDBITS, kindflag(w.kind)) << l << " " << r;
      if (e.kind == INTEGER) {
        EXPECT_EQ(e.integer, w.integer) << l << " " << r;
      } else {
        EXPECT_EQ(e.real, w.real) << l << " " << r;
      }
      // ADD counts its real results; SUBTRACT's integer pairs count nothing.
      EXPECT_EQ(interp.lastflops, 1 + (w.opcode == op::ADD && w.kind == REAL)) << l << " " << r;
      dropvalue(&p);
    }
}

TEST_F(Dyadic, ScalarKeepsItsSideAndNestedItemsAreComputed) {
  ASSERT_EQ(call(op::SUBTRACT, integers({10, 20, 30}), scalar(integer(1))), 0);
  EXPECT_EQ(describe(*top), "[3] 9 19 29");
  ASSERT_EQ(call(op::SUBTRACT, scalar(integer(1)), integers({10, 20, 30})), 0);
  EXPECT_EQ(describe(*top), "[3] -9 -19 -29");
  // The left operand stays on the left inside nested values.
  ASSERT_EQ(call(op::SUBTRACT, array({integer(10), sub(integers({5, 6}))}),
                 array({sub(integers({1, 2})), integer(1)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 9 8> <[2] 4 5>");
  EXPECT_EQ(top->flags & (STRUCTURED | ISSTRUCTURE | HASINTEGER),
            STRUCTURED | ISSTRUCTURE);
  EXPECT_EQ(top->depth, 2);
  ASSERT_EQ(call(op::SUBTRACT, scalar(integer(10)), array({integer(5), sub(integers({2, 3}))})), 0);
  EXPECT_EQ(describe(*top), "[2] 5 <[2] 8 7>");
  EXPECT_EQ(top->flags & (KINDBITS | STRUCTURED | COMPLEXED), HASINTEGER | STRUCTURED);
  ASSERT_EQ(call(op::SUBTRACT, array({integer(5), sub(integers({2, 3}))}), scalar(integer(10))), 0);
  EXPECT_EQ(describe(*top), "[2] -5 <[2] -8 -7>");
  // An empty item is the result of its pair.
  ASSERT_EQ(call(op::ADD, scalar(integer(1)), array({integer(5), sub(integers({}))})), 0);
  EXPECT_EQ(describe(*top), "[2] 6 <[0]>");
  ASSERT_EQ(call(op::ADD, array({integer(1), real(2.5), complexnumber(1, 1)}), integers({2, 3, 4})), 0);
  EXPECT_EQ(describe(*top), "[3] 3 5.5 (5,1)");
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASINTEGER | HASREAL | HASCOMPLEX | COMPLEXED);
}

TEST_F(Dyadic, ErrorsLeaveBothOperands) {
  struct row {
    const char* name;
    uint16_t opcode;
    std::function<point()> l, r;
    int code;
  } rows[] = {
      {"ranks", op::ADD, [] { return integers({1, 2}); },
       [] { return array({integer(1), integer(2)}, {1, 2}); }, 17},
      {"extents", op::ADD, [] { return integers({1, 2}); }, [] { return integers({1, 2, 3}); }, 17},
      {"characters", op::ADD, [] { return text("ab"); }, [] { return integers({1, 2}); }, 17},
      {"character scalar", op::SUBTRACT, [] { return integers({1, 2}); },
       [] { return scalar(character('a')); }, 17},
      {"nested shapes", op::SUBTRACT, [] { return array({sub(integers({1, 2})), integer(1)}); },
       [] { return array({sub(integers({1, 2, 3})), integer(1)}); }, 17},
      {"nested characters", op::ADD, [] { return array({sub(text("ab")), real(1)}); },
       [] { return scalar(integer(1)); }, 17},
  };
  for (const row& w : rows) {
    point l = w.l(), r = w.r();
    std::string dl = describe(l), dr = describe(r);
    dataelement* ld = l.data_pointer;
    EXPECT_EQ(call(w.opcode, l, r), w.code) << w.name;
    EXPECT_EQ(describe(top[-1]), dl) << w.name;
    EXPECT_EQ(describe(top[0]), dr) << w.name;
    EXPECT_EQ(top[-1].data_pointer, ld) << w.name;
    dropvalue(top);
    *top-- = point{};
  }
}

// With worker threads: results, kinds and flop totals equal the serial ones.
point mixedvector(uint32_t n) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) {
    switch (i % 5) {
      case 0: es.push_back(integer(i)); break;
      case 1: es.push_back(real(i + 0.5)); break;
      case 2: es.push_back(complexnumber(i, 1)); break;
      case 3: es.push_back(sub(integers({i, 1}))); break;
      default: es.push_back(octonion({1, 2, 3, 4, 5, 6, 7, static_cast<double>(i)}));
    }
  }
  return array(es);
}

TEST_P(ParallelDyadic, ResultsEqualTheSerialOnes) {
  uint32_t n = 1001 * GetParam() + 1;
  std::function<point()> lefts[] = {
      [n] { return mixedvector(n); },
      [] { return scalar(real(1.5)); },
      [n] {
        std::vector<int64_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = i * 3;
        return integers(v);
      },
  };
  std::function<point()> rights[] = {
      [] { return scalar(integer(7)); },
      [n] { return mixedvector(n); },
      [n] {
        std::vector<double> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = i / 4.0;
        return reals(v);
      },
  };
  for (uint16_t opcode : {op::ADD, op::SUBTRACT})
    for (int k = 0; k < 3; ++k) expectparity(opcode, lefts[k], rights[k], "walk " + std::to_string(k));
}

TEST_P(ParallelDyadic, ANestedErrorIsRaisedByTheCallAndLeavesBothOperands) {
  start();
  uint32_t n = 1001 * GetParam() + 1;
  std::vector<dataelement> es(n, integer(1));
  es[n - 1] = sub(integers({1, 2, 3}));
  point l = array(es);
  std::vector<dataelement> fs(n, integer(2));
  fs[n - 1] = sub(integers({1, 2}));
  expectslicerefusal(op::ADD, l, array(fs), 17);
}

INSTANTIATE_TEST_SUITE_P(Slots, ParallelDyadic, ::testing::Values(2u, 4u));

}  // namespace

namespace {

using namespace structuretest;

// Where the result is built and what every block holds afterwards.
TEST_F(Dyadic, StorageAndHolds) {
  // A temporary with a literal (held by the programme too): the temporary's block.
  point literal = integers({10, 20});
  point temporary = integers({1, 2});
  dataelement* block = temporary.data_pointer;
  holdvalue(&literal);
  ASSERT_EQ(call(op::ADD, temporary, literal), 0);
  EXPECT_EQ(top->data_pointer, block);
  EXPECT_EQ(describe(*top), "[2] 11 22");
  EXPECT_EQ(blockcount(literal.data_pointer), 1);
  EXPECT_EQ(blockcount(block), 1);
  dropvalue(top);
  *top = point{};
  // A variable's value (held by its binding too) is never written.
  point variable = integers({1, 2});
  holdvalue(&variable);
  ASSERT_EQ(call(op::SUBTRACT, variable, scalar(integer(1))), 0);
  EXPECT_NE(top->data_pointer, variable.data_pointer);
  EXPECT_EQ(describe(variable), "[2] 1 2");
  EXPECT_EQ(blockcount(variable.data_pointer), 1);
  dropvalue(top);
  *top = point{};
  EXPECT_EQ(blockcount(variable.shape_pointer), 1);
  // The same temporary twice: its one block, held once afterwards.
  point twice = integers({1, 2});
  holdvalue(&twice);
  ASSERT_EQ(call(op::ADD, twice, twice), 0);
  EXPECT_EQ(top->data_pointer, twice.data_pointer);
  EXPECT_EQ(blockcount(top->data_pointer), 1);
  EXPECT_EQ(describe(*top), "[2] 2 4");
  dropvalue(top);
  *top = point{};
  // Holding octonions, its cells would need blocks of their own (each is held by both
  // operands): the result goes to a new block, which storage running out half-way through
  // could simply abandon, and the operand's block and its octonions' go.
  twice = array({octonion({1}), octonion({2})});
  holdvalue(&twice);
  ASSERT_EQ(call(op::ADD, twice, twice), 0);
  EXPECT_NE(top->data_pointer, twice.data_pointer);
  EXPECT_EQ(describe(*top), "[2] (2,0,0,0,0,0,0,0) (4,0,0,0,0,0,0,0)");
  EXPECT_EQ(blockcount(top->data_pointer[0].octonion), 1);
  dropvalue(top);
  *top = point{};
  dropvalue(&literal);
  dropvalue(&variable);
}

// In place, each octonion's own block receives its result; an operand one of whose octonion
// blocks is held elsewhere too is not rewritten in place (its cell would need a new block, and
// storage could run out half-way through), and the shared block is never written.
TEST_F(Dyadic, OctonionBlocksAreWrittenOnlyWhenHeldOnce) {
  point v = array({octonion({1}), octonion({2})});
  dataelement* cells = v.data_pointer;
  double* own = v.data_pointer[0].octonion;
  ASSERT_EQ(call(op::SUBTRACT, v, scalar(integer(1))), 0);
  EXPECT_EQ(top->data_pointer, cells);
  EXPECT_EQ(top->data_pointer[0].octonion, own);
  EXPECT_EQ(describe(*top), "[2] (0,0,0,0,0,0,0,0) (1,0,0,0,0,0,0,0)");
  dropvalue(top);
  *top = point{};
  v = array({octonion({1}), octonion({2})});
  cells = v.data_pointer;
  double* shared = v.data_pointer[1].octonion;
  takeblock(shared);
  ASSERT_EQ(call(op::SUBTRACT, v, scalar(integer(1))), 0);
  EXPECT_NE(top->data_pointer, cells);
  EXPECT_NE(top->data_pointer[1].octonion, shared);
  EXPECT_EQ(shared[0], 2);
  EXPECT_EQ(blockcount(shared), 1);
  EXPECT_EQ(describe(*top), "[2] (0,0,0,0,0,0,0,0) (1,0,0,0,0,0,0,0)");
  release(shared);
  dropvalue(top);
  *top = point{};
  // A computed integer scalar and an octonion scalar: the integer's block, a new octonion block.
  point o = scalar(octonion({5, 1}));
  holdvalue(&o);
  ASSERT_EQ(call(op::ADD, scalar(integer(1)), o), 0);
  EXPECT_EQ(describe(*top), " (6,1,0,0,0,0,0,0)");
  EXPECT_NE(top->data_pointer[0].octonion, o.data_pointer[0].octonion);
  EXPECT_EQ(blockcount(o.data_pointer[0].octonion), 1);
  dropvalue(&o);
}

TEST_F(Dyadic, NestedScalarEitherSide) {
  point item = integers({2, 3});
  holdvalue(&item);  // one hold for each box below, the test keeping its own
  holdvalue(&item);
  ASSERT_EQ(call(op::SUBTRACT, scalar(sub(item)), integers({10, 20})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] -8 -7> <[2] -18 -17>");
  ASSERT_EQ(call(op::SUBTRACT, integers({10, 20}), scalar(sub(item))), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 8 7> <[2] 18 17>");
  dropvalue(top);
  *top-- = point{};
  dropvalue(top);
  *top = point{};
  EXPECT_EQ(blockcount(item.data_pointer), 1);
  dropvalue(&item);
}

TEST_F(Dyadic, ShapesOfOneElementAndEmptyOperands) {
  // A scalar with a one-element matrix takes the matrix's rank and shape.
  ASSERT_EQ(call(op::ADD, scalar(integer(1)), integers({2}, {1, 1})), 0);
  EXPECT_EQ(describe(*top), "[1 1] 3");
  EXPECT_EQ(top->flags & (ISSCALAR | ISONEELEMENT | ISARRAY), ISONEELEMENT | ISARRAY);
  ASSERT_EQ(call(op::ADD, integers({2}, {1, 1}), scalar(integer(1))), 0);
  EXPECT_EQ(describe(*top), "[1 1] 3");
  ASSERT_EQ(call(op::ADD, integers({2}, {1, 1}), integers({5})), 0);
  EXPECT_EQ(describe(*top), "[1 1] 7");
  ASSERT_EQ(call(op::ADD, scalar(integer(1)), integers({})), 0);
  EXPECT_EQ(describe(*top), "[0]");
  ASSERT_EQ(call(op::ADD, integers({}), integers({1})), 0);
  EXPECT_EQ(describe(*top), "[0]");
}

TEST_F(Dyadic, MoreErrorsLeaveBothOperands) {
  point function{};
  function.rank = FUNCTION;
  function.flags = ISFUNCTION;
  point file = scalar(integer(0));
  file.data_pointer[0].kind = FILEKIND;
  file.flags = ISSCALAR | HASFILE;
  struct row {
    const char* name;
    point l, r;
    int code;
  } rows[] = {
      {"function", function, function, 17},
      {"file scalar", file, array({integer(1), real(2)}), 162},
  };
  for (row& w : rows) {
    std::string dl = describe(w.l), dr = describe(w.r);
    EXPECT_EQ(call(op::ADD, w.l, w.r), w.code) << w.name;
    EXPECT_EQ(describe(top[-1]), dl) << w.name;
    EXPECT_EQ(describe(top[0]), dr) << w.name;
    if (w.r.rank >= 0) dropvalue(top);
    *top-- = point{};
    if (w.l.rank >= 0 && w.l.data_pointer[0].kind != FILEKIND) dropvalue(top);
    else release(top->data_pointer);
    *top = point{};
  }
  // Nesting deeper than the stack's room: 806, nothing changed.
  point deep = integers({1});
  for (int i = 0; i < 40; ++i) deep = scalar(sub(deep));
  interp.stacklast = &stack[10];
  EXPECT_EQ(call(op::ADD, deep, scalar(integer(1))), 806);
  interp.stacklast = &stack.back();
  EXPECT_EQ(blockcount(top[-1].data_pointer), 1);
}

}  // namespace
