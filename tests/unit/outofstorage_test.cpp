// Storage running out in the middle of an instruction, made to happen at a chosen request of the
// main thread or of every worker: whole sentences are run as the interpreter runs them, and the
// stack, the operands and the output afterwards must be as before the failing instruction.
// A second part runs nested steps over one inner block shared by every element on several
// workers, for the thread sanitizer to watch the holds and counts on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "sentences.h"

namespace {

// The start of a text, for a report: values here run to thousands of elements.
std::string head(const std::string& s) { return s.substr(0, 160) + (s.size() > 160 ? "..." : ""); }

class Sentences : public SentenceRuns {
 protected:
  // Runs the sentences of `text` (each ends with ". ", the last with "."), `arm` called after the
  // translation of each. What they wrote to standard output and error, in that order.
  std::string run(std::string text, void (*arm)() = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The scanner reads ahead in the text it is given, so each sentence is given alone.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find(". ", at);
      if (end == std::string::npos) end = text.size();
      sentence(text.substr(at, end - at + 1), arm);
    }
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return out + "|" + testing::internal::GetCapturedStderr();
  }
};

// The instruction that fails, its operands on the stack as `setup` leaves them (named there
// where the case says so), and `check`, which must show the same before the failure and after
// it: the stack's count, the top operand and the named one.
struct failure {
  const char* name;
  const char* setup;
  const char* instruction;
  const char* check;
  int64_t request;  // the main thread's request that is refused: serially, or on the workers'
                    // slots their first each, where `workers` is set
  bool workers;
};

constexpr const char* TOP = "COUNTSTACK. DISCARD DUP SUM. DISCARD.";
constexpr const char* NAMED = "COUNTSTACK. DISCARD DUP SUM. DISCARD x SUM. DISCARD.";

const failure failures[] = {
    // Every element of an octonion lattice gets a component block of its own.
    {"lattice", "(0i0j0k0l0m0n0o0 1i1j1k1l1m1n1o79).", "INTERVAL.", TOP, 40, true},
    {"NUMBER", "12000 INTERVAL 1o8 ADD @x SET. x.", "NUMBER.", NAMED, 3, true},
    {"POLAR", "12000 INTERVAL 1o8 ADD 1o1 MULTIPLY @x SET. x.", "POLAR.", NAMED, 3, true},
    {"CARTESIAN", "12000 INTERVAL 1o8 ADD POLAR @x SET. x.", "CARTESIAN.", NAMED, 3, true},
    {"RAD", "12000 INTERVAL 1o8 ADD @x SET. x.", "RAD.", NAMED, 3, true},
    {"DEG", "12000 INTERVAL 1o8 ADD @x SET. x.", "DEG.", NAMED, 3, true},
    {"monadic", "12000 INTERVAL 1o8 ADD @x SET. x.", "NEGATIVE.", NAMED, 3, true},
    {"dyadic", "12000 INTERVAL 1o8 ADD @x SET. x 2o1.", "MULTIPLY.", NAMED, 3, true},
    // Reals: the result's block is the one request, the main thread's; SIN is a hidden selector
    // and CIRCULAR, and the selector goes with the failing instruction.
    {"hidden operand", "12000 INTERVAL 0.5 ADD @x SET. 5 (1 2 3) x.", "SIN.", NAMED, 1, false},
    // The text is the second request, after the printer's: the operand stays until it is made.
    {"DISASSEMBLE", "'ab' 2 RESHAPE.", "DISASSEMBLE.", "COUNTSTACK. DISCARD DUP. DISCARD.", 2, false},
};

constexpr const char* OUTOFSTORAGE = "\nException processing:...|\n27 - out of main storage.\n";

TEST_P(Sentences, OutOfStorageLeavesTheStackAsBeforeTheInstruction) {
  for (const failure& f : failures) {
    SCOPED_TRACE(f.name);
    run(f.setup);
    point* before = interp.sp;
    std::string expected = run(f.check);
    ASSERT_EQ(interp.sp, before);
    static int64_t request;
    request = f.request;
    std::string failed;
    if (GetParam() > 1 && f.workers) {
      failed = run(f.instruction, [] { failstorage(storagethreads::workers, 1); });
    } else {
      failed = run(f.instruction, [] { failstorage(storagethreads::main, request); });
    }
    EXPECT_EQ(failed, OUTOFSTORAGE) << head(failed);
    EXPECT_EQ(interp.sp, before);
    std::string after = run(f.check);
    EXPECT_TRUE(after == expected) << head(after) << "\nwhere before\n" << head(expected);
    EXPECT_EQ(interp.A_Problem, 0);
    // Storage back: the instruction computes its result from the operands left.
    std::string again = run(f.instruction);
    EXPECT_EQ(again.find("27 - "), std::string::npos) << head(again);
    run("CLEAR.");
  }
}

