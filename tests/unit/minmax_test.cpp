// MINIMUM, MAXIMUM and RESIDUE: the choice by roles for every kind pair in every shape, forms
// and attributes, the refusal tables cell by cell on every path, the residues of integers
// against an exact reference, reals, mixed and complex pairs with their counts, nested values,
// and results with worker threads equal to the serial ones.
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
const int64_t TWO53 = int64_t{1} << 53;

// A number as text, any NaN as "nan".
std::string shownumber(double v) { return std::isnan(v) ? "nan" : number(v); }
// The result element's kind and value as text, e.g. "4:7" for the integer 7.
std::string kindvalue(const dataelement& e) {
  if (e.kind == REAL) return std::to_string(e.kind) + ":" + shownumber(e.real);
  return std::to_string(e.kind) + ":" + element(e);
}
std::string kindvalue(const numbercase& s) {
  dataelement e = make(s);
  std::string t = kindvalue(e);
  if (e.kind == OCTONION) release(e.octonion);
  return t;
}

// A pair and what each function chooses: with the left element first (same shape, or the
// scalar on the left) and with the right one first (the scalar on the right, two scalars).
struct rolecase {
  numbercase l, r;
  numbercase minleft, minright;
  numbercase maxleft, maxright;  // unused when MAXIMUM refuses the pair (a quaternion)
  double flops;                  // per pair
};
const rolecase roles[] = {
    // characters by unsigned code
    {A('A'), A('a'), A('A'), A('A'), A('a'), A('a'), 0},
    {A(200), A('z'), A('z'), A('z'), A(200), A(200), 0},
    // integers exactly, beyond 2^53 too
    {I(TWO53 + 1), I(TWO53), I(TWO53), I(TWO53), I(TWO53 + 1), I(TWO53 + 1), 0},
    {I(INT64_MIN), I(INT64_MAX), I(INT64_MIN), I(INT64_MIN), I(INT64_MAX), I(INT64_MAX), 0},
    // an integer beside a real gives the chosen key as a real
    {I(3), R(2.5), R(2.5), R(2.5), R(3), R(3), 0},
    {R(3.0), I(2), R(2), R(2), R(3), R(3), 0},
    // equal plain keys and NaN keep the first element
    {R(-0.0), R(0.0), R(-0.0), R(0.0), R(-0.0), R(0.0), 0},
    {R(nan), R(1), R(nan), R(1), R(nan), R(1), 0},
    {I(1), R(nan), R(1), R(nan), R(1), R(nan), 0},
    // signed magnitudes: equal keys take the second element, in its own kind
    {I(1), C(1, 0), C(1, 0), I(1), C(1, 0), I(1), 7},
    {C(3, 4), I(5), I(5), C(3, 4), I(5), C(3, 4), 7},
    {I(5), C(3, 4), C(3, 4), I(5), C(3, 4), I(5), 7},
    {C(-3, 4), C(3, 4), C(-3, 4), C(-3, 4), C(3, 4), C(3, 4), 14},
    {C(0, 0), I(0), I(0), C(0, 0), I(0), C(0, 0), 6},
    {C(0, -2), I(-1), C(0, -2), C(0, -2), I(-1), I(-1), 7},
    {C(-3, 0), I(1), C(-3, 0), C(-3, 0), I(1), I(1), 7},
    // NaN keys and the NaN difference of two equal infinite keys keep the first
    {C(nan, 1), R(1), C(nan, 1), R(1), C(nan, 1), R(1), 7},
    {C(inf, 0), R(inf), C(inf, 0), R(inf), C(inf, 0), R(inf), 7},
    // magnitudes beyond the range of their squares
    {C(2e154, 0), R(1e300), C(2e154, 0), C(2e154, 0), R(1e300), R(1e300), 7},
    {C(1e-200, 1e-200), R(1e-300), R(1e-300), R(1e-300), C(1e-200, 1e-200), C(1e-200, 1e-200), 7},
    // quaternions, for MINIMUM: csgnquat's count beside the norm's
    {Q({0, 0, 0, 5}), I(4), I(4), I(4), {}, {}, 16},
    {Q({0, 0, 0, 5}), I(6), Q({0, 0, 0, 5}), Q({0, 0, 0, 5}), {}, {}, 16},
    {R(1.5), Q({0, 0, -2, 0}), Q({0, 0, -2, 0}), Q({0, 0, -2, 0}), {}, {}, 13},
    {Q({1, 0, 0, 0}), C(1, 0), C(1, 0), Q({1, 0, 0, 0}), {}, {}, 17},
};

