// TRACE, STEP and RUN, the trace line before every point, and the Inspect prompt, at which the
// user runs lines against the running activation.
#include <memory>

#include "core/instructions.h"
#include "core/exception.h"
#include "core/lineeditor.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "machine/nested.h"
#include "core/printer.h"
#include "translator/tokens.h"

namespace {

void tracehook(activation& a, const point& p) {
  std::printf("\nTrace (%2d:%3ld)", a.level, static_cast<long>(a.pc - a.code + 1));
  if (!(a.localwatch & LOCALSTEP)) std::printf(" [%2ld]", static_cast<long>(a.top - a.base + 1));
  tracetitle(stdout, p);
  if (p.rank == OPERATOR && (p.opcode == op::INPUT || p.opcode == op::QUOTEDIN))
    prompt("\n-> ");
  std::fflush(stdout);
}

void stephook(activation& a) {
  auto code = std::make_unique<point[]>(CODEPOINTS);
  while (!interp.endprocess && interp.stepping) {
    char text[40];
    std::snprintf(text, sizeof text, "\nInspect [%ld]: ", static_cast<long>(a.top - a.base + 1));
    prompt(text);
    std::fflush(stdout);
    int64_t n = translatefrom(code.get(), a, stdin, 2);  // an Inspect line
    if (!interp.stepping) {  // BREAK or RUN: the rest goes on without prompts
      cleanup(code.get());
      break;
    }
    if (!n) continue;
    interp.stepping = 0;
    interp.inspectline = 1;
    interp.inspectclosed = 0;
    a.top = machine(code.get(), a.symbols, a.locals, a.base, a.top, a.quads, a.walked);
    interp.stepping = 1;
    cleanup(code.get());
  }
  // A line run to its end lets the point run; OFF ends the interpreter as at the top level.
  if (interp.inspectclosed) {
    interp.inspectclosed = 0;
    interp.endprocess = 0;
  } else if (interp.endprocess) {
    endjump();
  }
}

constexpr uint16_t GLOBALFORM = '^';

// TRACE and STEP for this run, and in their global form for every run.
template <uint8_t watches>
stepresult watchfrom(activation& a) {
  if (a.pc->aux == GLOBALFORM) {
    interp.Trace = 1;
    if (watches & LOCALSTEP) interp.Step = 1;
  }
  a.localwatch |= watches;
  attention = 1;
  interp.stepping = 1;
  return NOBOOKKEEPING;
}

stepresult run(activation& a) {
  if (a.pc->aux == GLOBALFORM) interp.Trace = interp.Step = 0;
  a.localwatch = 0;
  interp.stepping = 0;
  return NOBOOKKEEPING;
}

}  // namespace

void announce(activation& a, const point& p) {
  if ((interp.Trace || (a.localwatch & LOCALTRACE)) && interp.stepping) tracehook(a, p);
  if ((interp.Step || (a.localwatch & LOCALSTEP)) && interp.stepping) stephook(a);
}

void installtracing() {
  Dispatch[op::TRACE] = watchfrom<LOCALTRACE>;
  Dispatch[op::STEP] = watchfrom<LOCALTRACE | LOCALSTEP>;
  Dispatch[op::RUN] = run;
}
