/*
 * Runs INTERVAL on operands built in place and checks what it leaves on top of the stack: the
 * value, its flags and forms, the operation and flop counts, or an error code with the operand
 * intact. Each case makes an operand, puts it on the stack and runs the primitive through the
 * fixture, which yields 0 or the error code. The parallel cases compute their serial results
 * first, since the workers run from start() until TearDown, and wait for the job before they read
 * a cell. They also lower interp.MIN_PARALLEL, shared interpreter state that has to be put back
 * afterwards.
 */
#include "arrays/interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "parallel/coprocessor.h"
#include "core/timing.h"
#include "structure_values.h"

namespace {

using namespace structuretest;

struct IntervalPrimitive : Stack {
  // The leading :: is needed: inside the struct the plain name is this member, not the primitive's
  // function.
  int interval() { return run(::interval, op::INTERVAL); }
};

// Flags of a vector result of integers or of reals; rows whose result has length 1 add
// ISONEELEMENT.
constexpr uint32_t VI = ISVECTOR | HASINTEGER, VR = ISVECTOR | HASREAL;

// One row of the results table. Only io has a default, so a row names it just where the result
// depends on another start.
struct result {
  const char* name;
  // A function rather than a ready value, so that the operand is made only when its row runs.
  std::function<point()> operand;
  // The shape stands in brackets before the cells. A scalar has no brackets, so its text starts
  // with the space (" 0"), and an empty array is its shape alone ("[0 3]").
  std::string value;  // describe() of the result
  uint32_t flags;
  // An empty result has no cell to compare, so the 0 in its row goes unread.
  uint16_t form;      // of every element
  // First value counted from a single number: 3 gives 1 2 3 with io 1 and 0 1 2 with io 0; -3 with
  // io 0 gives 0 -1 -2.
  int64_t io = 1;
};

// Two items give start and end, a third the step, and the length is the whole steps that fit plus
// one: 1 to 10 by 4 has two steps, so 1 5 9. Without a step the direction follows the bounds. A
// lattice applies this to each component, and trailing components that are zero throughout the
// operand add no axis: 3+0i gives a plain vector, quaternion 2 1 1 0 an array of rank 3.
TEST_F(IntervalPrimitive, Results) {
  // A fraction is treated differently alone and in a component: real 2.5 by itself is refused with
  // 153 in the error cases, while 2.7+0i is cut to 2 and gives 1 2. Values within tolerance of an
  // integer count as that integer, so a step of 2.0000000000000004 still gives an integer vector.
  // Several numbers in a vector have the form CARTESIAN, a single one NUMBER.
  result cases[] = {
      {"five", [] { return scalar(integer(5)); }, "[5] 1 2 3 4 5", VI, CARTESIAN},
      {"minus three", [] { return scalar(integer(-3)); }, "[3] -1 -2 -3", VI, CARTESIAN},
      {"one", [] { return scalar(integer(1)); }, "[1] 1", VI | ISONEELEMENT, NUMBER},
      {"two", [] { return scalar(integer(2)); }, "[2] 1 2", VI, CARTESIAN},
      {"three from 0", [] { return scalar(integer(3)); }, "[3] 0 1 2", VI, CARTESIAN, 0},
      {"minus three from 0", [] { return scalar(integer(-3)); }, "[3] 0 -1 -2", VI, CARTESIAN, 0},
      {"tolerant three", [] { return scalar(real(3.0000000000000004)); }, "[3] 1 2 3", VI,
       CARTESIAN},
      {"2.5 to 5", [] { return reals({2.5, 5}); }, "[3] 2.5 3.5 4.5", VR, CARTESIAN},
      {"5 to 1", [] { return integers({5, 1}); }, "[5] 5 4 3 2 1", VI, CARTESIAN},
      {"1 to 10 by 3", [] { return integers({1, 10, 3}); }, "[4] 1 4 7 10", VI, CARTESIAN},
      {"1 to 10 by 4", [] { return integers({1, 10, 4}); }, "[3] 1 5 9", VI, CARTESIAN},
      {"10 to 1 by -4", [] { return integers({10, 1, -4}); }, "[3] 10 6 2", VI, CARTESIAN},
      // Bounds whose difference overflows a double still give the steps between them.
      {"-1e308 to 1e308 by 1e308", [] { return reals({-1e308, 1e308, 1e308}); }, "[3] -1e+308 0 1e+308", VR,
       CARTESIAN},
      {"the largest double down to its negative by -1e308",
       [] { return reals({1.7976931348623157e308, -1.7976931348623157e308, -1e308}); },
       "[4] 1.7976931348623157e+308 7.976931348623157e+307 -2.0230686513768431e+307 -1.2023068651376843e+308", VR, CARTESIAN},
      {"1 to 2 by 0.5", [] { return array({integer(1), integer(2), real(0.5)}); },
       "[3] 1 1.5 2", VR, CARTESIAN},
      {"tolerant step", [] { return array({integer(1), integer(7), real(2.0000000000000004)}); },
       "[4] 1 3 5 7", VI, CARTESIAN},
      {"one element from two", [] { return integers({4, 4}); }, "[1] 4", VI | ISONEELEMENT,
       NUMBER},
      {"1x3 matrix", [] { return array({integer(1), integer(10), integer(3)}, {1, 3}); },
       "[4] 1 4 7 10", VI, CARTESIAN},
      {"far apart", [] { return integers({INT64_MAX - 1, INT64_MAX}); },
       "[2] 9223372036854775806 9223372036854775807", VI, CARTESIAN},
      {"e", [] { return scalar(character('%')); }, "[6] ' ' '!' '\"' '#' '$' '%'",
       ISVECTOR | HASASCII, CHARACTERS},
      {"a to e", [] { return text("ae"); }, "[5] 'a' 'b' 'c' 'd' 'e'", ISVECTOR | HASASCII,
       CHARACTERS},
      {"e to a", [] { return text("ea"); }, "[5] 'e' 'd' 'c' 'b' 'a'", ISVECTOR | HASASCII,
       CHARACTERS},
      {"blank", [] { return scalar(character(' ')); }, "[1] ' '",
       ISVECTOR | HASASCII | ISONEELEMENT, CHARACTERS},
      // Lattices: component 0 varies fastest.
      {"3+2i", [] { return scalar(complexnumber(3, 2, CARTESIAN)); },
       "[3 2] (1,1) (2,1) (3,1) (1,2) (2,2) (3,2)", ISARRAY | HASCOMPLEX, CARTESIAN},
      {"-2+3i", [] { return scalar(complexnumber(-2, 3, NUMBER)); },
       "[2 3] (-1,1) (-2,1) (-1,2) (-2,2) (-1,3) (-2,3)", ISARRAY | HASCOMPLEX, NUMBER},
      {"3+0i", [] { return scalar(complexnumber(3, 0, NUMBER)); }, "[3] 1 2 3", VI, CARTESIAN},
      {"2.7+0i", [] { return scalar(complexnumber(2.7, 0, NUMBER)); }, "[2] 1 2", VI, CARTESIAN},
      {"2.5+2i", [] { return scalar(complexnumber(2.5, 2, NUMBER)); }, "[2 2] (1,1) (2,1) (1,2) (2,2)",
       ISARRAY | HASCOMPLEX, NUMBER},
      {"1+1i to 2+3i", [] { return array({complexnumber(1, 1, NUMBER), complexnumber(2, 3, NUMBER)}); },
       "[2 3] (1,1) (2,1) (1,2) (2,2) (1,3) (2,3)", ISARRAY | HASCOMPLEX, CARTESIAN},
      {"2+3i to 1+1i", [] { return array({complexnumber(2, 3, NUMBER), complexnumber(1, 1, NUMBER)}); },
       "[2 3] (2,3) (1,3) (2,2) (1,2) (2,1) (1,1)", ISARRAY | HASCOMPLEX, CARTESIAN},
      {"1+0i to 4+0i", [] { return array({complexnumber(1, 0, NUMBER), complexnumber(4, 0, NUMBER)}); },
       "[4] 1 2 3 4", VI, CARTESIAN},
      {"1+0i to 2+0i by 0.5",
       [] { return array({complexnumber(1, 0, NUMBER), complexnumber(2, 0, NUMBER), complexnumber(0.5, 0, NUMBER)}); },
       "[3] 1 1.5 2", VR, CARTESIAN},
      {"0 to 1+1i by 0.5+0.5i",
       [] { return array({complexnumber(0, 0, NUMBER), complexnumber(1, 1, NUMBER), complexnumber(0.5, 0.5, NUMBER)}); },
       "[3 3] (0,0) (0.5,0) (1,0) (0,0.5) (0.5,0.5) (1,0.5) (0,1) (0.5,1) (1,1)",
       ISARRAY | HASCOMPLEX, CARTESIAN},
      {"quaternion 2 3 0 0", [] { return scalar(quaternion(2, 3, 0, 0, NUMBER)); },
       "[2 3] (1,1) (2,1) (1,2) (2,2) (1,3) (2,3)", ISARRAY | HASCOMPLEX, NUMBER},
      {"quaternion 2 1 1 0", [] { return scalar(quaternion(2, 1, 1, 0, NUMBER)); },
       "[2 1 1] (1,1,1,0) (2,1,1,0)", ISARRAY | HASQUATERNION, NUMBER},
      {"quaternion 1 2 1 2", [] { return scalar(quaternion(1, 2, 1, 2, NUMBER)); },
       "[1 2 1 2] (1,1,1,1) (1,2,1,1) (1,1,1,2) (1,2,1,2)", ISARRAY | HASQUATERNION, NUMBER},
      {"octonion with four components", [] { return scalar(octonion({1, 2, 1, 1}, NUMBER)); },
       "[1 2 1 1] (1,1,1,1) (1,2,1,1)", ISARRAY | HASQUATERNION, NUMBER},
      {"octonion of rank 6", [] { return scalar(octonion({2, 1, 1, 1, 1, -1}, NUMBER)); },
       "[2 1 1 1 1 1] (1,1,1,1,1,-1,0,0) (2,1,1,1,1,-1,0,0)", ISARRAY | HASOCTONION, NUMBER},
      // Polar items hold cartesian components: the lattice runs over them, marked POLAR.
      {"polar items", [] { return array({complexnumber(1, 0, POLAR), complexnumber(2, 1, POLAR)}); },
       "[2 2] (1,0) (2,0) (1,1) (2,1)", ISARRAY | HASCOMPLEX, POLAR},
      {"polar and cartesian",
       [] { return array({complexnumber(1, 0, POLAR), complexnumber(2, 1, CARTESIAN)}); },
       "[2 2] (1,0) (2,0) (1,1) (2,1)", ISARRAY | HASCOMPLEX, POLAR},
      {"one-element lattice", [] { return array({complexnumber(1, 1, NUMBER), complexnumber(1, 1, NUMBER)}); },
       "[1 1] (1,1)", ISARRAY | HASCOMPLEX | ISONEELEMENT, NUMBER},
      {"one-element polar lattice",
       [] { return array({complexnumber(1, 1, POLAR), complexnumber(1, 1, POLAR)}); },
       "[1 1] (1,1)", ISARRAY | HASCOMPLEX | ISONEELEMENT, POLAR},
      // An extent 0 gives an empty array of the lattice's shape.
      {"0+3i", [] { return scalar(complexnumber(0, 3, NUMBER)); }, "[0 3]", ISARRAY | ISEMPTY, 0},
      // An empty operand gives the scalar 0; the integer 0 gives the empty vector.
      {"empty vector", [] { return integers({}); }, " 0", ISSCALAR | HASINTEGER, NUMBER},
      {"empty matrix", [] { return array({}, {0, 3}); }, " 0", ISSCALAR | HASINTEGER, NUMBER},
      {"zero", [] { return scalar(integer(0)); }, "[0]", ISVECTOR | ISEMPTY, 0},
      {"0+0i", [] { return scalar(complexnumber(0, 0, NUMBER)); }, "[0]", ISVECTOR | ISEMPTY, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    quads[2].data_pointer[0].integer = c.io;
    put(c.operand());
    // The comparison of flags below masks out PACKED alone, so a GLOBAL carried over to the result
    // fails the row.
    top->flags |= GLOBAL;  // every flag of the operand goes
    ASSERT_EQ(interval(), 0);
    EXPECT_EQ(describe(*top), c.value);
    EXPECT_EQ(top->flags & ~PACKED, c.flags);  // held packed or as cells, the same value
    // Index of the last element: five elements give 4, an empty result gives 0 rather than -1.
    EXPECT_EQ(top->last, top->elements ? static_cast<int32_t>(top->elements) - 1 : 0);
    // An empty array still has depth 1, because the rank decides and not the element count.
    EXPECT_EQ(top->depth, top->rank ? 1 : 0);
    // An empty result must hold no data block at all, not one of length zero.
    if (!top->elements) {
      EXPECT_EQ(top->data_pointer, nullptr);
    }
    for (uint32_t i = 0; i < top->elements; ++i) {
      EXPECT_EQ(cellvalue(*top, i).form, c.form) << i;
      EXPECT_EQ(cellvalue(*top, i).attributes, 0) << i;
    }
  }
}

// One operation is counted for each element of the result, and for the scalar that an empty
// operand gives. Integers and characters cost no flops; a real costs one for each element, a
// lattice one for each axis of each element: 2 by 3 by 1 is 6 elements on 3 axes, so 18.
TEST_F(IntervalPrimitive, CountsOperationsAndFlops) {
  struct counted {
    std::function<point()> operand;
    double operations, flops;
  } cases[] = {
      {[] { return scalar(integer(5)); }, 5, 0},
      {[] { return reals({1.5, 4.5}); }, 4, 4},
      {[] { return integers({1, 1, 1}); }, 1, 0},
      {[] { return reals({1.5, 1.5}); }, 1, 1},
      {[] { return scalar(complexnumber(3, 2, NUMBER)); }, 6, 12},
      {[] { return scalar(quaternion(2, 3, 1, 0, NUMBER)); }, 6, 18},
      {[] { return text("az"); }, 26, 0},
      {[] { return integers({}); }, 1, 0},
  };
  for (auto& c : cases) {
    put(c.operand());
    interp.sentenceelements = 0;
    // Several rows expect 0 flops, so the count starts at a value no row expects; otherwise a run
    // that never set it would pass.
    interp.lastflops = -1;
    ASSERT_EQ(interval(), 0);
    EXPECT_EQ(interp.sentenceelements, c.operations) << describe(*top);
    EXPECT_EQ(interp.lastflops, c.flops) << describe(*top);
  }
}

// Each refusal has to come before the operand is touched. Some rows break more than one rule or
// sit just past a limit, so the code they expect also fixes which check answers first.
TEST_F(IntervalPrimitive, ErrorsLeaveTheOperand) {
  struct refused {
    const char* name;
    std::function<point()> operand;
    int code;
  } cases[] = {
      {"2.5 alone", [] { return scalar(real(2.5)); }, 153},
      {"NaN alone", [] { return scalar(real(std::nan(""))); }, 153},
      {"2^63 alone", [] { return scalar(real(9223372036854775808.0)); }, 153},
      {"1 to 10 by -1", [] { return integers({1, 10, -1}); }, 158},
      {"10 to 1 by 1", [] { return integers({10, 1, 1}); }, 158},
      {"step 0", [] { return integers({1, 10, 0}); }, 158},
      {"real step 0", [] { return reals({1, 10.5, 0}); }, 158},
      {"real step away", [] { return reals({1, 10.5, -0.5}); }, 158},
      {"control character", [] { return scalar(character('\a')); }, 158},
      {"three characters", [] { return text("abc"); }, 155},
      {"character and number", [] { return array({character('a'), integer(5)}); }, 156},
      {"integer and complex", [] { return array({integer(1), complexnumber(2, 3, NUMBER)}); }, 157},
      {"number and character", [] { return array({integer(1), character('a')}); }, 157},
      {"four items", [] { return integers({1, 2, 3, 4}); }, 154},
      {"nested", [] { return array({sub(integers({1, 2}))}); }, 154},
      {"a file", [] {
         dataelement f{};
         f.kind = FILEKIND;
         f.name = static_cast<char*>(newblock(8));
         // Only the flags and the data are replaced below; the remaining fields, such as rank and
         // element count, are those of summation.
         point p = summation;
         p.flags = ISSCALAR;
         p.data_pointer = newdata(1);
         p.data_pointer[0] = f;
         return p;
       }, 142},
      {"an instruction", [] {
         point p{};
         p.rank = OPERATOR;
         p.flags = ISOPERATOR;
         return p;
       }, 142},
      // Counts that do not fit a point are refused, never cut to 32 bits.
      {"five billion", [] { return scalar(integer(5000000000)); }, 146},
      {"minus five billion", [] { return scalar(integer(-5000000000)); }, 146},
      {"most negative", [] { return scalar(integer(INT64_MIN)); }, 146},
      {"0 to five billion", [] { return integers({0, 5000000000}); }, 146},
      {"whole range", [] { return integers({INT64_MIN, INT64_MAX}); }, 146},
      {"4294967296 by 1", [] { return integers({1, 4294967297, 1}); }, 146},
      {"reals far apart", [] { return reals({0.5, 1e10}); }, 146},
      {"real to infinity", [] { return reals({0.5, INFINITY}); }, 146},
      {"real NaN end", [] { return reals({0.5, std::nan("")}); }, 146},
      // Lattices.
      {"component 1e19", [] { return scalar(complexnumber(2, 1e19, NUMBER)); }, 153},
      {"NaN component", [] { return scalar(quaternion(2, 1, std::nan(""), 0)); }, 153},
      {"complex and quaternion", [] { return array({complexnumber(1, 1, NUMBER), quaternion(2, 2, 1, 1, NUMBER)}); },
       157},
      {"by 0.5-0.5i",
       [] { return array({complexnumber(0, 0, NUMBER), complexnumber(1, 1, NUMBER), complexnumber(0.5, -0.5, NUMBER)}); },
       158},
      {"zero step along an axis",
       [] { return array({complexnumber(1, 0, NUMBER), complexnumber(3, 1, NUMBER), complexnumber(1, 0, NUMBER)}); }, 158},
      {"too big before the directions",
       [] {
         // Two refusals apply here: each step of -1 leads away from 1e9, and four axes of about
         // 1e9 each ask for about 1e36 elements. Expecting 146 rather than 158 fixes that the size
         // is judged before the directions.
         return array({quaternion(0, 0, 0, 0, NUMBER), quaternion(1e9, 1e9, 1e9, 1e9, NUMBER),
                       quaternion(-1, -1, -1, -1, NUMBER)});
       }, 146},
      {"scalar too big", [] { return scalar(complexnumber(100000, 100000, NUMBER)); }, 146},
      {"extent beyond a point", [] { return scalar(complexnumber(5e9, 1, NUMBER)); }, 146},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.operand());
    // A plain copy of the point, pointers included, to compare with later; it takes no hold on the
    // data.
    point before = *top;
    // A point of negative rank is not an array to describe, so such a row is checked by its bytes
    // and error code alone.
    std::string was = top->rank >= 0 ? describe(*top) : "";
    EXPECT_EQ(interval(), c.code);
    // Comparing the bytes covers the data pointer too, so an equal value moved to a new block
    // would fail.
    EXPECT_EQ(std::memcmp(&before, top, sizeof(point)), 0);
    if (top->rank >= 0) {
      // The bytes of the point say nothing of the cells behind its pointer; this catches a cell
      // overwritten in place.
      EXPECT_EQ(describe(*top), was);
    }
  }
}

// INTERVAL must not build its five elements in the operand's own block while another value still
// refers to it.
TEST_F(IntervalPrimitive, SharedOperandIsNotChanged) {
  put(integers({1, 9, 2}));
  point other = *top;
  // The copy above shares the operand's block; this counts it as a second holder, which is what
  // the primitive has to respect.
  holdvalue(&other);
  ASSERT_EQ(interval(), 0);
  EXPECT_EQ(describe(*top), "[5] 1 3 5 7 9");
  EXPECT_EQ(describe(other), "[3] 1 9 2");
  dropvalue(&other);
}

TEST_F(IntervalPrimitive, OctonionOperandsAreReleased) {
  // Runs clean under the leak checker only when the operand's component blocks are given up.
  put(array({octonion({1, 1, 0, 0, 0, 1}, NUMBER), octonion({2, 2, 0, 0, 0, 2}, NUMBER)}));
  ASSERT_EQ(interval(), 0);
  // Each axis runs from 1 to 2 or stays at 0, so the extents are 2 2 1 1 1 2 and there are 8
  // cells. The sixth component is the last nonzero one, which makes the rank 6; the two zeros
  // ending each cell lie beyond it.
  EXPECT_EQ(describe(*top), "[2 2 1 1 1 2] (1,1,0,0,0,1,0,0) (2,1,0,0,0,1,0,0) "
                            "(1,2,0,0,0,1,0,0) (2,2,0,0,0,1,0,0) (1,1,0,0,0,2,0,0) "
                            "(2,1,0,0,0,2,0,0) (1,2,0,0,0,2,0,0) (2,2,0,0,0,2,0,0)");
}

// With worker threads: large results are handed off and equal the serial ones.
class ParallelInterval : public Stack, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // Read when the fixture is constructed, so before start() can change it.
  int64_t savedmin = interp.MIN_PARALLEL;
  void TearDown() override {
    // A case that ends before start() has made any workers has none to stop.
    if (interp.processors > 1) {
      // Workers are stopped before what they run on is released, and both happen before the stack
      // they write to is torn down.
      stopcoprocessors();
      releasecoprocessors();
    }
    interp.MIN_PARALLEL = savedmin;
    Stack::TearDown();
  }
  void start() {
    registerkernel(op::INTERVAL, intervalkernel);  // as installing the instruction does
    makecoprocessors(GetParam());
    ASSERT_EQ(startcoprocessors(quads), GetParam());
    // The threshold grows with the slots, 2002 elements for two and 4004 for four, so that
    // moderate results are already handed off.
    interp.MIN_PARALLEL = 1001 * GetParam();
  }
  // The result of INTERVAL of the operand, joined.
  point result(point operand) {
    put(operand);
    EXPECT_EQ(run(::interval, op::INTERVAL), 0);
    // Workers may still be writing their slices when run returns; copying the point out before
    // they finish would let the caller read unfinished cells.
    wait_for_coprocessors();
    point r = *top;
    *top = point{};
    // The stack's top has been emptied, so the caller is now the holder and has to give the value
    // up with dropvalue.
    return r;
  }
};

