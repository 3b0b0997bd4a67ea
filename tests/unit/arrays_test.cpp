// The machine's array instructions, RESHAPE and the enlist and match helpers, run through the
// machine on a stack of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/instructions.h"
#include "core/random.h"
#include "parallel/coprocessor.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "arrays/nestedwalks.h"
#include "core/reshape.h"
#include "core/printer.h"
#include "values.h"
#include "environment.h"

namespace {

using namespace testvalues;

// ---- Values ----

point truth(int64_t v) {
  // The element is made as an ordinary integer and then given the form BOOLEAN, since the exact
  // match rows expect a truth value and not a plain number.
  point p = scalar(integer(v));
  p.data_pointer[0].form = BOOLEAN;
  return p;
}

// The extra flags let an empty vector remember a kind. FIRST of one with HASASCII gives a blank,
// FIRST of one without gives the integer 0.
point empty(uint32_t extra = 0) { return emptyvector(extra); }

// A named point instead of an array: SHAPE answers it with the characters of its name and RANK
// with a negative number.
point address(const char* name) { return namepoint(ADDRESS, 0, name, ISADDRESS); }

std::string shown(const point& p) {
  // open_memstream allocates the buffer and sets buffer and size. Both are final only once the
  // stream is closed, so fclose comes before the copy, and the buffer must then be freed here.
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  disass(f, "", p, 0, 0);
  std::fclose(f);
  std::string s(buffer, size);
  std::free(buffer);
  return s;
}

// The display of a made value, which is then released.
std::string look(point p) {
  // The text is taken first, because dropvalue may free the blocks the display reads.
  std::string s = shown(p);
  dropvalue(&p);
  return s;
}

// ---- The machine ----

struct Machine : ::testing::Test {
  // base and top point into this vector, so it must not be resized while a test runs.
  std::vector<point> stack = std::vector<point>(64);
  point* base = &stack[1];
  // An empty stack has top one below base, at stack[0]. That slot exists so that this pointer
  // stays inside the vector; 63 slots are left for values.
  point* top = base - 1;
  // The instructions read these through the activation that run() builds. Just entries 2 and 6 are
  // filled; entry 2 is the lowest value DEAL may draw.
  point quads[8]{};

