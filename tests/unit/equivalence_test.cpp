// EQUIVALENT and NOTEQUIVALENT: a table of pairs against distances worked out independently
// (equivalence_cases.py), the complement of the two, refusals path by path, nested values, and
// results with worker threads equal to the serial ones.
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

// The infinity and the quiet NaN feed generated() and mixedelements(). NaN differs from itself
// under ==, so expected values that may be NaN have to go through same().
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// One pair of operands, the tolerance ct to compare them under, and what both functions must
// return. Results are kept for both orders because which element is examined first can change the
// answer; the test picks the order from the shape.
struct equivalencecase {
  numbercase left, right, ct;
  // True when the result must be an INTEGER of BOOLEAN form, false when it must be a REAL of
  // LOGICAL form. It also decides which single kind bit the result value carries.
  bool boolean;
  double equivalent, notequivalent;            // the left element first
  double equivalentright, notequivalentright;  // the right element first
  double flops;                                // per pair
};
const equivalencecase cases[] = {
#include "equivalence_cases.inc"
};

// One result element as a number, with what a result of its kind must carry.
double valueof(const dataelement& e, bool boolean, const std::string& where) {
  // These are EXPECT checks because googletest's ASSERT macros need a function returning void.
  // After a mismatch the function still returns a number, read from the field that the expected
  // kind selects.
  EXPECT_EQ(e.kind, boolean ? INTEGER : REAL) << where;
  EXPECT_EQ(e.form, boolean ? BOOLEAN : LOGICAL) << where;
  EXPECT_EQ(e.attributes, 0) << where;
  return boolean ? static_cast<double>(e.integer) : e.real;
}

// Two NaNs count as equal here, which == alone would deny. Zeros of opposite sign are equal
// through ==, as are infinities of the same sign.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Equivalence : Dyadic {
  // Takes over ct as the new content of quads[6]. The old value is dropped first, because once the
  // slot is overwritten nothing here refers to it any more.
  void tolerance(point ct) {
    dropvalue(&quads[6]);
    quads[6] = ct;
  }
};

TEST_F(Equivalence, KindPairsInEveryShape) {
  const char* shapes[] = {"same shape", "scalar left", "scalar right", "two scalars"};
  for (const equivalencecase& w : cases) {
    // The tolerance is set once per table row and serves both opcodes and all four shapes.
    tolerance(scalar(make(w.ct)));
    bool octonions = w.left.kind == OCTONION || w.right.kind == OCTONION;
    for (uint16_t opcode : {op::EQUIVALENT, op::NOTEQUIVALENT}) {
      bool eq = opcode == op::EQUIVALENT;
      if (!eq && octonions) continue;  // refused: see the refusal tests
      for (int shape = 0; shape < 4; ++shape) {
        std::string where = std::string(eq ? "EQUIVALENT " : "NOTEQUIVALENT ") + shown(w.left) +
                            " " + shown(w.right) + " " + shapes[shape];
        // Builds one side as a scalar, or as two elements of the same number. The shape index
        // picks the form: 1 and 3 make the left side single, 2 and 3 the right.
        auto operand = [&](const numbercase& s, bool single) {
          dataelement e = make(s);
          // The operand's first element gets attributes so that valueof(), which demands
          // attributes of 0, shows that they are not carried into the result.
          if (s.kind != QUATERNION && s.kind != OCTONION) e.attributes = NAMED | HIDDEN;
          return single ? scalar(e) : array({e, make(s)});
        };
        point l = operand(w.left, shape == 1 || shape == 3);
        point r = operand(w.right, shape == 2 || shape == 3);
        // Two scalars make one result element; the other three shapes make two.
        uint32_t n = shape == 3 ? 1 : 2;
        ASSERT_EQ(call(opcode, l, r), 0) << where;
        // Each call counts one operation for itself plus the cost of each pair: at 3 per pair, two
        // elements must give 1 + 3 * 2 = 7.
        EXPECT_EQ(tally::running(), 1 + w.flops * n) << where;
        // With a single right operand, which includes two scalars, the right element is examined
        // first, so the expected value comes from the fields ending in "right".
        bool rightfirst = shape >= 2;
        double want = eq ? (rightfirst ? w.equivalentright : w.equivalent)
                         : (rightfirst ? w.notequivalentright : w.notequivalent);
        point p = take();
        // The mask compares the whole set of kind and structure bits, so an extra kind, or a
        // COMPLEXED or STRUCTURED bit left over from an operand, fails as well as a missing one.
        EXPECT_EQ(p.flags & (KINDBITS | COMPLEXED | STRUCTURED), w.boolean ? HASINTEGER : HASREAL)
            << where;
        for (uint32_t k = 0; k < n; ++k)
          EXPECT_TRUE(same(valueof(p.data_pointer[k], w.boolean, where), want))
              << where << ": " << element(p.data_pointer[k]) << " for " << want;
        dropvalue(&p);
      }
    }
  }
}