TEST_P(ParallelInterval, ResultsEqualTheSerialOnes) {
  // All but the third are above the highest threshold, 4004: the smallest of them is the last,
  // with 5 values on each of 6 axes, 15625 elements. The two blanks give a single element, which
  // stays serial even with workers running.
  std::function<point()> operands[] = {
      [] { return scalar(integer(1000000)); },
      [] { return integers({-7, 2999993, 3}); },
      [] { return text("  "); },
      [] { return scalar(complexnumber(1000, -1000, NUMBER)); },
      [] { return scalar(quaternion(100, 50, 2, 2, NUMBER)); },
      [] { return array({octonion({0, 0, 0, 0, 0, 0}, NUMBER), octonion({4, 4, 4, 4, 4, 4}, POLAR)}); },
  };
  std::vector<point> serial;
  // These runs must come before start(), while there are no workers to share them. Each operand is
  // made again for the parallel run.
  for (auto& o : operands) serial.push_back(result(o()));
  start();
  for (size_t i = 0; i < serial.size(); ++i) {
    point parallel = result(operands[i]());
    EXPECT_EQ(parallel.flags, serial[i].flags) << i;
    // Has to stop the case on a difference, since the loop below indexes both values by one count.
    ASSERT_EQ(parallel.elements, serial[i].elements) << i;
    EXPECT_EQ(describe(parallel), describe(serial[i])) << i;
    // The description shows components but not forms, so a slice that marked its cells wrongly,
    // say NUMBER for POLAR, shows only here.
    for (uint32_t j = 0; j < parallel.elements; ++j)
      ASSERT_EQ(cellvalue(parallel, j).form, cellvalue(serial[i], j).form) << i << " " << j;
    dropvalue(&parallel);
    dropvalue(&serial[i]);
  }
}

