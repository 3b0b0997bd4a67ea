// The worker protocol: the job record, the thread records, slices, posting and the join.
//
// One job is pending at a time. The main thread joins any pending job, writes the whole job
// record, posts it (post_to_coprocessors) and computes slice 0 itself; the job is collected by
// the next wait_for_coprocessors. A worker never throws or reports: a kernel that fails stops at
// the failing element and leaves the code in its own thread record, and the join raises the
// error of the lowest failing slice once every worker has completed.
#pragma once

#include <semaphore.h>

#include <atomic>

#include "core/exception.h"
#include "core/copyplans.h"
#include "core/flops.h"
#include "core/instructions.h"
#include "core/integers.h"
#include "core/refderef.h"
#include "parallel/destination.h"

// The job record: everything a posted job's kernels and its join read, written by the main
// thread before any worker is woken.
// INTERVAL's job: the fill's parameter block, the result's kind, form and rank.
struct intervaljob {
  union intervalslot* parameters;
  int32_t kind;
  uint16_t form;
  int32_t rank;
  bool packed = false;  // the result's block is packed (core/elements.h)
};

struct jobrecord {
  point* argument;       // the stack point the job works on
  destination to;        // a scalar frame's job: where its result goes
  side extended;         // dyadic job: the operand that is the extended scalar
  uint64_t flags;        // the operands' flags at posting
  intervaljob interval;  // INTERVAL's job alone; the join gives up its parameter block
  uint64_t count;        // elements of the job
  dataelement* other;    // dyadic job: the scalar or the left operand's elements
  dataelement* input;    // the operand's (or the array's, or the right operand's) elements
  dataelement* output;   // element 0 of the result
  point kept[2];         // operands the join gives up (dropvalue); flags 0: none
  point* quads;          // the system variables the kernels read
  double ct;             // #CT as posted
  int64_t mark;          // monadic job: the first element that sets the draw mark, count if none
  uint64_t leftflags;    // dyadic job: each operand's own flags as posted
  uint64_t rightflags;
  uint32_t slots;        // the slices it was cut into: slot 0's, then `parts` of each worker
                         // slot's (jobslice), in element order
  uint32_t inuse;        // the processor slots its slices were cut for
  uint32_t parts;        // the parts each worker slot's slice was cut into
  int64_t minparallel;   // MIN_PARALLEL as posted
  int64_t step;          // the main thread's step it was posted at (`interp.sentencesteps`)
  int64_t room;          // dyadic job: the points above its right operand that nested steps may
                         // push to on the main thread (a worker's nested steps get as many)
  copyplan copy;         // a structural copy's job: what its slices copy (parallel/postedcopies.h)
  point instruction;     // its own copy of the posting instruction (post_to_coprocessors),
                         // with a hold on its name, for the kernels, the join's timing row and
                         // the error report: the code the job came from may be refilled or
                         // freed while the job is pending; rank 0 when none
  uint16_t function;     // the job function: whose kernel the workers run (kernelof) and whose
                         // class the join merges kinds by; an opcode, or a job kind below
};

// The jobs whose kernel is no instruction's own, numbered past the opcodes; each registers its
// kernel where the instruction that posts it is installed.
namespace jobkind {
// SUM of a large vector of integers: each slice's exact total (arrays/reduction).
constexpr uint16_t INTEGERSUM = INSTRUCTIONCOUNT;
constexpr uint16_t COUNT = INSTRUCTIONCOUNT + 1;
}  // namespace jobkind

extern jobrecord to_coprocessors;

// Slice i of n elements over k slots is [LOWER(n, k, i), UPPER(n, k, i)] (slice 0 begins at 0),
// cut with the main thread's share m. The slices partition [0, n) in slot order; an empty one
// has LOWER = UPPER + 1.
int64_t LOWER(uint32_t n, uint32_t k, uint32_t i, int64_t m = interp.MIN_PARALLEL);
int64_t UPPER(uint32_t n, uint32_t k, uint32_t i, int64_t m = interp.MIN_PARALLEL);
// Slice `index` of the posted job, cut as it was posted: slice 0 is slot 0's share, and each
// worker slot's share is cut into the job's `parts`, slices of their own, in element order, so
// that a thread done with its own can take over the parts a slow one has not begun. A slice's
// outcome goes to the thread record of its index (its kinds, counts, error and stop), its
// floating-point operations to its slot's total.
struct slice {
  int64_t first, last;
};
slice jobslice(uint32_t index);
// The most parts a worker slot's slice is cut into, and what a part's elements cost at the least
// (in nanoseconds): a job whose slices take less is cut into fewer, down to one. The cut follows
// the job (its function, elements and slots) alone, never the wait.
constexpr uint32_t MAXPARTS = 8;
constexpr double PARTCOST = 25000;
// The index of worker slot `slot`'s first slice, and the slot slice `index` is a part of.
inline uint32_t firstpart(uint32_t slot, uint32_t parts) { return 1 + (slot - 1) * parts; }
inline uint32_t slotof(uint32_t index, uint32_t parts) { return index == 0 ? 0 : 1 + (index - 1) / parts; }
// The thread records a run of `slots` slots may write: one for each slice of a job cut into the
// most parts.
inline uint32_t slicerecords(uint32_t slots) { return firstpart(slots, MAXPARTS); }

