// The integer counter a loop pushes at every turn.
#pragma once

#include "core/refderef.h"
#include "core/values.h"

// The counter, beside the loop's own hold on its block. Where after a turn the loop alone holds
// the block again, the next counter is written into it, so that a turn makes and frees no block;
// the loop's hold keeps it shared meanwhile, and the turn has joined any job that read it.
class loopcounter {
 public:
  loopcounter() = default;
  loopcounter(const loopcounter&) = delete;
  loopcounter& operator=(const loopcounter&) = delete;
  ~loopcounter() { release(held); }

  bool rewritable() const { return held && blockcount(held) == 1; }
  void rewriteat(point* at, int64_t i) {
    discardedat(at, i);
    takeblock(held);
  }
  // Without a hold of its own: what a push leaves above the top once the body discarded it.
  void discardedat(point* at, int64_t i) {
    held[0].integer = i;
    *at = pushed;
  }
  void pushat(point* at, int64_t i) {
    if (rewritable()) {
      rewriteat(at, i);
    } else {
      release(held);
      integerat(at, i);
      pushed = *at;
      held = at->data_pointer;
      takeblock(held);
    }
  }

 private:
  dataelement* held = nullptr;
  point pushed{};
};