// From 0.1 to 100000.1 by 0.1 is about a million reals, none of the steps exact in binary. The
// main thread's slice must equal the serial cells exactly; the workers' slices may differ by a
// relative 1e-9.
TEST_P(ParallelInterval, RealsDifferOnlyInTheLastBits) {
  point serial = result(array({real(0.1), real(100000.1), real(0.1)}));
  start();
  // Cleared after the serial run, so that the count read at the end is that of the parallel run
  // alone.
  interp.from_coprocessor[0].flops = 0;
  point parallel = result(array({real(0.1), real(100000.1), real(0.1)}));
  ASSERT_EQ(parallel.elements, serial.elements);
  EXPECT_EQ(parallel.flags, ISVECTOR | HASREAL | PACKED);
  // UPPER gives the last index of slot 0's slice, so one more is its length. With one flop for
  // each real, it is also the flop count expected of the main thread.
  uint32_t main = static_cast<uint32_t>(UPPER(serial.elements, GetParam(), 0)) + 1;
  for (uint32_t j = 0; j < serial.elements; ++j) {
    double a = cellvalue(serial, j).real, b = cellvalue(parallel, j).real;
    if (j < main) ASSERT_EQ(a, b) << j;
    else ASSERT_NEAR(a, b, 1e-9 * std::fabs(a)) << j;
  }
  // The main thread counts its own slice.
  EXPECT_EQ(interp.from_coprocessor[0].flops, main);
  dropvalue(&parallel);
  dropvalue(&serial);
}

