// One-element blocks (a scalar's data, a vector's shape, a box) are made and let go of at every
// small step of a program. Each thread keeps up to KEPTBLOCKS of those it lets go of, and new ones
// are made from them, the one let go of last first, without a call of the allocator; and so it
// keeps blocks of each size from 2 to KEPTCELLS cells, for a short vector's data, up to
// KEPTSMALLBYTES of each (keptcap). A program that lets go of a tree of many thousand nodes at
// once makes the next one from them. A
// block may go back to another thread's list than the one it came from: a list holds storage,
// not blocks of its own thread. What a thread keeps goes back to the storage when it stops keeping, as it ends,
// so that a leak checker at exit sees only the blocks still held.
//
// A thread keeps blocks, and scratch storage for its next uses, only while it holds a
// `threadkeeping`, which it makes as it starts and which gives everything back as it goes: a
// worker's lies on its stack for the span of its loop, the main thread's for the span of main.
// Nothing is registered to run at the thread's end: a registration takes storage of the C
// library's own at a first use that may find none (and a failure there ends the process), and on
// a worker it would claim an allocator arena of address space for a thread that may never
// allocate.
//
// The AddressSanitizer build keeps the count of the blocks a thread would keep, not their storage:
// every block let go of goes straight back to the allocator, whose quarantine then sees a read of
// a block after its release, as it would not of one handed out again at once, and a kept block
// taken is fresh storage of the allocator. So it takes every way that takes a kept block where
// the other builds take it, and the sanitizer and the asserts watch those ways too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/elements.h"
#include "core/point.h"
#include "core/sanitizers.h"
#include "core/state.h"
#include "core/storage.h"

// The storage of a one-element block, header included: a counted block's header (two words, see
// blockheader in core/refderef.h, which includes this and holds it to that) and the cell.
constexpr size_t ONEELEMENT = 2 * sizeof(int64_t) + sizeof(dataelement);
// The storage of a block of n cells, header included.
constexpr size_t cellsstorage(size_t n) { return 2 * sizeof(int64_t) + cellbytes(n); }
// The list of blocks of 2 to KEPTCELLS cells a payload of `bytes` bytes belongs to (its cells
// less 2); -1 for a payload of another size, which no list keeps.
inline int smallclass(size_t bytes) {
  constexpr size_t least = cellbytes(2), span = cellbytes(KEPTCELLS - 2);
  const size_t over = bytes - least;
  if (over > span) return -1;  // one compare for most
  const size_t cells = cellsinbytes(over);  // one division, whose product tells a whole cell
  return cellbytes(cells) == over ? static_cast<int>(cells) : -1;
}

// The payload a packed block of `bytes` is made with: up to KEPTCELLS cells' bytes, rounded up
// to whole cells (keptcells of them, 0 for a larger payload), so that a short vector's packed
// block is one of the sizes the thread keeps and is made and let go of without the allocator; a
// larger one as it is.
constexpr size_t keptcells(size_t bytes) {
  return bytes > cellbytes(KEPTCELLS) ? 0 : (bytes + cellbytes(1) - 1) / cellbytes(1);
}
constexpr size_t keptsize(size_t bytes) {
  const size_t cells = keptcells(bytes);
  return cells ? cellbytes(cells) : bytes;
}

// While it lives, the running thread keeps what it lets go of; at its end what the thread kept goes
// back to the storage, and the thread keeps nothing more. One at a time on a thread.
struct threadkeeping {
  threadkeeping();
  ~threadkeeping();
  threadkeeping(const threadkeeping&) = delete;
  threadkeeping& operator=(const threadkeeping&) = delete;
};

// Zero-filled scratch storage of at least `bytes` bytes, kept by the running thread for its next
// calls and given back with its kept blocks; what it held before is not kept. Null when there is
// none. Only on a thread that holds its threadkeeping.
void* threadscratch(size_t bytes);

// How many blocks of a list (smallclass) a thread keeps, by the list.
inline constexpr auto keptcaps = [] {
  std::array<int, KEPTCELLS - 1> caps{};
  for (size_t list = 0; list < caps.size(); ++list)
    caps[list] = static_cast<int>(KEPTSMALLBYTES / cellsstorage(list + 2));
  return caps;
}();
inline int keptcap(int list) { return keptcaps[static_cast<size_t>(list)]; }

// A thread's list is its thread record's (core/state.h).
#if defined(PELMAR_ADDRESSSANITIZER)
void* takekeptblock();
bool keepblock(void* storage);
void* takekeptbox();
bool keepbox(void* storage);
void* takekeptsmall(int list);
bool keepsmall(void* storage, int list);
#else

// The storage a chain keeps, its last kept first; null when it keeps none.
inline void* takekept(keptchain& c) {
  void* storage = c.first;
  if (storage) {
    c.first = *static_cast<void**>(storage);
    --c.count;
  }
  return storage;
}
// Keeps storage let go of in a chain that keeps fewer than its cap; false when the running
// thread keeps no more (it holds no threadkeeping, or the chain is full), and the caller gives
// the storage back.
[[gnu::always_inline]] inline bool keepin(keptchain& c, void* storage) {
  if (c.count >= c.cap) return false;
  *static_cast<void**>(storage) = c.first;
  c.first = storage;
  ++c.count;
  return true;
}
// The storage of a one-element block kept by the running thread, taken off its list; null when
// it keeps none.
inline void* takekeptblock() { return takekept(thisthread.kept.one); }
// Keeps the storage of a one-element block let go of.
[[gnu::always_inline]] inline bool keepblock(void* storage) {
  return keepin(thisthread.kept.one, storage);
}
// The same for a box's storage, on a list of their own (keptlist::boxes).
inline void* takekeptbox() { return takekept(thisthread.kept.boxes); }
inline bool keepbox(void* storage) { return keepin(thisthread.kept.boxes, storage); }
// The same for the blocks of a size from 2 to KEPTCELLS cells, by their list (smallclass); none
// while the test hook refuses requests (refusalsarmed).
inline void* takekeptsmall(int list) {
  if (refusalsarmed.load(std::memory_order_relaxed)) return nullptr;
  return takekept(thisthread.kept.small[list]);
}
inline bool keepsmall(void* storage, int list) {
  return keepin(thisthread.kept.small[list], storage);
}
#endif