// Elements of every kind NOTEQUIVALENT accepts, with zero, NaN, infinite, huge and tiny parts.
std::vector<numbercase> generated() {
  // The ten parts are combined at offsets 3 and 6, wrapping round, so that unlike parts meet in
  // one number: k = 0 gives a = 0, b = -2.5, c = inf, and k = 8 gives a = NaN, b = -0, c = 1e200.
  // With three integers and six numbers per part, v has 63 entries.
  std::vector<double> parts = {0.0, -0.0, 1.0, -2.5, 1e200, -1e-200, inf, -inf, nan, 3.0};
  std::vector<numbercase> v = {I(0), I(3), I(INT64_MIN)};
  for (size_t k = 0; k < parts.size(); ++k) {
    double a = parts[k], b = parts[(k + 3) % parts.size()], c = parts[(k + 6) % parts.size()];
    v.push_back(R(a));
    v.push_back(C(a, b));
    // A zero imaginary part here, and zero trailing parts in the quaternions below, give numbers
    // of a higher kind whose value fits a lower one.
    v.push_back(C(b, 0.0));
    v.push_back(Q({a, 0.0, 0.0, 0.0}));
    v.push_back(Q({a, b, 0.0, 0.0}));
    v.push_back(Q({0.0, a, b, c}));
  }
  return v;
}

// The results of both functions over one pair of operands, the first taken off the stack.
struct both {
  // Whoever receives the struct must drop both values.
  point eq, ne;
  double eqflops, neflops;
};