// The primitives that copy cells, and a dyadic scalar one, over cells that hold blocks
// (octonions with their component blocks, boxes) and cells that hold none (quaternions, named
// constants, reals), each operand held by
// the stack alone or shared with a name. Every request of the main thread is refused in turn,
// from the first to the first the instruction no longer makes: each refusal must leave both
// operands as they were, and whatever the refusal left made must be given up (the sanitizers'
// leak check sees the rest).
struct operand {
  const char* name;
  const char* vector;  // a vector of four
};
const operand operands[] = {
    {"octonions", "4 INTERVAL 1o8 ADD"},
    {"quaternions", "4 INTERVAL 1i2j3k4 ADD"},
    {"boxes", "((1 2) (3 4 5) (6) 'ab')"},
    {"boxed octonions", "1o8 2o1 COLLECT 3o1 COLLECT 4o1 5o1 COLLECT (6) COLLECT"},
    {"named constants", "(#PI #E #SQRT2 #LN2)"},
    // Short blocks of plain cells, which the thread keeps by their size and grows into.
    {"reals", "(1.5 2.5 3.5 4.5)"},
};

// An instruction and what stands below it: `left` is the operand (the operand's vector, shaped
// when the case says so), `right` the second operand when there is one, `x` the named value.
struct copying {
  const char* name;
  const char* left;
  const char* right;  // none for a monadic instruction
  const char* instruction;
};
// @ stands for the operand's vector, @m for it shaped as a 2 by 2 matrix; x is the same value
// bound to a name.
const copying copyings[] = {
    {"REVERSE", "@", nullptr, "REVERSE"},
    {"MIRROR", "@", nullptr, "MIRROR"},
    {"TRANSPOSE", "@m", nullptr, "TRANSPOSE"},
    {"FIRST of a vector", "@", nullptr, "FIRST"},
    {"FIRST of a matrix", "@m", nullptr, "FIRST"},
    {"REST of a vector", "@", nullptr, "REST"},
    {"REST of a matrix", "@m", nullptr, "REST"},
    {"RAVEL", "@m", nullptr, "RAVEL"},
    {"ENLIST", "@m", nullptr, "ENLIST"},
    {"EACH", "@", "MONADIC ;", "EACH"},
    {"NUMBER", "@", nullptr, "NUMBER"},
    {"POLAR", "@", nullptr, "POLAR"},
    {"RAD", "@", nullptr, "RAD"},
    {"CATENATE", "@", "@", "CATENATE"},
    {"CATENATE a scalar", "@ FIRST", "@", "CATENATE"},
    {"CATENATE to a scalar", "@", "@ FIRST", "CATENATE"},
    {"COMPRESS", "@", "(1 0 1 1)", "COMPRESS"},
    {"COMPRESS a matrix", "@m", "(0 1)", "COMPRESSLASTAXIS"},
    {"REPLICATE", "@", "3", "REPLICATE"},
    {"RESHAPE longer", "@", "(9)", "RESHAPE"},
    {"RESHAPE shorter", "@", "(3)", "RESHAPE"},
    {"RESHAPE a scalar", "@ FIRST", "(2 3)", "RESHAPE"},
    {"ENASCII", "@", nullptr, "ENASCII"},
    {"DEASCII", "@", nullptr, "DEASCII"},
    {"ENCAPSULATE", "@", nullptr, "ENCAPSULATE"},
    {"DECAPSULATE", "@", nullptr, "DECAPSULATE"},
    {"DECAPSULATE a matrix", "@m", nullptr, "DECAPSULATE"},
    // The dyadic frame, which takes a short vector's call without its general set-up.
    {"EQUAL", "@", "@", "EQUAL"},
};

// Which operands are named: none, the left one, the right one or both (the same name twice).
enum class naming { none, left, right, both };

std::string spelt(const char* form, const char* vector) {
  std::string s = form;
  std::string v = vector;
  size_t at = s.find('@');
  if (at == std::string::npos) return s;
  bool matrix = s.compare(at, 2, "@m") == 0;
  s.replace(at, matrix ? 2 : 1, matrix ? v + " (2 2) RESHAPE" : v);
  return s;
}

