// The monadic frame and the element rules of sign, size, rounding, exponentials and factorial.
#include <cmath>
#include <numbers>

#include "core/instructions.h"
#include "machine/machine.h"
#include "monadic_harness.h"

namespace {

using namespace monadictest;

// Expected results built from pi are compared bit for bit by samedouble, so a row has to reach its
// value in a way that rounds as the primitive does. 0.5 * pi and pi / 2 are exact halvings and
// agree; a decimal literal with fewer digits would not.
constexpr double pi = std::numbers::pi;
// two63 is one more than INT64_MAX and exact as a double, and -two63 is exactly INT64_MIN. The
// rows use the two to fix both ends of the integer range: floor of 2^63 has to stay real, while
// floor of -2^63 becomes an integer.
constexpr double nan_ = NAN, inf = INFINITY, two63 = 9223372036854775808.0;

// Attribute bits, combined with | so that one row shows which of them survive. Negating a binary
// integer that carries RD | DG, for instance, has to leave DG alone.
constexpr uint16_t H = HIDDEN, RD = RADIANS, DG = DEGREES, RZ = RANDOMISED;

// The table that checkrows runs in place, into a new block and in slices. Source and expected
// element are functions, not values, because an octonion owns its component block and each of the
// n copies needs one of its own. Kind, form, attributes and the bits of the value all count, so
// -0.0 and 0 are different results here. The last number is flops per element, and it can depend
// on the value: signum expects 2 for 0i0 but 3 for 0i1.
std::vector<row> rows() {
  // Captured by value in the lambdas below, as they are called after this function has returned
  // and a reference to the local would dangle.
  double e1 = std::exp(1.0);
  // The floor rows of several components follow one pattern: floor each, add up the fractions, and
  // if the sum reaches 1 raise the component with the largest fraction, the first of equals.
  // 1.2i1.9 has 0.2 + 0.9 = 1.1 and gives 1i2; 1.5i1.5 ties at 1.0 and gives 2i1; 1.2i1.3 has 0.5
  // and gives 1i1. Ceiling is the floor of the negated value, negated: 1.5i1.5 goes through
  // -1.5i-1.5, whose floor is -1i-2, to 1i2.
  return {
      // CONJUGATE
      {"conjugate integer", op::CONJUGATE, [] { return I(5, BINARY, H | RD); },
       [] { return I(5, BINARY, H | RD); }, 0},
      {"conjugate 0x48", op::CONJUGATE, [] { return C(1, 2, 0x48, H | RZ); },
       [] { return C(1, -2, 0x48, RZ); }, 0},
      {"conjugate quaternion", op::CONJUGATE, [] { return Q(1, 2, 3, 4); },
       [] { return Q(1, -2, -3, -4); }, 0},
      {"conjugate polar octonion", op::CONJUGATE, [] { return O({1, 2, 3, 4, 5, 6, 7, 8}, POLAR); },
       [] { return O({1, -2, -3, -4, -5, -6, -7, -8}, POLAR); }, 0},
      // NEGATIVE
      {"negative binary character", op::NEGATIVE, [] { return B(1); }, [] { return B(255); }, 0},
      {"negative -2^63", op::NEGATIVE, [] { return I(INT64_MIN, NUMBER, RD); },
       [] { return R(two63); }, 0},
      {"negative binary -2^63 wraps", op::NEGATIVE, [] { return I(INT64_MIN, BINARY); },
       [] { return I(INT64_MIN, BINARY); }, 0},
      {"negative binary integer", op::NEGATIVE, [] { return I(5, BINARY, RD | DG); },
       [] { return I(-5, BINARY, DG); }, 0},
      {"negative real", op::NEGATIVE, [] { return R(2.5, 0x48); }, [] { return R(-2.5); }, 1},
      {"negative 0x18", op::NEGATIVE, [] { return C(1, 2, 0x18); }, [] { return C(-1, -2); }, 2},
      {"negative cartesian", op::NEGATIVE, [] { return C(1, 2, CARTESIAN, H); },
       [] { return C(-1, -2, CARTESIAN); }, 2},
      {"negative polar", op::NEGATIVE, [] { return C(2, 0.5, POLAR); },
       [] { return C(-2, -0.5, POLAR); }, 2},
      {"negative quaternion", op::NEGATIVE, [] { return Q(1, -2, 3, 0); },
       [] { return Q(-1, 2, -3, -0.0); }, 4},
      {"negative octonion", op::NEGATIVE, [] { return O({1, 2}); }, [] { return O({-1, -2, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0}); }, 8},
      // SIGNUM
      {"signum -0", op::SIGNUM, [] { return R(-0.0, BOOLEAN, H | RD | DG | RZ); },
       [] { return I(0, NUMBER, DG | RZ); }, 1},
      {"signum NaN", op::SIGNUM, [] { return R(nan_); }, [] { return I(0); }, 1},
      {"signum -7", op::SIGNUM, [] { return I(-7); }, [] { return I(-1); }, 0},
      {"signum 0i0", op::SIGNUM, [] { return C(0, 0); }, [] { return I(0); }, 2},
      {"signum 0i-1", op::SIGNUM, [] { return C(0, -1); }, [] { return I(-1); }, 3},
      {"signum 0i1", op::SIGNUM, [] { return C(0, 1, POLAR); }, [] { return I(1); }, 3},
      {"signum NaNi1", op::SIGNUM, [] { return C(nan_, 1); }, [] { return I(-1); }, 3},
      {"signum quaternion", op::SIGNUM, [] { return Q(0, 0, -3, 5); }, [] { return I(-1); }, 5},
      {"signum zero octonion", op::SIGNUM, [] { return O({}); }, [] { return I(0); }, 16},
      // DIRECTION
      {"direction 2.5", op::DIRECTION, [] { return R(2.5, BINARY, H); },
       [] { return I(1, BINARY); }, 1},
      {"direction -7", op::DIRECTION, [] { return I(-7); }, [] { return I(-1); }, 0},
      {"direction 3i4", op::DIRECTION, [] { return C(3, 4, CARTESIAN); },
       [] { return C(0.6, 0.8, CARTESIAN); }, 4},
      {"direction 3i4 0x18", op::DIRECTION, [] { return C(3, 4, 0x18); },
       [] { return C(0.6, 0.8); }, 4},
      {"direction polar", op::DIRECTION, [] { return C(3, 4, POLAR, H); },
       [] { return C(0.6, 0.8, POLAR, H); }, 4},
      {"direction zero", op::DIRECTION, [] { return C(0, 0); },
       [] { return C(nan_, nan_); }, 4},
      {"direction octonion 0x48", op::DIRECTION, [] { return O({0, 3, 4}, 0x48); },
       [] { return O({0, 0.6, 0.8}, 0x48); }, 16},
      // RECIPROCAL
      {"reciprocal 4", op::RECIPROCAL, [] { return I(4, BINARY); }, [] { return R(0.25, BINARY); }, 0},
      {"reciprocal 0", op::RECIPROCAL, [] { return I(0); }, [] { return R(inf); }, 0},
      {"reciprocal -0.0", op::RECIPROCAL, [] { return R(-0.0); }, [] { return R(-inf); }, 0},
      {"reciprocal 1i1", op::RECIPROCAL, [] { return C(1, 1, 0x18, RD); },
       [] { return C(0.5, -0.5, 0x18); }, 3},
      {"reciprocal polar quaternion", op::RECIPROCAL, [] { return Q(1, 1, 1, 1, POLAR); },
       [] { return Q(0.25, -0.25, -0.25, -0.25, POLAR); }, 7},
      {"reciprocal octonion", op::RECIPROCAL, [] { return O({2}); },
       [] { return O({0.5, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0}); }, 15},
      // MAGNITUDE
      {"magnitude -2^63", op::MAGNITUDE, [] { return I(INT64_MIN); }, [] { return R(two63); }, 0},
      {"magnitude -3", op::MAGNITUDE, [] { return I(-3, BINARY, RD); }, [] { return I(3); }, 0},
      {"magnitude 3i4", op::MAGNITUDE, [] { return C(3, 4, CARTESIAN, RD); },
       [] { return R(5, NUMBER, RD); }, 4},
      {"magnitude polar 3i4", op::MAGNITUDE, [] { return C(3, 4, POLAR); }, [] { return R(5); }, 4},
      {"magnitude octonion", op::MAGNITUDE, [] { return O({1, 1, 1, 1, 1, 1, 1, 1}); },
       [] { return R(std::sqrt(8.0)); }, 16},
      // FLOOR
      {"floor 2.7", op::FLOOR, [] { return R(2.7, BINARY, H); }, [] { return I(2, BINARY); }, 0},
      {"floor -2.5", op::FLOOR, [] { return R(-2.5); }, [] { return I(-3); }, 0},
      {"floor 1e300", op::FLOOR, [] { return R(1e300); }, [] { return R(1e300); }, 0},
      {"floor 2^63", op::FLOOR, [] { return R(two63); }, [] { return R(two63); }, 0},
      {"floor -2^63", op::FLOOR, [] { return R(-two63); }, [] { return I(INT64_MIN); }, 0},
      {"floor NaN", op::FLOOR, [] { return R(nan_); }, [] { return R(nan_); }, 0},
      {"floor -inf", op::FLOOR, [] { return R(-inf); }, [] { return R(-inf); }, 0},
      {"floor -0.0", op::FLOOR, [] { return R(-0.0); }, [] { return I(0); }, 0},
      {"floor 1.2i1.9", op::FLOOR, [] { return C(1.2, 1.9); }, [] { return C(1, 2); }, 0},
      {"floor 1.5i1.5", op::FLOOR, [] { return C(1.5, 1.5); }, [] { return C(2, 1); }, 0},
      {"floor 1.2i1.3", op::FLOOR, [] { return C(1.2, 1.3, POLAR, H); },
       [] { return C(1, 1, POLAR); }, 0},
      {"floor quaternion", op::FLOOR, [] { return Q(0.5, 0.25, 0.25, 0); }, [] { return Q(1, 0, 0, 0); }, 0},
      {"floor quaternion tie", op::FLOOR, [] { return Q(0.6, 0.6, 0, 0); }, [] { return Q(1, 0, 0, 0); }, 0},
      {"floor quaternion below", op::FLOOR, [] { return Q(0.3, 0.3, 0, 0); }, [] { return Q(0, 0, 0, 0); }, 0},
      {"floor octonion", op::FLOOR, [] { return O({0.5, 0.5, 2.25}); }, [] { return O({1, 0, 2}); }, 0},
      // CEILING
      {"ceiling 2.1", op::CEILING, [] { return R(2.1); }, [] { return I(3); }, 0},
      {"ceiling 1.2i1.9", op::CEILING, [] { return C(1.2, 1.9); }, [] { return C(2, 2); }, 0},
      {"ceiling 1.5i1.5", op::CEILING, [] { return C(1.5, 1.5); }, [] { return C(1, 2); }, 0},
      {"ceiling quaternion", op::CEILING, [] { return Q(0.5, 0.75, 0.75, 0); }, [] { return Q(0, 1, 1, 0); }, 0},
      {"ceiling quaternion tie", op::CEILING, [] { return Q(0.4, 0.4, 0, 0); }, [] { return Q(0, 1, 0, 0); }, 0},
      // TRUNCATE
      {"truncate -2.7", op::TRUNCATE, [] { return R(-2.7, 0x48, RD); }, [] { return I(-2, 0x48); }, 2},
      {"truncate NaN", op::TRUNCATE, [] { return R(nan_); }, [] { return R(nan_); }, 2},
      {"truncate integer", op::TRUNCATE, [] { return I(3, NUMBER, RD | H); }, [] { return I(3); }, 0},
      {"truncate complex", op::TRUNCATE, [] { return C(1.5, -1.5); }, [] { return C(1, -1); }, 4},
      {"truncate quaternion", op::TRUNCATE, [] { return Q(1.5, -1.5, 2.9, -0.1); },
       [] { return Q(1, -1, 2, -0.0); }, 8},
      {"truncate octonion", op::TRUNCATE, [] { return O({-1.5}); }, [] { return O({-1}); }, 16},
      // EXPONENTIAL
      {"exponential 0", op::EXPONENTIAL, [] { return I(0, BINARY); }, [] { return R(1); }, 0},
      {"exponential 1", op::EXPONENTIAL, [] { return R(1, BOOLEAN, RD); }, [e1] { return R(e1, NUMBER, RD); }, 0},
      {"exponential 0ipi", op::EXPONENTIAL, [] { return C(0, pi); }, [] { return C(-1, 0); }, 2},
      {"exponential polar", op::EXPONENTIAL, [] { return C(0, pi, POLAR); }, [] { return C(-1, 0, POLAR); }, 2},
      {"exponential 0x48", op::EXPONENTIAL, [] { return C(0, pi, 0x48); }, [] { return C(-1, 0); }, 2},
      {"exponential real quaternion", op::EXPONENTIAL, [] { return Q(1, 0, 0, 0, CARTESIAN, RD); },
       [e1] { return R(e1); }, 5},
      {"exponential quaternion", op::EXPONENTIAL, [] { return Q(0, 1, 0, 0, CARTESIAN); },
       [] { return Q(std::cos(1.0), std::sin(1.0), 0, 0, CARTESIAN); }, 7},
      {"exponential real octonion", op::EXPONENTIAL, [] { return O({2}); },
       [] { return R(std::exp(2.0)); }, 13},
      {"exponential octonion", op::EXPONENTIAL, [] { return O({0, 0, 0, 0, 0, 0, 0, pi}); },
       [] { return O({-1}); }, 15},
      // NATURALLOG
      {"naturallog -1", op::NATURALLOG, [] { return I(-1); }, [] { return R(std::log(-1.0)); }, 0},
      {"naturallog 0", op::NATURALLOG, [] { return R(0); }, [] { return R(-inf); }, 0},
      {"naturallog -1i0", op::NATURALLOG, [] { return C(-1, 0); }, [] { return C(0, pi); }, 6},
      {"naturallog -1i1e-17", op::NATURALLOG, [] { return C(-1, 1e-17, CARTESIAN); },
       [] { return C(0, pi, CARTESIAN); }, 6},
      {"naturallog 0i1", op::NATURALLOG, [] { return C(0, 1); }, [] { return C(0, pi / 2); }, 6},
      {"naturallog -2 quaternion", op::NATURALLOG, [] { return Q(-2, 0, 0, 0, POLAR); },
       [] { return C(std::log(2.0), pi, POLAR); }, 13},
      {"naturallog 2 quaternion", op::NATURALLOG, [] { return Q(2, 0, 0, 0, CARTESIAN, RD); },
       [] { return R(std::log(2.0)); }, 13},
      {"naturallog flushed sine", op::NATURALLOG, [] { return Q(2, 1e-17, 0, 0); },
       [] { return Q(std::log(2.0), 0, 0, 0); }, 16},
      {"naturallog flushed sine of pi", op::NATURALLOG, [] { return Q(-2, 1e-17, 0, 0); },
       [] { return Q(std::log(2.0), pi * (1e-17 / 1e-17), 0, 0); }, 16},  // pi times the part's share of n
      {"naturallog -4 octonion", op::NATURALLOG, [] { return O({-4}); },
       [] { return C(std::log(4.0), pi); }, 29},
      {"naturallog octonion", op::NATURALLOG, [] { return O({0, 1}); },
       [] { return O({0, pi / 2}); }, 32},
      // PITIMES
      {"pitimes 2", op::PITIMES, [] { return I(2, BINARY, RD); }, [] { return R(2 * pi, BINARY); }, 1},
      {"pitimes polar", op::PITIMES, [] { return C(2, 0.5, POLAR); }, [] { return C(2 * pi, 0.5 * pi, POLAR); }, 2},
      {"pitimes octonion", op::PITIMES, [] { return O({1, 0, 0, 0, 0, 0, 0, 2}); },
       [] { return O({pi, 0, 0, 0, 0, 0, 0, 2 * pi}); }, 4},
      // FACTORIAL
      {"factorial 20", op::FACTORIAL, [] { return I(20, BINARY, RD); },
       [] { return I(2432902008176640000); }, 0},
      {"factorial 21", op::FACTORIAL, [] { return I(21); }, [] { return R(51090942171709440000.0); }, 0},
      {"factorial 0", op::FACTORIAL, [] { return I(0); }, [] { return I(1); }, 0},
      {"factorial 0.5", op::FACTORIAL, [] { return R(0.5); }, [] { return R(std::tgamma(1.5)); }, 0},
  };
}

// Adds nothing to Monadic but a suite name. SetUp runs before each test and gives the element of
// quads[6] the form LOGICAL; TearDown stops worker threads and restores MIN_PARALLEL, so a test
// that starts slots need not undo it, even after a failed assertion.
struct MonadicRules : Monadic {};

// Its cases run threads of their own: the suite takes the threads a case runs and is
// instantiated as Slots, as every suite whose cases run threads is (the ThreadSanitizer build's
// run takes them).
class MonadicRulesSlices : public MonadicRules, public testing::WithParamInterface<uint32_t> {};

// No slots are started, so this is the serial path. The operand is held once, which lets the
// primitive write over it.
TEST_F(MonadicRules, InPlace) { checkrows(*this, rows(), 3, false, "in place"); }
// A second hold forces the result into another block; apply then also checks that the holder's
// value reads as it did before the call.
TEST_F(MonadicRules, NewBlock) { checkrows(*this, rows(), 3, true, "new block"); }
TEST_P(MonadicRulesSlices, KernelSlices) {
  // Has to come before the rows are run: it also lowers MIN_PARALLEL to 1, without which a vector
  // of nine elements might not be split. The threads serve both calls below and are stopped in
  // TearDown.
  startslots(GetParam());
  // The flops expected are still the row's count times nine, because allflops adds up the records
  // of all threads, whichever of them did the work.
  checkrows(*this, rows(), 9, false, "slices in place");
  checkrows(*this, rows(), 9, true, "slices new block");
}

INSTANTIATE_TEST_SUITE_P(Slots, MonadicRulesSlices, ::testing::Values(3u));

// Where an operand has a good element before the bad one, as in {2, -1}, a primitive that wrote
// while it checked would already have changed the first element. checkrefusals would see that, as
// it compares block, flags and value after the error. The last number of each case is the code to
// be raised.
TEST_F(MonadicRules, DomainErrors) {
  // Factorial of -2i0 raises 36 here, under the #CT the fixture sets up; with #CT at 0 the same
  // value raises 130, as a later test expects.
  checkrefusals({
      {"factorial -1", op::FACTORIAL, [] { return integers({2, -1}); }, 36},
      {"factorial -3.0", op::FACTORIAL, [] { return reals({-3.0}); }, 36},
      {"factorial -2i0", op::FACTORIAL, [] { return scalar(C(-2, 0)); }, 36},
      {"factorial quaternion", op::FACTORIAL, [] { return array({I(1), Q(1, 0, 0, 0)}); }, 994},
      {"factorial uniform quaternions", op::FACTORIAL, [] { return scalar(Q(1, 0, 0, 0)); }, 994},
      {"negative plain character", op::NEGATIVE, [] { return array({B(1), B('a', CHARACTERS)}); }, 164},
      {"floor of a character", op::FLOOR, [] { return array({R(1.5), B('a', CHARACTERS)}); }, 994},
      {"nested character", op::MAGNITUDE,
       [] { return array({R(1.5), sub(array({R(2), B('a', CHARACTERS)}))}); }, 994},
      {"uniform subarray", op::CONJUGATE,
       [] {
         // The flags are made to contradict the element: a nested value sits in an array whose
         // STRUCTURED bit is cleared. checkrefusals sets the bit again afterwards, so that the
         // nested value is released along with the array.
         point p = array({sub(reals({1.5}))});
         p.flags &= ~STRUCTURED;
         return p;
       }, 991},
      {"unicode", op::SIGNUM, [] { dataelement u{}; u.kind = UNICODE; return scalar(u); }, 994},
  });
}

TEST_F(MonadicRules, InPlaceKeepsTheBlockAndSharedValuesStay) {
  put(reals({1.5, -2.5}));
  // The address is kept because the value alone cannot tell a rewrite in place from a copy.
  dataelement* block = top->data_pointer;
  ASSERT_EQ(call(op::NEGATIVE), 0);
  EXPECT_EQ(top->data_pointer, block);
  EXPECT_EQ(describe(*top), "[2] -1.5 2.5");

  // A nested value and an octonion held by a variable too: the variable keeps its value.
  put(array({sub(reals({1, 2})), O({1, 2}), I(3)}));
  // Copying a point copies the pointer, not the elements, so variable and the stack top name one
  // block. The hold taken next is what tells the primitive that it may not write there.
  point variable = *top;
  holdvalue(&variable);
  ASSERT_EQ(call(op::NEGATIVE), 0);
  EXPECT_EQ(describe(variable), "[3] <[2] 1 2> (1,2,0,0,0,0,0,0) 3");
  EXPECT_EQ(describe(*top), "[3] <[2] -1 -2> (-1,-2,-0,-0,-0,-0,-0,-0) -3");
  // The kind bits describe the outer elements only: the nested reals add no HASREAL. ISVECTOR
  // falls outside the mask.
  EXPECT_EQ(top->flags & (STRUCTURED | KINDBITS | COMPLEXED),
            STRUCTURED | HASOCTONION | HASINTEGER | COMPLEXED);
  // The octonion's components live in a block of their own, so a new element block is not enough:
  // had only the pointer been copied, both values would still depend on the same eight doubles.
  EXPECT_NE(top->data_pointer[1].octonion, variable.data_pointer[1].octonion);
  dropvalue(&variable);
}

// Two elements of one array share a component block. Negating through both pointers in turn would
// flip the doubles twice and give (1,2,...) back, so each element needs a block of its own in the
// result.
TEST_F(MonadicRules, SharedComponentBlockIsCopiedInPlace) {
  dataelement o = O({1, 2});
  dataelement twin = o;
  // The assignment above copied only the pointer. This counts the second holder; without it,
  // releasing the two elements would let go of a single hold twice.
  takeblock(twin.octonion);
  put(array({o, twin}));
  ASSERT_EQ(call(op::NEGATIVE), 0);
  EXPECT_EQ(describe(*top), "[2] (-1,-2,-0,-0,-0,-0,-0,-0) (-1,-2,-0,-0,-0,-0,-0,-0)");
  EXPECT_NE(top->data_pointer[0].octonion, top->data_pointer[1].octonion);
}

TEST_F(MonadicRules, EmptyOperandsComeBackUnchanged) {
  put(array({}));
  point before = *top;
  ASSERT_EQ(call(op::NEGATIVE), 0);
  // The whole point is compared byte for byte, so even a fresh empty block or a changed flag would
  // fail.
  EXPECT_EQ(std::memcmp(top, &before, sizeof before), 0);
  // An empty value nested beside a real: the empty one passes through with its shape, and the real
  // after it must still be computed.
  put(array({sub(array({})), R(2)}));
  ASSERT_EQ(call(op::EXPONENTIAL), 0);
  EXPECT_EQ(describe(*top), "[2] <[0]> " + number(std::exp(2.0)));
}

// Elements of different kinds follow different rules, but each result has to land at the index of
// its source, here with a complex number between two integers.
TEST_F(MonadicRules, MixedElementsKeepTheirPositions) {
  put(array({I(1), C(1, 2), I(3)}));
  ASSERT_EQ(call(op::NEGATIVE), 0);
  EXPECT_EQ(describe(*top), "[3] -1 (-1,-2) -3");
  // A uniform operand whose results are of several kinds gets them all.
  put(reals({2.5, 1e300}));
  // 2.5 becomes the integer 2, while 1e300 lies outside the integer range and stays real. One
  // input kind thus yields two result kinds, and the mixture brings COMPLEXED with it.
  ASSERT_EQ(call(op::FLOOR), 0);
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
  put(array({I(2), R(2.5), I(3)}));
  // 2 and 3 give the integers 2 and 6, while 2.5 goes through the gamma function and stays real.
  ASSERT_EQ(call(op::FACTORIAL), 0);
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
  // A scalar never gets COMPLEXED.
  put(scalar(Q(1, 0, 0, 0)));
  // A quaternion with no imaginary part gives a plain real. The flags are compared without a mask,
  // so a quaternion bit left over from the operand would fail too.
  ASSERT_EQ(call(op::EXPONENTIAL), 0);
  EXPECT_EQ(top->flags, ISSCALAR | HASREAL);
}

// A scalar's holders each hold its element's name; a result that keeps the name in a new block
// takes a hold of its own, one that drops it in place lets its hold go.
TEST_F(MonadicRules, ScalarsHoldTheirNames) {
  point variable = scalar(named(I(7), "x"));
  char* name = variable.data_pointer[0].name;
  takeblock(name);  // the test's own hold, so that the count can be read
  // In every round the name starts with two holds, the variable's and the test's. CONJUGATE keeps
  // the name, so its result takes a third, which goes when the result is dropped; NEGATIVE drops
  // the name and takes none. Both ways have to end at two.
  for (uint16_t opcode : {op::CONJUGATE, op::CONJUGATE, op::NEGATIVE}) {
    *top = variable;
    // Gives the stack a hold of its own on the variable's block, so that dropping the result
    // cannot free what the next round still needs.
    holdvalue(top);
    ASSERT_EQ(call(opcode), 0);
    dropvalue(top);
    *top = point{};
    EXPECT_EQ(blockcount(name), 2);
  }
  // Held by the stack alone: rewritten in place, the name goes with NAMED.
  *top = variable;
  // No holdvalue this time, so the stack has the only hold on the block and the result is written
  // over the element.
  ASSERT_EQ(call(op::NEGATIVE), 0);
  EXPECT_EQ(top->data_pointer[0].attributes & NAMED, 0);
  // Only the test's own hold is left; the release below ends it.
  EXPECT_EQ(blockcount(name), 1);
  release(name);
}

// Rank-0 values own no holds of their elements: the block of a shared octonion or nested
// scalar stays with its other holder.
TEST_F(MonadicRules, SharedScalarsKeepWhatTheirElementsHold) {
  // The list spells out std::function because two different lambdas have no common type to loop
  // over.
  for (auto make : {std::function<point()>([] { return scalar(O({1, 2})); }),
                    std::function<point()>([] { return scalar(sub(reals({1, 2}))); })}) {
    point variable = make();
    std::string before = describe(variable);
    *top = variable;
    holdvalue(top);
    ASSERT_EQ(call(op::NEGATIVE), 0);
    EXPECT_EQ(describe(variable), before);
    // Variable and result are both dropped in full. A result that had borrowed the variable's
    // inner block without a hold of its own would come to grief here.
    dropvalue(&variable);
    dropvalue(top);
    *top = point{};
  }
}

// Running FLOOR or CEILING also normalises #CT, held in quads[6], and that side effect is what is
// tested. A real is clamped to 0..1, so 2.5 becomes 1 and -0.5 becomes 0, while NaN stays.
// Integers become reals, a quaternion gives its first component, and a missing, nested or
// character value is replaced by 1e-15.
TEST_F(MonadicRules, Tolerance) {
  struct normalised {
    const char* name;
    std::function<point()> ct;
    std::string value;  // of #CT afterwards
    uint32_t flags;
    uint16_t form;
  };
  // The two vectors differ: the integer one collapses to a scalar made from its first element,
  // whereas the real one keeps its shape and has only its first element clamped, so 2 3 becomes 1
  // 3.
  normalised cases[] = {
      {"2.5", [] { return scalar(R(2.5, LOGICAL)); }, " 1", ISSCALAR | HASREAL, LOGICAL},
      {"-0.5", [] { return scalar(R(-0.5, NUMBER)); }, " 0", ISSCALAR | HASREAL, NUMBER},
      {"NaN", [] { return scalar(R(nan_, NUMBER)); }, " nan", ISSCALAR | HASREAL, NUMBER},
      {"7", [] { return scalar(I(7)); }, " 1", ISSCALAR | HASREAL, LOGICAL},
      {"-3", [] { return scalar(I(-3)); }, " 0", ISSCALAR | HASREAL, LOGICAL},
      {"missing", [] { return array({}); }, " 1.0000000000000001e-15", ISSCALAR | HASREAL, LOGICAL},
      {"nested", [] { return scalar(sub(reals({0.5}))); }, " 1.0000000000000001e-15",
       ISSCALAR | HASREAL, LOGICAL},
      {"character", [] { return scalar(B('a', CHARACTERS)); }, " 1.0000000000000001e-15",
       ISSCALAR | HASREAL, LOGICAL},
      {"quaternion", [] { return scalar(Q(0.25, 0.5, 0, 0)); }, " 0.25", ISSCALAR | HASREAL, LOGICAL},
      {"octonion", [] { return scalar(O({2})); }, " 1", ISSCALAR | HASREAL, LOGICAL},
      {"integer vector", [] { return integers({1, 0}); }, " 1", ISSCALAR | HASREAL, LOGICAL},
      {"real vector", [] { return reals({2, 3}); }, "[2] 1 3", ISVECTOR | HASREAL, NUMBER},
  };
  for (auto& c : cases) {
    // The assignment on the next line overwrites the pointer without releasing anything, so the
    // old value has to be dropped first.
    dropvalue(&quads[6]);
    quads[6] = c.ct();
    // The operand only serves to make the primitive run; its result is not looked at.
    put(reals({1.5}));
    ASSERT_EQ(call(op::FLOOR), 0) << c.name;
    EXPECT_EQ(describe(quads[6]), c.value) << c.name;
    EXPECT_EQ(quads[6].flags, c.flags) << c.name;
    EXPECT_EQ(quads[6].data_pointer[0].form, c.form) << c.name;
    // Picks the cases that did not go in as a real scalar and so come out as a new one, with NAMED
    // as their only attribute. The case 2.5 would match as well, since it goes in as a LOGICAL
    // real scalar, so it is excluded by the first character of its name. A new case whose name
    // starts with 2 would be skipped too.
    if (c.form == LOGICAL && c.flags == (ISSCALAR | HASREAL) && c.name[0] != '2') {
      EXPECT_EQ(quads[6].data_pointer[0].attributes, NAMED) << c.name;
    }
  }
  // A shared #CT is copied before it is clamped: the variable it came from keeps 2.5.
  dropvalue(&quads[6]);
  quads[6] = scalar(R(2.5, LOGICAL));
  point variable = quads[6];
  // With this second hold, clamping 2.5 to 1 directly in the block would change the variable as
  // well.
  holdvalue(&variable);
  put(reals({1.5}));
  ASSERT_EQ(call(op::CEILING), 0);
  EXPECT_EQ(describe(variable), " 2.5");
  EXPECT_EQ(describe(quads[6]), " 1");
  dropvalue(&variable);
  // The tolerance decides the quaternion correction.
  dropvalue(&quads[6]);
  // The fractions 0.3 + 0.3 fall short of 1 by 0.4. A tolerance of 0.5 lets that count as reaching
  // 1, so the first component is raised; the row "floor quaternion below" has the same operand
  // under the fixture's own #CT and gives zeros.
  quads[6] = scalar(R(0.5, LOGICAL));
  put(scalar(Q(0.3, 0.3, 0, 0)));
  ASSERT_EQ(call(op::FLOOR), 0);
  EXPECT_EQ(describe(*top), " (1,0,0,0)");
}

// Serial results against results in 3, 5 and 9 slots, field by field.
class MonadicParity : public Monadic, public ::testing::WithParamInterface<uint32_t> {};

// A mixed operand of 107 elements: the 29 listed, then three more rounds of the first 26. It
// brings together the range limits, NaN, infinities, nested and empty values and two octonions
// sharing one block, so slices have to deal with changing kinds.
point fixture() {
  dataelement shared = O({0.5, -1.5, 2.5});
  dataelement twin = shared;
  takeblock(twin.octonion);
  std::vector<dataelement> es = {
      I(0), I(-7), I(INT64_MIN), I(INT64_MAX, BINARY), I(20, NUMBER, RD),
      R(-0.0), R(nan_), R(inf), R(-inf), R(two63), R(-two63), R(2.5, BINARY, H), R(-1e300),
      C(3, 4), C(1.5, -2.5, POLAR, H), C(0, 0), C(-1, 1e-17, CARTESIAN), C(nan_, 1),
      Q(0.5, 0.25, 0.25, 0), Q(-2, 0, 0, 0, POLAR), Q(1, 2, 3, 4, CARTESIAN, RD),
      shared, twin, O({}), O({-4}), O({1, 1, 1, 1, 1, 1, 1, 1}, POLAR),
      sub(reals({1.5, -2.5})), sub(array({I(3), C(1, 1), sub(integers({4, 5}))})),
      sub(array({})),
  };
  // The rounds stop at 26 to leave out the three nested values at the end of the list: copying
  // those would duplicate their pointers without taking holds.
  for (int i = 0; i < 3; ++i)
    for (size_t k = 0; k < 26; ++k) {
      dataelement e = es[k];
      if (e.kind == OCTONION) {
        // Each copied octonion gets a block of its own, so only the first pair shares one. Copies
        // of the bare pointer would be released more often than they are held.
        e.octonion = newblockof<double>(8);
        std::memcpy(e.octonion, es[k].octonion, 8 * sizeof(double));
      }
      es.push_back(e);
    }
  return array(es);
}

// Values factorial accepts throughout: the reals are positive and the complex numbers keep an
// imaginary part of 1.5, away from the poles. The integers run from 0 to 24 and so cross from 20!,
// which fits an integer, to 21!, which becomes a real.
point factorialfixture() {
  std::vector<dataelement> es;
  for (int i = 0; i < 40; ++i) {
    es.push_back(I(i % 25, NUMBER, RD));
    es.push_back(R(i * 0.75 + 0.1));
    es.push_back(C(i * 0.5, 1.5));
  }
  es.push_back(sub(array({I(3), R(1.5)})));
  return array(es);
}

// FACTORIAL is left out because it refuses quaternions with 994, and fixture contains some; it
// runs on factorialfixture instead.
const uint16_t opcodes[] = {op::CONJUGATE, op::NEGATIVE,  op::SIGNUM,      op::DIRECTION,
                            op::RECIPROCAL, op::MAGNITUDE, op::FLOOR,       op::CEILING,
                            op::TRUNCATE,  op::EXPONENTIAL, op::NATURALLOG, op::PITIMES};

TEST_P(MonadicParity, ResultsEqualTheSerialOnes) {
  std::vector<paritycase> runs;
  // Each primitive runs on the mixed operand and on a vector of reals only, where the operand's
  // kind is uniform but the results' need not be: floor leaves 1e300 real among integers.
  for (uint16_t o : opcodes) {
    runs.push_back({o, fixture});
    runs.push_back({o, [] { return reals({0.5, -1.5, 2.5, 1e300, -0.0, 7.25, 3, 4, 5, 6, 7}); }});
  }
  runs.push_back({op::FACTORIAL, factorialfixture});
  // No slots may be running yet: checkparity first collects the serial outcomes, and only then
  // starts the threads and repeats the same cases in the same order.
  checkparity(runs, GetParam());
}

// A failing slice reports once, as the serial call does, and the operand keeps its value.
TEST_P(MonadicParity, FailingSliceLeavesTheOperand) {
  startslots(GetParam());
  // The bad element is put first, in the middle and last among 40, so that the failure falls to
  // different slices.
  for (int64_t at : {0, 20, 39}) {
    std::vector<int64_t> vs(40, 3);
    vs[at] = -1;
    put(integers(vs));
    point before = *top;
    std::string value = describe(*top);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(op::FACTORIAL), 36);
    std::string err = testing::internal::GetCapturedStderr();
    // The first and the last occurrence at the same position mean that the report was printed no
    // more than once. Both searches also agree when the text is absent, so the next line is needed
    // to prove that it was there.
    EXPECT_EQ(err.find("36 - invalid"), err.rfind("36 - invalid")) << err;
    EXPECT_NE(err.find("36 - invalid"), std::string::npos);
    EXPECT_EQ(top->data_pointer, before.data_pointer);
    EXPECT_EQ(top->flags, before.flags);
    EXPECT_EQ(describe(*top), value);
  }
}

