// Start-up, the main loop and shut-down of the interpreter.
#include <pthread.h>
#include <semaphore.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/elements.h"
#include "core/keptblocks.h"
#include "core/lineeditor.h"
#include "core/kinds.h"
#include "core/instructions.h"
#include "core/random.h"
#include "parallel/coprocessor.h"
#include "environment.h"
#include "core/exception.h"
#include "core/timing.h"
#include "machine/machine.h"
#include "machine/instructionset.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "core/reports.h"
#include "mainloop.h"

uint8_t argsc;
char** argsv;
// Counts threads for each processor of -c. Without -c main sets it back to 1, so -th alone starts
// no workers.
uint32_t thrds = 1;
uint32_t requested;  // the processors -c asks for; 0 without it
// The initial value doubles as "not measured": startuplines prints the memory line only once main
// has stored something else here.
double physmem = 16777216.0;
double maxdatamem, maxstackmem;
double starttime;



namespace {

uint8_t quiet;

void usage() {
  std::printf("Usage: %s", argsv[0]);
  std::fputs(" -h -v -vv -q -u ", stdout);
  std::fputs("-c<arg> ", stdout);
  std::fputs("-th<arg> ", stdout);
  std::fputs("-t -p -pp<arg> ", stdout);
  std::fputs("-i{f,t,s} ", stdout);
  std::fputs("\n\n", stdout);
  std::fputs("Where:\n", stdout);
  std::fputs("\t-h \tThis usage message\n", stdout);
  std::fputs("\t-v \tPrint version information.\n", stdout);
  std::fputs("\t-vv \tPrint version and other (possibly) interesting information.\n\n", stdout);
  std::fputs("\t-q \tQuiet, non-interactive mode:\n", stdout);
  std::fputs("\t\tno copyright notice, or any other text,\n", stdout);
  std::fputs("\t\texcept error messages.\n\n", stdout);
  std::fputs("\t-u \tUnconstrain the access to files in directories of higher\n", stdout);
  std::fputs("\t\thierarchical position. Any file the user has permissions\n", stdout);
  std::fputs("\t\tto read/write/append to will be accepted.\n\n", stdout);
  std::fputs("\t-c<number of processors>\n", stdout);
  std::fputs("\t\tUse SMP with <number of processors>.\n", stdout);
  std::fputs("\t-th<threads per processor>\n", stdout);
  std::fputs("\t\tSpecify number of threads per processor (SMP only)\n", stdout);
  std::fputs("\t\tThe default is 4.\n\n", stdout);
  std::fputs("\t-t \tPrint process timing information.\n", stdout);
  std::fputs("\t-p \tPrint performance information.\n", stdout);
  std::fputs("\t-pp<processor speed in MHz>\n", stdout);
  std::fputs("\t\tPrint processor performance information.\n", stdout);
  std::fputs("\t-i \tPrint summary of instruction timings when exiting\n\t\t(if not quiet).\n",
             stdout);
  std::fputs("\t-if \tPrint full summary of instruction timings,\n\t\tincluding floating point "
             "performance, when exiting\n\t\t(if not quiet).\n",
             stdout);
  std::fputs("\t-it \tPrint terse operations/S per instruction,\n\t\twhen exiting (if not "
             "quiet).\n",
             stdout);
  std::fputs("\t-is \tPrint just the summary of average operation timings\n\t\twhen exiting "
             "(if not quiet).\n",
             stdout);
  std::fputs("\n", stdout);
}

// version() hands over a block that must be freed here, as system_architecture() does in
// printversion.
void printbanner() {
  char* banner = version();
  std::printf("%s", banner);
  std::free(banner);
}

void printversion() {
  printbanner();
  char* build = system_architecture();
  std::printf("\n Compiled on: %s\n\n\n", build);
  std::free(build);
}

[[noreturn]] void refuse(const char* message) {
  std::fputs(message, stdout);
  std::exit(1);
}

// Reads the decimal number that follows an option letter; j moves to its last digit.
int64_t number(const char* arg, size_t& j, const char* message) {
  // On entry j stands on the option letter. For "-c12" it moves from 1 to 3 while n goes 1, 12,
  // and the scan's own ++j then meets the terminator.
  int64_t n = 0;
  bool digits = false;
  while (arg[j + 1] >= '0' && arg[j + 1] <= '9') {
    n = n * 10 + (arg[++j] - '0');
    digits = true;
    // Clamping after each digit keeps n far from overflow however long the number is, and lets the
    // callers narrow the result to 32 bits.
    if (n > 1000000000) n = 1000000000;  // no slot count or clock rate reaches this far
  }
  // Zero is refused like a missing number, so requested == 0 in main can only mean that -c was not
  // given.
  if (!digits || n == 0) refuse(message);
  return n;
}

// Ends with status 0 after the usage text, whereas refuse ends with 1.
[[noreturn]] void unrecognised(char c) {
  std::fputs("Unrecognised option: ", stdout);
  std::fputs("-", stdout);
  std::printf("%c\n\n", c);
  usage();
  std::exit(0);
}

// The options are scanned from the last argument to the first; a "-" arms the next letter.
void commandline(int argc, char** argv) {
  argsc = static_cast<uint8_t>(argc);
  argsv = argv;
  // Declared outside both loops, so a "-" that ends one argument arms the first letter of the
  // argument before it: "q -" works as "-q".
  bool armed = false;
  for (int k = argsc - 1; k >= 1; --k) {
    const char* arg = argsv[k];
    for (size_t j = 0; arg[j]; ++j) {
      char c = arg[j];
      char next = arg[j + 1];
      if (c == '-') {
        armed = true;
        continue;
      }
      // An option disarms the scan, so letters behind it come here: in "-qu" the u still takes
      // effect, while in "-qt" the t is passed over.
      if (!armed) {
        if (c == 'u' || c == 'v') interp.constraindirectories = 0;
        else if (c == 'i') interp.opstime = 1;
        continue;
      }
      switch (c) {
        case 'h':
          usage();
          // Options further left on the command line have not been read when this exits, because
          // the scan runs from the right.
          std::exit(0);
        case 'v':
          printversion();
          if (next == 'v') internals();
          std::exit(0);
        case 'q': quiet = 1; break;
        case 'u': interp.constraindirectories = 0; break;
        case 'c':
          requested = static_cast<uint32_t>(
              number(arg, j, "Number of processors shall be given for -c option\n"));
          break;
        case 't':
          if (next == 'h') {
            ++j;
            thrds = static_cast<uint32_t>(
                number(arg, j, "The number of threads must be given for -th option\n"));
          } else if (next == '\0') {
            interp.timing = 1;
          } else {
            unrecognised(next);
          }
          break;
        case 'p':
          if (next == 'p') {
            // Steps onto the second letter, since number() starts reading just after j.
            ++j;
            interp.processor_performance = 1;
            interp.MHz = number(arg, j, "Processor speed must be given for -pp option\n");
          } else if (next == '\0') {
            interp.performance = 1;
          } else {
            unrecognised(next);
          }
          break;
        case 'i':
          // The letter after i is examined but not consumed. The scan meets it next, unarmed, and
          // passes over f, s and t there.
          interp.opstime = 1;
          if (next == 'f') interp.flops = 1;
          else if (next == 's') interp.just_summary = 1;
          else if (next == 't') interp.flops = interp.terse_ops = 1;
          else if (next != '\0') unrecognised(next);
          break;
        default: continue;  // a letter without an option leaves the flag armed
      }
      armed = false;
    }
  }
}

void startuplines() {
  if (interp.processors == 1) {
    std::fputs("Single processor", stdout);
    if (interp.processor_performance) std::printf(", Clock: %ld MHz", static_cast<long>(interp.MHz));
  } else {
    // Slots count the main thread too. With -c2 -th4 there are 2 * 4 + 1 = 9, and (9 - 1) / 4
    // gives back the 2 processors.
    std::printf("Processors: %d, Threads: %d", static_cast<int>((interp.processors - 1) / thrds),
                static_cast<int>(interp.processors));
    if (interp.processor_performance) std::printf("\nCumulative clock: %ld MHz", static_cast<long>(interp.MHz));
  }
  std::fputs("\n", stdout);
  std::fputs("\n", stdout);
  if (physmem != 16777216.0) {
    // An unlimited resident set arrives as about 1.8e19, so it is cut to 2^63 bytes and shown as
    // 8.79609e+12 MiB.
    double m = physmem < 9.223372036854776e18 ? physmem : 9.223372036854776e18;
    std::printf("Available memory: %lg MiB\n", m / 1048576.0);
  }
  std::fputs("\n", stdout);
}

// Signals are handled alike from here on; the phase decides what becomes of them.
void mainloop() {
  installhandlers();
  startlineeditor(quiet);
  while (!interp.endprocess) mainpass(stdin, quiet);
}

// For 3725.5 seconds: hours 1, minutes 125 / 60 = 2, rest 3725.5 - 60 * 62 = 5.5, which prints
// 01:02:05.500000. The fraction is truncated, not rounded, so it cannot reach a full second.
void spent() {
  double e = clockseconds() - starttime;
  int hours = static_cast<int>(e / 3600);
  int minutes = static_cast<int>(static_cast<int>(e - 3600.0 * hours) / 60);
  double rest = e - 60.0 * static_cast<int>(e / 60);
  int seconds = static_cast<int>(rest);
  int micro = static_cast<int>((rest - seconds) * 1000000);
  std::printf("--- Spent: %.2d:%.2d:%.2d.%.06d ---\n\n", hours, minutes, seconds, micro);
}

}  // namespace

