#include "parallel/handoff.h"

#include <sched.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "parallel/coprocessor.h"

namespace {

// The job word: the number of the last job posted above the parts of a worker slot's slice less
// one, above its slot count less one (there are at most 65536 slots, and MAXPARTS parts). On a
// line of its own, so that the main thread's writes of the job record do not take it from the
// workers that spin on it. The numbers only grow: 2^44 jobs of a microsecond each take half a
// year.
constexpr int SLOTBITS = 16;
constexpr uint64_t SLOTMASK = (uint64_t{1} << SLOTBITS) - 1;
constexpr int PARTBITS = 4;
static_assert(MAXPARTS <= 1 << PARTBITS);
constexpr int NUMBERSHIFT = SLOTBITS + PARTBITS;
alignas(64) std::atomic<uint64_t> posted{0};
uint64_t lastnumber;  // the main thread's alone
std::chrono::steady_clock::time_point postedat;  // when it was posted, the main thread's alone
std::atomic<uint32_t> sleepers{0};  // the workers whose `asleep` is set

// Long enough to bridge the serial steps between two jobs of a loop, short enough that the
// workers' spin after a sentence costs little: seven workers spinning after every sentence
// take 14 ms of processor time, and then none until the next job.
std::atomic<int64_t> window{2'000'000};

using clock = std::chrono::steady_clock;

// A spinning thread's hint to the processor: the other hardware thread of its core runs on.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins until `ready()` or the window has passed since `start`; true when ready. The clock is
// read every few turns (a read is a few tens of nanoseconds, without a system call). The first
// microseconds spin without the processor's hint, in which the job or completion waited for
// mostly comes: under a hypervisor a run of hints reads as a lock's waiter, whose virtual
// processor is given to another for as long as a scheduler's turn. Past them each turn hints,
// and later yields the processor: where more threads are runnable than there are processors,
// the thread waited for may be waiting for this one's.
constexpr int64_t SPINQUICK = 5'000;
constexpr int64_t SPINALONE = 20'000;
template <class Ready>
bool spin(clock::time_point start, Ready&& ready) {
  int64_t spent = 0;
  for (unsigned turn = 1;; ++turn) {
    if (ready()) return true;
    if (spent > SPINALONE) {
      sched_yield();
    } else {
      if (spent > SPINQUICK) relax();
      if (turn % 16 != 0) continue;
    }
    spent = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - start).count();
    if (spent > window.load(std::memory_order_relaxed)) return ready();
  }
}

void awaitsem(sem_t* s) {
  while (sem_wait(s) != 0 && errno == EINTR) {
  }
}

template <class T>
std::atomic_ref<T> shared(T& field) {
  return std::atomic_ref<T>(field);
}

// Where worker `slot` is, and where slice `slot` of a job is claimed and completed: the first
// records are both a worker's and a slice's, in fields apart.
threadrecord& recordof(uint32_t slot) { return interp.from_coprocessor[slot]; }

jobword decoded(uint64_t word) {
  return {word >> NUMBERSHIFT, static_cast<uint32_t>(word & SLOTMASK) + 1,
          static_cast<uint32_t>(word >> SLOTBITS & ((1u << PARTBITS) - 1)) + 1};
}

// Wakes worker `slot` if it said it sleeps; true when this call woke it. Whoever clears the
// flag posts the semaphore, or none does: a worker is woken once however many threads find it
// asleep.
bool wake(uint32_t slot) {
  uint8_t& asleep = recordof(slot).asleep;
  if (!shared(asleep).load(std::memory_order_seq_cst) || !shared(asleep).exchange(0)) return false;
  sleepers.fetch_sub(1);
  sem_post(&interp.coprocess[slot]);
  return true;
}

// A worker woken from its semaphore to a job it has not seen (`word`) wakes every other worker
// that sleeps waiting for it, so that the main thread pays for one wake whatever the number
// asleep. It reads the flags after the word was stored: a worker that said it sleeps before that
// is woken here (or by the main thread), one that says so after reads the word itself. A worker
// asleep after it has seen the job is left to sleep: so a worker woken to no job of its own
// wakes nobody, and wakes never feed on each other.
void wakefellows(uint32_t slot, uint64_t word) {
  const jobword job = decoded(word);
  for (uint32_t i = 1; i < job.slots; ++i)
    if (i != slot && shared(recordof(i).sleptafter).load(std::memory_order_seq_cst) < job.number)
      wake(i);
}

}  // namespace

