#include "core/storage.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/keptblocks.h"
#include "core/refderef.h"
#include "core/sanitizers.h"
#include "scalar/context.h"

// The sized forms of delete are declared only where sized deallocation is on, which clang leaves
// off; they are replaceable all the same (core/storage.cpp replaces them), and the case that
// gives storage back by every form calls them, so it declares them where the compiler does not.
#ifndef __cpp_sized_deallocation
void operator delete(void* p, std::size_t) noexcept;
void operator delete[](void* p, std::size_t) noexcept;
void operator delete(void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept;
#endif

namespace {

constexpr size_t HUGEPAGE = size_t{2} << 20;
bool mapping() { return MAPPEDSTORAGE != SIZE_MAX; }
// The smallest mapped size, or a size as large where nothing is mapped.
size_t large() { return mapping() ? MAPPEDSTORAGE : size_t{4} << 20; }

unsigned char pattern(size_t i) { return static_cast<unsigned char>(i * 7 + 1); }

void fill(void* p, size_t n) {
  auto* b = static_cast<unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = pattern(i);
}

// The offset of the first byte that is not what a resize from `kept` bytes must leave: the
// pattern below `kept`, zero from there to `n`; n when all are right.
size_t firstwrong(const void* p, size_t kept, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != (i < kept ? pattern(i) : 0)) return i;
  return n;
}

// What a throwing form of operator new gives, null where it throws.
template <class New>
void* throwing(New form) {
  try {
    return form();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* library(size_t bytes) {
  return throwing([bytes] { return ::operator new(bytes); });
}

TEST(Storage, LargeStorageIsZeroAndStartsOnAHugePage) {
  size_t n = 3 * large() + 12345;
  void* p = getstorage(n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(firstwrong(p, 0, n), n);
  if (mapping()) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % HUGEPAGE, 0u);
  }
  fill(p, n);
  putstorage(p, n);
}

// Each resize keeps what both sizes hold and zero-fills the rest, within one kind of storage
// and across from one to the other.
TEST(Storage, ResizeKeepsThePrefixAndZeroFillsTheRest) {
  size_t l = large();
  struct change { size_t from, to; };
  for (change c : std::vector<change>{{100, 5000}, {5000, 100}, {100, l + 1}, {l + 1, 100},
                                      {l, l + 10}, {l + 1, 3 * l}, {3 * l, l + 1},
                                      {3 * l + 5, 3 * l}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    void* p = getstorage(c.from);
    ASSERT_NE(p, nullptr);
    fill(p, c.from);
    p = resizestorage(p, c.from, c.to);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(firstwrong(p, c.from < c.to ? c.from : c.to, c.to), c.to);
    if (c.to >= MAPPEDSTORAGE) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % HUGEPAGE, 0u);
    }
    putstorage(p, c.to);
  }
}

// What a shrink cut off does not come back when the storage grows again.
TEST(Storage, GrowingAfterAShrinkShowsZero) {
  size_t l = large();
  void* p = getstorage(3 * l);
  ASSERT_NE(p, nullptr);
  fill(p, 3 * l);
  p = resizestorage(p, 3 * l, l + 1);
  ASSERT_NE(p, nullptr);
  p = resizestorage(p, l + 1, 3 * l);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(firstwrong(p, l + 1, 3 * l), 3 * l);
  putstorage(p, 3 * l);
}

// A mapping that cannot grow where it lies moves, still on a huge page, with its contents.
TEST(Storage, AMappingBlockedFromGrowingMovesWhole) {
  if (!mapping()) GTEST_SKIP() << "nothing is mapped in this build";
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t l = large(), length = (l + page - 1) / page * page;
  void* p = getstorage(l);
  ASSERT_NE(p, nullptr);
  fill(p, l);
  void* after = static_cast<char*>(p) + length;
  void* blocker =
      mmap(after, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (blocker != after) {
    if (blocker != MAP_FAILED) munmap(blocker, 4096);
    putstorage(p, l);
    GTEST_SKIP() << "the addresses after the mapping are taken";
  }
  void* q = resizestorage(p, l, 2 * l);
  munmap(blocker, 4096);
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % HUGEPAGE, 0u);
  EXPECT_EQ(firstwrong(q, l, 2 * l), 2 * l);
  putstorage(q, 2 * l);
}

// A mapping given back serves the next request of unset storage of its length, with what lies
// past the storage in its last page zero again; zero-filled storage and other lengths never get
// it.
TEST(Storage, AMappingGivenBackServesUnsetStorageOfItsLength) {
  if (!mapping()) GTEST_SKIP() << "nothing is mapped in this build";
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t length = large() + 301 * page, n = length - 100;
  void* p = getunsetstorage(length);
  ASSERT_NE(p, nullptr);
  fill(p, length);
  putstorage(p, n);
  void* zero = getstorage(n);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(firstwrong(zero, 0, n), n);
  void* other = getunsetstorage(n + page);
  EXPECT_NE(other, p);
  void* q = getunsetstorage(n);
  EXPECT_EQ(q, p);
  EXPECT_EQ(firstwrong(static_cast<char*>(q) + n, 0, 100), 100u);
  putstorage(zero, n);
  putstorage(other, n + page);
  putstorage(q, n);
}

// A block of the C allocator's range given back serves the next request of its size class,
// unset or zero-filled (then cleared), and one of another class does not take it.
TEST(Storage, ABlockLetGoServesTheNextRequestOfItsClass) {
#if defined(PELMAR_ADDRESSSANITIZER)
  GTEST_SKIP() << "nothing is kept in this build";
#endif
  // 100,000 and 99,000 bytes lie in one class; 80,000 in the one below.
  size_t n = 100000, same = 99000, other = 80000;
  if (n >= MAPPEDSTORAGE) GTEST_SKIP() << "blocks of this size are mapped in this build";
  void* p = getunsetstorage(n);
  ASSERT_NE(p, nullptr);
  fill(p, n);
  putstorage(p, n);
  EXPECT_GT(keptstorage(), 0u);
  void* q = getunsetstorage(other);
  EXPECT_NE(q, p);
  void* r = getunsetstorage(same);
  EXPECT_EQ(r, p);
  fill(r, same);
  putstorage(r, same);
  void* z = getstorage(n);
  EXPECT_EQ(z, p);
  EXPECT_EQ(firstwrong(z, 0, n), n);
  // Grown within its class and past it, its bytes stay and the rest is zero.
  fill(z, n);
  z = resizestorage(z, n, n + 10000);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(firstwrong(z, n, n + 10000), n + 10000);
  z = resizestorage(z, n + 10000, 3 * n);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(firstwrong(z, n, 3 * n), 3 * n);
  putstorage(z, 3 * n);
  putstorage(q, other);
}

// The newest mappings given back serve first.
TEST(Storage, TheNewestKeptMappingsServeFirst) {
  if (!mapping()) GTEST_SKIP() << "nothing is mapped in this build";
  size_t n = large() + 302 * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<void*> given;
  for (int i = 0; i < 6; ++i) given.push_back(getunsetstorage(n));
  for (void* p : given) putstorage(p, n);
  std::vector<void*> taken;
  for (int i = 5; i >= 2; --i) {
    taken.push_back(getunsetstorage(n));
    EXPECT_EQ(taken.back(), given[i]) << i;
  }
  for (void* p : taken) putstorage(p, n);
}

// The bytes of address space the process has mapped.
size_t addressspace() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  size_t kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmSize: %zu kB", &kib) == 1) break;
  std::fclose(f);
  return kib << 10;
}