// The nesting a worker's stack is made for. A worker's nested steps recurse once per level of
// its operands' nesting, as deep as on the main thread; a job over operands nested deeper runs
// on the main thread, whose stack grows as it needs. So the workers' stacks stay small (they
// are reserved whole when the thread starts, and under a limit on address space they would
// take the room data needs), and nesting runs out exactly where it does serially.
constexpr int16_t WORKERDEPTH = 128;

// True when n elements can be cut over the slots in use: no fewer than the slots, more than
// MIN_PARALLEL, and few enough for the slices' 32-bit counts. Every job posted passes this, so
// that a value of fewer elements is never a pending job's.
inline bool splittable(uint64_t n) {
  return interp.processors >= 2 && n >= interp.processors && n <= UINT32_MAX &&
         static_cast<int64_t>(n) > interp.MIN_PARALLEL;
}

// True when a job of n elements of `function`'s kernel over operands of nesting `depth` (the
// deeper operand's) is worth splitting over the slots in use: splittable and, while
// MIN_PARALLEL is start-up's (`interp.followcosts`), of elements that pay for the hand-off
// (parallel/jobcosts.h). A job refused for want of the threads or of workers awake alone counts
// what it would have saved, until such savings pay for making or waking them. Nested elements,
// and a job of no function named, are posted by MIN_PARALLEL alone. Whether it is splittable is
// tested in line, the rest out of line: most calls of a program are on a few elements.
bool worth_postingmore(uint64_t n, int16_t depth, uint16_t function);
inline bool worth_posting(uint64_t n, int16_t depth = 1, uint16_t function = jobkind::COUNT) {
  return splittable(n) && worth_postingmore(n, depth, function);
}
// Whether such a job pays for posting by itself, whatever the jobs refused before it would have
// saved: what worth_posting decides with nothing forgone, and without a record of the question,
// so that a search of the threshold finds it whatever order it asks in.
bool paysalone(uint64_t n, int16_t depth, uint16_t function);
// How far the workers awake have lately been kept from their processors, from 0 to 1, which
// raises that bar; and the count of a job's join, whose `missing` workers of the `slots` had
// not seen the job when it was done (counted only for a job posted to workers all awake).
double workersabsent();
void countabsence(uint32_t missing, uint32_t slots);

// Wakes the workers in use on the job record the caller has just written (after joining any
// pending job), to run the kernel of `function`. Records the slot count and MIN_PARALLEL the
// slices are cut with, and copies the instruction the job is posted by into the job's own
// `instruction`.
void post_to_coprocessors(const point* instruction, uint16_t function);
// A job of the instruction's own opcode: its kernel is the one its install registered. A call
// that runs another primitive's rules names that primitive (scalar/dyadicjob.h's installedas).
inline void post_to_coprocessors(const point* instruction) {
  post_to_coprocessors(instruction, instruction->opcode);
}
// The join: runs the worker slices no worker has taken yet, collects every posted worker,
// merges kinds into the result, gives up what the job kept alive, then raises the error of the
// lowest failing slice (slice 0 first), if any. Only a job that completed counts its workers'
// floating-point operations (into each worker's total and the posting instruction's timing
// row) and the elements their nested calls computed (into `interp.sentenceelements`): a failed
// one counts none, as a failed serial call.
void wait_for_coprocessors();
// Joins the pending job, if any, on the main thread (a slice's nested calls never join). A job
// that cannot fail runs on past the instruction that posted it, its result standing in the
// stack point the job addresses (`argument`), which the join completes: so whatever keeps,
// copies, moves or frees a value that may be that result, whatever rewrites or lets go of a
// block its workers may still read or write, calls this first, as does the class check of every
// instruction that reads its operands as they stand.
inline void join() {
  if (interp.workersposted && !thisthread.onworker) wait_for_coprocessors();
}
// The running thread's slice stopped at element `at` with `code`: the join raises it. Slice 0
// on the main thread reports so too, then joins.
void slice_failed(int32_t code, int64_t at);

