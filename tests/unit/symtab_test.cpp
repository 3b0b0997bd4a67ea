/*
 * Checks the name tables, the contexts that chain them, and the two string comparisons. The
 * fixture binds the system variables first, then makes a large table, a small one and a permanent
 * context over the large one. Tests put names in through one helper and then inspect slots, chains
 * and block counts directly. Ownership runs through all of it: a name, a bound value or a context
 * lives as long as someone holds it, so each test gives back the holds it took. Wiping must come
 * before the tables are released, and the system variables outlive both.
 */
#include "core/symtab.h"

#include <gtest/gtest.h>

#include <string>

#include "core/kinds.h"
#include "core/printer.h"

namespace {

// The environment's system variables as start-up makes them: #IO an integer, #CT a real.
struct SystemVariables {
  // The fixed symbols point into this array after usesystemvariables, so it must stay in place as
  // long as they can be looked up.
  point quads[8]{};
  SystemVariables() {
    set(FIXEDIO, INTEGER);
    quads[FIXEDIO].data_pointer[0].integer = 1;
    set(FIXEDCT, REAL);
    quads[FIXEDCT].data_pointer[0].real = 1e-15;
    usesystemvariables(quads);
  }
  void set(int k, int32_t kind) {
    quads[k].flags = ISSCALAR | kindflag(kind);
    quads[k].elements = 1;
    quads[k].data_pointer = newdata(1);
    quads[k].data_pointer[0].kind = kind;
  }
  // The symbols are forgotten before the values are dropped, so no fixed symbol is left bound to a
  // variable whose data has gone.
  ~SystemVariables() {
    for (int k : {FIXEDIO, FIXEDCT}) {
      forgethash(&fixedsyms[k]);
      dropvalue(&quads[k]);
    }
  }
};

class Symtab : public ::testing::Test {
 protected:
  // Declared first, so it is built before the tables and destroyed after TearDown has wiped them.
  SystemVariables system;
  hashtable large = makehashtab();
  hashtable smalltable = makesmallhashtab();
  symtab* basic = makemeaning(large);

  // hashwipe empties the chains while the slot arrays still exist; release then gives up the
  // arrays themselves.
  void TearDown() override {
    hashwipe(large);
    hashwipe(smalltable);
    release(large);
    release(smalltable);
    release(basic);
  }

  // Inserts a counted copy of the name; a symbol that keeps the copy has its own hold on it.
  symbol* insert(hashtable t, const char* name) {
    char* s = stringdup(name);
    // The kind of slot 0 tells the two sorts of table apart, since a hashtable is a bare pointer
    // to its slots.
    symbol* found = t[0].kind == SMALLTABLE ? smallhashtab(t, s) : hashtab(t, s);
    // A new symbol keeps this very copy with a hold of its own, so the helper's hold is given
    // back. For a known name the lookup has already released the copy, and a second release would
    // be one too many.
    if (found && found->name == s) release(s);
    return found;
  }
};

// A name other than the given one that hashes to the same small-table slot.
std::string smallcollision(const char* name) {
  // Tries the two-letter names from aa to zz in order and takes the first that shares the slot.
  // The empty string means that none did.
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b) {
      std::string candidate{a, b};
      if (candidate != name && smallslot(candidate.c_str()) == smallslot(name)) return candidate;
    }
  return "";
}

TEST(Pearson, ExampleSlots) {
  struct Case {
    const char* name;
    // In these cases the small slot is the high byte of the large one: 35520 is 138 * 256 + 192,
    // and 44537 is 173 * 256 + 249.
    uint32_t large, small;
  } cases[] = {{"A", 35520, 138}, {"abc", 44537, 173}, {"SUM", 48082, 187}};
  for (const Case& c : cases) {
    EXPECT_EQ(largeslot(c.name), c.large) << c.name;
    EXPECT_EQ(smallslot(c.name), c.small) << c.name;
  }
}

