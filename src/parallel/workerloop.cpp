// The worker loop: each worker waits for a job, runs its slice and posts its completion.

#include <chrono>

#include "core/instructions.h"
#include "core/keptblocks.h"
#include "parallel/coprocessor.h"
#include "parallel/handoff.h"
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

void runshare(uint32_t index) {
  threadrecord& own = interp.from_coprocessor[index];
  const threadstate before = thisthread;
  thisthread.slot = index;
  thisthread.flopsink = &own.sliceflops;
  thisthread.elementsink = &own.sliceelements;
  thisthread.onworker = true;
  own.sliceflops = 0;
  own.sliceelements = 0;
  own.kinds = 0;
  own.error = 0;
  point* instruction = &to_coprocessors.instruction;
  // The join counts the job's flops, once it knows the job completed.
  if (instruction->rank == OPERATOR)
    act(instruction, index, &interp.from_coprocessor[slotof(index, to_coprocessors.parts)].generator);
  thisthread.slot = before.slot;
  thisthread.flopsink = before.flopsink;
  thisthread.elementsink = before.elementsink;
  thisthread.onworker = before.onworker;
  thisthread.scratchend = before.scratchend;
}

void runshares(uint32_t slot, const jobword& job) {
  auto run = [&](uint32_t index) {
    if (!claimslice(index, job.number)) return;
    runshare(index);
    completejob(index, job.number);
  };
  if (slot > 0)
    for (uint32_t part = 0; part < job.parts; ++part) run(firstpart(slot, job.parts) + part);
  const uint32_t workers = job.slots - 1;
  for (uint32_t i = 0; i < workers; ++i) {
    const uint32_t other = 1 + (slot + i) % workers;
    for (uint32_t part = job.parts; part-- > 0;) run(firstpart(other, job.parts) + part);
  }
}

void vector_coprocessor(uint32_t slot, uint64_t from) {
  threadkeeping keeping;  // what the worker keeps goes back as its loop ends
  thisthread.slot = slot;
  thisthread.flopsink = &interp.from_coprocessor[slot].sliceflops;
  thisthread.elementsink = &interp.from_coprocessor[slot].sliceelements;
  thisthread.onworker = true;
  // A worker starts asleep: an interpreter that posts no job pays nothing for its workers but
  // their start. After a long share it sleeps at once rather than spin: its fellows still
  // computing the job need the processors more, and a wake-up is little beside a job that long.
  // It waits for the jobs posted since it was made (`from`, the last before), even those the
  // join has done without it: it then finds their slices taken and spins, as after any job.
  bool brief = false;
  for (uint64_t seen = from;;) {
    const jobword job = awaitjob(slot, seen, brief);
    seen = job.number;
    // Shut-down posts a job to every slot started, whatever the job record holds: the loop ends.
    if (!workerlistening(slot)) return;
    // Seen in time to take part, which the join counts (`countabsence`).
    std::atomic_ref<uint64_t>(interp.from_coprocessor[slot].present).store(seen, std::memory_order_relaxed);
    // Its own slice first, unless another worker has taken it, then those of the workers that
    // have not taken theirs yet (asleep, or waiting for a processor), each as its slot's: what
    // a slice makes is the same whoever runs it, and the job ends with the first workers done.
    const auto start = std::chrono::steady_clock::now();
    runshares(slot, job);
    brief = std::chrono::steady_clock::now() - start < std::chrono::nanoseconds(spinwindow());
  }
}
