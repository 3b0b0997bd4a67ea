#include "translator/definitions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/instructions.h"
#include "core/exception.h"
#include "translator/literals.h"
#include "translator/names.h"
#include "translator/pairmarks.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"

namespace {

point functionvalue(point* body, int64_t length) {
  point f{};
  f.rank = FUNCTION;
  f.flags = ISFUNCTION;
  f.name = stringdup(":");
  f.arguments = -1;
  f.elements = static_cast<uint32_t>(length - 1);
  f.body = body;
  return f;
}

struct counts {
  int64_t arguments;
  int64_t locals;
};

// The number after a count word of the header, separators skipped; none: the default.
int64_t countafter(const char* text, const char* word, int64_t none) {
  const char* at = std::strstr(text, word);
  if (!at) return none;
  at += std::strlen(word);
  while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r') ++at;
  errno = 0;
  long long n = std::strtoll(at, nullptr, 10);
  // Beyond 64 bits is out of range as surely as beyond 16.
  if (errno == ERANGE) return n < 0 ? INT64_MIN : INT64_MAX;
  return n;
}

counts headercounts(const char* text) {
  counts c{-1, countafter(text, "VARS", 0)};
  static const struct { const char* word; int64_t arguments; } arities[] = {
      {"NILADIC", 0}, {"MONADIC", 1}, {"DYADIC", 2}, {"TRIADIC", 3}};
  for (const auto& a : arities)
    if (std::strstr(text, a.word)) c.arguments = a.arguments;
  c.arguments = countafter(text, "ARGS", c.arguments);
  if (std::strstr(text, "NEADIC") && c.locals != 0) {
    std::fputs("Warning, a NEADIC can not have local VARS!", stderr);
    c.locals = 0;
  }
  return c;
}

// A context made for the names of a level is held by its points; the translation lets it go.
void leavecontext(symtab*& symbols, symtab* saved) {
  if (symbols == saved) return;
  symtab* own = symbols;
  symbols = saved;
  releasecontext(own);
}

void forceclose(codeposition at, const char* word) {
  while (pcsp > 1) {
    std::fputs("\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n", stderr);
    std::fflush(stderr);
    nofend = 1;
    closedefinition(at, word);
  }
  nofend = 0;
}

}  // namespace

void opendefinition(codeposition at, const char* text) {
  char* name = stringdup(text);
  fixsign(name);
  counts c = headercounts(name);
  int refusal = c.locals < 0 ? 150
                : c.locals > UINT16_MAX || c.arguments > INT16_MAX || c.arguments < INT16_MIN
                    ? 146
                    : 0;
  if (refusal) {
    release(name);
    exception(refusal, nullptr, nullptr);
    return;
  }
  if (pcsp >= RETURNSTACKSIZE || at.pc >= pctop) {
    release(name);
    exceptionjump(807);
  }
  point* header = at.pc;
  returnstack[pcsp] = returnentry{at.pc, pctop, funcvars, at.symbols, nullptr};
  point h{};
  h.rank = FUNCTION;
  h.flags = ISFUNCTION;
  h.name = name;
  h.arguments = static_cast<int16_t>(c.arguments);
  point* body = orrelease(name, [] { return newblockof<point>(CODEPOINTS); });
  h.body = body;
  *header = h;
  body[0] = h;
  body[0].locals = static_cast<uint16_t>(c.locals);
  body[0].opening = OPENSAPART;  // until the body is finished (markopening)
  funcvars = c.locals;
  at.pc = body + 1;
  pctop = body + 1 + (CODEPOINTS - 2);
  at.start = body + 1;
  returnstack[pcsp].start = body + 1;
  ++pcsp;
}

void closedefinition(codeposition at, const char* word) {
  if (pcsp < 2) {
    std::fputs("[Oxmel] error: No FUNCTION pending!\n", stderr);
    return;
  }
  returnentry& entry = returnstack[pcsp - 1];
  int64_t k = at.pc - entry.start;
  point* fend = slot(at.pc);
  point e{};
  e.rank = OPERATOR;
  e.flags = ISOPERATOR;
  e.name = stringdup(word);
  e.opcode = op::FUNCTIONEND;
  *fend = e;
  if (at.symbols != entry.symbols) {
    // The function keeps its own table through its FUNCTIONEND point, and only a function with a
    // table of its own has a context there: the one around the definition is no part of the
    // function, which runs under its caller's. The words after the definition bind in the
    // context that was in force before it.
    fend->context = heldcontext(at.symbols);
    popsymtabs(at.symbols);
    leavecontext(at.symbols, entry.symbols);
  }
  fend[1] = point{};
  const point& f = *entry.pc;  // the function's point, whose body is being finished
  markpairs(entry.start, fend, framed(f));
  marktargets(entry.start, fend);
  markopening(entry.start, fend, f);
  point* body = static_cast<point*>(Reallocate(entry.start - 1, (k + 3) * sizeof(point)));
  body[0].body = body;
  --pcsp;
  at.pc = entry.pc;
  funcvars = entry.funcvars;
  pctop = entry.pctop;
  point& h = *at.pc;
  h.elements = static_cast<uint32_t>(k + 2);
  h.body = body;
  h.flags |= body[0].flags;
  body[0].flags = h.flags;
  body[0].elements = static_cast<uint32_t>(k + 1);
  ++at.pc;
  at.start = returnstack[pcsp - 1].start;
}

point* sentenceend(codeposition at, const char* word) {
  reachedend = true;  // a definition closed by force may still abandon the translation
  forceclose(at, word);
  leavecontext(at.symbols, returnstack[0].symbols);
  return endsentence(at.pc);
}

point* inputend(codeposition at) {
  reachedend = true;
  forceclose(at, "");
  leavecontext(at.symbols, returnstack[0].symbols);
  return endinput(at.pc, at.symbols);
}

void abandoncontexts(symtab* symbols) {
  while (symbols != returnstack[0].symbols) leavecontext(symbols, symbols->parent);
}

point assembled(point* code, int64_t written) {
  int64_t points = written - 1;  // without the sentence's END point
  point* body = static_cast<point*>(Reallocate(code, static_cast<size_t>(points + 3) * sizeof(point)));
  std::memmove(body + 1, body, static_cast<size_t>(points) * sizeof(point));
  point f = functionvalue(body, points + 3);
  body[0] = f;  // the header copy shares the value's name without a hold of its own
  body[0].opening = OPENSAPART;  // over the caller's whole stack
  point& end = body[points + 1];
  end = point{};
  end.rank = OPERATOR;
  end.flags = ISOPERATOR;
  end.name = stringdup(";");
  end.opcode = op::FUNCTIONEND;
  body[points + 2] = point{};
  return f;
}
