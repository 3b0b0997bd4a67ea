// The state the parts share, in two records: the interpreter's (`interp`), one for the whole
// run, and each thread's (`thisthread`), every thread its own. The tables generated from the
// opcode table (`Dispatch`, the class checks, the timing rows) are no state and stand apart.
#pragma once

#include <cstddef>
#include <cstdint>

struct point;

struct interpreterstate {
  // The operand stack: point 0 is a sentinel; `stacklast` is its last point, the one limit a
  // push is held to.
  point* stack;
  point* stacklast;
  // The counts, each of one thing, written by the main thread alone (a worker counts into its
  // thread record, which the join adds in).
  int64_t sentencesteps;    // points stepped through in the current sentence, one add at each
  double sessionsteps;      // those of the sentences before it, since start-up
  double sentenceelements;  // element operations of the current sentence
  double lastflops;         // floating-point operations of the last instruction, every thread's
  double ownflop;           // the one the running instruction counts for itself, 1 or 0
  // The report and error state.
  uint8_t stepping;    // set by every error report: trace and offer the Inspect prompt
  int32_t A_Problem;   // out of storage or interrupted: list and discard the stack top
  uint8_t PrintOut;    // a value is being printed
  uint8_t endprocess;  // the interpreter's run has ended
  int16_t violations;  // segmentation and bus faults caught so far
};
extern interpreterstate interp;

// The one-element blocks a thread keeps (core/keptblocks.h). Trivially destructible, so that
// the list stays usable after the thread's keeping has ended (a release at shut-down then goes
// straight to the storage).
constexpr int KEPTBLOCKS = 4096;
struct keptlist {
  void* block[KEPTBLOCKS];
  int count;
  bool keeping;  // the thread holds its threadkeeping
};
// A thread's scratch storage (threadscratch).
struct scratchstorage {
  void* at;
  size_t bytes;
};

struct threadstate {
  bool onworker;       // a worker's thread, or slice 0's walk on the main thread (runslice):
                       // reports are left to the join, nothing is printed here
  uint32_t slot;       // 0 on the main thread, i on worker i
  double* flopsink;    // its floating-point counter: its thread record's count of the job
  point* scratchend;   // the last point its nested steps may push to; null: the stack's limit
  keptlist kept;       // the one-element blocks it keeps (none in the AddressSanitizer build)
  scratchstorage scratch;
};
// Constant-initialised, so that a field is reached at a fixed offset from the thread pointer,
// without a call. Defined beside the main thread's first thread record (parallel/coprocessor.cpp),
// which its flop sink starts at.
extern thread_local constinit threadstate thisthread;