// However the error of a slice is found (a pole the frame finds before it posts, a complex pole
// only the gamma function finds, a pole inside a nested value, in the first, a middle or the
// last slice), the call itself raises it once before it returns, leaves nothing for a later
// join, leaves the operand as it was and counts nothing: no flops, no operations.
TEST_P(MonadicParity, AFailureIsRaisedByTheCallAndCountsNothing) {
  startslots(GetParam());
  // Forty threes, each with the valid factorial 6, with one element replaced; the other slices
  // therefore have real work that must not be counted.
  auto with = [](size_t at, dataelement e) {
    std::vector<dataelement> es(40, I(3));
    es[at] = e;
    return array(es);
  };
  const struct {
    const char* name;
    std::function<point()> operand;
    int code;
  } cases[] = {
      {"integer pole, first slice", [&] { return with(0, I(-1)); }, 36},
      {"real pole, middle slice", [&] { return with(20, R(-2)); }, 36},
      {"complex pole, last slice", [&] { return with(39, C(-2, 0)); }, 130},
      {"nested pole, last slice", [&] { return with(39, sub(integers({1, -1}))); }, 36},
      {"nested pole, middle slice", [&] { return with(20, sub(reals({0.5, -3}))); }, 36},
  };
  // Under the fixture's usual #CT, -2i0 is already refused with 36, as in DomainErrors. At 0 it
  // gets as far as the gamma function and raises 130, which takes the error down the other path.
  dropvalue(&quads[6]);
  quads[6] = scalar(R(0));  // so that -2i0 is the gamma function's pole
  for (const auto& c : cases) {
    put(c.operand());
    point before = *top;
    std::string value = describe(*top);
    // Every counter the call could touch is read beforehand: the flops of all threads, the
    // instruction's entry in the timing table and the element count of the sentence.
    double flops = allflops(), row = InstructionTiming[op::FACTORIAL].flops;
    double counted = interp.sentenceelements;
    instruction.opcode = op::FACTORIAL;
    int code = 0;
    testing::internal::CaptureStderr();
    try {
      // Called directly and not through call(), which joins the threads inside its try block and
      // would hide whether the primitive raised the error itself or left it for the join.
      monadicof(op::FACTORIAL)(top, &instruction, quads, calledby::machine);
    } catch (const pelmar_error& e) {
      code = e.code;
    }
    // Nothing may be left pending for this join. It also comes before the counters are read again,
    // so that no thread can still be adding to them.
    EXPECT_NO_THROW(wait_for_coprocessors()) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    std::string report = std::to_string(c.code) + " - ";
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_NE(err.find(report), std::string::npos) << c.name << err;
    EXPECT_EQ(err.find(report), err.rfind(report)) << c.name << err;
    EXPECT_EQ(top->data_pointer, before.data_pointer) << c.name;
    EXPECT_EQ(top->flags, before.flags) << c.name;
    EXPECT_EQ(describe(*top), value) << c.name;
    // Slices that succeeded beside the failing one have counted nothing either, since the sum
    // covers all thread records.
    EXPECT_EQ(allflops(), flops) << c.name;
    EXPECT_EQ(InstructionTiming[op::FACTORIAL].flops, row) << c.name;
    EXPECT_EQ(interp.sentenceelements, counted) << c.name;
  }
}

