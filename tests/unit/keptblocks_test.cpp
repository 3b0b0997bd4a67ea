// The rules of the one-element blocks each thread keeps: the cap, the order they come back in,
// the list given back when the thread's keeping ends, none kept by a thread that holds none, and
// a block let go of on another thread than the one that made it; the short vectors' blocks kept
// by their size and grown into kept ones; and a thread's scratch storage.
// Each case runs on a thread of its own, whose list starts empty. The AddressSanitizer build
// keeps the counts alone: there a stale read is reported.
#include "core/keptblocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "core/refderef.h"
#include "core/storage.h"

namespace {

// The tests' main thread keeps blocks, as the interpreter's does from its start.
threadkeeping mainthreadkeeps;

// Each case runs a thread of its own beside the tests' main thread: the suites take the threads
// a case runs as their parameter and are instantiated as Slots, as every suite whose cases run
// threads is, which is what the ThreadSanitizer build's run takes.
class ThreadScratch : public testing::TestWithParam<uint32_t> {};
class KeptBlocks : public testing::TestWithParam<uint32_t> {};

// A block of n cells made and let go of at once, so that the running thread keeps it: the
// storage the next request of its size is to be served from.
[[maybe_unused]] void* keptspare(size_t n) {
  dataelement* spare = newdata(n);
  void* kept = headerof(spare);
  release(spare);
  return kept;
}

// A thread's scratch storage is zero-filled when it is made, kept for requests it can serve
// and made anew, larger, for one it cannot; the keeping gives it back (the leak check sees one
// that stays).
TEST_P(ThreadScratch, KeptWhileItServes) {
  std::thread([] {
    threadkeeping keeping;
    auto* first = static_cast<unsigned char*>(threadscratch(100));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(first[i], 0) << i;
    first[0] = 1;
    EXPECT_EQ(threadscratch(60), first);
    EXPECT_EQ(threadscratch(100), first);
    auto* larger = static_cast<unsigned char*>(threadscratch(5000));
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger[0], 0);
  }).join();
}

// A call to the system that finds no room has the thread's kept blocks given back before it is
// made again, as the storage's own kept ones are: with nothing else kept, the request that the
// room they held lets through is served, and the thread keeps none after it.
TEST_P(KeptBlocks, GivenBackWhenACallFindsNoRoom) {
  std::thread([] {
    threadkeeping keeping;
    failstorage(storagethreads::main, 1);  // what the storage kept goes back
    EXPECT_EQ(getstorage(1), nullptr);
    stopfailingstorage();
    for (size_t cells : {size_t{1}, size_t{5}}) {
      std::vector<dataelement*> blocks(100);
      for (dataelement*& b : blocks) b = newdata(cells);
      for (dataelement*& b : blocks) release(b);
    }
    keptlist& k = thisthread.kept;
    const int list = smallclass(cellbytes(5));
    ASSERT_EQ(k.one.count, 100);
    ASSERT_EQ(k.small[list].count, 100);
    ASSERT_EQ(keptstorage(), 0u);
    failstorage(storagethreads::main, 1, storagerefusal::firsttry);
    void* p = getstorage(1000);
    stopfailingstorage();
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(k.one.count, 0);
    EXPECT_EQ(k.small[list].count, 0);
    putstorage(p, 1000);
    failstorage(storagethreads::main, 1, storagerefusal::firsttry);  // and now nothing is kept
    EXPECT_EQ(getstorage(1000), nullptr);
    stopfailingstorage();
  }).join();
}

#if defined(PELMAR_ADDRESSSANITIZER)

// Every block goes back to the allocator: a read of a one-element block or a short vector's
// after its release is reported, also when a block of its size has been taken off the kept
// count since.
TEST(KeptBlocksDeathTest, AStaleReadIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (size_t cells : {size_t{1}, size_t{5}}) {
    SCOPED_TRACE(cells);
    EXPECT_DEATH(
        {
          dataelement* d = newdata(cells);
          const dataelement* stale = d;
          release(d);
          dataelement* again = newdata(cells);
          std::printf("%lld\n", static_cast<long long>(stale[cells - 1].integer));
          release(again);
        },
        "heap-use-after-free");
  }
}

