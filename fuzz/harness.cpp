// The fuzz target: arbitrary bytes are translated sentence by sentence, as EXECUTE does with
// text, and each sentence is run by the machine on an environment made afresh for the input.
//
// The run is kept to itself: files are opened beneath a throw-away directory that is emptied
// after every input, standard input reads nothing, what the programme shows goes nowhere (the
// sanitizers still report on descriptor 2), the instructions that start the editor or a stream
// editor, sleep or wait are left out, and a budget of processor time per input ends a long run
// as an interrupt does.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Instructions.h"
#include "PRNGS.h"
#include "coprocessor.h"
#include "exception.h"
#include "instructionset.h"
#include "machine.h"
#include "support.h"
#include "symtab.h"
#include "tokens.h"

namespace {

constexpr int STACKPOINTS = 16584;
hashtable memory;
symtab* variables;
point quads[8];
char* systemnames[2];
point* stacktops;
point* sp;
constexpr long BUDGET_MICROSECONDS = 500000;  // processor time one input may take

char scratch[] = "/tmp/pelmar-fuzz-XXXXXX";
int invoked = -1;  // the directory the harness was started in

// Runs before any static initialiser of the interpreter, so that the directory files are
// opened beneath is the throw-away one; the initialisation below goes back to the starting one.
__attribute__((constructor(101))) void intoscratch() {
  invoked = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!mkdtemp(scratch) || chdir(scratch) != 0) {
    std::perror("pelmar fuzz: scratch directory");
    std::exit(1);
  }
}

void removescratch() { std::filesystem::remove_all(scratch); }

void emptyscratch() {
  for (const auto& entry : std::filesystem::directory_iterator(scratch))
    std::filesystem::remove_all(entry.path());
}

void overbudget(int) { interrupted = SIGINT; }

void budget(long microseconds) {
  itimerval t{};
  t.it_value.tv_usec = microseconds;
  setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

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

// The environment as the interpreter makes it at start-up and releases it at the end.
void environment() {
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
    hashtab(memory, counted);
    release(counted);
  }
  stack = static_cast<point*>(std::calloc(STACKPOINTS, sizeof(point)));
  stacktops = &stack[STACKPOINTS - 1];
  sp = stack;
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
  // Nothing of the input stays reachable from here, so that a block still held shows as a leak.
  variables = nullptr;
  memory = nullptr;
  for (int i : {2, 6}) quads[i] = point{};
  for (char*& name : systemnames) name = nullptr;
}

// What one input may leave behind in the interpreter's own state.
void freshstate() {
  endprocess = 0;
  interrupted = 0;
  A_Problem = 0;
  PrintOut = 0;
  stepping = 0;
  Trace = Step = 0;
  inspectline = inspectclosed = 0;
  SEED_PRNGS(0, &prngs_seed, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (fchdir(invoked) != 0) return 1;
  std::atexit(removescratch);
  if (!std::freopen("/dev/null", "r", stdin)) return 1;
  FILE* nowhere = std::fopen("/dev/null", "w");
  if (!nowhere) return 1;
  stdout = stderr = nowhere;
  std::signal(SIGVTALRM, overbudget);
  makecoprocessors(1);
  initinstrlens();
  installinstructions();
  for (uint16_t o : {op::EDIT, op::STREAMEDIT, op::SLEEP, op::WAIT}) Dispatch[o] = nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = std::make_unique<char[]>(size + 1);
  if (size) std::memcpy(text.get(), data, size);
  text[size] = '\0';
  freshstate();
  environment();
  auto code = std::make_unique<point[]>(CODEPOINTS);
  char* rest = text.get();
  budget(BUDGET_MICROSECONDS);
  // The translator reads the closing NUL as the end of the input, and steps past it.
  while (rest <= text.get() + size && !endprocess) {
    if (!fill(code.get(), variables, quads, nullptr, &rest, 0)) break;
    stacktop = stacktops;
    sp = machine(code.get(), variables, stack + 1, stack + 1, sp, quads, 0, 0);
    cleanup(code.get());
  }
  budget(0);
  releaseenvironment();
  emptyscratch();
  return 0;
}
