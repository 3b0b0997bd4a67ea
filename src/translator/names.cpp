#include "translator/names.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/instructions.h"
#include "core/exception.h"
#include "translator/literals.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"

namespace {

std::string operat;  // the plain name or the comment being read

bool indefinition() { return pcsp > 1; }

void markglobal() {
  if (point* h = headercopy()) h->flags |= GLOBAL;
}

// The first local form of a level gives it a table of its own, pushed on the context in force.
void localtable(symtab*& symbols) {
  if (returnstack[pcsp - 1].symbols != symbols) return;
  symbols = pushowntable(symbols, makesmallhashtab());
}

symbol* findorinsert(hashtable table, const char* name) {
  char* counted = stringdup(name);
  symbol* s = hashtab(table, counted);
  // A symbol that kept our copy holds it twice now; one hold is the point's below.
  if (s->name != counted) takeblock(s->name);
  return s;
}

point namepoint(int32_t rank, uint32_t flags, uint8_t scope) {
  point p{};
  p.rank = rank;
  p.flags = flags;
  p.opcode = 1;
  p.scope = scope;
  return p;
}

void bind(point& p, const symbol* s) {
  takeblock(s->meaning);
  p.body = s->meaning;
}

void put(point*& pc, const point& p) {
  *slot(pc) = p;
  ++pc;
}

uint8_t scope(char prefix) {
  switch (prefix) {
    case ANYGLOBAL: return namescope::SAIG;
    case ANYLOCAL: return namescope::SAIL;
    case LOCALONLY: return namescope::SLIL;
    default: return namescope::SGIG;
  }
}

}  // namespace

symtab* heldcontext(symtab* context) {
  if (!context->table) context->table = context->basic->table;
  takeblock(context);
  return context;
}

point* headercopy() { return pcsp > 1 ? returnstack[pcsp - 1].start - 1 : nullptr; }

void recordname(uint8_t unresolved) {
  if (!indefinition()) return;
  if (varsp >= VARSTACKSIZE) {
    exception(808, nullptr, nullptr);
    return;
  }
  varstack[varsp++] = unresolved;
}

void writename(point*& pc, symtab*& symbols, char prefix, bool address, const char* name) {
  slot(pc);
  uint32_t kindflags = address ? ISADDRESS : ISVARIABLE;
  point p = namepoint(address ? ADDRESS : VARIABLE, kindflags, scope(prefix));
  symtab* context = symbols;
  symbol* found = nullptr;
  switch (prefix) {
    case PLAIN: {
      p.flags |= ISOPERATOR;
      symbol* s = findorinsert(symbols->basic->table, name);
      p.name = s->name;
      bind(p, s);
      if (address) {
        context = symbols->basic;
        recordname(1);
      }
      if (indefinition()) markglobal();
      break;
    }
    case ANYGLOBAL:
      p.name = stringdup(name);
      if (!indefinition()) break;
      found = checkmeaning(symbols, name);
      if (address) {
        if (found) bind(p, found);
        else markglobal();
        recordname(0);
      } else {
        recordname(found ? 0 : 1);
        if (!found) markglobal();
      }
      break;
    case ANYLOCAL:
      p.name = stringdup(name);
      if (!indefinition()) break;
      found = checkmeaning(symbols, name);
      if (found) {
        bind(p, found);
        recordname(0);
      } else {
        localtable(symbols);
        if (!address) {
          recordname(1);
          markglobal();
        }
      }
      context = symbols;
      break;
    default: {
      // A ".name" lives in one table, its home, and is looked for nowhere else: inside a
      // definition the function's own; in a sentence, the table of the context it is
      // translated under (the global names at the prompt, a function's own table for the text
      // that function runs).
      if (indefinition()) {
        localtable(symbols);
        context = symbols;
      } else {
        context = returnstack[0].symbols;
      }
      symbol* s = findorinsert(hometable(context), name);
      p.name = s->name;
      bind(p, s);
      if (address) recordname(0);
    }
  }
  p.elements = static_cast<uint32_t>(std::strlen(p.name));
  p.context = heldcontext(context);
  put(pc, p);
}

void quotedname(point*& pc, symtab*& symbols, bool address, const char* text) {
  if (!*text) {
    exception(23, nullptr, nullptr);
    return;
  }
  char prefix = text[0];
  // A second opening byte turns the prefixes off: the rest is the plain name as it stands, so
  // that a name such as ".v" or "_u" made at run time reads back as itself. Nothing after it
  // is no name, as nothing after the first.
  if (prefix == QUOTEOPEN) {
    if (!text[1]) exception(23, nullptr, nullptr);
    else writename(pc, symbols, PLAIN, address, text + 1);
    return;
  }
  unsigned char next = static_cast<unsigned char>(text[1]);
  bool starts = next == '_' || (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z');
  if ((prefix == ANYGLOBAL || prefix == ANYLOCAL || prefix == LOCALONLY) && starts)
    writename(pc, symbols, prefix, address, text + 1);
  else
    writename(pc, symbols, PLAIN, address, text);
}

void labeldefinition(point*& pc, point* start, symtab*& symbols, const char* name) {
  slot(pc);
  localtable(symbols);
  symbol* s = findorinsert(symbols->table, name);
  dataelement e{};
  e.kind = INTEGER;
  e.form = NUMBER;
  e.integer = pc - start + 2;
  point value = scalarpoint(e);
  dropvalue(s->meaning);  // a label defined again takes its new place
  *s->meaning = value;
  point p{};
  p.rank = OPERATOR;
  p.flags = ISOPERATOR;
  p.name = s->name;  // the hold findorinsert took
  p.opcode = op::NOOP;
  put(pc, p);
}

void labeluse(point*& pc, symtab*& symbols, const char* name) {
  slot(pc);
  localtable(symbols);
  symbol* s = findorinsert(symbols->table, name);
  point p = namepoint(LABEL, ISADDRESS, 0);
  p.target = 0;  // until its body is finished
  p.name = s->name;
  p.elements = static_cast<uint32_t>(std::strlen(s->name));
  bind(p, s);
  p.context = heldcontext(symbols);  // the table that holds the label lives as long as its uses
  put(pc, p);
}

void localvariable(point*& pc, char* text, bool address) {
  point* at = slot(pc);
  bool highminus = static_cast<unsigned char>(text[0]) == 0xAF;
  fixsign(text);
  int64_t n = highminus ? 0 : std::strtoll(text, nullptr, 10);
  point p{};
  p.rank = address ? LOCALADDRESS : LOCALVARIABLE;
  p.flags = ISLOCAL | (address ? ISADDRESS : ISVARIABLE);
  p.elements = 1;
  p.data_pointer = newdata(1);
  cellat(p, 0).kind = INTEGER;
  cellat(p, 0).form = NUMBER;
  cellat(p, 0).integer = n - 1;
  p.slotindex = n >= 1 && n <= UINT16_MAX ? static_cast<uint16_t>(n) : 0;
  put(pc, p);
  if (address) recordname(0);
  int error = funcvars <= 0 ? 151 : n <= 0 ? 150 : n > funcvars ? 152 : 0;
  if (error) exception(error, nullptr, at);
}

void comment(point*& pc, const char* text) {
  point p{};
  slot(pc);
  p.rank = OPERATOR;
  p.flags = ISOPERATOR;
  p.name = stringdup(text);
  p.opcode = op::NOOP;
  p.aux = op::CONTEXT;
  put(pc, p);
}

void namebegin(const char* text, size_t length) { operat.assign(text, length); }
void nameappend(const char* text, size_t length) { operat.append(text, length); }
const char* namedone() { return operat.c_str(); }