// Runs one slice's walk; an error it meets goes to slice_failed for the join. The element index
// is the slice's first: the join needs only the slice. While slice 0 runs on the main thread,
// nested calls report nothing of their own (the join reports the job's error once).
template <class Walk>
void runslice(Walk&& walk, int64_t first) {
  bool worker = thisthread.onworker;
  thisthread.onworker = true;
  try {
    walk();
  } catch (const pelmar_error& e) {
    slice_failed(e.code, first);
  }
  thisthread.onworker = worker;
}

// Posts the job just written and walks slice 0 here. A job that may still fail once posted
// (`joined`: an octonion block or a nested value to make) is joined at once, so that a failed
// slice is raised at the posting instruction while its operands still stand as they were; its
// argument may then be a point of the caller's own, and is cleared after the join.
template <class Walk>
void runjob(const point* instruction, uint16_t function, bool joined, Walk&& slice0) {
  post_to_coprocessors(instruction, function);
  runslice(slice0, 0);
  if (!joined) return;
  const onexit after{[] { to_coprocessors.argument = nullptr; }};
  wait_for_coprocessors();
}
template <class Walk>
void runjob(const point* instruction, bool joined, Walk&& slice0) {
  runjob(instruction, instruction->opcode, joined, slice0);
}

// The seed SEED takes from a one-element integer or real: the low 32 bits of the integer, or of
// trunc(x * 1000000) for a real.
uint32_t seedvalue(const point* p);

// Start-up: `slots` thread records, scratch blocks and semaphore pairs (slot 0 included);
// processors and cpus become `slots`.
void makecoprocessors(uint32_t slots);
// Starts one worker per slot 1 up, stopping at the first whose stack cannot be reserved or whose
// thread cannot be made; returns the slots started (the main thread included). The caller
// lowers processors and cpus to it and tells the user. `asneeded` leaves the threads to be made
// as the first job is posted, so that a run that posts none pays only for reserving their
// stacks, neither for making the threads nor for ending them with the process; a thread that
// cannot be made then leaves its slot's slices to the others and the join.
uint32_t startcoprocessors(point* quads, bool asneeded = false);
// Shut-down: stops every worker still running, waits for their threads and destroys the
// semaphores; the thread records keep their totals for the exit statistics. At the process's
// end (`atend`) the workers are left as they are, spinning or asleep, to end with the process,
// and what they read is kept.
void stopcoprocessors(bool atend = false);
// Frees the thread records and scratch blocks (at the process's end the scratch blocks alone,
// once the workers are left); afterwards one slot remains.
void releasecoprocessors();

// Worker kernels, registered under the job function they run for: the opcode of the instruction
// that posts them, or a job kind of their own. `argument` addresses the worker's own copy of the
// job's argument pointer; `state` is the worker's random state. A kernel counts its flops
// through tally::flops(); the join carries the job's count into the thread's total and the
// instruction's timing row.
using workerkernel = void (*)(point** argument, point* instruction, point* quads, uint32_t slot,
                              int64_t* state);
void registerkernel(uint16_t function, workerkernel kernel);
workerkernel kernelof(uint16_t function);

// Runs slice `index` of the posted job on the calling thread, as its slot's: into the slice's
// thread record and flop count, with its slot's random state. The worker of the slot does so,
// or another thread, done with its own, where that one has not taken the slice yet.
void runshare(uint32_t index);
// Runs the slices of the job posted as `job` that no thread has taken yet, and completes each:
// worker `slot`'s own parts first, in element order, then, from the next slot on, each slot's
// from its last part back, so that a thread taking over meets the slot's own worker coming the
// other way. The join (`slot` 0) has no parts of its own.
struct jobword;
void runshares(uint32_t slot, const jobword& job);

// Whether worker `slot` still listens for jobs: false once shut-down (stopcoprocessors, the one
// way a worker stops) has told it to stop, which its loop reads as it wakes.
bool workerlistening(uint32_t slot);
// The body of worker `slot`, made after job `from` was posted; returns once woken to stop.
void vector_coprocessor(uint32_t slot, uint64_t from);