TEST_P(Sentences, RefusedCopiesLeaveBothOperands) {
  for (const copying& c : copyings) {
    for (const operand& o : operands) {
      for (naming n : {naming::none, naming::left, naming::right, naming::both}) {
        // Only operands of values are named: not EACH's function.
        bool rightvalue = c.right && std::strchr(c.right, '@');
        if (!rightvalue && (n == naming::right || n == naming::both)) continue;
        std::string left = spelt(c.left, o.vector), right = c.right ? spelt(c.right, o.vector) : "";
        SCOPED_TRACE(std::string(c.name) + " of " + o.name + ", named " +
                     std::to_string(static_cast<int>(n)));
        // The named value is the left operand's, or the right's when only that one is named.
        std::string bound = n == naming::right ? right : left;
        std::string setup = n == naming::none ? "" : bound + " @x SET. ";
        setup += n == naming::left || n == naming::both ? "x " : left + " ";
        if (c.right) setup += n == naming::right || n == naming::both ? "x" : right;
        run(setup + ".");
        std::string named = n == naming::none ? "" : run("x.");
        if (n != naming::none) run("DISCARD.");
        point* before = interp.sp;
        const char* check = c.right ? "COUNTSTACK. DISCARD DUP. DISCARD EXCH DUP. DISCARD EXCH."
                                    : "COUNTSTACK. DISCARD DUP. DISCARD.";
        std::string expected = run(check);
        bool made = false;
        static int64_t request;
        for (request = 1; request <= 60 && !made; ++request) {
          SCOPED_TRACE("request " + std::to_string(request));
          std::string result = run(std::string(c.instruction) + ".", [] {
            failstorage(storagethreads::main, request);
          });
          // A nested level's warning (ENCAPSULATE of a mixed box) may come before the refusal.
          std::string_view report = OUTOFSTORAGE;
          bool refused = result.starts_with(report.substr(0, report.find('|') + 1)) &&
                         result.ends_with(report.substr(report.find('|') + 1));
          if (!refused) {
            // Made: no instruction failed; only the display of its result may have found no
            // storage after it.
            EXPECT_EQ(result.find("Exception processing"), std::string::npos) << head(result);
            made = true;
            break;
          }
          ASSERT_EQ(interp.sp, before);
          std::string after = run(check);
          ASSERT_TRUE(after == expected) << head(after) << "\nwhere before\n" << head(expected);
          EXPECT_EQ(interp.A_Problem, 0);
        }
        EXPECT_TRUE(made);
        // The value bound to the name is as it was after the instruction too.
        run("CLEAR.");
        if (n != naming::none) {
          EXPECT_EQ(run("x."), named);
        }
        run("CLEAR.");
      }
    }
  }
}

// Instructions that make a value of their own beside their operand (GET and DO of a key that
// names no value, the empty vector; the derived powers and logarithms, their base), refused at
// any request from the first to the first they no longer make: each leaves its operand. The
// thread's kept blocks are given back first, so that each one-element block is a request.
TEST_P(Sentences, RefusedOwnValuesLeaveTheOperand) {
  const struct {
    const char* operand;
    const char* instruction;
  } cases[] = {{"'nokey'.", "GET."}, {"'nokey'.", "DO."}, {"2.5.", "POW2."}, {"2.5.", "LD."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instruction);
    run(c.operand);
    point* before = interp.sp;
    const char* check = "COUNTSTACK. DISCARD DUP. DISCARD.";
    std::string expected = run(check);
    bool made = false;
    static int64_t request;
    for (request = 1; request <= 20 && !made; ++request) {
      SCOPED_TRACE("request " + std::to_string(request));
      std::string result =
          run(c.instruction, [] {
            if (threadgiveback) threadgiveback();
            failstorage(storagethreads::main, request);
          });
      std::string_view report = OUTOFSTORAGE;
      if (!result.starts_with(report.substr(0, report.find('|') + 1))) {
        made = true;
        break;
      }
      ASSERT_EQ(interp.sp, before);
      ASSERT_EQ(run(check), expected);
    }
    EXPECT_TRUE(made);
    run("CLEAR.");
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, Sentences, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, Sentences, ::testing::Values(2u, 3u, 5u, 8u));

// Nested steps on the workers over elements that all box one inner value: every step takes and
// gives up holds on its block while the other slices do the same, and reads its count.
class NestedStepsParallel : public Sentences {};

TEST_P(NestedStepsParallel, ShareOneInnerBlock) {
  std::string elements;
  for (int i = 0; i < 64; ++i) elements += " a";
  run("(1 2) @a SET. CLEAR" + elements + " COLLECT @v SET. CLEAR.");
  std::string serial = run("v v MULTIPLY. v a ADD. CLEAR.");
  interp.MIN_PARALLEL = 4;  // 64 elements are worth posting
  for (int round = 0; round < 3; ++round) {
    std::string parallel = run("v v MULTIPLY. v a ADD. CLEAR.");
    EXPECT_TRUE(parallel == serial) << head(parallel) << "\nwhere serially\n" << head(serial);
  }
  EXPECT_EQ(run("a."), "\n\n 1 2|");
}

INSTANTIATE_TEST_SUITE_P(Slots, NestedStepsParallel, ::testing::Values(4u));

}  // namespace