TEST_F(Equivalence, NotEquivalentComplementsEquivalent) {
  // Wherever EQUIVALENT gives 1 - |d|, NOTEQUIVALENT gives |d|; booleans complement; kinds,
  // forms and counts agree. EQUIVALENT is symmetric but where rule N decides.
  std::vector<numbercase> v = generated();
  // Lays out every ordered pair of v as two parallel arrays of 63 * 63 = 3969 elements. Mirroring
  // swaps the sides but keeps the index, so one k names the same pair in both layouts.
  auto vectors = [&](bool mirror) {
    std::vector<dataelement> a, b;
    for (const numbercase& x : v)
      for (const numbercase& y : v) {
        a.push_back(make(mirror ? y : x));
        b.push_back(make(mirror ? x : y));
      }
    return std::pair{array(a), array(b)};
  };
  // Takes a maker of operands instead of the operands, because a call uses up what it is given and
  // the second function needs an equal pair of its own.
  auto run = [&](std::function<std::pair<point, point>()> operands) {
    both b;
    auto [l, r] = operands();
    EXPECT_EQ(call(op::EQUIVALENT, l, r), 0);
    // Read before the next call, which starts the count afresh.
    b.eqflops = tally::running();
    b.eq = take();
    auto [l2, r2] = operands();
    EXPECT_EQ(call(op::NOTEQUIVALENT, l2, r2), 0);
    b.neflops = tally::running();
    b.ne = take();
    return b;
  };
  // Checks element by element that the two results add up to 1: a boolean 1 goes with 0, a degree
  // of 0.75 with 0.25. The comparison is exact, and a NaN degree on either side would fail it.
  auto complement = [](const both& b, const std::string& where) {
    EXPECT_EQ(b.eqflops, b.neflops) << where;
    EXPECT_EQ(b.eq.flags, b.ne.flags) << where;
    for (uint32_t k = 0; k < b.eq.elements; ++k) {
      const dataelement &e = b.eq.data_pointer[k], &n = b.ne.data_pointer[k];
      // The kinds must agree before a field is chosen by e.kind. A failed ASSERT leaves just this
      // lambda, so the caller goes on and still drops its values.
      ASSERT_EQ(e.kind, n.kind) << where << k;
      ASSERT_EQ(e.form, n.form) << where << k;
      if (e.kind == INTEGER) EXPECT_EQ(e.integer, 1 - n.integer) << where << k;
      else EXPECT_EQ(e.real, 1 - n.real) << where << k << " " << e.real << " " << n.real;
    }
  };
  both direct = run([&] { return vectors(false); });
  complement(direct, "vectors");
  both mirrored = run([&] { return vectors(true); });
  for (size_t i = 0; i < v.size(); ++i)
    for (size_t j = 0; j < v.size(); ++j) {
      const numbercase &x = v[i], &y = v[j];
      // Two complex numbers with a NaN part in either are left out, since there the order of the
      // operands may decide the result.
      bool ruleN = x.kind == COMPLEX && y.kind == COMPLEX &&
                   (std::isnan(x.c[0]) || std::isnan(x.c[1]) || std::isnan(y.c[0]) || std::isnan(y.c[1]));
      if (ruleN) continue;
      // Entry k of direct compares v[i] with v[j], and the same entry of mirrored compares v[j]
      // with v[i]: i = 1, j = 2 gives k = 65 in both.
      size_t k = i * v.size() + j;
      // Each element's own kind selects the field to read, so it is the values that are compared
      // across the two orders.
      EXPECT_TRUE(same(valueof(direct.eq.data_pointer[k], direct.eq.data_pointer[k].kind == INTEGER, "direct"),
                       valueof(mirrored.eq.data_pointer[k], mirrored.eq.data_pointer[k].kind == INTEGER, "mirrored")))
          << shown(x) << " " << shown(y);
    }
  for (point* p : {&direct.eq, &direct.ne, &mirrored.eq, &mirrored.ne}) dropvalue(p);
  // The same complement is checked with a scalar against all 63 numbers, from either side, since
  // scalar operands take other paths than two arrays.
  for (const numbercase& x : v)
    for (bool left : {true, false}) {
      both b = run([&] {
        std::vector<dataelement> all;
        for (const numbercase& y : v) all.push_back(make(y));
        return left ? std::pair{scalar(make(x)), array(all)} : std::pair{array(all), scalar(make(x))};
      });
      complement(b, shown(x) + (left ? " on the left" : " on the right"));
      dropvalue(&b.eq);
      dropvalue(&b.ne);
    }
}

