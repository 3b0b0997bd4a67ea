#include "core/refderef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/kinds.h"
#include "core/instructions.h"
#include "core/exception.h"
#include "core/printer.h"
#include "core/symtab.h"

namespace {

point scalarinteger(int64_t v) {
  point p{};
  p.flags = ISSCALAR | ISONEELEMENT | HASINTEGER;
  p.elements = 1;
  p.data_pointer = newdata(1);
  p.data_pointer[0].kind = INTEGER;
  p.data_pointer[0].form = NUMBER;
  p.data_pointer[0].integer = v;
  return p;
}

// A vector of n elements with its shape and data blocks, flagged as given; the caller fills the
// elements.
point vectorof(int n, uint32_t flags) {
  point v{};
  v.rank = 1;
  v.flags = ISVECTOR | flags;
  v.elements = n;
  int64_t extent = n;
  v.shape_pointer = newshape(&extent, 1);
  v.data_pointer = newdata(n);
  return v;
}

// A vector of n elements, each holding a box with a scalar integer.
point nestedvector(int n) {
  point v = vectorof(n, STRUCTURED);
  for (int i = 0; i < n; ++i) {
    v.data_pointer[i].kind = SUBARRAY;
    v.data_pointer[i].subarray = newbox(scalarinteger(i));
  }
  return v;
}

TEST(Blocks, ReleaseFreesAtZeroAndPermanentBlocksStay) {
  void* b = newblock(8);
  EXPECT_EQ(blockcount(b), 1);
  takeblock(b);
  EXPECT_EQ(blockcount(b), 2);
  // A holder that lets a shared block go keeps no pointer to it, so it cannot let it go twice.
  void* other = b;
  release(b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(blockcount(other), 1);
  release(b);
  EXPECT_EQ(blockcount(other), 1);
  release(other);
  EXPECT_EQ(other, nullptr);

  void* zero = newblock(8);
  headerof(zero)->count = 0;  // a block at zero is freed without lowering the count
  release(zero);
  EXPECT_EQ(zero, nullptr);

  void* keep = permanentblock(8);
  void* held = keep;
  takeblock(keep);
  release(held);
  EXPECT_EQ(held, keep);
  EXPECT_EQ(blockcount(keep), -1);
  freeblock(keep);  // permanent blocks are never released; the test gives its own back
}

// A short vector's shape is one block for its extent, shared by every such vector: a hold on it
// is counted as any block's, a vector let go of may leave its count as it stands, it is never
// freed however many holders let it go, and a holder that writes an extent into a shape it alone
// holds finds it held by others. A longer vector's shape is a block of its own.
TEST(Blocks, ShortVectorsShareTheirExtentsShape) {
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{8}, VECTORSHAPES - 1}) {
    dataelement* s = vectorshape(n);
    EXPECT_EQ(s, vectorshape(n));
    EXPECT_EQ(s->kind, INTEGER);
    EXPECT_EQ(s->form, NUMBER);
    EXPECT_EQ(s->attributes, 0);
    EXPECT_EQ(s->name, nullptr);
    EXPECT_EQ(s->integer, n);
    const int64_t count = blockcount(s);
    EXPECT_GT(count, 1);
    point v{};
    v.rank = 1;
    v.flags = ISVECTOR | ISEMPTY;
    v.shape_pointer = s;
    holdvalue(&v);
    EXPECT_EQ(blockcount(s), count + 1);
    dropvalue(&v);
    dropvalue(&v);  // more holders let go than took a hold
    EXPECT_GE(blockcount(s), count - 1);
    EXPECT_LE(blockcount(s), count + 1);
    EXPECT_EQ(s->integer, n);
  }
  int64_t n = VECTORSHAPES;
  dataelement* own = vectorshape(n);
  EXPECT_NE(own, vectorshape(n - 1));
  EXPECT_EQ(blockcount(own), 1);
  EXPECT_EQ(own->integer, n);
  release(own);
}

TEST(Blocks, NewBlocksAreZeroFilled) {
  auto* e = newdata(4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i].kind, 0);
  release(e);
}

TEST(ReferencePoint, NoPointAndPointWithoutDataTouchOnlyTheShape) {
  holdvalue(nullptr);
  dropvalue(nullptr);
  point p{};
  p.rank = 1;
  p.flags = ISVECTOR | ISEMPTY;
  int64_t zero = 0;
  p.shape_pointer = newshape(&zero, 1);
  holdvalue(&p);
  EXPECT_EQ(blockcount(p.shape_pointer), 2);
  dropvalue(&p);
  dropvalue(&p);
  EXPECT_EQ(p.shape_pointer, nullptr);
}

