#include "core/keptblocks.h"

#include <cstdlib>

#include "core/storage.h"

// Gives the running thread's kept blocks back to the storage; true when it kept any. The
// AddressSanitizer build holds their counts alone, which go to 0 as the lists would.
static bool givebackkept() {
  keptlist& k = thisthread.kept;
  bool any = k.one.count > 0 || k.boxes.count > 0;
  for (const keptchain& c : k.small) any |= c.count > 0;
#if defined(PELMAR_ADDRESSSANITIZER)
  k.one.count = k.boxes.count = 0;  // it holds no storage
  for (keptchain& c : k.small) c.count = 0;
#else
  while (void* storage = takekept(k.one)) putstorage(storage, ONEELEMENT);
  while (void* storage = takekept(k.boxes)) putstorage(storage, ONEELEMENT);
  for (int list = 0; list < KEPTCELLS - 1; ++list)
    while (void* storage = takekept(k.small[list]))
      putstorage(storage, cellsstorage(static_cast<size_t>(list) + 2));
#endif
  return any;
}

// The caps of the running thread's lists: their own while it keeps, 0 while it keeps none.
static void setcaps(bool keeping) {
  keptlist& k = thisthread.kept;
  k.keeping = keeping;
  k.one.cap = k.boxes.cap = keeping ? KEPTBLOCKS : 0;
  for (int list = 0; list < KEPTCELLS - 1; ++list) k.small[list].cap = keeping ? keptcap(list) : 0;
}

// While the thread keeps blocks, a call to the system that finds no room has them given back
// before it is made again, as the storage's own kept blocks are: what a thread keeps never
// changes what fits.
threadkeeping::threadkeeping() {
  setcaps(true);
  threadgiveback = givebackkept;
}

threadkeeping::~threadkeeping() {
  threadgiveback = nullptr;
  setcaps(false);
  givebackkept();
  putstorage(thisthread.scratch.at, thisthread.scratch.bytes);
  thisthread.scratch = {};
}

void* threadscratch(size_t bytes) {
  scratchstorage& s = thisthread.scratch;
  if (s.bytes < bytes) {
    putstorage(s.at, s.bytes);
    s = {getstorage(bytes), bytes};
    if (!s.at) s.bytes = 0;
  }
  return s.at;
}

#if defined(PELMAR_ADDRESSSANITIZER)
// Fresh storage of `bytes` in place of a kept block, got as the block's first making got it (a
// kept block is no request of the storage's, so the test hook neither counts nor refuses it);
// none when the thread keeps none, or the allocator has none.
static void* freshkept(int& count, size_t bytes) {
  if (!count) return nullptr;
  void* fresh = std::calloc(1, bytes);
  if (fresh) --count;
  return fresh;
}

// The block goes back to the allocator; the thread counts one more kept.
static bool countkept(void* storage, keptchain& c, size_t bytes) {
  if (c.count >= c.cap) return false;
  putstorage(storage, bytes);
  ++c.count;
  return true;
}

void* takekeptblock() { return freshkept(thisthread.kept.one.count, ONEELEMENT); }
bool keepblock(void* storage) {
  return countkept(storage, thisthread.kept.one, ONEELEMENT);
}
void* takekeptbox() { return freshkept(thisthread.kept.boxes.count, ONEELEMENT); }
bool keepbox(void* storage) { return countkept(storage, thisthread.kept.boxes, ONEELEMENT); }
// As in the other builds, none while the test hook refuses requests.
void* takekeptsmall(int list) {
  if (refusalsarmed.load(std::memory_order_relaxed)) return nullptr;
  return freshkept(thisthread.kept.small[list].count, cellsstorage(static_cast<size_t>(list) + 2));
}
bool keepsmall(void* storage, int list) {
  return countkept(storage, thisthread.kept.small[list],
                   cellsstorage(static_cast<size_t>(list) + 2));
}
#endif