int main(int argc, char** argv) {
  // Being declared first, it is destroyed last on every return from main. The std::exit calls
  // under commandline and refuse do not run its destructor.
  threadkeeping keeping;  // what the main thread keeps goes back as main returns
  commandline(argc, argv);
  // The tests compare every word on packed operands with the same values held as cells.
  if (std::getenv("PELMAR_CELLS")) packing = false;
  if (!quiet) printbanner();
  if (requested == 0) {
    interp.processors = thrds = interp.cpus = 1;
  } else {
    // Every slot has a thread and records of its own: a count far past any machine's threads
    // is refused before storage for it is sought, and the product never wraps.
    constexpr uint64_t MAXSLOTS = 65536;
    // Both factors are at most 1000000000, so 64 bits hold the product. The added one is the main
    // thread's slot: -c65535 alone just fits the limit and -c65536 is refused.
    uint64_t slots = static_cast<uint64_t>(thrds) * requested + 1;
    if (slots > MAXSLOTS) refuse("Number of processors shall be given for -c option\n");
    interp.processors = static_cast<uint32_t>(slots);
    interp.cpus = interp.processors;
  }
  try {
    // Makes the records, semaphores and scratch blocks of the slots, the main thread's included,
    // but no thread yet. Even a single slot needs this.
    makecoprocessors(interp.processors);
  } catch (const std::exception&) {  // no storage or no threads for so many slots
    std::printf("Cannot start %ld processors\n", static_cast<long>(interp.processors));
    return 1;
  }
  raiselimit(RLIMIT_DATA, maxdatamem);
  raiselimit(RLIMIT_STACK, maxstackmem);
  rlimit rss;
  getrlimit(RLIMIT_RSS, &rss);
  // This is the soft limit on the process's resident set, not the memory fitted in the machine.
  physmem = static_cast<double>(rss.rlim_cur);
  if (!quiet) startuplines();
  interp.tval = starttime = clockseconds();
  if (!environment()) {
    std::fputs("\n27 - out of main storage.\n", stderr);
    return 1;
  }
  initinstrlens();
  installfolders();
  for (auto& row : InstructionTiming) row = {};
  interp.sp = interp.stack;
  interp.A_Problem = 0;
  if (!quiet) exception(0, nullptr, nullptr);
  // Worked from the slots asked for, for example 9009 with 9, and not worked out again if fewer
  // start below.
  interp.MIN_PARALLEL = 1001 * static_cast<int64_t>(interp.processors);
  // Lets weigh() judge a job by its elements' cost. While this is clear, MIN_PARALLEL alone
  // decides.
  interp.followcosts = true;
  if (interp.processors > 1) {
    to_coprocessors.quads = interp.quads;
    // Passing true only reserves stacks and seeds generators; the threads are made when the first
    // job is posted. The count returned includes the main thread's slot.
    uint32_t started = startcoprocessors(interp.quads, true);
    if (started < interp.processors) {
      // Later jobs are cut by this number, so it must match the slots that were really prepared.
      interp.processors = interp.cpus = started;
      if (!quiet) std::printf(", Succeeded to start %d threads.", static_cast<int>(started));
    }
  }
  // Slot 0 is the main thread's; startcoprocessors has seeded the other slots' generators.
  SEED_PRNGS(0, &interp.prngs_seed, -1);
  interp.sessionsteps = 0;
  mainloop();

  uint32_t inuse = interp.processors;  // stopping the workers leaves one slot
  // Must come before the report, because joining a pending job adds the workers' operations to the
  // timing rows.
  stopcoprocessors(true);
  if (!quiet) {
    if (interp.opstime) timingreport(inuse);
    std::printf("\n%s\n", errors(999));
  }
  std::fputs("\n", stdout);
  releaseenvironment();
  // Must follow stopcoprocessors, which still needs the count of slots made that this call resets
  // to zero.
  releasecoprocessors();
  spent();
  return 0;
}
