// The run's loop takes a point nothing watches its fast way: the machine's own commonest
// instructions without their cases, and a constant, an address, a duplicate, a slot or a label
// with the instructions after it as one step. The oracles of ownsteps_test and namesteps_test
// find both ways alike, so they cannot see a fast way lost: here the cases of the instructions
// the fast way stands in for are watched where they sit in the dispatch table, and must not be
// called, while the same sentence with every point watched calls every one of them. And an
// interrupt is seen at the very next point, of whatever kind, in the fast way as in the other.
// Serially and on 2, 4 and 8 slots.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "machine/primitives.h"
#include "sentences.h"

namespace {

std::vector<uint16_t> dispatched;
instruction original[INSTRUCTIONCOUNT];

// Each watched case notes its opcode, then runs as it was installed.
template <uint16_t Op>
stepresult noted(activation& a) {
  dispatched.push_back(Op);
  return original[Op](a);
}

const struct {
  uint16_t opcode;
  instruction watch;
} watched[] = {
    {op::DUPLICATE, noted<op::DUPLICATE>}, {op::SWAP, noted<op::SWAP>},
    {op::DISCARD, noted<op::DISCARD>},     {op::CHECK, noted<op::CHECK>},
    {op::IF_YES, noted<op::IF_YES>},       {op::IF_NO, noted<op::IF_NO>},
    {op::RETURN, noted<op::RETURN>},       {op::ADD, noted<op::ADD>},
    {op::SUBTRACT, noted<op::SUBTRACT>},   {op::LESS, noted<op::LESS>},
    {op::SET, noted<op::SET>},             {op::JUMP, noted<op::JUMP>},
    {op::RANK, noted<op::RANK>},           {op::FIRST, noted<op::FIRST>},
    {op::REST, noted<op::REST>},           {op::EQUIVALENT, noted<op::EQUIVALENT>},
};

class FastWay : public StepOracle {
 protected:
  void SetUp() override {
    StepOracle::SetUp();
    for (const auto& w : watched) {
      original[w.opcode] = Dispatch[w.opcode];
      Dispatch[w.opcode] = w.watch;
    }
    dispatched.clear();
  }
  void TearDown() override {
    for (const auto& w : watched) Dispatch[w.opcode] = original[w.opcode];
    StepOracle::TearDown();
  }
  // The cases among `opcodes` that running `sentence` called, each once, the fast way (alone
  // false) or with every point watched.
  std::vector<uint16_t> called(const std::string& sentence, bool alone,
                               const std::vector<uint16_t>& opcodes) {
    dispatched.clear();
    run(sentence, alone);
    std::vector<uint16_t> found;
    for (uint16_t o : opcodes)
      for (uint16_t d : dispatched)
        if (d == o) {
          found.push_back(o);
          break;
        }
    return found;
  }
};

struct fastcase {
  const char* setup;
  const char* sentence;
  std::vector<uint16_t> standins;  // the instructions whose cases the fast way never calls
};

// A constant pair on a top another holds as well (a pushed constant, a duplicate, a name's or a
// slot's value) takes its result in a block the thread keeps, which it may not have: those pairs
// are no stand-ins here; a pair on a result held once is.
const fastcase fastcases[] = {
    // The stack's own steps, and a constant with the instruction after it.
    {"", "7 DUPLICATE SWAP DISCARD 1 ADD 2 SUBTRACT 0 CHECK 5 DUPLICATE ?Y 1 CHECK 6 DISCARD ?N.",
     {op::DUPLICATE, op::SWAP, op::DISCARD, op::SUBTRACT, op::CHECK, op::IF_YES, op::IF_NO}},
    // A recursion: a duplicate compared under CHECK, a conditioned RETURN.
    {"MONADIC DUPLICATE 2 LESS CHECK RETURN ?Y DUPLICATE 1 SUBTRACT fib SWAP 2 SUBTRACT fib ADD ; "
     "VERB @fib SET.",
     "10 fib.", {op::DUPLICATE, op::LESS, op::CHECK, op::IF_YES, op::RETURN, op::SWAP}},
    // A slot's value and the top compared under CHECK, each with the conditioned RETURN after
    // it, which ends the run or is skipped.
    {"VARS 1 MONADIC @&1 SET 'a' &1 3 LESS CHECK RETURN ?Y 'b' ; VERB @s SET.", "1 s 5 s.",
     {op::LESS, op::CHECK, op::IF_YES, op::RETURN}},
    {"MONADIC 7 SWAP 3 LESS CHECK RETURN ?N NEGATIVE ; VERB @n SET.", "1 n 5 n.",
     {op::LESS, op::CHECK, op::IF_NO, op::RETURN}},
    // A store after an address, of a name and of a slot, and a slot compared under CHECK.
    {"", "5 @x SET x 1 ADD @x SET x.", {op::SET}},
    {"VARS 1 MONADIC @&1 SET &1 3 LESS CHECK 'less' ?Y &1 ; VERB @g SET.", "1 g 4 g.",
     {op::SET, op::LESS, op::CHECK}},
    // A label and its JUMP, conditioned in a loop down to 0, and plain.
    {"VARS 1 MONADIC @&1 SET 0 %top 1 ADD &1 1 SUBTRACT @&1 SET &1 0 GREATER CHECK @%top JUMP ?Y "
     "; VERB @count SET.",
     "5 count.", {op::JUMP, op::SET}},
    {"MONADIC 1 @%over JUMP 2 %over 3 ; VERB @forwards SET.", "0 forwards.", {op::JUMP}},
    // A recursion over a tree: its argument's rank, and its two halves read where its slot
    // holds it.
    {"VARS 1 MONADIC @&1 SET &1 RANK 0 EQUAL CHECK 1 ?Y RETURN ?Y &1 FIRST ELEMENT nodes &1 REST "
     "FIRST ELEMENT nodes ADD ; VERB @nodes SET.",
     "MARK MARK 1 2 COLLECT MARK 3 4 COLLECT COLLECT nodes.",
     {op::RANK, op::FIRST, op::REST, op::EQUIVALENT, op::CHECK}},
    // The body of a LOOP, run at every turn.
    {"", "0 100 DYADIC DISCARD 1 ADD 2 SUBTRACT ; LOOP.", {op::DISCARD, op::SUBTRACT}},
};

TEST_P(FastWay, NoCaseItStandsInForIsCalled) {
  for (const fastcase& c : fastcases) {
    SCOPED_TRACE(std::string(c.setup) + " | " + c.sentence);
    if (*c.setup) sentence(c.setup);
    EXPECT_EQ(called(c.sentence, false, c.standins), std::vector<uint16_t>{});
    EXPECT_EQ(called(c.sentence, true, c.standins), c.standins);
  }
}

// COUNTSTACK's case, as it ends, takes an interrupt as the handler takes one: the point after
// it, of each kind the loop tells apart, the END point too, must not run, and the sentence counts
// the steps up to COUNTSTACK's alone.
stepresult interruptedafter(activation& a) {
  stepresult r = original[op::COUNTSTACK](a);
  signalexception(SIGINT);
  return r;
}

TEST_P(FastWay, AnInterruptIsSeenAtTheNextPoint) {
  sentence("5 @x SET.");
  sentence("VARS 1 MONADIC @&1 SET COUNTSTACK &1 3 LESS CHECK ; VERB @slot SET.");
  sentence("VARS 1 MONADIC @&1 SET COUNTSTACK &1 RANK ; VERB @slotrank SET.");
  sentence("VARS 1 MONADIC @&1 SET COUNTSTACK &1 FIRST ; VERB @slotfirst SET.");
  sentence("VARS 1 MONADIC @&1 SET COUNTSTACK &1 REST FIRST ELEMENT ; VERB @slotsecond SET.");
  sentence("MONADIC COUNTSTACK ; VERB @ends SET.");
  sentence("MONADIC COUNTSTACK RETURN ; VERB @returns SET.");
  sentence("MONADIC COUNTSTACK 1 CHECK @%a ?Y JUMP ?Y %a ; VERB @jumps SET.");
  const struct {
    const char* sentence;
    int64_t steps;  // up to COUNTSTACK's
  } cases[] = {
      {"1 COUNTSTACK DUPLICATE 2 LESS CHECK.", 2}, {"1 COUNTSTACK SWAP.", 2},
      {"1 COUNTSTACK DISCARD.", 2},                {"1 COUNTSTACK CHECK.", 2},
      {"1 COUNTSTACK 2 ADD.", 2},                  {"1 COUNTSTACK 2.", 2},
      {"1 COUNTSTACK @x SET.", 2},                 {"1 COUNTSTACK x.", 2},
      {"1 COUNTSTACK ADD.", 2},                    {"1 COUNTSTACK MONADIC 1 ;.", 2},
      {"1 CHECK COUNTSTACK 2 ?Y.", 3},             {"1 CHECK COUNTSTACK DUPLICATE ?Y.", 3},
      {"1 slot.", 5},                              {"1 ends.", 3},
      {"(1 2) slotrank.", 5},                      {"(1 2) slotfirst.", 5},
      {"(1 2) slotsecond.", 5},
      {"1 returns.", 3},                           {"1 jumps.", 3},
      // The sentence's END point, and a nested sentence's, which no instruction follows.
      {"1 COUNTSTACK.", 2},                        {"1 'COUNTSTACK' EXECUTE.", 4},
  };
  original[op::COUNTSTACK] = Dispatch[op::COUNTSTACK];
  Dispatch[op::COUNTSTACK] = interruptedafter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    outcome o = run(c.sentence, false);
    EXPECT_NE(o.written.find("** User interrupt. **"), std::string::npos) << o.written;
    EXPECT_EQ(o.operators, c.steps);
    EXPECT_EQ(interrupted, 0);
  }
  Dispatch[op::COUNTSTACK] = original[op::COUNTSTACK];
  attention = 0;
  lineinterrupt = 0;
}

