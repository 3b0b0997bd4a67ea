#include "parallel/coprocessor.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "core/instructions.h"
#include "core/exception.h"
#include "core/random.h"
#include "parallel/handoff.h"
#include "parallel/jobcosts.h"

// A thread record with nothing posted to it.
static threadrecord idle() {
  threadrecord r{};
  r.done = 1;
  return r;
}

// The main thread's record stands alone until start-up makes one record per slot.
static threadrecord mainrecord = idle();
jobrecord to_coprocessors;
constinit interpreterstate interp = [] {
  interpreterstate s{};
  s.from_coprocessor = &mainrecord;
  return s;
}();
thread_local constinit threadstate thisthread{
    false, 0, &mainrecord.sliceflops, &interp.sentenceelements, nullptr, {}, {}, 0};

// Main-thread bookkeeping of the workers: their stacks and threads, and which still run their
// loop.
struct workerthread {
  void* stack = nullptr;  // the mapping of its stack, reserved at start-up; none when null
  pthread_t thread{};
  bool running = false;   // made, and neither joined nor let go of yet
};
static std::vector<workerthread> workers;
// The thread records and whether each slot still listens for jobs, never destroyed: the workers
// left running at the process's end read them until it ends.
static std::vector<threadrecord>& records = *new std::vector<threadrecord>;
static std::vector<uint8_t>& listening = *new std::vector<uint8_t>;
static bool left;  // the workers were left running at the process's end
static bool unmade;  // the threads are made as the first job is posted
static uint64_t madeafter;  // the last job posted before they were made
static uint32_t made;  // slots whose semaphores and scratch blocks exist
static uint64_t postednumber;  // the hand-off's number of the job last posted

// The first index of slice i, for i from 0 to k (slice k would begin at n). Clamping to [0, n]
// keeps the slices a partition when a small MIN_PARALLEL makes the formulas overshoot.
static int64_t cut(uint32_t n, uint32_t k, uint32_t i, int64_t m) {
  if (i == 0) return 0;
  if (i >= k) return n;
  int64_t at;
  if (k >= 3 && static_cast<double>(m) < static_cast<double>(n) / k) {
    auto c = static_cast<int64_t>(std::trunc((static_cast<double>(n) - m) / (k - 1) + 0.25));
    at = m - 1 + c * (i - 1);
  } else {
    auto c = static_cast<int64_t>(std::trunc(static_cast<double>(n) / k + 0.25));
    at = c * i;
  }
  return at < 0 ? 0 : at > n ? n : at;
}

int64_t LOWER(uint32_t n, uint32_t k, uint32_t i, int64_t m) { return cut(n, k, i, m); }
int64_t UPPER(uint32_t n, uint32_t k, uint32_t i, int64_t m) { return cut(n, k, i + 1, m) - 1; }

slice jobslice(uint32_t index) {
  const jobrecord& job = to_coprocessors;
  auto n = static_cast<uint32_t>(job.count);
  const uint32_t slot = slotof(index, job.parts);
  const int64_t first = LOWER(n, job.inuse, slot, job.minparallel);
  const int64_t last = UPPER(n, job.inuse, slot, job.minparallel);
  if (slot == 0 || job.parts == 1) return {first, last};
  const int64_t length = last - first + 1, part = (index - 1) % job.parts;
  return {first + length * part / job.parts, first + length * (part + 1) / job.parts - 1};
}

// The parts each worker slot's slice of a job of `function` over n elements is cut into: as
// many as its elements' cost holds PARTCOST, from one to MAXPARTS. The random draws, whose
// values follow which slot's generator draws them, stay whole.
static uint32_t partsof(uint16_t function, uint64_t n, uint32_t slots) {
  const auto count = static_cast<uint32_t>(n);
  const double cost = elementcost(function) *
                      static_cast<double>(UPPER(count, slots, 1) - LOWER(count, slots, 1) + 1);
  return static_cast<uint32_t>(std::clamp(cost / PARTCOST, 1.0, static_cast<double>(MAXPARTS)));
}

// What the jobs run on the main thread alone for want of workers awake would have saved with
// them, since the workers started or the last job was posted: once a job's saving and these
// pay for making the threads or for waking the workers, it is posted. So a loop of jobs that
// each pay for the hand-off alone makes or wakes the workers after a few turns, and a program
// of a few such jobs makes none.
static double forgone;

