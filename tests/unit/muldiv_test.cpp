// MULTIPLY and DIVIDE through the dyadic frame: every kind pair in every operand shape against
// an independent Cayley-Dickson product, the integer edges, characters, special values, extreme
// divisors, octonion storage, and results with worker threads equal to the serial ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <array>

#include "dyadiccall.h"

namespace {

using namespace structuretest;

constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
// Exactly 2^63, one past the largest integer. INT64_MAX has no double of its own and rounds up to
// this value, so the tables below use it for results near the top of the range.
constexpr double TWO63 = 9223372036854775808.0;

// ---- An independent model: every number an octonion of eight doubles ----

using octo = std::array<double, 8>;

// An element's components, widened to eight.
octo componentsof(const dataelement& e) {
  // All eight components are copied whatever the kind, so one octonion product can model every
  // pair of kinds; the comparisons then look at the first width(kind) of them.
  model m = modelof(e);
  octo o;
  for (int i = 0; i < 8; ++i) o[i] = m.c[i];
  return o;
}

// Quaternions as pairs of complex numbers and octonions as pairs of quaternions:
// (a, b)(c, d) = (ac - d*b, da + bc*), * the conjugate.
using quat = std::array<double, 4>;
quat qconj(quat a) { return {a[0], -a[1], -a[2], -a[3]}; }
// With x = (a, b) and y = (c, d), p1 is ac, p2 is d*b, p3 is da and p4 is bc*. For i times j, p3
// gives (0, 1) and the others vanish, so the result is (0,0,0,1), which is k.
quat qmul(quat x, quat y) {
  // The complex halves (x0 + x1 i) and (x2 + x3 i) of each quaternion.
  auto cm = [](double a, double b, double c, double d) {
    return std::array<double, 2>{a * c - b * d, a * d + b * c};
  };
  auto p1 = cm(x[0], x[1], y[0], y[1]), p2 = cm(y[2], -y[3], x[2], x[3]);
  auto p3 = cm(y[2], y[3], x[0], x[1]), p4 = cm(x[2], x[3], y[0], -y[1]);
  return {p1[0] - p2[0], p1[1] - p2[1], p3[0] + p4[0], p3[1] + p4[1]};
}
// The same doubling one level up. Quaternions do not commute, so the order inside each qmul call
// is part of the definition: e3 times e4 gives u = k and so e7, while e1 times e6 gives u = ji =
// -k and so -e7.
octo omul(const octo& x, const octo& y) {
  quat a{x[0], x[1], x[2], x[3]}, b{x[4], x[5], x[6], x[7]};
  quat c{y[0], y[1], y[2], y[3]}, d{y[4], y[5], y[6], y[7]};
  quat s = qmul(a, c), t = qmul(qconj(d), b), u = qmul(d, a), v = qmul(b, qconj(c));
  return {s[0] - t[0], s[1] - t[1], s[2] - t[2], s[3] - t[3],
          u[0] + v[0], u[1] + v[1], u[2] + v[2], u[3] + v[3]};
}
// The right quotient x times the inverse of y.
octo odiv(const octo& x, const octo& y) {
  // The inverse is the conjugate over the sum of squares, with no scaling, so this model needs
  // divisors whose squares fit a double. The extreme divisors further down have their expected
  // values written out instead.
  double n = 0;
  octo inverse = y;
  for (double v : y) n += v * v;
  for (int i = 0; i < 8; ++i) inverse[i] = (i ? -y[i] : y[i]) / n;
  return omul(x, inverse);
}

// The tolerance is relative above 1 and absolute below it: a wanted 100 allows 1e-11, a wanted
// 0.01 allows 1e-13. A wanted NaN is met by nothing but a NaN, which the subtraction could not
// show.
bool close(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  return std::fabs(got - want) <= 1e-13 * std::max(1.0, std::fabs(want));
}

// One operand of each number kind, with forms and attributes the rules must treat.
std::function<dataelement()> operands[] = {
    [] {
      // Each operand is a function so that a use gets an element of its own; the octonion keeps
      // its components behind a pointer, and sharing one element between calls would share that
      // block. The order of entries is the order of the kinds and the index into the flop tables.
      dataelement e = integer(3);
      e.attributes = RANDOMISED | RADIANS;
      return e;
    },
    [] {
      // A truth form on a real shows that a quotient turns it into NUMBER.
      dataelement e = real(0.5);
      e.form = LOGICAL;
      e.attributes = DEGREES;
      return e;
    },
    [] {
      dataelement e = complexnumber(1, 2, CARTESIAN);
      e.attributes = DEGREES | HIDDEN;
      return e;
    },
    [] { return quaternion(1, 2, 3, 4, POLAR); },
    [] {
      dataelement e = octonion({1, 2, 3, 4, 5, 6, 7, 8}, TIME);
      e.attributes = RADIANS | HIDDEN;
      return e;
    },
};
// Floating-point operations per pair: rows the left kind, columns the right kind.
constexpr double multiplyflops[5][5] = {{0, 1, 2, 4, 8},
                                        {1, 1, 2, 4, 8},
                                        {2, 2, 6, 12, 24},
                                        {4, 4, 12, 28, 56},
                                        {8, 8, 26, 59, 120}};
// The zero in the corner fits 3 / 3, which divides exactly and stays an integer. An inexact
// integer quotient such as 7 / 2 costs 1, as the edge cases below show.
constexpr double divideflops[5][5] = {{0, 1, 8, 18, 38},
                                      {1, 1, 8, 18, 38},
                                      {2, 2, 11, 26, 54},
                                      {4, 4, 20, 42, 86},
                                      {8, 8, 37, 74, 150}};

// The values also index the list of shape names in the test and bound its loop, so their order has
// to match both.
enum shape { TWOSCALARS, SCALARLEFT, SCALARRIGHT, SAMESHAPE };

// The form and attributes the result of l op r takes in the given shape.
void expectformandattributes(const dataelement& got, const dataelement& l,
                             const dataelement& r, bool divide, shape s, const std::string& where) {
  // The result takes the higher of the two kinds, which relies on the kinds being numbered from
  // INTEGER up to OCTONION.
  int32_t kind = std::max(l.kind, r.kind);
  // Kept from L in the same shape, from the array's element under scalar extension.
  const dataelement& keep = s == SCALARLEFT ? r : l;
  // These defaults stand for octonion results, for a quaternion beside a lower kind, and for
  // quotients of integers and reals unless the form is a truth form. The branches below replace
  // them for the other pairs.
  uint16_t form = keep.form, attributes = keep.attributes;
  if (kind == COMPLEX) {
    // The complex operand decides, on whichever side it stands and whether it is the scalar or the
    // array; with two of them it is the left. HIDDEN is lost when both are complex but survives
    // beside an integer or a real.
    const dataelement& c = l.kind == COMPLEX ? l : r;
    form = c.form;
    attributes = c.attributes;
    if (l.kind == COMPLEX && r.kind == COMPLEX) attributes &= ~HIDDEN;
  } else if (kind == QUATERNION && l.kind == r.kind) {
    form = NUMBER, attributes = 0;
  } else if (!divide && kind <= REAL) {
    // Products of integers and reals: NUMBER, the extended scalar's attributes less RADIANS.
    const dataelement& source = s == SCALARLEFT ? l : s == SAMESHAPE ? l : r;
    // Under scalar extension this is the opposite choice from keep: the scalar supplies the
    // attributes, not the array's element. Two scalars take those of the right one.
    form = NUMBER;
    attributes = source.attributes & 0x3EFF;
  }
  // A quotient is a number: it never keeps a truth form.
  if (divide && kind <= REAL && (form == BOOLEAN || form == LOGICAL || form == BINARY)) form = NUMBER;
  EXPECT_EQ(got.form, form) << where;
  // The call gets operands marked NAMED, while l and r here were built without the mark, so a
  // result that carried it over fails.
  EXPECT_EQ(got.attributes, attributes & ~NAMED) << where;
}

// Two operations, 25 kind pairs and four shapes make 200 calls. The elements of an array operand
// differ in nothing but NAMED, so one expected element serves for the whole result.
TEST_F(Dyadic, MultiplyAndDivideEveryKindPairInEveryShape) {
  const char* shapes[] = {"two scalars", "scalar left", "scalar right", "same shape"};
  for (bool divide : {false, true}) {
    uint16_t opcode = divide ? op::DIVIDE : op::MULTIPLY;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        for (int sh = TWOSCALARS; sh <= SAMESHAPE; ++sh) {
          shape s = static_cast<shape>(sh);
          std::string where = std::string(divide ? "DIVIDE " : "MULTIPLY ") + std::to_string(i) +
                              "," + std::to_string(j) + " " + shapes[s];
          auto named = [](dataelement e) {
            if (e.kind != QUATERNION && e.kind != OCTONION) e.attributes |= NAMED;
            return e;
          };
          bool lscalar = s == TWOSCALARS || s == SCALARLEFT;
          bool rscalar = s == TWOSCALARS || s == SCALARRIGHT;
          // NAMED sits on the second element at the left and on the first at the right, so in the
          // same shape, for kinds up to complex, each pair has one marked operand and the mark is
          // tried from both sides.
          point l = lscalar ? scalar(named(operands[i]())) : array({operands[i](), named(operands[i]())});
          point r = rscalar ? scalar(named(operands[j]())) : array({named(operands[j]()), operands[j]()});
          uint32_t n = s == TWOSCALARS ? 1 : 2;
          ASSERT_EQ(call(opcode, l, r), 0) << where;
          point result = take();
          ASSERT_EQ(result.elements, n) << where;
          // Built afresh because l and r have gone to the call, which may write its result into an
          // operand's block.
          dataelement le = operands[i](), re = operands[j]();
          octo a = componentsof(le), b = componentsof(re), want = divide ? odiv(a, b) : omul(a, b);
          int32_t kind = std::max(le.kind, re.kind);
          for (uint32_t k = 0; k < n; ++k) {
            const dataelement& got = result.data_pointer[k];
            std::string at = where + " #" + std::to_string(k);
            ASSERT_EQ(got.kind, kind) << at;
            octo g = componentsof(got);
            for (int c = 0; c < width(kind); ++c) EXPECT_TRUE(close(g[c], want[c])) << at << " " << c;
            expectformandattributes(got, le, re, divide, s, at);
          }
          // One operation for the call itself plus the table's count for each element: two
          // octonion arrays of two multiply in 1 + 120 * 2 = 241.
          EXPECT_EQ(tally::running(),
                    1 + (divide ? divideflops : multiplyflops)[i][j] * n) << where;
          // Equality under the whole mask catches a bit left over from an operand's kind as well
          // as a missing one.
          EXPECT_EQ(result.flags & (KINDBITS | COMPLEXED | STRUCTURED), kindflag(kind)) << where;
          dropvalue(&result);
          // These two never became part of a point, so dropvalue does not reach them and an
          // octonion's block has to be released by hand.
          for (dataelement* e : {&le, &re})
            if (e->kind == OCTONION) release(e->octonion);
        }
  }
}

// One scalar pair: the result's kind and value, or the error code.
struct scalarcase {
  uint16_t opcode;
  dataelement l, r;
  int32_t kind;
  // A double even when the result is an integer, which is converted before the comparison: 2^53 +
  // 1 is therefore written as 2^53.
  double value;
  // Leaves out the 1 for the call, which expectcases adds. In the table below integer results cost
  // 0 and real ones 1.
  double flops;
};

// Returns void because the ASSERT macros require it. A failed one skips the remaining cases but
// returns to the calling test, which carries on.
void expectcases(Dyadic& d, const std::vector<scalarcase>& cases) {
  for (const scalarcase& c : cases) {
    std::string where = std::string(c.opcode == op::DIVIDE ? "DIVIDE " : "MULTIPLY ") +
                        element(c.l) + " " + element(c.r);
    tally::begin(false);
    ASSERT_EQ(d.call(c.opcode, scalar(c.l), scalar(c.r)), 0) << where;
    point p = d.take();
    const dataelement& e = p.data_pointer[0];
    EXPECT_EQ(e.kind, c.kind) << where;
    EXPECT_EQ(p.flags & KINDBITS, kindflag(c.kind)) << where;
    // The member is chosen by the kind the result has, not the one expected, so a wrong kind does
    // not also read the wrong member.
    double got = e.kind == INTEGER ? static_cast<double>(e.integer) : e.real;
    // NaN is unequal to itself and needs its own test. The sign is compared apart because == takes
    // -0.0 and +0.0 as equal, and a product such as -0.0 times 5 has to come out as +0.0.
    if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(got)) << where;
    else EXPECT_TRUE(got == c.value && std::signbit(got) == std::signbit(c.value)) << where << ": " << got;
    EXPECT_EQ(interp.lastflops, 1 + c.flops) << where;
    dropvalue(&p);
  }
}

