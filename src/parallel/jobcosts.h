// What a job's elements cost and what handing a job out costs, from which the default threshold
// follows: a job is worth posting when the time its elements take on one slot, less the share
// the main thread keeps, is more than the hand-off, so that a cheap ADD needs more elements
// than a SIN before the workers pay. The figures are this machine's (bench/run.sh's `handoff`
// section measures them); a slow word left cheap here is only posted later than it could be.
#pragma once

#include <cstdint>

// Nanoseconds an element of the job function's kernel takes on one slot, for the cheapest kind
// of element it takes; 0 for a function whose posting follows MIN_PARALLEL alone: the random
// draws, whose values depend on which slot's generator draws them.
double elementcost(uint16_t function);

// Nanoseconds a job handed to workers that spin costs the main thread: the post and the join,
// and for each worker its look at the job word and its completion, which the join waits for.
// And what waking sleeping workers adds: one wake, the first woken wakes the others. Set above the few microseconds a
// job of few elements takes on a quiet machine: on a loaded one a worker may wait for a
// processor, and the join with it.
constexpr double HANDOFFCOST = 4000;
constexpr double WORKERCOST = 2000;
constexpr double WAKECOST = 10000;
// And what the first job costs the main thread where the threads are made as it is posted: the
// first worker's thread, most of it the first thread the process makes, while the job gains
// nothing from them (the join runs the slices of those not made yet). A program whose only
// jobs are small so never makes the threads, nor spins them after its jobs.
constexpr double MAKECOST = 100000;
