#include "core/storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/sanitizers.h"
#if defined(PELMAR_STORAGEHOOK)
#include "core/state.h"  // the test hook tells a worker's slice by the slot it runs as
#endif

namespace {

bool releasekept();

#if defined(PELMAR_STORAGEHOOK)
// The test hook (storage.h). `armed` is the arming's number, 0 while disarmed: a thread's count
// starts over when it sees a new one. The arming's settings are written before its number is
// stored with release, and read after it is loaded with acquire. The thread that armed is told
// apart by the address of its own `self`, and a worker's slice it runs by the slot it runs it as.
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
  bool main = armer.load(std::memory_order_relaxed) == &self && thisthread.slot == 0;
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

// Below this the C allocator keeps what is freed itself: it gives its heap's top back to the
// system only when a block of at least 64 KiB is freed. From here to the mapped sizes a block
// let go is kept, so that a loop whose temporaries outgrow that trim threshold does not have the
// heap grown, trimmed and its pages faulted in again at every turn. The address sanitizer sees
// every block go back (nothing is kept).
#if defined(PELMAR_ADDRESSSANITIZER)
constexpr bool classed(size_t) { return false; }
#else
constexpr size_t KEPTFROM = size_t{64} << 10;
bool classed(size_t bytes) { return bytes >= KEPTFROM && !mapped(bytes); }
#endif

// The size a block of `bytes` is got with: from KEPTFROM on, rounded up to a quarter of a power
// of two, so that a block kept serves every request of its class; else `bytes` itself.
size_t classsize(size_t bytes) {
  if (!classed(bytes)) return bytes;
  size_t quarter = std::bit_floor(bytes - 1) / 4;
  return (bytes + quarter - 1) & ~(quarter - 1);
}

// What is kept, oldest first, in two lists: mappings by their length, and blocks of the C
// allocator from KEPTFROM on by their size class. Workers make and give back storage too, hence
// the lock; storage is got, kept or given back to the system outside it. Each list is bounded in
// number and in bytes, and its oldest goes back to the system first.
struct keptpiece {
  void* at;
  size_t length;
};
struct keptpieces {
  int most;                       // pieces kept at most
  size_t (*bound)();              // their bytes at most
  void (*giveback)(void*, size_t);  // to the system
  keptpiece piece[16];
  int count;
  size_t bytes;

  void remove(int i) {
    bytes -= piece[i].length;
    for (int j = i + 1; j < count; ++j) piece[j - 1] = piece[j];
    --count;
  }
};

// A result of 10^8 elements is 4 GB: the mappings kept may hold as much as the results a loop
// makes, up to a quarter of the machine's memory.
size_t mappingbound() {
  static const size_t bytes = static_cast<size_t>(sysconf(_SC_PHYS_PAGES)) *
                              static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 4;
  return bytes;
}
// Sixteen blocks of the largest class.
size_t blockbound() { return size_t{64} << 20; }
void unmap(void* storage, size_t length) { munmap(storage, length); }
void freeblock(void* storage, size_t) { std::free(storage); }

std::mutex keeping;
keptpieces mappings{4, mappingbound, unmap, {}, 0, 0};
keptpieces blocks{16, blockbound, freeblock, {}, 0, 0};

// Keeps storage given back, or gives it to the system, with any that it pushes out.
void keep(keptpieces& list, void* storage, size_t length) {
  if (length > list.bound()) {
    list.giveback(storage, length);
    return;
  }
  keptpiece gone[16];
  int n = 0;
  {
    std::lock_guard<std::mutex> hold(keeping);
    while (list.count == list.most || list.bytes + length > list.bound()) {
      gone[n++] = list.piece[0];
      list.remove(0);
    }
    list.piece[list.count++] = {storage, length};
    list.bytes += length;
  }
  for (int i = 0; i < n; ++i) list.giveback(gone[i].at, gone[i].length);
}

// Gives everything kept back to the system, the running thread's kept blocks too; false when
// nothing was kept.
bool releasekept() {
  bool any = threadgiveback && threadgiveback();
  for (keptpieces* list : {&mappings, &blocks}) {
    keptpiece gone[16];
    int n;
    {
      std::lock_guard<std::mutex> hold(keeping);
      n = list->count;
      for (int i = 0; i < n; ++i) gone[i] = list->piece[i];
      list->count = 0;
      list->bytes = 0;
    }
    for (int i = 0; i < n; ++i) list->giveback(gone[i].at, gone[i].length);
    any |= n > 0;
  }
  return any;
}

// The newest piece of this length, taken out of the list; null when there is none.
void* takekept(keptpieces& list, size_t length) {
  std::lock_guard<std::mutex> hold(keeping);
  for (int i = list.count; i-- > 0;) {
    if (list.piece[i].length != length) continue;
    void* p = list.piece[i].at;
    list.remove(i);
    return p;
  }
  return nullptr;
}

// Every call to the system for storage: where the system has no room, what is kept goes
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

// A kept block is cleared: its pages are the process's already, which costs less than having
// fresh ones faulted in and cleared by the system.
void* zeroed(size_t bytes) {
  if (mapped(bytes)) return mapfresh(mappedlength(bytes));
  size_t length = classsize(bytes);
  void* p = classed(bytes) ? takekept(blocks, length) : nullptr;
  if (!p) return tried([length] { return std::calloc(1, length); });
  std::memset(p, 0, bytes);
  return p;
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
  if (!mapped(bytes)) {
    size_t length = classsize(bytes);
    void* p = classed(bytes) ? takekept(blocks, length) : nullptr;
    return p ? p : tried([length] { return std::malloc(length); });
  }
  size_t length = mappedlength(bytes);
  void* p = takekept(mappings, length);
  if (!p) return mapfresh(length);
  // What lies past the storage in its last page stays zero, as resizestorage expects.
  std::memset(static_cast<char*>(p) + bytes, 0, length - bytes);
  return p;
}

void putstorage(void* storage, size_t bytes) {
  if (!storage) return;
  if (mapped(bytes)) keep(mappings, storage, mappedlength(bytes));
  else if (classed(bytes)) keep(blocks, storage, classsize(bytes));
  else std::free(storage);
}

// The bytes of a mapping past its storage's size are zero at every moment: fresh pages are,
// and a mapping that shrinks clears what it keeps past the new size. So a mapping grows
// without being written.
void* resizestorage(void* storage, size_t old, size_t bytes) {
  if (refusedrequest() || beyondreach(bytes)) return nullptr;
  if (mapped(old) != mapped(bytes)) return moved(storage, old, bytes);
  if (!mapped(bytes)) {
    void* p = tried([=] { return std::realloc(storage, classsize(bytes)); });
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

thread_local bool (*threadgiveback)();
std::atomic<bool> refusalsarmed;

#if defined(PELMAR_STORAGEHOOK)
void failstorage(storagethreads threads, int64_t n, storagerefusal how) {
  static std::atomic<uint64_t> armings;
  refusedat.store(n, std::memory_order_relaxed);
  refusedon.store(threads, std::memory_order_relaxed);
  refusedhow.store(how, std::memory_order_relaxed);
  armer.store(&self, std::memory_order_relaxed);
  armed.store(armings.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
  refusalsarmed.store(true, std::memory_order_relaxed);
}

void stopfailingstorage() {
  armed.store(0, std::memory_order_release);
  refusalsarmed.store(false, std::memory_order_relaxed);
}

size_t keptstorage() {
  std::lock_guard<std::mutex> hold(keeping);
  return mappings.bytes + blocks.bytes;
}
#endif