// How far the workers awake have lately been kept from their processors (by other programs'
// threads, or by more threads than the machine gives the process): the share of them that had
// not seen a job by its join's end, whose slices the join or the workers present so ran
// instead, averaged over the last jobs posted to workers all awake, and halved with every
// HALFSTEPS steps of the program since (which no probe of the threshold makes), so that jobs go
// to the workers again once they may have their processors back. A job is weighed as shared by
// the workers present alone.
static double absent;
static double absentsince;  // the steps as the last job counted was joined
// The processors the process may run on, as the workers start: where there are fewer than the
// slots (a process bound to a few, a container's share), the workers beyond them wait for a
// processor whatever the machine's load, and a job is shared by as many as run at once.
static uint32_t runnable = 1;
static bool allawake;       // no worker slept as the job pending was posted
constexpr double HALFSTEPS = 2000;

static double steps() { return interp.sessionsteps + static_cast<double>(interp.sentencesteps); }

double workersabsent() {
  const double since = steps() - absentsince;
  return since > 0 ? absent * std::exp2(-since / HALFSTEPS) : absent;
}

void countabsence(uint32_t missing, uint32_t slots) {
  if (!allawake) return;
  const double before = workersabsent();
  absent = before + (static_cast<double>(missing) / (slots - 1) - before) / 16;
  absentsince = steps();
}

// What a job saves posted to workers awake, beyond the hand-off (infinite where MIN_PARALLEL
// alone decides), and what it must pay besides at once: making the threads or waking the
// workers. A function of the job and of the workers' state alone, never of the jobs refused.
struct weighing {
  double saved, once;
};
static weighing weigh(uint64_t n, int16_t depth, uint16_t function) {
  if (depth > WORKERDEPTH) return {-1, 0};
  const double cost = elementcost(function);
  if (!interp.followcosts || depth > 1 || cost == 0) return {INFINITY, 0};
  // What the workers take off the main thread, which waits for the largest slice, against what
  // handing the job to workers that spin costs.
  const uint32_t k = interp.processors;
  const auto count = static_cast<uint32_t>(n);
  // The slices between the second and the last are as long as the second, or shorter where the
  // cut reaches n: the largest is among the first, the second and the last.
  int64_t largest = 0;
  for (uint32_t i : {0u, 1u, k - 1})
    largest = std::max(largest, UPPER(count, k, i) - LOWER(count, k, i) + 1);
  // A slice's nested calls post nothing: what they ask is the bar alone, without the main
  // thread's own record of the jobs it posted and refused.
  const bool onmain = !thisthread.onworker;
  // The workers that see the job in time share its slices with the join, which runs those of
  // the others itself: with p of them present the job takes at best a (p + 1)-th of its time.
  const double present = (std::min(k, runnable) - 1) * (onmain ? 1 - workersabsent() : 1);
  const double share = std::min(static_cast<double>(count - largest) / count, present / (present + 1));
  const double saved = count * cost * share - HANDOFFCOST - WORKERCOST * (k - 1);
  // Sleeping workers cost one wake, whatever their number: the first woken wakes the rest.
  return {saved, !onmain ? 0 : unmade ? MAKECOST : sleepingworkers() ? WAKECOST : 0};
}

bool paysalone(uint64_t n, int16_t depth, uint16_t function) {
  if (!splittable(n)) return false;
  const weighing w = weigh(n, depth, function);
  return w.saved > w.once;
}

bool worth_postingmore(uint64_t n, int16_t depth, uint16_t function) {
  const weighing w = weigh(n, depth, function);
  // With nothing to pay at once, the job's own saving decides; only a job refused for want of
  // the threads or of workers awake counts what it would have saved.
  if (w.saved <= 0 || w.once == 0) return w.saved > 0;
  if (forgone + w.saved > w.once) return true;
  forgone += w.saved;
  return false;
}

static void makeworkers();

