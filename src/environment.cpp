/*
 * Builds the state that sentences run on, all reached through `interp`, and takes it down again.
 * The symbol table comes first, since the basic context is made from it; the system variables
 * follow, then the zero-filled operand stack and call records. Teardown empties the stack and the
 * contexts before it frees the tables beneath them. Instruction installation and process limits
 * stand apart and touch none of this state.
 */
#include "environment.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "arrays/arrays.h"
#include "io/files.h"
#include "machine/calls.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "scalar/scalars.h"
#include "core/printer.h"
#include "core/reshape.h"
#include "core/selfheld.h"


namespace {

// The names of #IO and #CT, held for the whole run whatever values are assigned to them.
char* systemnames[2];

}  // namespace

void installfolders() {
  installmachine();
  installarrays();
  installinputoutput();
  installscalars();
}

bool environment() {
  interp.memory = makehashtab();
  interp.variables = makemeaning(interp.memory);
  interp.quads[2] = namedscalar("#IO", INTEGER, NUMBER);
  cellat(interp.quads[2], 0).integer = 1;
  interp.quads[6] = namedscalar("#CT", REAL, LOGICAL);
  cellat(interp.quads[6], 0).real = 1e-15;
  // Index 0 takes its name from quads[2] and index 1 from quads[6]; the extra hold lasts until
  // releaseenvironment.
  for (int i : {0, 1}) {
    systemnames[i] = cellat(interp.quads[i ? 6 : 2], 0).name;
    takeblock(systemnames[i]);
  }
  usesystemvariables(interp.quads);
  for (const char* name : {"#IO", "#CT"}) {
    char* counted = stringdup(name);
    hashtab(interp.memory, counted);  // the fixed symbol takes a hold of its own
    release(counted);
  }
  interp.stack = static_cast<point*>(std::calloc(STACKPOINTS, sizeof(point)));
  if (!interp.stack) return false;
  // The last usable element, whereas callsend below points one past the end.
  interp.stacklast = &interp.stack[STACKPOINTS - 1];
  interp.sp = interp.stack;
  interp.calls = static_cast<callrecord*>(std::calloc(MAXLEVEL, sizeof(callrecord)));
  if (!interp.calls) return false;
  interp.nextcall = interp.calls;
  interp.callsend = interp.calls + MAXLEVEL;
  return true;
}

void releaseenvironment() {
  // Values lie above element 0, so the loop stops there without dropping it.
  for (; interp.sp > interp.stack; --interp.sp) dropvalue(interp.sp);
  letgokeptnodes();
  // Goes from the current context outwards through its parents, while the contexts still exist to
  // be followed.
  for (symtab* c = interp.variables; c; c = c->parent) hashwipe(c->table);
  collectselfheld(true);  // the functions the wipe let go of may still hold themselves
  release(interp.variables);
  release(interp.memory);
  for (int i : {2, 6}) dropvalue(&interp.quads[i]);
  for (char*& name : systemnames) release(name);
  forgethash(&fixedsyms[FIXEDIO]);
  forgethash(&fixedsyms[FIXEDCT]);
  std::free(interp.stack);
  interp.stack = interp.stacklast = interp.sp = nullptr;
  std::free(interp.calls);
  interp.calls = interp.nextcall = interp.callsend = nullptr;
  interp.variables = nullptr;
  interp.memory = nullptr;
  for (int i : {2, 6}) interp.quads[i] = point{};
}

void raiselimit(int resource, double& keep) {
  rlimit l;
  if (getrlimit(resource, &l) != 0) {
    std::fprintf(stderr, "Cannot set limits: %s\n", std::strerror(errno));
    return;
  }
  // Equal limits need no call, but `keep` is still set.
  if (l.rlim_cur < l.rlim_max) {
    l.rlim_cur = l.rlim_max;
    if (setrlimit(resource, &l) != 0)
      std::fprintf(stderr, "Cannot set limits: %s\n", std::strerror(errno));
  }
  keep = static_cast<double>(l.rlim_cur);
}
