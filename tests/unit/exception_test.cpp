#include "core/exception.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "core/instructions.h"
#include "core/refderef.h"
#include "core/sanitizers.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const std::string farewell = "--- Good bye. (999) ---";

class Exception : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    interp.stepping = 0;
    interp.A_Problem = 0;
    interp.PrintOut = 0;
    interp.endprocess = 0;
    interp.violations = 0;
    interrupted = 0;
    translating = 0;
    fault_jump = nullptr;
  }
};

TEST_F(Exception, MessageTexts) {
  const struct {
    int code;
    std::string text;
  } cases[] = {
      {0, "--- Hello. (0) ---"},
      {1, "1 - non empty variables of dissimilar type are invalid to dyadic."},
      {27, "27 - out of main storage."},
      {44, "44 - null argument to quadout or execdyam."},
      {46, "46 - error."},
      {152, "152 - local variable number greater then the number of local variables declared for "
            "this function."},
      {204, " PARALLEL will cap the number of processors/threads to this amount"},
      {205, "204 - the regular expression can only be defined by character data."},
      {206, "205 - the regular expression must be a vector or scalar."},
      {207, "207 - ATOMs can not contain structured data."},
      {208, "207 - numeric ATOMs can have up to 8 elements."},
      {700, "700 - Warning: INPUT returned more than 1 result on stack.\n      Discarding all but "
            "the last (topmost) element."},
      {997, "997 - clearing state indicator to last suspended function."},
      {1102, "1102 - Reshape can not make spaces in the form of characters!"},
      // Codes without a text of their own, and codes outside the table.
      {45, farewell},
      {160, farewell},
      {209, farewell},
      {999, farewell},
      {1000, farewell},
      {1103, farewell},
      {-5, farewell},
      {-1011, farewell},
  };
  for (const auto& c : cases) EXPECT_EQ(errors(c.code), c.text) << "code " << c.code;
}

TEST_F(Exception, ReportsOnStandardError) {
  const struct {
    int code;
    std::string output;
    uint8_t stepping;
  } cases[] = {
      {0, "\n--- Hello. (0) ---", 0},           // the greeting: no line end after it
      {-58, "\n58 - syntax error.", 0},         // a warning shows its code's message
      {58, "\n58 - syntax error.\n\n", 1},      // an error without instruction lists nothing
      {1103, "\n" + farewell + "\n\n", 1},
      {1001, "\n1001 - Warning: ENASCII can turn only INTEGERs into CHARACTERs. The data will not "
             "be converted.\n\n", 1},
  };
  for (const auto& c : cases) {
    interp.stepping = 0;
    CaptureStderr();
    exception(c.code, nullptr, nullptr);
    EXPECT_EQ(GetCapturedStderr(), c.output) << "code " << c.code;
    EXPECT_EQ(interp.stepping, c.stepping) << "code " << c.code;
    EXPECT_EQ(interp.A_Problem, 0);
  }
}

TEST_F(Exception, OutOfStorageListsNothing) {
  point instruction{};
  point value{};
  point* top = &value;
  CaptureStderr();
  exception(27, &top, &instruction);
  EXPECT_EQ(GetCapturedStderr(), "\n27 - out of main storage.\n");
  EXPECT_EQ(interp.A_Problem, 1);
  EXPECT_EQ(interp.stepping, 1);
}

// The listing itself is the printer's; here only what is listed, and in which order.
TEST_F(Exception, ListsTheStackTopOnlyAfterTrouble) {
  point instruction{};
  instruction.rank = OPERATOR;
  instruction.flags = ISOPERATOR;
  instruction.opcode = op::ADD;
  point value{};
  value.flags = ISSCALAR | ISONEELEMENT | HASINTEGER;
  value.elements = 1;
  value.data_pointer = newdata(1);
  value.data_pointer[0].kind = INTEGER;
  value.data_pointer[0].form = NUMBER;
  value.data_pointer[0].integer = 7;
  point* top = &value;
  const std::string head = "\n58 - syntax error.\n\nInstruction:\n";
  for (int32_t trouble : {0, 1}) {
    interp.A_Problem = trouble;
    CaptureStderr();
    exception(58, &top, &instruction);
    std::string output = GetCapturedStderr();
    EXPECT_EQ(output.substr(0, head.size()), head);
    size_t title = output.find("Top of stack:\n");
    EXPECT_EQ(title != std::string::npos, trouble == 1) << output;
  }
  release(value.data_pointer);
}