struct MinMax : Dyadic {};

TEST_F(MinMax, RolesInEveryShape) {
  const char* shapes[] = {"same shape", "scalar left", "scalar right", "two scalars"};
  for (const rolecase& w : roles)
    for (int f = 0; f < 2; ++f) {
      bool quaternion = w.l.kind == QUATERNION || w.r.kind == QUATERNION;
      if (f == 1 && quaternion) continue;
      for (int shape = 0; shape < 4; ++shape) {
        std::string where = std::string(f ? "MAXIMUM " : "MINIMUM ") + shown(w.l) + " " +
                            shown(w.r) + " " + shapes[shape];
        auto operand = [](const numbercase& s, bool single) {
          return single ? scalar(make(s)) : array({make(s), make(s)});
        };
        uint32_t n = shape == 3 ? 1 : 2;
        ASSERT_EQ(call(f ? op::MAXIMUM : op::MINIMUM, operand(w.l, shape == 1 || shape == 3),
                       operand(w.r, shape >= 2)),
                  0)
            << where;
        bool rightfirst = shape >= 2;
        const numbercase& want = f ? (rightfirst ? w.maxright : w.maxleft)
                                   : (rightfirst ? w.minright : w.minleft);
        point p = take();
        ASSERT_EQ(p.elements, n) << where;
        for (uint32_t k = 0; k < n; ++k) {
          EXPECT_EQ(kindvalue(p.data_pointer[k]), kindvalue(want)) << where;
          if (want.kind == REAL && !std::isnan(want.c[0])) {
            EXPECT_EQ(std::signbit(p.data_pointer[k].real), std::signbit(want.c[0])) << where;
          }
        }
        EXPECT_EQ(p.flags & (KINDBITS | COMPLEXED), kindflag(want.kind)) << where;
        EXPECT_EQ(tally::running(), 1 + w.flops * n) << where;
        dropvalue(&p);
      }
    }
}

TEST_F(MinMax, MixedResultsAndMixedOperands) {
  ASSERT_EQ(call(op::MAXIMUM, array({complexnumber(3, 4), complexnumber(1, 0)}), integers({1, 5})), 0);
  EXPECT_EQ(describe(*top), "[2] (3,4) 5");
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASCOMPLEX | HASINTEGER | COMPLEXED);
  ASSERT_EQ(call(op::MAXIMUM, array({integer(1), real(2.5)}), integers({2, 2})), 0);
  EXPECT_EQ(describe(*top), "[2] 2 2.5");
  EXPECT_EQ(top->data_pointer[0].kind, INTEGER);
  // a vector of integers against the complex scalar 1+0i: equal and smaller keys stay integers
  ASSERT_EQ(call(op::MINIMUM, integers({0, 1, 2}), scalar(complexnumber(1, 0))), 0);
  EXPECT_EQ(describe(*top), "[3] 0 1 (1,0)");
  EXPECT_EQ(top->data_pointer[1].kind, INTEGER);
  // a NaN scalar against reals, and a NaN element against a real scalar
  ASSERT_EQ(call(op::MINIMUM, scalar(real(nan)), reals({1, -1})), 0);
  EXPECT_EQ(describe(*top), "[2] nan nan");
  ASSERT_EQ(call(op::MAXIMUM, reals({nan, 0}), scalar(real(2))), 0);
  EXPECT_EQ(describe(*top), "[2] 2 2");
  // a mixed left operand against a uniform quaternion right one
  ASSERT_EQ(call(op::MINIMUM, array({integer(1), real(-2.5)}), array({quaternion(0, 0, 0, 2), quaternion(0, 0, 0, 2)})), 0);
  EXPECT_EQ(describe(*top), "[2] 1 -2.5");
}