TEST_F(Equivalence, RefusalsPathByPath) {
  // A maker and not a value: each row runs for two opcodes, and each call needs operands of its
  // own.
  auto octs = [] { return array({octonion({1}), octonion({2})}); };
  struct row {
    const char* name;
    std::function<point()> l, r;
    // The code each function must refuse with; 0 means that the call has to succeed.
    int equivalent, notequivalent;
  } rows[] = {
      // NOTEQUIVALENT refuses octonions: 994, but 162 where the uniform same-shape path has no case
      {"octonion scalar, mixed array", [] { return scalar(octonion({1})); },
       [] { return array({real(1), sub(integers({1, 2}))}); }, 0, 994},
      {"octonion scalar, uniform array", [] { return scalar(octonion({1})); }, [] { return reals({1, 2}); }, 0, 994},
      {"octonions, integer scalar", octs, [] { return scalar(integer(1)); }, 0, 994},
      {"octonion element of a mixed array", [] { return scalar(real(1)); },
       [] { return array({real(1), octonion({1})}); }, 0, 994},
      {"octonions, integers", octs, [] { return integers({1, 2}); }, 0, 994},
      {"octonions, reals", octs, [] { return reals({1, 2}); }, 0, 162},
      {"quaternions, octonions", [] { return array({quaternion(1, 0, 0, 0), quaternion(2, 0, 0, 0)}); }, octs, 0, 162},
      {"integers, octonions", [] { return integers({1, 2}); }, octs, 0, 162},
      {"mixed, octonions", [] { return array({real(1), complexnumber(1, 1)}); }, octs, 0, 994},
      {"octonions, mixed", octs, [] { return array({real(1), complexnumber(1, 1)}); }, 0, 994},
      {"mixed with an octonion, reals", [] { return array({real(1), octonion({1})}); }, [] { return reals({1, 2}); }, 0, 994},
      {"octonions, characters", octs, [] { return scalar(character('a')); }, 162, 994},
      {"octonion scalar, characters", [] { return scalar(octonion({1})); }, [] { return text("ab"); }, 162, 162},
      // characters with numbers, files, unicode by the order of examination
      {"character and number", [] { return text("ab"); }, [] { return integers({1, 2}); }, 162, 162},
      {"mixed character and number", [] { return array({character('a'), integer(1)}); },
       [] { return scalar(character('a')); }, 162, 162},
      {"file", [] { return integers({1, 2}); }, [] { return scalar(filelike()); }, 162, 162},
      {"unicode scalar", [] { return scalar(unicode()); }, [] { return array({integer(1), sub(integers({2}))}); }, 994, 994},
      {"unicode scalar, characters", [] { return text("ab"); }, [] { return scalar(unicode()); }, 162, 162},
      {"unicode beside a character, mixed", [] { return scalar(character('a')); },
       [] { return array({character('b'), unicode()}); }, 994, 994},
      {"unicode beside a number", [] { return reals({1, 2}); }, [] { return scalar(unicode()); }, 162, 162},
      {"subarray, uniform scalar path", [] { return uniform({sub(integers({1})), integer(2)}, HASINTEGER); },
       [] { return scalar(integer(1)); }, 991, 991},
      {"subarray, uniform same shape", [] { return uniform({sub(integers({1})), integer(2)}, HASINTEGER); },
       [] { return integers({1, 2}); }, 162, 162},
      {"nested lengths", [] { return array({sub(integers({1, 2})), integer(1)}); },
       [] { return array({sub(integers({1, 2, 3})), integer(1)}); }, 17, 17},
      {"address", [] { return array({integer(1)}, {}, ISADDRESS); }, [] { return integers({1, 2}); }, 17, 17},
  };
  for (const row& w : rows)
    for (uint16_t opcode : {op::EQUIVALENT, op::NOTEQUIVALENT}) {
      int code = opcode == op::EQUIVALENT ? w.equivalent : w.notequivalent;
      std::string where = std::string(opcode == op::EQUIVALENT ? "EQUIVALENT " : "NOTEQUIVALENT ") + w.name;
      if (code) {
        expectrefused(opcode, w.l(), w.r(), code, where);
      } else {
        ASSERT_EQ(call(opcode, w.l(), w.r()), 0) << where;
        // An accepted pair is judged by the return code alone, and its result is taken off the
        // stack and dropped.
        point p = take();
        dropvalue(&p);
      }
    }
}