  static void SetUpTestSuite() {
    // interp is shared by the whole process, so coprocessors are made just when no earlier suite
    // has made them.
    if (!interp.from_coprocessor) makecoprocessors(1);
    installfolders();
  }
  void SetUp() override {
    // Each test has a fixture with a new stack, so the global limit has to be moved to it before
    // anything runs; otherwise it would still point into the stack of an earlier test.
    interp.stacklast = &stack.back();
    quads[2] = scalar(integer(1));
    quads[6] = scalar(real(1e-15));
  }
  void TearDown() override {
    while (top >= base) dropvalue(top--);
    // Whatever a test left on the stack is released above, so a test may end, or stop at a failed
    // ASSERT, with values still pushed.
    dropvalue(&quads[2]);
    dropvalue(&quads[6]);
  }
  // The stack takes over the caller's hold and adds none. A test that keeps using the value after
  // the instruction has consumed it must call holdvalue itself.
  void push(point p) { *++top = p; }
  // Runs one instruction; the instruction point holds no blocks, so nothing is released.
  void run(uint16_t opcode, uint16_t aux = 0) {
    // No length is passed on, so the empty point after the instruction marks the end of the code.
    point code[2] = {operatorpoint(opcode, aux), point{}};
    activation caller{};  // the instruction runs as a call's body would, one level down
    // The fixture's quads are handed down by pointer, so a value a test writes into them
    // beforehand is what the instruction sees.
    caller.quads = quads;
    activation called = calledrun(code, nullptr, caller);
    // The instruction may consume operands, so top is replaced by the one the run returns.
    // Pointers to stack entries taken before a run may no longer be the top.
    top = runcalled(called, nullptr, nullptr, base, top);
  }
  int64_t depth() const { return top - base + 1; }
  std::string tos() const { return shown(*top); }
};

// Unlike look(), this leaves the value alive. The table test still reads the rank and element
// count of the result and drops it afterwards.
std::string expected(const point& p) { return shown(p); }

using ArrayTable = Machine;

// Each row pushes its operands in order, runs one instruction and compares the display, flags,
// rank and element count of what is on top. The display alone would not show a wrong flag.
TEST_F(ArrayTable, MonadicAndDyadicResults) {
  // The expected display is printed from a value built by hand, so the comparison is of values.
  struct want {
    const char* what;
    // aux selects a variant of the instruction: FIRST with aux FIRST opens the first element,
    // MATCH with aux EXACT gives a truth value, REST with aux REDUCE lowers the rank.
    uint16_t opcode, aux;
    // In push order, so the last one is on top. For COMPRESS, REPLICATE and RESHAPE that is the
    // data first, then the mask, count or shape.
    std::vector<point> operands;
    point result;
    // The complete set of flags expected, PACKED excepted, so an extra flag fails the row just as
    // a lacking one does.
    uint32_t flags;
  };
  auto v = [](std::vector<int64_t> x, std::vector<int64_t> e = {}) { return integers(x, e); };
  std::vector<want> rows;
  rows.push_back({"shape of scalar", op::SHAPE, 0, {scalar(integer(5))}, empty(), ISVECTOR | ISEMPTY});
  rows.push_back({"shape of vector", op::SHAPE, 0, {v({1, 2, 3})}, v({3}), ISVECTOR | ISONEELEMENT | HASINTEGER});
  // The shape of an empty vector is not itself empty: it is the one-element vector holding 0.
  rows.push_back({"shape of empty", op::SHAPE, 0, {empty()}, v({0}), ISVECTOR | ISONEELEMENT | HASINTEGER});
  rows.push_back({"shape of 2x3", op::SHAPE, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3})}, v({2, 3}), ISVECTOR | HASINTEGER});
  rows.push_back({"shape of address", op::SHAPE, 0, {address("abc")}, text("abc"), ISVECTOR | HASASCII});
  rows.push_back({"rank of matrix", op::RANK, 0, {v({1, 2, 3, 4}, {2, 2})}, scalar(integer(2)), ISSCALAR | HASINTEGER});
  rows.push_back({"rank of scalar", op::RANK, 0, {scalar(integer(2))}, scalar(integer(0)), ISSCALAR | HASINTEGER});
  rows.push_back({"rank of address", op::RANK, 0, {address("x")}, scalar(integer(-7)), ISSCALAR | HASINTEGER});
  rows.push_back({"depth of enclosed", op::DEPTH, 0, {array({sub(v({1, 2}))})}, scalar(integer(2)), ISSCALAR | HASINTEGER});
  rows.push_back({"ravel of scalar", op::RAVEL, 0, {scalar(integer(7))}, v({7}), ISVECTOR | ISONEELEMENT | HASINTEGER});
  rows.push_back({"ravel of 2x3", op::RAVEL, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3})}, v({1, 2, 3, 4, 5, 6}), ISVECTOR | HASINTEGER});
  rows.push_back({"enlist flat matrix", op::ENLIST, 0, {v({1, 2, 3, 4}, {2, 2})}, v({1, 2, 3, 4}), ISVECTOR | HASINTEGER});
  rows.push_back({"enlist nested", op::ENLIST, 0, {array({integer(1), sub(v({2, 3}))})}, v({1, 2, 3}), ISVECTOR | HASINTEGER});
  rows.push_back({"enlist of empty item", op::ENLIST, 0, {array({sub(empty())})}, empty(), ISVECTOR | ISEMPTY});
  // COMPLEXED goes with a mix of kinds: a character and an integer in one result set HASASCII,
  // HASINTEGER and COMPLEXED together.
  rows.push_back({"enlist mixed", op::ENLIST, 0, {array({character('a'), sub(v({2}))})},
                  array({character('a'), integer(2)}), ISVECTOR | HASASCII | HASINTEGER | COMPLEXED});
  rows.push_back({"first of vector", op::FIRST, 0, {v({5, 6, 7})}, scalar(integer(5)), ISSCALAR | HASINTEGER});
  // Elements are stored with the first index running fastest, so the 2 by 3 matrix 1 to 6 has the
  // columns 1 2, 3 4 and 5 6. FIRST takes the first position of the last axis, here the column 1
  // 2.
  rows.push_back({"first of 2x3", op::FIRST, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3})}, v({1, 2}), ISVECTOR | HASINTEGER});
  rows.push_back({"first of 2x3x4", op::FIRST, 0, {v(std::vector<int64_t>(24, 1), {2, 3, 4})},
                  v({1, 1, 1, 1, 1, 1}, {2, 3}), ISARRAY | HASINTEGER});
  // With no element to take, FIRST makes a fill element from the kind flag: a blank for empty
  // text, and in the next row the integer 0.
  rows.push_back({"first of empty text", op::FIRST, 0, {empty(HASASCII)}, scalar(character(' ')), ISSCALAR | HASASCII});
  rows.push_back({"first of empty", op::FIRST, 0, {empty()}, scalar(integer(0)), ISSCALAR | HASINTEGER});
  rows.push_back({"first of scalar", op::FIRST, 0, {scalar(integer(9))}, scalar(integer(9)), ISSCALAR | HASINTEGER});
  // The flags must be worked out again from the elements taken. The operand holds integers and
  // reals, but its first column 1 2 has integers alone, so HASREAL and COMPLEXED must go.
  rows.push_back({"first, kinds of the item", op::FIRST, 0,
                  {array({integer(1), integer(2), real(0.5), real(1.5)}, {2, 2})}, v({1, 2}), ISVECTOR | HASINTEGER});
  // With aux FIRST a single element is taken and its box opened, so the result is the vector 8 9.
  // The next row shows the same variant taking the scalar 4 from a matrix, not its first column.
  rows.push_back({"firstone of nested", op::FIRST, op::FIRST, {array({sub(v({8, 9})), integer(1)})}, v({8, 9}),
                  ISVECTOR | HASINTEGER});
  rows.push_back({"firstone of matrix", op::FIRST, op::FIRST, {v({4, 5, 6, 7}, {2, 2})}, scalar(integer(4)),
                  ISSCALAR | HASINTEGER});
  rows.push_back({"rest of vector", op::REST, 0, {v({5, 6, 7})}, v({6, 7}), ISVECTOR | HASINTEGER});
  rows.push_back({"rest of one", op::REST, 0, {v({5})}, empty(), ISVECTOR | ISEMPTY});
  rows.push_back({"rest of mixed kinds", op::REST, 0, {array({integer(1), character('a'), real(2.5)})},
                  array({character('a'), real(2.5)}), ISVECTOR | HASASCII | HASREAL | COMPLEXED});
  // A single box left over is still a one-element vector with a box in it; REST does not open it.
  rows.push_back({"rest of a pair with a box", op::REST, 0, {array({integer(1), sub(v({8, 9}))})},
                  array({sub(v({8, 9}))}), ISVECTOR | ISONEELEMENT | STRUCTURED | ISSTRUCTURE});
  rows.push_back({"rest of 2x3", op::REST, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3})}, v({3, 4, 5, 6}, {2, 2}), ISARRAY | HASINTEGER});
  // An emptied text keeps HASASCII, whereas the emptied integer vector above keeps no kind flag.
  rows.push_back({"rest of text one", op::REST, 0, {text("a")}, empty(HASASCII), ISVECTOR | ISEMPTY | HASASCII});
  // With aux REDUCE a last axis that shrinks to length 1 is dropped: the one column left of a 2 by
  // 2 matrix becomes the vector 3 4, and the one element left of a pair becomes a scalar.
  rows.push_back({"rrest of 2x2", op::REST, op::REDUCE, {v({1, 2, 3, 4}, {2, 2})}, v({3, 4}), ISVECTOR | HASINTEGER});
  rows.push_back({"rrest of pair", op::REST, op::REDUCE, {v({1, 2})}, scalar(integer(2)), ISSCALAR | ISONEELEMENT | HASINTEGER});
  rows.push_back({"mirror", op::MIRROR, 0, {v({1, 2, 3})}, v({3, 2, 1}), ISVECTOR | HASINTEGER});
  // REVERSE turns the stored elements end to end and keeps the extents, which reverses both axes
  // of the matrix.
  rows.push_back({"reverse 2x3", op::REVERSE, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3})}, v({6, 5, 4, 3, 2, 1}, {2, 3}),
                  ISARRAY | HASINTEGER});
  rows.push_back({"reverse empty", op::REVERSE, 0, {empty()}, empty(), ISVECTOR | ISEMPTY});
  rows.push_back({"transpose 2x3", op::TRANSPOSE, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3})}, v({1, 3, 5, 2, 4, 6}, {3, 2}),
                  ISARRAY | HASINTEGER});
  rows.push_back({"transpose vector", op::TRANSPOSE, 0, {v({1, 2})}, v({1, 2}), ISVECTOR | HASINTEGER});
  rows.push_back({"catenate", op::CATENATE, 0, {v({1, 2, 3}), v({4, 5})}, v({1, 2, 3, 4, 5}), ISVECTOR | HASINTEGER});
  rows.push_back({"catenate scalars", op::CATENATE, 0, {scalar(integer(1)), scalar(integer(2))}, v({1, 2}),
                  ISVECTOR | HASINTEGER});
  // An empty operand makes CATENATE hand back the other one as it is, so the scalar 2 stays a
  // scalar instead of becoming a one-element vector.
  rows.push_back({"catenate empty left", op::CATENATE, 0, {empty(), scalar(integer(2))}, scalar(integer(2)),
                  ISSCALAR | HASINTEGER});
  rows.push_back({"catenate empty right", op::CATENATE, 0, {v({1}), empty()}, v({1}), ISVECTOR | ISONEELEMENT | HASINTEGER});
  rows.push_back({"catenate mixed", op::CATENATE, 0, {text("a"), v({1})}, array({character('a'), integer(1)}),
                  ISVECTOR | HASASCII | HASINTEGER | COMPLEXED});
  rows.push_back({"compress", op::COMPRESS, 0, {v({10, 20, 30}), v({1, 0, 1})}, v({10, 30}), ISVECTOR | HASINTEGER});
  // A mask element selects and does not count: 2 keeps the 10 once, and -1 drops its element as 0
  // does.
  rows.push_back({"compress 2 and -1", op::COMPRESS, 0, {v({10, 20, 30}), v({2, -1, 0})}, v({10}),
                  ISVECTOR | ISONEELEMENT | HASINTEGER});
  // A mask vector that selects nothing leaves the kind flag on the empty result; the scalar mask 0
  // further down gives an empty vector without one.
  rows.push_back({"compress none", op::COMPRESS, 0, {v({10, 20, 30}), v({0, 0, 0})}, empty(HASINTEGER),
                  ISVECTOR | ISEMPTY | HASINTEGER});
  // COMPRESS masks the first axis. The mask 0 1 keeps the second row, 2 4 6, as a 1 by 3 matrix,
  // while COMPRESSLASTAXIS below keeps columns 1 and 3 of the same data.
  rows.push_back({"compress 2x3", op::COMPRESS, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3}), v({0, 1})}, v({2, 4, 6}, {1, 3}),
                  ISARRAY | HASINTEGER});
  rows.push_back({"compress last axis", op::COMPRESSLASTAXIS, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3}), v({1, 0, 1})},
                  v({1, 2, 5, 6}, {2, 2}), ISARRAY | HASINTEGER});
  rows.push_back({"compress scalar 1", op::COMPRESS, 0, {v({1, 2}), scalar(integer(1))}, v({1, 2}), ISVECTOR | HASINTEGER});
  rows.push_back({"compress scalar 0", op::COMPRESS, 0, {v({1, 2}), scalar(integer(0))}, empty(), ISVECTOR | ISEMPTY});
  rows.push_back({"replicate 3", op::REPLICATE, 0, {v({1, 2}), scalar(integer(3))}, v({1, 2, 1, 2, 1, 2}),
                  ISVECTOR | HASINTEGER});
  // The whole data is repeated, not each element in turn, and the matrix becomes a vector of 4 x 2
  // = 8 elements.
  rows.push_back({"replicate 2 of 2x2", op::REPLICATE, 0, {v({1, 2, 3, 4}, {2, 2}), scalar(integer(2))},
                  v({1, 2, 3, 4, 1, 2, 3, 4}), ISVECTOR | HASINTEGER});
  rows.push_back({"replicate 0", op::REPLICATE, 0, {v({1, 2}), scalar(integer(0))}, empty(), ISVECTOR | ISEMPTY});
  rows.push_back({"replicate 1", op::REPLICATE, 0, {v({1, 2}), scalar(integer(1))}, v({1, 2}), ISVECTOR | HASINTEGER});
  rows.push_back({"reshape 2 3", op::RESHAPE, 0, {v({1, 2, 3, 4, 5, 6}), v({2, 3})}, v({1, 2, 3, 4, 5, 6}, {2, 3}),
                  ISARRAY | HASINTEGER});
  rows.push_back({"reshape 7", op::RESHAPE, 0, {v({1, 2, 3}), scalar(integer(7))}, v({1, 2, 3, 1, 2, 3, 1}),
                  ISVECTOR | HASINTEGER});
  rows.push_back({"reshape scalar", op::RESHAPE, 0, {scalar(integer(5)), v({3})}, v({5, 5, 5}), ISVECTOR | HASINTEGER});
  rows.push_back({"reshape cut", op::RESHAPE, 0, {v({1, 2, 3, 4}), v({1})}, v({1}), ISVECTOR | ISONEELEMENT | HASINTEGER});
  // Whole-valued reals are accepted as extents, and so is the quaternion in the next row because
  // its three other parts are zero.
  rows.push_back({"reshape real shape", op::RESHAPE, 0, {v({1, 2, 3, 4, 5, 6}), reals({2.0, 3.0})},
                  v({1, 2, 3, 4, 5, 6}, {2, 3}), ISARRAY | HASINTEGER});
  rows.push_back({"reshape quaternion shape", op::RESHAPE, 0, {v({1}), scalar(quaternion(3, 0, 0, 0))},
                  v({1, 1, 1}), ISVECTOR | HASINTEGER});
  rows.push_back({"reshape 0", op::RESHAPE, 0, {v({1, 2}), v({0})}, empty(), ISVECTOR | ISEMPTY});
  // An empty shape leaves the data as it is and does not cut it to a scalar; INOUT is set on the
  // result.
  rows.push_back({"reshape empty shape", op::RESHAPE, 0, {v({1, 2}), empty()}, v({1, 2}), ISVECTOR | HASINTEGER | INOUT});
  rows.push_back({"match equal", op::MATCH, 0, {v({1, 2, 3}), v({1, 2, 3})}, scalar(real(1.0)), ISSCALAR | HASREAL});
  rows.push_back({"exact match", op::MATCH, op::EXACT, {v({1, 2, 3}), v({1, 2, 3})}, truth(1),
                  ISSCALAR | HASINTEGER});
  // The elements agree in stored order, so the differing extents alone make this 0.
  rows.push_back({"exact match shape", op::MATCH, op::EXACT, {v({1, 2, 3, 4}), v({1, 2, 3, 4}, {2, 2})},
                  truth(0), ISSCALAR | HASINTEGER});
  rows.push_back({"exact match empties", op::MATCH, op::EXACT, {empty(), empty()}, truth(1),
                  ISSCALAR | HASINTEGER});
  rows.push_back({"table does nothing", op::TABLE, 0, {v({1, 2})}, v({1, 2}), ISVECTOR | HASINTEGER});
  // TAKE leaves both operands in place, so the top is still the second one, and the depth check
  // below makes an exception for this opcode.
  rows.push_back({"take does nothing", op::TAKE, 0, {v({1}), v({2})}, v({2}), ISVECTOR | ISONEELEMENT | HASINTEGER});
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    for (auto& p : r.operands) push(p);
    int64_t before = depth();
    run(r.opcode, r.aux);
    // An instruction with two operands leaves one value in their place, so the depth falls by one;
    // with one operand it stays the same.
    ASSERT_EQ(depth(), before - (r.operands.size() == 2 && r.opcode != op::TAKE ? 1 : 0));
    EXPECT_EQ(tos(), expected(r.result));
    EXPECT_EQ(top->flags & ~PACKED, r.flags);  // held packed or as cells, the same value
    EXPECT_EQ(top->rank, r.result.rank);
    EXPECT_EQ(top->elements, r.result.elements);
    dropvalue(&r.result);
    while (top >= base) dropvalue(top--);
  }
}

