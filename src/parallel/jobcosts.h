// What a job's elements cost and what handing a job out costs, from which the default threshold
// follows: a job is worth posting when the time its elements take on one slot, less that of its
// largest slice, which the join waits for, is more than the hand-off, so that a cheap ADD needs more elements
// than a SIN before the workers pay. The figures are this machine's (bench/run.sh's `handoff`
// section measures them); a slow word left cheap here is only posted later than it could be.
#pragma once

#include <cstdint>

// Nanoseconds an element of the job function's kernel takes on one slot, for the cheapest kind
// of element it takes; 0 for a function whose posting follows MIN_PARALLEL alone: the random
// draws, whose values depend on which slot's generator draws them.
double elementcost(uint16_t function);

// Nanoseconds a job handed to workers that spin costs the main thread beyond its largest slice:
// the post and the join, and for each worker its look at the job word and its completion, which
// the join waits for (about two microseconds at eight slots on a quiet machine, more where the
// workers wait for processors). And what waking sleeping workers adds: one wake, the first
// woken wakes the others.
constexpr double HANDOFFCOST = 2000;
constexpr double WORKERCOST = 500;
constexpr double WAKECOST = 10000;
// And what making the threads costs the main thread where they are made as the first job worth
// posting is posted: the first worker's thread, most of it the first thread the process makes.
// The jobs run on the main thread alone until what they would have saved with the workers pays
// for it, so that a program of a few small jobs never makes the threads, nor spins them after
// its jobs, and a loop of them makes the threads after a few turns.
constexpr double MAKECOST = 100000;
