// Scalar operands of the plain kinds take a short path through the scalar frames. Each call on
// such scalars is checked against the general path, which a one-element vector operand takes:
// the same error, or the same element bit for bit, the same kind flags, floating-point count and
// operation count. Every primitive the frames serve, every pair of a table of values in both
// orders, with the operands held once (rewritten in place) and held twice (a new result).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dyadiccall.h"
#include "core/keptblocks.h"
#include "core/storage.h"
#include "core/timing.h"

namespace {

using namespace structuretest;

std::vector<dataelement> plainvalues() {
  double nan = std::numeric_limits<double>::quiet_NaN();
  double inf = std::numeric_limits<double>::infinity();
  return {integer(0), integer(1), integer(-1), integer(7), integer(-3),
          integer(std::numeric_limits<int64_t>::max()), integer(std::numeric_limits<int64_t>::min()),
          integer(std::numeric_limits<int64_t>::max() - 1), integer(1, BOOLEAN), integer(0, BOOLEAN),
          integer(1, LOGICAL), integer(0, LOGICAL), integer(1, BINARY), real(0.0), real(-0.0),
          real(2.5), real(-0.5), real(1e300), real(nan), real(inf), real(-inf), real(3.0),
          character('a'), character('Z'), character(' ')};
}

// What one call left: its error, or the result's element, its kind flags and the counts.
struct outcome {
  int code = 0;
  dataelement element{};
  uint32_t kinds = 0;
  double flops = 0, operations = 0;
};

void expectsame(const outcome& direct, const outcome& general, const std::string& where) {
  EXPECT_EQ(direct.code, general.code) << where;
  if (direct.code || general.code) return;
  EXPECT_EQ(std::memcmp(&direct.element, &general.element, sizeof(dataelement)), 0)
      << where << ": " << element(direct.element) << " against " << element(general.element);
  EXPECT_EQ(direct.kinds, general.kinds) << where;
  EXPECT_EQ(direct.flops, general.flops) << where;
  EXPECT_EQ(direct.operations, general.operations) << where;
}

constexpr uint32_t KINDFLAGS = RESULTKINDS | STRUCTURED | ISSTRUCTURE | ISPROBABLE;

// A one-element vector of the element, which the general path takes.
point onevector(const dataelement& e) { return array({e}); }

struct ScalarPath : Dyadic {
  int64_t seed = 0;

  // The dyadic function on the two operands; `shared` holds both a second time.
  outcome dyadiccall(uint16_t opcode, point l, point r, bool shared) {
    if (shared) {
      holdvalue(&l);
      holdvalue(&r);
    }
    double flopsbefore = interp.from_coprocessor[0].flops, opsbefore = interp.sentenceelements;
    outcome o;
    o.code = call(opcode, l, r);
    if (o.code) {
      for (int k = 0; k < 2; ++k) {
        point operand = take();
        dropvalue(&operand);
      }
    } else {
      point result = take();
      o.element = result.data_pointer[0];
      o.kinds = result.flags & KINDFLAGS;
      dropvalue(&result);
    }
    o.flops = interp.from_coprocessor[0].flops - flopsbefore;
    o.operations = interp.sentenceelements - opsbefore;
    if (shared) {
      dropvalue(&l);
      dropvalue(&r);
    }
    return o;
  }