// The kept ways run here as in the other builds: a block let go of counts one more kept of its
// size, and the next one made takes the count down again, as fresh storage.
TEST_P(KeptBlocks, CountedAsTheOtherBuildsKeepThem) {
  std::thread([] {
    threadkeeping keeping;
    keptlist& k = thisthread.kept;
    for (size_t cells : {size_t{1}, size_t{5}}) {
      SCOPED_TRACE(cells);
      int& count = cells == 1 ? k.one.count : k.small[smallclass(cellbytes(cells))].count;
      dataelement* d = newdata(cells);
      release(d);
      EXPECT_EQ(count, 1);
      d = newdata(cells);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(d[cells - 1].integer, 0);
      release(d);
    }
  }).join();
}

#else

// A thread keeps KEPTBLOCKS at most and hands the one it kept last out first; one more is the
// caller's to give back.
TEST_P(KeptBlocks, UpToTheCapTheLastKeptFirst) {
  std::thread([] {
    threadkeeping keeping;
    std::vector<void*> blocks(KEPTBLOCKS + 1);
    for (void*& b : blocks) b = getstorage(ONEELEMENT);
    for (int i = 0; i < KEPTBLOCKS; ++i) ASSERT_TRUE(keepblock(blocks[i])) << i;
    EXPECT_FALSE(keepblock(blocks[KEPTBLOCKS]));
    EXPECT_EQ(thisthread.kept.one.count, KEPTBLOCKS);
    putstorage(blocks[KEPTBLOCKS], ONEELEMENT);
    for (int i = KEPTBLOCKS; i-- > 0;) ASSERT_EQ(takekeptblock(), blocks[i]) << i;
    EXPECT_EQ(takekeptblock(), nullptr);
    for (int i = 0; i < KEPTBLOCKS; ++i) putstorage(blocks[i], ONEELEMENT);
  }).join();
}

// When its keeping ends the thread's list goes back to the storage, and it keeps nothing after
// that: a block let go of later goes straight back too.
TEST_P(KeptBlocks, GivenBackWhenTheKeepingEnds) {
  std::thread([] {
    {
      threadkeeping keeping;
      std::vector<dataelement*> blocks(100);
      for (dataelement*& b : blocks) b = newdata(1);
      for (dataelement*& b : blocks) release(b);
      EXPECT_EQ(thisthread.kept.one.count, 100);
    }
    EXPECT_EQ(thisthread.kept.one.count, 0);
    void* b = getstorage(ONEELEMENT);
    EXPECT_FALSE(keepblock(b));
    putstorage(b, ONEELEMENT);
  }).join();
}

// A thread that holds no keeping keeps nothing: what it lets go of goes straight back.
TEST_P(KeptBlocks, NoneWithoutAKeeping) {
  std::thread([] {
    void* b = getstorage(ONEELEMENT);
    EXPECT_FALSE(keepblock(b));
    putstorage(b, ONEELEMENT);
    dataelement* d = newdata(1);
    release(d);
    EXPECT_EQ(thisthread.kept.one.count, 0);
  }).join();
}

// A block made on one thread and let go of on another joins the list of the one that lets it go,
// and comes back there zero-filled, also once the thread that made it has ended.
TEST_P(KeptBlocks, LetGoOfOnAnotherThread) {
  dataelement* made = nullptr;
  std::thread([&] {
    made = newdata(1);
    made->integer = 7;
  }).join();
  std::thread([&] {
    threadkeeping keeping;
    void* storage = headerof(made);
    int before = thisthread.kept.one.count;
    release(made);
    EXPECT_EQ(thisthread.kept.one.count, before + 1);
    dataelement* again = newdata(1);
    EXPECT_EQ(static_cast<void*>(headerof(again)), storage);
    EXPECT_EQ(again->integer, 0);
    EXPECT_EQ(blockcount(again), 1);
    release(again);
  }).join();
}

