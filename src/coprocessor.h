// The worker protocol: the job record, the thread records, slices and the join.
#pragma once

#include <semaphore.h>

#include <atomic>

#include "refderef.h"

struct coprorec {
  point* operation;      // the instruction the job was posted by
  point* argument;       // the stack point the job works on
  int64_t fresh;         // 1 when the result lives in a new data block
  int64_t swapped;       // dyadic job: the scalar (or the kept block) is the right operand
  uint64_t flags;        // the operands' flags at posting
  uint64_t kinds;        // job: INTERVAL's kind; thread record: kind flags the slice produced
  uint16_t form;         // INTERVAL's form
  uint64_t count;        // elements of the job
  void* release;         // a block the join releases
  dataelement* other;    // dyadic job: the scalar or the left operand's elements
  dataelement* input;    // the operand's (or the array's, or the right operand's) elements
  dataelement* output;   // element 0 of the result
  point kept;            // record 0: the operand whose data block the join gives up
  point* quads;          // the system variables the kernels read
  double jobflops;       // thread record: floating-point operations of the current job
  double flops;          // thread record: floating-point operations since start-up
  uint8_t done;          // thread record: 1 once the join has collected this worker
  int32_t error;         // thread record: the code a kernel stopped at, 0 when none
  int64_t errorat;       // thread record: the element index it stopped at
};

extern coprorec to_coprocessors;
extern coprorec* from_coprocessor;
extern sem_t* coprocess;
extern sem_t* mainprocess;
extern uint32_t processors;   // slots in use, the main thread included
extern uint32_t cpus;         // slots started
extern int64_t MIN_PARALLEL;

// The slot of the running thread: 0 on the main thread, i on worker i.
extern thread_local uint32_t threadslot;

// Adds to the running thread's own floating-point count.
inline void countflops(double n) {
  if (from_coprocessor) std::atomic_ref<double>(from_coprocessor[threadslot].jobflops).fetch_add(n);
}
