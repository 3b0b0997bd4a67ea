// The state the parts share, in two records: the interpreter's (`interp`), one for the whole
// run, and each thread's (`thisthread`), every thread its own. The tables generated from the
// opcode table (`Dispatch`, the class checks, the timing rows) are no state and stand apart.
#pragma once

#include <semaphore.h>

#include <cstddef>
#include <cstdint>

#include "core/point.h"

struct callrecord;
struct symbol;
struct threadrecord;

// The random generator's state before any seed is set.
constexpr int64_t defaultseed = 123456789;

struct interpreterstate {
  // The operand stack: point 0 is a sentinel; `stacklast` is its last point, the one limit a
  // push is held to.
  point* stack;
  point* stacklast;
  point* sp;  // the stack top between sentences
  // Beside it, the records of the calls and turns that runs open (machine/calls.h), one above
  // the other as each calls the next: the next free one at `nextcall`, none free at `callsend`.
  callrecord* calls;
  callrecord* nextcall;
  callrecord* callsend;
  // The environment sentences run in: the large symbol table, its basic context and the
  // system variables (point 2 is #IO, point 6 is #CT).
  symbol* memory;
  symtab* variables;
  point quads[8];
  // The counts, each of one thing, written by the main thread alone (a worker counts into its
  // thread record, which the join adds in). Operations are counted in whole numbers, so that
  // an instruction on one element adds its counts as constants.
  int64_t sentencesteps;     // points stepped through in the current sentence, one add at each
  double sessionsteps;       // those of the sentences before it, since start-up
  int64_t sentenceelements;  // element operations of the current sentence
  int64_t lastflops;         // floating-point operations of the last instruction, every thread's
  int64_t ownflop;           // the one the running instruction counts for itself, 1 or 0
  // The report and error state.
  uint8_t stepping;    // set by every error report: trace and offer the Inspect prompt
  int32_t A_Problem;   // out of storage or interrupted: list and discard the stack top
  uint8_t PrintOut;    // a value is being printed
  uint8_t endprocess;  // the interpreter's run has ended
  int16_t violations;  // segmentation and bus faults caught so far
  // Set before the run of an Inspect line; that run takes it. The line's closing ENDPROCESS sets
  // inspectclosed, so that only the user's own OFF ends the interpreter.
  uint8_t inspectline, inspectclosed;

  // Tracing and stepping beyond one run, read before every point: whoever sets one sets
  // attention.
  uint8_t Trace, Step;
  // The timing of instructions and what the report at exit shows.
  uint8_t opstime, timing, performance, processor_performance;
  uint8_t flops, just_summary, terse_ops;
  int64_t MHz;
  double tval, prevtime, duration;
  uint8_t constraindirectories = 1;  // file names must stay below the start directory

  // The workers (parallel/coprocessor.h): one thread record per slot, the main thread's first,
  // and the semaphores that wake them and report their completion.
  threadrecord* from_coprocessor;
  sem_t* coprocess;
  sem_t* mainprocess;
  uint32_t processors = 1;  // slots in use, the main thread included
  uint32_t cpus = 1;        // slots started
  int64_t MIN_PARALLEL = 1001;
  // MIN_PARALLEL is start-up's, and a job is posted only where its elements pay for the hand-off
  // (worth_posting); SERIAL's threshold is the user's, above which every job is posted.
  bool followcosts;
  // A job is posted: see core/refderef.h's holds.
  bool workersposted;
  // One permanent one-element scratch block per slot, for the scalars a kernel pushes.
  dataelement** scalaricus;

  int64_t prngs_seed = defaultseed;  // the main thread's random state
};
// Defined beside the main thread's first thread record (parallel/coprocessor.cpp), which its
// `from_coprocessor` starts at.
extern constinit interpreterstate interp;

// The one-element blocks a thread keeps (core/keptblocks.h). Trivially destructible, so that
// the list stays usable after the thread's keeping has ended (a release at shut-down then goes
// straight to the storage). Each list is chained through the kept blocks' first words, so that
// the record stays small however many a thread keeps: a thread made for a job is not slowed by
// a large record of its own to set up.
constexpr int KEPTBLOCKS = 32768;
// Beside them, blocks of each size from 2 to KEPTCELLS cells, the data blocks of short vectors,
// made and let go of at every word a program says of one, up to KEPTSMALLBYTES of each size.
constexpr int KEPTCELLS = 16;
constexpr size_t KEPTSMALLBYTES = size_t{1} << 19;
struct keptchain {
  void* first;  // the block let go of last, whose first word holds the one before it
  int count;
  int cap;      // the most it keeps: its list's cap while the thread keeps, 0 otherwise, so that
                // a block let go of is kept or not by one compare
};
struct keptlist {
  keptchain one;
  keptchain boxes;  // one-element blocks too, a box's alone: a tree's boxes, taken by COLLECT and
                    // given back by the walk that lets go of it, kept apart from the scalars made
                    // and let go of between them, so that they come back in the order they went
  bool keeping;  // the thread holds its threadkeeping
  keptchain small[KEPTCELLS - 1];  // by the cells less 2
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
  int64_t* flopsink;   // its floating-point counter: its thread record's count of the job
  int64_t* elementsink;  // its count of elements: the sentence's on the main thread, its
                         // thread record's on a worker (core/flops.h)
  point* scratchend;   // the last point its nested steps may push to; null: the stack's limit
  keptlist kept;       // the small blocks it keeps (their counts alone in the AddressSanitizer
                       // build)
  scratchstorage scratch;
  // The code the last factorial, binomial or gamma call on this thread left (core/factorial.h):
  // 0, 36 (a negative integer to factorial), 40 (a binomial of a non-integer over a negative
  // integer) or 130 (a pole of the complex gamma).
  int32_t aplerr;
};
// Constant-initialised, so that a field is reached at a fixed offset from the thread pointer,
// without a call. Defined beside the main thread's first thread record (parallel/coprocessor.cpp),
// which its flop sink starts at.
extern thread_local constinit threadstate thisthread;