TEST_F(MinMax, FormsAndAttributes) {
  // A chosen element keeps its form and attributes less NAMED; a residue is a number, a complex
  // one in its complex operand's form, with the left element's attributes. The same whether the
  // operands are temporaries, whose blocks receive the result, or held by variables.
  auto left = [] {
    return array({integer(1, BOOLEAN), complexnumber(3, 4, POLAR, HIDDEN | RADIANS)});
  };
  auto right = [] {
    point p = array({complexnumber(2, 0, CARTESIAN, DEGREES), integer(9)});
    p.data_pointer[1].attributes = RANDOMISED;
    return p;
  };
  struct row {
    uint16_t f;
    uint16_t form0, attributes0, form1, attributes1;
  } rows[] = {
      {op::MINIMUM, BOOLEAN, 0, POLAR, HIDDEN | RADIANS},
      {op::MAXIMUM, CARTESIAN, DEGREES, NUMBER, RANDOMISED},
      {op::RESIDUE, CARTESIAN, 0, POLAR, HIDDEN | RADIANS},
  };
  for (int held = 0; held < 2; ++held)
    for (const row& w : rows) {
      std::string where = std::to_string(w.f) + (held ? " held" : "");
      point l = left(), r = right();
      if (held) holdvalue(&l), holdvalue(&r);
      ASSERT_EQ(call(w.f, l, r), 0);
      point p = take();
      EXPECT_EQ(p.data_pointer[0].form, w.form0) << where;
      EXPECT_EQ(p.data_pointer[0].attributes, w.attributes0) << where;
      EXPECT_EQ(p.data_pointer[1].form, w.form1) << where;
      EXPECT_EQ(p.data_pointer[1].attributes, w.attributes1) << where;
      dropvalue(&p);
      if (held) dropvalue(&l), dropvalue(&r);
    }
  // an integer taken against a real is a real number; a named scalar gives an unnamed result
  for (int side = 0; side < 2; ++side) {
    point s = scalar(named(integer(1, BOOLEAN), "b"));
    point a = reals({0.5, 2});
    a.data_pointer[0].attributes = HIDDEN;
    ASSERT_EQ(side ? call(op::MAXIMUM, a, s) : call(op::MAXIMUM, s, a), 0);
    EXPECT_EQ(describe(*top), "[2] 1 2") << side;
    EXPECT_EQ(top->data_pointer[0].kind, REAL) << side;
    EXPECT_EQ(top->data_pointer[0].form, NUMBER) << side;
    EXPECT_EQ(top->data_pointer[0].attributes, 0) << side;
  }
  ASSERT_EQ(call(op::MINIMUM, scalar(named(integer(3), "x")), scalar(integer(5))), 0);
  EXPECT_EQ(describe(*top), " 3");
  EXPECT_EQ(top->data_pointer[0].attributes & NAMED, 0);
  ASSERT_EQ(call(op::RESIDUE, scalar(named(integer(7), "x")), scalar(integer(5))), 0);
  EXPECT_EQ(describe(*top), " 2");
  EXPECT_EQ(top->data_pointer[0].attributes & NAMED, 0);
}

// ---- Refusals ----

// The element kinds of the tables, in their order, and an element of each. A subarray holds an
// empty vector, so that its nested call succeeds whatever it meets.
const int32_t kinds[] = {ASCII, UNICODE, INTEGER, REAL, COMPLEX, QUATERNION, OCTONION, SUBARRAY, FILEKIND};
const char* kindnames[] = {"ascii", "unicode", "integer", "real", "complex", "quaternion", "octonion", "subarray", "file"};
dataelement elementof(int32_t k) {
  switch (k) {
    case ASCII: return character('a');
    case UNICODE: return unicode();
    case INTEGER: return integer(2);
    case REAL: return real(2.5);
    case COMPLEX: return complexnumber(1, 1);
    case QUATERNION: return quaternion(0, 1, 0, 0);
    case OCTONION: return octonion({1});
    case SUBARRAY: return sub(integers({}));
    default: return filelike();
  }
}
// Two elements of the kind, the flags saying one kind (denying a subarray) or mixed.
point vectorof(int32_t k, bool mixed) {
  point p = array({elementof(k), elementof(k)});
  p.flags = ISVECTOR | (mixed ? COMPLEXED | kindflag(k) : kindflag(k) & ~STRUCTURED);
  return p;
}
point scalarof(int32_t k, bool mixed) {
  point p = scalar(elementof(k));
  if (!mixed) p.flags &= ~(STRUCTURED | ISSTRUCTURE);
  return p;
}

// One table: rows and columns in the order of `kinds`; r a rule, n a nested step, A 162,
// B 994, C 991, D 17.
struct table {
  const char* name;
  const char* rows[9];
};
int codeof(char c) {
  switch (c) {
    case 'r': return 0;
    case 'n': return 1;
    case 'A': return 162;
    case 'B': return 994;
    case 'C': return 991;
    default: return 17;
  }
}