// The limit itself stays serial: with two slots 2002 elements are made by the main thread alone
// and 2003 are posted as a job.
TEST_P(ParallelInterval, HandsOffOnlyAboveMinParallel) {
  start();
  for (int64_t extra : {0, 1}) {
    // Wiped on each turn, so that an opcode found afterwards was posted by this run and not by an
    // earlier one.
    to_coprocessors.instruction = point{};
    put(scalar(integer(interp.MIN_PARALLEL + extra)));
    ASSERT_EQ(run(::interval, op::INTERVAL), 0);
    EXPECT_EQ(to_coprocessors.instruction.opcode == op::INTERVAL, extra == 1);
    // The last cell belongs to the last slice, which a worker may still be writing.
    wait_for_coprocessors();
    EXPECT_EQ(cellvalue(*top, top->elements - 1).integer, interp.MIN_PARALLEL + extra);
    EXPECT_EQ(cellvalue(*top, top->elements - 1).form, CARTESIAN);
  }
  // A pending result is joined before INTERVAL reads it: by the class check, which the case
  // called here goes without, so the join is the one the opcode table asks of it.
  EXPECT_EQ(Joins[op::INTERVAL], joins::always);
  put(scalar(integer(interp.MIN_PARALLEL + 1)));
  ASSERT_EQ(run(::interval, op::INTERVAL), 0);
  // The refusal below leaves its operand in place, so this pointer still finds the value
  // afterwards.
  point* pending = top;
  join();
  // The joined vector has far more than three items, hence 154.
  EXPECT_EQ(run(::interval, op::INTERVAL), 154);
  // Index MIN_PARALLEL is the last cell, as the vector is one longer: with two slots, cell 2002
  // holds 2003.
  EXPECT_EQ(cellvalue(*pending, interp.MIN_PARALLEL).integer, interp.MIN_PARALLEL + 1);
}

// The slots include the main thread's own, slot 0.
INSTANTIATE_TEST_SUITE_P(Slots, ParallelInterval, ::testing::Values(2u, 4u));

}  // namespace
