/*
 * Prints errors to standard error and abandons a sentence by throwing its code, and holds the
 * flags shared with the signal handling.
 */
#include "exception.h"

#include <cstdio>

#include "refderef.h"

uint8_t stepping;
int32_t A_Problem;
uint8_t PrintOut;
uint8_t endprocess;
int16_t violations;
thread_local bool onworker;
sigjmp_buf* fault_jump;

const char* errors(int code) {
  (void)code;
  return "--- Good bye. (999) ---";
}

void exception(int code, point** top, point* instruction) {
  (void)top;
  (void)instruction;
  if (onworker) return;
  // Zero or a negative code prints nothing, yet exceptionjump still throws it.
  if (code > 0) {
    stepping = 1;
    std::fprintf(stderr, "\n%s\n", errors(code));
  }
}

void exceptionjump(int code) {
  exception(code, nullptr, nullptr);
  throw pelmar_error{code};
}

void signalexception(int signal) { (void)signal; }
void ignoresignal(int) {}
