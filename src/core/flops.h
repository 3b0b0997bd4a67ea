// Floating-point operation counts. Each thread adds to its own counter (its thread record's
// count of the current job), so that the totals of a job are the same however it was cut.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/state.h"

// Adds to the running thread's own floating-point count (its flop sink, none before the thread
// records exist). Only the thread itself adds to its
// counter (others read it after a join), so the add needs no locked read-modify-write; a call
// that counted nothing (an integer step) leaves it alone.
inline void countflops(double n) {
  if (!thisthread.flopsink || n == 0) return;
  std::atomic_ref<double> own(*thisthread.flopsink);
  own.store(own.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Adds to a counter that several threads add to.
inline void addshared(double& counter, double n) { std::atomic_ref<double>(counter).fetch_add(n); }
