#include "core/storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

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

// More than any address space holds: refused before a length rounded up could wrap.
bool beyondreach(size_t bytes) { return bytes > SIZE_MAX / 2; }

// A mapping grown to `length`, in place when the addresses after it are free, else moved
// whole onto a fresh aligned range: the pages move, nothing is copied. Null when there is no
// room, and then the mapping is as it was.
void* growmapping(void* storage, size_t old, size_t length) {
  void* p = mremap(storage, old, length, 0);
  if (p != MAP_FAILED) return p;
  void* target = mapaligned(length);
  if (!target) return nullptr;
  p = mremap(storage, old, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (p != MAP_FAILED) return p;
  munmap(target, length);
  return nullptr;
}

// Storage of one kind moved to the other: a copy of what both hold, the rest zero.
void* moved(void* storage, size_t old, size_t bytes) {
  void* fresh = getstorage(bytes);
  if (!fresh) return nullptr;
  std::memcpy(fresh, storage, old < bytes ? old : bytes);
  putstorage(storage, old);
  return fresh;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Mapped storage has no guard zones and is not among what the leak check looks at.
const size_t MAPPEDSTORAGE = SIZE_MAX;
#elif defined(PELMAR_MAPPEDSTORAGE)
const size_t MAPPEDSTORAGE = PELMAR_MAPPEDSTORAGE;  // bench/storage.cpp builds both extremes
#else
// Below this a mapping costs more than it saves: bench/storage.cpp measures where the two meet.
const size_t MAPPEDSTORAGE = size_t{4} << 20;
#endif

void* getstorage(size_t bytes) {
  if (beyondreach(bytes)) return nullptr;
  return mapped(bytes) ? mapaligned(mappedlength(bytes)) : std::calloc(1, bytes);
}

void putstorage(void* storage, size_t bytes) {
  if (!mapped(bytes)) std::free(storage);
  else if (storage) munmap(storage, mappedlength(bytes));
}

// The bytes of a mapping past its storage's size are zero at every moment: fresh pages are,
// and a mapping that shrinks clears what it keeps past the new size. So a mapping grows
// without being written.
void* resizestorage(void* storage, size_t old, size_t bytes) {
  if (beyondreach(bytes)) return nullptr;
  if (mapped(old) != mapped(bytes)) return moved(storage, old, bytes);
  if (!mapped(bytes)) {
    void* p = std::realloc(storage, bytes);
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
