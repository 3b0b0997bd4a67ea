// Floating-point operation counts. Each thread adds to its own counter (its thread record's
// count of the current job), so that the totals of a job are the same however it was cut.
#pragma once

#include <atomic>
#include <cstdint>

// The running thread's counter; none before the thread records exist.
extern thread_local constinit double* flopsink;

// Adds to the running thread's own floating-point count. Only the thread itself adds to its
// counter (others read it after a join), so the add needs no locked read-modify-write; a call
// that counted nothing (an integer step) leaves it alone.
inline void countflops(double n) {
  if (!flopsink || n == 0) return;
  std::atomic_ref<double> own(*flopsink);
  own.store(own.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// The element operations of the run so far, for the performance report. Only the main thread
// writes it: a worker counts what the nested calls of its slice computed into its thread record,
// and the join adds those counts once the job has completed.
extern double operations;

// The floating-point operations of the last instruction run, all threads' shares once joined.
extern double flopos;

// The instructions run in the current sentence, one add at every point: a job records the one
// it was posted at.
extern int64_t operators;

// Adds to a counter that several threads add to.
inline void addshared(double& counter, double n) { std::atomic_ref<double>(counter).fetch_add(n); }