// The paths: how a pair (row kind, column kind) of a table becomes two operands.
enum path { SAMEUNIFORM, BOTHMIXED, LEFTMIXED, RIGHTMIXED, SCALARUNIFORM, SCALARMIXED };
// Runs the pair on the path (the scalar on the given side) and checks the table's cell.
// With `transposed` the table's rows are R's kinds (examined first) and its columns L's.
void checkcell(Dyadic& d, uint16_t f, path p, const table& t, int row, int column, int side,
               bool transposed) {
  char cell = transposed ? t.rows[column][row] : t.rows[row][column];
  int32_t rk = kinds[row], ck = kinds[column];
  point l, r;
  switch (p) {
    // same shape: the table's rows are L, its columns R
    case SAMEUNIFORM: l = vectorof(rk, false), r = vectorof(ck, false); break;
    case BOTHMIXED: l = vectorof(rk, true), r = vectorof(ck, true); break;
    case LEFTMIXED: l = vectorof(rk, true), r = vectorof(ck, false); break;
    case RIGHTMIXED: l = vectorof(rk, false), r = vectorof(ck, true); break;
    // scalar extension: rows the scalar, columns the array
    default: {
      bool mixed = p == SCALARMIXED;
      point s = scalarof(rk, mixed), a = vectorof(ck, mixed);
      l = side ? a : s, r = side ? s : a;
    }
  }
  std::string where = std::string(t.name) + " " + kindnames[row] + " " + kindnames[column] +
                      (p >= SCALARUNIFORM ? side ? " scalar right" : " scalar left" : "");
  int code = codeof(cell);
  if (code > 1) return d.expectrefused(f, l, r, code, where);
  // A vector whose flags deny its subarrays would let go of its block without their boxes: the
  // test holds it too, flagged as it is made, and its last hold lets go of them.
  std::vector<point> kept;
  for (point* q : {&l, &r})
    if (q->rank == 1 && q->data_pointer[0].kind == SUBARRAY && !(q->flags & STRUCTURED)) {
      point k = *q;
      k.flags |= STRUCTURED;
      holdvalue(&k);
      kept.push_back(k);
    }
  ASSERT_EQ(d.call(f, l, r), 0) << where;
  point result = d.take();
  EXPECT_EQ((result.flags & STRUCTURED) != 0, code == 1) << where;
  dropvalue(&result);
  for (point& k : kept) dropvalue(&k);
}

// The tables transcribed with their rows as L (or the scalar, or the kind examined first) and
// their columns as R (or the array, or the kind examined second).
const table minimumsame = {"MINIMUM same shape, uniform (L rows, R columns)", {
    "rBAAAAAAA", "BBAAAAAAA", "ABrrrrAAA", "ABrrrrAAA", "ABrrrrAAA",
    "ABrrrrAAA", "ABBAAAAAA", "ABAAAAAAA", "ABAAAAAAA"}};
const table minimumscalar = {"MINIMUM scalar extension, uniform", {
    "rBAAAABCA", "ABAAAABCA", "ABrrrrBCA", "ABrrrrBCA", "ABrrrrBCA",
    "ABrrrrBCA", "ABBBBBBCA", "ABCCCCBCA", "ABAAAABCA"}};
// the kinds examined first (rows) and second (columns) of every mixed path
const table minimummixed = {"MINIMUM mixed", {
    "rBAAAAAnA", "BBBBBBBBB", "AArrrrBnA", "AArrrrBnA", "AArrrrBnA",
    "AArrrrBnA", "BBBBBBBBB", "nnnnnnnnA", "AAAAAAAAA"}};

const table maximumsame = {"MAXIMUM same shape, uniform", {
    "rBAAAAAAA", "BBAAAAAAA", "ABrrrAAAA", "ABrrrAAAA", "ABrrrAAAA",
    "ABBAAAAAA", "ABBAAAAAA", "ABAAAAAAA", "ABAAAAAAA"}};
const table maximumboth = {"MAXIMUM both mixed", {
    "rBAAAAAnA", "BBBBBBBBB", "AArrrBBnA", "AArrrBBnA", "AArrrBBnA",
    "BBBBBBBBB", "BBBBBBBBB", "nnnnnnnnA", "AAAAAAAAA"}};
