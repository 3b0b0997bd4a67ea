/*
 * Checks the constant tables that describe the instructions, indexed by opcode: names, classes,
 * two-character keys and lengths. It also checks the functions that turn a class into an operand
 * count or a refusal of operators. The lengths are the exception among the tables, as
 * initinstrlens must run before they are read.
 */
#include "core/instructions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Instructions, NamesAtTheEdgesAndWhereWordsAreShared) {
  struct row {
    int opcode;
    const char* name;
  } rows[] = {{0, "NIHIL"}, {268, "SLIL"}, {269, ""}, {243, "FUNCTIONEND"},
              {118, "OPERATOR"}, {159, "STREAMEDIT"}, {122, "ADD"}, {255, "ENDPROCESS"}};
  for (const row& r : rows) EXPECT_STREQ(Instructions[r.opcode], r.name) << r.opcode;
}

TEST(Instructions, ClassesOfTheScalarFunctionsAndTheModifiers) {
  for (int o = op::ADD; o <= op::NOTEQUIVALENT; ++o) EXPECT_EQ(Types[o], 18) << o;
  for (int o = op::CONJUGATE; o <= op::ISPOLAR; ++o) EXPECT_EQ(Types[o], 10) << o;
  for (int o = op::WRAP; o <= op::LARGE; ++o) EXPECT_EQ(Types[o], 36) << o;
  EXPECT_EQ(classarguments(Types[op::MASK]), 3);
  EXPECT_EQ(classarguments(Types[op::ADD]), 2);
}

// What the class check demands, for every class value it may meet: the counts of the functions'
// classes only, and the refusal of OPERATOR points for the scalar functions alone.
TEST(Instructions, OperandsTheClassCheckDemands) {
  // Classes not listed below stay at 0, so the loop also proves that they demand nothing.
  int demanded[32] = {};
  for (int c : {10, 11, 12, 13, 14, 15}) demanded[c] = 1;
  for (int c : {18, 19, 20, 21, 22, 23}) demanded[c] = 2;
  for (int c : {28, 29, 30, 31}) demanded[c] = 3;
  for (uint16_t c = 0; c < 32; ++c) {
    EXPECT_EQ(demandedoperands(c), demanded[c]) << c;
    EXPECT_EQ(refusesoperators(c), c == 10 || c == 11 || c == 18 || c == 19) << c;
  }
  for (uint16_t c : {35, 36, 40}) EXPECT_EQ(demandedoperands(c), 0) << c;
}

TEST(Instructions, KeysAndLengths) {
  initinstrlens();
  // NIHIL has five letters but length 6, while the empty name at 269 has length 0 rather than 1.
  EXPECT_EQ(Instructionlengths[op::NIHIL], 6);
  EXPECT_EQ(Instructionlengths[269], 0);
  // Two opcodes may share a key; just its two bytes are compared.
  EXPECT_EQ(std::memcmp(Addressnames[op::RAVEL], Addressnames[op::CATENATE], 2), 0);
  EXPECT_EQ(std::memcmp(Addressnames[192], "\\\\", 2), 0);
  EXPECT_EQ(std::memcmp(Addressnames[39], "\"?", 2), 0);
  EXPECT_EQ(std::memcmp(Addressnames[6], "`+", 2), 0);
}

}  // namespace
