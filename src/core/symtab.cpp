#include "core/symtab.h"

#include <cstdio>
#include <cstring>

#include "core/contentkeys.h"
#include "core/exception.h"
#include "core/selfheld.h"

const uint8_t rand8[256] = {
    131, 127, 112, 67,  241, 22,  74,  191, 121, 220, 205, 130, 162, 152, 139, 44,
    237, 249, 50,  87,  137, 36,  54,  202, 156, 113, 145, 136, 254, 15,  7,   110,
    82,  132, 184, 134, 128, 27,  31,  11,  72,  12,  5,   122, 99,  142, 159, 154,
    89,  124, 55,  203, 13,  195, 83,  210, 91,  84,  255, 193, 58,  148, 126, 86,
    179, 138, 192, 143, 26,  30,  185, 120, 246, 68,  151, 80,  140, 242, 176, 70,
    114, 201, 173, 232, 71,  4,   155, 209, 163, 92,  97,  189, 129, 119, 64,  248,
    60,  240, 211, 66,  125, 197, 45,  216, 160, 96,  161, 77,  81,  228, 186, 244,
    65,  178, 194, 42,  3,   208, 164, 167, 105, 25,  213, 118, 117, 214, 146, 123,
    20,  9,   188, 238, 230, 10,  190, 111, 247, 23,  175, 38,  206, 174, 59,  0,
    37,  231, 40,  168, 165, 109, 251, 46,  243, 85,  225, 106, 171, 239, 212, 234,
    235, 48,  217, 73,  166, 200, 104, 252, 75,  229, 39,  250, 116, 24,  52,  135,
    57,  88,  62,  215, 150, 157, 8,   33,  226, 69,  182, 29,  141, 183, 227, 187,
    253, 180, 47,  103, 28,  102, 19,  43,  78,  35,  51,  147, 34,  221, 153, 233,
    90,  177, 98,  198, 245, 16,  41,  204, 172, 61,  144, 63,  207, 94,  101, 2,
    17,  158, 6,   18,  32,  115, 133, 49,  224, 21,  170, 169, 76,  1,   108, 236,
    149, 223, 199, 53,  222, 219, 218, 56,  79,  181, 107, 95,  100, 93,  14,  196,
};

namespace {

point* systemvariables;

// A system-variable point is a meaning that is never freed: the count word in front of it
// (in the unused point below it) is kept too high to reach zero.
constexpr int64_t SYSTEMCOUNT = 999999999;

void clear(symbol& s, uint16_t kind) { s = symbol{nullptr, nullptr, nullptr, kind}; }

// The large table made last and the pages of it a name was bound in, a bit each.
struct {
  hashtable table;
  uint64_t bound[LARGESLOTS / PAGESLOTS / 64];
} lastlarge;

void notebound(hashtable t, uint32_t slot) {
  if (t != lastlarge.table) return;
  const uint32_t page = slot / PAGESLOTS;
  lastlarge.bound[page / 64] |= uint64_t{1} << page % 64;
}

// The block is zero-filled: the empty symbols of a small table are written only for their kind.
hashtable maketable(uint32_t slots, uint16_t kind) {
  hashtable t = newblockof<symbol>(slots);
  if (kind) {
    for (uint32_t i = 0; i < slots; ++i) clear(t[i], kind);
  } else {
    lastlarge = {t, {}};
  }
  return t;
}

bool small(hashtable t) { return t[0].kind == SMALLTABLE; }

}  // namespace

uint64_t tablechanges;
keptnode keptnodes[KEPTNODES];

