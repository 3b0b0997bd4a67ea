// The ways of two plain scalars whose result goes into a block the thread keeps are taken in
// every build wherever the thread keeps one: the lane on two scalars that others hold too, the
// constant pair on a top another holds too and the pushed pair on a value read where it stands.
// The AddressSanitizer build keeps no storage but hands out fresh storage in its place, so that
// the sanitizer and the asserts watch these ways as well. Each way is asked at once, a block let
// go of just before, and leaves the operands' blocks as their other holders had them.
#include <gtest/gtest.h>

#include <optional>

#include "core/keptblocks.h"
#include "machine/primitives.h"
#include "sentences.h"
#include "values.h"

namespace {

using KeptWays = SentenceRuns;

// A one-element block let go of, which the running thread keeps.
void keepone() {
  dataelement* spare = newdata(1);
  release(spare);
}

TEST_P(KeptWays, EachIsTakenWhereTheThreadKeepsABlock) {
  using namespace testvalues;
  std::optional<threadkeeping> keeping;
  if (!thisthread.kept.keeping) keeping.emplace();
  point instruction{};
  instruction.rank = OPERATOR;
  instruction.opcode = op::ADD;

  {
    SCOPED_TRACE("the lane on two shared scalars");
    point stack[3] = {};
    stack[1] = scalar(real(2.5));
    stack[2] = scalar(real(4));
    dataelement* l = stack[1].data_pointer;
    dataelement* r = stack[2].data_pointer;
    takeblock(l);
    takeblock(r);
    activation a{};
    a.base = &stack[1];
    a.top = &stack[2];
    a.pc = &instruction;
    a.quads = interp.quads;
    keepone();
    EXPECT_EQ(plainof(op::ADD)(a), plainrun::lane);
    ASSERT_EQ(a.top, &stack[1]);
    EXPECT_NE(stack[1].data_pointer, l);
    EXPECT_NE(stack[1].data_pointer, r);
    EXPECT_EQ(stack[1].data_pointer[0].real, 6.5);
    EXPECT_EQ(l[0].real, 2.5);
    EXPECT_EQ(r[0].real, 4);
    EXPECT_EQ(blockcount(l), 1);
    EXPECT_EQ(blockcount(r), 1);
    release(l);
    release(r);
    dropvalue(&stack[1]);
  }
  {
    SCOPED_TRACE("the constant pair on a shared top");
    point* top = interp.sp + 1;
    *top = scalar(integer(5));
    dataelement* block = top->data_pointer;
    takeblock(block);
    point constant = scalar(integer(1));
    keepone();
    EXPECT_TRUE(pairof(op::ADD)(&top, &constant, &instruction, interp.quads));
    ASSERT_EQ(top, interp.sp + 1);
    EXPECT_NE(top->data_pointer, block);
    EXPECT_EQ(top->data_pointer[0].integer, 6);
    EXPECT_EQ(block[0].integer, 5);
    EXPECT_EQ(blockcount(block), 1);
    release(block);
    dropvalue(top);
    dropvalue(&constant);
  }
  {
    SCOPED_TRACE("the pushed pair on a value where it stands");
    point slots[2] = {scalar(integer(5)), point{}};
    dataelement* block = slots[0].data_pointer;
    point constant = scalar(integer(7));
    point* top = &slots[0];
    keepone();
    EXPECT_TRUE(pushedof(op::ADD)(&top, &slots[0], &constant, &instruction, interp.quads));
    ASSERT_EQ(top, &slots[1]);
    EXPECT_NE(slots[1].data_pointer, block);
    EXPECT_EQ(slots[1].data_pointer[0].integer, 12);
    EXPECT_EQ(slots[0].data_pointer, block);
    EXPECT_EQ(blockcount(block), 1);
    dropvalue(&slots[1]);
    dropvalue(&slots[0]);
    dropvalue(&constant);
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, KeptWays, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, KeptWays, ::testing::Values(2u, 4u));

}  // namespace
