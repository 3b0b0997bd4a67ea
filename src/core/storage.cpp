#include "core/storage.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t HUGEPAGE = size_t{2} << 20;

// A mapping's length: whole huge pages, so that its last part is backed by one as well.
size_t mappedlength(size_t bytes) { return (bytes + HUGEPAGE - 1) & ~(HUGEPAGE - 1); }

bool aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & (HUGEPAGE - 1)) == 0; }

// A fresh zero mapping of `length` bytes (whole huge pages) starting on a huge page, advised to
// be backed by huge pages; null when there is none. The system mostly places a mapping of whole
// huge pages on a boundary by itself; otherwise one huge page more is mapped and the ends are
// cut off.
void* mapaligned(size_t length) {
  constexpr int PROTECTION = PROT_READ | PROT_WRITE, FLAGS = MAP_PRIVATE | MAP_ANONYMOUS;
  void* p = mmap(nullptr, length, PROTECTION, FLAGS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (!aligned(p)) {
    munmap(p, length);
    size_t span = length + HUGEPAGE;
    auto* wide = static_cast<char*>(mmap(nullptr, span, PROTECTION, FLAGS, -1, 0));
    if (wide == MAP_FAILED) return nullptr;
    size_t head = (HUGEPAGE - (reinterpret_cast<uintptr_t>(wide) & (HUGEPAGE - 1))) & (HUGEPAGE - 1);
    if (head) munmap(wide, head);
    munmap(wide + head + length, HUGEPAGE - head);
    p = wide + head;
  }
  // Refused where huge pages are off: the mapping then stays on small pages.
  madvise(p, length, MADV_HUGEPAGE);
  return p;
}

bool mapped(size_t bytes) { return bytes >= MAPPEDSTORAGE; }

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
  if (!mapped(bytes)) return std::calloc(1, bytes);
  return mapaligned(mappedlength(bytes));
}

void putstorage(void* storage, size_t bytes) {
  if (!mapped(bytes)) std::free(storage);
  else if (storage) munmap(storage, mappedlength(bytes));
}

// The bytes of a mapping past its storage's size are zero at every moment: fresh pages are,
// and a mapping that shrinks clears what it keeps past the new size. So a mapping grows
// without being written.
void* resizestorage(void* storage, size_t old, size_t bytes) {
  if (mapped(old) != mapped(bytes)) return moved(storage, old, bytes);
  if (!mapped(bytes)) {
    void* p = std::realloc(storage, bytes);
    if (p && bytes > old) std::memset(static_cast<char*>(p) + old, 0, bytes - old);
    return p;
  }
  size_t had = mappedlength(old), length = mappedlength(bytes);
  if (length > had) return growmapping(storage, had, length);
  if (bytes < old) std::memset(static_cast<char*>(storage) + bytes, 0, (old < length ? old : length) - bytes);
  if (length < had) munmap(static_cast<char*>(storage) + length, had - length);
  return storage;
}