// The job's own copy of the instruction it is posted by: its opcode and aux, which give the
// job function, its class and timing row, and the name an error report lists it by, held until
// the join (without workers to wake there is no join, and nothing reads the copy). The blocks
// no job reads are left out.
static void copyinstruction(jobrecord& job, const point* instruction) {
  if (instruction == &job.instruction) return;
  job.instruction = *instruction;
  job.instruction.context = nullptr;
  job.instruction.body = nullptr;
  if (interp.processors > 1) takeblock(job.instruction.name);
  else job.instruction.name = nullptr;
}

void post_to_coprocessors(const point* instruction, uint16_t function) {
  jobrecord& job = to_coprocessors;
  job.function = function;
  job.inuse = interp.processors;
  job.parts = interp.processors < 2 ? 1 : partsof(function, job.count, interp.processors);
  job.slots = firstpart(job.inuse, job.parts);
  job.minparallel = interp.MIN_PARALLEL;
  job.step = interp.sentencesteps;
  copyinstruction(job, instruction);
  interp.from_coprocessor[0].error = 0;
  if (interp.processors < 2) return;
  forgone = 0;
  allawake = !unmade && sleepingworkers() == 0;
  if (unmade) makeworkers();
  interp.workersposted = true;  // before any worker wakes
  for (uint32_t i = job.slots - 1; i >= 1; --i) interp.from_coprocessor[i].done = 0;
  postednumber = publishjob(job.inuse, job.parts);
}

// A worker reads its slot's flag at every job it sees, one it takes no part in as well, while
// shut-down may clear it: the reads and the clearing are atomic.
bool workerlistening(uint32_t slot) { return std::atomic_ref<uint8_t>(listening[slot]).load() != 0; }

void slice_failed(int32_t code, int64_t at) {
  threadrecord& own = interp.from_coprocessor[thisthread.slot];
  if (own.error) return;
  own.error = code;
  own.errorat = at;
}

// Waits for every worker of the job not yet collected; returns the kinds their slices made and
// whether there was any. The slices no worker has taken yet (its worker asleep, or waiting for a
// processor the machine gives others) are run here first rather than waited for.
static bool collect(uint64_t& kinds) {
  bool waited = false;
  const bool posted = interp.workersposted;
  const jobrecord& job = to_coprocessors;
  const jobword word{postednumber, job.inuse, job.parts};
  if (posted) {
    awaitclaims(word);
    runshares(0, word);
  }
  for (uint32_t i = job.slots; i-- > 1;) {
    threadrecord& r = interp.from_coprocessor[i];
    if (r.done) continue;
    awaitcompletion(i, postednumber);
    r.done = 1;
    kinds |= r.kinds;
    waited = true;
  }
  if (posted) {
    uint32_t missing = 0;
    for (uint32_t i = 1; i < job.inuse; ++i)
      missing += std::atomic_ref<uint64_t>(interp.from_coprocessor[i].present).load(std::memory_order_relaxed) !=
                 postednumber;
    countabsence(missing, job.inuse);
  }
  if (waited) std::fflush(stdout);
  interp.workersposted = false;  // every slice is done
  return waited;
}

static void mergekinds(point* result, uint64_t kinds) {
  result->flags |= static_cast<uint32_t>(kinds);
  if (result->elements >= 2 && severalbits(result->flags & KINDBITS))
    result->flags |= COMPLEXED;
}

// A completed job's counts of each worker slice: its floating-point operations go to its slot's
// total and to the timing row of the instruction that posted it, the elements its nested calls
// computed to the run's operations. Only the main thread writes any of them, but the row is a
// total that other threads may be charged to as well, so it is added to atomically.
static void countworkers(const jobrecord& job) {
  const point& made = job.instruction;
  int64_t* row = made.rank == OPERATOR && made.opcode < INSTRUCTIONCOUNT
                     ? &InstructionTiming[made.opcode].flops
                     : nullptr;
  for (uint32_t i = 1; i < job.slots; ++i) {
    threadrecord& r = interp.from_coprocessor[i];
    tally::mainelements(r.sliceelements);
    interp.from_coprocessor[slotof(i, job.parts)].flops += r.sliceflops;
    if (row && r.sliceflops != 0) addshared(*row, r.sliceflops);
  }
}

