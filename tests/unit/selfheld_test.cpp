// A function's table whose names hold values leading back to it (addresses of its names inside a
// list or a box, the function's own value, two functions each holding the other) goes at the end
// of the sentence that let go of the last hold from outside; while anything outside still holds
// the function or one of those values, the table and every value in it stay. Watched through a
// hold on one name's meaning block, which keeps the block alone, never the table: the table
// wiped, the meaning is forgotten.
#include <gtest/gtest.h>

#include <string>

#include "core/symtab.h"
#include "sentences.h"

namespace {

struct heldcase {
  const char* setup;     // defines the global function `function`
  const char* function;
  const char* local;     // one of its .names, watched
  const char* run;       // the sentences after the setup, each ending in a full stop
  bool goes;             // whether the table has gone after them
};

const heldcase cases[] = {
    // Addresses of its own names in a list and in a box.
    {"MONADIC @.a SET @.a @.b 2 COLLECT @.refs SET .a ; VERB @r SET.", "r", "refs",
     "7 r DISCARD. @r FORGET.", true},
    {"MONADIC @.x SET @.x ENCLOSE @.y SET .x ; VERB @e SET.", "e", "y", "8 e DISCARD. @e FORGET.",
     true},
    // Its own value, plain and enclosed, let go of by FORGET and by a new definition.
    {"MONADIC @.x SET ; VERB @f SET.", "f", "x", "@f GET f. @f FORGET.", true},
    {"MONADIC @.x SET ; VERB @f SET.", "f", "x", "@f GET f. MONADIC 1 ADD ; VERB @f SET.", true},
    {"MONADIC @.x SET ; VERB @g SET.", "g", "x", "@g GET ENCLOSE g. @g FORGET.", true},
    // Two functions, each holding the other.
    {"MONADIC @.o SET ; VERB @p SET MONADIC @.o SET ; VERB @q SET.", "p", "o",
     "@q GET p @p GET q. @p FORGET @q FORGET.", true},
    // Still held from outside: by its global name, by the stack, by a list kept in a global.
    {"MONADIC @.x SET ; VERB @f SET.", "f", "x", "@f GET f. 5 DISCARD.", false},
    {"MONADIC @.x SET @f FORGET @.x GET ; VERB @f SET.", "f", "x", "@f GET f.", false},
    {"MONADIC @.x SET @f FORGET @.x GET ; VERB @f SET.", "f", "x", "@f GET f. DISCARD.", true},
    {"MONADIC @.a SET @.a @.b 2 COLLECT DUP @.refs SET ; VERB @k SET.", "k", "refs",
     "9 k @kept SET. @k FORGET.", false},
};

class SelfHeld : public SentenceRuns {
 protected:
  // The meaning block of the global function's .name, held here.
  point* heldmeaning(const char* function, const char* local) {
    symbol* f = checkhash(interp.variables->table, function);
    if (!f || f->meaning->rank != FUNCTION) return nullptr;
    const point* body = f->meaning->body;
    const point& end = body[body[0].elements];
    symbol* s = checkhash(end.context->table, local);
    if (!s) return nullptr;
    takeblock(s->meaning);
    return s->meaning;
  }
  // Runs the sentences of a text, each ending in a full stop before a blank or the text's end.
  void sentences(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      size_t stop = text.find(". ", at);
      if (stop == std::string::npos) stop = text.size() - 1;
      sentence(text.substr(at, stop + 1 - at));
      at = stop + 2;
    }
  }
};

TEST_P(SelfHeld, TableGoesWithTheLastHoldFromOutside) {
  for (const heldcase& c : cases) {
    SCOPED_TRACE(std::string(c.setup) + " " + c.run);
    sentence("CLEAR.");
    sentence(c.setup);
    point* meaning = heldmeaning(c.function, c.local);
    ASSERT_NE(meaning, nullptr);
    sentences(c.run);
    EXPECT_EQ(forgotten(meaning), c.goes);
    release(meaning);
  }
}

// What a table kept by an outside holder keeps works: the list's addresses still read the values
// they name after a longer definition took the code area, and a function held by its name that
// holds its own value still runs.
TEST_P(SelfHeld, KeptTablesStillWork) {
  sentence("MONADIC @.a SET @.a @.b 2 COLLECT DUP @.refs SET ; VERB @k SET 9 k @kept SET.");
  sentence("@k FORGET.");
  sentence("MONADIC 1 ADD 2 MULTIPLY 3 SUBTRACT 4 ADD 5 MULTIPLY ; VERB @long SET 1 long DISCARD.");
  EXPECT_EQ(shown("CLEAR kept FIRST DISCLOSE GET."), shown("CLEAR 9."));
  sentence("MONADIC @.x SET .x ; VERB @f SET.");
  sentence("@f GET f DISCARD.");
  sentence("5 DISCARD.");
  EXPECT_EQ(shown("CLEAR 3 f."), shown("CLEAR 3."));
}

INSTANTIATE_TEST_SUITE_P(Serial, SelfHeld, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, SelfHeld, ::testing::Values(4u));

}  // namespace