namespace {

bool fixed(const symbol* s) { return s >= fixedsyms && s < fixedsyms + 8; }

symbol* search(hashtable t, const char* name) {
  if (!name[0]) return nullptr;
  for (symbol* s = &t[small(t) ? smallslot(name) : largeslot(name)]; s; s = s->next)
    if (!emptysymbol(s) && stringcmp(s->name, name)) return s;
  return nullptr;
}

symbol* bindfixed(int k, char* name) {
  symbol& s = fixedsyms[k];
  // Every lookup rebinds; the name of the last binding is let go so repeated lookups keep nothing.
  takeblock(name);
  release(s.name);
  s.name = name;
  point* v = &systemvariables[k];
  headerof(v)->count = SYSTEMCOUNT;
  s.meaning = v;
  if (k == FIXEDCT) {
    if (!v->data_pointer || cellat(v, 0).kind == OCTONION)
      std::fputs("WARNING/ERROR: The #CT value is not numerically specified, unspecified results "
                 "can be expected from verbs depending on the Comparison Tolerance",
                 stderr);
    else if (cellat(v, 0).kind == INTEGER && !(v->flags & (ISSCALAR | ISONEELEMENT)))
      v->flags |= COMPLEXED;
  }
  return &s;
}

symbol* findorinsert(hashtable t, char* name) {
  if (std::strcmp(name, "#CT") == 0) return bindfixed(FIXEDCT, name);
  if (std::strcmp(name, "#IO") == 0) return bindfixed(FIXEDIO, name);
  if (!name[0]) return nullptr;
  uint16_t kind = small(t) ? SMALLTABLE : 0;
  const uint32_t slot = kind ? smallslot(name) : largeslot(name);
  symbol* s = &t[slot];
  for (; !emptysymbol(s); s = s->next) {
    if (stringcmp(s->name, name)) {
      release(name);
      return s;
    }
  }
  // The caller's hold on the name is spent on every path: kept by the new symbol, let go of
  // for a symbol found, and let go of when there is no storage for the new one.
  point* m = nullptr;
  symbol* marker;
  try {
    m = newblockof<point>(1);
    marker = newblockof<symbol>(1);
  } catch (...) {
    release(m);
    release(name);
    throw;
  }
  m->rank = ADDRESS;
  clear(*marker, kind);
  takeblock(name);
  *s = symbol{name, m, marker, kind};
  if (!kind) notebound(t, slot);
  ++tablechanges;
  return s;
}

// Lets go of what one symbol holds; a fixed symbol's meaning belongs to the environment.
void unbind(symbol& s) {
  ++tablechanges;
  if (!fixed(&s) && s.meaning) {
    // Name points elsewhere may still hold the meaning block: leave it forgotten, without value.
    dropvalue(s.meaning);
    *s.meaning = point{};
    s.meaning->rank = ADDRESS;
    s.meaning->aux = FORGOTTEN;
    release(s.meaning);
  }
  release(s.name);
}

}  // namespace

symbol fixedsyms[8]{};

void usesystemvariables(point* quads) { systemvariables = quads; }

uint32_t largeslot(const char* name) {
  const auto* b = reinterpret_cast<const unsigned char*>(name);
  uint32_t h1 = b[0], h2 = (b[0] + 1u) & 255u;
  do {
    ++b;
    h2 = rand8[h2 ^ *b];
    h1 = rand8[h1 ^ *b];
  } while (*b);
  return h1 * 256 + h2;
}

uint32_t smallslot(const char* name) {
  const auto* b = reinterpret_cast<const unsigned char*>(name);
  uint32_t h = b[0];
  do {
    ++b;
    h = rand8[h ^ *b];
  } while (*b);
  return h;
}

bool pagemaybebound(hashtable table, uint32_t page) {
  return table != lastlarge.table || (lastlarge.bound[page / 64] >> page % 64 & 1);
}

hashtable makehashtab() { return maketable(LARGESLOTS, 0); }
hashtable makesmallhashtab() { return maketable(SMALLSLOTS, SMALLTABLE); }

symtab* makemeaning(hashtable table) {
  symtab* c = newblockof<symtab>(1);
  *c = symtab{table, nullptr, c, c, -1, 0, 0};
  return c;
}

symbol* checkhash(hashtable table, const char* name) { return search(table, name); }
symbol* checksmallhash(hashtable table, const char* name) { return search(table, name); }
symbol* hashtab(hashtable table, char* name) { return findorinsert(table, name); }
symbol* smallhashtab(hashtable table, char* name) { return findorinsert(table, name); }

