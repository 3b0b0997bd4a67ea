// The hand-off of jobs to the workers: whether the workers spin on the job word or sleep on their
// semaphores (and the join spins or sleeps), a job makes the same values, kinds, counts and
// errors as the serial run; and the default threshold follows what a job's elements cost.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <sched.h>
#include <semaphore.h>

#include "parallel/handoff.h"
#include "sentences.h"

namespace {

using clock = std::chrono::steady_clock;

// Sentences whose jobs run over the workers with `1 SERIAL`: kinds that differ between slices,
// the cheap and the dear, an exact total over slices, the structural copies, shares cut into
// parts, and nested steps that fail on one worker's slice (whose counts are the job's own: a
// failed job counts only slice 0's, where the serial call counted the nested steps before the
// failure).
struct sentencecase {
  const char* text;
  bool fails;
};
const sentencecase sentences[] = {
    {"3000 INTERVAL 9223372036854774000 ADD 0.5 MULTIPLY.", false},
    {"0.25 3000.1 0.5 COLLECT INTERVAL SIN.", false},
    {"3000 INTERVAL 3074457345618258602 ADD SUM.", false},
    {"3000 INTERVAL REVERSE 3000 INTERVAL 2 RESIDUE COMPRESS.", false},
    // Shares long enough to be cut into parts, which any thread may take over.
    {"0.25 400000.1 0.5 COLLECT INTERVAL SIN SUM.", false},
    {"2000000 INTERVAL REVERSE 2000000 INTERVAL 2 RESIDUE COMPRESS 3 MULTIPLY SUM.", false},
    {"(1 2) (3 4) (5 6) (7 8) (9 10) (11 12) (13 14) 'ab' (15 16) COLLECT 1 ADD.", true},
};

// What a sentence leaves: the stack as printed with what it wrote, the top's flags, and its
// counts of element operations and floating-point operations.
struct outcome {
  std::string shown;
  uint32_t flags = 0;
  int64_t operations = 0, flops = 0;
  bool operator==(const outcome&) const = default;
};

class Handoff : public SentenceRuns {
 protected:
  int64_t savedwindow = spinwindow();
  bool savedfollow = interp.followcosts;
  void TearDown() override {
    setspinwindow(savedwindow);
    interp.followcosts = savedfollow;
    SentenceRuns::TearDown();
  }

  outcome run(const std::string& s) {
    point* before = interp.sp;
    int64_t operations = interp.sentenceelements;
    int64_t flops = 0;
    for (uint32_t i = 0; i < interp.processors; ++i) flops -= interp.from_coprocessor[i].flops;
    outcome o;
    o.shown = shown(s);
    o.shown += printed(before + 1, interp.sp);
    o.flags = interp.sp > before ? interp.sp->flags : 0;
    o.operations = interp.sentenceelements - operations;
    for (uint32_t i = 0; i < interp.processors; ++i) flops += interp.from_coprocessor[i].flops;
    o.flops = flops;
    while (interp.sp > before) dropvalue(interp.sp--);
    return o;
  }

  // Runs steps enough that the workers kept from their processors by the machine's load during
  // the jobs before no longer raise the bar.
  void forgetabsence() {
    run("20000 MONADIC DISCARD 1 DISCARD ; LOOP.");
    ASSERT_LT(workersabsent(), 0.001);
  }

  // Waits until `sleepers` workers sleep; the bound only ends a broken build.
  void awaitsleepers(uint32_t sleepers) {
    const auto bound = clock::now() + std::chrono::seconds(60);
    while (sleepingworkers() != sleepers && clock::now() < bound) std::this_thread::yield();
    ASSERT_EQ(sleepingworkers(), sleepers);
  }