// The same where the interrupt comes during a step of several points that ends the sentence:
// ADD's plain lane with the RETURN after it, and the comparison under CHECK with the RETURN ?Y
// after it, each through its function as registered, which takes the interrupt as it ends.
plainfunction plainadd;
checkfunction checkless;
plainrun addedthen(activation& a) {
  plainrun r = plainadd(a);
  signalexception(SIGINT);
  return r;
}
bool comparedthen(point** top, const point* left, const point* constant, point* instruction,
                  point* quads, int32_t& condition) {
  bool taken = checkless(top, left, constant, instruction, quads, condition);
  signalexception(SIGINT);
  return taken;
}

TEST_P(FastWay, AnInterruptDuringAStepThatEndsTheSentenceIsSeen) {
  plainadd = DyadicRows[op::ADD].plain;
  checkless = DyadicRows[op::LESS].check;
  DyadicRows[op::ADD].plain = addedthen;
  DyadicRows[op::LESS].check = comparedthen;
  for (const char* sentence : {"1 DUPLICATE ADD RETURN 5.", "1 DUPLICATE 3 LESS CHECK RETURN ?Y 5."}) {
    SCOPED_TRACE(sentence);
    interrupted = 0;  // each case alone: one lost would be left pending for the next
    attention = 0;
    outcome o = run(sentence, false);
    EXPECT_NE(o.written.find("** User interrupt. **"), std::string::npos) << o.written;
    EXPECT_EQ(interrupted, 0);
  }
  DyadicRows[op::ADD].plain = plainadd;
  DyadicRows[op::LESS].check = checkless;
  attention = 0;
  lineinterrupt = 0;
}

INSTANTIATE_TEST_SUITE_P(Serial, FastWay, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, FastWay, ::testing::Values(2u, 4u, 8u));

}  // namespace
