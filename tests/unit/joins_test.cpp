// Whatever keeps, moves or frees a value a job may still be computing waits for the job first.
// The kernels of the jobs these sentences post are held: a worker runs its slice only once the
// main thread sleeps, and the main thread sleeps only in a join, as it runs a worker's slice only
// there. So a keeper that copies or stores a result before joining does so before any worker's
// slice is written or its kinds merged, every time, and the value it kept differs from the
// serial one; one that frees a block first has the worker write into freed storage, which the
// sanitizer build reports.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sentences.h"

namespace {

std::atomic<pid_t> mainthread;
std::atomic<bool> readcode;  // a held kernel was handed an instruction other than its job's copy
std::atomic<int> heldslices;
workerkernel heldkernels[INSTRUCTIONCOUNT];

// Whether the thread sleeps: the state letter after the command's closing parenthesis in its
// stat line. Read without storage requests, which a worker's slice may not make here.
bool sleeping(pid_t thread) {
  char path[64], line[512];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(thread));
  int fd = open(path, O_RDONLY);
  if (fd < 0) return true;  // nothing to wait for
  ssize_t n = read(fd, line, sizeof line - 1);
  close(fd);
  if (n <= 0) return true;
  line[n] = 0;
  const char* end = std::strrchr(line, ')');
  return !end || end[1] != ' ' || end[2] == 'S';
}

template <uint16_t OPCODE>
void held(point** argument, point* instruction, point* quads, uint32_t slot, int64_t* state) {
  // The main thread runs a worker's slice in the join alone, where no keeper acts before it.
  const auto self = static_cast<pid_t>(syscall(SYS_gettid));
  while (self != mainthread.load() && !sleeping(mainthread.load())) std::this_thread::yield();
  if (instruction != &to_coprocessors.instruction) readcode = true;
  ++heldslices;
  heldkernels[OPCODE](argument, instruction, quads, slot, state);
}

template <uint16_t OPCODE>
void hold() {
  heldkernels[OPCODE] = kernelof(OPCODE);
  registerkernel(OPCODE, held<OPCODE>);
}

class Keepers : public SentenceRuns {
 protected:
  void SetUp() override {
    SentenceRuns::SetUp();
    mainthread = static_cast<pid_t>(syscall(SYS_gettid));
    readcode = false;
    heldslices = 0;
    hold<op::ADD>();
    hold<op::MULTIPLY>();
    hold<op::SQRT>();
    hold<op::POWER>();
    run("2999 INTERVAL 9223372036854775807 CATENATE @v SET.");
    run("2999 INTERVAL -4 CATENATE @u SET.");
    run("MONADIC DISCARD v 1 ADD ; @g SET MONADIC DISCARD u SQRT ; @h SET.");
  }
  void TearDown() override {
    for (uint16_t o : {op::ADD, op::MULTIPLY, op::SQRT, op::POWER})
      registerkernel(o, heldkernels[o]);
    SentenceRuns::TearDown();
  }
  // What a sentence writes to standard output and error.
  std::string run(const std::string& text) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    sentence(text);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
  }
  // What a sentence shows, with the stack cleared after it. Given `after`, the sentence runs
  // with A_Problem set, as a 27 met with an empty stack leaves it, so that an error lists the
  // top of the stack; then `after` reads what it left.
  std::string shown(const std::string& text, const char* after) {
    if (after) interp.A_Problem = 1;
    std::string out = run(text);
    if (after) out += run(after);
    run("CLEAR.");
    return out;
  }
  // The sentences run serially, then on the parameter's slots with the workers' slices held
  // and jobs posted from two elements on: each shows what it showed serially, and no kernel
  // reads the code its job came from. KEY in a sentence is a number of each run's own, so that
  // RESULT remembers afresh.
  void expectserial(const std::vector<std::string>& sentences, const char* after = nullptr) {
    std::vector<std::string> serial;
    run("1 PARALLEL.");
    for (const std::string& s : sentences) serial.push_back(shown(keyed(s, "1"), after));
    run(std::to_string(GetParam()) + " PARALLEL.");
    run("1 SERIAL.");
    for (size_t i = 0; i < sentences.size(); ++i) {
      int before = heldslices;
      EXPECT_EQ(shown(keyed(sentences[i], "2"), after), serial[i]) << sentences[i];
      EXPECT_GT(heldslices, before) << sentences[i];  // a job was posted and held
    }
    EXPECT_FALSE(readcode);
  }
  static std::string keyed(const std::string& s, const char* key) {
    std::string out;
    size_t from = 0;
    for (size_t at; (at = s.find("KEY", from)) != std::string::npos; from = at + 3)
      out.append(s, from, at - from).append(key);
    return out.append(s, from);
  }
};

// A later slice's kinds differ from slice 0's: an integer past 2^63 becomes a real, the root of
// a negative number a complex one. Each row keeps the result through one keeper, then reads
// what its flags say of it.
TEST_P(Keepers, WaitForTheJobTheyKeep) {
  expectserial({
      // EACH's first and last cell, and a one-element EACH
      "(1 2) MONADIC DISCARD v 1 ADD ; EACH FIRST DISCLOSE 1 ADD REVERSE FIRST.",
      "(1 2) MONADIC DISCARD v 1 ADD ; EACH REVERSE FIRST DISCLOSE SUM.",
      "(1 2) MONADIC DISCARD u SQRT ; EACH REVERSE FIRST DISCLOSE 1 ADD REVERSE FIRST.",
      "1 RAVEL MONADIC DISCARD u SQRT ; EACH FIRST DISCLOSE 1 ADD REVERSE FIRST.",
      // RESULT computes, then answers from memory; REEVALUATE computes again
      "KEY @g GET RESULT 1 ADD REVERSE FIRST.",
      "KEY @g GET RESULT 1 ADD SUM.",
      "KEY @g GET REEVALUATE 1 ADD REVERSE FIRST.",
      "KEY @h GET RESULT DISCARD KEY @h GET RESULT 1 ADD REVERSE FIRST.",
      // a nested sentence, whose code goes before the next runs
      "'v 1 ADD. 1 ADD REVERSE FIRST.' EXECUTE.",
      "'u SQRT' EXECUTE 1 ADD REVERSE FIRST.",
      // LOOP and REPEAT: a value kept through the turns, and a turn's surplus dropped (978, 980)
      "v 2 DYADIC DISCARD 1 ADD ; LOOP 1 ADD REVERSE FIRST.",
      "0 1 DYADIC DISCARD DISCARD 0 v 1.5 MULTIPLY ; LOOP.",
      "0 1 MONADIC v 1.5 MULTIPLY ; REPEAT.",
  });
}

// An error's listing of the top reads the result the job is still making: it waits for the job,
// and the value stands as the job made it afterwards. A name without a meaning is refused
// before anything of its instruction joins.
TEST_P(Keepers, AnErrorListsTheTopOnceTheJobIsDone) {
  expectserial({"v 1.5 POWER nosuch.", "u 0.5 POWER nosuch."}, "REVERSE FIRST.");
}

INSTANTIATE_TEST_SUITE_P(Slots, Keepers, ::testing::Values(2u, 4u, 8u));

}  // namespace
