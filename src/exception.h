// Numbered errors, warnings and caught signals.
#pragma once

#include <csetjmp>
#include <cstdint>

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

// Where a segmentation or bus fault returns to: the recovery point of the top-level run.
extern sigjmp_buf* fault_jump;

const char* errors(int code);
void exception(int code, point** top, point* instruction);
[[noreturn]] void exceptionjump(int code);
void signalexception(int signal);
void ignoresignal(int signal);
