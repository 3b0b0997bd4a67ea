// Whole sentences run in the interpreter's environment, as the main loop runs them, on the
// parameter's slots (workers started when more than one).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/instructions.h"
#include "core/printer.h"
#include "core/selfheld.h"
#include "core/storage.h"
#include "environment.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"
#include "translator/tokens.h"

class SentenceRuns : public ::testing::TestWithParam<uint32_t> {
 protected:
  std::vector<point> code = std::vector<point>(CODEPOINTS);
  int64_t savedmin = interp.MIN_PARALLEL;

  void SetUp() override {
    ASSERT_TRUE(environment());
    installfolders();
    interp.A_Problem = 0;
    if (GetParam() > 1) {
      makecoprocessors(GetParam());
      ASSERT_EQ(startcoprocessors(interp.quads), GetParam());
      interp.MIN_PARALLEL = 1001 * GetParam();
    }
  }
  void TearDown() override {
    stopfailingstorage();
    if (interp.processors > 1) {
      stopcoprocessors();
      releasecoprocessors();
    }
    interp.MIN_PARALLEL = savedmin;
    releaseenvironment();
  }
  // Translates and runs one sentence (ending in its full stop: the end of the text would end the
  // process); `arm` is called after its translation, before it runs. A refusal armed and an
  // interrupt budget set for it end with the run.
  void sentence(std::string one, const std::function<void()>& arm = {}) {
    char* rest = one.data();
    if (!fill(code.data(), interp.variables, interp.quads, nullptr, &rest, 0)) return;
    if (arm) arm();
    interp.sp = machine(code.data(), interp.variables, interp.stack + 1, interp.stack + 1, interp.sp, interp.quads);
    stopfailingstorage();
    budgetsteps(0);
    cleanup(code.data());
    collectselfheld();
  }
  // Runs one sentence as `sentence` does; what it wrote to standard output, then to standard error.
  std::string shown(std::string one, const std::function<void()>& arm = {}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    sentence(std::move(one), arm);
    std::fflush(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
  }
  // The sentence stopped by `stop(n)`, armed after its translation, for n from 1 on until it
  // runs to its end without `marker` in what it writes: each stop writes the marker once and
  // leaves the stack no lower, `after` checks what else the stop must leave, and, the stack
  // cleared, the sentence run whole shows what `first` shows, its run before any stop.
  void stoppedeverywhere(const std::string& one, const std::string& first,
                         const std::function<void(int64_t)>& stop, const char* marker,
                         const std::function<void()>& after = {}) {
    int64_t n = 1;
    for (; n < 1000; ++n) {
      SCOPED_TRACE(n);
      point* before = interp.sp;
      std::string stopped = shown(one, [&] { stop(n); });
      if (stopped.find(marker) == std::string::npos) break;
      EXPECT_EQ(stopped.find(marker), stopped.rfind(marker)) << stopped;
      EXPECT_GE(interp.sp, before);
      if (after) after();
      shown("CLEAR.");
      EXPECT_EQ(shown(one), first);
      shown("CLEAR.");
    }
    EXPECT_GT(n, 1);  // at least one stop
    EXPECT_LT(n, 1000);
  }
};

// What a sentence leaves: every value on the stack as printed, the top's flags, the depth, what
// it wrote (its errors' reports and listings), the steps it counted, and its operations and
// floating-point operations.
struct outcome {
  std::string stack, written;
  uint32_t topflags = 0;
  uint64_t topcell = 0;  // the top scalar's element: its kind, form and attributes
  int64_t depth = 0, operators = 0, operations = 0, flopos = 0, flops = 0;
};

inline std::string printed(point* first, point* last) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (last >= first) dumpstack(f, first, last);
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

// The oracle of the machine's fused steps (a constant and its instruction, an address and its
// store, a label and its JUMP): a budget of instructions makes the machine look at every
// point, which then runs alone, and a sentence run so must leave what it leaves as the machine
// takes it.
class StepOracle : public SentenceRuns {
 protected:
  outcome run(const std::string& sentence, bool alone) {
    int64_t ran = interp.sentencesteps;
    int64_t done = interp.sentenceelements, flopsbefore = interp.from_coprocessor[0].flops;
    point* before = interp.sp;
    outcome o;
    o.written = shown(sentence, [&] {
      if (alone) budgetsteps(int64_t{1} << 40);
    });
    o.stack = printed(before + 1, interp.sp);
    o.topflags = interp.sp > before ? interp.sp->flags : 0;
    if (interp.sp > before && interp.sp->rank == 0 && interp.sp->data_pointer) {
      const dataelement& e = cellat(interp.sp, 0);
      o.topcell = uint64_t(uint32_t(e.kind)) << 32 | uint32_t(e.form) << 16 | e.attributes;
    }
    o.depth = interp.sp - before;
    o.operators = interp.sentencesteps - ran;
    o.operations = interp.sentenceelements - done;
    o.flopos = interp.lastflops;
    o.flops = interp.from_coprocessor[0].flops - flopsbefore;
    while (interp.sp > before) dropvalue(interp.sp--);
    return o;
  }
  // The sentence run with its fused steps taken and with every point alone leaves the same.
  void expectsame(const std::string& s) {
    outcome fused = run(s, false);
    outcome alone = run(s, true);
    SCOPED_TRACE(s);
    EXPECT_EQ(fused.stack, alone.stack);
    EXPECT_EQ(fused.written, alone.written);
    EXPECT_EQ(fused.topflags, alone.topflags);
    EXPECT_EQ(fused.topcell, alone.topcell);
    EXPECT_EQ(fused.depth, alone.depth);
    EXPECT_EQ(fused.operators, alone.operators);
    EXPECT_EQ(fused.operations, alone.operations);
    EXPECT_EQ(fused.flopos, alone.flopos);
    EXPECT_EQ(fused.flops, alone.flops);
  }
};
