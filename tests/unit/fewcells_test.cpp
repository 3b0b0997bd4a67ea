// A dyadic scalar call on a few elements runs without the general frame's set-up (fewcells in
// scalar/dyadic.h): it must leave what the general frame leaves, which MIN_PARALLEL at the slot
// count makes every call of more elements take (with workers, as a job), for each instruction
// of a table on short vectors of integers, reals and characters: under scalar extension from
// either side, between equal shapes (vectors and matrices), at the most elements it takes and
// one more, held by the stack alone (rewritten in place), by a name or twice by a duplicate,
// with results that leave the integers, and where the call is refused. Serially and on 2, 4 and
// 8 slots.
#include <gtest/gtest.h>

#include <string>

#include "sentences.h"

namespace {

class FewCells : public SentenceRuns {
 protected:
  outcome run(const std::string& sentence) {
    int64_t done = interp.sentenceelements, flopsbefore = interp.from_coprocessor[0].flops;
    point* before = interp.sp;
    outcome o;
    o.written = shown(sentence);
    o.stack = printed(before + 1, interp.sp);
    o.topflags = interp.sp > before ? interp.sp->flags : 0;
    o.depth = interp.sp - before;
    o.operations = interp.sentenceelements - done;
    o.flopos = interp.lastflops;
    o.flops = interp.from_coprocessor[0].flops - flopsbefore;
    while (interp.sp > before) dropvalue(interp.sp--);
    return o;
  }
};

const char* const instructions[] = {"ADD",     "SUBTRACT", "MULTIPLY", "DIVIDE", "LESS",
                                    "EQUAL",   "MAXIMUM",  "MINIMUM",  "POWER",  "RESIDUE",
                                    "AND",     "IDENTICAL"};

// Left and right operands, each made fresh (the stack its one holder) unless the case names it.
const char* const operands[][2] = {
    {"(1 2 3 4 5 6 7 8)", "3"},
    {"3", "(1 2 3 4 5 6 7 8)"},
    {"(1.5 -2.5 0.0 -0.0 4.5 1E300 7.25 8.5)", "2.5"},
    {"-0.5", "(1.5 -2.5 0.0 -0.0 4.5 1E300 7.25 8.5)"},
    {"(9223372036854775807 -9223372036854775807 4611686018427387904 7)", "(1 -2 2 -3)"},
    {"(9223372036854775807 1 2 3)", "9223372036854775807"},
    {"(1 2 3 4)", "(0.5 0 -1.5 2)"},
    {"(1 0 1 1)", "(0 0 1 1)"},
    {"'abcd'", "'abdd'"},
    {"'abcd'", "97"},
    {"(1 2 3 4) (2 2) RESHAPE", "(4 3 2 1) (2 2) RESHAPE"},
    {"(1 2 3 4) (2 2) RESHAPE", "(4 3 2 1) (4 1) RESHAPE"},
    {"(1 2 3 4)", "(1 2 3)"},
    {"16 INTERVAL", "16 INTERVAL 0.5 MULTIPLY"},
    {"17 INTERVAL", "17 INTERVAL 0.5 MULTIPLY"},
    {"16 INTERVAL", "(2)"},
    {"2", "(5)"},
    {"(1 2 3 4)", "(1 2 3 4) ENCLOSE"},
};

// The sentences of one instruction on l and r: fresh, named, and one block held twice.
std::string waysof(const std::string& op, const std::string& l, const std::string& r) {
  return l + " " + r + " " + op + ". " + l + " @a SET. " + r + " @b SET. a b " + op +
         " a b COLLECT. " + l + " DUPLICATE " + op + ".";
}

TEST_P(FewCells, EachInstructionLeavesWhatTheGeneralFrameLeaves) {
  for (const char* op : instructions)
    for (const auto& lr : operands) {
      std::string ways = waysof(op, lr[0], lr[1]);
      for (size_t at = 0, end; at < ways.size(); at = end + 2) {
        end = ways.find(". ", at);
        if (end == std::string::npos) end = ways.size() - 1;
        const std::string s = ways.substr(at, end - at + 1);
        SCOPED_TRACE(s);
        outcome few = run(s);
        interp.MIN_PARALLEL = GetParam();  // 0 SERIAL: the fewest a job may take
        outcome general = run(s);
        interp.MIN_PARALLEL = savedmin;
        if (GetParam() > 1) interp.MIN_PARALLEL = 1001 * GetParam();
        EXPECT_EQ(few.stack, general.stack);
        EXPECT_EQ(few.written, general.written);
        EXPECT_EQ(few.topflags, general.topflags);
        EXPECT_EQ(few.depth, general.depth);
        EXPECT_EQ(few.operations, general.operations);
        // A posted job's slices count their operations on their own slots.
        if (GetParam() > 1) continue;
        EXPECT_EQ(few.flopos, general.flopos);
        EXPECT_EQ(few.flops, general.flops);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Serial, FewCells, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, FewCells, ::testing::Values(2u, 4u, 8u));

}  // namespace
