// Symbol tables and contexts: names bound to their meanings in Pearson-hashed tables, and the
// chain of contexts that a lookup walks from the innermost function out to the basic table.
#pragma once

#include <cstdint>

#include "core/refderef.h"

// One entry of a table. A slot holds the first symbol of its chain in place; every further
// symbol is a block of its own, and every non-empty chain ends with an empty symbol. An empty
// symbol of a large table is all zero bytes, so that a new table is zero-filled storage nothing
// writes: its pages come in as names are bound in them, not all at once as it is made.
struct symbol {
  char* name;      // a counted string; none marks an empty symbol
  point* meaning;  // a block of one point: the bound value, or a fresh ADDRESS point
  symbol* next;
  uint16_t kind;   // SMALLTABLE in a small table, 0 in a large one
};

// A table is one block of symbols; the kind of its first slot tells its size.
using hashtable = symbol*;

constexpr uint16_t SMALLTABLE = 4;
constexpr uint32_t LARGESLOTS = 65536;
constexpr uint32_t SMALLSLOTS = 256;

// A context node: one block each, of a data element's size, so that a call's node comes from
// the blocks its thread keeps and goes back to them (a one-element block), not from the
// allocator.
struct symtab {
  hashtable table;  // none: searches pass the node over
  symtab* parent;   // searched after this one; none for the basic context
  symtab* child;    // the context last pushed onto this one
  symtab* basic;    // whose table ends every search from here
  int32_t count;    // pushes of the node onto itself; -1 for a permanent node
  uint8_t owns;     // the table was made for this node and is wiped and freed with it
  uint8_t watch;    // whether its table's values may hold it (core/selfheld)
};
static_assert(sizeof(symtab) == sizeof(dataelement));
// The table a ".name" translated under a context lives in: the node's own, or the basic one
// where the node has none.
inline hashtable hometable(const symtab* c) { return c->table ? c->table : c->basic->table; }
// The pushes a node counts of itself; one more pushes a node of its own with the same table.
constexpr int32_t MAXPUSHES = INT32_MAX;

extern const uint8_t rand8[256];

// The symbols that "#IO" and "#CT" always resolve to; entry k stands for system variable k.
extern symbol fixedsyms[8];
constexpr int FIXEDIO = 2;
constexpr int FIXEDCT = 6;

// The system variables the fixed symbols stand for: the environment's eight points, set at
// start-up before "#IO" and "#CT" are first looked up.
void usesystemvariables(point* quads);

// True for the empty symbol (the free slot, the end marker of a chain).
inline bool emptysymbol(const symbol* s) { return !s->name; }

uint32_t largeslot(const char* name);
uint32_t smallslot(const char* name);

// A large table's slots lie on pages (PAGESLOTS slots each) that come in as they are first
// touched. The pages of the large table made last that a name was ever bound in are kept, so
// that a walk over the whole table passes over the others without bringing them in; any other
// table's pages are all walked. False when page `page` of the table holds no symbol.
constexpr uint32_t PAGESLOTS = 4096 / sizeof(symbol);
bool pagemaybebound(hashtable table, uint32_t page);

// Calls f on each slot of a table, in slot order, but those of its pages no name was bound in.
template <typename visit>
void eachslot(hashtable table, visit f) {
  if (table[0].kind == SMALLTABLE) {
    for (uint32_t i = 0; i < SMALLSLOTS; ++i) f(table[i]);
    return;
  }
  for (uint32_t page = 0; page < LARGESLOTS / PAGESLOTS; ++page)
    if (pagemaybebound(table, page))
      for (uint32_t i = page * PAGESLOTS; i < (page + 1) * PAGESLOTS; ++i) f(table[i]);
}
// Calls f on each symbol of a table, in slot order and along each slot's chain.
template <typename visit>
void eachsymbol(hashtable table, visit f) {
  eachslot(table, [&](symbol& slot) {
    for (symbol* s = &slot; s && !emptysymbol(s); s = s->next) f(*s);
  });
}

hashtable makehashtab();
hashtable makesmallhashtab();
symtab* makemeaning(hashtable table);

symbol* checkhash(hashtable table, const char* name);
symbol* checksmallhash(hashtable table, const char* name);
// Find or insert a counted name, in a table of either size. A symbol found releases the caller's
// hold on the given name; a symbol that keeps the given name takes a hold of its own, the caller
// keeping its one.
symbol* hashtab(hashtable table, char* name);
symbol* smallhashtab(hashtable table, char* name);

symbol* getsymandtab(symtab* context, const char* name, hashtable* found_in, hashtable stop);
symbol* meaning(symtab* context, char* name, hashtable* found_in);
symbol* checkmeaning(symtab* context, const char* name);
symbol* checksym_until(symtab* context, const char* name, hashtable stop);