TEST(Pearson, Rand8IsAPermutation) {
  bool seen[256] = {};
  // A byte value absent from rand8 leaves its flag false. In a table of 256 entries, finding every
  // value also means that none occurs twice.
  for (uint8_t v : rand8) seen[v] = true;
  for (bool s : seen) EXPECT_TRUE(s);
}

TEST_F(Symtab, NewTablesHoldEmptySlotsOfTheirKind) {
  EXPECT_EQ(blocksize(large), static_cast<int64_t>(LARGESLOTS * sizeof(symbol)));
  EXPECT_EQ(blocksize(smalltable), static_cast<int64_t>(SMALLSLOTS * sizeof(symbol)));
  for (uint32_t i = 0; i < SMALLSLOTS; ++i) {
    EXPECT_TRUE(emptysymbol(&smalltable[i]));
    // Every small slot carries the mark, not just the first, because hashing can lead to any of
    // them.
    EXPECT_EQ(smalltable[i].kind, SMALLTABLE);
  }
  EXPECT_TRUE(emptysymbol(&large[LARGESLOTS - 1]));
  EXPECT_EQ(large[0].kind, 0);
  // A count of -1 marks a permanent context, which pushes leave uncounted. A basic context starts
  // as its own child and its own basic.
  EXPECT_EQ(basic->count, -1);
  EXPECT_EQ(basic->parent, nullptr);
  EXPECT_EQ(basic->child, basic);
  EXPECT_EQ(basic->basic, basic);
}

TEST_F(Symtab, InsertMakesAFreshAddressMeaningInTheNamesSlot) {
  for (hashtable t : {large, smalltable}) {
    symbol* s = insert(t, "abc");
    ASSERT_NE(s, nullptr);
    // These are the slots of "abc" from the example table above.
    EXPECT_EQ(s, &t[t == large ? 44537 : 173]);
    EXPECT_STREQ(s->name, "abc");
    EXPECT_EQ(s->kind, t == large ? 0 : SMALLTABLE);
    EXPECT_EQ(s->meaning->rank, ADDRESS);
    EXPECT_EQ(s->meaning->flags, 0u);
    EXPECT_EQ(s->meaning->data_pointer, nullptr);
    // A used symbol is followed by an allocated empty one of the same kind, which ends the chain
    // and is where the next colliding name goes.
    ASSERT_NE(s->next, nullptr);
    EXPECT_TRUE(emptysymbol(s->next));
    EXPECT_EQ(s->next->kind, s->kind);
    // Inserting the name again finds the same symbol and adds nothing to the chain.
    EXPECT_EQ(insert(t, "abc"), s);
    EXPECT_EQ(t == large ? checkhash(t, "abc") : checksmallhash(t, "abc"), s);
  }
}

TEST_F(Symtab, FindOrInsertHoldsANewNameAndReleasesAKnownOne) {
  char* first = stringdup("SUM");
  symbol* s = hashtab(large, first);
  EXPECT_EQ(blockcount(first), 2);  // the caller's hold and the table's
  char* again = stringdup("SUM");
  // The extra hold keeps the block alive through the lookup, so its release shows as a count going
  // from 2 to 1.
  takeblock(again);
  EXPECT_EQ(hashtab(large, again), s);
  EXPECT_EQ(blockcount(again), 1);
  release(again);
  release(first);
  // With both of the caller's holds gone, the table's own is the one left.
  EXPECT_EQ(blockcount(s->name), 1);
}

TEST_F(Symtab, EmptyNamesHaveNoSlot) {
  // The lookups return null and keep no hold on the name, so the test calls them directly and
  // releases its copy itself.
  char* none = stringdup("");
  EXPECT_EQ(hashtab(large, none), nullptr);
  EXPECT_EQ(smallhashtab(smalltable, none), nullptr);
  EXPECT_EQ(checkhash(large, ""), nullptr);
  EXPECT_EQ(checkmeaning(basic, ""), nullptr);
  release(none);
}