// Blocks of 2 to KEPTCELLS cells are kept by their size, up to their list's cap of each, and made again from
// their own size's list, zero-filled where asked; a block of any other size is not kept.
TEST_P(KeptBlocks, ShortVectorsBlocksByTheirSize) {
  std::thread([] {
    threadkeeping keeping;
    for (size_t cells : {size_t{2}, size_t{5}, size_t{KEPTCELLS}}) {
      SCOPED_TRACE(cells);
      const int list = smallclass(cellbytes(cells));
      const int cap = keptcap(list);
      std::vector<dataelement*> blocks(static_cast<size_t>(cap) + 1);
      for (dataelement*& b : blocks) {
        b = newdata(cells);
        b[cells - 1].integer = 9;
      }
      std::vector<void*> storage;
      for (dataelement* b : blocks) storage.push_back(headerof(b));
      for (dataelement*& b : blocks) release(b);
      EXPECT_EQ(thisthread.kept.small[list].count, cap);  // the last went back
      dataelement* zeroed = newdata(cells);
      EXPECT_EQ(static_cast<void*>(headerof(zeroed)), storage[static_cast<size_t>(cap) - 1]);
      EXPECT_EQ(zeroed[cells - 1].integer, 0);
      EXPECT_EQ(blocksize(zeroed), static_cast<int64_t>(cellbytes(cells)));
      dataelement* unset = newunsetdata(cells);
      EXPECT_EQ(static_cast<void*>(headerof(unset)), storage[static_cast<size_t>(cap) - 2]);
      EXPECT_EQ(blockcount(unset), 1);
      release(zeroed);
      release(unset);
    }
    for (size_t bytes : {cellbytes(KEPTCELLS + 1), size_t{100}}) {
      EXPECT_EQ(smallclass(bytes), -1);
      void* other = newblock(bytes);
      release(other);
    }
    EXPECT_EQ(smallclass(cellbytes(1)), -1);  // the one-element blocks' own list
  }).join();
}

