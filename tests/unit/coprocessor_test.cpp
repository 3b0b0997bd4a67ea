#include "parallel/coprocessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/instructions.h"
#include "core/random.h"
#include "core/exception.h"
#include "arrays/interval.h"
#include "core/timing.h"
#include "machine/instructionset.h"
#include "environment.h"

namespace {

struct range {
  int64_t first, last;
};

std::vector<range> slices(uint32_t n, uint32_t k, int64_t m) {
  std::vector<range> s;
  for (uint32_t i = 0; i < k; ++i) s.push_back({LOWER(n, k, i, m), UPPER(n, k, i, m)});
  return s;
}

TEST(Slices, TheWorkedExamples) {
  struct {
    uint32_t n, k;
    int64_t m;
    std::vector<range> expected;
  } cases[] = {
      {10000, 3, 3003, {{0, 3001}, {3002, 6499}, {6500, 9999}}},
      {4000, 3, 3003, {{0, 1332}, {1333, 2665}, {2666, 3999}}},
      {14, 8, 8, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 13}}},
      {3, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 2}}},
      {100, 3, 1, {{0, -1}, {0, 48}, {49, 99}}},  // a main share of nothing
  };
  for (auto& c : cases) {
    auto got = slices(c.n, c.k, c.m);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.expected[i].first) << c.n << " " << c.k << " slice " << i;
      EXPECT_EQ(got[i].last, c.expected[i].last) << c.n << " " << c.k << " slice " << i;
    }
  }
  // With the default share every slice but the last holds more than 1000 elements.
  auto wide = slices(16028, 16, 1001 * 16);
  EXPECT_EQ(wide.back().last - wide.back().first + 1, 998);
}

TEST(Slices, EveryIndexBelongsToExactlyOneSlice) {
  std::vector<uint32_t> counts = {0, 1, 2, 5, 13, 64, 999, 1000, 1001, 3004, 10000, 16028, 123457};
  for (uint32_t n = 0; n < 40; ++n) counts.push_back(n);
  for (uint32_t n : counts)
    for (uint32_t k = 1; k <= 17; ++k)
      for (int64_t m : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{7}, int64_t{1001} * k,
                        int64_t{4294967295}}) {
        auto s = slices(n, k, m);
        int64_t next = 0;
        for (auto& r : s) {
          ASSERT_EQ(r.first, next) << n << " " << k << " " << m;
          ASSERT_GE(r.last, r.first - 1);
          ASSERT_LE(r.first, static_cast<int64_t>(n));
          next = r.last + 1;
        }
        ASSERT_EQ(next, static_cast<int64_t>(n)) << n << " " << k << " " << m;
      }
}

// The weighing of a job finds its largest slice among the first, the second and the last alone.
TEST(Slices, NoneBetweenTheSecondAndTheLastIsLongerThanTheSecond) {
  for (uint32_t n : {0u, 5u, 13u, 1001u, 8009u, 10000u, 16028u, 123457u})
    for (uint32_t k = 3; k <= 17; ++k)
      for (int64_t m : {int64_t{1}, int64_t{7}, int64_t{1001} * k, int64_t{4294967295}}) {
        auto s = slices(n, k, m);
        for (uint32_t i = 2; i + 1 < k; ++i)
          ASSERT_LE(s[i].last - s[i].first, s[1].last - s[1].first) << n << " " << k << " " << m << " " << i;
      }
}

TEST(Seed, TakesTheLow32Bits) {
  dataelement e{};
  point p{};
  p.flags = ISSCALAR | HASREAL;
  p.data_pointer = &e;
  e.real = 2.5;
  EXPECT_EQ(seedvalue(&p), 2500000u);
  e.real = -0.000001;
  EXPECT_EQ(seedvalue(&p), 4294967295u);
  e.real = 1e300;  // out of any integer range: still a defined seed
  (void)seedvalue(&p);
  p.flags = ISSCALAR | HASINTEGER;
  e.integer = -5;
  EXPECT_EQ(seedvalue(&p), 4294967291u);
  e.integer = 0x100000007;
  EXPECT_EQ(seedvalue(&p), 7u);
}