symbol* getsymandtab(symtab* context, const char* name, hashtable* found_in, hashtable stop) {
  for (symtab* c = context; c; c = c->parent) {
    *found_in = c->table;
    if (!c->table) continue;
    if (symbol* s = search(c->table, name)) return s;
    if (c->table == stop) return nullptr;
  }
  return nullptr;
}

symbol* meaning(symtab* context, char* name, hashtable* found_in) {
  hashtable searched = nullptr;
  *found_in = nullptr;
  if (symbol* s = getsymandtab(context, name, &searched, context->basic->table)) {
    *found_in = searched;
    return s;
  }
  // A context without a table of its own binds new names in the basic table.
  hashtable own = hometable(context);
  *found_in = own;
  return findorinsert(own, name);
}

symbol* checkmeaning(symtab* context, const char* name) {
  return checksym_until(context, name, context->basic->table);
}

symbol* checksym_until(symtab* context, const char* name, hashtable stop) {
  hashtable searched;
  return getsymandtab(context, name, &searched, stop);
}

namespace {
symtab* newnode(symtab* context, hashtable table) {
  symtab* c = newblockof<symtab>(1);
  *c = symtab{table, context, nullptr, context->basic, 1, 0, 0};
  context->child = c;
  return c;
}
}  // namespace

symtab* pushnewtable(symtab* context, hashtable table) {
  keptnode& k = keptfor(table);
  symtab* c = newnode(context, table);
  symtab* before = k.node;
  k.node = nullptr;
  releasecontext(before);
  takeblock(c);
  k = keptnode{table, context, c, tablechanges};
  return c;
}

symtab* outofline::takebackpush(symtab* context) {
  if (context->count < 0) return context;
  if (context->count > 1) {
    --context->count;
    return context;
  }
  context->count = 0;
  return popsymtabs(context);
}

namespace {
// Lets go of the entries that name a node (as their context) or a table about to be freed.
void letgokeptnodes(const symtab* freed, hashtable table) {
  for (keptnode& k : keptnodes) {
    if (!k.node || (k.parent != freed && (!table || k.table != table))) continue;
    symtab* node = k.node;
    k = keptnode{};
    releasecontext(node);
  }
}
}  // namespace

void letgokeptnodes() {
  for (keptnode& k : keptnodes) {
    symtab* node = k.node;
    k = keptnode{};
    releasecontext(node);
  }
}

symtab* popsymtabs(symtab* context) {
  if (context->count > 0) {
    --context->count;
    return context;
  }
  symtab* parent = context->parent;
  context->child = nullptr;
  if (parent && parent->child == context) parent->child = nullptr;  // no link to a freed node
  releasecontext(context);
  return parent;
}

symtab* pushsymtabs(symtab* context, symtab* pushed) {
  if (pushed != context) context->child = pushed;
  if (pushed->count >= 0) ++pushed->count;
  return pushed;
}

symtab* pushowntable(symtab* context, hashtable table) {
  // The table is the node's to free: a node refused for storage frees it here.
  // A node of its own, never kept for a later push: its table goes with it.
  symtab* c = orrelease(table, [&] { return newnode(context, table); });
  c->owns = 1;
  return c;
}

void releasecontext(symtab*& context) {
  if (!context) return;
  if (blockcount(context) != 1) {
    noteletgo(context);
  } else {
    unwatch(context);
    letgokeptnodes(context, context->owns ? context->table : nullptr);
    if (context->owns && context->table) {
      hashwipe(context->table);
      release(context->table);
    }
  }
  release(context);
}

void storedathome(point& stored, const char* name) {
  symtab* home = stored.context;
  if ((stored.flags & (ISLOCAL | ATHOME)) || !home || !home->owns || !home->table || !name) return;
  symbol* s = search(home->table, name);
  if (!s || s->meaning != &stored) return;
  stored.flags |= ATHOME;
  // The last hold only where the store's own address reached the table through another node:
  // then nothing reaches it any more, and it goes with its node, this meaning's value too.
  releasecontext(home);
}