// The bytes of a point and of its blocks: printing could demote elements, this does not.
std::string snapshot(const point& p) {
  // The point's own bytes include its block pointers, so equal snapshots also mean that the blocks
  // are the same ones and not equal copies. A box inside counts through its pointer; its contents
  // are not followed.
  std::string s(reinterpret_cast<const char*>(&p), sizeof p);
  // A scalar has no extents to add, and a named point, whose rank is negative, has neither extents
  // nor cells to read here.
  if (p.rank > 0 && p.shape_pointer)
    s.append(reinterpret_cast<const char*>(p.shape_pointer), p.rank * sizeof(dataelement));
  if (p.rank >= 0 && p.data_pointer)
    s.append(reinterpret_cast<const char*>(p.data_pointer), p.elements * sizeof(dataelement));
  return s;
}

// Errors leave the stack as it was: every operand point and block byte for byte.
TEST_F(ArrayTable, ErrorsLeaveTheOperands) {
  struct bad {
    const char* what;
    uint16_t opcode, aux;
    std::vector<point> operands;
  };
  auto v = [](std::vector<int64_t> x, std::vector<int64_t> e = {}) { return integers(x, e); };
  std::vector<bad> rows;
  rows.push_back({"disclose two items", op::DISCLOSE, 0, {array({sub(v({1})), sub(v({2}))})}});
  rows.push_back({"transpose address", op::TRANSPOSE, 0, {address("abc")}});
  rows.push_back({"transpose rank 9", op::TRANSPOSE, 0, {v({1}, {1, 1, 1, 1, 1, 1, 1, 1, 1})}});
  rows.push_back({"catenate matrix", op::CATENATE, 0, {v({1, 2, 3, 4}, {2, 2}), v({1})}});
  // A mask must hold integers: 1.0 and 0.0 are refused, although RESHAPE takes whole-valued reals
  // as extents.
  rows.push_back({"compress real mask", op::COMPRESS, 0, {v({1, 2}), reals({1.0, 0.0})}});
  rows.push_back({"compress text mask", op::COMPRESS, 0, {v({1, 2}), text("ab")}});
  rows.push_back({"compress matrix mask", op::COMPRESS, 0, {v({1, 2}), v({1, 0, 1, 0}, {2, 2})}});
  rows.push_back({"compress length", op::COMPRESS, 0, {v({1, 2}), v({1, 0, 1})}});
  // The mask of length 2 fits the first axis but not the last, which has length 3, so this row
  // fails if the wrong axis is checked.
  rows.push_back({"compress last length", op::COMPRESSLASTAXIS, 0, {v({1, 2, 3, 4, 5, 6}, {2, 3}), v({1, 0})}});
  rows.push_back({"replicate real", op::REPLICATE, 0, {v({1, 2}), scalar(real(2.0))}});
  rows.push_back({"replicate negative", op::REPLICATE, 0, {v({1, 2}), scalar(integer(-2))}});
  rows.push_back({"replicate too big", op::REPLICATE, 0, {v({1, 2}), scalar(integer(int64_t{1} << 40))}});
  rows.push_back({"reshape rank 2 shape", op::RESHAPE, 0, {v({1}), v({1, 2, 3, 4}, {2, 2})}});
  rows.push_back({"reshape nested shape", op::RESHAPE, 0, {v({1}), array({sub(v({1}))})}});
  rows.push_back({"reshape character", op::RESHAPE, 0, {v({1}), text("a")}});
  rows.push_back({"reshape 2.5", op::RESHAPE, 0, {v({1}), reals({2.5})}});
  rows.push_back({"reshape -1", op::RESHAPE, 0, {v({1}), v({-1})}});
  rows.push_back({"reshape NaN", op::RESHAPE, 0, {v({1}), reals({std::nan("")})}});
  rows.push_back({"reshape infinity", op::RESHAPE, 0, {v({1}), reals({INFINITY})}});
  // 2^63 is a whole number but one more than the largest 64-bit integer, so it must be refused
  // before it is converted; the conversion would be undefined.
  rows.push_back({"reshape 2^63", op::RESHAPE, 0, {v({1}), reals({9223372036854775808.0})}});
  // The parts 1 and -1 add up to zero, so a test of their sum would let this through; each part
  // has to be zero.
  rows.push_back({"reshape quaternion", op::RESHAPE, 0, {v({1}), scalar(quaternion(5, 1, -1, 0))}});
  // RESHAPE fills by repeating the data, and an empty operand has nothing to repeat for three
  // elements.
  rows.push_back({"reshape nothing", op::RESHAPE, 0, {empty(), v({3})}});
  // Each extent alone is acceptable, but their product is 2^40 elements, so the limit has to be
  // tested on the product.
  rows.push_back({"reshape too big", op::RESHAPE, 0, {v({1}), v({1 << 20, 1 << 20})}});
  // The range is pushed first and the count second: five distinct values cannot be drawn from
  // three.
  rows.push_back({"deal 3 5", op::DEAL, 0, {scalar(integer(3)), scalar(integer(5))}});
  rows.push_back({"deal vector", op::DEAL, 0, {v({3, 4}), scalar(integer(1))}});
  rows.push_back({"deal negative real", op::DEAL, 0, {scalar(real(-3.0)), scalar(integer(1))}});
  rows.push_back({"deal 5.5", op::DEAL, 0, {scalar(real(5.5)), scalar(integer(1))}});
  rows.push_back({"deal infinity", op::DEAL, 0, {scalar(real(INFINITY)), scalar(integer(1))}});
  // The count must be an integer, even if the real is whole. The range is treated differently: a
  // real 5.0 is accepted there.
  rows.push_back({"deal 5 2.0", op::DEAL, 0, {scalar(integer(5)), scalar(real(2.0))}});
  rows.push_back({"deal text", op::DEAL, 0, {scalar(character('a')), scalar(integer(1))}});
  rows.push_back({"deal beyond the generator", op::DEAL, 0,
                  {scalar(integer(int64_t{1} << 40)), scalar(integer(int64_t{1} << 32))}});
  rows.push_back({"find", op::FIND, 0, {v({1}), v({2})}});
  rows.push_back({"scan", op::SCAN, 0, {v({1})}});
  rows.push_back({"position", op::POSITION, 0, {v({1})}});
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> before;
    for (auto& p : r.operands) {
      push(p);
      // The point is copied before the run, and push changes nothing in it, so this is the state
      // that a refusal must leave behind.
      before.push_back(snapshot(p));
    }
    // DEAL leaves its two operands exchanged on the stack when it refuses them, so the snapshots
    // are exchanged to match; the bytes of each operand must still be the same.
    if (r.opcode == op::DEAL) std::swap(before[0], before[1]);  // DEAL's own exchange
    int64_t count = depth();
    run(r.opcode, r.aux);
    ASSERT_EQ(depth(), count);
    // The depth is checked first with ASSERT, so that base[i] is known to be a live entry for each
    // snapshot.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(snapshot(base[i]), before[i]);
    while (top >= base) dropvalue(top--);
  }
}