void wait_for_coprocessors() {
  uint64_t kinds = 0;
  if (!collect(kinds)) return;
  jobrecord& job = to_coprocessors;
  if (job.instruction.rank == OPERATOR && job.argument) {
    uint16_t f = job.function;
    if (f < INSTRUCTIONCOUNT && elementwiseclass(Types[f])) mergekinds(job.argument, kinds);
  }
  int32_t code = 0;
  for (uint32_t i = 0; i < job.slots; ++i) {
    threadrecord& r = interp.from_coprocessor[i];
    if (!code) code = r.error;
    r.error = 0;
  }
  if (!code) countworkers(job);
  for (point& k : job.kept) {
    if (k.flags) dropvalue(&k);
    k = point{};
  }
  release(job.interval.parameters);
  // The instruction's name is let go of once the error, which lists the instruction, is raised.
  const onexit held{[&job] { release(job.instruction.name); }};
  if (code) exceptionjump(code, nullptr, &job.instruction);
}

uint32_t seedvalue(const point* p) {
  const dataelement& e = cellat(p, 0);
  if (!(p->flags & HASREAL)) return static_cast<uint32_t>(e.integer);
  double t = std::trunc(e.real * 1000000.0);
  if (!std::isfinite(t)) return 0;
  // The residue modulo 2^32 is exact in doubles and equals the low 32 bits of the integer.
  double low = std::fmod(t, 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return static_cast<uint32_t>(low);
}

void makecoprocessors(uint32_t slots) {
  records.assign(slicerecords(slots), idle());
  interp.from_coprocessor = records.data();
  thisthread.flopsink = &interp.from_coprocessor[0].sliceflops;
  interp.coprocess = new sem_t[slots];
  interp.mainprocess = new sem_t[slicerecords(slots)];
  for (uint32_t i = 1; i < slicerecords(slots); ++i) sem_init(&interp.mainprocess[i], 0, 0);
  interp.scalaricus = new dataelement*[slots];
  for (uint32_t i = 0; i < slots; ++i) {
    if (i > 0) sem_init(&interp.coprocess[i], 0, 0);
    interp.scalaricus[i] = static_cast<dataelement*>(permanentblock(cellbytes(1)));
    made = i + 1;
  }
  listening.assign(slots, 0);
  interp.processors = interp.cpus = slots;
}

// Workers leave asynchronous signals to the main thread; faults stay with the thread that
// caused them.
static sigset_t asynchronous() {
  sigset_t set;
  sigfillset(&set);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, s);
  return set;
}

// Room for WORKERDEPTH levels of nested steps many times over: a level takes a few KiB of stack,
// in the sanitizers' builds as well. A thread's default stack would follow the main thread's
// stack limit, which start-up raises, and reserve that much for every worker.
constexpr size_t WORKERSTACK = size_t{4} << 20;
// Below each stack a guard no thread may touch, so that a stack run past its end faults.
constexpr size_t GUARD = size_t{64} << 10;
// The address space the workers' stacks leave to data at the least, where a limit allows both.
constexpr size_t DATAROOM = size_t{32} << 20;

static bool reservestack(workerthread& w) {
  void* p = mmap(nullptr, GUARD + WORKERSTACK, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) return false;
  if (mprotect(static_cast<char*>(p) + GUARD, WORKERSTACK, PROT_READ | PROT_WRITE) != 0) {
    munmap(p, GUARD + WORKERSTACK);
    return false;
  }
  w.stack = p;
  return true;
}

static void* workerbody(void* slot) {
  vector_coprocessor(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)), madeafter);
  return nullptr;
}

// Makes slot `slot`'s thread on its reserved stack, to run `body`; false when it cannot be made.
static bool makethread(uint32_t slot, void* (*body)(void*)) {
  workerthread& w = workers[slot];
  if (!w.stack) return false;
  sigset_t block = asynchronous(), old;
  pthread_sigmask(SIG_BLOCK, &block, &old);
  pthread_attr_t a;
  pthread_attr_init(&a);
  pthread_attr_setstack(&a, static_cast<char*>(w.stack) + GUARD, WORKERSTACK);
  w.running = pthread_create(&w.thread, &a, body, reinterpret_cast<void*>(uintptr_t{slot})) == 0;
  pthread_attr_destroy(&a);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return w.running;
}