TEST_F(Symtab, ChainsKeepInsertionOrderAndSurviveForgetting) {
  std::string second = smallcollision("ab");
  ASSERT_FALSE(second.empty());
  symbol* a = insert(smalltable, "ab");
  symbol* b = insert(smalltable, second.c_str());
  EXPECT_EQ(a, &smalltable[smallslot("ab")]);
  EXPECT_EQ(a->next, b);
  EXPECT_TRUE(emptysymbol(b->next));
  forgethash(a);
  // The first symbol of a chain lives in the slot array, so forgetting it moves its successor into
  // the slot. The old pointer b is no longer the symbol's address, and the name has to be looked
  // up again.
  symbol* moved = checksmallhash(smalltable, second.c_str());
  EXPECT_EQ(moved, &smalltable[smallslot("ab")]);
  EXPECT_EQ(checksmallhash(smalltable, "ab"), nullptr);
  forgethash(moved);
  EXPECT_TRUE(emptysymbol(moved));
  EXPECT_EQ(checksmallhash(smalltable, second.c_str()), nullptr);
}

TEST_F(Symtab, ForgettingReleasesTheBoundValue) {
  symbol* s = insert(large, "x");
  // The fresh meaning is emptied before it is overwritten by hand with a one-element integer
  // scalar.
  dropvalue(s->meaning);
  *s->meaning = point{};
  s->meaning->flags = ISSCALAR | HASINTEGER;
  s->meaning->elements = 1;
  dataelement* data = newdata(1);
  // The count is now 2, one hold for the meaning and one for the test. Forgetting the symbol takes
  // away the first, and the test can still read the block.
  takeblock(data);
  s->meaning->data_pointer = data;
  forgethash(s);
  EXPECT_EQ(blockcount(data), 1);
  release(data);
  EXPECT_EQ(checkhash(large, "x"), nullptr);
}

TEST_F(Symtab, WipeEmptiesEveryChain) {
  std::string second = smallcollision("ab");
  // "ab" and its collision share a slot, so the wipe has a chain longer than one symbol to clear.
  for (const char* n : {"ab", second.c_str(), "x", "SUM"}) insert(smalltable, n);
  hashwipe(smalltable);
  for (uint32_t i = 0; i < SMALLSLOTS; ++i) {
    EXPECT_TRUE(emptysymbol(&smalltable[i]));
    // After a wipe no empty end symbol remains behind the slot, but the kind does, so the table is
    // still known as a small one.
    EXPECT_EQ(smalltable[i].next, nullptr);
    EXPECT_EQ(smalltable[i].kind, SMALLTABLE);
  }
  for (const char* n : {"ab", second.c_str(), "x", "SUM"})
    EXPECT_EQ(checksmallhash(smalltable, n), nullptr);
}

TEST_F(Symtab, SystemVariableNamesAreFixedSymbols) {
  for (hashtable t : {large, smalltable}) {
    symbol* io = insert(t, "#IO");
    symbol* ct = insert(t, "#CT");
    EXPECT_EQ(io, &fixedsyms[FIXEDIO]);
    EXPECT_EQ(ct, &fixedsyms[FIXEDCT]);
    EXPECT_EQ(io->meaning, &system.quads[FIXEDIO]);
    EXPECT_EQ(ct->meaning, &system.quads[FIXEDCT]);
    EXPECT_STREQ(io->name, "#IO");
    EXPECT_EQ(io->next, nullptr);
    EXPECT_EQ(checkhash(t, "#IO"), nullptr);
  }
  // The fixed symbols stand outside both tables, so the slots their names hash to stay empty.
  EXPECT_TRUE(emptysymbol(&large[largeslot("#IO")]));
  EXPECT_TRUE(emptysymbol(&smalltable[smallslot("#CT")]));
  // Other names beginning with "#" are ordinary.
  EXPECT_EQ(insert(large, "#PI"), &large[largeslot("#PI")]);
  // The meaning can be held like a block and never goes.
  point* io = fixedsyms[FIXEDIO].meaning;
  takeblock(io);
  release(io);
  // release clears the pointer it is given, so the count below is read through the array instead.
  EXPECT_EQ(io, nullptr);
  EXPECT_GT(blockcount(&system.quads[FIXEDIO]), 1);
  // The meaning is the system variable itself; forgetting it leaves the value to the environment.
  forgethash(&fixedsyms[FIXEDIO]);
  EXPECT_NE(system.quads[FIXEDIO].data_pointer, nullptr);
  // The next find-or-insert binds the forgotten symbol to the same variable again.
  EXPECT_EQ(insert(large, "#IO")->meaning, &system.quads[FIXEDIO]);
}

