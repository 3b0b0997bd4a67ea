// One-element blocks (a scalar's data, a vector's shape, a box) are made and let go of at every
// small step of a program. Each thread keeps up to KEPTBLOCKS of those it lets go of, and new ones
// are made from them, the one let go of last first, without a call of the allocator. A block may
// go back to another thread's list than the one it came from: a list holds storage, not blocks of
// its own thread. What a thread keeps goes back to the storage when the thread ends, so that a
// leak checker at exit sees only the blocks still held; the thread keeps nothing after that.
//
// The AddressSanitizer build keeps nothing: every block goes straight back to the allocator,
// whose quarantine then sees a read of a block after its release, as it would not of one handed
// out again at once.
#pragma once

#include <cstddef>

#include "core/refderef.h"

// The storage of a one-element block, header included.
constexpr size_t ONEELEMENT = sizeof(blockheader) + sizeof(dataelement);
constexpr int KEPTBLOCKS = 4096;

#if defined(__SANITIZE_ADDRESS__)
inline void* takekeptblock() { return nullptr; }
inline bool keepblock(void*) { return false; }
#else
// A thread's list. Trivially destructible, so that it stays usable in whatever runs after the
// thread's destructors (a release at shut-down then goes straight to the storage).
struct keptlist {
  void* block[KEPTBLOCKS];
  int count;
  bool draining;  // the thread gives its list back when it ends
  bool closed;    // the thread has given its list back: keep nothing more
};
extern thread_local constinit keptlist keptblocks;
// Sets up the running thread's drain at its end.
void drainatend();

// The storage of a one-element block kept by the running thread, taken off its list; null when
// it keeps none.
inline void* takekeptblock() {
  keptlist& k = keptblocks;
  return k.count ? k.block[--k.count] : nullptr;
}
// Keeps the storage of a one-element block let go of; false when the running thread keeps no
// more (its list is full, or it has given its list back), and the caller gives the storage back.
inline bool keepblock(void* storage) {
  keptlist& k = keptblocks;
  if (k.closed || k.count == KEPTBLOCKS) return false;
  if (!k.draining) drainatend();
  k.block[k.count++] = storage;
  return true;
}
#endif
