#include "core/selfheld.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/elements.h"
#include "core/instructions.h"
#include "core/state.h"

namespace {

// Each watched node, with the holds on it that its last look found among the blocks reached from
// it when that look found more on it than those (-1 when it did not, or a store came since): while
// the node counts more holds than that, it is held from outside without another walk. A store of a
// value that may lead back is the one way the holds found from the node grow; a release lowers the
// node's count with them.
std::unordered_map<symtab*, int64_t> watched;
bool anyletgo;

void mark(symtab* node) {
  if (thisthread.onworker) return;  // a worker's copies let go only of holds others keep
  node->watch |= LETGO;
  anyletgo = true;
}

// The blocks reached from a node through what each of them holds, each with the holds found on
// it. The walk reads the holds as the releases of core/refderef let them go: a value's data
// block, a box, a function value's body and context, a name point's context unless it is kept at
// home, a body's points and its function's own context beside its end, an owned node's table's
// values. A hold it does not follow (a file's, a yielded continuation's) counts as one from
// outside: the walk may find a cycle still held, never a held block free.
class holdwalk {
 public:
  explicit holdwalk(symtab* root) : root(root) {
    found[root] = 0;
    pending.push_back({NODE, root, nullptr, 0});
    while (!pending.empty()) {
      item i = pending.back();
      pending.pop_back();
      expand(i);
    }
  }

  // The holds on the root found among the blocks reached from it.
  int64_t rootinside() const { return found.at(root); }

  // Whether anything outside the blocks found holds a block from which the root is reached.
  bool heldfromoutside() const {
    std::vector<const void*> live;
    for (const auto& [block, inside] : found) {
      int64_t count = blockcount(block);
      if (count >= 0 && count < inside) return true;  // holds miscounted: take it as held
      if (count < 0 || count > inside) live.push_back(block);  // a permanent block is held
    }
    std::vector<std::pair<const void*, const void*>> sorted = edges;
    std::sort(sorted.begin(), sorted.end());
    std::unordered_set<const void*> reached(live.begin(), live.end());
    while (!live.empty()) {
      const void* from = live.back();
      live.pop_back();
      if (from == root) return true;
      auto first = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(from, static_cast<const void*>(nullptr)));
      for (auto e = first; e != sorted.end() && e->first == from; ++e)
        if (reached.insert(e->second).second) live.push_back(e->second);
    }
    return false;
  }

 private:
  enum kind : uint8_t { NODE, BODY, CELLS, BOX };
  struct item {
    kind what;
    const void* block;
    const dataelement* cells;  // of CELLS: the value's elements, and how many to look at
    uint32_t count;
  };

  const symtab* root;
  std::unordered_map<const void*, int64_t> found;
  std::vector<std::pair<const void*, const void*>> edges;
  std::vector<item> pending;

  void hold(const void* from, kind what, const void* block, const dataelement* cells = nullptr,
            uint32_t count = 0) {
    if (!block) return;
    edges.emplace_back(from, block);
    auto [at, fresh] = found.try_emplace(block, 0);
    ++at->second;
    if (fresh) pending.push_back({what, block, cells, count});
  }

  static bool instructionrank(int32_t rank) { return rank <= LABEL && rank >= LOCALVARIABLE; }
  static bool namerank(int32_t rank) {
    return instructionrank(rank) && rank != OPERATOR && rank != FUNCTION;
  }

  // What a value in `from` holds, as dropvalue lets it go: an operator point, a body's end among
  // them, holds no context of its own there.
  void value(const void* from, const point& v) {
    if (v.rank == 0 && v.data_pointer) {
      hold(from, CELLS, v.data_pointer, cells(v), holdsblocks(cellat(v, 0).kind) ? 1 : 0);
    } else if ((v.rank == ADDRESS && (v.flags & ISLOCAL)) || (!v.data_pointer && !namerank(v.rank))) {
      return;
    } else if (v.rank == FUNCTION) {
      hold(from, BODY, v.body);
      hold(from, NODE, v.context);
    } else if (instructionrank(v.rank)) {
      if (!(v.flags & ATHOME)) hold(from, NODE, v.context);
    } else {
      hold(from, CELLS, v.data_pointer, cells(v), cellsholdblocks(v.flags) ? v.elements : 0);
    }
  }

