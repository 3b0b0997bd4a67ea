// Numbered errors, warnings and caught signals.
#pragma once

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "core/state.h"

struct point;

// Thrown to the recovery point of the top-level run: the code that abandoned the sentence, and
// the stack top the innermost run it unwound left once that run's error exit has run (null
// until then). The runs it passes on its way out end with the stack there, and a walk that
// gives up what the runs left takes it (see unwindnested).
struct pelmar_error {
  int code;
  point* top = nullptr;
};

// The join of a pending worker job, installed by the worker side as it starts the workers (none
// while there are none). An error's listing of the top of the stack calls it first: the top
// may be a result the job is still making.
extern void (*joinpending)();

// The flags below stand apart from the interpreter's record (core/state.h): a signal handler
// writes them, and a handler may only store to a `volatile sig_atomic_t` object of its own
// (fault_jump, read by the fault handler, is one pointer that only the main thread sets).
//
// The interrupt or quit signal caught and not yet reported, 0 when none: the handler only sets it,
// and the machine raises it with interruptjump, which clears it.
extern volatile sig_atomic_t interrupted;

// Set by the handler to the signal at every interrupt or quit, whatever the phase, and cleared
// by the line editor as it begins a line: one that comes while the line is typed drops it.
extern volatile sig_atomic_t lineinterrupt;

// Nonzero while the machine may have to look at a point before it runs it: set with whatever
// asks for that (an interrupt, here by the handler, after `interrupted`; a trace, a step or a
// budget of steps, by the machine), so that the machine tests one flag at every point. It is
// cleared only by the machine, which sets it again while anything still asks.
extern volatile sig_atomic_t attention;

// Where a fault signal (segmentation, bus, floating point) returns to: the recovery point of the
// top-level run or of a translation. Null while none is armed: a fault then stops the process.
// It is armed with sigsetjmp(..., 0), which costs no system call: the handler gives the main
// thread its signal mask back itself before it jumps.
extern sigjmp_buf* fault_jump;

// 1 while the main thread reads and translates a sentence, 0 while it runs one. The handlers
// are installed once and read it: while a sentence is read an interrupt or quit is ignored and
// a bus error takes its default action; during a run both are reported.
extern volatile sig_atomic_t translating;

// A translation from its start to its end, however it ends; the phase before it comes back
// (a translation inside a run, for INPUT or READ, returns to the run).
class translationphase {
 public:
  translationphase() : before(translating) { translating = 1; }
  ~translationphase() { translating = before; }
  translationphase(const translationphase&) = delete;
  translationphase& operator=(const translationphase&) = delete;

 private:
  sig_atomic_t before;
};

// A step run as the scope that holds it ends, however it ends: by a return or by an error
// unwinding past it. For what a step took and must give back, or set, and must put back.
template <class Step>
struct onexit {
  Step step;
  ~onexit() { step(); }
};
template <class Step>
onexit(Step) -> onexit<Step>;

// Installs signalexception for interrupt, quit, segmentation and bus faults and floating-point
// exceptions, once for the interpreter's run, and keeps the signal mask of the main thread for
// the handler to restore.
void installhandlers();

const char* errors(int code);
// Whether a code that unwinds a run is an interrupt's or a quit's.
bool isinterruptcode(int code);
// Reports a numbered error (code > 0: its message, the instruction and, after an interrupt or
// a shortage, the top of the stack) or a warning (code <= 0); nothing on a worker, which leaves
// the report to the join. It only reports: the caller returns or raises.
void exception(int code, point** top, point* instruction);
// The raise of a numbered error: reports it as `exception` does and unwinds to the run's
// recovery point.
[[noreturn]] void exceptionjump(int code, point** top = nullptr, point* instruction = nullptr);
// The raise of the interpreter's end (ENDPROCESS, OFF at the Inspect prompt): every run unwinds
// with the farewell code and nothing more is run.
[[noreturn]] void endjump();
// The raise of the interrupt caught (`interrupted`, which it clears): reported, and the
// sentence abandoned with the top of the stack discarded.
[[noreturn]] void interruptjump();

// Runs f; storage a C++ container could not get is reported as 27, as any other shortage of
// storage, and unwinds as that error does.
template <typename F>
[[gnu::always_inline]] inline auto storageguarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    exceptionjump(27);
  } catch (const std::length_error&) {
    exceptionjump(27);
  }
}
void signalexception(int signal);
void ignoresignal(int signal);
