#include "core/keptblocks.h"

#include "core/storage.h"

threadkeeping::threadkeeping() {
#if !defined(PELMAR_ADDRESSSANITIZER)
  thisthread.kept.keeping = true;
#endif
}

threadkeeping::~threadkeeping() {
#if !defined(PELMAR_ADDRESSSANITIZER)
  keptlist& k = thisthread.kept;
  k.keeping = false;
  while (k.count > 0) putstorage(k.block[--k.count], ONEELEMENT);
  for (int list = 0; list < KEPTCELLS - 1; ++list)
    while (k.smallcount[list] > 0)
      putstorage(k.small[list][--k.smallcount[list]], cellsstorage(static_cast<size_t>(list) + 2));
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