  uint64_t payingtwice();
};

TEST_P(Handoff, SpinningAndSleepingWorkersMakeWhatTheSerialRunMakes) {
  const uint32_t workers = GetParam() - 1;
  for (const sentencecase& s : sentences) {
    SCOPED_TRACE(s.text);
    shown("1 PARALLEL.");
    outcome serial = run(s.text);
    shown(std::to_string(GetParam()) + " PARALLEL 1 SERIAL.");
    // Spinning: a job posted wakes every worker, and none sleeps while the window lasts.
    setspinwindow(int64_t{3600} * 1'000'000'000);
    run(s.text);
    awaitsleepers(0);
    outcome spinning = run(s.text);
    EXPECT_EQ(sleepingworkers(), 0u);
    EXPECT_EQ(spinning.shown, serial.shown);
    EXPECT_EQ(spinning.flags, serial.flags);
    if (!s.fails) {
      EXPECT_EQ(spinning, serial);
    }
    // Sleeping: each side sleeps as soon as it waits, and every post goes through a semaphore.
    setspinwindow(0);
    run(s.text);
    awaitsleepers(workers);
    EXPECT_EQ(run(s.text), spinning);
    awaitsleepers(workers);
    EXPECT_EQ(run(s.text), spinning);
    setspinwindow(savedwindow);
    shown("CLEAR.");
  }
}

// The threads the process runs, by their ids.
std::set<std::string> tasks() {
  std::set<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(task.path().filename().string());
  return ids;
}

// The threads that run now and did not run `before`. A thread joined just before `before` was
// read may leave the process's list after it, on a loaded machine: only threads made since count.
size_t madesince(const std::set<std::string>& before) {
  size_t n = 0;
  for (const std::string& id : tasks()) n += before.count(id) == 0;
  return n;
}

// Waits until `threads` threads run that did not run `before`, and returns how many do; the
// bound only ends a broken build.
size_t awaitthreads(const std::set<std::string>& before, size_t threads) {
  const auto bound = clock::now() + std::chrono::seconds(60);
  while (madesince(before) < threads && clock::now() < bound) std::this_thread::yield();
  return madesince(before);
}

// Workers started as the interpreter starts them: no thread until the first job is posted,
// whose slices the join runs while the first worker makes the others' threads. Every job from
// the first makes what the serial run makes, and the threads all come.
TEST_P(Handoff, WorkersMadeAsTheFirstJobIsPostedMakeWhatTheSerialRunMakes) {
  std::vector<outcome> serial;
  shown("1 PARALLEL.");
  for (const sentencecase& s : sentences) serial.push_back(run(s.text));
  shown(std::to_string(GetParam()) + " PARALLEL.");
  stopcoprocessors();
  releasecoprocessors();
  makecoprocessors(GetParam());
  ASSERT_EQ(startcoprocessors(interp.quads, true), GetParam());
  const std::set<std::string> before = tasks();
  shown("1 SERIAL.");
  for (size_t i = 0; i < std::size(sentences); ++i) {
    SCOPED_TRACE(sentences[i].text);
    outcome workers = run(sentences[i].text);
    EXPECT_EQ(workers.shown, serial[i].shown);
    EXPECT_EQ(workers.flags, serial[i].flags);
    if (!sentences[i].fails) {
      EXPECT_EQ(workers, serial[i]);
    }
  }
  EXPECT_EQ(awaitthreads(before, GetParam() - 1), GetParam() - 1);
}

// The smallest element count of a job of `function` that pays for posting by itself: the bar
// the jobs' costs and the workers' state set, whatever the jobs refused before.
uint64_t threshold(uint16_t function) {
  uint64_t low = 0, high = uint64_t{1} << 31;  // posted at high, not at low
  while (high - low > 1) {
    uint64_t middle = low + (high - low) / 2;
    (paysalone(middle, 1, function) ? high : low) = middle;
  }
  return high;
}

TEST_P(Handoff, TheDefaultThresholdFollowsWhatElementsCost) {
  const uint32_t workers = GetParam() - 1;
  const uint64_t first = static_cast<uint64_t>(interp.MIN_PARALLEL) + 1;
  // A job (posted by MIN_PARALLEL alone) wakes every worker, and none sleeps while the window
  // lasts.
  setspinwindow(int64_t{3600} * 1'000'000'000);
  run(std::to_string(first + 10) + " INTERVAL 2 ADD DISCARD.");
  awaitsleepers(0);
  interp.followcosts = true;
  uint64_t add = threshold(op::ADD), sin = threshold(op::CIRCULAR);
  EXPECT_GE(sin, first);
  EXPECT_GT(add, sin);  // a cheap element needs more of them to pay for the hand-off
  // The draws of a random job come from each slot's generator: posted from MIN_PARALLEL on,
  // whatever they cost, so that the values drawn follow MIN_PARALLEL alone.
  EXPECT_EQ(threshold(op::ROLL), first);
  EXPECT_TRUE(worth_posting(first));  // a job of no function named follows MIN_PARALLEL alone
  // Waking sleeping workers costs more: a cheap job needs more elements still.
  setspinwindow(0);
  awaitsleepers(workers);
  const uint64_t asleep = threshold(op::ADD);
  EXPECT_GT(asleep, add);
  // A search leaves no record that would move the next: its probes, refused, are no jobs.
  EXPECT_EQ(threshold(op::ADD), asleep);
  // The user's threshold posts every job above it.
  run(std::to_string(first - 1) + " SERIAL.");
  EXPECT_FALSE(interp.followcosts);
  EXPECT_EQ(threshold(op::ADD), first);
  EXPECT_EQ(threshold(op::CIRCULAR), first);
}

// With the workers made and awake and start-up's costs followed: twice the smallest job that pays
// for the hand-off to workers awake (while the threads are made the bar has no memory of the jobs
// it refused).
uint64_t Handoff::payingtwice() {
  setspinwindow(int64_t{3600} * 1'000'000'000);
  run(std::to_string(interp.MIN_PARALLEL + 10) + " INTERVAL 2 ADD DISCARD.");
  awaitsleepers(0);
  interp.followcosts = true;
  forgetabsence();
  return 2 * threshold(op::ADD);
}

// Where the threads are made as the first job worth posting is posted, a job that pays for the
// hand-off alone runs on the main thread until the jobs so run have forgone what making the
// threads costs: one such job makes no thread, and repeated they make them. A job that pays for
// the threads alone makes them at once.
TEST_P(Handoff, TheJobsRunWithoutTheThreadsPayForMakingThem) {
  const uint64_t n = payingtwice();
  auto restart = [&] {
    stopcoprocessors();
    releasecoprocessors();
    makecoprocessors(GetParam());
    ASSERT_EQ(startcoprocessors(interp.quads, true), GetParam());
  };
  restart();
  const std::set<std::string> before = tasks();
  run(std::to_string(n) + " INTERVAL @x SET x 2 ADD DISCARD.");
  EXPECT_EQ(madesince(before), 0u);
  for (int turn = 0; turn < 10000 && madesince(before) == 0; ++turn) run("x 2 ADD DISCARD.");
  EXPECT_EQ(awaitthreads(before, GetParam() - 1), GetParam() - 1);
  restart();
  const std::set<std::string> again = tasks();
  run("1000000 INTERVAL DISCARD.");
  EXPECT_EQ(awaitthreads(again, GetParam() - 1), GetParam() - 1);
}

// Likewise with the workers asleep: a job that pays for the hand-off to workers awake, not for a
// wake, runs on the main thread, and repeated such jobs wake the workers.
TEST_P(Handoff, TheJobsRunWhileTheWorkersSleepPayForWakingThem) {
  const uint64_t n = payingtwice();
  run(std::to_string(n) + " INTERVAL @x SET.");
  setspinwindow(0);  // the workers, which read it as they spin, sleep
  awaitsleepers(GetParam() - 1);
  forgetabsence();
  const uint64_t posted = lastjob();
  run("x 2 ADD DISCARD.");
  EXPECT_EQ(lastjob(), posted);
  for (int turn = 0; turn < 10000 && lastjob() == posted; ++turn) run("x 2 ADD DISCARD.");
  EXPECT_GT(lastjob(), posted);
}

// Workers kept from their processors, whose slices the join ran itself, raise the bar of the
// jobs worth posting, and the program's steps bring it down again.
TEST_P(Handoff, WorkersKeptFromTheirProcessorsRaiseTheBarForAWhile) {
  setspinwindow(int64_t{3600} * 1'000'000'000);
  const std::string job = std::to_string(interp.MIN_PARALLEL + 10) + " INTERVAL 2 ADD DISCARD.";
  run(job);
  awaitsleepers(0);
  run(job);  // posted to workers all awake
  interp.followcosts = true;
  const uint64_t before = threshold(op::ADD);
  for (int join = 0; join < 64; ++join) countabsence(GetParam() - 1, GetParam());
  EXPECT_GT(workersabsent(), 0.9);
  const uint64_t kept = threshold(op::ADD);
  EXPECT_GT(kept, before);
  forgetabsence();
  EXPECT_LT(threshold(op::ADD), kept);
}

// A process that may run on one processor alone runs its workers one at a time, beside the main
// thread: while start-up's costs are followed no job pays for posting however long, and the
// user's threshold still posts every job above it.
TEST_P(Handoff, WorkersStartedOnOneProcessorShareNoJob) {
  cpu_set_t before, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  auto restart = [&](const cpu_set_t& usable) {
    ASSERT_EQ(sched_setaffinity(0, sizeof usable, &usable), 0);
    stopcoprocessors();
    releasecoprocessors();
    makecoprocessors(GetParam());
    ASSERT_EQ(startcoprocessors(interp.quads), GetParam());
  };
  restart(one);
  interp.followcosts = true;
  const uint64_t longest = UINT32_MAX;
  EXPECT_FALSE(paysalone(longest, 1, op::CIRCULAR));
  run(std::to_string(interp.MIN_PARALLEL) + " SERIAL.");
  EXPECT_TRUE(paysalone(interp.MIN_PARALLEL + 1, 1, op::ADD));
  restart(before);
  interp.followcosts = true;
  EXPECT_TRUE(paysalone(longest, 1, op::CIRCULAR));
}

// A worker that completed a slot's slice of one job may test the join's flag only once the join
// sleeps on the next job's completion of that slot: that late completion neither wakes the join
// nor clears its flag, and only the awaited job's does. (Between jobs the test stands in for
// both sides on slot 1's record.)
TEST_P(Handoff, OnlyTheAwaitedJobsCompletionWakesTheJoin) {
  run("3000 INTERVAL 1 ADD DISCARD.");
  // The worker that completed slot 1 of that job may still be reading the flag: every access
  // here is atomic, as the hand-off's own are.
  threadrecord& r = interp.from_coprocessor[1];
  std::atomic_ref<uint64_t> joining(r.joining), completed(r.completed);
  const uint64_t before = completed.load(), awaited = lastjob() + 1;
  sem_t& woken = interp.mainprocess[1];
  int posts = -1;
  joining.store(awaited);  // the join about to sleep on the next job
  completejob(1, awaited - 1);
  ASSERT_EQ(sem_getvalue(&woken, &posts), 0);
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(joining.load(), awaited);
  completejob(1, awaited);
  ASSERT_EQ(sem_getvalue(&woken, &posts), 0);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(joining.load(), 0u);
  awaitcompletion(1, awaited);  // already complete: it takes no post
  ASSERT_EQ(sem_getvalue(&woken, &posts), 0);
  EXPECT_EQ(posts, 1);
  sem_wait(&woken);
  completed.store(before);
}

INSTANTIATE_TEST_SUITE_P(Slots, Handoff, ::testing::Values(2u, 3u, 5u, 8u));

}  // namespace