// An operand one of whose octonion blocks is held elsewhere too is not rewritten in place: its
// cell would need a new block, and storage could run out half-way through the rewrite.
TEST_F(MonadicRules, AnOperandThatWouldMakeOctonionBlocksGoesToANewBlock) {
  dataelement o = O({1, 2});
  dataelement shared = O({3});
  // The test's own hold, which gives the third element's component block two holders and keeps it
  // readable after the operand is gone.
  takeblock(shared.octonion);
  put(array({o, R(1.5), shared}));
  dataelement* cells = top->data_pointer;
  double* own = o.octonion;
  ASSERT_EQ(call(op::NEGATIVE), 0);
  // One shared component block is enough to send the whole operand to a new block, not just the
  // element concerned.
  EXPECT_NE(top->data_pointer, cells);
  EXPECT_EQ(describe(*top), "[3] (-1,-2,-0,-0,-0,-0,-0,-0) -1.5 (-3,-0,-0,-0,-0,-0,-0,-0)");
  // The first octonion's block was held once and could have been reused, but it too is replaced.
  EXPECT_NE(top->data_pointer[0].octonion, own);
  EXPECT_EQ(shared.octonion[0], 3);
  // The operand's hold has gone with its old block, and only the test's is left, on components
  // that still read 3.
  EXPECT_EQ(blockcount(shared.octonion), 1);
  release(shared.octonion);
  // Each block held once: the operand's block and its octonions' own blocks receive the result.
  o = O({1, 2});
  put(array({o, R(1.5)}));
  cells = top->data_pointer;
  ASSERT_EQ(call(op::NEGATIVE), 0);
  EXPECT_EQ(top->data_pointer, cells);
  // Assigning o to the array copied its pointer, so o.octonion still names the block that the
  // array now owns and can show that the components were rewritten where they were.
  EXPECT_EQ(top->data_pointer[0].octonion, o.octonion);
}

// The operands of 107, 121 and 11 elements divide evenly by none of these counts, while the 40 of
// the failure tests divide by 5 alone, so uneven splits are covered as well as an even one.
INSTANTIATE_TEST_SUITE_P(Slots, MonadicParity, ::testing::Values(3u, 5u, 9u));

}  // namespace
