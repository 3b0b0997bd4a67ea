// The fuzz target: arbitrary bytes are translated sentence by sentence, as EXECUTE does with
// text, and each sentence is run by the machine on an environment made afresh for the input.
//
// The run is kept to itself: files are opened beneath a throw-away directory that is emptied
// after every input, standard input reads nothing, what the programme shows goes nowhere (the
// sanitizers still report on descriptor 2), the instructions that start the editor or a stream
// editor, sleep or wait are left out, and a budget of instructions per sentence ends a long run
// as an interrupt does.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>

#include "core/instructions.h"
#include "core/keptblocks.h"
#include "core/random.h"
#include "core/selfheld.h"
#include "parallel/coprocessor.h"
#include "environment.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"

namespace {

constexpr int64_t BUDGET = 200000;  // instructions one sentence may run

// The throw-away directory is named for the process, so that one left behind by a run that
// crashed (and so never removed its own) is recognised and removed by the next run.
constexpr const char* SCRATCHPREFIX = "/tmp/pelmar-fuzz-";
char scratch[64];  // filled before any static initialiser runs
int invoked = -1;  // the directory the harness was started in

void removestale() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
    std::string path = entry.path().string();
    if (path.rfind(SCRATCHPREFIX, 0) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(path.c_str() + std::strlen(SCRATCHPREFIX), &end, 10);
    if (*end || pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Runs before any static initialiser of the interpreter, so that the directory files are
// opened beneath is the throw-away one; the initialisation below goes back to the starting one.
__attribute__((constructor(101))) void intoscratch() {
  invoked = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  removestale();
  std::snprintf(scratch, sizeof scratch, "%s%ld", SCRATCHPREFIX, static_cast<long>(getpid()));
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  if (mkdir(scratch, 0700) != 0 || chdir(scratch) != 0) {
    std::perror("pelmar fuzz: scratch directory");
    std::exit(1);
  }
}

void removescratch() { std::filesystem::remove_all(scratch); }

void emptyscratch() {
  for (const auto& entry : std::filesystem::directory_iterator(scratch))
    std::filesystem::remove_all(entry.path());
}

// What one input may leave behind in the interpreter's own state.
void freshstate() {
  interp.endprocess = 0;
  interrupted = 0;
  interp.A_Problem = 0;
  interp.PrintOut = 0;
  interp.stepping = 0;
  interp.Trace = interp.Step = 0;
  interp.inspectline = interp.inspectclosed = 0;
  SEED_PRNGS(0, &interp.prngs_seed, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static threadkeeping keeping;  // for every input the engine runs
  // The stack may grow as far as the interpreter lets its own grow at start-up.
  double stacklimit = 0;
  raiselimit(RLIMIT_STACK, stacklimit);
  if (fchdir(invoked) != 0) return 1;
  std::atexit(removescratch);
  if (!std::freopen("/dev/null", "r", stdin)) return 1;
  FILE* nowhere = std::fopen("/dev/null", "w");
  if (!nowhere) return 1;
  stdout = stderr = nowhere;
  makecoprocessors(1);
  initinstrlens();
  installfolders();
  for (uint16_t o : {op::EDIT, op::STREAMEDIT, op::SLEEP, op::WAIT})
    Dispatch[o] = notimplemented;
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
  // The translator reads the closing NUL as the end of the input, and steps past it.
  while (rest <= text.get() + size && !interp.endprocess) {
    if (!fill(code.get(), interp.variables, interp.quads, nullptr, &rest, 0)) break;
    // Each sentence gets the whole budget: a spent budget would leave the next one unbounded.
    budgetsteps(BUDGET);
    interp.sp = machine(code.get(), interp.variables, interp.stack + 1, interp.stack + 1, interp.sp, interp.quads);
    cleanup(code.get());
    collectselfheld();
  }
  budgetsteps(0);
  // The translator's return stack still points at the levels of the last translation: cleared,
  // a level that translation failed to let go of shows as a leak.
  std::fill(std::begin(returnstack), std::end(returnstack), returnentry{});
  releaseenvironment();
  emptyscratch();
  return 0;
}
