// The hand-off of a job between the main thread and the workers, both ways, without a system
// call while the other side is awake. The main thread posts a job by storing its number in the
// one job word; a worker that has just run a job spins a bounded while on that word before it
// sleeps on its start semaphore (`coprocess`), as it does from its start. The main thread posts
// the semaphore of the first worker it finds that said it sleeps, and that worker, woken to the
// job, posts those of the others still asleep waiting for it: a job pays for one wake. A thread
// completes a slice by storing the job's number in the slice's record; the join spins a bounded
// while on it before it sleeps on the slice's completion semaphore (`mainprocess`), which the
// thread posts only when the join said it sleeps. Each side says it
// sleeps before it reads the other's word a last time, and the other reads that after it wrote its
// own, so that one of the two always sees the other: no wake is lost and no semaphore is posted
// for nothing. What a wait sees is the same job either way: the wait decides when, never what.
#pragma once

#include <cstdint>

// A posted job's word: its number, the slots in use it was cut for (workers from that slot on
// take no part in it) and the parts each worker slot's slice was cut into.
struct jobword {
  uint64_t number;
  uint32_t slots, parts;
};

// Main thread: posts the next job to slots 1 to `slots` - 1, each slot's slice cut into `parts`,
// waking those that sleep; returns its number. Everything the workers read of it is written
// before.
uint64_t publishjob(uint32_t slots, uint32_t parts);
// The number of the last job posted, which a worker starts from as if it had completed it.
uint64_t lastjob();
// Worker `slot`: waits for a job word other than the one it last saw (`seen`) and returns it;
// what the main thread wrote before posting it is visible. It spins first only when `spinning`,
// and otherwise takes a job already posted or sleeps at once.
jobword awaitjob(uint32_t slot, uint64_t seen, bool spinning);
// Takes slice `slice` of job `number` (a part of a worker slot's slice) for the calling thread,
// the slot's own worker or another; true for the first that takes it, false for every other.
bool claimslice(uint32_t slice, uint64_t number);
// Main thread: waits a short while after posting the job for the workers awake to take the first
// parts of their own slices, so that the join takes only the parts of workers asleep or kept
// from their processors: a slice the join takes from a worker about to take it moves that
// worker on to the next slot's.
void awaitclaims(const jobword& job);
// Slice `slice` of job `number` is done, by the thread that took it; what that thread wrote for
// it is visible to the join.
void completejob(uint32_t slice, uint64_t number);
// Main thread: waits until slice `slice` of job `number` is completed.
void awaitcompletion(uint32_t slice, uint64_t number);

// How many workers sleep on their start semaphores (or are about to), in use or not.
uint32_t sleepingworkers();
// How long a side spins before it sleeps, in nanoseconds. A test may change it while the workers
// run: a spinning worker reads it as it spins.
int64_t spinwindow();
void setspinwindow(int64_t nanoseconds);