// The depth field holds 16 bits: enclosing a value of the largest depth keeps that depth
// instead of wrapping to a negative one.
TEST_F(ArrayTable, EnclosingStopsAtTheLargestDepth) {
  const struct {
    int16_t inner, enclosed;
  } cases[] = {{1, 2}, {INT16_MAX - 1, INT16_MAX}, {INT16_MAX, INT16_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    point v = integers({1, 2});
    // Only the field is set; the value itself stays flat, which spares building 32767 levels.
    v.depth = c.inner;  // stands for a value nested that deep
    push(v);
    run(op::ENCLOSE);
    EXPECT_EQ(top->depth, c.enclosed);
    // DEPTH replaces the enclosed value by a scalar, so this also checks that the instruction
    // reports the field as ENCLOSE set it.
    run(op::DEPTH);
    EXPECT_EQ(top->data_pointer[0].integer, c.enclosed);
    while (top >= base) dropvalue(top--);
  }
}

// Storage that a C++ container cannot get, in any instruction, is the error of storage running
// out: reported as 27 at the top-level run, which then goes on, never an abort.
TEST_F(ArrayTable, AContainerOutOfStorageIsError27) {
  // Dispatch is a global table that later tests run through, so the SHAPE entry is put back at the
  // end. The checks in the loop use EXPECT, because a failed ASSERT would return before that.
  instruction kept = Dispatch[op::SHAPE];
  // A container reports lack of storage with bad_alloc and a size beyond its maximum with
  // length_error. Neither derives from the other, and both must become error 27.
  instruction throwers[] = {
      [](activation&) -> stepresult { throw std::bad_alloc(); },
      [](activation&) -> stepresult { throw std::length_error("vector"); },
  };
  for (instruction thrower : throwers) {
    Dispatch[op::SHAPE] = thrower;
    push(integers({1, 2}));
    point code[2] = {operatorpoint(op::SHAPE), point{}};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The code goes through machine() and not run(), since the message is given by the top-level
    // run.
    top = machine(code, nullptr, nullptr, base, top, quads);
    // Both streams are joined, so the test does not depend on which one receives the message.
    std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("27 - out of main storage."), std::string::npos) << said;
    EXPECT_EQ(depth(), 1);
    while (top >= base) dropvalue(top--);
    // The error leaves its mark in the global interp, so it is cleared here before the next
    // thrower and the tests that follow.
    interp.A_Problem = 0;
    interp.stepping = 0;
  }
  Dispatch[op::SHAPE] = kept;
}

