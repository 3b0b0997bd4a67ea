// The worker loop: each worker waits for a job, runs its slice and posts its completion.

#include "core/instructions.h"
#include "core/keptblocks.h"
#include "core/random.h"
#include "parallel/coprocessor.h"
#include "core/exception.h"

// Filled before any worker starts; read-only while they run.
static workerkernel kernels[jobkind::COUNT];

void registerkernel(uint16_t function, workerkernel kernel) {
  if (function < jobkind::COUNT) kernels[function] = kernel;
}

workerkernel kernelof(uint16_t function) {
  return function < jobkind::COUNT ? kernels[function] : nullptr;
}

// Runs the job's kernel on the worker's slice. Nothing escapes: a failure is left in the
// worker's own record for the join.
static void act(point* instruction, uint32_t slot, int64_t* state) {
  const jobrecord& job = to_coprocessors;
  try {
    if (workerkernel kernel = kernelof(job.function)) {
      point* argument = job.argument;
      kernel(&argument, instruction, job.quads, slot, state);
    } else {
      slice_failed(993, jobslice(slot).first);
    }
  } catch (const pelmar_error& e) {
    slice_failed(e.code, jobslice(slot).first);
  }
}

void vector_coprocessor(point* quads, int32_t level, uint32_t slot) {
  (void)quads;  // kernels take the job's system variables
  (void)level;
  threadkeeping keeping;  // what the worker keeps goes back as its loop ends
  thisthread.slot = slot;
  thisthread.flopsink = &interp.from_coprocessor[slot].sliceflops;
  thisthread.onworker = true;
  int64_t state = 0;
  SEED_PRNGS(slot, &state, -1);
  threadrecord& own = interp.from_coprocessor[slot];
  for (bool running = true; running;) {
    while (sem_wait(&interp.coprocess[slot]) != 0) {
    }
    own.sliceflops = 0;
    own.sliceelements = 0;
    own.kinds = 0;
    own.error = 0;
    // Shut-down wakes a slot that no longer listens: the loop ends, whatever the job record holds.
    running = workerlistening(slot);
    point* instruction = &to_coprocessors.instruction;
    // The join counts the job's flops, once it knows the job completed.
    if (running && instruction->rank == OPERATOR) act(instruction, slot, &state);
    sem_post(&interp.mainprocess[slot]);
  }
}