const table maximumleft = {"MAXIMUM L mixed, R uniform", {
    "rBAAABBnA", "BBAAABBnA", "ABrrrBBnA", "ABrrrBBnA", "ABrrrBBnA",
    "ABBBBBBnA", "ABBBBBBnA", "nBnnnBBnA", "ABAAABBAA"}};
const table maximumright = {"MAXIMUM L uniform, R mixed", {
    "rBAAAAAnA", "BBBBBBBBB", "AArrrBBnA", "AArrrBBnA", "AArrrBBnA",
    "BBBBBBBBB", "BBBBBBBBB", "AAnnnnnnA", "AAAAAAAAA"}};
const table maximumscalar = {"MAXIMUM scalar extension, uniform", {
    "rBAAABBCA", "ABAAABBCA", "ABrrrBBCA", "ABrrrBBCA", "ABrrrBBCA",
    "ABBBBBBCA", "ABBBBBBCA", "ABCCCBBCA", "ABAAABBCA"}};
const table maximumscalarmixed = {"MAXIMUM scalar extension, mixed", {
    "rBAAAAAnA", "BBBBBBBBB", "AArrrBBnA", "AArrrBBnA", "AArrrBBnA",
    "BBBBBBBBB", "BBBBBBBBB", "nnnnnnnnA", "AAAAAAAAA"}};

const table residuesame = {"RESIDUE same shape, uniform", {
    "DDDDDDDDD", "DDDDDDDDD", "DDrrrAAAA", "DDrrrAAAA", "DDrrrAAAA",
    "DDBAAAAAA", "DDBAAAAAA", "DDAAAAAAA", "DDAAAAAAA"}};
const table residuescalar = {"RESIDUE scalar extension, uniform", {
    "DDDDDDDDD", "DDDDDDDDD", "DDrrrBBCA", "DDrrrBBCA", "DDrrrBBCA",
    "DDBBBBBCA", "DDBBBBBCA", "DDCCCBBCA", "DDAAABBCA"}};
const table residuemixed = {"RESIDUE mixed", {
    "DDDDDDDDD", "DDDDDDDDD", "DDrrrBBnA", "DDrrrBBnA", "DDrrrBBnA",
    "DDBBBBBBA", "DDBBBBBBA", "DDnnnnnnA", "DDAAAAAAA"}};

// The uniform same-shape tables are given with L as rows; the mixed tables by the kind each
// path examines first: the left one with both mixed or only R mixed, the right one with only L.
void checktable(Dyadic& d, uint16_t f, path p, const table& t) {
  for (int row = 0; row < 9; ++row)
    for (int column = 0; column < 9; ++column) {
      bool transposed = p == LEFTMIXED && &t != &maximumleft;
      for (int side = 0; side < (p >= SCALARUNIFORM ? 2 : 1); ++side)
        checkcell(d, f, p, t, row, column, side, transposed);
    }
}

TEST_F(MinMax, RefusalTablesCellByCell) {
  checktable(*this, op::MINIMUM, SAMEUNIFORM, minimumsame);
  checktable(*this, op::MINIMUM, SCALARUNIFORM, minimumscalar);
  for (path p : {BOTHMIXED, LEFTMIXED, RIGHTMIXED, SCALARMIXED}) checktable(*this, op::MINIMUM, p, minimummixed);
  checktable(*this, op::MAXIMUM, SAMEUNIFORM, maximumsame);
  checktable(*this, op::MAXIMUM, BOTHMIXED, maximumboth);
  checktable(*this, op::MAXIMUM, LEFTMIXED, maximumleft);
  checktable(*this, op::MAXIMUM, RIGHTMIXED, maximumright);
  checktable(*this, op::MAXIMUM, SCALARUNIFORM, maximumscalar);
  checktable(*this, op::MAXIMUM, SCALARMIXED, maximumscalarmixed);
  checktable(*this, op::RESIDUE, SAMEUNIFORM, residuesame);
  checktable(*this, op::RESIDUE, SCALARUNIFORM, residuescalar);
  for (path p : {BOTHMIXED, LEFTMIXED, RIGHTMIXED, SCALARMIXED}) checktable(*this, op::RESIDUE, p, residuemixed);
}