  void expand(const item& i) {
    switch (i.what) {
      case NODE: {
        const auto* node = static_cast<const symtab*>(i.block);
        if (!node->owns || !node->table || blockcount(node) < 0) return;
        eachsymbol(node->table, [&](const symbol& s) {
          if (s.meaning) value(node, *s.meaning);
        });
        return;
      }
      case BODY: {
        const auto* body = static_cast<const point*>(i.block);
        const point* p = body + 1;
        for (; p->flags; ++p) value(body, *p);
        const point& end = p[-1];
        if (p > body + 1 && end.rank == OPERATOR && end.opcode == op::FUNCTIONEND)
          hold(body, NODE, end.context);
        return;
      }
      case CELLS: {
        for (uint32_t k = 0; k < i.count; ++k) {
          const dataelement& e = i.cells[k];
          if (e.kind == SUBARRAY) hold(i.block, BOX, e.subarray);
          else if (e.kind == FUNCTION) hold(i.block, BODY, e.instruction.body);
        }
        return;
      }
      case BOX:
        value(i.block, *static_cast<const point*>(i.block));
        return;
    }
  }
};

// Wipes the node's table when nothing outside the cycle holds it; the wipe lets the cycle go,
// the node last, held here until the wipe is over.
void collect(symtab* node, int64_t& inside, bool walk) {
  if (!walk && inside >= 0 && blockcount(node) > inside) return;
  holdwalk holds(node);
  if (holds.heldfromoutside()) {
    inside = blockcount(node) > holds.rootinside() ? holds.rootinside() : -1;
    return;
  }
  takeblock(node);
  hashwipe(node->table);
  releasecontext(node);
}

}  // namespace

void watchstore(symtab* home, const point& stored, const char* name) {
  if (!home || !home->owns || !home->table || !name) return;
  if (home->watch) {
    watched[home] = -1;  // the store may add holds on the node among those its table reaches
    return;
  }
  symbol* s = checkhash(home->table, name);
  if (!s || s->meaning != &stored) return;
  try {
    watched.emplace(home, -1);
  } catch (...) {
    return;  // without storage for the entry the node is not watched: it may stay, as before
  }
  home->watch = WATCHED;
}

void outofline::noteletgo(symtab* node) { mark(node); }

void outofline::unwatch(symtab* node) {
  watched.erase(node);
  node->watch = 0;
}

void notebodyletgo(const point* body) {
  // The function's own node is held beside the body's end point, which the header counts to.
  uint32_t end = body[0].elements;
  if (end == 0 || static_cast<uint64_t>(blocksize(body)) / sizeof(point) <= end) return;
  const point& last = body[end];
  if (last.rank != OPERATOR || last.opcode != op::FUNCTIONEND || !last.context) return;
  if (last.context->watch) mark(last.context);
}

void collectselfheld(bool every) {
  if (!every && !anyletgo) return;
  // A wipe lets go of holds on other watched nodes, and frees some: each round looks at those
  // marked in the one before, each still watched when its turn comes.
  while (every || anyletgo) {
    anyletgo = false;
    std::vector<symtab*> look;
    try {
      for (const auto& entry : watched)
        if (every || (entry.first->watch & LETGO)) look.push_back(entry.first);
      for (symtab* node : look) node->watch &= ~LETGO;
      // As the environment goes every node is walked: the holds a look found may have grown
      // through another table the walk reaches, whose stores do not reach this entry.
      for (symtab* node : look)
        if (auto at = watched.find(node); at != watched.end()) collect(node, at->second, every);
    } catch (...) {
      return;  // no storage for the walk: the nodes stay as they are until a later look
    }
    every = false;
  }
}