// In a death test's child: a mapping of n bytes, written and given back so that it is kept, then
// an address-space limit that leaves only half of it as room beside what is mapped now.
void keepunderlimit(size_t n) {
  void* p = getunsetstorage(n);
  if (!p) std::_Exit(2);
  std::memset(p, 1, n);
  putstorage(p, n);
  rlimit r{};
  r.rlim_cur = r.rlim_max = addressspace() + n / 2;
  if (setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(3);
}

// What is kept never makes storage run out: where the system has no room for a fresh mapping,
// the kept ones go back to it first. In a child whose address space ends short of a request of
// another length that it could meet only with the kept mapping's room.
TEST(StorageDeathTest, KeptMappingsGoBackWhenTheSystemHasNoRoom) {
#if defined(PELMAR_THREADSANITIZER)
  GTEST_SKIP() << "the thread sanitizer needs address space of its own";
#endif
  if (!mapping()) GTEST_SKIP() << "nothing is mapped in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        size_t n = size_t{64} << 20;
        keepunderlimit(n);
        std::_Exit(getstorage(n + (size_t{1} << 20)) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Small requests too, blocks and the C++ library's: more of them than the room left, which the
  // kept mapping's room makes.
  for (void* (*make)(size_t) : {getstorage, library}) {
    EXPECT_EXIT(
        {
          size_t n = size_t{64} << 20;
          size_t small = size_t{1} << 20;
          keepunderlimit(n);
          for (size_t made = 0; made < 3 * n / 4; made += small)
            if (!make(small - 64)) std::_Exit(1);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A size past any address space is refused, not wrapped round to a small one.
TEST(Storage, SizesBeyondReachAreRefused) {
  for (size_t bytes : {SIZE_MAX, SIZE_MAX - 100, SIZE_MAX / 2 + 1}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(getstorage(bytes), nullptr);
    void* p = getstorage(large());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(resizestorage(p, large(), bytes), nullptr);
    putstorage(p, large());
  }
  testing::internal::CaptureStderr();
  EXPECT_THROW(newblock(SIZE_MAX - 8), pelmar_error);
  testing::internal::GetCapturedStderr();
}

// A block of millions of elements made, grown and released through the block operations.
TEST(Storage, LargeBlocksThroughTheBlockOperations) {
  size_t n = large() / sizeof(dataelement) + 1;
  dataelement* d = newdata(n);
  EXPECT_EQ(blockcount(d), 1);
  EXPECT_EQ(d[n - 1].kind, 0);
  d[n - 1].kind = 7;
  d = static_cast<dataelement*>(Reallocate(d, 2 * n * sizeof(dataelement)));
  EXPECT_EQ(d[n - 1].kind, 7);
  EXPECT_EQ(d[2 * n - 1].kind, 0);
  EXPECT_EQ(blocksize(d), static_cast<int64_t>(2 * n * sizeof(dataelement)));
  release(d);
  EXPECT_EQ(d, nullptr);
}

// The hook refuses the n-th request of each thread it is armed for, of every kind, and only that
// one; the count starts over with each arming.
TEST(StorageHook, RefusesTheNthRequestOfEachThreadArmed) {
  struct request {
    const char* name;
    void* (*make)();
  };
  static void* held;
  for (request r : std::vector<request>{
           {"zero-filled", [] { return getstorage(100); }},
           {"unset", [] { return getunsetstorage(100); }},
           {"large", [] { return getstorage(large()); }},
           {"resized", [] { return resizestorage(held, 100, 200); }},
           {"operator new", [] { return library(100); }},
           {"operator new[]", [] { return throwing([] { return ::operator new[](100); }); }},
           {"aligned operator new",
            [] { return throwing([] { return ::operator new(100, std::align_val_t{64}); }); }},
           {"no-throw operator new", [] { return ::operator new(100, std::nothrow); }},
           {"no-throw aligned operator new[]",
            [] { return ::operator new[](100, std::align_val_t{64}, std::nothrow); }}}) {
    SCOPED_TRACE(r.name);
    held = getstorage(100);
    ASSERT_NE(held, nullptr);
    failstorage(storagethreads::main, 2);
    void* first = getstorage(10);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(r.make(), nullptr);
    void* third = getstorage(10);
    EXPECT_NE(third, nullptr);
    failstorage(storagethreads::main, 1);
    EXPECT_EQ(r.make(), nullptr);
    stopfailingstorage();
    EXPECT_NE(held, nullptr);
    putstorage(held, 100);
    putstorage(first, 10);
    putstorage(third, 10);
  }
}

// Every form of new takes the storage its deletes give back: under AddressSanitizer a form
// served by another allocator than the one its delete gives back to is reported as a mismatch.
TEST(Storage, EveryFormOfNewIsGivenBackByItsDeletes) {
  constexpr std::align_val_t wide{64};
  struct alignas(64) widecell {
    char bytes[64];
  };
  delete new int;
  delete new (std::nothrow) int;
  delete[] new int[3];
  delete[] new (std::nothrow) int[3];
  delete new widecell;
  delete new (std::nothrow) widecell;
  delete[] new widecell[3];
  delete[] new (std::nothrow) widecell[3];
  ::operator delete(::operator new(10), 10);
  ::operator delete[](::operator new[](10), 10);
  ::operator delete(::operator new(10, std::nothrow), std::nothrow);
  ::operator delete[](::operator new[](10, std::nothrow), std::nothrow);
  void* p = ::operator new(100, wide);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  ::operator delete(p, 100, wide);
  ::operator delete[](::operator new[](100, wide), 100, wide);
  ::operator delete(::operator new(100, wide, std::nothrow), wide, std::nothrow);
  ::operator delete[](::operator new[](100, wide, std::nothrow), wide, std::nothrow);
  ::operator delete(::operator new(100, wide), wide);
  ::operator delete[](::operator new[](100, wide), wide);
}

// Its cases run threads of their own: the suite takes the threads a case runs and is
// instantiated as Slots, as every suite whose cases run threads is (the ThreadSanitizer build's
// run takes them).
class StorageHookOnThreads : public testing::TestWithParam<uint32_t> {};

// Armed for the workers, each other thread counts its own requests; armed for the main thread,
// others are served. The main thread's first request is its block; starting the threads asks for
// storage of its own later.
TEST_P(StorageHookOnThreads, CountsEachThreadOnItsOwn) {
  struct armedfor {
    storagethreads threads;
    bool mainrefused, otherrefused;
  };
  for (armedfor a : std::vector<armedfor>{{storagethreads::main, true, false},
                                          {storagethreads::workers, false, true},
                                          {storagethreads::any, true, true}}) {
    SCOPED_TRACE(static_cast<int>(a.threads));
    failstorage(a.threads, 1);
    void* p = getstorage(64);
    bool refused[2];
    for (bool& r : refused)
      std::thread([&r] {
        void* p = getstorage(64);
        r = !p;
        putstorage(p, 64);
      }).join();
    EXPECT_EQ(!p, a.mainrefused);
    EXPECT_EQ(refused[0], a.otherrefused);
    EXPECT_EQ(refused[1], a.otherrefused);
    stopfailingstorage();
    putstorage(p, 64);
  }
}

// The thread that armed counts as a worker while it runs a worker's slice, as a join does for a
// slice no worker has taken yet, and as itself again once it is back on its own slot.
TEST(StorageHook, TheArmingThreadRunningAWorkersSliceCountsAsAWorker) {
  failstorage(storagethreads::workers, 1);
  void* own = getstorage(64);
  thisthread.slot = 1;
  void* share = getstorage(64);
  thisthread.slot = 0;
  void* after = getstorage(64);
  stopfailingstorage();
  EXPECT_NE(own, nullptr);
  EXPECT_EQ(share, nullptr);
  EXPECT_NE(after, nullptr);
  putstorage(own, 64);
  putstorage(after, 64);
}

// Earlier tests leave mappings kept: a request refused whole gives them back.
void givekeptback() {
  failstorage(storagethreads::main, 1);
  getstorage(1);
  stopfailingstorage();
}

// A request whose call to the system is refused is served once the kept mappings have gone back,
// whatever its kind, and fails when none were kept: what is kept never changes what fits.
TEST(StorageHook, ARefusedCallIsServedOnceTheKeptMappingsGoBack) {
  size_t l = large(), page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  enum storagekind { zeroed, unset, fromnew };  // what the storage asked for is
  struct request {
    const char* name;
    size_t held, bytes;  // the storage held before (0: none) and asked for
    storagekind kind;
  };
  for (request r : std::vector<request>{{"a small block", 0, 1000, zeroed},
                                        {"a small unset block", 0, 1000, unset},
                                        {"a small block grown", 1000, 3000, zeroed},
                                        {"the first mapping", 0, 2 * l, zeroed},
                                        {"an unset mapping", 0, 2 * l, unset},
                                        {"a small block grown into a mapping", 1000, l, zeroed},
                                        {"a mapping grown", l, 3 * l, zeroed},
                                        {"operator new", 0, 1000, fromnew}}) {
    for (bool keeping : {true, false}) {
      if (keeping && !mapping()) continue;  // nothing is ever kept
      SCOPED_TRACE(testing::Message() << r.name << (keeping ? ", mappings kept" : ""));
      size_t keptlength = 2 * l + 17 * page;  // a length no request takes
      givekeptback();
      if (keeping) putstorage(getunsetstorage(keptlength), keptlength);
      ASSERT_EQ(keptstorage() != 0, keeping);
      void* held = r.held ? getstorage(r.held) : nullptr;
      if (held) fill(held, r.held);
      failstorage(storagethreads::main, 1, storagerefusal::firsttry);
      void* p = r.held               ? resizestorage(held, r.held, r.bytes)
                : r.kind == zeroed   ? getstorage(r.bytes)
                : r.kind == unset    ? getunsetstorage(r.bytes)
                                     : library(r.bytes);
      stopfailingstorage();
      EXPECT_EQ(keptstorage(), 0u);
      if (!keeping) {
        EXPECT_EQ(p, nullptr);
        if (held) {
          EXPECT_EQ(firstwrong(held, r.held, r.held), r.held);
        }
        putstorage(held, r.held);
        continue;
      }
      ASSERT_NE(p, nullptr);
      if (r.kind == zeroed) {
        EXPECT_EQ(firstwrong(p, r.held, r.bytes), r.bytes);
      }
      fill(p, r.bytes);
      if (r.kind == fromnew) ::operator delete(p);
      else putstorage(p, r.bytes);
    }
  }
}

// A request met by a kept mapping makes no call to the system, so it is served, and the other
// kept mappings stay.
TEST(StorageHook, AKeptMappingInHandNeedsNoCall) {
  if (!mapping()) GTEST_SKIP() << "nothing is mapped in this build";
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t taken = large() + 19 * page, other = large() + 23 * page;
  givekeptback();
  void* p = getunsetstorage(taken);
  putstorage(getunsetstorage(other), other);
  putstorage(p, taken);
  failstorage(storagethreads::main, 1, storagerefusal::firsttry);
  EXPECT_EQ(getunsetstorage(taken), p);
  stopfailingstorage();
  EXPECT_EQ(keptstorage(), other);
  putstorage(p, taken);
}

// Refused whole, a request fails although mappings were kept, and they have gone back.
TEST(StorageHook, ARequestRefusedWholeFailsAndGivesTheKeptMappingsBack) {
  if (mapping()) putstorage(getunsetstorage(2 * large()), 2 * large());
  failstorage(storagethreads::main, 1);
  EXPECT_EQ(getstorage(100), nullptr);
  stopfailingstorage();
  EXPECT_EQ(keptstorage(), 0u);
}

// A worker's scratch points come from storage like any block: refused, the worker gets none
// (and reports 27); its next request is served, with the limit inside the points.
TEST_P(StorageHookOnThreads, AWorkersScratchIsAStorageRequest) {
  failstorage(storagethreads::workers, 1);
  point* refused = nullptr;
  point* served = nullptr;
  bool limitinside = false;
  std::thread([&] {
    threadkeeping keeping;  // as a worker holds one, which gives the points back
    refused = workerscratch(8);
    served = workerscratch(8);
    limitinside = served && thisthread.scratchend == served + 7;
  }).join();
  stopfailingstorage();
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(served, nullptr);
  EXPECT_TRUE(limitinside);
}

INSTANTIATE_TEST_SUITE_P(Slots, StorageHookOnThreads, ::testing::Values(2u));

}  // namespace
