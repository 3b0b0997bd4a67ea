// Numbered errors, warnings and caught signals.
#pragma once

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <new>
#include <stdexcept>

struct point;

// Thrown to the recovery point of the top-level run; carries the code that abandoned the sentence.
struct pelmar_error {
  int code;
};

extern uint8_t stepping;     // set by every error report: trace and offer the Inspect prompt
extern int32_t A_Problem;    // out of storage or interrupted: list and discard the stack top
extern uint8_t PrintOut;     // a value is being printed
extern uint8_t endprocess;   // the interpreter's run has ended
extern int16_t violations;   // segmentation and bus faults caught so far

// True on a worker thread: reports are left to the join, nothing is printed there.
extern thread_local bool onworker;

// The interrupt or quit signal caught and not yet reported, 0 when none: the handler only sets it,
// and the machine reports it with exception(-1000 - interrupted, ...), which clears it.
extern volatile sig_atomic_t interrupted;

// Where a fault signal (segmentation, bus, floating point) returns to: the recovery point of the
// top-level run, armed with sigsetjmp(..., 1) so that the jump unblocks the signal again. Null while
// no run is armed: a fault then stops the process.
extern sigjmp_buf* fault_jump;

const char* errors(int code);
void exception(int code, point** top, point* instruction);
[[noreturn]] void exceptionjump(int code);

// Runs f; storage a C++ container could not get is reported as 27, as any other shortage of
// storage, and unwinds as that error does.
template <typename F>
auto storageguarded(F&& f) -> decltype(f()) {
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
