// Packed vectors: what INTERVAL makes, the gate that makes them cells for an instruction that
// reads cells, results whose kinds change part-way, and storage refused while a packed value is
// made or unpacked, serially and on workers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/elements.h"
#include "core/storage.h"
#include "sentences.h"

namespace {

// The floating-point operations every thread has counted since start-up.
int64_t countedflops() {
  int64_t total = 0;
  for (uint32_t i = 0; i < interp.processors; ++i) total += interp.from_coprocessor[i].flops;
  return total;
}

// The least length every slot count slices (past 1,001 at each of 8 slots).
constexpr const char* LongLength = "8009";

class Packed : public SentenceRuns {
 protected:
  // What the sentences of `text` wrote to standard output and error, `arm` called after each
  // one's translation.
  std::string run(const std::string& text, void (*arm)() = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find(". ", at);
      if (end == std::string::npos) end = text.size();
      sentence(text.substr(at, end - at + 1), arm);
    }
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return out + "|" + testing::internal::GetCapturedStderr();
  }
  // The kind, form, attributes and value bits of every element of the value on top.
  static std::string topbits() {
    std::string bits;
    for (size_t i = 0; i < interp.sp->elements; ++i) {
      const dataelement e = cellvalue(*interp.sp, i);
      const int words = e.kind == COMPLEX ? 2 : e.kind == INTEGER || e.kind == REAL ? 1 : 0;
      uint64_t w[2] = {};
      std::memcpy(w, &e.real, words * 8);
      bits += std::to_string(e.kind) + ":" + std::to_string(e.form) + ":" +
              std::to_string(e.attributes) + ":" + std::to_string(w[0]) + ":" +
              std::to_string(w[1]) + " ";
    }
    return bits;
  }
  // Each row's sentence at lengths 2, 9 (a short call's way, a stop past its first pair),
  // 1,001 and a length sliced at every slot count (for n) gives with packed operands
  // what it gives with every value made as cells: the same output, counts and bits of each
  // element (a job that runs on counted by the join after it), its result packed or not as the
  // row says.
  struct lengthrow {
    const char* sentence;  // n stands for the length
    bool packed;
  };
  template <size_t N>
  void expectcellsresults(const lengthrow (&rows)[N]) {
    for (const char* n : {"2", "9", "1001", LongLength}) {
      for (const lengthrow& r : rows) {
        std::string sentence = r.sentence;
        for (size_t at; (at = sentence.find('n')) != std::string::npos &&
                        (at == 0 || sentence[at - 1] == ' ') && sentence[at + 1] == ' ';)
          sentence.replace(at, 1, n);
        SCOPED_TRACE(sentence);
        const std::string shown = std::string("CLEAR. ") + sentence +
                                  " @r SET. r 3 TAKE. r REVERSE 3 TAKE. r SUM. r.";
        auto flopsof = [&] {
          const int64_t before = countedflops();
          run(std::string("CLEAR. ") + sentence + ". 0 DISCARD.");
          return countedflops() - before;
        };
        packing = false;
        const std::string cells = run(shown);
        const int64_t flops = flopsof();
        run(std::string("CLEAR. ") + sentence + ".");
        const std::string cellbits = topbits();
        packing = true;
        EXPECT_EQ(run(shown), cells);
        EXPECT_EQ(flopsof(), flops);
        run(std::string("CLEAR. ") + sentence + ".");
        EXPECT_EQ(ispacked(*interp.sp), r.packed);
        EXPECT_EQ(topbits(), cellbits);
      }
    }
  }
  void TearDown() override {
    run("CLEAR.");
    packing = true;
    SentenceRuns::TearDown();
  }
};

