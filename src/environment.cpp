#include "environment.h"

#include <cstdlib>
#include <initializer_list>

#include "machine/machine.h"
#include "core/printer.h"

hashtable memory;
symtab* variables;
point quads[8];
point* stacktops;
point* sp;

namespace {

// The names of #IO and #CT, held for the whole run whatever values are assigned to them.
char* systemnames[2];

// A named scalar system variable of one element.
point systemvariable(const char* name, int32_t kind, uint16_t form, uint32_t kindbit) {
  point p{};
  p.flags = ISSCALAR | kindbit;
  p.elements = 1;
  p.data_pointer = newdata(1);
  dataelement& e = p.data_pointer[0];
  e.kind = kind;
  e.form = form;
  e.attributes = NAMED;
  e.name = stringdup(name);
  takeblock(e.name);
  return p;
}

}  // namespace

bool environment() {
  memory = makehashtab();
  variables = makemeaning(memory);
  quads[2] = systemvariable("#IO", INTEGER, NUMBER, HASINTEGER);
  quads[2].data_pointer[0].integer = 1;
  quads[6] = systemvariable("#CT", REAL, LOGICAL, HASREAL);
  quads[6].data_pointer[0].real = 1e-15;
  systemnames[0] = quads[2].data_pointer[0].name;
  systemnames[1] = quads[6].data_pointer[0].name;
  usesystemvariables(quads);
  for (const char* name : {"#IO", "#CT"}) {
    char* counted = stringdup(name);
    hashtab(memory, counted);  // the fixed symbol takes a hold of its own
    release(counted);
  }
  stack = static_cast<point*>(std::calloc(STACKPOINTS, sizeof(point)));
  if (!stack) return false;
  stacktops = &stack[STACKPOINTS - 1];
  sp = stack;
  return true;
}

void releaseenvironment() {
  for (; sp > stack; --sp) dereferencepoint(sp);
  for (symtab* c = variables; c; c = c->parent) hashwipe(c->table);
  release(variables);
  release(memory);
  for (int i : {2, 6}) dereferencepoint(&quads[i]);
  for (char*& name : systemnames) release(name);
  forgethash(&fixedsyms[FIXEDIO]);
  forgethash(&fixedsyms[FIXEDCT]);
  std::free(stack);
  stack = stacktops = sp = nullptr;
  variables = nullptr;
  memory = nullptr;
  for (int i : {2, 6}) quads[i] = point{};
}