TEST_F(MinMax, TheFirstRefusedElementIsReportedAndTheOperandsStay) {
  // two refused elements: the first one's code, nothing written
  expectrefused(op::MINIMUM, array({integer(1), real(2.5), character('a'), octonion({1})}),
                integers({1, 2, 3, 4}), 162, "character before octonion");
  expectrefused(op::MINIMUM, array({integer(1), octonion({1}), character('a')}),
                integers({1, 2, 3}), 994, "octonion before character");
  expectrefused(op::MAXIMUM, array({integer(1), quaternion(0, 1, 0, 0)}), integers({2, 3}), 994,
                "a quaternion after a written element");
  expectrefused(op::RESIDUE, scalar(integer(2)), array({real(1), sub(integers({})), quaternion(1, 0, 0, 0)}),
                994, "a quaternion after a nested one");
  // inside a nested call
  expectrefused(op::MINIMUM, array({sub(array({integer(1), character('a')})), integer(1)}),
                scalar(integer(0)), 162, "nested character");
  expectrefused(op::MAXIMUM, array({sub(integers({1, 2})), integer(1)}),
                array({sub(integers({1, 2, 3})), integer(1)}), 17, "nested lengths");
  expectrefused(op::RESIDUE, array({sub(text("ab")), integer(1)}), scalar(integer(0)), 17,
                "nested characters");
  expectrefused(op::MAXIMUM, array({integer(1)}, {}, ISADDRESS), integers({1}), 17, "address");
  expectrefused(op::RESIDUE, text("ab"), integers({1, 2}), 17, "characters");
}

// ---- RESIDUE ----

// The floored residue in 128 bits, for the reference.
int64_t floored(int64_t l, int64_t r) {
  if (r == 0) return l;
  __int128 m = static_cast<__int128>(l) % r;
  if (r > 0) return static_cast<int64_t>(m);
  if (m != 0 && (m < 0) != (r < 0)) m += r;
  return static_cast<int64_t>(m);
}