TEST_F(Exception, JumpThrowsTheCode) {
  CaptureStderr();
  try {
    exceptionjump(34);
    FAIL() << "exceptionjump returned";
  } catch (const pelmar_error& e) {
    EXPECT_EQ(e.code, 34);
  }
  EXPECT_EQ(GetCapturedStderr(), "\n34 - index out of range.\n\n");
}

TEST_F(Exception, EndOfRunSetsTheFlagSilently) {
  CaptureStderr();
  CaptureStdout();
  try {
    endjump();
    FAIL() << "the end returned";
  } catch (const pelmar_error& e) {
    EXPECT_EQ(e.code, 999);
  }
  std::fflush(stdout);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(interp.endprocess, 1);
  EXPECT_EQ(interp.stepping, 0);
}

TEST_F(Exception, InterruptIsOnlyNotedByTheHandler) {
  for (int signal : {SIGINT, SIGQUIT}) {
    interrupted = 0;
    CaptureStderr();
    signalexception(signal);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(interrupted, signal);
    EXPECT_EQ(interp.A_Problem, 0);
  }
}

// Runs f with a recovery point armed as the interpreter arms it, without saving the signal mask;
// returns the code a fault jumped back with. What the fault reported is let go.
template <class F>
int recovered(F f) {
  sigjmp_buf recovery;
  fault_jump = &recovery;
  CaptureStderr();
  volatile int code = sigsetjmp(recovery, 0);
  if (!code) f();
  GetCapturedStderr();
  return code;
}

// While a sentence is read the handler lets an interrupt go; a translation inside a run (INPUT,
// READ) gives the run its phase back when it ends.
TEST_F(Exception, InterruptWhileTranslatingIsIgnored) {
  for (int signal : {SIGINT, SIGQUIT}) {
    interrupted = 0;
    {
      translationphase reading;
      signalexception(signal);
      EXPECT_EQ(interrupted, 0);
      { translationphase inner; }
      signalexception(signal);
      EXPECT_EQ(interrupted, 0);
    }
    EXPECT_EQ(translating, 0);
    signalexception(signal);
    EXPECT_EQ(interrupted, signal);
  }
}

TEST_F(Exception, BusErrorWhileTranslatingTakesTheDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        translationphase reading;
        signalexception(SIGBUS);
      },
      testing::KilledBySignal(SIGBUS), "");
}

// The handlers go in once, restart the read an ignored interrupt arrives during, and a recovered
// fault leaves its signal unblocked though the recovery point did not save the mask: the same
// fault is caught again.
TEST_F(Exception, HandlersInstalledOnceRecoverFaultsAgainAndAgain) {
  const int signals[] = {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE};
  struct sigaction previous[5];
  for (int i = 0; i < 5; ++i) sigaction(signals[i], nullptr, &previous[i]);
  installhandlers();
  for (int s : signals) {
    struct sigaction now {};
    sigaction(s, nullptr, &now);
    EXPECT_EQ(now.sa_handler, signalexception) << "signal " << s;
    EXPECT_TRUE(now.sa_flags & SA_RESTART) << "signal " << s;
  }
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(recovered([] { raise(SIGFPE); }), -1000 - SIGFPE) << "round " << round;
    sigset_t blocked;
    pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGFPE)) << "round " << round;
  }
  for (int i = 0; i < 5; ++i) sigaction(signals[i], &previous[i], nullptr);
}

TEST_F(Exception, InterruptReport) {
  for (uint8_t printing : {0, 1}) {
    interp.A_Problem = 0;
    interp.PrintOut = printing;
    interrupted = SIGINT;
    CaptureStdout();
    try {
      interruptjump();
      FAIL() << "the interrupt report returned";
    } catch (const pelmar_error& e) {
      EXPECT_EQ(e.code, -1000 - SIGINT);
    }
    std::fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), std::string(printing ? "\n" : "") + "\n** User interrupt. **\n");
    EXPECT_EQ(interp.A_Problem, 1);
    EXPECT_EQ(interrupted, 0);
  }
}

