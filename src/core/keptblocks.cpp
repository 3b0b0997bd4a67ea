#include "core/keptblocks.h"

#include "core/storage.h"

#if !defined(__SANITIZE_ADDRESS__)

thread_local constinit keptlist keptblocks{};

namespace {

struct drain {
  ~drain() {
    keptlist& k = keptblocks;
    k.closed = true;
    while (k.count > 0) putstorage(k.block[--k.count], ONEELEMENT);
  }
};
thread_local drain draining;

}  // namespace

void drainatend() {
  keptblocks.draining = true;
  (void)&draining;  // its first use sets up its destructor at the thread's end
}

#endif