TEST_F(Equivalence, NestedValues) {
  // The single nested element is spread over both numbers of the other side. [1 2] against 1 gives
  // 1 0 and against 3 gives 0 0; NOTEQUIVALENT gives 0 1 and 1 1.
  point enclosed = array({sub(integers({1, 2}))});
  // The second reference, with its hold, lets the same value serve as operand again after the
  // first call has used up enclosed.
  point keep = enclosed;
  holdvalue(&keep);  // a variable's hold
  ASSERT_EQ(call(op::EQUIVALENT, enclosed, integers({1, 3})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 1 0> <[2] 0 0>");
  // When every element is nested the result carries STRUCTURED and no kind bit.
  EXPECT_EQ(top->flags & (KINDBITS | STRUCTURED | COMPLEXED), STRUCTURED);
  ASSERT_EQ(call(op::NOTEQUIVALENT, keep, integers({1, 3})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 0 1> <[2] 1 1>");
  // An octonion scalar against an array holding a nested element.
  ASSERT_EQ(call(op::EQUIVALENT, scalar(octonion({2})), array({sub(reals({2, 3})), integer(2)})), 0);
  EXPECT_EQ(describe(*top), "[2] <[2] 1 0> 1");
  // A nested value beside degrees and booleans: mixed kinds make COMPLEXED.
  ASSERT_EQ(call(op::EQUIVALENT, array({integer(1), real(1), sub(integers({}))}), scalar(integer(1))), 0);
  // The integer pair gives an INTEGER 1, the pair with a real gives a REAL 1, and the empty nested
  // value gives an empty nested result; the flags below must record all three.
  EXPECT_EQ(describe(*top), "[3] 1 1 <[0]>");
  EXPECT_EQ(top->flags & (KINDBITS | STRUCTURED | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED | STRUCTURED);
  // Octonions written over in place release their blocks; with a variable's hold they stay.
  point held = array({octonion({1}), octonion({0, 0, 0, 0, 0, 0, 0, -2})});
  // Two calls take held and each uses up one hold, so its octonions must come through the first
  // call unchanged for the second to read them.
  holdvalue(&held);
  ASSERT_EQ(call(op::EQUIVALENT, held, array({octonion({1}), octonion({-2})})), 0);
  EXPECT_EQ(describe(*top), "[2] 1 1");
  ASSERT_EQ(call(op::EQUIVALENT, held, integers({1, -2})), 0);
  EXPECT_EQ(describe(*top), "[2] 1 1");
  // No variable holds either side here, so the operands' storage is free to be written over: 3
  // against 3 gives 1, and 4 against 5 gives 0.
  ASSERT_EQ(call(op::EQUIVALENT, array({octonion({3}), octonion({4})}), array({octonion({3}), octonion({5})})), 0);
  EXPECT_EQ(describe(*top), "[2] 1 0");
}

// With worker threads: results, kinds and flop totals equal the serial ones on every walk.
class ParallelEquivalence : public ParallelDyadic {};

// Cycles through six sorts of element, so that any six neighbours include numbers of several kinds
// and a nested value. Octonions are left out because NOTEQUIVALENT, which also runs over these
// arrays, refuses them.
std::vector<dataelement> mixedelements(uint32_t n) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) {
    switch (i % 6) {
      case 0: es.push_back(integer(i % 3)); break;
      case 1: es.push_back(real(i % 2 ? 1.0 : nan)); break;
      // Alternates between the two NaN patterns: index 2 gives (5, NaN), index 8 gives (NaN, NaN),
      // index 14 gives (5, NaN) again.
      case 2: es.push_back(complexnumber(i % 4 ? 5 : nan, nan)); break;
      case 3: es.push_back(sub(integers({i % 2, 1}))); break;
      case 4: es.push_back(quaternion(1, i % 3, 0, 0)); break;
      default: es.push_back(complexnumber(1, i % 2));
    }
  }
  return es;
}
std::vector<dataelement> octonionelements(uint32_t n) {
  std::vector<dataelement> es;
  // The two leading parts repeat every six elements: index 0 gives 0 and 0, index 4 gives 1 and 0,
  // index 5 gives 2 and 1. Against the integer 1 this yields both matches and mismatches.
  for (uint32_t i = 0; i < n; ++i) es.push_back(octonion({static_cast<double>(i % 3), i % 2 ? 1.0 : 0.0}));
  return es;
}

TEST_P(ParallelEquivalence, ResultsEqualTheSerialOnes) {
  // The lengths are 2003, 4005 and 8009 for 2, 4 and 8 threads. The extra element leaves a
  // remainder of 1, so the work cannot be cut into equal slices.
  uint32_t n = 1001 * GetParam() + 1;
  // Repeats 0 to 6 times k. With k = 0.5 every seventh element, from index 2 on, equals the scalar
  // 1.0; against k = 0.25 the elements agree exactly where i % 7 is 0.
  auto reals_ = [n](double k) {
    std::vector<double> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = (i % 7) * k;
    return reals(v);
  };
  // One path through the functions, with makers for its operands so that they can be built anew
  // for each computation.
  struct walk {
    uint16_t opcode;
    std::function<point()> l, r;
  } walks[] = {
      {op::EQUIVALENT, [&] { return array(mixedelements(n)); }, [] { return scalar(complexnumber(nan, nan)); }},
      {op::NOTEQUIVALENT, [] { return scalar(complexnumber(nan, nan)); }, [&] { return array(mixedelements(n)); }},
      {op::EQUIVALENT, [&] { return reals_(0.5); }, [] { return scalar(real(1.0)); }},
      {op::NOTEQUIVALENT, [&] { return reals_(0.5); }, [&] { return reals_(0.25); }},
      {op::EQUIVALENT, [&] { return array(mixedelements(n)); }, [&] { return reals_(1); }},
      {op::NOTEQUIVALENT, [&] { return reals_(1); }, [&] { return array(mixedelements(n)); }},
      {op::EQUIVALENT, [&] { return array(mixedelements(n)); }, [&] { return array(mixedelements(n)); }},
      {op::EQUIVALENT, [&] { return array(octonionelements(n)); }, [] { return scalar(integer(1)); }},
      {op::EQUIVALENT, [&] { return array(octonionelements(n)); }, [&] { return array(octonionelements(n)); }},
  };
  for (size_t k = 0; k < std::size(walks); ++k)
    for (bool variable : {false, true}) {
      std::string where = "walk " + std::to_string(k) + (variable ? " held" : "");
      // Everything from making the operands to taking the result happens inside, so each run of
      // compute starts from the same state.
      auto compute = [&] {
        point l = walks[k].l();
        point keep = l;
        if (variable) holdvalue(&keep);  // the result goes to a new block
        EXPECT_EQ(call(walks[k].opcode, l, walks[k].r()), 0) << where;
        // The wait comes before keep is dropped and the result taken, so that neither happens
        // while worker threads may still be using those blocks.
        if (interp.processors > 1) wait_for_coprocessors();
        if (variable) dropvalue(&keep);
        return take();
      };
      expectparity(compute, where);
    }
}

TEST_P(ParallelEquivalence, ARefusalInAWorkerSliceIsReportedOnce) {
  start();
  // The refused element sits at index n - 1, the very end of the array, so the elements before it
  // are all acceptable and the refusal arises in the last stretch of work.
  uint32_t n = 1001 * GetParam() + 1;
  std::vector<dataelement> es = mixedelements(n);
  es[n - 1] = sub(array({integer(1), octonion({1})}));  // refused inside the nested call
  // The refusal found one level down must come out as the code of the whole call, 994, as it does
  // for an octonion at the top level of a mixed array.
  expectslicerefusal(op::NOTEQUIVALENT, array(es), scalar(integer(0)), 994);
}

// The parameter is the number of threads, from which both tests also derive their array lengths.
INSTANTIATE_TEST_SUITE_P(Slots, ParallelEquivalence, ::testing::Values(2u, 4u, 8u));

}  // namespace
