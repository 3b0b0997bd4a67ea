#include "translator/remember.h"

#include <cstring>

#include "core/exception.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/literals.h"

namespace {

// Points in one sentence: 257 bindings of three points each (value, address, SET) stay well
// inside a code buffer.
constexpr int SENTENCEPOINTS = 3 * 257;

bool hasvalue(const symbol& s) { return s.meaning && s.meaning->flags != 0; }

// A name holding the closing byte has no quoted form.
bool quotable(const symbol& s) { return !std::strchr(s.name, QUOTECLOSE); }
// Unquotable names take a fourth point: a string of the name's characters and AT stand for the
// address.
int bindingpoints(const symbol& s) { return quotable(s) ? 3 : 4; }

point namevector(const char* name) {
  uint32_t n = static_cast<uint32_t>(std::strlen(name));
  point p{};
  p.rank = 1;
  p.flags = ISVECTOR | HASASCII;
  p.depth = 1;
  p.elements = n;
  p.last = static_cast<int32_t>(n - 1);
  int64_t extent = n;
  p.shape_pointer = newshape(&extent, 1);
  p.data_pointer = newdata(n);
  for (uint32_t i = 0; i < n; ++i) {
    cellat(p, i).kind = ASCII;
    cellat(p, i).ascii = static_cast<unsigned char>(name[i]);
  }
  return p;
}

void sourceform(FILE* stream, const point& p) {
  interp.PrintOut = 1;
  disass(stream, "", p, 0, 1);
  interp.PrintOut = 0;
}

// Every name is quoted, so that a keyword, a blank, a byte that would end a name or a leading
// prefix or "%" reads back as part of the one name. AT makes the address of a name the quoted
// form cannot hold; it binds in the basic table, as a plain name read at the top level does.
void writebinding(FILE* stream, const symbol& s) {
  sourceform(stream, *s.meaning);
  if (quotable(s)) {
    std::fputs(" @", stream);
    quotename(stream, s.name);
  } else {
    point spelled = namevector(s.name);
    sourceform(stream, spelled);
    dropvalue(&spelled);
    std::fputs(" AT", stream);
  }
  std::fputs(" SET\n", stream);
}

// The listing's own blocks: one that another holder shares is copied before it grows.
void ownblocks(point* v) {
  if (v->shape_pointer && blockcount(v->shape_pointer) != 1) {
    int64_t extent = v->elements;
    dataelement* fresh = newshape(&extent, 1);
    release(v->shape_pointer);
    v->shape_pointer = fresh;
  }
  if (!v->shape_pointer) {
    int64_t extent = v->elements;
    v->shape_pointer = newshape(&extent, 1);
  }
  if (v->data_pointer && blockcount(v->data_pointer) != 1) {
    dataelement* fresh = newdata(v->elements);
    std::memcpy(fresh, cells(v), cellbytes(v->elements));
    referencedataelems(fresh, v->elements);
    release(v->data_pointer);
    v->data_pointer = fresh;
  }
}

}  // namespace

void remember(FILE* stream, symtab* context) {
  for (symtab* c = context; c; c = c->parent) {
    if (!c->table) continue;
    int written = 0;  // points of the open sentence
    eachsymbol(c->table, [&](const symbol& s) {
      if (!hasvalue(s)) return;
      int points = bindingpoints(s);
      if (written + points > SENTENCEPOINTS) {
        std::fputs(".\n", stream);
        written = 0;
      }
      writebinding(stream, s);
      written += points;
      if (written == SENTENCEPOINTS) {
        std::fputs(".\n", stream);
        written = 0;
      }
    });
    if (written) std::fputs(".\n", stream);
  }
  std::fputs(".\n", stream);
}

bool rememberable(symtab* context) {
  bool all = true;
  for (symtab* c = context; c && all; c = c->parent)
    if (c->table)
      eachsymbol(c->table, [&](const symbol& s) { all = all && (!hasvalue(s) || readsback(*s.meaning)); });
  return all;
}

void list_symbols(point** top, symtab* context, char first) {
  point* v = *top;
  eachsymbol(context->table, [&](const symbol& s) {
    if (s.name[0] != first) return;
    ownblocks(v);
    uint32_t n = v->elements + 1;
    v->data_pointer = roomfor(v->data_pointer, n);
    dataelement& e = cellat(v, n - 1);
    e = dataelement{};
    e.kind = SUBARRAY;
    e.subarray = newbox(namevector(s.name));
    v->elements = n;
    v->last = static_cast<int32_t>(n - 1);
    v->shape_pointer[0].integer = n;
    v->flags = (v->flags & ~ISEMPTY) | STRUCTURED;
    v->depth = 2;
  });
  fitdata(*v);
}
