/*
 * Runs one sentence per pass. The translation fills a shared instruction array and reports whether
 * there is anything to run; if so, the machine executes the array, its returned stack pointer is
 * kept for the next pass, and the array is cleaned up before being refilled. The end of input is
 * checked only when nothing was run.
 */
#include "mainloop.h"

#include <csetjmp>

#include "core/exception.h"
#include "core/lineeditor.h"
#include "core/selfheld.h"
#include "environment.h"
#include "machine/machine.h"
#include "translator/tokens.h"

namespace {

point instructions[CODEPOINTS];

// Translates one sentence from `in`; false when nothing is to be run.
bool translate(FILE* in) {
  translationphase reading;
  sigjmp_buf fault;
  // Put back on the fault, error and normal ways out, since fault_jump would otherwise point into
  // a frame that is gone.
  sigjmp_buf* enclosing = fault_jump;
  if (sigsetjmp(fault, 0)) {
    fault_jump = enclosing;
    return false;
  }
  fault_jump = &fault;
  int64_t written = 0;
  try {
    written = fill(instructions, interp.variables, interp.quads, in, nullptr, 0);
  } catch (const pelmar_error&) {
    written = 0;
  }
  fault_jump = enclosing;
  return written != 0;
}

}  // namespace

void mainpass(FILE* in, bool quiet) {
  if (!quiet) {
    char text[40];
    std::snprintf(text, sizeof text, "\n\nPelmar [%ld]> ", static_cast<long>(interp.sp - interp.stack));
    prompt(text);
  }
  std::fflush(stdout);
  if (translate(in)) {
    interrupted = 0;  // one that came while the last run ended belongs to no sentence
    interp.sentencesteps = 0;
    interp.sentenceelements = 0;
    interp.sp = machine(instructions, interp.variables, interp.stack + 1, interp.stack + 1, interp.sp, interp.quads);
    cleanup(instructions);
    collectselfheld();
  } else if (inputended(in)) {
    interp.endprocess = 1;
  }
  std::fflush(stdout);
  interp.sessionsteps += static_cast<double>(interp.sentencesteps);
}