TEST_F(ArrayTable, FindWithOneOperandIsRefusedByTheClassCheck) {
  push(integers({1}));
  run(op::FIND);
  EXPECT_EQ(depth(), 1);
}

// ---- Sharing ----

TEST_F(ArrayTable, SharedBlocksStayUnchangedWhenACopyIsModified) {
  struct modify {
    const char* what;
    uint16_t opcode, aux;
    // A function and not a value, so the operand is made when its row runs; null stands for an
    // instruction with one operand.
    point (*second)();
  };
  std::vector<modify> rows = {
      {"first", op::FIRST, 0, nullptr},
      {"rest", op::REST, 0, nullptr},
      {"mirror", op::MIRROR, 0, nullptr},
      {"transpose", op::TRANSPOSE, 0, nullptr},
      {"enlist", op::ENLIST, 0, nullptr},
      {"ravel", op::RAVEL, 0, nullptr},
      {"catenate", op::CATENATE, 0, [] { return integers({7}); }},
      {"reshape longer", op::RESHAPE, 0, [] { return integers({9}); }},
      {"reshape shorter", op::RESHAPE, 0, [] { return integers({2}); }},
      {"reshape same", op::RESHAPE, 0, [] { return empty(); }},
      {"compress", op::COMPRESS, 0, [] { return integers({1, 0}); }},
      // The converters write the cells and boxes of a block held once in place.
      {"deascii", op::DEASCII, 0, nullptr},
      {"enascii", op::ENASCII, 0, nullptr},
      {"decapsulate", op::DECAPSULATE, 0, nullptr},
      {"encapsulate", op::ENCAPSULATE, 0, nullptr},
      {"disclose first", op::FIRST, op::FIRST, nullptr},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A nested 2 by 2 value with an octonion, bound elsewhere: the stack entry is a second holder.
    point bound = array({sub(integers({1, 2})), octonion({3, 1}), integer(4), sub(text("xy"))}, {2, 2});
    std::string was = shown(bound);
    push(bound);
    // push adds no hold, so this one makes the stack entry a holder beside bound. Without it the
    // instruction could rightly reuse the block, and bound would be left pointing to freed or
    // rewritten storage.
    holdvalue(top);
    if (r.second) push(r.second());
    run(r.opcode, r.aux);
    EXPECT_EQ(shown(bound), was);
    while (top >= base) dropvalue(top--);
    // Checked again after the result is gone: an instruction that shared boxes without holding
    // them would free parts of bound at that moment.
    EXPECT_EQ(shown(bound), was);
    dropvalue(&bound);
  }
}

