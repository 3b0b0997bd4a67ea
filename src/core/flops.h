// The counts, in whole numbers: the thread records, and the one record of the counts (`tally`),
// so that the totals of a job are the same however it was cut.
#pragma once

#include <atomic>
#include <concepts>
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

// The one record of the counts, every count of every folder made through it: each thread's
// floating-point operations and elements, added to its own sinks (`thisthread.flopsink`,
// `elementsink`: on the main thread slot 0's count of the job and the sentence's elements, on a
// worker its thread record's, which the join adds in once the job has completed), and, on the
// main thread, the running instruction's count: slot 0's share (its `sliceflops`) and
// `interp.ownflop`, the instruction's own operation. Its steps: the begin, the rules' flops, the
// elements, the end, which makes the count the instruction's `interp.lastflops` and adds it to
// slot 0's total, and, for an instruction on one element run alone, the end with its whole
// count known at once.
//
// Who counts the own operation: the outermost call of a dyadic scalar primitive (CIRCULAR's too),
// which begins the count at 0 and 1; an instruction on one element run alone, which adds it to
// its rules' count as it ends; no other instruction, which begins at 0 and 0, and no nested step.
namespace tally {

// Adds to the running thread's floating-point count (none before the thread records exist).
// Only the thread itself adds to its counter (others read it after a join), so the add needs no
// locked read-modify-write; a call that counted nothing (an integer step) leaves it alone.
template <std::integral N>
inline void flops(N n) {
  if (!thisthread.flopsink || n == 0) return;
  // The builtins, not std::atomic_ref, whose members a large caller such as the run's loop may
  // leave out of line: the same relaxed load and store, always in line.
  int64_t* own = thisthread.flopsink;
  __atomic_store_n(own, __atomic_load_n(own, __ATOMIC_RELAXED) + n, __ATOMIC_RELAXED);
}

// Adds to the running thread's count of the elements computed, where a worker may run the call
// (a scalar frame's): a worker's nested calls never write the sentence's.
inline void elements(int64_t n) { *thisthread.elementsink += n; }
// The same where only the main thread runs it (every other instruction, the join adding its
// workers' counts): straight into the sentence's.
inline void mainelements(int64_t n) { interp.sentenceelements += n; }

inline void begin(bool own) {
  interp.from_coprocessor[0].sliceflops = 0;
  interp.ownflop = own;
}
// The running instruction's count so far.
inline int64_t running() { return interp.from_coprocessor[0].sliceflops + interp.ownflop; }

// The instruction's end with its count.
inline void end(int64_t flops) {
  interp.lastflops = flops;
  interp.from_coprocessor[0].flops += flops;
}
// The same where the running count is its count.
inline void end() { end(running()); }

// The end of an instruction whose count is that of the instructions it ran (a reduction's calls
// of a primitive, a nested sentence's last instruction with its workers' shares), which have
// added theirs to the totals already.
inline void endof(int64_t flops) { interp.lastflops = flops; }

// A timed point's count before it runs: none, which an instruction that counts nothing leaves
// in its row.
inline void cleared() { interp.lastflops = 0; }

// The end of an instruction on one element that ran on the main thread alone, no job posted,
// its rules having counted `counted` floating-point operations: its counts written at once, its
// own operation among them, as the running count and its end would leave them, without that
// count in between. Only the instruction that keeps a running count reads it, at its end; the
// next one begins it again.
inline void alone(int64_t counted) {
  end(1 + counted);
  mainelements(1);
}

}  // namespace tally

// Adds to a counter that several threads add to.
inline void addshared(int64_t& counter, int64_t n) { std::atomic_ref<int64_t>(counter).fetch_add(n); }