// Delivers the fault as the handler would see it and returns the code it jumped back with.
int faultcode(int signal) {
  sigjmp_buf recovery;
  fault_jump = &recovery;
  if (int code = sigsetjmp(recovery, 1)) return code;
  signalexception(signal);
  return 0;
}

TEST_F(Exception, FaultsAbandonTheSentence) {
  const struct {
    int signal;
    std::string output;
  } cases[] = {
      {SIGFPE, "\nFloating point exception.\n"},
      {SIGSEGV, "\nSEGMENTATION VIOLATION\n"},
      {SIGBUS, "\nSEGMENTATION VIOLATION\n"},
      {SIGUSR1, "\nUNKNOWN SIGNAL CAUGHT\n"},
  };
  for (const auto& c : cases) {
    CaptureStderr();
    EXPECT_EQ(faultcode(c.signal), -1000 - c.signal);
    EXPECT_EQ(GetCapturedStderr(), c.output) << "signal " << c.signal;
  }
  EXPECT_EQ(interp.violations, 2);
}

TEST_F(Exception, RaisedSignalJumpsBack) {
  struct sigaction handler {}, previous{};
  handler.sa_handler = signalexception;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGFPE, &handler, &previous), 0);
  sigjmp_buf recovery;
  fault_jump = &recovery;
  CaptureStderr();
  int code = sigsetjmp(recovery, 1);
  if (!code) raise(SIGFPE);
  sigaction(SIGFPE, &previous, nullptr);
  EXPECT_EQ(code, -1000 - SIGFPE);
  EXPECT_EQ(GetCapturedStderr(), "\nFloating point exception.\n");
}

// A fault inside a reference count operation (a header that is not there) is recovered, and the
// counts go on changing afterwards: the operation holds nothing that the jump would leave held.
TEST_F(Exception, AFaultInACountOperationLeavesCountsWorking) {
#if defined(PELMAR_ADDRESSSANITIZER)
  GTEST_SKIP() << "the address sanitizer takes segmentation faults itself";
#endif
  struct sigaction handler {}, previous{};
  handler.sa_handler = signalexception;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &handler, &previous), 0);
  // Its header would lie in the lowest page, which is never mapped.
  void* missing = reinterpret_cast<char*>(0x1000) + sizeof(blockheader);
  void* block = newblock(8);
  for (int fault = 0; fault < 2; ++fault) {
    EXPECT_EQ(recovered([&] { takeblock(missing); }), -1000 - SIGSEGV);
    void* second = block;
    takeblock(second);
    EXPECT_EQ(blockcount(block), 2);
    release(second);
    EXPECT_EQ(blockcount(block), 1);
  }
  release(block);
  sigaction(SIGSEGV, &previous, nullptr);
}

TEST_F(Exception, ThirdSegmentationFaultStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        faultcode(SIGSEGV);
        faultcode(SIGBUS);
        faultcode(SIGSEGV);
      },
      testing::ExitedWithCode((-1000 - SIGSEGV) & 0xff),
      "SEGMENTATION VIOLATION\n\n--- SERIOUS INTERNAL ERROR ---\n--- PROCESSING STOPPED --- \n$");
}

TEST_F(Exception, FaultWithoutRecoveryPointStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(signalexception(SIGFPE), testing::ExitedWithCode((-1000 - SIGFPE) & 0xff),
              "PROCESSING STOPPED");
}

// Its cases run threads of their own: the suite takes the threads a case runs and is
// instantiated as Slots, as every suite whose cases run threads is (the ThreadSanitizer build's
// run takes them).
class ExceptionOnWorker : public Exception, public testing::WithParamInterface<uint32_t> {};

TEST_P(ExceptionOnWorker, WorkerReportsNothing) {
  CaptureStderr();
  int thrown = 0;
  std::thread worker([&] {
    thisthread.onworker = true;
    exception(58, nullptr, nullptr);
    try {
      exceptionjump(27);
    } catch (const pelmar_error& e) {
      thrown = e.code;
    }
  });
  worker.join();
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(thrown, 27);
  EXPECT_EQ(interp.stepping, 0);
  EXPECT_EQ(interp.A_Problem, 0);
}

INSTANTIATE_TEST_SUITE_P(Slots, ExceptionOnWorker, ::testing::Values(2u));

}  // namespace