TEST_F(ArrayTable, NestedReshapeSharesBoxesAndFreesThemOnce) {
  point item = integers({1, 2});
  push(array({sub(item), integer(3)}));
  point* box = top->data_pointer[0].subarray;
  push(integers({4}));
  run(op::RESHAPE);
  ASSERT_EQ(top->elements, 4u);
  // The two cells are repeated to make four, so cells 0 and 2 hold the same box and cells 1 and 3
  // the integer 3.
  EXPECT_EQ(top->data_pointer[2].subarray, box);
  EXPECT_EQ(blockcount(box), 2);              // two cells hold the box
  EXPECT_EQ(blockcount(box->data_pointer), 1);  // and the box holds its value once
  run(op::ENLIST);
  EXPECT_EQ(tos(), look(integers({1, 2, 3, 1, 2, 3})));
}

TEST_F(ArrayTable, EncloseAndDiscloseRoundTrip) {
  push(integers({1, 2, 3}, {3, 1}));
  std::string was = tos();
  run(op::ENCLOSE);
  // The matrix becomes the single element of a vector; its own rank and extents stay inside the
  // box, and DISCLOSE brings them back.
  EXPECT_EQ(top->flags, ISSTRUCTURE | ISVECTOR | ISONEELEMENT | STRUCTURED);
  EXPECT_EQ(top->depth, 2);
  run(op::DISCLOSE);
  EXPECT_EQ(tos(), was);
  EXPECT_EQ(top->rank, 2);

  push(scalar(integer(4)));
  run(op::ENCLOSE);
  EXPECT_EQ(top->flags, ISSCALAR | HASINTEGER);  // a scalar is left alone
  // With aux NUMBER a scalar is enclosed too. The result keeps ISSCALAR although its rank is 1, so
  // here the flag and the rank must be read separately.
  run(op::ENCLOSE, op::NUMBER);
  EXPECT_EQ(top->flags, ISSCALAR | ISSTRUCTURE | STRUCTURED);
  EXPECT_EQ(top->rank, 1);  // one extent, as the plain form has
  ASSERT_NE(top->shape_pointer, nullptr);
  EXPECT_EQ(top->shape_pointer[0].integer, 1);
  run(op::ENCLOSE);
  EXPECT_EQ(top->flags, ISSCALAR | ISSTRUCTURE | STRUCTURED);  // has ISSCALAR: unchanged
  run(op::DISCLOSE);
  EXPECT_EQ(tos(), look(scalar(integer(4))));

  // A stale STRUCTURED flag on a plain element is not taken for a box.
  point odd = integers({5});
  // The flag says that there is a box but the element is an integer. DISCLOSE and FIRST must go by
  // the element's kind, or they would follow the integer 5 as a pointer.
  odd.flags |= STRUCTURED;
  push(odd);
  run(op::DISCLOSE);
  EXPECT_EQ(top->data_pointer[0].integer, 5);
  run(op::FIRST, op::FIRST);
  EXPECT_EQ(top->data_pointer[0].integer, 5);
}

TEST_F(ArrayTable, FirstOfNestedVectorHoldsTheItem) {
  push(array({sub(integers({1, 2})), integer(3)}));
  run(op::FIRST);
  EXPECT_EQ(top->rank, 0);
  // FIRST without aux takes the cell with its box still closed, so the result is a nested scalar
  // of depth 2 and DISCLOSE is needed to reach 1 2.
  EXPECT_EQ(top->flags, ISSCALAR | STRUCTURED | ISSTRUCTURE);
  EXPECT_EQ(top->depth, 2);
  run(op::DISCLOSE);
  EXPECT_EQ(tos(), look(integers({1, 2})));
}

