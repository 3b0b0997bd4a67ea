#include "core/storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/sanitizers.h"

namespace {

bool releasekept();

#if defined(PELMAR_STORAGEHOOK)
// The test hook (storage.h). `armed` is the arming's number, 0 while disarmed: a thread's count
// starts over when it sees a new one. The arming's settings are written before its number is
// stored with release, and read after it is loaded with acquire. The thread that armed is told
// apart by the address of its own `self`.
std::atomic<uint64_t> armed;
std::atomic<int64_t> refusedat;
std::atomic<storagethreads> refusedon;
std::atomic<storagerefusal> refusedhow;
std::atomic<const char*> armer;
thread_local char self;
struct hookcount {
  uint64_t arming;
  int64_t requests;
  bool refusing;  // the first call to the system of the request counted last is refused
};
thread_local hookcount hooked;

// Every request begins here: counts it while the hook is armed; true when it is refused whole.
bool refusedrequest() {
  uint64_t arming = armed.load(std::memory_order_acquire);
  if (!arming) return false;
  hookcount& c = hooked;
  if (c.arming != arming) c = {arming, 0, false};
  c.refusing = false;
  storagethreads on = refusedon.load(std::memory_order_relaxed);
  bool main = armer.load(std::memory_order_relaxed) == &self;
  if ((on == storagethreads::main && !main) || (on == storagethreads::workers && main))
    return false;
  if (++c.requests != refusedat.load(std::memory_order_relaxed)) return false;
  if (refusedhow.load(std::memory_order_relaxed) == storagerefusal::firsttry) {
    c.refusing = true;
    return false;
  }
  releasekept();
  return true;
}

// Every call to the system for storage begins here: true when the hook refuses it.
bool refusedcall() {
  if (!armed.load(std::memory_order_relaxed)) return false;
  bool refused = hooked.refusing;
  hooked.refusing = false;
  return refused;
}
#else
// Built without the test hook: nothing is refused but by the system.
constexpr bool refusedrequest() { return false; }
constexpr bool refusedcall() { return false; }
#endif

constexpr size_t HUGEPAGE = size_t{2} << 20;

// A mapping's length: whole pages. Its last part, short of a huge page, lies on small pages, so
// that the mapping holds no more than a page beyond the storage.
size_t mappedlength(size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) & ~(page - 1);
}

// How far p lies past the last huge-page boundary.
size_t offset(const void* p) { return reinterpret_cast<uintptr_t>(p) & (HUGEPAGE - 1); }

// A fresh zero mapping of `length` bytes (whole pages) starting on a huge page, advised to be
// backed by huge pages; null when there is none. One huge page more is mapped, and what lies
// before the boundary and after the length is cut off again.
void* mapaligned(size_t length) {
  size_t span = length + HUGEPAGE;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* wide = static_cast<char*>(p);
  size_t head = offset(wide) ? HUGEPAGE - offset(wide) : 0;
  if (head) munmap(wide, head);
  munmap(wide + head + length, HUGEPAGE - head);
  // Refused where huge pages are off: the mapping then stays on small pages.
  madvise(wide + head, length, MADV_HUGEPAGE);
  return wide + head;
}

bool mapped(size_t bytes) { return bytes >= MAPPEDSTORAGE; }

// The kept mappings, oldest first. Workers make and give back blocks too, hence the lock; a
// mapping is made, kept or unmapped outside it. What is kept is bounded in number and in bytes,
// and the oldest goes back to the system first.
constexpr int KEPTMAPPINGS = 4;
constexpr size_t KEPTBYTES = size_t{1} << 30;
struct keptmapping {
  void* at;
  size_t length;
};
std::mutex keeping;
keptmapping kept[KEPTMAPPINGS];
int keptcount;
size_t keptbytes;

void removekept(int i) {
  keptbytes -= kept[i].length;
  for (int j = i + 1; j < keptcount; ++j) kept[j - 1] = kept[j];
  --keptcount;
}