// The progressions INTERVAL makes packed, and those it leaves cells: the same values either way.
TEST_P(Packed, IntervalMakesVectorsOfTwoOrMoreNumbersPacked) {
  struct row {
    const char* operand;
    bool packed;
  };
  const row rows[] = {
      {"12000", true},          {"0.5 11999.5 1 COLLECT", true}, {"1", false},
      {"0", false},             {"0i0 2i2", false},
      {"9223372036854775800 9223372036854775807 1 COLLECT", true},
      // A short progression's operand held by the stack alone, a vector's and a scalar's, and
      // one a name holds as well, read again after it.
      {"(1 2 3 4 5 6 7) SHAPE", true},
      {"0 23 SUBTRACT", true},
      {"7 @k SET k INTERVAL DISCARD k", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.operand);
    const std::string sentences = std::string("CLEAR. ") + r.operand + " INTERVAL SUM. CLEAR. " +
                                  r.operand + " INTERVAL REVERSE 3 TAKE. CLEAR. " + r.operand +
                                  " INTERVAL.";
    packing = false;
    const std::string cells = run(sentences);
    EXPECT_FALSE(ispacked(*interp.sp));
    packing = true;
    EXPECT_EQ(run(sentences), cells);
    EXPECT_EQ(ispacked(*interp.sp), r.packed);
  }
}

// RESHAPE and REPLICATE of one integer or real fill two or more copies into a packed block, its
// name and the cells' other layouts left as they were: the same values, forms and counts either
// way.
TEST_P(Packed, OneNumberFilledIntoTwoOrMoreIsPacked) {
  struct row {
    const char* sentence;
    bool packed;
  };
  const row rows[] = {
      {"2.5 12000 RESHAPE", true},
      {"-7 (40 300) RESHAPE", true},
      {"(9223372036854775807) 12000 RESHAPE", true},
      {"-0.0 12000 REPLICATE", true},
      {"1 BOOLEAN 12000 RESHAPE", true},
      {"2.5 @s SET s 12000 RESHAPE", true},
      {"2.5 1 RESHAPE", false},
      {"2.5 (1 1) RESHAPE", false},
      {"1i2 12000 RESHAPE", false},
      {"(7)[12000]", true},
      {"((7)[12000] 2) FIRST", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.sentence);
    const std::string sentences = std::string("CLEAR. ") + r.sentence + " @r SET. r 3 TAKE. r " +
                                  "REVERSE 3 TAKE. r SUM. r 1 ADD SUM. r.";
    packing = false;
    const std::string cells = run(sentences);
    packing = true;
    EXPECT_EQ(run(sentences), cells);
    EXPECT_EQ(ispacked(*interp.sp), r.packed);
  }
}

// Two numbers of one kind, form and attributes join packed, as a literal of them is, and the
// join of such a pair with a packed vector stays packed; numbers of two kinds or forms, and two
// characters, join as cells: the same values and counts either way.
TEST_P(Packed, TwoNumbersOfOneHeadJoinPacked) {
  struct row {
    const char* sentence;
    bool packed;
  };
  const row rows[] = {
      {"3 4 CATENATE", true},
      {"-0.0 2.5 CATENATE", true},
      {"5 INTERVAL FIRST 5 INTERVAL REVERSE FIRST CATENATE", true},
      {"5 INTERVAL FIRST 5 INTERVAL REVERSE FIRST CATENATE 5 INTERVAL CATENATE", true},
      {"3 4.5 CATENATE", false},
      {"5 INTERVAL FIRST 7 CATENATE", false},
      {"'a' 'b' CATENATE", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.sentence);
    const std::string sentences = std::string("CLEAR. ") + r.sentence + " @r SET. r REVERSE. " +
                                  "r 1 TAKE. r SUM. r 1 ADD SUM. r.";
    packing = false;
    const std::string cells = run(sentences);
    packing = true;
    EXPECT_EQ(run(sentences), cells);
    run(std::string("CLEAR. ") + r.sentence + ".");
    EXPECT_EQ(ispacked(*interp.sp), r.packed);
  }
}