  // The monadic function on the operand, a random one from the same generator state.
  outcome monadiccall(uint16_t opcode, point v, bool shared) {
    if (shared) holdvalue(&v);
    instruction.opcode = opcode;
    double flopsbefore = interp.from_coprocessor[0].flops, opsbefore = interp.sentenceelements;
    tally::begin(false);
    seed = 12345;
    point held = v;
    outcome o;
    try {
      if (randomfunction f = randomof(opcode))
        f(&held, &instruction, quads, calledby::machine, &seed);
      else monadicof(opcode)(&held, &instruction, quads, calledby::machine);
    } catch (const pelmar_error& e) {
      o.code = e.code;
    }
    if (!o.code) {
      o.element = held.data_pointer[0];
      o.kinds = held.flags & KINDFLAGS;
    }
    dropvalue(&held);
    o.flops = interp.from_coprocessor[0].flops - flopsbefore;
    o.operations = interp.sentenceelements - opsbefore;
    if (shared) dropvalue(&v);
    return o;
  }
};

TEST_F(ScalarPath, DyadicPairsAsTheGeneralPath) {
  std::vector<dataelement> values = plainvalues();
  int primitives = 0;
  testing::internal::CaptureStderr();  // the refusals' reports
  for (uint16_t opcode = op::ADD; opcode <= op::NOTEQUIVALENT; ++opcode) {
    if (!dyadicof(opcode)) continue;
    ++primitives;
    for (const dataelement& a : values)
      for (const dataelement& b : values)
        for (bool shared : {false, true}) {
          std::string where = std::string(Instructions[opcode]) + " " + element(a) + "/" +
                              std::to_string(a.form) + " " + element(b) + "/" +
                              std::to_string(b.form) + (shared ? " shared" : "");
          outcome direct = dyadiccall(opcode, scalar(a), scalar(b), shared);
          outcome general = dyadiccall(opcode, onevector(a), scalar(b), shared);
          expectsame(direct, general, where);
        }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(primitives, 20);
}

// Each way another holder may hold an operand's block as well (a duplicate, a name, a local
// slot): the left one, the right one, or both operands one block (DUP's); the result goes where
// the general path puts it, and the other holder's element stands as it was.
enum class holding { left, right, oneblock };

struct heldcall {
  outcome made;
  bool stood = true;  // the other holder's elements are as they were
};

// The dyadic function on l and r with `how`'s other holder; for one block, r is not used.
heldcall heldpair(ScalarPath& t, uint16_t opcode, point l, point r, holding how) {
  if (how == holding::oneblock) {
    dropvalue(&r);
    r = l;
    holdvalue(&r);  // the two operands' one block, held twice
  }
  point held = how == holding::right ? r : l;
  holdvalue(&held);  // the other holder
  const dataelement before = held.data_pointer[0];
  heldcall c;
  c.made = t.dyadiccall(opcode, l, r, false);
  c.stood = std::memcmp(&before, &held.data_pointer[0], sizeof before) == 0;
  dropvalue(&held);
  return c;
}

TEST_F(ScalarPath, DyadicPairsHeldByAnotherAsTheGeneralPath) {
  std::vector<dataelement> values = plainvalues();
  const uint16_t opcodes[] = {op::ADD,    op::SUBTRACT,   op::LESS,  op::MULTIPLY,
                              op::DIVIDE, op::EQUIVALENT, op::MAXIMUM};
  testing::internal::CaptureStderr();  // the refusals' reports
  for (uint16_t opcode : opcodes)
    for (const dataelement& a : values)
      for (const dataelement& b : values)
        for (holding how : {holding::left, holding::right, holding::oneblock}) {
          const dataelement& right = how == holding::oneblock ? a : b;
          std::string where = std::string(Instructions[opcode]) + " " + element(a) + "/" +
                              std::to_string(a.form) + " " + element(right) + "/" +
                              std::to_string(right.form) + " held " +
                              std::to_string(static_cast<int>(how));
          heldcall direct = heldpair(*this, opcode, scalar(a), scalar(b), how);
          outcome general = dyadiccall(opcode, onevector(a), scalar(right), false);
          expectsame(direct.made, general, where);
          EXPECT_TRUE(direct.stood) << where;
        }
  testing::internal::GetCapturedStderr();
}

// Two shared scalars need a new block; where the thread keeps none and storage refuses it, the
// call fails with 27 and leaves both operands as they were, their holds included.
TEST_F(ScalarPath, ARefusedResultBlockLeavesTheOperands) {
  std::vector<void*> kept;  // the thread's kept blocks, taken off its list for the test
  while (void* k = takekeptblock()) kept.push_back(k);
  point l = scalar(integer(5)), r = scalar(integer(7));
  holdvalue(&l);
  holdvalue(&r);
  testing::internal::CaptureStderr();  // the report
  failstorage(storagethreads::main, 1);
  const int code = call(op::ADD, l, r);
  stopfailingstorage();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 27);
  EXPECT_EQ(top->data_pointer, r.data_pointer);
  EXPECT_EQ(top[-1].data_pointer, l.data_pointer);
  EXPECT_EQ(blockcount(l.data_pointer), 2);
  EXPECT_EQ(blockcount(r.data_pointer), 2);
  EXPECT_EQ(l.data_pointer[0].integer, 5);
  EXPECT_EQ(r.data_pointer[0].integer, 7);
  for (int k = 0; k < 2; ++k) {
    point operand = take();
    dropvalue(&operand);
  }
  dropvalue(&l);
  dropvalue(&r);
  for (void* k : kept) putstorage(k, ONEELEMENT);
}

TEST_F(ScalarPath, MonadicElementsAsTheGeneralPath) {
  std::vector<dataelement> values = plainvalues();
  int primitives = 0;
  testing::internal::CaptureStderr();
  for (uint16_t opcode = 0; opcode < INSTRUCTIONCOUNT; ++opcode) {
    if (!monadicof(opcode) && !randomof(opcode)) continue;
    ++primitives;
    for (const dataelement& a : values)
      for (bool shared : {false, true}) {
        std::string where = std::string(Instructions[opcode]) + " " + element(a) + "/" +
                            std::to_string(a.form) + (shared ? " shared" : "");
        expectsame(monadiccall(opcode, scalar(a), shared), monadiccall(opcode, onevector(a), shared),
                   where);
      }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(primitives, 20);
}

// On workers the short path runs in the nested calls of a nested operand's elements: each
// element's scalars are made on the worker that computes it and let go of on the main thread.
class ScalarPathParallel : public ParallelDyadic {};

TEST_P(ScalarPathParallel, NestedScalarsAsSerially) {
  installscalars();
  auto nestedscalars = [] {
    std::vector<dataelement> es;
    std::vector<dataelement> values = plainvalues();
    for (int i = 0; i < 6000; ++i) {
      dataelement e = values[static_cast<size_t>(i) % values.size()];
      if (e.kind == ASCII) e = integer(i);
      es.push_back(sub(scalar(e)));
    }
    return array(es);
  };
  for (uint16_t opcode : {op::ADD, op::SUBTRACT, op::MULTIPLY, op::MAXIMUM, op::EQUIVALENT}) {
    expectparity(opcode, nestedscalars, [] { return scalar(real(-0.0)); }, Instructions[opcode]);
    expectparity(opcode, [] { return scalar(integer(3)); }, nestedscalars, Instructions[opcode]);
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, ScalarPathParallel, ::testing::Values(2u, 4u));

}  // namespace