// A short vector held once grows into a kept block of its new size, its cells as they were and
// zero after them, and its old block is kept in turn; shared, it is copied as before.
TEST_P(KeptBlocks, AShortBlockGrowsIntoAKeptOne) {
  std::thread([] {
    threadkeeping keeping;
    void* kept = keptspare(5);
    dataelement* grown = newdata(3);
    void* old = headerof(grown);
    for (int i = 0; i < 3; ++i) grown[i].integer = i + 1;
    grown = static_cast<dataelement*>(Reallocate(grown, cellbytes(5)));
    EXPECT_EQ(static_cast<void*>(headerof(grown)), kept);
    EXPECT_EQ(blocksize(grown), static_cast<int64_t>(cellbytes(5)));
    EXPECT_EQ(blockcount(grown), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(grown[i].integer, i + 1) << i;
    EXPECT_EQ(grown[3].kind, 0);
    EXPECT_EQ(grown[4].integer, 0);
    dataelement* again = newdata(3);
    EXPECT_EQ(static_cast<void*>(headerof(again)), old);
    dataelement* other = again;
    takeblock(other);
    dataelement* copy = static_cast<dataelement*>(Reallocate(again, cellbytes(4)));
    EXPECT_NE(copy, again);
    EXPECT_EQ(blockcount(again), 2);
    release(again);
    release(other);
    release(copy);
    release(grown);
  }).join();
}

// Grown for a caller that writes the rest, a short block held once moves into a kept block of its
// new size with the bytes it uses, and its old block is kept in turn; a longer one grows as
// Reallocate grows it, what it held kept.
TEST_P(KeptBlocks, AShortBlockGrownUnsetKeepsWhatItUses) {
  std::thread([] {
    threadkeeping keeping;
    void* kept = keptspare(5);
    for (size_t cells : {size_t{3}, size_t{KEPTCELLS + 4}}) {
      SCOPED_TRACE(cells);
      dataelement* grown = newdata(cells);
      void* old = headerof(grown);
      for (size_t i = 0; i < cells; ++i) grown[i].integer = static_cast<int64_t>(i + 1);
      const size_t used = cells - 1, size = cells + 2;
      grown = static_cast<dataelement*>(growunset(grown, cellbytes(size), cellbytes(used)));
      if (cells == 3) {
        EXPECT_EQ(static_cast<void*>(headerof(grown)), kept);
      }
      EXPECT_EQ(blocksize(grown), static_cast<int64_t>(cellbytes(size)));
      EXPECT_EQ(blockcount(grown), 1);
      for (size_t i = 0; i < used; ++i) EXPECT_EQ(grown[i].integer, static_cast<int64_t>(i + 1));
      if (cells == 3) {
        dataelement* again = newdata(cells);
        EXPECT_EQ(static_cast<void*>(headerof(again)), old);
        release(again);
      }
      release(grown);
    }
  }).join();
}

// A short vector's packed block is made in whole cells, so that it comes from the kept blocks
// of that size and goes back to them, as a vector of cells does; a longer one is made as it is.
TEST_P(KeptBlocks, AShortPackedBlockIsAKeptOne) {
  std::thread([] {
    threadkeeping keeping;
    struct row {
      int32_t kind;
      size_t values, cells;
    };
    for (const row& r : {row{INTEGER, 8, 2}, row{REAL, 20, 5}, row{ASCII, 3, 1},
                         row{ASCII, 100, 3}}) {
      SCOPED_TRACE(r.values);
      void* kept = keptspare(r.cells);
      void* block = newpacked(r.kind, 0, 0, r.values);
      EXPECT_EQ(static_cast<void*>(headerof(block)), kept);
      EXPECT_EQ(blocksize(block), static_cast<int64_t>(cellbytes(r.cells)));
      release(block);
      dataelement* again = newdata(r.cells);
      EXPECT_EQ(static_cast<void*>(headerof(again)), kept);
      release(again);
    }
    const size_t longer = packedbytes(REAL, 100);  // past KEPTCELLS cells
    EXPECT_EQ(keptsize(longer), longer);
    // Grown by a value that its whole cells still hold, a block held once stays where it is.
    void* grown = newpacked(INTEGER, 0, 0, 8);
    void* before = grown;
    grown = Reallocate(grown, keptsize(packedbytes(INTEGER, 9)));
    EXPECT_EQ(grown, before);
    EXPECT_EQ(blocksize(grown), static_cast<int64_t>(cellbytes(2)));
    release(grown);
  }).join();
}

// A tree of `depth` made as COLLECT makes one, its blocks noted in the order they are taken: each
// subtree, then the node's block and its two boxes (unsetbox); a pair of integers at the foot. A
// scalar's block is held across each node's making and let go of after it, as the counts and
// sums of a program that makes a tree are.
point maketree(int depth, std::vector<void*>& taken) {
  point node{};
  node.rank = 1;
  node.elements = 2;
  node.shape_pointer = vectorshape(2);
  if (depth == 1) {
    node.flags = ISVECTOR | HASINTEGER;
    node.data_pointer = newdata(2);
    node.data_pointer[0].kind = node.data_pointer[1].kind = INTEGER;
    taken.push_back(node.data_pointer);
    return node;
  }
  dataelement* between = newdata(1);
  const point parts[2] = {maketree(depth - 1, taken), maketree(depth - 1, taken)};
  node.flags = ISVECTOR | STRUCTURED | ISSTRUCTURE;
  node.depth = static_cast<int16_t>(depth);
  node.data_pointer = newunsetcells(2);
  taken.push_back(node.data_pointer);
  for (int i = 0; i < 2; ++i) {
    point* box = unsetbox();
    *box = parts[i];
    node.data_pointer[i] = dataelement{};
    node.data_pointer[i].kind = SUBARRAY;
    node.data_pointer[i].subarray = box;
    taken.push_back(box);
  }
  release(between);
  return node;
}

// A tree let go of gives its blocks back so that the next tree of its shape is made of them in
// the same places, each node's boxes as before, though one-element blocks of other values are
// made and let go of between its nodes.
TEST_P(KeptBlocks, ATreeLetGoOfIsMadeAgainInItsPlaces) {
  std::thread([] {
    threadkeeping keeping;
    std::vector<void*> first, again;
    point tree = maketree(6, first);
    dropvalue(&tree);
    EXPECT_EQ(thisthread.kept.boxes.count, 2 * 31);  // the 31 nodes above the foot
    tree = maketree(6, again);
    EXPECT_EQ(again, first);
    EXPECT_EQ(thisthread.kept.boxes.count, 0);
    dropvalue(&tree);
  }).join();
}

#endif

INSTANTIATE_TEST_SUITE_P(Slots, KeptBlocks, ::testing::Values(2u));

INSTANTIATE_TEST_SUITE_P(Slots, ThreadScratch, ::testing::Values(2u));

}  // namespace