// An instruction that reads cells finds its packed operand made cells, the name's value left
// packed beside it; the shared block is copied, never written.
TEST_P(Packed, TheClassCheckMakesASharedPackedOperandCells) {
  run("CLEAR. 5 INTERVAL @v SET. v.");
  ASSERT_TRUE(ispacked(*interp.sp));
  EXPECT_EQ(run("CLEAR. v ENLIST. CLEAR. v."), "\n-\n\n\n 1 2 3 4 5\n-\n\n\n 1 2 3 4 5|");
  EXPECT_TRUE(ispacked(*interp.sp));
}

// The words that copy part of a packed operand, reorder it or choose from it read it as it
// stands: a result of two elements or more stays packed, fewer are cells, and the operand bound
// to a name keeps its block; the same values as the cells give.
TEST_P(Packed, PartsOfAPackedOperandStayPacked) {
  struct row {
    const char* sentence;
    bool packed;
  };
  const row rows[] = {
      {"v REST", true},
      {"2 INTERVAL REST", false},
      {"2 INTERVAL 0.5 ADD REST", false},
      {"2 INTERVAL @p SET p REST p", true},
      {"v (3 4) RESHAPE REST", true},
      {"v (6 2) RESHAPE RREST", true},
      {"v FIRST", false},
      {"v (3 4) RESHAPE FIRST", true},
      {"v (12 1) RESHAPE FIRST", true},
      {"v (1 12) RESHAPE FIRST", false},
      {"v 3 REPLICATE", true},
      {"v 0.5 ADD (4 3) RESHAPE MAX REDUCE", false},
      {"v (4 3) RESHAPE MIN REDUCELASTAXIS", false},
      {"v MIN REDUCE", false},
      {"v (3 4) RESHAPE TRANSPOSE", true},
      {"v (2 2 3) RESHAPE TRANSPOSE", true},
      {"2 INTERVAL 5 MULTIPLY INTERVAL", true},
      {"v v 0 GREATER COMPRESS", true},
      {"v v 6 EQUAL COMPRESS", false},
      {"v v 9 GREATER COMPRESS", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.sentence);
    const std::string sentences =
        std::string("CLEAR. 12 INTERVAL 6 SUBTRACT @v SET. ") + r.sentence + ". v.";
    packing = false;
    const std::string cells = run(sentences);
    packing = true;
    EXPECT_EQ(run(sentences), cells);
    EXPECT_TRUE(ispacked(*interp.sp));
    run(std::string("CLEAR. ") + r.sentence + ".");
    EXPECT_EQ(ispacked(*interp.sp), r.packed);
  }
}

// Results whose kinds change part-way (an integer sum leaving 64 bits in the first element
// only, or in the last only, beside a scalar on either side or of two vectors; a quotient that does not divide; a root of a negative number, first
// or last only; an infinity truncated after integers) are the cells' values, kinds and counts, at
// every length and slot count; those that do not stay packed.
TEST_P(Packed, KindsChangingInsideAResultGiveTheCellsResult) {
  const lengthrow rows[] = {
      {"n INTERVAL 9223372036854775807 n SUBTRACT 1 ADD ADD", false},
      {"n INTERVAL REVERSE 9223372036854775807 n SUBTRACT 1 ADD ADD", false},
      {"n INTERVAL 9223372036854775807 n SUBTRACT ADD", true},
      {"9223372036854775807 n SUBTRACT 1 ADD n INTERVAL ADD", false},
      {"n INTERVAL n INTERVAL 9223372036854775807 n SUBTRACT ADD ADD", false},
      {"n INTERVAL 2 MULTIPLY 2 DIVIDE", true},
      {"n INTERVAL n DIVIDE", false},
      {"n INTERVAL 2 SUBTRACT SQRT", false},
      {"n INTERVAL REVERSE 2 SUBTRACT SQRT", false},
      {"n INTERVAL REVERSE 1 SUBTRACT 0.5 MULTIPLY RECIPROCAL TRUNCATE", false},
      {"n INTERVAL 0.5 ADD 1 GREATER", true},
  };
  expectcellsresults(rows);
}