TEST(Workers, OneSlotNeverPostsAndJoinsAtOnce) {
  ASSERT_EQ(interp.processors, 1u);
  EXPECT_FALSE(worth_posting(1u << 20));
  wait_for_coprocessors();
  wait_for_coprocessors();
}

// The test kernel: negates integers, giving integers on slot 0 and reals elsewhere; an element
// holding a value below -1000 stops the slice with that value's magnitude as the code.
void negate(point**, point*, point*, uint32_t slot, int64_t*) {
  const jobrecord& job = to_coprocessors;
  slice s = jobslice(slot);
  for (int64_t j = s.first; j <= s.last; ++j) {
    int64_t v = job.input[j].integer;
    if (v < -1000) {
      slice_failed(static_cast<int32_t>(-v - 1000), j);
      return;
    }
    job.output[j] = dataelement{};
    if (slot == 0) {
      job.output[j].kind = INTEGER;
      job.output[j].integer = -v;
    } else {
      job.output[j].kind = REAL;
      job.output[j].real = static_cast<double>(-v);
    }
    tally::flops(1);
  }
  if (s.first <= s.last) interp.from_coprocessor[slot].kinds = slot == 0 ? HASINTEGER : HASREAL;
}

// A kernel that writes each worker's first draw after the element of its slice.
void draw(point**, point*, point*, uint32_t slot, int64_t* state) {
  slice s = jobslice(slot);
  if (s.first <= s.last) to_coprocessors.output[s.first].integer = PRNGS(state);
}

// A kernel that takes one hold per element of its slice on the block the job's `other` names,
// then lets go of those of the even elements: the slots change one count at once.
void holds(point**, point*, point*, uint32_t slot, int64_t*) {
  slice s = jobslice(slot);
  for (int64_t j = s.first; j <= s.last; ++j) takeblock(to_coprocessors.other);
  for (int64_t j = s.first + (s.first & 1); j <= s.last; j += 2)
    EXPECT_FALSE(holdcount::lastrelease(to_coprocessors.other));
}

// The threads the process runs, by their ids: one entry each under /proc/self/task.
std::set<std::string> tasks() {
  std::set<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(task.path().filename().string());
  return ids;
}

class Workers : public ::testing::TestWithParam<uint32_t> {
 protected:
  // The threads before the workers start: a thread an earlier case joined may still be listed
  // for a while as the system reaps it, so the workers are told by the ids that come with them.
  std::set<std::string> before;
  point quads[8]{};
  point instruction{};
  workerkernel saved[3]{};
  int64_t savedmin = interp.MIN_PARALLEL;
  bool running = true;  // false once a case has shut the workers down itself

  void SetUp() override {
    installfolders();  // the kernels of SEED and INTERVAL
    saved[0] = kernelof(op::NEGATIVE);
    saved[1] = kernelof(op::ROLL);
    saved[2] = kernelof(op::RECIPROCAL);
    registerkernel(op::NEGATIVE, negate);
    registerkernel(op::ROLL, draw);
    registerkernel(op::RECIPROCAL, holds);
    makecoprocessors(GetParam());
    // A thread started and joined first, so that a thread of the runtime's own that the first
    // start of a thread brings (ThreadSanitizer's) is listed before the workers.
    std::thread([] {}).join();
    before = tasks();
    ASSERT_EQ(startcoprocessors(quads), GetParam());
    interp.MIN_PARALLEL = 4;
    instruction.rank = OPERATOR;
    instruction.flags = ISOPERATOR;
  }
  void TearDown() override {
    if (running) stopcoprocessors();
    releasecoprocessors();
    registerkernel(op::NEGATIVE, saved[0]);
    registerkernel(op::ROLL, saved[1]);
    registerkernel(op::RECIPROCAL, saved[2]);
    interp.MIN_PARALLEL = savedmin;
  }

