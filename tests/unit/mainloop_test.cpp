// The main loop at the end of its input: a pass that meets the end ends the interpreter, also
// when storage is refused for the point that ends the input and nothing of the sentence runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mainloop.h"
#include "sentences.h"

namespace {

class MainLoop : public SentenceRuns {
 protected:
  void TearDown() override {
    interp.endprocess = 0;
    SentenceRuns::TearDown();
  }
  // Runs passes over `text`, at most `most` of them or until one ends the interpreter, with the
  // main thread's request `request` refused in each, as storage stays short under a limit.
  // What they wrote to standard error.
  std::string passes(const std::string& text, int64_t request, int most) {
    FILE* in = text.empty() ? std::fopen("/dev/null", "r")
                            : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(in, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int done = 0; done < most && !interp.endprocess; ++done) {
      failstorage(storagethreads::main, request);
      mainpass(in, true);
      stopfailingstorage();
    }
    std::fclose(in);
    testing::internal::GetCapturedStdout();
    return testing::internal::GetCapturedStderr();
  }
};

constexpr const char* REFUSED = "27 - out of main storage.";

// The input's last sentence ends without a full stop, so that the point ending the input is part
// of its translation. Each request is refused in turn, in every pass: a translation abandoned
// part-way leaves the rest of the input to the next pass, and a sentence that fails as it runs
// leaves one more; the pass that meets the end of the input ends the interpreter, whether the
// sentence ran with ENDPROCESS after it or was abandoned there, the point ending it refused.
TEST_P(MainLoop, EndsAtTheEndOfTheInputWhateverStorageIsLeft) {
  bool abandoned = false;
  for (int64_t request = 1; request <= 8; ++request) {
    SCOPED_TRACE("request " + std::to_string(request));
    std::string errors = passes("3 INTERVAL 1o8 ADD COUNTSTACK", request, 8);
    abandoned |= errors.find(REFUSED) != std::string::npos;
    EXPECT_EQ(interp.endprocess, 1) << errors;
    interp.endprocess = 0;
    sentence("CLEAR.");
  }
  EXPECT_TRUE(abandoned);
  // Nothing left but the end of the input, and no storage for the point that ends it.
  std::string errors = passes("", 1, 1);
  EXPECT_NE(errors.find(REFUSED), std::string::npos) << errors;
  EXPECT_EQ(interp.endprocess, 1);
}

// Before the end, a sentence abandoned for want of storage leaves the loop going on, and the
// next sentence is read and run.
TEST_P(MainLoop, GoesOnAfterASentenceAbandonedBeforeTheEnd) {
  std::string errors = passes("3 INTERVAL 1o8 ADD. 4 COUNTSTACK.", 1, 1);
  EXPECT_NE(errors.find(REFUSED), std::string::npos) << errors;
  EXPECT_EQ(interp.endprocess, 0);
  errors = passes("3 INTERVAL 1o8 ADD. 4 COUNTSTACK.", 0, 1);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(interp.endprocess, 0);
}

// On one slot alone: a pass that runs the ENDPROCESS point ending the input stops the workers, as
// the interpreter does on its way out, and the passes after it would wait for workers gone.
INSTANTIATE_TEST_SUITE_P(Serial, MainLoop, ::testing::Values(1u));

}  // namespace