TEST_F(Dyadic, IntegerAndRealEdges) {
  // These sit at the edge of the integers: P62 * 2 is 2^63 and overflows into a real, while -P62 *
  // 2 is MIN and still fits. In the same way MIN / -1 has to become a real.
  const int64_t MAX = INT64_MAX, MIN = INT64_MIN, P62 = int64_t{1} << 62;
  // Its square is 9223372030926249001, which the conversion to double rounds to the
  // 9223372030926248960 in the table.
  const int64_t ROOT = 3037000499;  // the largest n with n * n below 2^63
  const uint16_t M = op::MULTIPLY, D = op::DIVIDE;
  // A zero factor gives +0 whatever stands beside it, infinity and NaN included, where IEEE
  // multiplication would give NaN. Division by zero does follow IEEE, with infinities and NaN, but
  // NaN over NaN is 1. Exact integer quotients must not pass through doubles: (2^53 + 1) / 3 would
  // start from 2^53 and miss 3002399751580331.
  expectcases(*this, {
      {M, integer(6), integer(7), INTEGER, 42, 0},
      {M, integer(P62), integer(4), REAL, 2 * TWO63, 1},
      // Exactly 2^63 is one past the integers: a real.
      {M, integer(P62), integer(2), REAL, TWO63, 1},
      {M, integer(int64_t{1} << 32), integer(int64_t{1} << 31), REAL, TWO63, 1},
      {M, integer(-P62), integer(2), INTEGER, -TWO63, 0},
      {M, integer(MAX), integer(-1), INTEGER, -TWO63, 0},
      {M, integer((int64_t{1} << 53) + 1), integer(1), INTEGER, 9007199254740992.0, 0},
      {M, integer(ROOT), integer(ROOT), INTEGER, 9223372030926248960.0, 0},
      {M, integer(ROOT + 1), integer(ROOT + 1), REAL, 9223372037000250000.0, 1},
      {M, integer(0), real(INF), REAL, +0.0, 1},
      {M, real(INF), real(0.0), REAL, +0.0, 1},
      {M, real(NaN), integer(0), REAL, +0.0, 1},
      {M, real(-0.0), integer(5), REAL, +0.0, 1},
      {M, real(-3.0), integer(0), REAL, +0.0, 1},
      {M, real(NaN), real(2.0), REAL, NaN, 1},
      {M, real(INF), integer(-2), REAL, -INF, 1},
      {D, integer(6), integer(3), INTEGER, 2, 0},
      {D, integer(7), integer(2), REAL, 3.5, 1},
      {D, integer(-6), integer(3), INTEGER, -2, 0},
      {D, integer(6), integer(-3), INTEGER, -2, 0},
      {D, integer(0), integer(-5), INTEGER, 0, 0},
      {D, integer(1), integer(0), REAL, INF, 1},
      {D, integer(-1), integer(0), REAL, -INF, 1},
      {D, integer(0), integer(0), REAL, NaN, 1},
      // A divisor that divides the dividend gives the exact quotient.
      {D, integer((int64_t{1} << 53) + 1), integer(1), INTEGER, 9007199254740992.0, 0},
      {D, integer((int64_t{1} << 53) + 1), integer(3), INTEGER, 3002399751580331.0, 0},
      {D, integer(MIN), integer(1), INTEGER, -TWO63, 0},
      {D, integer(MIN), integer(-1), REAL, TWO63, 1},
      {D, integer(MAX), integer(1), INTEGER, TWO63, 0},
      {D, integer(MAX), integer(-1), INTEGER, -TWO63, 0},
      {D, real(4.0), integer(2), REAL, 2.0, 1},
      {D, integer(4), real(2.0), REAL, 2.0, 1},
      {D, real(NaN), real(NaN), REAL, 1.0, 1},
      {D, real(NaN), real(2.0), REAL, NaN, 1},
      {D, real(2.0), real(NaN), REAL, NaN, 1},
      {D, real(INF), real(-INF), REAL, NaN, 1},
      {D, real(1.0), real(-0.0), REAL, -INF, 1},
  });
  // NaN over NaN in every shape.
  ASSERT_EQ(call(op::DIVIDE, reals({NaN, NaN}), scalar(real(NaN))), 0);
  // describe writes the real 1 as a plain 1, so the text does not show the kind; the table above
  // checks that it is REAL.
  EXPECT_EQ(describe(*top), "[2] 1 1");
  ASSERT_EQ(call(op::DIVIDE, scalar(real(NaN)), reals({NaN, 2})), 0);
  EXPECT_EQ(describe(*top), "[2] 1 nan");
  // The left operand stays the dividend on either side.
  ASSERT_EQ(call(op::DIVIDE, scalar(integer(12)), integers({1, 2, 3})), 0);
  // Swapped operands would start with 1 / 12 instead of 12 / 1.
  EXPECT_EQ(describe(*top), "[3] 12 6 4");
  ASSERT_EQ(call(op::DIVIDE, integers({12, 6, 4}), scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[3] 6 3 2");
  // Products crossing 2^63 mix integers and reals.
  ASSERT_EQ(call(op::MULTIPLY, integers({1, P62}), scalar(integer(4))), 0);
  // The kind is settled for each element: 1 * 4 stays an integer while 2^62 * 4 = 2^64 becomes a
  // real. COMPLEXED is expected with the mixture.
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
}

// A 1 keeps the character and a 0 turns it into a blank, on either side and under scalar
// extension. The result is still all characters, so its flags name no integers.
TEST_F(Dyadic, CharactersTimesBooleans) {
  ASSERT_EQ(call(op::MULTIPLY, text("abc"), integers({1, 0, 1})), 0);
  EXPECT_EQ(describe(*top), "[3] 'a' ' ' 'c'");
  EXPECT_EQ(top->flags & KINDBITS, HASASCII);
  ASSERT_EQ(call(op::MULTIPLY, integers({1, 0, 1}), text("abc")), 0);
  EXPECT_EQ(describe(*top), "[3] 'a' ' ' 'c'");
  ASSERT_EQ(call(op::MULTIPLY, scalar(character('x')), integers({0, 1})), 0);
  EXPECT_EQ(describe(*top), "[2] ' ' 'x'");
  ASSERT_EQ(call(op::MULTIPLY, scalar(integer(1)), text("ok")), 0);
  EXPECT_EQ(describe(*top), "[2] 'o' 'k'");
  struct row {
    uint16_t opcode;
    std::function<point()> l, r;
    // 149 is for an integer other than 0 or 1 beside characters, 162 for a kind that cannot
    // multiply them at all. The boolean has to be an integer: a real 1.0 is refused as well.
    int code;
  } rows[] = {
      {op::MULTIPLY, [] { return text("abc"); }, [] { return integers({1, 2, 1}); }, 149},
      {op::MULTIPLY, [] { return scalar(integer(-1)); }, [] { return text("ab"); }, 149},
      {op::MULTIPLY, [] { return text("ab"); }, [] { return scalar(real(1.0)); }, 162},
      {op::MULTIPLY, [] { return text("ab"); }, [] { return text("cd"); }, 162},
      {op::MULTIPLY, [] { return scalar(complexnumber(1, 1)); }, [] { return text("ab"); }, 162},
      {op::DIVIDE, [] { return text("ab"); }, [] { return scalar(integer(1)); }, 17},
  };
  for (const row& w : rows) {
    point l = w.l(), r = w.r();
    // Taken before the call, so that the operands can be compared with what a failed call leaves
    // on the stack: the left one below, the right one on top.
    std::string dl = describe(l), dr = describe(r);
    EXPECT_EQ(call(w.opcode, l, r), w.code) << dl << " " << dr;
    EXPECT_EQ(describe(top[-1]), dl);
    EXPECT_EQ(describe(top[0]), dr);
    // A failed call leaves both operands to the test. Each is dropped and its slot cleared, so no
    // pointer to a dropped block stays on the stack for the next row.
    dropvalue(top);
    *top-- = point{};
    dropvalue(top);
    *top = point{};
    // Keeps top from sinking below stack[1].
    if (top > &stack[1]) --top;
  }
}

// Complex values of form POLAR hold cartesian components: they multiply and divide as such, and
// the form only names the result's.
TEST_F(Dyadic, PolarComplexComputesOnItsComponents) {
  // (2 + 0.5i) * i = -0.5 + 2i. Reading 2 and 0.5 as a modulus and an angle would give other
  // numbers, and converting between the two would raise the count above the 6 of an ordinary
  // complex product.
  ASSERT_EQ(call(op::MULTIPLY, scalar(complexnumber(2, 0.5, POLAR)), scalar(complexnumber(0, 1))), 0);
  EXPECT_EQ(describe(*top), " (-0.5,2)");
  EXPECT_EQ(top->data_pointer[0].form, POLAR);
  EXPECT_EQ(tally::running(), 1 + 6);
  ASSERT_EQ(call(op::MULTIPLY, scalar(integer(-3)), scalar(complexnumber(2, 0.5, POLAR))), 0);
  EXPECT_EQ(describe(*top), " (-6,-1.5)");
  EXPECT_EQ(tally::running(), 1 + 2);
  // 1 / (3 + 4i) = (3 - 4i) / 25.
  ASSERT_EQ(call(op::DIVIDE, scalar(integer(1)), scalar(complexnumber(3, 4, POLAR))), 0);
  EXPECT_EQ(describe(*top), " (0.12,-0.16)");
  EXPECT_EQ(top->data_pointer[0].form, POLAR);
  EXPECT_EQ(tally::running(), 1 + 8);
}

TEST_F(Dyadic, HypercomplexOrderAndGrouping) {
  auto e = [](int k) {
    std::vector<double> c(8, 0);
    c[k] = 1;
    return octonion(c);
  };
  // (e1 e2) e4 = e7, e1 (e2 e4) = -e7.
  ASSERT_EQ(call(op::MULTIPLY, scalar(e(1)), scalar(e(2))), 0);
  *++top = scalar(e(4));
  // The first take gives e4, pushed last, and the second gives the product e1 e2 beneath it.
  point right = take();  // taken apart: the order a call's arguments are evaluated in is open
  ASSERT_EQ(call(op::MULTIPLY, take(), right), 0);
  EXPECT_EQ(describe(*top), " (0,0,0,0,0,0,0,1)");
  ASSERT_EQ(call(op::MULTIPLY, scalar(e(2)), scalar(e(4))), 0);
  point p = take();
  ASSERT_EQ(call(op::MULTIPLY, scalar(e(1)), p), 0);
  EXPECT_EQ(describe(*top), " (0,0,0,0,0,0,0,-1)");
  ASSERT_EQ(call(op::MULTIPLY, scalar(e(1)), scalar(e(1))), 0);
  EXPECT_EQ(describe(*top), " (-1,0,0,0,0,0,0,0)");
  EXPECT_EQ(top->data_pointer[0].kind, OCTONION);
  // The inverse of e2 is -e2, so the quotient is -(e1 e2) = -e3. Multiplying by the inverse on the
  // left would give +e3.
  ASSERT_EQ(call(op::DIVIDE, scalar(e(1)), scalar(e(2))), 0);
  EXPECT_EQ(describe(*top), " (0,0,0,-1,0,0,0,0)");
  // A quaternion scalar multiplies on its own side.
  ASSERT_EQ(call(op::MULTIPLY, scalar(quaternion(0, 1, 0, 0)),
                 array({quaternion(0, 0, 1, 0), quaternion(0, 0, 0, 1)})), 0);
  // i j = k and i k = -j. With the scalar on the right, below, both signs turn.
  EXPECT_EQ(describe(*top), "[2] (0,0,0,1) (0,0,-1,0)");
  ASSERT_EQ(call(op::MULTIPLY, array({quaternion(0, 0, 1, 0), quaternion(0, 0, 0, 1)}),
                 scalar(quaternion(0, 1, 0, 0))), 0);
  EXPECT_EQ(describe(*top), "[2] (0,0,0,-1) (0,0,1,0)");
  ASSERT_EQ(call(op::DIVIDE, scalar(quaternion(1, 2, 3, 4)), scalar(quaternion(4, 3, 2, 1))), 0);
  const double* q = top->data_pointer[0].quaternion;
  EXPECT_DOUBLE_EQ(q[0], 2.0 / 3);
  EXPECT_DOUBLE_EQ(q[1], 1.0 / 3);
  // This component is (-2 + 2 + 12 - 12) / 30, a zero reached by cancellation, so it needs an
  // absolute tolerance; a comparison in units of the last place would allow almost nothing around
  // zero.
  EXPECT_NEAR(q[2], 0, 1e-16);
  EXPECT_DOUBLE_EQ(q[3], 2.0 / 3);
}

// (L / R) * R gives L back to rounding, for random quaternions and octonions.
TEST_F(Dyadic, QuotientTimesDivisorIsTheDividend) {
  // The fixed seed repeats the same operands from run to run.
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int kind : {QUATERNION, OCTONION})
    for (int t = 0; t < 50; ++t) {
      std::vector<double> a(8), b(8);
      // Eight numbers are drawn for quaternions too, though make uses the first four.
      for (int k = 0; k < 8; ++k) a[k] = u(g), b[k] = u(g);
      auto make = [&](const std::vector<double>& c) {
        return kind == OCTONION ? octonion(c) : quaternion(c[0], c[1], c[2], c[3]);
      };
      ASSERT_EQ(call(op::DIVIDE, scalar(make(a)), scalar(make(b))), 0);
      point q = take();
      // The divisor has to come back on the right, since the quotient is L times the inverse of R.
      // Octonions do not associate in general, but two of them and their inverses do, so the
      // product still collapses to L.
      ASSERT_EQ(call(op::MULTIPLY, q, scalar(make(b))), 0);
      point p = take();
      octo got = componentsof(p.data_pointer[0]);
      for (int k = 0; k < width(kind); ++k) EXPECT_NEAR(got[k], a[k], 1e-13) << t << " " << k;
      dropvalue(&p);
    }
}

// The square of 1e200 overflows and that of 1e-200 underflows to zero, so dividing by a plain sum
// of squares would lose these quotients. For example (1 + i) / (1e-200 + 1e-200i) is 1e200 with a
// zero imaginary part.
TEST_F(Dyadic, ExtremeDivisorsAreScaled) {
  struct row {
    std::function<dataelement()> l, r;
    std::vector<double> want;
    // The count can depend on the values: a complex or quaternion divisor with nothing but a real
    // part costs 5 or 31 here against 11 or 42 in the table, while the octonion one still costs
    // 150.
    double flops;
  } rows[] = {
      {[] { return complexnumber(1, 1); }, [] { return complexnumber(1e200, 0); }, {1 / 1e200, 1 / 1e200}, 5},
      {[] { return complexnumber(1, 1); }, [] { return complexnumber(1e-200, 1e-200); }, {1e200, 0}, 11},
      {[] { return integer(1); }, [] { return complexnumber(1e200, 1e200); }, {0.5e-200, -0.5e-200}, 8},
      {[] { return quaternion(1, 1, 1, 1); }, [] { return quaternion(1e200, 0, 0, 0); },
       {1 / 1e200, 1 / 1e200, 1 / 1e200, 1 / 1e200}, 31},
      {[] { return octonion({1}); }, [] { return octonion({1e200}); }, {1 / 1e200, 0, 0, 0, 0, 0, 0, 0}, 150},
      {[] { return integer(1); }, [] { return octonion({0, 0, 0, 1e-170}); }, {0, -0.0, -0.0, -1e170, -0.0, -0.0, -0.0, -0.0}, 38},
      // A zero divisor keeps what IEEE arithmetic gives.
      {[] { return complexnumber(1, 1); }, [] { return complexnumber(0, 0); }, {NaN, NaN}, 5},
      {[] { return quaternion(1, -1, 0, 0); }, [] { return integer(0); }, {INF, -INF, NaN, NaN}, 4},
  };
  for (const row& w : rows) {
    tally::begin(false);
    ASSERT_EQ(call(op::DIVIDE, scalar(w.l()), scalar(w.r())), 0);
    point p = take();
    octo got = componentsof(p.data_pointer[0]);
    for (size_t k = 0; k < w.want.size(); ++k) {
      // Compared exactly, without close, and with the sign of zero: an integer over an octonion
      // negates the divisor's zero components to -0.0, while the first stays +0.
      if (std::isnan(w.want[k])) EXPECT_TRUE(std::isnan(got[k])) << describe(p);
      else EXPECT_TRUE(got[k] == w.want[k] && std::signbit(got[k]) == std::signbit(w.want[k])) << describe(p);
    }
    EXPECT_EQ(tally::running(), 1 + w.flops) << describe(p);
    dropvalue(&p);
  }
}

// A quaternion array divided by itself in the block both operands share is exactly 1.
TEST_F(Dyadic, SelfDivisionInASharedBlock) {
  point v = array({quaternion(1, 2, 3, 4), quaternion(-0.5, 7, 1e-3, 2)});
  point w = v;
  // w is a plain copy of the same pointer. The extra hold gives the call one holder to use up for
  // each operand.
  holdvalue(&w);
  dataelement* block = v.data_pointer;
  ASSERT_EQ(call(op::DIVIDE, v, w), 0);
  // Operands and result share one block here, so a component stored before both elements were
  // fully read would spoil the ones after it. The count of 1 shows that the second hold was given
  // up.
  EXPECT_EQ(top->data_pointer, block);
  EXPECT_EQ(blockcount(block), 1);
  EXPECT_EQ(describe(*top), "[2] (1,0,0,0) (1,0,0,0)");
}

// Where octonion results live: their own block when it has one holder, else a new one; the
// same operands as a variable and as a temporary give the same elements.
TEST_F(Dyadic, OctonionStorage) {
  point v = array({octonion({1, 2}), octonion({3, 4})});
  // Remembered before the call, so that the result can be checked to use the very same octonion
  // block.
  double* first = v.data_pointer[0].octonion;
  ASSERT_EQ(call(op::MULTIPLY, v, scalar(integer(2))), 0);
  EXPECT_EQ(top->data_pointer[0].octonion, first);
  EXPECT_EQ(blockcount(first), 1);
  EXPECT_EQ(describe(*top), "[2] (2,4,0,0,0,0,0,0) (6,8,0,0,0,0,0,0)");
  // A block held twice is not written: the element gets a new one, the other holder keeps it.
  point held = v = take();
  // held and v are copies of one value; this hold is what makes them two holders. The call uses up
  // one and the dropvalue below the other.
  holdvalue(&held);
  ASSERT_EQ(call(op::DIVIDE, v, scalar(integer(2))), 0);
  EXPECT_NE(top->data_pointer[0].octonion, first);
  EXPECT_EQ(describe(held), "[2] (2,4,0,0,0,0,0,0) (6,8,0,0,0,0,0,0)");
  EXPECT_EQ(describe(*top), "[2] (1,2,0,0,0,0,0,0) (3,4,0,0,0,0,0,0)");
  dropvalue(&held);
  // Integers in their own block become octonions in new blocks, keeping form and attributes.
  dataelement boolean = integer(1);
  // The form survives even though the product is an octonion, and RANDOMISED with it; NAMED and
  // the name do not.
  boolean.form = BOOLEAN;
  boolean.attributes = RANDOMISED | NAMED;
  ASSERT_EQ(call(op::MULTIPLY, array({boolean, integer(2)}), scalar(octonion({0, 1}))), 0);
  EXPECT_EQ(describe(*top), "[2] (0,1,0,0,0,0,0,0) (0,2,0,0,0,0,0,0)");
  EXPECT_EQ(top->data_pointer[0].form, BOOLEAN);
  EXPECT_EQ(top->data_pointer[0].attributes, RANDOMISED);
  EXPECT_EQ(top->data_pointer[0].name, nullptr);
  EXPECT_EQ(blockcount(top->data_pointer[1].octonion), 1);
  // A variable (its block held by the binding too) and a temporary give equal results.
  for (uint16_t opcode : {op::MULTIPLY, op::DIVIDE}) {
    std::string results[2];
    for (int held2 : {0, 1}) {
      // Three kinds side by side: the octonion brings a block that could be reused, while the
      // boolean and the quaternion need new ones. The boolean still has its form and attributes
      // from above.
      point l = array({boolean, octonion({1, 1}), quaternion(1, 2, 3, 4, POLAR)});
      point keep = l;
      if (held2) holdvalue(&keep);
      ASSERT_EQ(call(opcode, l, scalar(octonion({0, 0, 2}))), 0);
      point r = take();
      // Compared as text of value, form and attributes, since the blocks may lie at different
      // addresses in the two runs.
      for (uint32_t k = 0; k < r.elements; ++k)
        results[held2] += element(r.data_pointer[k]) + " " + std::to_string(r.data_pointer[k].form) +
                          " " + std::to_string(r.data_pointer[k].attributes) + ";";
      dropvalue(&r);
      if (held2) dropvalue(&keep);
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

TEST_F(Dyadic, NestedItemsKeepTheirSides) {
  ASSERT_EQ(call(op::DIVIDE, array({sub(integers({1, 2})), integer(3)}), scalar(integer(2))), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0.5 1> 1.5");
  EXPECT_EQ(top->flags & STRUCTURED, STRUCTURED);
  // The scalar reaches into the nested item and stays the dividend there: 2 / 1 and 2 / 2 inside,
  // 2 / 3 beside it.
  ASSERT_EQ(call(op::DIVIDE, scalar(integer(2)), array({sub(integers({1, 2})), integer(3)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 2 1> 0.66666666666666663");
  ASSERT_EQ(call(op::MULTIPLY, scalar(quaternion(0, 1, 0, 0)),
                 array({sub(array({quaternion(0, 0, 1, 0)})), integer(2)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[1] (0,0,0,1)> (0,2,0,0)");
  // The outer lengths agree, but the nested ones are 2 and 3, and that alone makes the call fail
  // with 17.
  ASSERT_EQ(call(op::MULTIPLY, array({sub(integers({1, 2})), integer(1)}),
                 array({sub(integers({1, 2, 3})), integer(1)})), 17);
}

// With worker threads every product and quotient, its kinds, forms, attributes and flop total
// are the serial ones.
class ParallelProducts : public ParallelDyadic {};

// The kind repeats every 6 elements while the numbers follow cycles of 7 and 5, so an element
// computed from the wrong position is likely to show in the text.
point mixedhypercomplex(uint32_t n) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) {
    double x = i % 7 + 0.25;
    switch (i % 6) {
      case 0: es.push_back(integer(i % 5 - 2)); break;
      case 1: es.push_back(real(x)); break;
      case 2: es.push_back(complexnumber(x, 1, i % 4 ? NUMBER : POLAR)); break;
      case 3: es.push_back(quaternion(1, x, 0, i % 2 ? 0 : 2)); break;
      case 4: es.push_back(sub(integers({i, 1}))); break;
      default: es.push_back(octonion({1, 2, x, 4, 0, 6, 7, 1})); break;
    }
    es.back().attributes = i % 3 ? DEGREES : HIDDEN;
  }
  return array(es);
}

TEST_P(ParallelProducts, ResultsEqualTheSerialOnes) {
  // One more than a multiple of the parameter, so the elements cannot be split evenly: 2003 for 2
  // and 4005 for 4.
  uint32_t n = 1001 * GetParam() + 1;
  std::function<point()> lefts[] = {
      [n] { return mixedhypercomplex(n); },
      [] { return scalar(quaternion(0.5, -1, 2, 1)); },
      [n] { return mixedhypercomplex(n); },
  };
  std::function<point()> rights[] = {
      [] { return scalar(octonion({1, 0, 0.5, 0, 0, 0, 0, 2})); },
      [n] { return mixedhypercomplex(n); },
      [n] {
        point p = mixedhypercomplex(n);
        for (uint32_t i = 0; i < n; i += 2) {
          // The old element may hold a nested value or another block, which has to be given up
          // before the slot is overwritten. The even positions include the nested items, so those
          // on the left meet an integer, and some of the new divisors are zero.
          dereferencedataelems(&p.data_pointer[i], 1);
          p.data_pointer[i] = integer(i % 3);
        }
        return p;
      },
  };
  for (uint16_t opcode : {op::MULTIPLY, op::DIVIDE})
    for (int k = 0; k < 3; ++k) {
      // The serial run comes before start, and the count is cleared first so that it covers this
      // call alone.
      interp.from_coprocessor[0].flops = 0;
      ASSERT_EQ(call(opcode, lefts[k](), rights[k]()), 0);
      point serial = take();
      double serialflops = totalflops();
      start();
      for (uint32_t i = 0; i < interp.processors; ++i) interp.from_coprocessor[i].flops = 0;
      ASSERT_EQ(call(opcode, lefts[k](), rights[k]()), 0);
      // The elements and the flop counts are final only once the workers are done, so nothing is
      // read before this.
      wait_for_coprocessors();
      point parallel = take();
      EXPECT_EQ(parallel.flags, serial.flags) << k;
      EXPECT_EQ(describe(parallel), describe(serial)) << k;
      for (uint32_t j = 0; j < serial.elements; ++j) {
        // Form and attributes are compared element by element, and ASSERT stops at the first
        // difference instead of reporting thousands.
        ASSERT_EQ(parallel.data_pointer[j].form, serial.data_pointer[j].form) << j;
        ASSERT_EQ(parallel.data_pointer[j].attributes, serial.data_pointer[j].attributes) << j;
      }
      EXPECT_EQ(totalflops(), serialflops) << k;
      dropvalue(&parallel);
      dropvalue(&serial);
      // Undoes start, so that the next pass has a serial run to compare with.
      stopcoprocessors();
      releasecoprocessors();
      interp.MIN_PARALLEL = savedmin;
    }
}

// Characters beside booleans may fail on a value: they are multiplied serially, and a 149
// leaves both operands as they were.
TEST_P(ParallelProducts, CharactersAreMultipliedSerially) {
  start();
  uint32_t n = 1001 * GetParam() + 1;
  std::vector<dataelement> bits(n, integer(1));
  // The bad value comes last, so the products before it could all be computed before it is found;
  // none of them may have been written into the operand's block by then.
  bits[n - 1] = integer(2);
  std::vector<dataelement> chars(n, character('a'));
  point l = array(chars);
  dataelement* block = l.data_pointer;
  EXPECT_EQ(call(op::MULTIPLY, l, array(bits)), 149);
  EXPECT_EQ(top[-1].data_pointer, block);
  // The same block alone would not prove the operand untouched, so its content is looked at too.
  EXPECT_EQ(top[-1].data_pointer[0].kind, ASCII);
  EXPECT_EQ(top[0].data_pointer[n - 1].integer, 2);
}

INSTANTIATE_TEST_SUITE_P(Slots, ParallelProducts, ::testing::Values(2u, 4u));

}  // namespace