  // Posts a job of n elements run by the instruction's kernel, with slice 0 on this thread.
  void post(uint16_t opcode, point& result, dataelement* input, uint32_t n) {
    wait_for_coprocessors();
    instruction.opcode = opcode;
    to_coprocessors.argument = &result;
    to_coprocessors.count = n;
    to_coprocessors.input = input;
    to_coprocessors.output = result.data_pointer;
    post_to_coprocessors(&instruction);
    if (workerkernel k = kernelof(to_coprocessors.function)) {
      point* argument = &result;
      k(&argument, &instruction, quads, 0, &interp.prngs_seed);
    }
  }
};

point vectorof(uint32_t n) {
  point p{};
  p.rank = 1;
  p.flags = ISVECTOR | HASINTEGER;
  p.elements = n;
  p.data_pointer = newdata(n);
  return p;
}

TEST_P(Workers, KindsMergeAndFlopsAreCountedOnce) {
  const uint32_t n = 1000;
  ASSERT_TRUE(worth_posting(n));
  // Operands nested deeper than a worker's stack is made for stay on the main thread.
  EXPECT_TRUE(worth_posting(n, WORKERDEPTH));
  EXPECT_FALSE(worth_posting(n, WORKERDEPTH + 1));
  point in = vectorof(n), out = vectorof(n);
  for (uint32_t j = 0; j < n; ++j) in.data_pointer[j].integer = j;
  double before = InstructionTiming[op::NEGATIVE].flops;
  interp.from_coprocessor[0].sliceflops = 0;
  post(op::NEGATIVE, out, in.data_pointer, n);
  wait_for_coprocessors();
  int64_t main = UPPER(n, interp.processors, 0) + 1;
  for (uint32_t j = 0; j < n; ++j) {
    const dataelement& e = out.data_pointer[j];
    if (j < main) EXPECT_EQ(e.integer, -static_cast<int64_t>(j));
    else EXPECT_EQ(e.real, -static_cast<double>(j)) << j;
  }
  EXPECT_EQ(out.flags & (HASINTEGER | HASREAL | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
  double workers = 0;
  for (uint32_t i = 1; i < interp.processors; ++i) workers += interp.from_coprocessor[i].flops;
  EXPECT_EQ(workers, n - main);
  EXPECT_EQ(interp.from_coprocessor[0].sliceflops, main);
  EXPECT_EQ(InstructionTiming[op::NEGATIVE].flops - before, n - main);
  // A second join has nothing to collect and merges nothing.
  out.flags = ISVECTOR;
  wait_for_coprocessors();
  EXPECT_EQ(out.flags, static_cast<uint32_t>(ISVECTOR));
  release(in.data_pointer);
  release(out.data_pointer);
}

TEST_P(Workers, JoinReleasesWhatTheJobKept) {
  const uint32_t n = 64;
  point in = vectorof(n), out = vectorof(n);
  wait_for_coprocessors();
  to_coprocessors.kept[0] = in;  // the join gives the operand up
  takeblock(in.data_pointer);
  to_coprocessors.interval.parameters = newblockof<intervalslot>(32);
  post(op::NEGATIVE, out, in.data_pointer, n);
  wait_for_coprocessors();
  EXPECT_EQ(to_coprocessors.interval.parameters, nullptr);
  EXPECT_EQ(to_coprocessors.kept[0].flags, 0u);
  EXPECT_EQ(blockcount(in.data_pointer), 1);
  release(in.data_pointer);
  release(out.data_pointer);
}

// While a job runs, every slot changes a block's count with locked writes, and none is lost;
// once the job is joined the main thread alone reaches the counts and changes them plainly.
TEST_P(Workers, HoldsTakenDuringAJobAreAllCounted) {
  const uint32_t n = 200000;
  dataelement* shared = newdata(1);
  point out = vectorof(n);
  wait_for_coprocessors();
  EXPECT_FALSE(interp.workersposted);
  to_coprocessors.other = shared;
  post(op::RECIPROCAL, out, nullptr, n);
  EXPECT_TRUE(interp.workersposted);
  wait_for_coprocessors();
  EXPECT_FALSE(interp.workersposted);
  EXPECT_EQ(blockcount(shared), 1 + n / 2);
  for (uint32_t j = 0; j < n / 2; ++j) EXPECT_FALSE(holdcount::lastrelease(shared));
  EXPECT_EQ(blockcount(shared), 1);
  to_coprocessors.other = nullptr;
  release(shared);
  release(out.data_pointer);
}

TEST_P(Workers, TheLowestFailingSliceIsRaisedOnceAtTheJoin) {
  const uint32_t n = 300;
  point in = vectorof(n), out = vectorof(n);
  // Every worker slice fails, each with its own code, after counting flops for its first
  // elements: a failed job counts none, neither in the workers' totals nor in the row.
  for (uint32_t i = 1; i < interp.processors; ++i)
    in.data_pointer[UPPER(n, interp.processors, i)].integer = -1000 - static_cast<int64_t>(40 + i);
  double row = InstructionTiming[op::NEGATIVE].flops, workers = 0;
  for (uint32_t i = 1; i < interp.processors; ++i) workers += interp.from_coprocessor[i].flops;
  post(op::NEGATIVE, out, in.data_pointer, n);
  try {
    wait_for_coprocessors();
    ADD_FAILURE() << "no error raised";
  } catch (const pelmar_error& e) {
    EXPECT_EQ(e.code, 41);
  }
  wait_for_coprocessors();  // raised once only
  EXPECT_EQ(InstructionTiming[op::NEGATIVE].flops, row);
  for (uint32_t i = 1; i < interp.processors; ++i) workers -= interp.from_coprocessor[i].flops;
  EXPECT_EQ(workers, 0);
  // Slice 0 fails too: it comes first.
  in.data_pointer[0].integer = -1000 - 36;
  post(op::NEGATIVE, out, in.data_pointer, n);
  try {
    wait_for_coprocessors();
    ADD_FAILURE() << "no error raised";
  } catch (const pelmar_error& e) {
    EXPECT_EQ(e.code, 36);
  }
  // The next job starts clean.
  for (uint32_t j = 0; j < n; ++j) in.data_pointer[j].integer = 1;
  post(op::NEGATIVE, out, in.data_pointer, n);
  EXPECT_NO_THROW(wait_for_coprocessors());
  release(in.data_pointer);
  release(out.data_pointer);
}

TEST_P(Workers, AJobWithoutKernelCompletesAndReportsNotImplemented) {
  const uint32_t n = 50;
  point out = vectorof(n);
  post(op::SHAPE, out, out.data_pointer, n);
  try {
    wait_for_coprocessors();
    ADD_FAILURE() << "no error raised";
  } catch (const pelmar_error& e) {
    EXPECT_EQ(e.code, 993);
  }
  release(out.data_pointer);
}

TEST_P(Workers, SeedReseedsEveryWorkerFromTheOperand) {
  dataelement seed{};
  seed.kind = INTEGER;
  seed.integer = -5;
  point operand{};
  operand.flags = ISSCALAR | HASINTEGER;
  operand.elements = 1;
  operand.data_pointer = &seed;
  wait_for_coprocessors();
  instruction.opcode = op::SEED;
  to_coprocessors.argument = &operand;
  post_to_coprocessors(&instruction);
  wait_for_coprocessors();

  const uint32_t n = interp.processors;
  point out = vectorof(n);
  interp.MIN_PARALLEL = 1;
  post(op::ROLL, out, nullptr, n);
  wait_for_coprocessors();
  for (uint32_t s = 1; s < interp.processors; ++s) {
    int64_t state;
    SEED_PRNGS(s, &state, 4294967291);
    EXPECT_EQ(out.data_pointer[LOWER(n, interp.processors, s, 1)].integer, PRNGS(&state)) << s;
  }
  release(out.data_pointer);
}

// Shut-down stops the slots that PARALLEL has left out of use as well: every worker leaves its
// loop and its thread ends. It runs on a thread of its own, so that a worker it leaves waiting
// fails the case instead of hanging the suite; the case waits for the states, and the bound on
// the wait only ends a broken build.
TEST_P(Workers, ShutDownStopsTheSlotsOutOfUse) {
  using clock = std::chrono::steady_clock;
  const auto bound = clock::now() + std::chrono::seconds(120);
  wait_for_coprocessors();
  std::set<std::string> workers;
  for (const std::string& id : tasks())
    if (!before.count(id)) workers.insert(id);
  EXPECT_EQ(workers.size(), GetParam() - 1);
  interp.processors = 1;  // PARALLEL's one slot in use; slots 1 up still wait for jobs
  std::promise<void> stop;
  std::future<void> stopped = stop.get_future();
  std::thread stopper([&stop] {
    stopcoprocessors();
    stop.set_value();
  });
  if (stopped.wait_until(bound) != std::future_status::ready) {
    // The stopper cannot be joined, nor the workers given back: the process ends here.
    ADD_FAILURE() << "shut-down still waits for a worker of " << GetParam() << " slots";
    std::fflush(stdout);
    std::_Exit(1);
  }
  stopper.join();
  running = false;
  // A thread that has been joined may still be listed for a moment as the system reaps it.
  auto listed = [&] {
    std::set<std::string> now = tasks();
    return std::count_if(workers.begin(), workers.end(), [&](const std::string& id) { return now.count(id) > 0; });
  };
  while (listed() > 0 && clock::now() <= bound) std::this_thread::yield();
  EXPECT_EQ(listed(), 0) << "threads still running after shut-down";
  EXPECT_EQ(interp.processors, 1u);
  EXPECT_EQ(interp.coprocess, nullptr);
}

// A serial fill and a fill cut into the job's slices give the same elements.
void intervalcase(uint32_t n, int32_t kind, int32_t rank, const intervalslot* block) {
  std::vector<dataelement> serial(n), parallel(n);
  double flops = fillinterval(block, kind, CARTESIAN, rank, serial.data(), 0, n - 1);
  point result{};
  result.rank = rank;
  result.elements = n;
  wait_for_coprocessors();
  static point interval{};
  interval.rank = OPERATOR;
  interval.opcode = op::INTERVAL;
  to_coprocessors.argument = &result;
  to_coprocessors.count = n;
  to_coprocessors.output = parallel.data();
  auto* copy = static_cast<intervalslot*>(newblock(32 * sizeof(intervalslot)));
  std::copy(block, block + 32, copy);
  to_coprocessors.interval = {copy, kind, CARTESIAN, rank};
  post_to_coprocessors(&interval);
  double mine = fillinterval(copy, kind, CARTESIAN, rank, parallel.data(), 0, UPPER(n, interp.processors, 0));
  wait_for_coprocessors();
  double workers = 0;
  for (uint32_t i = 1; i < interp.processors; ++i) workers += interp.from_coprocessor[i].sliceflops;
  EXPECT_EQ(mine + workers, flops);
  for (uint32_t j = 0; j < n; ++j) {
    const dataelement &a = serial[j], &b = parallel[j];
    ASSERT_EQ(a.kind, kind);
    ASSERT_EQ(b.kind, kind) << j;
    ASSERT_EQ(b.form, CARTESIAN);
    if (kind == INTEGER) ASSERT_EQ(a.integer, b.integer) << j;
    else if (kind == REAL) ASSERT_EQ(a.real, b.real) << j;
    else if (kind == COMPLEX) ASSERT_TRUE(a.complex[0] == b.complex[0] && a.complex[1] == b.complex[1]) << j;
    else if (kind == QUATERNION) for (int c = 0; c < 4; ++c) ASSERT_EQ(a.quaternion[c], b.quaternion[c]) << j;
    else for (int c = 0; c < 8; ++c) ASSERT_EQ(a.octonion[c], b.octonion[c]) << j;
  }
  if (kind == OCTONION) {
    dereferencedataelems(serial.data(), n);
    dereferencedataelems(parallel.data(), n);
  }
}

TEST_P(Workers, IntervalSlicesEqualTheSerialFill) {
  intervalslot b[32]{};
  b[2].integer = -7;
  b[12].integer = 3;
  intervalcase(1001, INTEGER, 1, b);
  b[2].real = 0.25;
  b[12].real = 0.5;  // exact steps: accumulated and direct values agree
  intervalcase(1001, REAL, 1, b);
  // A 7 by 11 by 13 quaternion lattice of rank 3: its fourth component is 0 throughout.
  for (int c = 0; c < 4; ++c) b[1 + c].real = c + 1, b[11 + c].real = 1 << c;
  b[16].real = 7;
  b[17].real = 11;
  intervalcase(7 * 11 * 13, QUATERNION, 3, b);
  intervalslot z[32]{};
  z[2].real = -3, z[3].real = 4, z[12].real = 1, z[13].real = -1, z[17].real = 9;
  intervalcase(9 * 40, COMPLEX, 2, z);
  intervalslot o[32]{};
  for (int c = 0; c < 8; ++c) o[c].real = c, o[16 + c].real = 2;
  for (int a = 0; a < 5; ++a) o[24 + a].real = 3;
  intervalcase(3 * 3 * 3 * 3 * 3 * 5, OCTONION, 6, o);
}

TEST(Interval, LatticeCoordinatesAndWrongRanks) {
  intervalslot b[32]{};
  b[1].real = 10, b[2].real = 20, b[3].real = 30;
  b[11].real = 1, b[12].real = 2, b[13].real = 4;
  b[16].real = 2, b[17].real = 3;
  std::vector<dataelement> out(12);
  EXPECT_EQ(fillinterval(b, QUATERNION, POLAR, 3, out.data(), 0, 11), 36);
  // Element j sits at (j mod 2, (j div 2) mod 3, j div 6).
  for (int j = 0; j < 12; ++j) {
    EXPECT_EQ(out[j].quaternion[0], 10 + (j % 2));
    EXPECT_EQ(out[j].quaternion[1], 20 + 2 * ((j / 2) % 3));
    EXPECT_EQ(out[j].quaternion[2], 30 + 4 * (j / 6));
    EXPECT_EQ(out[j].quaternion[3], 0);
    EXPECT_EQ(out[j].form, POLAR);
  }
  std::vector<dataelement> none(4);
  EXPECT_EQ(fillinterval(b, QUATERNION, 0, 5, none.data(), 0, 3), 0);
  EXPECT_EQ(fillinterval(b, OCTONION, 0, 4, none.data(), 0, 3), 0);
  EXPECT_EQ(fillinterval(b, ASCII, 0, 1, none.data(), 0, 3), 0);
  EXPECT_EQ(none[0].kind, 0);
}

INSTANTIATE_TEST_SUITE_P(Slots, Workers, ::testing::Values(2u, 3u, 5u, 9u));

// Slots made but no worker started, so that none takes a slice: the join runs each worker slice
// itself, as that slice's, on a job of the test kernel over the integers 0 to n - 1.
class JoinAlone : public ::testing::Test {
 protected:
  static constexpr uint32_t slots = 4;
  const workerkernel saved = kernelof(op::SIGNUM);
  const int64_t savedmin = interp.MIN_PARALLEL;
  point instruction{}, in{}, out{};

  void SetUp() override {
    registerkernel(op::SIGNUM, negate);
    makecoprocessors(slots);
    interp.MIN_PARALLEL = 4;
    instruction.rank = OPERATOR;
    instruction.flags = ISOPERATOR;
    instruction.opcode = op::SIGNUM;
  }
  void TearDown() override {
    release(in.data_pointer);
    release(out.data_pointer);
    stopcoprocessors();
    releasecoprocessors();
    interp.MIN_PARALLEL = savedmin;
    registerkernel(op::SIGNUM, saved);
  }

  void operands(uint32_t n) {
    in = vectorof(n);
    out = vectorof(n);
    for (uint32_t j = 0; j < n; ++j) in.data_pointer[j].integer = j;
  }
  void run() {
    to_coprocessors.argument = &out;
    to_coprocessors.count = in.elements;
    to_coprocessors.input = in.data_pointer;
    to_coprocessors.output = out.data_pointer;
    post_to_coprocessors(&instruction);
    point* argument = &out;
    negate(&argument, &instruction, nullptr, 0, nullptr);
    wait_for_coprocessors();
  }
  // The error code the job raises; 0 when none.
  int32_t failing() {
    try {
      run();
    } catch (const pelmar_error& e) {
      return e.code;
    }
    return 0;
  }
};

// The job makes what its workers would have made, counts as they would have counted, and fails
// at the lowest failing slice.
TEST_F(JoinAlone, TheJoinRunsTheSlicesNoWorkerHasTaken) {
  const uint32_t n = 1000;
  operands(n);
  run();
  const int64_t main = UPPER(n, slots, 0) + 1;
  for (uint32_t j = 0; j < n; ++j) {
    if (j < main) EXPECT_EQ(out.data_pointer[j].integer, -static_cast<int64_t>(j));
    else EXPECT_EQ(out.data_pointer[j].real, -static_cast<double>(j)) << j;
  }
  EXPECT_EQ(out.flags & (HASREAL | COMPLEXED), HASREAL | COMPLEXED);
  for (uint32_t i = 1; i < slots; ++i) {
    slice s = jobslice(i);
    EXPECT_EQ(interp.from_coprocessor[i].flops, s.last - s.first + 1) << i;
  }
  // Slices 2 and 3 fail: slice 2's code is raised.
  in.data_pointer[LOWER(n, slots, 3)].integer = -1000 - 43;
  in.data_pointer[LOWER(n, slots, 2)].integer = -1000 - 42;
  EXPECT_EQ(failing(), 42);
}

// A slot's share of a job long enough is cut into parts, slices of their own: they partition
// the slot's share in element order, and whoever runs them, the job makes what the whole shares
// make, counts each part's operations into its slot's total, and fails at the lowest failing
// part.
TEST_F(JoinAlone, ThePartsOfASlotsShareMakeWhatTheShareMakes) {
  const uint32_t n = 1000000;
  operands(n);
  run();
  const uint32_t parts = to_coprocessors.parts;
  ASSERT_EQ(parts, MAXPARTS);  // a third of a million elements a slot, each a call of a rule
  EXPECT_EQ(to_coprocessors.slots, 1 + (slots - 1) * parts);
  for (uint32_t i = 1; i < slots; ++i) {
    int64_t next = LOWER(n, slots, i);
    for (uint32_t part = 0; part < parts; ++part) {
      const slice s = jobslice(firstpart(i, parts) + part);
      EXPECT_EQ(s.first, next) << i << " " << part;
      EXPECT_LE(s.first, s.last);
      next = s.last + 1;
    }
    EXPECT_EQ(next, UPPER(n, slots, i) + 1) << i;
    EXPECT_EQ(interp.from_coprocessor[i].flops, UPPER(n, slots, i) - LOWER(n, slots, i) + 1) << i;
  }
  for (uint32_t j = 0; j < n; j += 997) {
    if (j <= UPPER(n, slots, 0)) EXPECT_EQ(out.data_pointer[j].integer, -static_cast<int64_t>(j));
    else EXPECT_EQ(out.data_pointer[j].real, -static_cast<double>(j)) << j;
  }
  EXPECT_EQ(out.flags & (HASREAL | COMPLEXED), HASREAL | COMPLEXED);
  // Slot 1's parts 2 and 5 and slot 2's first fail: slot 1's part 2's code is raised.
  in.data_pointer[jobslice(firstpart(2, parts)).first].integer = -1000 - 44;
  in.data_pointer[jobslice(firstpart(1, parts) + 5).last].integer = -1000 - 43;
  in.data_pointer[jobslice(firstpart(1, parts) + 2).last].integer = -1000 - 42;
  EXPECT_EQ(failing(), 42);
}

}  // namespace