// The node last pushed for a table onto a context (`pushnewtable`), kept with one hold of its
// own for the next push of that table onto that context: while no symbol has changed since it
// was pushed (`tablechanges`, which counts every symbol made or forgotten), that push forms the
// very chain it formed, and the node stands for it again, so that a `$name` bound under it stays
// bound (its cache holds under the context it was found in). The context and the table are only
// compared, never followed: the entry goes as either is freed, before a new node or table can
// take its storage. One entry for each of a few tables, chosen by the table's address.
struct keptnode {
  hashtable table;
  symtab* parent;
  symtab* node;
  uint64_t changes;
};
constexpr int KEPTNODES = 64;
extern keptnode keptnodes[KEPTNODES];
extern uint64_t tablechanges;
[[gnu::always_inline]] inline keptnode& keptfor(hashtable table) {
  auto a = reinterpret_cast<uintptr_t>(table);
  return keptnodes[((a >> 6) ^ (a >> 12)) & (KEPTNODES - 1)];
}
// Pushes a new node for a table onto a context, kept for the next push (pushtable).
symtab* pushnewtable(symtab* context, hashtable table);
// Lets go of the nodes kept for later pushes, as the environment goes.
void letgokeptnodes();
// Pushes a table onto a context: one more push of the context when the table is its own already
// (a call of a function whose table is the running one), the node the last such push made while
// it stands for the same chain, or a new node. The first two, a call's at every run, in line.
[[gnu::always_inline]] inline symtab* pushtable(symtab* context, hashtable table) {
  if (table == context->table && context->count != MAXPUSHES) {
    if (context->count >= 0) ++context->count;
    return context;
  }
  keptnode& k = keptfor(table);
  symtab* c = k.node;
  if (!c || k.table != table || k.parent != context || k.changes != tablechanges || c->count != 0)
    return pushnewtable(context, table);
  c->count = 1;
  takeblock(c);  // the chain's hold, as a new node's
  context->child = c;
  return c;
}
symtab* popsymtabs(symtab* context);
namespace outofline {
symtab* takebackpush(symtab* context);
}
// Takes back one push of the context, as the end of a call and PREVIOUS CONTEXT do: a node pushed
// onto itself counts one push fewer, a node pushed once is taken off (popsymtabs leaves it in
// place at its first pop), and a permanent node, which counts no pushes, stays. Returns the
// context in force after it. A node pushed once that another holds as well (the kept one, at the
// end of every call of a function with a table of its own) is taken off in line.
[[gnu::always_inline]] inline symtab* takebackpush(symtab* context) {
  if (context->count != 1 || !holdcount::letgoshared(context)) return outofline::takebackpush(context);
  context->count = 0;
  context->child = nullptr;
  symtab* parent = context->parent;
  if (parent && parent->child == context) parent->child = nullptr;
  return parent;
}
// Pushes a node that exists already: it becomes the context's child (unless it is the context)
// and counts one more push unless it is permanent. Returns the pushed node.
symtab* pushsymtabs(symtab* context, symtab* pushed);
// Pushes a table made for the new node, which owns it.
symtab* pushowntable(symtab* context, hashtable table);
// Releases one hold on a context node; the last takes the table the node owns with it.
void releasecontext(symtab*& context);
// The value just stored as the meaning of `name` gives up its hold on its context when it is an
// address whose context owns the very table that holds that meaning (an address of one of a
// function's own names kept in another of them): holding it, the table would keep its own node,
// which alone frees it, for ever. It is marked ATHOME instead: while it stays in that table the
// node lives (the table goes only with the node), and every copy taken of it (holdvalue) holds
// the context again. Asked after every store of an address, out of line.
void storedathome(point& stored, const char* name);

// A meaning point let go by its table (FORGET, a wiped table) while name points still held it:
// it holds no value and those points must look their name up again.
constexpr uint16_t FORGOTTEN = 0xFFFF;
inline bool forgotten(const point* meaning) {
  return meaning->rank == ADDRESS && meaning->flags == 0 && meaning->aux == FORGOTTEN;
}

void forgethash(symbol* s);
void subwipe(symbol* s);
void hashwipe(hashtable table);

// A name's symbol in t, made where missing from a copy of the name; null where none can be.
symbol* createin(hashtable t, const char* name);
// A forgotten ".name"'s symbol, in its home table alone, never along the calling contexts (a
// caller's name or a global); made again for an address, none for a value.
symbol* athome(const point* p);
// The symbol a counted key names along the chain from `running`; the key's hold is given up.
symbol* keyed(symtab* running, char* key);
// The one table a content key's name lives in: a ".name"'s among a run's own names (`started`,
// the context it started with), a plain name's the basic table; none for a "$name" or "_name".
hashtable keytable(const symtab* running, const symtab* started, const char* key);
// The symbol FORGET removes of an address, text or AT's key, or none.
symbol* toforget(symtab* running, const symtab* started, const point& t);
// A counted key's symbol in t, made where missing; the caller keeps its own hold on the key.
symbol* keyentry(hashtable t, char* key);
// The symbol AT's key names, made in the key's one table where it has one (keytable), else found
// along the chain; the key's hold is given up.
symbol* madeforkey(symtab* running, const symtab* started, char* key);
// An address of s, holding its name and its meaning.
point addressto(const symbol& s);

int stringcmp(const char* a, const char* b);
// The difference of the first unequal bytes, as unsigned bytes, a's minus b's; 0 when equal.
int strcomp(const char* a, const char* b);
