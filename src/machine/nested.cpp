#include "machine/nested.h"

#include <cstdlib>
#include <memory>

#include "core/exception.h"
#include "machine/instructionset.h"
#include "parallel/coprocessor.h"
#include "translator/tokens.h"

int64_t translatefrom(point* code, activation& a, FILE* in, int32_t mode) {
  translationphase reading;
  return fill(code, a.symbols, a.quads, in, nullptr, mode);
}

void runsentence(activation& a, point* code, point* locals, point* base) {
  // A job record no job is pending on may name an instruction of an earlier sentence.
  if (!interp.workersposted) to_coprocessors.step = -1;
  callturn sentence{a, code, nullptr, 0, nullptr};
  sentence.framestart = locals;
  sentence.framebase = base;
  try {
    runturn(a, sentence, 0, true);
  } catch (...) {
    cleanup(code);  // the failed run has joined
    throw;
  }
  // The instruction that ran the sentence takes over the count of a job its last instruction
  // posted, the workers' shares added to the main thread's so that it is the serial one; once
  // only, so that an enclosing sentence takes it over as it stands.
  if (to_coprocessors.step == interp.sentencesteps) {
    int64_t flops = interp.lastflops;
    for (uint32_t i = 1; i < to_coprocessors.slots; ++i) flops += interp.from_coprocessor[i].sliceflops;
    tally::endof(flops);
    to_coprocessors.step = -1;
  }
  cleanup(code);
}

stepresult executetext(activation& a) {
  if (!nestable(a)) return ERROREXIT;  // text that executes itself nests no deeper than calls
  size_t n = a.top->elements;
  std::unique_ptr<char, void (*)(void*)> text(textof(a.top), std::free);
  dropvalue(a.top--);
  auto code = std::make_unique<point[]>(CODEPOINTS);
  char* rest = text.get();
  while (rest < text.get() + n) {
    if (!fill(code.get(), a.symbols, a.quads, nullptr, &rest, 0)) break;
    // A primitive's error abandons the whole sentence, and this text with it.
    runsentence(a, code.get(), a.locals, a.base);
    if (interp.endprocess) break;
  }
  return NEXT;
}