// x 0.5 POWER (SQRT) of packed reals, whose roots take a loop of their own while the reals are
// at least 0: every real so, a -0 or a NaN (its sign bit set) after the first blocks, every real
// -0, a negative real first, last or alone in the middle; another exponent; packed integers. The cells' values, kinds
// and counts, packed where every root is real.
TEST_P(Packed, SquareRootsOfPackedRealsGiveTheCellsResult) {
  const lengthrow rows[] = {
      {"n INTERVAL 0.5 ADD SQRT", true},
      {"n INTERVAL 0.5 ADD 0.5 POWER", true},
      {"n INTERVAL 40 SUBTRACT 0 MINIMUM -0.5 MULTIPLY SQRT", true},
      {"n INTERVAL 40 SUBTRACT 0 MAXIMUM 1e308 MULTIPLY 10 MULTIPLY DUP SUBTRACT 0.5 ADD SQRT",
       true},
      {"n INTERVAL 0.5 ADD 40 SUBTRACT SQRT", false},
      {"n INTERVAL REVERSE 0.5 ADD 40 SUBTRACT SQRT", false},
      {"n INTERVAL n 2 DIVIDE FLOOR SUBTRACT MAGNITUDE 0.5 SUBTRACT SQRT", false},
      {"n INTERVAL n SUBTRACT NEGATIVE 0.5 SUBTRACT SQRT", false},
      {"n INTERVAL 0.0 MULTIPLY -1 MULTIPLY SQRT", true},
      {"n INTERVAL 0.5 ADD 0.25 POWER", true},
      {"n INTERVAL 0.5 POWER", true},
  };
  expectcellsresults(rows);
}