TEST_F(MinMax, IntegerResidues) {
  const int64_t values[] = {0, 1, -1, 2, 3, -3, 7, -7, TWO53 + 1, -(TWO53 + 3),
                            (int64_t{1} << 62) + 1, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  std::vector<int64_t> ls, rs, want;
  for (int64_t l : values)
    for (int64_t r : values) {
      ls.push_back(l), rs.push_back(r);
      // a positive divisor truncates, as C does
      want.push_back(r > 0 ? static_cast<int64_t>(static_cast<__int128>(l) % r) : floored(l, r));
    }
  ASSERT_EQ(call(op::RESIDUE, integers(ls), integers(rs)), 0);
  point p = take();
  for (size_t k = 0; k < ls.size(); ++k) {
    ASSERT_EQ(p.data_pointer[k].kind, INTEGER) << ls[k] << " " << rs[k];
    EXPECT_EQ(p.data_pointer[k].integer, want[k]) << ls[k] << " residue " << rs[k];
  }
  EXPECT_EQ(p.flags & (KINDBITS | COMPLEXED), HASINTEGER);
  EXPECT_EQ(tally::running(), 1);
  dropvalue(&p);
  // Scalars: every pairing of signs, a zero divisor and a zero dividend, and the ends of the range.
  struct row {
    int64_t l, r, v;
  } rows[] = {{7, 3, 1}, {-7, 3, -1}, {7, -3, -2}, {-7, -3, -1}, {5, 0, 5}, {0, 5, 0},
              {(int64_t{1} << 62) + 1, -3, -1}, {INT64_MIN, -1, 0}};
  for (const row& w : rows) {
    ASSERT_EQ(call(op::RESIDUE, scalar(integer(w.l)), scalar(integer(w.r))), 0);
    EXPECT_EQ(describe(*top), " " + std::to_string(w.v)) << w.l << " " << w.r;
  }
}

TEST_F(MinMax, RealAndMixedResidues) {
  struct row {
    numbercase l, r, want;
  } rows[] = {
      {R(7.5), R(2), R(1.5)}, {R(-7.5), R(2), R(0.5)}, {R(7.5), R(-2), R(-0.5)},
      {R(-7), R(3), R(2)},   {R(2.5), R(0.0), R(2.5)}, {R(2.5), R(-0.0), R(2.5)},
      {R(3), R(inf), R(nan)}, {R(inf), R(2), R(nan)}, {R(3), R(nan), R(nan)},
      {R(nan), R(0.0), R(nan)},
      {I(5), R(0.0), I(5)},   {I(5), R(-0.0), I(5)}, {I(7), R(2), R(1)},
      {R(7.5), I(2), R(1.5)}, {R(7.5), I(0), R(7.5)},
  };
  for (const row& w : rows)
    for (int shape = 0; shape < 3; ++shape) {
      point l = shape == 1 ? scalar(make(w.l)) : array({make(w.l), make(w.l)});
      point r = shape == 2 ? scalar(make(w.r)) : array({make(w.r), make(w.r)});
      std::string where = shown(w.l) + " residue " + shown(w.r) + " shape " + std::to_string(shape);
      ASSERT_EQ(call(op::RESIDUE, l, r), 0) << where;
      EXPECT_EQ(kindvalue(top->data_pointer[1]), kindvalue(w.want)) << where;
      EXPECT_EQ(tally::running(), 1) << where;
    }
  // zero and non-zero real divisors of integers give both kinds
  ASSERT_EQ(call(op::RESIDUE, integers({5, 7}), reals({0, 2})), 0);
  EXPECT_EQ(describe(*top), "[2] 5 1");
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
}

TEST_F(MinMax, ComplexResidues) {
  struct row {
    numbercase l, r;
    double re, im, flops;
  } rows[] = {
      {C(3, 4), C(2, 0), 1, 0, 14},
      {C(5, 3), I(2), -1, 1, 18},
      {I(7), C(2, 1), -1, 1, 27},
      {C(-2, 7), C(3, -1), 2, -1, 31},
      {C(3.8, 0.5), C(1, 0), 3.8 - 4.0, 0.5, 20},
      {C(1, 2), C(3, 4), 1, 2, 20},
      {C(5, 0), C(2, 1), 0, 0, 20},
      {C(4, 2), C(2, 1), 0, 0, 20},
      {C(inf, 1), C(1, 1), nan, -inf, 31},
      {C(3, 0), C(0, 0), nan, 0, 17},
      {C(3, 4), C(0, 0), nan, nan, 21},
      // a divisor whose squared norm overflows: the quotient is scaled, not NaN
      {C(1e200, 1e200), C(1e200, 0), 0, 0, 14},
      {R(1e-200), C(1e-200, 1e-200), -1e-200, -0.0, 27},
  };
  for (const row& w : rows) {
    std::string where = shown(w.l) + " residue " + shown(w.r);
    ASSERT_EQ(call(op::RESIDUE, scalar(make(w.l)), scalar(make(w.r))), 0) << where;
    const dataelement& e = top->data_pointer[0];
    ASSERT_EQ(e.kind, COMPLEX) << where;
    EXPECT_EQ(shownumber(e.complex[0]), shownumber(w.re)) << where;
    EXPECT_EQ(shownumber(e.complex[1]), shownumber(w.im)) << where;
    EXPECT_EQ(tally::running(), 1 + w.flops) << where;
    EXPECT_EQ(top->flags & KINDBITS, HASCOMPLEX) << where;
  }
}

TEST_F(MinMax, NestedPairsKeepTheirRoles) {
  ASSERT_EQ(call(op::MAXIMUM, array({integer(1), sub(integers({2, 3}))}), integers({2, 1})), 0);
  EXPECT_EQ(describe(*top), "[2] 2 <[2] 2 3>");
  EXPECT_EQ(top->flags & (KINDBITS | STRUCTURED | COMPLEXED), HASINTEGER | STRUCTURED);
  ASSERT_EQ(call(op::MINIMUM, scalar(integer(2)), array({sub(integers({3, 1})), integer(5)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 2 1> 2");
  // the scalar on the right is F in the nested call too: equal keys keep it under MINIMUM
  ASSERT_EQ(call(op::MINIMUM, array({sub(integers({1, 2})), integer(0)}), scalar(complexnumber(1, 0))), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 1 (1,0)> 0");
  // RESIDUE keeps the left operand left
  ASSERT_EQ(call(op::RESIDUE, array({sub(integers({7, -7})), integer(7)}), scalar(integer(3))), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 1 -1> 1");
  ASSERT_EQ(call(op::RESIDUE, scalar(integer(7)), array({sub(integers({3, -3})), integer(4)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 1 -2> 3");
  // characters inside nested values, and an empty nested value
  ASSERT_EQ(call(op::MAXIMUM, scalar(character('m')), array({sub(text("az")), character('b')})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 'm' 'z'> 'm'");
  ASSERT_EQ(call(op::MINIMUM, array({sub(integers({})), integer(3)}), scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[2] <[0]> 2");
}

TEST_F(MinMax, CountsOfANestedCallAddUp) {
  // The nested calls' counts add into the call's: two complex keys per nested pair.
  ASSERT_EQ(call(op::MINIMUM, array({sub(array({complexnumber(3, 4), complexnumber(0, 1)})), complexnumber(1, 1)}),
                 scalar(integer(2))), 0);
  EXPECT_EQ(tally::running(), 1 + 7 + 7 + 7);
  EXPECT_EQ(interp.lastflops, 22);
}

// ---- With worker threads: results, kinds, forms and counts equal the serial ones ----

class ParallelMinMax : public ParallelDyadic {};

std::vector<dataelement> mixed(uint32_t n, bool quaternions) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) {
    switch (i % 6) {
      case 0: es.push_back(integer(static_cast<int64_t>(i % 7) - 3)); break;
      case 1: es.push_back(real(i % 5 - 2.5)); break;
      case 2: es.push_back(complexnumber(i % 3, -1.0)); break;
      case 3: es.push_back(sub(integers({i % 4, -2}))); break;
      case 4: es.push_back(quaternions ? quaternion(0, -1, i % 2, 0) : real(nan)); break;
      default: es.push_back(complexnumber(0, 0, POLAR, HIDDEN));
    }
  }
  return es;
}

TEST_P(ParallelMinMax, ResultsEqualTheSerialOnes) {
  uint32_t n = 1001 * GetParam() + 1;
  auto reals_ = [n](double k) {
    std::vector<double> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = (static_cast<double>(i % 11) - 5) * k;
    return reals(v);
  };
  auto ints = [n](int64_t k) {
    std::vector<int64_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = (static_cast<int64_t>(i % 13) - 6) * k;
    return integers(v);
  };
  auto chars = [n] {
    std::vector<dataelement> es;
    for (uint32_t i = 0; i < n; ++i) es.push_back(character(static_cast<char>('a' + i % 26)));
    return array(es);
  };
  struct walk {
    std::vector<uint16_t> functions;
    std::function<point()> l, r;
  } walks[] = {
      {{op::MINIMUM, op::MAXIMUM, op::RESIDUE}, [&] { return ints(3); }, [&] { return ints(-2); }},
      {{op::MINIMUM, op::MAXIMUM, op::RESIDUE}, [&] { return reals_(0.5); }, [] { return scalar(real(-1.5)); }},
      {{op::MINIMUM, op::MAXIMUM, op::RESIDUE}, [] { return scalar(complexnumber(1, 2)); }, [&] { return reals_(0.25); }},
      {{op::MINIMUM, op::MAXIMUM, op::RESIDUE}, [&] { return array(mixed(n, false)); }, [] { return scalar(integer(2)); }},
      {{op::MINIMUM, op::MAXIMUM, op::RESIDUE}, [] { return scalar(real(0.5)); }, [&] { return array(mixed(n, false)); }},
      {{op::MINIMUM, op::MAXIMUM, op::RESIDUE}, [&] { return array(mixed(n, false)); }, [&] { return reals_(0.3); }},
      {{op::MINIMUM, op::MAXIMUM, op::RESIDUE}, [&] { return ints(5); }, [&] { return array(mixed(n, false)); }},
      {{op::MINIMUM}, [&] { return array(mixed(n, true)); }, [&] { return array(mixed(n, true)); }},
      {{op::MINIMUM, op::MAXIMUM}, [&] { return chars(); }, [] { return scalar(character('m')); }},
  };
  for (size_t k = 0; k < std::size(walks); ++k)
    for (uint16_t f : walks[k].functions)
      expectparity(f, walks[k].l, walks[k].r, "function " + std::to_string(f) + " walk " + std::to_string(k));
}

TEST_P(ParallelMinMax, ARefusedPairInAWorkerSliceIsReportedOnce) {
  start();
  uint32_t n = 1001 * GetParam() + 1;
  std::vector<dataelement> es = mixed(n, false);
  es[n - 1] = sub(array({integer(1), character('a')}));  // refused inside the nested call
  expectslicerefusal(op::MAXIMUM, array(es), scalar(integer(0)), 162);
}

INSTANTIATE_TEST_SUITE_P(Slots, ParallelMinMax, ::testing::Values(2u, 4u, 8u));

}  // namespace
