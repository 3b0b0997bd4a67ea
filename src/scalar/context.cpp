#include "scalar/context.h"
#include "scalar/packedside.h"

#include "core/keptblocks.h"

void giveupelement(const dataelement& old, bool namedholds) {
  dataelement e = old;  // the rewritten cell already holds its result
  if (e.kind == OCTONION || e.kind == SUBARRAY) dereferencedataelems(&e, 1);
  bool named = old.kind != QUATERNION && old.kind != OCTONION && (old.attributes & NAMED);
  if (namedholds && named) {
    char* name = old.name;
    release(name);
  }
}

point* workerscratch(int64_t room) {
  // Point 0 stands where the right operand stands on the stack: the scratch begins above it,
  // and the limit lies inside the block even when there is no room. What the points held is of
  // no use to the next job.
  auto n = static_cast<size_t>(room < 0 ? 0 : room) + 1;
  auto* points = static_cast<point*>(threadscratch((n + 1) * sizeof(point)));
  if (!points) return nullptr;
  thisthread.scratchend = &points[n - 1];
  return &points[1];
}

packedjob packedposted;