// FIRST of a vector of cells held once keeps its first cell, with what that cell holds, in a
// block of one cell, the rest let go of: the same value and flags whatever the cells hold.
TEST_F(ArrayTable, FirstOfAVectorHeldOnceKeepsOneCell) {
  struct row {
    const char* what;
    point operand, first;
    uint32_t flags;
  };
  std::vector<row> rows = {
      {"a box first", array({sub(integers({1, 2})), octonion({3, 1}), character('a')}),
       integers({1, 2}), ISVECTOR | HASINTEGER},
      {"an octonion first", array({octonion({3, 1}), sub(text("xy")), integer(4)}),
       scalar(octonion({3, 1})), ISSCALAR | HASOCTONION},
      {"a character first", array({character('q'), real(2.5), sub(integers({7}))}),
       scalar(character('q')), ISSCALAR | HASASCII},
      {"one cell already", array({integer(6)}), scalar(integer(6)), ISSCALAR | HASINTEGER},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    push(r.operand);
    // The case under test needs a block with one holder; a shared one must not be cut down.
    ASSERT_EQ(blockcount(top->data_pointer), 1);
    run(op::FIRST);
    // A box is opened first so that its contents can be compared with the expected value; the
    // other rows are compared as they are.
    if (top->flags & STRUCTURED) run(op::DISCLOSE);
    EXPECT_EQ(tos(), look(r.first));
    if (top->rank == 0) {
      // The size shows that the block was really cut to one cell and that the result does not keep
      // the whole operand's storage. A box opened above is a vector and does not come here.
      EXPECT_EQ(blocksize(top->data_pointer), static_cast<int64_t>(cellbytes(1)));
      EXPECT_EQ(top->flags & (SHAPEBITS | KINDBITS), r.flags);
    }
    dropvalue(top--);
  }
}

TEST_F(ArrayTable, RestOfThreeByOneIsEmptyWithZeroExtents) {
  push(integers({1, 2, 3}, {3, 1}));
  run(op::REST);
  EXPECT_EQ(top->rank, 2);
  EXPECT_EQ(top->elements, 0u);
  // Taking away the one column leaves no elements, so there is no data block, and both extents
  // become 0, not 3 and 0. Code that reads such a value must go by elements and not by the
  // pointer.
  EXPECT_EQ(top->data_pointer, nullptr);
  EXPECT_EQ(top->shape_pointer[0].integer, 0);
  EXPECT_EQ(top->shape_pointer[1].integer, 0);
}

TEST_F(ArrayTable, TransposeTwiceAndOfThreeAxes) {
  std::vector<int64_t> v(24);
  // Each element holds its old position, so a value found after the transpose tells where it came
  // from.
  for (int i = 0; i < 24; ++i) v[i] = i;
  push(integers(v, {2, 3, 4}));
  std::string was = tos();
  run(op::TRANSPOSE);
  ASSERT_EQ(top->rank, 3);
  EXPECT_EQ(top->shape_pointer[0].integer, 4);
  EXPECT_EQ(top->shape_pointer[2].integer, 2);
  // New (k, j, i) holds old (i, j, k) = i + 2j + 6k; new position k + 4j + 12i.
  EXPECT_EQ(top->data_pointer[1 + 4 * 2 + 12 * 1].integer, 1 + 2 * 2 + 6 * 1);
  run(op::TRANSPOSE);
  EXPECT_EQ(tos(), was);
  push(integers({}, {0, 3}));
  run(op::TRANSPOSE);
  // For an empty matrix the extents are not exchanged: 0 by 3 stays 0 by 3.
  EXPECT_EQ(top->shape_pointer[0].integer, 0);
  EXPECT_EQ(top->shape_pointer[1].integer, 3);
}

TEST_F(ArrayTable, CatenateOfNestedSharesItemsSafely) {
  point left = array({sub(integers({1})), integer(2)});
  point right = array({sub(text("ab"))});
  push(left);
  push(right);
  run(op::CATENATE);
  ASSERT_EQ(top->elements, 3u);
  EXPECT_EQ(top->flags & (STRUCTURED | ISVECTOR), STRUCTURED | ISVECTOR);
  // The result is as deep as its deepest operand, not one deeper: both are of depth 2.
  EXPECT_EQ(top->depth, 2);
  run(op::ENLIST);
  EXPECT_EQ(tos(), look(array({integer(1), integer(2), character('a'), character('b')})));
}

TEST_F(ArrayTable, MatchDegrees) {
  struct degree {
    point (*l)();
    // The weight goes by the longer operand: 1 2 3 against 1 2 3 4 weighs 2 x 4 + 3 = 11, with 6
    // for the equal elements and 2 for depth and rank, so 8/11. The scalar 5 against the vector 5
    // earns just the 2 for its element, out of 5.
    point (*r)();
    double value;
  };
  // Weight 2 x 3 elements + rank 1 + 2, matches 6 or 5 or 4 plus depth, rank and extent.
  std::vector<degree> rows = {
      {[] { return integers({1, 2, 3}); }, [] { return integers({1, 2, 4}); }, 8.0 / 9.0},
      {[] { return integers({1, 2, 3}); }, [] { return integers({1, 2}); }, 6.0 / 9.0},
      {[] { return integers({1, 2, 3}); }, [] { return integers({1, 2, 3, 4}); }, 8.0 / 11.0},
      {[] { return scalar(integer(5)); }, [] { return integers({5}); }, 2.0 / 5.0},
      {[] { return reals({INFINITY}); }, [] { return reals({-INFINITY}); }, 4.0 / 5.0},
  };
  for (auto& r : rows) {
    push(r.l());
    push(r.r());
    run(op::MATCH);
    // The degree of match is a real marked LOGICAL, unlike the integer marked BOOLEAN that the
    // exact variant gives.
    EXPECT_EQ(top->data_pointer[0].form, LOGICAL);
    EXPECT_DOUBLE_EQ(top->data_pointer[0].real, r.value);
    dropvalue(top--);
  }
}

// ---- Deal ----

TEST_F(ArrayTable, DealDrawsDistinctValuesInRange) {
  struct dealt {
    dataelement m;
    int64_t k, io;
  };
  // Drawing 10 of 10 must give a permutation, and 0 gives an empty result. The sum 4.0 + 1e-16 is
  // exactly 4.0, since doubles near 4 lie about 9e-16 apart.
  std::vector<dealt> rows = {{integer(10), 10, 1}, {integer(10), 10, 0}, {integer(10), 3, 1},
                             {integer(10), 1, 1},  {integer(10), 0, 1},  {real(5.0), 2, 1},
                             {real(4.0 + 1e-16), 4, 1}, {integer(100000), 3000, 1}};
  for (auto& r : rows) {
    // This changes the fixture's own scalar in place; SetUp makes a new one holding 1 for the next
    // test.
    quads[2].data_pointer[0].integer = r.io;
    push(scalar(r.m));
    push(scalar(integer(r.k)));
    run(op::DEAL);
    ASSERT_EQ(depth(), 1);
    EXPECT_TRUE(top->flags & ISPROBABLE);
    ASSERT_EQ(top->elements, static_cast<uint32_t>(r.k));
    // The range is brought to an integer here because a row may give it as a real.
    int64_t m = r.m.kind == INTEGER ? r.m.integer : static_cast<int64_t>(std::round(r.m.real));
    std::set<int64_t> seen;
    for (int64_t i = 0; i < r.k; ++i) {
      int64_t x = top->data_pointer[i].integer;
      EXPECT_GE(x, r.io);
      // The values run from io up to but not including io + m: for a range of 10 they are 1 to 10
      // with io 1, and 0 to 9 with io 0.
      EXPECT_LT(x, r.io + m);
      seen.insert(x);
    }
    // A set drops duplicates, so its size equals the count just when the values drawn are
    // distinct.
    EXPECT_EQ(static_cast<int64_t>(seen.size()), r.k);
    EXPECT_EQ(top->flags & ISONEELEMENT ? 1 : 0, r.k == 1 ? 1 : 0);
    dropvalue(top--);
  }
}