// NEGATIVE, MAGNITUDE, RECIPROCAL, FLOOR, CEILING and TRUNCATE of packed reals, and MAXIMUM and
// MINIMUM of packed reals beside a real of their form on the right, whose values take loops of
// their own: signed zeros,
// infinities and NaNs; reals from 2^51 to 2^63 beside small ones in one block, and -2^63; reals
// with no 64-bit value (a NaN first, an infinity or 2^63 last), which leave the integers; beside
// a -0, a NaN, a one-element vector, or a real of another form. The cells' values, kinds and
// counts, packed where the kinds allow.
TEST_P(Packed, OwnLoopsOfPackedRealsGiveTheCellsResult) {
  const lengthrow rows[] = {
      {"n INTERVAL 20 SUBTRACT 0.5 MULTIPLY NEGATIVE", true},
      {"n INTERVAL 3 RESIDUE 1 SUBTRACT 1e308 MULTIPLY 10 MULTIPLY NEGATIVE", true},
      {"n INTERVAL 3 RESIDUE 1 SUBTRACT 1e308 MULTIPLY 10 MULTIPLY DUP SUBTRACT NEGATIVE", true},
      {"n INTERVAL 3 RESIDUE 1 SUBTRACT 1e308 MULTIPLY 10 MULTIPLY DUP SUBTRACT NEGATIVE NEGATIVE", true},
      {"n INTERVAL 0.0 MULTIPLY -1 MULTIPLY NEGATIVE", true},
      {"n INTERVAL 20 SUBTRACT 0.5 MULTIPLY MAGNITUDE", true},
      {"n INTERVAL 3 RESIDUE 1 SUBTRACT 1e308 MULTIPLY 10 MULTIPLY DUP SUBTRACT NEGATIVE MAGNITUDE", true},
      {"n INTERVAL 20 SUBTRACT 0.5 MULTIPLY RECIPROCAL", true},
      {"n INTERVAL 3 RESIDUE 1 SUBTRACT 0.0 MULTIPLY RECIPROCAL", true},
      {"n INTERVAL 20 SUBTRACT 0.25 MULTIPLY FLOOR", true},
      {"n INTERVAL 20 SUBTRACT 0.25 MULTIPLY TRUNCATE", true},
      {"n INTERVAL 0.0 MULTIPLY -1 MULTIPLY TRUNCATE", true},
      {"n INTERVAL 2 RESIDUE -1e17 MULTIPLY 0.75 ADD TRUNCATE", true},
      {"n INTERVAL n EQUAL 1e308 MULTIPLY 10 MULTIPLY -0.5 ADD TRUNCATE", false},
      {"n INTERVAL 20 SUBTRACT 0.25 MULTIPLY CEILING", true},
      {"n INTERVAL 0.0 MULTIPLY -1 MULTIPLY FLOOR", true},
      {"n INTERVAL 20 SUBTRACT 0.0 MULTIPLY 0.3 SUBTRACT CEILING", true},
      {"n INTERVAL 2 RESIDUE 1e17 MULTIPLY 0.75 SUBTRACT FLOOR", true},
      {"n INTERVAL 2 RESIDUE -1e17 MULTIPLY 0.75 ADD CEILING", true},
      {"n INTERVAL n EQUAL -9223372036854775808.0 MULTIPLY 0.5 ADD FLOOR", true},
      {"n INTERVAL 1 GREATER 1 SUBTRACT 1e308 MULTIPLY 10 MULTIPLY DUP SUBTRACT FLOOR", false},
      {"n INTERVAL n EQUAL 1e308 MULTIPLY 10 MULTIPLY 0.5 ADD CEILING", false},
      {"n INTERVAL n EQUAL 9223372036854775808.0 MULTIPLY FLOOR", false},
      {"n INTERVAL 0.5 ADD 2.5 MAXIMUM", true},
      {"n INTERVAL 0.5 ADD 2.5 MINIMUM", true},
      {"n INTERVAL 3 RESIDUE 1 SUBTRACT 0.0 MULTIPLY 0.0 -1 MULTIPLY MAXIMUM", true},
      {"n INTERVAL 3 RESIDUE 1 SUBTRACT 0.0 MULTIPLY 0.0 -1 MULTIPLY MINIMUM", true},
      {"n INTERVAL 0.5 ADD 1e308 10 MULTIPLY DUP SUBTRACT MAXIMUM", true},
      {"n INTERVAL 3 RESIDUE 1 SUBTRACT 1e308 MULTIPLY 10 MULTIPLY DUP SUBTRACT 0.5 MINIMUM", true},
      {"n INTERVAL 0.5 ADD 2.5 1 RESHAPE MAXIMUM", true},
      {"0.5 n 0.5 ADD 1 COLLECT INTERVAL 1.0 MAXIMUM", false},
  };
  expectcellsresults(rows);
}

// A vector of cells whose elements share one kind, form and attributes beside a packed vector
// (here made from a literal that mixes an integer with a real) is read in place by the packed
// walk, in either order, the packed operand shared or not: the cells' values, kinds and counts,
// the result packed where its kinds allow. Cells of two forms or two kinds take the cells' walk.
TEST_P(Packed, CellsOfOneKindBesideAPackedVectorGiveTheCellsResult) {
  const lengthrow rows[] = {
      {"(0 0.5) n RESHAPE 0.5 ADD n INTERVAL MULTIPLY", true},
      {"n INTERVAL (0 0.5) n RESHAPE 0.5 ADD SUBTRACT", true},
      {"n INTERVAL @v SET (0 0.5) n RESHAPE 0.5 ADD v DIVIDE v ADD", true},
      {"(0 0.5) n RESHAPE FLOOR n INTERVAL 9223372036854775807 n SUBTRACT ADD ADD", true},
      {"(1 1.5) n RESHAPE FLOOR n INTERVAL 9223372036854775807 n SUBTRACT ADD ADD", false},
      {"n INTERVAL 3 GREATER 1 CATENATE n 1 ADD INTERVAL ADD", false},
      {"(0 1.5) n 2 SUBTRACT INTERVAL CATENATE n INTERVAL 0.5 MULTIPLY ADD", false},
  };
  expectcellsresults(rows);
}