TEST_F(Symtab, ComparisonToleranceIsCheckedAtEachLookup) {
  const std::string warning =
      "WARNING/ERROR: The #CT value is not numerically specified, unspecified results can be "
      "expected from verbs depending on the Comparison Tolerance";
  point& ct = system.quads[FIXEDCT];
  testing::internal::CaptureStderr();
  insert(large, "#CT");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // An octonion cannot serve as the tolerance. Each of the two lookups warns, whichever table it
  // goes through, hence the doubled text.
  ct.data_pointer[0].kind = OCTONION;
  testing::internal::CaptureStderr();
  insert(large, "#CT");
  insert(smalltable, "#CT");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), warning + warning);
  ct.data_pointer[0].kind = REAL;

  // The data pointer is set aside and put back, so that the fixture can still drop the block at
  // the end.
  dataelement* kept = ct.data_pointer;
  ct.data_pointer = nullptr;
  testing::internal::CaptureStderr();
  insert(large, "#CT");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
  ct.data_pointer = kept;

  ct.data_pointer[0].kind = INTEGER;
  insert(large, "#CT");
  EXPECT_FALSE(ct.flags & COMPLEXED);  // a scalar stays as it is
  // With the vector flag in place of the scalar one, the same integer data makes the lookup set
  // COMPLEXED.
  ct.flags = ISVECTOR | HASINTEGER;
  insert(large, "#CT");
  EXPECT_TRUE(ct.flags & COMPLEXED);
  // Plain assignment also clears COMPLEXED, which leaves the variable a real scalar as the fixture
  // made it.
  ct.flags = ISSCALAR | HASREAL;
  ct.data_pointer[0].kind = REAL;
}

TEST_F(Symtab, ContextsSearchOutwardAndBindInTheirOwnTable) {
  insert(large, "global");
  symtab* local = pushtable(basic, smalltable);
  EXPECT_EQ(basic->child, local);
  EXPECT_EQ(local->parent, basic);
  EXPECT_EQ(local->basic, basic);
  EXPECT_EQ(local->count, 1);

  hashtable found = nullptr;
  symbol* g = getsymandtab(local, "global", &found, large);
  EXPECT_EQ(g, checkhash(large, "global"));
  EXPECT_EQ(found, large);
  EXPECT_EQ(checkmeaning(local, "global"), g);
  // The search ends with the small table, so a name held by the large one outside it is not found.
  EXPECT_EQ(checksym_until(local, "global", smalltable), nullptr);

  char* name = stringdup("fresh");
  // A name found in no context is bound in the table of the context asked, here the small one, and
  // so stays invisible from basic.
  symbol* fresh = meaning(local, name, &found);
  release(name);
  EXPECT_EQ(found, smalltable);
  EXPECT_EQ(fresh, checksmallhash(smalltable, "fresh"));
  EXPECT_EQ(checkmeaning(basic, "fresh"), nullptr);

  name = stringdup("global");
  EXPECT_EQ(meaning(local, name, &found), g);  // a name found is left to the caller
  EXPECT_EQ(found, large);
  release(name);

  // The fixed names come only through find-or-insert.
  EXPECT_EQ(checkmeaning(local, "#IO"), nullptr);
  name = stringdup("#IO");
  EXPECT_EQ(meaning(local, name, &found), &fixedsyms[FIXEDIO]);
  release(name);

  EXPECT_EQ(popsymtabs(local), local);  // the count drops to 0
  EXPECT_EQ(popsymtabs(local), basic);  // and the node goes; a table it did not make stays
  EXPECT_EQ(basic->child, nullptr);
  EXPECT_NE(checksmallhash(smalltable, "fresh"), nullptr);
}

