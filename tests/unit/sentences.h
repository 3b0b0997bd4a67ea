// Whole sentences run in the interpreter's environment, as the main loop runs them, on the
// parameter's slots (workers started when more than one).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/instructions.h"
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
  }
};
