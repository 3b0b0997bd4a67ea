// Tables kept alive by their own values. A function's table belongs to its context node, which
// the function's body holds; a value stored in the table that leads back to the node (an
// address of one of the function's names inside a list or a box, the function's own value)
// holds the node from inside, and the node, which alone frees the table, never goes. Such a
// node is watched from the store on; once a hold on it, or on the body of its function, is let
// go, it is looked at again at the end of the sentence, and a node that nothing outside its own
// table's values holds any more has that table wiped, which lets the whole cycle go.
#pragma once

#include "core/elements.h"
#include "core/symtab.h"

// The node's watch bits (symtab::watch).
constexpr uint8_t WATCHED = 1;  // in the watch list
constexpr uint8_t LETGO = 2;    // a hold on it or on its function's body let go since last looked at

// A value that may lead back to the table it is stored in: a function value, an address not
// kept at home, or a value whose cells hold blocks. Asked at every store into a name, in line.
[[gnu::always_inline]] inline bool mayleadback(const point& v) {
  if (v.rank == FUNCTION) return true;
  if (v.rank == ADDRESS) return !(v.flags & (ISLOCAL | ATHOME));
  if (v.rank < 0 || !v.data_pointer) return false;
  return v.rank == 0 ? holdsblocks(cellat(v, 0).kind) : cellsholdblocks(v.flags);
}

// The value just stored as the meaning of `name` through an address whose context is `home`:
// when that context owns the table the meaning lives in, the node is watched.
void watchstore(symtab* home, const point& stored, const char* name);

namespace outofline {
void noteletgo(symtab* node);
void unwatch(symtab* node);
}
// A hold on a node was let go, others remain (releasecontext): a watched node is marked.
inline void noteletgo(symtab* node) {
  if (node->watch) outofline::noteletgo(node);
}
// A node is freed: it leaves the watch list.
inline void unwatch(symtab* node) {
  if (node->watch) outofline::unwatch(node);
}
// A hold on a function's body was let go, others remain: its own node, when watched, is marked.
void notebodyletgo(const point* body);

// Looks at the watched nodes marked since the last look (every one when `every`, as the
// environment goes) and wipes the table of each that only its own values hold. Called where no
// run is under way and no job is posted: at the end of a top-level sentence, after its
// programme's holds are let go.
void collectselfheld(bool every = false);