TEST(ReferencePoint, UnboundNamePointHoldsItsNameAndContext) {
  symtab* context = makemeaning(makehashtab());
  point p{};
  p.rank = ADDRESS;
  p.flags = ISADDRESS;
  p.name = stringdup("f");
  p.context = context;
  takeblock(context);
  holdvalue(&p);
  EXPECT_EQ(blockcount(p.name), 2);
  EXPECT_EQ(blockcount(context), 3);
  dropvalue(&p);
  EXPECT_EQ(blockcount(p.name), 1);
  EXPECT_EQ(blockcount(context), 2);
  char* name = p.name;
  takeblock(name);
  dropvalue(&p);
  EXPECT_EQ(blockcount(name), 1);
  EXPECT_EQ(blockcount(context), 1);
  release(name);
  hashtable table = context->table;
  release(context);
  release(table);
}

TEST(ReferencePoint, NamedScalarCountsItsName) {
  point p = scalarinteger(5);
  p.data_pointer[0].attributes = NAMED;
  p.data_pointer[0].name = stringdup("five");
  holdvalue(&p);
  EXPECT_EQ(blockcount(p.data_pointer[0].name), 2);
  EXPECT_EQ(blockcount(p.data_pointer), 2);
  dropvalue(&p);
  EXPECT_EQ(blockcount(p.data_pointer[0].name), 1);
  dropvalue(&p);
  EXPECT_EQ(p.data_pointer, nullptr);
}

TEST(ReferencePoint, ScalarOctonionCountsOnlyItsDataBlock) {
  point p{};
  p.flags = ISSCALAR | ISONEELEMENT | HASOCTONION;
  p.elements = 1;
  p.data_pointer = newdata(1);
  p.data_pointer[0].kind = OCTONION;
  p.data_pointer[0].octonion = newblockof<double>(8);
  double* oct = p.data_pointer[0].octonion;
  holdvalue(&p);
  EXPECT_EQ(blockcount(p.data_pointer), 2);
  EXPECT_EQ(blockcount(oct), 1);
  dropvalue(&p);
  dropvalue(&p);  // the data block goes, and the octonion block with it
  EXPECT_EQ(p.data_pointer, nullptr);
}

// A nested value's holders hold its data block; the block holds each box once, and a box its
// value once, however many hold the block. A copy of a cell holds the box alone.
TEST(ReferencePoint, NestedValueHoldsItsBoxesThroughItsDataBlock) {
  point inner = nestedvector(2);
  point outer = vectorof(1, STRUCTURED);
  outer.data_pointer[0].kind = SUBARRAY;
  outer.data_pointer[0].subarray = newbox(inner);
  point* innerbox = outer.data_pointer[0].subarray;
  point* leaf = innerbox->data_pointer[1].subarray;

  holdvalue(&outer);
  EXPECT_EQ(blockcount(outer.data_pointer), 2);
  EXPECT_EQ(blockcount(outer.shape_pointer), 2);
  EXPECT_EQ(blockcount(innerbox), 1);
  EXPECT_EQ(blockcount(innerbox->data_pointer), 1);
  EXPECT_EQ(blockcount(leaf), 1);
  dropvalue(&outer);  // the block is still held: nothing inside it is let go of
  EXPECT_EQ(blockcount(outer.data_pointer), 1);
  EXPECT_EQ(blockcount(innerbox), 1);
  EXPECT_EQ(blockcount(leaf->data_pointer), 1);

  dataelement copy = outer.data_pointer[0];
  referencedataelems(&copy, 1);
  EXPECT_EQ(blockcount(innerbox), 2);
  EXPECT_EQ(blockcount(innerbox->data_pointer), 1);
  dropvalue(&outer);  // the block goes; the box stays for the copy, its value whole
  EXPECT_EQ(outer.data_pointer, nullptr);
  EXPECT_EQ(outer.shape_pointer, nullptr);
  EXPECT_EQ(blockcount(innerbox), 1);
  EXPECT_EQ(blockcount(leaf), 1);
  EXPECT_EQ(innerbox->data_pointer[1].subarray, leaf);
  dereferencedataelems(&copy, 1);  // the last hold on the box takes its value with it
}

TEST(ReferencePoint, FlatVectorIsNotWalked) {
  point v = vectorof(1, HASINTEGER);
  v.data_pointer[0].kind = 0;  // an impossible kind, never looked at
  holdvalue(&v);
  dropvalue(&v);
  dropvalue(&v);
  EXPECT_EQ(v.data_pointer, nullptr);
}