// A packed vector folded to a scalar by ADD, SUBTRACT, MULTIPLY or DIVIDE, short or long, of
// reals, integers (their exact totals, one leaving 64 bits) or two forms: the cells' value, kind
// and count.
TEST_P(Packed, AVectorFoldedToAScalarGivesTheCellsFold) {
  const lengthrow rows[] = {
      {"n INTERVAL 0.5 MULTIPLY SUM", false},
      {"n INTERVAL 0.25 SUBTRACT SUBTRACT REDUCE", false},
      {"n INTERVAL 8 DIVIDE 0.875 ADD MULTIPLY REDUCE", false},
      {"n INTERVAL 2 DIVIDE DIVIDE REDUCE", false},
      {"n INTERVAL DIVIDE REDUCE", false},
      {"n INTERVAL SUBTRACT REDUCE", false},
      {"n INTERVAL 9223372036854775807 n SUBTRACT ADD SUM", false},
      {"n INTERVAL 0.5 SUBTRACT -0.0 MULTIPLY MULTIPLY REDUCE", false},
      {"n INTERVAL 1e307 MULTIPLY SUM", false},
  };
  expectcellsresults(rows);
}

// Storage refused for a packed result (the instruction's first request), and for the cells of a
// result whose kinds changed part-way (its second): 27, the stack as before, and the
// instruction runs once storage is back.
TEST_P(Packed, StorageRefusedWhileMakingAPackedResultLeavesTheStack) {
  struct row {
    const char* name;
    const char* operands;
    const char* instruction;
    int64_t request;
  };
  const row rows[] = {
      {"a frame's packed result", "x 2.5", "ADD.", 1},
      {"a packed copy", "x", "REVERSE.", 1},
      {"a packed join", "x x", "CATENATE.", 1},
      {"a short progression", "(1 2 3 4 5) SHAPE", "INTERVAL.", 1},
      {"the cells after a kind changed", "x 9223372036854763808", "ADD.", 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run(std::string("CLEAR. 12000 INTERVAL @x SET. ") + r.operands + ".");
    point* before = interp.sp;
    const std::string expected = run("COUNTSTACK. DISCARD DUP SUM. DISCARD.");
    const int64_t request = r.request;
    static int64_t armed;
    armed = request;
    const std::string failed = run(r.instruction, [] { failstorage(storagethreads::main, armed); });
    EXPECT_NE(failed.find("27 - out of main storage."), std::string::npos) << failed;
    EXPECT_EQ(interp.sp, before);
    EXPECT_EQ(run("COUNTSTACK. DISCARD DUP SUM. DISCARD."), expected);
    EXPECT_EQ(run(r.instruction).find("27 - "), std::string::npos);
  }
}

// Storage refused for the cells a packed operand is unpacked into (the instruction's first
// request): 27, the stack as before, and the same instruction runs once storage is back.
TEST_P(Packed, StorageRefusedWhileUnpackingLeavesTheStack) {
  struct row {
    const char* name;
    const char* setup;
    const char* instruction;
  };
  const row rows[] = {
      {"for an instruction", "CLEAR. 12000 INTERVAL @x SET. x.", "ENLIST."},
      {"for a frame", "CLEAR. 12000 INTERVAL @x SET. x 0i1.", "MULTIPLY."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run(r.setup);
    point* before = interp.sp;
    const std::string expected = run("COUNTSTACK. DISCARD DUP SUM. DISCARD.");
    const std::string failed = run(r.instruction, [] { failstorage(storagethreads::main, 1); });
    EXPECT_NE(failed.find("27 - out of main storage."), std::string::npos) << failed;
    EXPECT_EQ(interp.sp, before);
    EXPECT_EQ(run("COUNTSTACK. DISCARD DUP SUM. DISCARD."), expected);
    EXPECT_EQ(run(r.instruction).find("27 - "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, Packed, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, Packed, ::testing::Values(2u, 4u, 8u));

}  // namespace