// Keeps a mapping given back, or unmaps it and any that it pushes out.
void keep(void* storage, size_t length) {
  if (length > KEPTBYTES) {
    munmap(storage, length);
    return;
  }
  keptmapping gone[KEPTMAPPINGS];
  int n = 0;
  {
    std::lock_guard<std::mutex> hold(keeping);
    while (keptcount == KEPTMAPPINGS || keptbytes + length > KEPTBYTES) {
      gone[n++] = kept[0];
      removekept(0);
    }
    kept[keptcount++] = {storage, length};
    keptbytes += length;
  }
  for (int i = 0; i < n; ++i) munmap(gone[i].at, gone[i].length);
}

// Gives every kept mapping back to the system; false when none was kept.
bool releasekept() {
  keptmapping gone[KEPTMAPPINGS];
  int n;
  {
    std::lock_guard<std::mutex> hold(keeping);
    n = keptcount;
    for (int i = 0; i < n; ++i) gone[i] = kept[i];
    keptcount = 0;
    keptbytes = 0;
  }
  for (int i = 0; i < n; ++i) munmap(gone[i].at, gone[i].length);
  return n > 0;
}

// Every call to the system for storage: where the system has no room, the kept mappings go
// back and the call is made once more, so that what is kept never changes what fits. Once
// they have gone back, a refusal costs no more than the call.
template <class Call>
void* tried(Call call) {
  void* p = refusedcall() ? nullptr : call();
  if (!p && releasekept()) p = call();
  return p;
}

void* mapfresh(size_t length) {
  return tried([length] { return mapaligned(length); });
}

// The newest kept mapping of this length, taken out of the kept ones; null when there is none.
void* takekept(size_t length) {
  std::lock_guard<std::mutex> hold(keeping);
  for (int i = keptcount; i-- > 0;) {
    if (kept[i].length != length) continue;
    void* p = kept[i].at;
    removekept(i);
    return p;
  }
  return nullptr;
}

// More than any address space holds: refused before a length rounded up could wrap.
bool beyondreach(size_t bytes) { return bytes > SIZE_MAX / 2; }

// A mapping grown to `length`, in place when the addresses after it are free, else moved
// whole onto a fresh aligned range: the pages move, nothing is copied. Null when there is no
// room, and then the mapping is as it was.
void* growonce(void* storage, size_t old, size_t length) {
  void* p = mremap(storage, old, length, 0);
  if (p != MAP_FAILED) return p;
  void* target = mapaligned(length);
  if (!target) return nullptr;
  p = mremap(storage, old, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (p != MAP_FAILED) return p;
  munmap(target, length);
  return nullptr;
}

void* growmapping(void* storage, size_t old, size_t length) {
  return tried([=] { return growonce(storage, old, length); });
}

void* zeroed(size_t bytes) {
  if (!mapped(bytes)) return tried([bytes] { return std::calloc(1, bytes); });
  return mapfresh(mappedlength(bytes));
}

// Storage of one kind moved to the other: a copy of what both hold, the rest zero.
void* moved(void* storage, size_t old, size_t bytes) {
  void* fresh = zeroed(bytes);
  if (!fresh) return nullptr;
  std::memcpy(fresh, storage, old < bytes ? old : bytes);
  putstorage(storage, old);
  return fresh;
}

}  // namespace

#if defined(PELMAR_ADDRESSSANITIZER)
// Mapped storage has no guard zones and is not among what the leak check looks at.
const size_t MAPPEDSTORAGE = SIZE_MAX;
#elif defined(PELMAR_MAPPEDSTORAGE)
const size_t MAPPEDSTORAGE = PELMAR_MAPPEDSTORAGE;  // bench/storage.cpp builds both extremes
#else
// Below this a mapping costs more than it saves: bench/storage.cpp measures where the two meet.
const size_t MAPPEDSTORAGE = size_t{4} << 20;
#endif