// A hold on the value looks at no cell; a copy of a cell of an impossible kind is refused.
TEST(ReferencePoint, ImpossibleKindInACopiedCellIsError991) {
  point v = nestedvector(1);
  v.data_pointer[0].kind = 9;
  holdvalue(&v);
  dropvalue(&v);
  dataelement copy = v.data_pointer[0];
  try {
    referencedataelems(&copy, 1);
    FAIL();
  } catch (const pelmar_error& e) {
    EXPECT_EQ(e.code, 991);
  }
  v.data_pointer[0].kind = SUBARRAY;
  dropvalue(&v);
  EXPECT_EQ(v.data_pointer, nullptr);
}

TEST(ReferencePoint, LocalAddressHoldsNoBlock) {
  point slot = scalarinteger(1);
  point a{};
  a.rank = ADDRESS;
  a.flags = ISADDRESS | ISLOCAL;
  a.body = &slot;
  holdvalue(&a);
  dropvalue(&a);
  EXPECT_EQ(blockcount(slot.data_pointer), 1);
  dropvalue(&slot);
}

TEST(ReferencePoint, FileStreamClosesWithItsLastHolder) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  point v = vectorof(1, HASFILE);
  v.data_pointer[0].kind = FILEKIND;
  v.data_pointer[0].name = stringdup("data");
  v.data_pointer[0].file.stream = f;
  holdvalue(&v);
  dropvalue(&v);  // one holder left: the stream stays open
  EXPECT_EQ(v.data_pointer[0].file.stream, f);
  EXPECT_EQ(std::fputc('x', f), 'x');
  dropvalue(&v);
  EXPECT_EQ(v.data_pointer, nullptr);
}

TEST(Functions, FunctionEndChangesOnlyItsNameAndCopyfunHoldsItsOwnReferences) {
  point* body = newblockof<point>(4);
  body[0].rank = FUNCTION;
  body[0].flags = ISFUNCTION;
  body[1] = scalarinteger(3);
  body[2].rank = OPERATOR;
  body[2].flags = ISOPERATOR;
  body[2].opcode = op::FUNCTIONEND;
  body[2].name = stringdup("FUNCTIONEND");
  body[2].context = reinterpret_cast<symtab*>(newblock(8));
  point f{};
  f.rank = FUNCTION;
  f.flags = ISFUNCTION | ISOPERATOR;
  f.elements = 3;
  f.body = body;
  body[0] = f;

  point end = body[2];
  holdvalue(&end);
  EXPECT_EQ(blockcount(body[2].name), 2);
  EXPECT_EQ(blockcount(body[2].context), 1);
  dropvalue(&end);

  // Every copied point takes its own references; the header copy stands for the copy itself.
  point* copy = copyfun(&f);
  EXPECT_EQ(blockcount(copy), 1);
  EXPECT_EQ(copy[0].body, copy);
  EXPECT_EQ(blockcount(body), 1);
  EXPECT_EQ(blockcount(body[1].data_pointer), 2);
  EXPECT_EQ(blockcount(body[2].context), 2);  // each body holds the function's context once
  EXPECT_EQ(std::memcmp(&copy[1], &body[1], sizeof(point)), 0);
  cleanup(copy + 1);
  EXPECT_EQ(blockcount(body[1].data_pointer), 1);
  headerof(body[2].context)->count = 1;
  release(copy);
  void* context = body[2].context;
  release(body[2].name);
  release(body[1].data_pointer);
  release(context);
  release(body);
}

// A function value of body: a literal, a name bound to a meaning block, FUNCTIONEND holding the
// function's context, END. The body holds what its points hold once, and the function's context
// beside its FUNCTIONEND point.
struct bodyparts {
  point f{};
  point* meaning;   // the name's meaning block
  symtab* context;  // the function's own context
};

bodyparts namedbody() {
  bodyparts b;
  point* body = newblockof<point>(5);
  body[1] = scalarinteger(3);
  body[2].rank = VARIABLE;
  body[2].flags = ISVARIABLE;
  body[2].name = stringdup("v");
  body[2].body = newblockof<point>(1);
  body[3].rank = OPERATOR;
  body[3].flags = ISOPERATOR;
  body[3].opcode = op::FUNCTIONEND;
  body[3].name = stringdup(";");
  body[3].context = newblockof<symtab>(1);
  b.f.rank = FUNCTION;
  b.f.flags = ISFUNCTION | ISOPERATOR;
  b.f.elements = 4;
  b.f.body = body;
  b.f.name = stringdup("f");
  body[0] = b.f;
  body[0].body = body;
  b.meaning = body[2].body;
  b.context = body[3].context;
  return b;
}

