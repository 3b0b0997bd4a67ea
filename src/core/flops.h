// The counts of the running instruction and of each thread, in whole numbers: each thread adds its
// floating-point operations to its own thread record's count of the current job, so that the
// totals of a job are the same however it was cut, and the main thread keeps the one record of
// the running instruction's counts below.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/integers.h"
#include "core/state.h"

// A thread record, one per slice of a job (slice 0 the main thread's): what the slice made of
// the current job, written by the thread that runs it; the first records are also the slots'
// (slot 0 the main thread's), with each slot's totals and its worker's hand-off words, in
// fields apart. The main thread reads a slice's after the join.
struct alignas(64) threadrecord {
  uint64_t kinds;        // kind flags the slice produced
  int64_t sliceflops;    // floating-point operations of its slice of the current job (slot 0:
                         // the running instruction's main-thread share, see below)
  int64_t flops;         // floating-point operations since start-up
  int64_t sliceelements; // elements the nested calls of its slice computed
  uint8_t done;          // 1 once the join has collected this worker
  int32_t error;         // the code a kernel stopped at, 0 when none
  int64_t errorat;       // the element index it stopped at
  uint64_t kept;         // a counting copy: the mask items its slice keeps
  uint64_t keptbefore;   // a selection: the items kept before its slice, which it starts after
  exacttotal total;      // a SUM of integers: the exact total of its slice
  uint64_t packedstop;   // a walk over packed operands: the first element of its slice whose
                         // result the packed result cannot hold, past the slice when none
  int64_t generator;     // the slot's own random state (the main thread's is prngs_seed), which
                         // its slices draw from and SEED and RANDOMISE reseed
  // The hand-off's words (parallel/handoff.h), on a line of their own, apart from what the
  // worker writes as it runs its slice: the main thread spins on them.
  alignas(64) uint64_t completed;  // the number of the last job the worker completed
  uint64_t claimed;                // the number of the last job whose slice of this slot a
                                   // worker took: this slot's, or one done with its own
  uint64_t sleptafter;             // the number of the last job the worker saw as it slept
  uint64_t joining;                // the number of the job whose completion the join sleeps
                                   // on (its semaphore), or is about to; 0 when none
  uint64_t present;                // the number of the last job the worker woke to
  uint8_t asleep;                  // the worker sleeps on its start semaphore, or is about to
};

// Adds to the running thread's own floating-point count (its flop sink, none before the thread
// records exist). Only the thread itself adds to its counter (others read it after a join), so
// the add needs no locked read-modify-write; a call that counted nothing (an integer step)
// leaves it alone.
inline void countflops(int64_t n) {
  if (!thisthread.flopsink || n == 0) return;
  // The builtins, not std::atomic_ref, whose members a large caller such as the run's loop may
  // leave out of line: the same relaxed load and store, always in line.
  int64_t* own = thisthread.flopsink;
  __atomic_store_n(own, __atomic_load_n(own, __ATOMIC_RELAXED) + n, __ATOMIC_RELAXED);
}

// Counts the elements a call computed: into the machine's count on the main thread, into its
// own record on a worker, whose nested calls may not write the machine's count; the join adds
// the workers' counts once the job has completed.
inline void countoperations(int64_t n) {
  if (thisthread.slot == 0) interp.sentenceelements += n;
  else interp.from_coprocessor[thisthread.slot].sliceelements += n;
}

// The running instruction's count of floating-point operations, on the main thread: what slot 0
// counts of it (its `sliceflops`, which countflops adds to) and `interp.ownflop`, the instruction's
// own operation. Its steps: the begin (startinstructionflops), the rules' flops (countflops), the
// elements (countoperations), the end (endinstructionflops), which makes it the instruction's
// `interp.lastflops` and adds it to slot 0's total, and, for an instruction on one element run
// alone, the end with the whole count known at once (countedalone).
//
// Who counts the own operation: the outermost call of a dyadic scalar primitive (CIRCULAR's too),
// which begins the count at 0 and 1; an instruction on one element run alone, which adds it to
// its rules' count as it ends; no other instruction, which begins at 0 and 0, and no nested step.
inline void startinstructionflops(bool own) {
  interp.from_coprocessor[0].sliceflops = 0;
  interp.ownflop = own;
}
inline int64_t instructionflops() { return interp.from_coprocessor[0].sliceflops + interp.ownflop; }
// The instruction's end with its count.
inline void endinstructionflops(int64_t flops) {
  interp.lastflops = flops;
  interp.from_coprocessor[0].flops += flops;
}
// The same where the running count is its count.
inline void endinstructionflops() { endinstructionflops(instructionflops()); }
// The end of an instruction on one element that ran on the main thread alone, no job posted,
// `flops` floating-point operations in all (its own one and its rules'): its counts written at
// once, as the running count and its end would leave them, without that count in between. Only
// the instruction that keeps a running count reads it, at its end; the next one begins it again.
inline void countedalone(int64_t flops) {
  endinstructionflops(flops);
  interp.sentenceelements += 1;
}

// Adds to a counter that several threads add to.
inline void addshared(double& counter, double n) { std::atomic_ref<double>(counter).fetch_add(n); }
