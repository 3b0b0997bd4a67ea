// Every storage request of a sentence refused in turn, its translation included: the first, then
// the second, and so on until the sentence runs with none of its requests refused. Each refusal
// is reported once as 27 and loses nothing: what the translator or the instruction had made
// before it is let go (the sanitizer build sees any block left behind), and the stack holds no
// more than the operands the sentence had pushed before the instruction that failed.
#include <gtest/gtest.h>

#include <string>

#include "sentences.h"

namespace {

class Refusals : public SentenceRuns {
 protected:
  // Runs one sentence with the main thread's `request`-th request refused, from before its
  // translation (none when 0); what it wrote to standard output and error.
  std::string refused(const std::string& text, int64_t request = 0) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string one = text;  // copied before the refusal is armed: the copy is a request
    if (request) failstorage(storagethreads::main, request);
    sentence(std::move(one));
    stopfailingstorage();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
  }
};

struct refusalcase {
  const char* setup;     // run with storage to spare
  const char* sentence;  // each of whose requests is refused in turn
  int64_t pushed;        // the most it may leave on the stack when it fails
  const char* check;     // when it failed with that many, shows the top: as it was before the
  const char* top;       // instruction, or the instruction's result where what failed came
  const char* done;      // after it (the display of the result)
};

const refusalcase cases[] = {
    // A name new to the table, and SHAPE of an address.
    {"CLEAR.", "@abc SHAPE.", 1, "DUP SHAPE.", "\n\nabc", "\n\n 3"},
    // A shape list and its vector, and SHAPE of a value.
    {"CLEAR.", "(1 2 3 4 5 6)[2 3] SHAPE.", 1, "RAVEL.", "\n\n 1 2 3 4 5 6", "\n\n 2 3"},
    {"CLEAR.", "'text' T.", 2, nullptr, nullptr, nullptr},  // a named constant
    {"CLEAR.", "MONADIC DUPLICATE DISCARD ; @f SET.", 2, nullptr, nullptr, nullptr},  // a body
    {"CLEAR.", "(1 (2 3) 'ab') @v SET.", 2, nullptr, nullptr, nullptr},  // nested levels
    // The tables local names made, the sentence's and a definition's within it, before a shape
    // list (the names have no meaning when the sentence runs).
    {"CLEAR.", ".L (1 2 3 4 5 6)[2 3] SHAPE.", 0, nullptr, nullptr, nullptr},
    {"CLEAR.", ".u MONADIC .L (1 2 3 4 5 6)[2 3] ; DISCARD.", 0, nullptr, nullptr, nullptr},
    {"(1 2 3) @v SET.", "v v SHAPE.", 2, "SUM.", "\n\n 6", "\n\n 3"},  // a named value
    // A box for each value collected that is not a scalar, and ENCLOSE's box.
    {"(1 2) @v SET.", "MARK 1 v (3 4) COLLECT.", 4, "v RAVEL.", "\n\n 1 2", "\n\n 1 2"},
    {"CLEAR.", "MARK MARK 1 2 COLLECT MARK 3 4 COLLECT COLLECT.", 5, nullptr, nullptr, nullptr},
    {"(1 2) @v SET.", "v ENCLOSE.", 1, "RAVEL.", "\n\n 1 2", "\n\n  ( 1 2 ) "},
    // A reduction's result and its shape.
    {"CLEAR.", "(1 2 3 4 5 6)[2 3] SUM.", 1, "RAVEL.", "\n\n 1 2 3 4 5 6", "\n\n 3 7 11"},
    // The conversions: a box made for each cell, or a nested level converted, after the first.
    {"CLEAR.", "(1 2 3) DECAPSULATE.", 1, "DUP.", "\n\n 1 2 3", "\n\n  ( 1 )   ( 2 )   ( 3 ) "},
    {"CLEAR.", "(1i2j3k4l5 2i3) DECAPSULATE.", 1, "DUP.", "\n\n 1i2j3k4l5 2i3",
     "\n\n  ( 1 2 3 4 5 )   ( 2 3 ) "},
    {"(1i2j3k4l5 2i3) @v SET.", "v DECAPSULATE.", 1, "v.", "\n\n 1i2j3k4l5 2i3",
     "\n\n 1i2j3k4l5 2i3"},
    {"CLEAR.", "(65 (66 67)) ENASCII.", 1, "DUP.", "\n\n 65  ( 66 67 ) ", "\n\n A 'BC'"},
    {"CLEAR.", "('a' 'bc') DEASCII.", 1, "DUP.", "\n\n a 'bc'", "\n\n 97  ( 98 99 ) "},
    {"CLEAR.", "((1 2) (3 4 5)) ENCAPSULATE.", 1, "DUP.", "\n\n  ( 1 2 )   ( 3 4 5 ) ",
     "\n\n 1i2 3i4j5"},
    // Results of a size whose blocks are kept once let go, with one kept when the sentence
    // starts: a refused request gives it back, and a result made of it is let go again.
    {"3000 INTERVAL @v SET. v 1 ADD DISCARD.", "v v 1 ADD MULTIPLY.", 3, nullptr, nullptr,
     nullptr},
};

TEST_P(Refusals, EveryRequestOfASentenceRefusedInTurnLosesNothing) {
  for (const refusalcase& c : cases) {
    SCOPED_TRACE(c.sentence);
    int64_t request = 1;
    for (; request < 200; ++request) {
      SCOPED_TRACE(request);
      refused(c.setup);
      point* before = interp.sp;
      std::string out = refused(c.sentence, request);
      if (out.find("27 - ") == std::string::npos) break;  // no request of it was refused
      EXPECT_EQ(out.find("27 - "), out.rfind("27 - ")) << out;
      EXPECT_GE(interp.sp, before);
      EXPECT_LE(interp.sp - before, c.pushed);
      if (c.check && interp.sp - before == c.pushed) {
        std::string top = refused(c.check);
        EXPECT_TRUE(top == c.top || top == c.done) << top;
      }
      refused("CLEAR.");
    }
    EXPECT_GT(request, 1);
    EXPECT_LT(request, 200);
    refused("CLEAR.");
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, Refusals, ::testing::Values(1u));

}  // namespace