TEST_F(ArrayTable, DealRepeatsFromTheSameSeed) {
  std::vector<int64_t> draws[2];
  for (auto& d : draws) {
    // The generator's state is global and moves on with each draw, so it is seeded again before
    // both rounds; otherwise the second would continue where the first stopped.
    SEED_PRNGS(0, &interp.prngs_seed, 42);
    push(scalar(integer(1000)));
    push(scalar(integer(5)));
    run(op::DEAL);
    for (uint32_t i = 0; i < top->elements; ++i) d.push_back(top->data_pointer[i].integer);
    dropvalue(top--);
  }
  EXPECT_EQ(draws[0], draws[1]);
}

// ---- The helpers ----

TEST(Recursives, EnlistCountsAndCopiesLeavesDepthFirst) {
  point v = array({sub(integers({1, 2, 3})), integer(4)});
  point r{};
  // enlist1 counts the leaves and enlist2 copies them, so the caller must provide room for the
  // count before the second call. enlist2 returns the place after the last leaf written.
  ASSERT_EQ(enlist1(&r, &v, v.elements), 4u);
  dataelement out[4];
  EXPECT_EQ(enlist2(out, v.data_pointer, v.elements), out + 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].integer, i + 1);
  dropvalue(&v);

  point w = array({sub(emptyvector(0)), character('A')});
  // An empty item adds no leaf: the count is 1, for the character alone, which therefore lands in
  // out[0].
  ASSERT_EQ(enlist1(&r, &w, w.elements), 1u);
  EXPECT_EQ(enlist2(out, w.data_pointer, w.elements), out + 1);
  EXPECT_EQ(out[0].ascii, 'A');
  dropvalue(&w);
}

TEST(Recursives, MatchWeightsAndExactMatch) {
  struct pair {
    point l, r;
    // The helper scores the elements alone, without the points for depth, rank and extent that the
    // MATCH instruction adds: 2 for an equal element and 1 where just the kind agrees.
    uint64_t weight, matches;
    int exact;
  };
  auto v = [](std::vector<int64_t> x, std::vector<int64_t> e = {}) { return integers(x, e); };
  std::vector<pair> rows;
  rows.push_back({v({1, 2, 3}), v({1, 2, 3}), 6, 6, 1});
  rows.push_back({v({1, 2, 3}), v({1, 2, 4}), 6, 5, 0});
  rows.push_back({v({1, 2, 3}), v({1, 2}), 6, 4, 0});
  // Equal numbers of different kinds earn nothing, so 5 against 5.0 scores 0 of 2 and is no exact
  // match.
  rows.push_back({scalar(integer(5)), scalar(real(5.0)), 2, 0, 0});
  // A NaN matches a NaN, and in the next row 0.0 matches -0.0, so this is not a plain == nor a
  // comparison of bytes.
  rows.push_back({reals({std::nan("")}), reals({std::nan("")}), 2, 2, 1});
  rows.push_back({reals({0.0}), reals({-0.0}), 2, 2, 1});
  rows.push_back({reals({INFINITY}), reals({-INFINITY}), 2, 1, 0});
  rows.push_back({reals({-INFINITY}), reals({INFINITY}), 2, 1, 0});
  rows.push_back({array({sub(v({1, 2, 3})), integer(4)}), v({5, 4}), 10, 2, 0});
  rows.push_back({v({1, 2, 3}), array({integer(1), integer(2), real(3.0)}), 6, 4, 0});
  // Two empty vectors have weight 0, so a degree cannot be had by dividing these two numbers
  // alone, yet they match exactly.
  rows.push_back({emptyvector(0), emptyvector(0), 0, 0, 1});
  // Inside a box the extents are not compared: six elements as a vector and as a 2 by 3 matrix
  // score 12 of 12 and match exactly.
  rows.push_back({array({sub(v({1, 2, 3, 4, 5, 6}))}), array({sub(v({1, 2, 3, 4, 5, 6}, {2, 3}))}), 12, 12, 1});
  for (auto& r : rows) {
    matchscore s = match(&r.l, &r.r);
    EXPECT_EQ(s.weight, r.weight);
    EXPECT_EQ(s.matches, r.matches);
    EXPECT_EQ(exactmatch(&r.l, &r.r), r.exact);
    dropvalue(&r.l);
    dropvalue(&r.r);
  }
}

TEST(Reshape, ReportsAndReturnsForTheTranslator) {
  point data = integers({1, 2, 3});
  point shape = text("a");
  // A nonzero return reports the refusal to the caller directly, and data keeps its three
  // elements.
  EXPECT_EQ(reshape(&data, &shape, nullptr), 1);
  EXPECT_EQ(data.elements, 3u);
  // After a refusal the shape still belongs to the caller, who releases it before the variable is
  // used again.
  dropvalue(&shape);
  shape = integers({2, 2});
  ASSERT_EQ(reshape(&data, &shape, nullptr), 0);
  EXPECT_EQ(data.rank, 2);
  EXPECT_EQ(data.elements, 4u);
  // last is the index of the last element, so it must follow the count: 4 elements give 3. The
  // fourth element is 1 because the data 1 2 3 starts over.
  EXPECT_EQ(data.last, 3);
  EXPECT_EQ(data.data_pointer[3].integer, 1);
  dropvalue(&data);
}

}  // namespace