TEST(Functions, EveryHolderOfABodyTakesOneHoldOnTheBlockAlone) {
  bodyparts b = namedbody();
  point* body = b.f.body;
  point copies[3] = {b.f, b.f, b.f};
  for (point& c : copies) holdvalue(&c);
  EXPECT_EQ(blockcount(body), 4);
  EXPECT_EQ(blockcount(body[1].data_pointer), 1);
  EXPECT_EQ(blockcount(b.meaning), 1);
  EXPECT_EQ(blockcount(body[2].name), 1);
  EXPECT_EQ(blockcount(b.context), 1);
  for (point& c : copies) dropvalue(&c);
  EXPECT_EQ(blockcount(body), 1);
  EXPECT_EQ(blockcount(body[1].data_pointer), 1);
  // A private copy holds what its points hold on its own; the shared body keeps its holds.
  point copied = b.f;
  copied.body = copyfun(&b.f);
  takeblock(copied.name);
  EXPECT_EQ(blockcount(body[1].data_pointer), 2);
  EXPECT_EQ(blockcount(b.meaning), 2);
  EXPECT_EQ(blockcount(b.context), 2);
  dropvalue(&copied);
  EXPECT_EQ(blockcount(body[1].data_pointer), 1);
  EXPECT_EQ(blockcount(b.meaning), 1);
  EXPECT_EQ(blockcount(b.context), 1);
  // The last holder lets go of everything the body holds (the leak checker sees the rest).
  dropvalue(&b.f);
}

TEST(Functions, AFunctionElementLetsGoOfItsBodyAsAFunctionValueDoes) {
  bodyparts b = namedbody();
  point v = vectorof(2, HASFUNCTION | STRUCTURED);
  for (int i = 0; i < 2; ++i) {
    std::memcpy(static_cast<void*>(&v.data_pointer[i]), &b.f, sizeof(point));
    referencedataelems(&v.data_pointer[i], 1);
  }
  EXPECT_EQ(blockcount(b.f.body), 3);
  EXPECT_EQ(blockcount(b.f.body[1].data_pointer), 1);
  dropvalue(&b.f);
  dropvalue(&v);  // the body, its points and the function's context go with the last
}

TEST(Functions, CleanupOfAnEmptyProgrammeDoesNothing) {
  point programme[1] = {};
  cleanup(programme);
}

TEST(Reallocate, ResizesAnUnsharedBlockAndCopiesASharedOne) {
  char* b = static_cast<char*>(newblock(4));
  std::memcpy(b, "abc", 4);
  b = static_cast<char*>(Reallocate(b, 64));
  EXPECT_STREQ(b, "abc");
  EXPECT_EQ(blockcount(b), 1);
  EXPECT_EQ(b[63], 0);

  takeblock(b);
  char* copy = static_cast<char*>(Reallocate(b, 2));
  EXPECT_NE(copy, b);
  EXPECT_EQ(blockcount(copy), 1);
  EXPECT_EQ(blockcount(b), 2);
  EXPECT_EQ(std::memcmp(copy, "ab", 2), 0);
  // Growing a shared block copies only what the old payload holds.
  char* grown = static_cast<char*>(Reallocate(b, 1 << 20));
  EXPECT_STREQ(grown, "abc");
  release(grown);
  release(copy);
  char* other = b;  // the second holder
  release(b);
  release(other);
}

}  // namespace

// The suite takes the threads its case runs, instantiated as Slots as every suite whose cases
// run threads is (the ThreadSanitizer build's run takes them).
class BlocksOnThreads : public testing::TestWithParam<uint32_t> {};

// One-element blocks are kept per thread once let go of and made anew from what is kept: a new
// block is zero-filled still, and a block may be let go of by another thread than the one that
// made it, both ways, while both threads make and let go of blocks of their own.
TEST_P(BlocksOnThreads, ParallelMakeAndRelease) {
  constexpr int N = 5000;
  std::vector<dataelement*> made(N), theirs(N);
  for (int round = 0; round < 2; ++round) {
    for (auto& b : made) {
      b = newdata(1);
      std::memset(static_cast<void*>(b), 0xA5, sizeof(dataelement));
    }
    std::thread worker([&] {
      for (auto& b : theirs) {
        b = newdata(1);
        for (size_t i = 0; i < sizeof(dataelement); ++i)
          ASSERT_EQ(reinterpret_cast<unsigned char*>(b)[i], 0);
        b->integer = 7;
      }
      for (auto& b : made) release(b);  // blocks of the main thread
    });
    worker.join();
    for (auto& b : theirs) {
      EXPECT_EQ(b->integer, 7);
      EXPECT_EQ(blockcount(b), 1);
      release(b);  // blocks of the ended thread
    }
    dataelement* again = newdata(1);
    for (size_t i = 0; i < sizeof(dataelement); ++i)
      EXPECT_EQ(reinterpret_cast<unsigned char*>(again)[i], 0);
    release(again);
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, BlocksOnThreads, ::testing::Values(2u));
