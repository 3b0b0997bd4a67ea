// Symbol tables and contexts: names bound to their meanings in Pearson-hashed tables, and the
// chain of contexts that a lookup walks from the innermost function out to the basic table.
#pragma once

#include <cstdint>

#include "core/refderef.h"

// One entry of a table. A slot holds the first symbol of its chain in place; every further
// symbol is a block of its own, and every non-empty chain ends with an empty symbol.
struct symbol {
  char* name;      // a counted string; the empty string marks an empty symbol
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
inline bool emptysymbol(const symbol* s) { return s->name[0] == '\0'; }

uint32_t largeslot(const char* name);
uint32_t smallslot(const char* name);

hashtable makehashtab();
hashtable makesmallhashtab();
symtab* makemeaning(hashtable table);

symbol* checkhash(hashtable table, const char* name);
symbol* checksmallhash(hashtable table, const char* name);
// Find or insert a counted name. A symbol found releases the caller's hold on the given name; a
// symbol that keeps the given name takes a hold of its own, the caller keeping its one.
symbol* hashtab(hashtable table, char* name);
symbol* smallhashtab(hashtable table, char* name);

symbol* getsymandtab(symtab* context, const char* name, hashtable* found_in, hashtable stop);
symbol* meaning(symtab* context, char* name, hashtable* found_in);
symbol* checkmeaning(symtab* context, const char* name);
symbol* checksym_until(symtab* context, const char* name, hashtable stop);

// Pushes a table onto a context: a new node (or the one the last such push made, while nothing
// a lookup finds has changed since), or one more push of the context when the table is its own
// already (a call of a function whose table is the running one), which is made in line.
symtab* pushnewtable(symtab* context, hashtable table);
// Lets go of the nodes kept for later pushes, as the environment goes.
void letgokeptnodes();
inline symtab* pushtable(symtab* context, hashtable table) {
  if (table != context->table || context->count == MAXPUSHES) return pushnewtable(context, table);
  if (context->count >= 0) ++context->count;
  return context;
}
symtab* popsymtabs(symtab* context);
// Takes back one push of the context, as the end of a call and PREVIOUS CONTEXT do: a node pushed
// onto itself counts one push fewer, a node pushed once is taken off (popsymtabs leaves it in
// place at its first pop), and a permanent node, which counts no pushes, stays. Returns the
// context in force after it.
symtab* takebackpush(symtab* context);
// Pushes a node that exists already: it becomes the context's child (unless it is the context)
// and counts one more push unless it is permanent. Returns the pushed node.
symtab* pushsymtabs(symtab* context, symtab* pushed);
// Pushes a table made for the new node, which owns it.
symtab* pushowntable(symtab* context, hashtable table);
// Releases one hold on a context node; the last takes the table the node owns with it.
void releasecontext(symtab*& context);

// A meaning point let go by its table (FORGET, a wiped table) while name points still held it:
// it holds no value and those points must look their name up again.
constexpr uint16_t FORGOTTEN = 0xFFFF;
inline bool forgotten(const point* meaning) {
  return meaning->rank == ADDRESS && meaning->flags == 0 && meaning->aux == FORGOTTEN;
}

void forgethash(symbol* s);
void subwipe(symbol* s);
void hashwipe(hashtable table);

int stringcmp(const char* a, const char* b);
// The difference of the first unequal bytes, as unsigned bytes, a's minus b's; 0 when equal.
int strcomp(const char* a, const char* b);
