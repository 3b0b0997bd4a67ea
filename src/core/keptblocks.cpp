#include "core/keptblocks.h"

#include <cstdlib>

#include "core/storage.h"

threadkeeping::threadkeeping() { thisthread.kept.keeping = true; }

threadkeeping::~threadkeeping() {
  keptlist& k = thisthread.kept;
  k.keeping = false;
#if defined(PELMAR_ADDRESSSANITIZER)
  k.count = 0;  // it holds no storage
#else
  while (k.count > 0) putstorage(k.block[--k.count], ONEELEMENT);
#endif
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
// Fresh storage in place of a kept block, got as the block's first making got it (a kept block is
// no request of the storage's, so the test hook neither counts nor refuses it); none when the
// thread keeps none, or the allocator has none.
void* takekeptblock() {
  keptlist& k = thisthread.kept;
  if (!k.count) return nullptr;
  void* fresh = std::calloc(1, ONEELEMENT);
  if (fresh) --k.count;
  return fresh;
}

// The block goes back to the allocator; the thread counts one more kept.
bool keepblock(void* storage) {
  keptlist& k = thisthread.kept;
  if (!k.keeping || k.count == KEPTBLOCKS) return false;
  putstorage(storage, ONEELEMENT);
  ++k.count;
  return true;
}
#endif
