#include "scalar/context.h"

#include "core/storage.h"

thread_local point* scratchend;

namespace {

// A worker's scratch points, kept for its next jobs and given back when the thread ends. They
// come from storage as blocks do, so a refusal is met as theirs is.
struct scratchpoints {
  point* at = nullptr;
  size_t count = 0;
  ~scratchpoints() { putstorage(at, count * sizeof(point)); }
};

}  // namespace

void giveupelement(dataelement old, int holders, bool namedholds) {
  for (int h = 0; h < holders; ++h) {
    dataelement e = old;  // each hold lets go of its own copy of the fields
    if (e.kind == OCTONION) {
      release(e.octonion);
      release(e.name);
    } else if (e.kind == SUBARRAY && e.subarray) {
      dropvalue(e.subarray);
      release(e.subarray);
    }
  }
  bool named = old.kind != QUATERNION && old.kind != OCTONION && (old.attributes & NAMED);
  if (namedholds && named) release(old.name);
}

point* workerscratch(int64_t room) {
  // Point 0 stands where the right operand stands on the stack: the scratch begins above it,
  // and the limit lies inside the block even when there is no room.
  thread_local scratchpoints points;
  auto n = static_cast<size_t>(room < 0 ? 0 : room) + 1;
  if (points.count <= n) {
    // What the points held is of no use to the next job: none is copied.
    putstorage(points.at, points.count * sizeof(point));
    points.count = 0;
    points.at = static_cast<point*>(getstorage((n + 1) * sizeof(point)));
    if (!points.at) return nullptr;
    points.count = n + 1;
  }
  scratchend = &points.at[n - 1];
  return &points.at[1];
}
