#include "core/keptblocks.h"

#include "core/storage.h"

#if !defined(PELMAR_ADDRESSSANITIZER)
thread_local constinit keptlist keptblocks{};
#endif

namespace {

struct scratchstorage {
  void* at;
  size_t bytes;
};
thread_local constinit scratchstorage scratch{};

}  // namespace

threadkeeping::threadkeeping() {
#if !defined(PELMAR_ADDRESSSANITIZER)
  keptblocks.keeping = true;
#endif
}

threadkeeping::~threadkeeping() {
#if !defined(PELMAR_ADDRESSSANITIZER)
  keptlist& k = keptblocks;
  k.keeping = false;
  while (k.count > 0) putstorage(k.block[--k.count], ONEELEMENT);
#endif
  putstorage(scratch.at, scratch.bytes);
  scratch = {};
}

void* threadscratch(size_t bytes) {
  scratchstorage& s = scratch;
  if (s.bytes < bytes) {
    putstorage(s.at, s.bytes);
    s = {getstorage(bytes), bytes};
    if (!s.at) s.bytes = 0;
  }
  return s.at;
}
