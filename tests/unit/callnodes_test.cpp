// A function with a table of its own runs under a context node pushed for its run alone, which
// comes from the blocks its thread keeps and goes back to them, and binds its `$name`s under it.
// Whatever ends such a run part-way (an interrupt at any of its steps, a refused call, storage
// refused at any request), the sentence run again shows what it shows when nothing stopped it:
// no node stays on the running context, no name bound part-way is found where it should not be,
// and nothing is lost (the sanitizer build sees any block left behind): every record of a named
// verb's call is given back.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "machine/instructionset.h"
#include "sentences.h"

namespace {

struct callcase {
  const char* setup;     // the definitions
  const char* sentence;  // stopped part-way, then run again whole
};

class CallNodes : public SentenceRuns {
 protected:
  void stoppedeverywhere(const std::function<void(int64_t)>& stop, const char* marker);
  // What a case's sentence shows run whole after its definitions, the stack cleared after it.
  std::string whole(const callcase& c);
};

const char ways[] =
    "MONADIC @$v SET $v 1 ADD ; @g SET DYADIC DISCARD @$c SET $c 1 ADD ; @s SET.";

const callcase cases[] = {
    // Recursion: every level's run finds the one $t of the function's table.
    {"MONADIC @$t SET $t 0 EQUAL CHECK 0 RETURN ?Y $t 1 SUBTRACT down $t ADD ; VERB @down SET.",
     "4 down 3 down COLLECT."},
    // A caller with a table of its own calls one with its own: two nodes on the chain.
    {"MONADIC @.a SET .a 2 MULTIPLY inner .a ; VERB @outer SET "
     "MONADIC @$b SET $b 1 ADD ; VERB @inner SET.",
     "3 outer 4 outer COLLECT."},
    // A $v forgotten at the end of every run, under EACH.
    {"MONADIC @$v SET $v 1 ADD @$v FORGET ; VERB @f SET.", "(1 2 3) MONADIC f ; EACH 5 f."},
    // A callee redefined by its caller part-way through every run.
    {"MONADIC @$v SET MONADIC @$v SET $v 2 MULTIPLY ; VERB @g SET $v g ; VERB @h SET.",
     "(1 2) MONADIC h ; EACH 5 h."},
    // A global v found by the $v of every run, and stored into.
    {"100 @v SET MONADIC @$v SET $v 1 ADD ; VERB @g SET.", "(1 2 3) MONADIC g ; EACH v."},
    // A verb that rebinds, then forgets, the name it was called by while its body runs on, its
    // table's $v read after each.
    {"MONADIC @$v SET 0 @self SET $v 1 ADD ; VERB @mk SET.",
     "MONADIC @$v SET 0 @self SET $v 1 ADD ; VERB @self SET 4 self self."},
    {"CLEAR.", "MONADIC @$v SET @self FORGET $v 1 ADD ; VERB @self SET 4 self."},
    // A recursion whose deepest runs rebind, and forget, the name every level was called by.
    {"CLEAR.", "MONADIC @$n SET $n 0 EQUAL CHECK $n RETURN ?Y $n 1 SUBTRACT r 0 @r SET $n ADD ; "
     "VERB @r SET 3 r."},
    {"CLEAR.", "MONADIC @$n SET $n 0 EQUAL CHECK $n RETURN ?Y $n 1 SUBTRACT r @r FORGET $n ADD ; "
     "VERB @r SET 3 r."},
    // Local slots opened below a named call's argument, under a caller with a table of its own.
    {"VARS 1 MONADIC @&1 SET &1 &1 MULTIPLY ; VERB @sq SET MONADIC @.u SET .u sq .u ADD ; VERB @o SET.",
     "(1 2) MONADIC o ; EACH 3 o 4 sq COLLECT."},
    // Calls with neither slots nor a table of their own: a recursion, which holds no body of its
    // own, and a caller with slots calling one without and back.
    {"MONADIC DUP 2 LESS CHECK RETURN ?Y DUP 1 SUBTRACT fib SWAP 2 SUBTRACT fib ADD ; VERB @fib SET.",
     "6 fib 5 fib COLLECT."},
    {"VARS 1 MONADIC @&1 SET &1 1 ADD p &1 ADD ; VERB @q SET MONADIC 2 MULTIPLY ; VERB @p SET.",
     "3 q 4 p (1 2) MONADIC q ; EACH COLLECT."},
    // Frames that open with their arguments stored in place: a recursion with one slot, returning
    // a slot's value where the frame holds it, and one with two slots and labels, whose table the
    // call pushes; and such a verb made by EXECUTE of a text.
    {"VARS 1 MONADIC @&1 SET &1 2 LESS CHECK &1 ?Y RETURN ?Y &1 1 SUBTRACT sf &1 2 SUBTRACT sf "
     "ADD ; VERB @sf SET.",
     "6 sf 5 sf (3 4) MONADIC sf ; EACH COLLECT."},
    {"VARS 2 DYADIC @&2 SET @&1 SET &1 0 EQUAL CHECK @%m ?N JUMP ?N &2 1 ADD RETURN %m &2 0 "
     "EQUAL CHECK @%n ?N JUMP ?N &1 1 SUBTRACT 1 ack RETURN %n &1 1 SUBTRACT &1 &2 1 SUBTRACT "
     "ack ack ; VERB @ack SET.",
     "1 2 ack 2 1 ack COLLECT."},
    {"'VARS 1 MONADIC @&1 SET &1 1 ADD ; VERB @t SET' EXECUTE.", "3 t 4 t t COLLECT."},
    // A verb with neither that rebinds the name it was called by while its body runs on.
    {"CLEAR.", "MONADIC NILADIC 0 ; VERB @h SET 2 MULTIPLY 3 ADD ; VERB @h SET 4 h h COLLECT."},
    // Every other way a run is opened, of functions with a table of their own: EXECUTE, DIP and
    // RESULT of a function value, MASK, REPEAT and LOOP.
    {ways, "5 g EXECUTE 5 6 g DIP 5 g RESULT (1 2 3) (1 0 1) g MASK 1 2 g REPEAT 0 2 s LOOP COLLECT."},
    // EACH of such a value, whose walk gives up its results before the turn gives back its node.
    {ways, "(1 2 3) g EACH 4 g EXECUTE COLLECT."},
};

std::string CallNodes::whole(const callcase& c) {
  shown("CLEAR.");
  shown(c.setup);
  std::string out = shown(c.sentence);
  shown("CLEAR.");
  return out;
}

// Each case's sentence stopped everywhere (see SentenceRuns), every call record given back.
void CallNodes::stoppedeverywhere(const std::function<void(int64_t)>& stop, const char* marker) {
  for (const callcase& c : cases) {
    SCOPED_TRACE(c.sentence);
    SentenceRuns::stoppedeverywhere(c.sentence, whole(c), stop, marker,
                                    [this] { EXPECT_EQ(interp.nextcall, interp.calls); });
  }
}

TEST_P(CallNodes, AnInterruptAtAnyStepLeavesTheNextRunAsTheFirst) {
  stoppedeverywhere([](int64_t n) { budgetsteps(n); }, "User interrupt");
}

TEST_P(CallNodes, StorageRefusedAtAnyRequestLeavesTheNextRunAsTheFirst) {
  if (GetParam() > 1) GTEST_SKIP() << "the main thread's requests alone are counted";
  stoppedeverywhere([](int64_t n) { failstorage(storagethreads::main, n); }, "27 - ");
}

// A call refused (806) for its depth, deep in a recursion of a function with a table, called by
// name, under EACH and under MASK, which it abandons, and under LOOP and REPEAT; and for the room its frame's slots need,
// called by name and as a value by EXECUTE, DIP, RESULT, EACH and MASK: the calls after it find
// their names as before.
TEST_P(CallNodes, ARefusedCallLeavesTheNextRunAsTheFirst) {
  shown("CLEAR.");
  shown("MONADIC @$d SET $d 1 ADD deep ; VERB @deep SET MONADIC @$v SET $v 1 ADD ; VERB @g SET.");
  shown("VARS 16583 MONADIC ; VERB @wide SET VARS 16583 MONADIC ; @wv SET.");
  shown("VARS 1 MONADIC @&1 SET &1 1 ADD deeper ; VERB @deeper SET.");
  std::string whole = shown("(1 2 3) MONADIC g ; EACH 4 g.");
  for (const char* refused :
       {"1 deep.", "1 deeper.", "(1 2) MONADIC deep ; EACH.", "(1 2) (1) MONADIC DISCARD 1 deep ; MASK.",
        "2 NILADIC 1 deep DISCARD ; LOOP.", "1 2 MONADIC deep ; REPEAT.",
        "5 wide.", "7 wv EXECUTE.", "7 8 wv DIP.", "7 wv RESULT.", "(1 2) wv EACH.",
        "(1 2 3) (1 0 1) wv MASK."}) {
    SCOPED_TRACE(refused);
    std::string out = shown(refused);
    EXPECT_NE(out.find("806 - "), std::string::npos) << out;
    EXPECT_EQ(interp.nextcall, interp.calls);
    shown("CLEAR.");
    EXPECT_EQ(shown("(1 2 3) MONADIC g ; EACH 4 g."), whole);
    shown("CLEAR.");
  }
}

// With every record of a named verb's call in use (top-level runs nested in called ones), each
// call runs as a nested run of the loop, and every case shows what it shows otherwise.
TEST_P(CallNodes, WithEveryCallRecordInUseEachCaseShowsTheSame) {
  for (const callcase& c : cases) {
    SCOPED_TRACE(c.sentence);
    std::string first = whole(c);
    interp.nextcall = interp.calls + MAXLEVEL;
    std::string apart = shown(c.sentence);
    EXPECT_EQ(interp.nextcall, interp.calls + MAXLEVEL);
    interp.nextcall = interp.calls;
    EXPECT_EQ(apart, first);
  }
}

// A fault in a called run ends the sentence at the top-level run: what each call took, the hold
// on its body, its table's push and a function value its caller held for it, is given back as an
// error's unwinding gives it back, however the run was opened, and the sentence run again shows
// what it showed before. `inner` and the value `g` have tables of their own and fault at their
// NOOP; `outer` calls `inner` by name; `n` runs g as a niladic turn.
TEST_P(CallNodes, AFaultInACalledRunGivesBackWhatItsCallsTook) {
  struct sigaction handler {}, previous{};
  handler.sa_handler = signalexception;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGFPE, &handler, &previous), 0);
  instruction kept = Dispatch[op::NOOP];
  const char* setup =
      "MONADIC @$v SET $v 1 ADD NOOP ; VERB @inner SET "
      "MONADIC @.u SET .u inner .u ADD ; VERB @outer SET "
      "MONADIC @$w SET $w NOOP 2 MULTIPLY ; @g SET "
      "NILADIC 1 @$x SET $x NOOP DISCARD ; @n SET.";
  struct faultcase {
    const char* sentence;
    bool timed;  // run with the instructions' rows on, whose loop steps no call itself
  };
  const faultcase faults[] = {
      {"3 outer.", false},          // calls the run's loop steps on records
      {"3 outer.", true},           // the same, each call run at once
      {"5 g EXECUTE.", false},      // a function value, taken off the stack
      {"5 7 g REPEAT.", false},     // turns over the whole stack
      {"3 n LOOP.", false},         // turns without arguments
      {"4 MONADIC g EXECUTE ; EXECUTE.", false},  // a literal calling the value it pushes
  };
  auto body = [](const char* name) { return checkhash(interp.memory, name)->meaning->body; };
  for (const faultcase& c : faults) {
    SCOPED_TRACE(c.sentence);
    SCOPED_TRACE(c.timed);
    shown("CLEAR.");
    shown(setup);
    interp.opstime = c.timed;
    std::string whole = shown(c.sentence);
    shown("CLEAR.");
    const int64_t held[] = {blockcount(body("inner")), blockcount(body("outer")),
                            blockcount(body("g")), blockcount(body("n"))};
    Dispatch[op::NOOP] = [](activation&) -> stepresult {
      raise(SIGFPE);
      return NEXT;
    };
    std::string out = shown(c.sentence);
    Dispatch[op::NOOP] = kept;
    EXPECT_NE(out.find("Floating point exception."), std::string::npos) << out;
    EXPECT_EQ(interp.nextcall, interp.calls);
    EXPECT_EQ(interp.variables->child, nullptr);  // no table's node left pushed
    EXPECT_EQ(blockcount(body("inner")), held[0]);
    EXPECT_EQ(blockcount(body("outer")), held[1]);
    EXPECT_EQ(blockcount(body("g")), held[2]);
    EXPECT_EQ(blockcount(body("n")), held[3]);
    shown("CLEAR.");
    EXPECT_EQ(shown(c.sentence), whole);
    interp.opstime = false;
    shown("CLEAR.");
  }
  sigaction(SIGFPE, &previous, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Serial, CallNodes, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, CallNodes, ::testing::Values(4u));

}  // namespace
