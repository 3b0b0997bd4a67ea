// The rules of the one-element blocks each thread keeps: the cap, the order they come back in,
// the list given back when the thread ends, and a block let go of on another thread than the one
// that made it. Each case runs on a thread of its own, whose list starts empty. The
// AddressSanitizer build keeps no blocks: there a stale read is reported.
#include "core/keptblocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "core/storage.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)

// Every block goes back to the allocator: a read of a one-element block after its release is
// reported, also when a block of its size has been made since.
TEST(KeptBlocksDeathTest, AStaleReadIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        dataelement* d = newdata(1);
        const dataelement* stale = d;
        release(d);
        dataelement* again = newdata(1);
        std::printf("%lld\n", static_cast<long long>(stale->integer));
        release(again);
      },
      "heap-use-after-free");
}

#else

// A thread keeps KEPTBLOCKS at most and hands the one it kept last out first; one more is the
// caller's to give back.
TEST(KeptBlocks, UpToTheCapTheLastKeptFirst) {
  std::thread([] {
    std::vector<void*> blocks(KEPTBLOCKS + 1);
    for (void*& b : blocks) b = getstorage(ONEELEMENT);
    for (int i = 0; i < KEPTBLOCKS; ++i) ASSERT_TRUE(keepblock(blocks[i])) << i;
    EXPECT_FALSE(keepblock(blocks[KEPTBLOCKS]));
    EXPECT_EQ(keptblocks.count, KEPTBLOCKS);
    putstorage(blocks[KEPTBLOCKS], ONEELEMENT);
    for (int i = KEPTBLOCKS; i-- > 0;) ASSERT_EQ(takekeptblock(), blocks[i]) << i;
    EXPECT_EQ(takekeptblock(), nullptr);
    for (int i = 0; i < KEPTBLOCKS; ++i) putstorage(blocks[i], ONEELEMENT);
  }).join();
}

// What the thread's list held when the thread's destructors ran after its own drain, and whether
// it would keep a block then.
struct atend {
  int kept = -1;
  bool refused = false;
};
atend seen;

// Set up before the thread keeps its first block, so destroyed after its list has been drained.
struct watch {
  ~watch() {
    seen.kept = keptblocks.count;
    void* b = getstorage(ONEELEMENT);
    seen.refused = !keepblock(b);
    if (seen.refused) putstorage(b, ONEELEMENT);
  }
};
thread_local watch watching;

// When a thread ends its list goes back to the storage, and it keeps nothing after that: a block
// let go of in a later destructor goes straight back too.
TEST(KeptBlocks, GivenBackWhenTheThreadEnds) {
  std::thread([] {
    (void)&watching;
    std::vector<dataelement*> blocks(100);
    for (dataelement*& b : blocks) b = newdata(1);
    for (dataelement*& b : blocks) release(b);
    EXPECT_EQ(keptblocks.count, 100);
  }).join();
  EXPECT_EQ(seen.kept, 0);
  EXPECT_TRUE(seen.refused);
}

// A block made on one thread and let go of on another joins the list of the one that lets it go,
// and comes back there zero-filled, also once the thread that made it has ended.
TEST(KeptBlocks, LetGoOfOnAnotherThread) {
  dataelement* made = nullptr;
  std::thread([&] {
    made = newdata(1);
    made->integer = 7;
  }).join();
  std::thread([&] {
    void* storage = headerof(made);
    int before = keptblocks.count;
    release(made);
    EXPECT_EQ(keptblocks.count, before + 1);
    dataelement* again = newdata(1);
    EXPECT_EQ(static_cast<void*>(headerof(again)), storage);
    EXPECT_EQ(again->integer, 0);
    EXPECT_EQ(blockcount(again), 1);
    release(again);
  }).join();
}

#endif

}  // namespace
