#include "scalar/context.h"

#include <new>
#include <vector>

thread_local point* scratchend;

point* workerscratch(int64_t room) {
  // Point 0 stands where the right operand stands on the stack: the scratch begins above it,
  // and the limit lies inside the block even when there is no room.
  thread_local std::vector<point> points;
  auto n = static_cast<size_t>(room < 0 ? 0 : room) + 1;
  try {
    if (points.size() <= n) points.resize(n + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  scratchend = &points[n - 1];
  return &points[1];
}