// Makes the threads of the slots from `first` up, stopping at the first that cannot be made;
// returns that slot, or the slots. A slot left without a thread loses no job: its slices are
// run by the other workers or by the join.
static uint32_t makethreads(uint32_t first) {
  uint32_t slot = first;
  while (slot < workers.size() && makethread(slot, workerbody)) ++slot;
  return slot;
}

// Set while the first worker makes its fellows' threads: what they are is read after.
static std::atomic<bool> making{false};

// The first worker makes the threads of the others before it takes a job, off the main thread's
// path: meanwhile the join runs the slices of those not made yet.
static void* firstworker(void* slot) {
  makethreads(2);
  making.store(false, std::memory_order_release);
  making.notify_all();
  return workerbody(slot);
}

// The main thread, as the first job is posted: makes the first worker alone.
static void makeworkers() {
  unmade = false;
  madeafter = lastjob();  // the jobs before are none of theirs
  making.store(true, std::memory_order_relaxed);
  if (!makethread(1, firstworker)) making.store(false, std::memory_order_relaxed);
}

uint32_t startcoprocessors(point* quads, bool asneeded) {
  joinpending = join;
  to_coprocessors.quads = quads;
  workers.assign(interp.cpus, workerthread{});
  // Held while the stacks are reserved and let go after: under a limit on address space, stacks
  // reserved up to the limit would leave the first sentence no room for its data.
  void* room = mmap(nullptr, DATAROOM, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  uint32_t started = 1;
  for (; started < interp.cpus && reservestack(workers[started]); ++started) {
    threadrecord& r = interp.from_coprocessor[started];
    r.done = 1;
    SEED_PRNGS(started, &r.generator, -1);
    listening[started] = 1;
  }
  if (room != MAP_FAILED) munmap(room, DATAROOM);
  unmade = asneeded;
  forgone = absent = 0;
  cpu_set_t usable;
  runnable = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : interp.cpus;
  if (asneeded) return started;
  madeafter = lastjob();
  return makethreads(1);
}

void stopcoprocessors(bool atend) {
  try {
    wait_for_coprocessors();
  } catch (const pelmar_error&) {
    // Already reported by the join; nothing is left to abandon at shut-down.
  }
  while (making.load(std::memory_order_acquire)) making.wait(true, std::memory_order_acquire);
  // At the process's end every worker made is left as it is, spinning or asleep, to end with the
  // process: no job follows the one just joined, whose slices are all taken, so none runs a
  // slice again, and what a worker reads is kept, its record and flag, the semaphores and the
  // job word. Waiting for each to see a stop cost milliseconds on a loaded machine.
  if (atend && std::any_of(workers.begin(), workers.end(), [](const workerthread& w) { return w.running; })) {
    for (workerthread& w : workers)
      if (w.running) pthread_detach(w.thread);
    workers.clear();
    left = true;
    to_coprocessors = jobrecord{};
    interp.processors = 1;
    return;
  }
  // The one stop: a job for every slot started, which a worker that no longer listens takes as
  // the end of its loop.
  if (listening.size() > 1) {
    for (uint8_t& flag : listening) std::atomic_ref<uint8_t>(flag).store(0);
    publishjob(static_cast<uint32_t>(listening.size()), 1);
  }
  for (workerthread& w : workers) {
    if (w.running) pthread_join(w.thread, nullptr);
    if (w.stack) munmap(w.stack, GUARD + WORKERSTACK);
  }
  workers.clear();
  listening.clear();
  unmade = false;
  for (uint32_t i = 1; i < made; ++i) sem_destroy(&interp.coprocess[i]);
  for (uint32_t i = 1; i < slicerecords(made); ++i) sem_destroy(&interp.mainprocess[i]);
  delete[] interp.coprocess;
  delete[] interp.mainprocess;
  interp.coprocess = interp.mainprocess = nullptr;
  to_coprocessors = jobrecord{};
  interp.processors = 1;
}

void releasecoprocessors() {
  for (uint32_t i = 0; i < made; ++i) freeblock(interp.scalaricus[i]);
  delete[] interp.scalaricus;
  interp.scalaricus = nullptr;
  made = 0;
  interp.processors = interp.cpus = 1;
  if (left) return;
  mainrecord = idle();
  interp.from_coprocessor = &mainrecord;
  thisthread.flopsink = &mainrecord.sliceflops;
  records.clear();
}