TEST_F(Symtab, PushingATableOntoItselfCountsPushes) {
  symtab* local = pushtable(basic, smalltable);
  // The table is already that of the context, so no new node is made and the count rises instead.
  EXPECT_EQ(pushtable(local, smalltable), local);
  EXPECT_EQ(pushtable(local, smalltable), local);
  EXPECT_EQ(local->count, 3);
  // Three pushes take four pops: the count goes 3, 2, 1, 0 with the node returned each time, and
  // the next pop removes it and returns its parent.
  for (int64_t expected : {2, 1, 0}) {
    EXPECT_EQ(popsymtabs(local), local);
    EXPECT_EQ(local->count, expected);
  }
  EXPECT_EQ(popsymtabs(local), basic);
  // The basic context is permanent: pushing its own table onto it changes nothing.
  EXPECT_EQ(pushtable(basic, large), basic);
  EXPECT_EQ(basic->count, -1);
}

TEST_F(Symtab, AHeldContextKeepsItsTableWhenPopped) {
  symtab* local = pushtable(basic, smalltable);
  insert(smalltable, "kept");
  takeblock(local);  // held elsewhere, as by a FUNCTIONEND point
  popsymtabs(local);
  EXPECT_EQ(popsymtabs(local), basic);
  EXPECT_NE(checksmallhash(smalltable, "kept"), nullptr);
  // The hold taken above kept the node alive after its removal, so the pointer is still valid
  // here.
  release(local);
}

TEST_F(Symtab, PushingANodeLinksItAndCountsThePush) {
  symtab* local = pushtable(basic, smalltable);  // count 1
  // The link made by pushtable is cut so that the one made by pushsymtabs can be seen.
  basic->child = nullptr;
  EXPECT_EQ(pushsymtabs(basic, local), local);
  EXPECT_EQ(basic->child, local);
  EXPECT_EQ(local->count, 2);
  // Onto itself: no link, one more push.
  local->child = nullptr;
  EXPECT_EQ(pushsymtabs(local, local), local);
  EXPECT_EQ(local->child, nullptr);
  EXPECT_EQ(local->count, 3);
  // A permanent node is never counted.
  EXPECT_EQ(pushsymtabs(local, basic), basic);
  EXPECT_EQ(local->child, basic);
  EXPECT_EQ(basic->count, -1);
  // The link to the permanent node is undone before the pops, which then bring the count down from
  // 3 as usual.
  local->child = nullptr;
  for (int64_t expected : {2, 1, 0}) {
    EXPECT_EQ(popsymtabs(local), local);
    EXPECT_EQ(local->count, expected);
  }
  EXPECT_EQ(popsymtabs(local), basic);
}

TEST(Strcomp, DifferenceOfTheFirstUnequalBytes) {
  EXPECT_EQ(strcomp("abc", "abc"), 0);
  EXPECT_EQ(strcomp("", ""), 0);
  EXPECT_EQ(strcomp("abd", "abc"), 1);
  EXPECT_EQ(strcomp("abc", "abd"), -1);
  // The terminating zero takes part in the comparison: 0 - 99 gives -99 when the first string ends
  // early.
  EXPECT_EQ(strcomp("ab", "abc"), -'c');
  EXPECT_EQ(strcomp("abc", "ab"), 'c');
  // Bytes compare unsigned: 0xE9 is above 'z'.
  EXPECT_EQ(strcomp("\xE9", "z"), 0xE9 - 'z');
}

TEST(Stringcmp, EqualOnlyForIdenticalBytes) {
  // The sense is the reverse of strcomp's: 1 means equal and 0 means different.
  EXPECT_EQ(stringcmp("abc", "abc"), 1);
  EXPECT_EQ(stringcmp("abc", "abd"), 0);
  EXPECT_EQ(stringcmp("abc", "ab"), 0);
  EXPECT_EQ(stringcmp("", ""), 1);
  EXPECT_EQ(stringcmp("b", "abc"), 0);
}

}  // namespace
