// Floating-point operation counts. Each thread adds to its own counter (its thread record's
// count of the current job), so that the totals of a job are the same however it was cut.
#pragma once

#include <atomic>

// The running thread's counter; none before the thread records exist.
extern thread_local double* flopsink;

// Adds to the running thread's own floating-point count.
inline void countflops(double n) {
  if (flopsink) std::atomic_ref<double>(*flopsink).fetch_add(n);
}

// The element operations of the run so far, for the performance report. Only the main thread
// writes it: a worker counts what the nested calls of its slice computed into its thread record,
// and the join adds those counts once the job has completed.
extern double operations;

// Adds to a counter that several threads add to.
inline void addshared(double& counter, double n) { std::atomic_ref<double>(counter).fetch_add(n); }