void* getstorage(size_t bytes) {
  if (refusedrequest() || beyondreach(bytes)) return nullptr;
  return zeroed(bytes);
}

void* getunsetstorage(size_t bytes) {
  if (refusedrequest() || beyondreach(bytes)) return nullptr;
  if (!mapped(bytes)) return tried([bytes] { return std::malloc(bytes); });
  size_t length = mappedlength(bytes);
  void* p = takekept(length);
  if (!p) return mapfresh(length);
  // What lies past the storage in its last page stays zero, as resizestorage expects.
  std::memset(static_cast<char*>(p) + bytes, 0, length - bytes);
  return p;
}

void putstorage(void* storage, size_t bytes) {
  if (!mapped(bytes)) std::free(storage);
  else if (storage) keep(storage, mappedlength(bytes));
}

// The bytes of a mapping past its storage's size are zero at every moment: fresh pages are,
// and a mapping that shrinks clears what it keeps past the new size. So a mapping grows
// without being written.
void* resizestorage(void* storage, size_t old, size_t bytes) {
  if (refusedrequest() || beyondreach(bytes)) return nullptr;
  if (mapped(old) != mapped(bytes)) return moved(storage, old, bytes);
  if (!mapped(bytes)) {
    void* p = tried([=] { return std::realloc(storage, bytes); });
    if (p && bytes > old) std::memset(static_cast<char*>(p) + old, 0, bytes - old);
    return p;
  }
  size_t had = mappedlength(old), length = mappedlength(bytes);
  if (length > had) return growmapping(storage, had, length);
  if (bytes < old)
    std::memset(static_cast<char*>(storage) + bytes, 0, (old < length ? old : length) - bytes);
  if (length < had) munmap(static_cast<char*>(storage) + length, had - length);
  return storage;
}

// What the C++ library asks for (the containers' storage, strings, the printer's buffers) is a
// request like every other: small storage from the C allocator, made once more after the kept
// mappings have gone back when the system has no room. Every form of the global new and delete
// is defined here, none left to the library or to a sanitizer's runtime: storage got by a form
// left out would come from an allocator of its own and be given back through free.
static void* librarystorage(size_t bytes, size_t alignment) noexcept {
  if (refusedrequest()) return nullptr;
  if (bytes == 0) bytes = 1;  // every new gives storage of its own
  return tried([=]() -> void* {
    if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
    void* aligned;
    return posix_memalign(&aligned, alignment, bytes) == 0 ? aligned : nullptr;
  });
}

static void* throwingstorage(size_t bytes, size_t alignment) {
  void* p = librarystorage(bytes, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

constexpr size_t PLAIN = alignof(std::max_align_t);
static size_t alignment(std::align_val_t a) { return static_cast<size_t>(a); }

void* operator new(size_t n) { return throwingstorage(n, PLAIN); }
void* operator new[](size_t n) { return throwingstorage(n, PLAIN); }
void* operator new(size_t n, std::align_val_t a) { return throwingstorage(n, alignment(a)); }
void* operator new[](size_t n, std::align_val_t a) { return throwingstorage(n, alignment(a)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return librarystorage(n, PLAIN); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return librarystorage(n, PLAIN); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return librarystorage(n, alignment(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return librarystorage(n, alignment(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#if defined(PELMAR_STORAGEHOOK)
void failstorage(storagethreads threads, int64_t n, storagerefusal how) {
  static std::atomic<uint64_t> armings;
  refusedat.store(n, std::memory_order_relaxed);
  refusedon.store(threads, std::memory_order_relaxed);
  refusedhow.store(how, std::memory_order_relaxed);
  armer.store(&self, std::memory_order_relaxed);
  armed.store(armings.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

void stopfailingstorage() { armed.store(0, std::memory_order_release); }

size_t keptstorage() {
  std::lock_guard<std::mutex> hold(keeping);
  return keptbytes;
}
#endif