void forgethash(symbol* s) {
  if (emptysymbol(s)) return;
  unbind(*s);
  symbol* successor = s->next;
  if (!successor) {
    s->name = nullptr;
    s->meaning = nullptr;
    return;
  }
  s->name = successor->name;
  s->meaning = successor->meaning;
  s->next = successor->next;
  release(successor);
}

void subwipe(symbol* s) {
  if (emptysymbol(s)) return;
  unbind(*s);
  s->name = nullptr;
  s->meaning = nullptr;
  symbol* n = s->next;
  s->next = nullptr;
  while (n) {
    symbol* after = n->next;
    if (!emptysymbol(n)) unbind(*n);
    release(n);
    n = after;
  }
}

void hashwipe(hashtable table) {
  eachslot(table, [](symbol& slot) { subwipe(&slot); });
}

int stringcmp(const char* a, const char* b) { return a[0] == b[0] && std::strcmp(a, b) == 0; }

int strcomp(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (; *x == *y; ++x, ++y)
    if (!*x) return 0;
  return *x - *y;
}

symbol* createin(hashtable t, const char* name) {
  char* counted = stringdup(name);
  symbol* s = hashtab(t, counted);
  if (s && s->name == counted) release(counted);  // a new symbol holds the name itself
  return s;
}

symbol* athome(const point* p) {
  hashtable home = hometable(p->context);
  if (symbol* s = checkhash(home, p->name)) return s;
  return p->rank == ADDRESS ? createin(home, p->name) : nullptr;
}

symbol* keyed(symtab* running, char* key) {
  hashtable found;
  symbol* s = meaning(running, key, &found);
  release(key);  // a symbol found or made keeps a hold of its own
  return s;
}

// The one table a content key's name lives in, told by the byte after the key's kind: a ".name"
// among the run's own names (the table the run started with, whatever context it pushed since),
// a plain name in the basic table; none for a "$name" or "_name", found along the running chain.
hashtable keytable(const symtab* running, const symtab* started, const char* key) {
  switch (key[0] ? key[1] : '\0') {
    case '$':
    case '_': return nullptr;
    case '.': return hometable(started);
    default: return running->basic->table;
  }
}

// The symbol FORGET removes: a ".name" looked for in its own table alone, a plain name in the
// basic one alone, so that neither reaches the other of the same spelling; a "$name" or "_name"
// along the running chain. Text and AT's keys go by the key's kind; a missing name changes nothing.
symbol* toforget(symtab* running, const symtab* started, const point& t) {
  const bool named = t.rank == ADDRESS && t.name;
  if (named) {
    switch (t.scope) {
      case namescope::SLIL: return checkhash(hometable(t.context), t.name);
      case namescope::SGIG: return checkhash(running->basic->table, t.name);
      case namescope::SAIL:
      case namescope::SAIG: return keyed(running, stringdup(t.name));
      default: break;
    }
  }
  char* key = named ? stringdup(t.name) : TOAddr(t, 0);
  hashtable home = keytable(running, started, key);
  if (!home) return keyed(running, key);
  symbol* s = checkhash(home, key);
  release(key);
  return s;
}

symbol* keyentry(hashtable t, char* key) {
  takeblock(key);
  symbol* s = hashtab(t, key);
  if (s->name == key) release(key);  // a new symbol holds the key itself; a found one has let go
  return s;
}

symbol* madeforkey(symtab* running, const symtab* started, char* key) {
  hashtable home = keytable(running, started, key);
  if (!home) return keyed(running, key);
  symbol* s = createin(home, key);  // a ".name" never found along the calling contexts
  release(key);                     // createin made its own copy
  return s;
}

point addressto(const symbol& s) {
  point address{};
  address.rank = ADDRESS;
  address.flags = ISADDRESS;
  address.name = s.name;
  takeblock(address.name);
  address.opcode = 1;
  address.body = s.meaning;
  takeblock(address.body);
  return address;
}