uint64_t publishjob(uint32_t slots, uint32_t parts) {
  uint64_t number = ++lastnumber;
  postedat = clock::now();
  posted.store(number << NUMBERSHIFT | uint64_t{parts - 1} << SLOTBITS | (slots - 1),
               std::memory_order_seq_cst);
  // Read after the word is stored: of the workers that said they sleep before that, the first
  // found is woken here and wakes the others; one that says so after reads the new word itself.
  for (uint32_t i = 1; i < slots; ++i)
    if (wake(i)) break;
  return number;
}

jobword awaitjob(uint32_t slot, uint64_t seen, bool spinning) {
  uint64_t word = 0;
  // A job for fewer slots is none of this worker's: it is passed over, and the wait goes on
  // from where it began.
  auto fresh = [&] {
    word = posted.load(std::memory_order_acquire);
    if (word >> NUMBERSHIFT == seen) return false;
    if (slot <= (word & SLOTMASK)) return true;
    seen = word >> NUMBERSHIFT;
    return false;
  };
  // A job already posted is taken before the worker says it sleeps, so that a worker made after
  // it (or long kept from its processor) is never counted asleep as it takes the job.
  if (spinning ? spin(clock::now(), fresh) : fresh()) return decoded(word);
  uint8_t& asleep = recordof(slot).asleep;
  for (;;) {
    sleepers.fetch_add(1);
    shared(recordof(slot).sleptafter).store(seen, std::memory_order_seq_cst);
    shared(asleep).store(1, std::memory_order_seq_cst);
    // A job posted before the flag went up is seen here; one posted after it wakes this worker
    // (whoever clears the flag settles which: a post cleared by another thread is on its way).
    if (fresh() && shared(asleep).exchange(0)) {
      sleepers.fetch_sub(1);
      break;
    }
    awaitsem(&interp.coprocess[slot]);
    // Woken for a job the join may have finished without it: the word now posted may be a later
    // one, or one for fewer slots, which the worker passes over and sleeps again.
    if (fresh()) {
      wakefellows(slot, word);
      break;
    }
  }
  return decoded(word);
}

// About what a spinning worker takes to see a job and take its slice on a machine that keeps it
// on its processor (under a microsecond), and little beside any job worth posting.
constexpr int64_t CLAIMGRACE = 1'500;

void awaitclaims(const jobword& job) {
  auto claimed = [&] {
    for (uint32_t i = 1; i < job.slots; ++i) {
      const threadrecord& first = recordof(firstpart(i, job.parts));
      if (shared(first.claimed).load(std::memory_order_acquire) < job.number &&
          !shared(recordof(i).asleep).load(std::memory_order_acquire))
        return false;
    }
    return true;
  };
  while (!claimed() && clock::now() - postedat < std::chrono::nanoseconds(CLAIMGRACE)) relax();
}

bool claimslice(uint32_t slot, uint64_t number) {
  uint64_t& claimed = recordof(slot).claimed;
  // Only forward: a worker late to an earlier job finds the slice taken for a later one.
  uint64_t before = shared(claimed).load(std::memory_order_acquire);
  return before < number && shared(claimed).compare_exchange_strong(before, number);
}

// The join says which job it sleeps on, and only that job's completion wakes it: a worker that
// completed an earlier slice of the slot may read the flag only after the join has found that
// completion and gone on to sleep on the next job's, and its wake would then end that wait
// before the slice it waits for is done.
void completejob(uint32_t slot, uint64_t number) {
  threadrecord& own = recordof(slot);
  shared(own.completed).store(number, std::memory_order_seq_cst);
  uint64_t awaited = number;
  if (shared(own.joining).load(std::memory_order_seq_cst) == number &&
      shared(own.joining).compare_exchange_strong(awaited, 0))
    sem_post(&interp.mainprocess[slot]);
}

void awaitcompletion(uint32_t slot, uint64_t number) {
  threadrecord& r = recordof(slot);
  auto completed = [&] { return shared(r.completed).load(std::memory_order_acquire) == number; };
  if (spin(clock::now(), completed)) return;
  shared(r.joining).store(number, std::memory_order_seq_cst);
  uint64_t awaited = number;
  if (shared(r.completed).load(std::memory_order_seq_cst) != number ||
      !shared(r.joining).compare_exchange_strong(awaited, 0))
    awaitsem(&interp.mainprocess[slot]);  // the worker posts it after its completion
}

uint32_t sleepingworkers() { return sleepers.load(std::memory_order_relaxed); }

uint64_t lastjob() { return lastnumber; }

int64_t spinwindow() { return window.load(std::memory_order_relaxed); }
void setspinwindow(int64_t nanoseconds) { window.store(nanoseconds, std::memory_order_relaxed); }
