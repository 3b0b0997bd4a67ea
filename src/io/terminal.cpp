// The terminal: lines typed in are run or taken as characters, values are shown, the
// programme waits or sleeps, and the clock and the bound names are pushed.
#include <poll.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <memory>

#include "core/instructions.h"
#include "core/exception.h"
#include "core/lineeditor.h"
#include "io/files.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "translator/remember.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"
#include "machine/nested.h"

namespace {

// Raises an interrupt caught while waiting, which abandons the sentence.
void pollinterrupt() {
  if (interrupted) interruptjump();
}

// Waits until standard input has a byte (or its end) to give, watching for an interrupt. Bytes
// already in the stream's buffer, or in the line editor's line, need no wait.
void waitforinput() {
  if (lineedited(stdin)) {
    if (!awaitedline()) pollinterrupt();
    return;
  }
  constexpr int SLICE = 100;  // milliseconds: how late an interrupt may be noticed at worst
  while (stdin->_IO_read_ptr >= stdin->_IO_read_end) {
    pollinterrupt();
    pollfd p{fileno(stdin), POLLIN, 0};
    int ready = poll(&p, 1, SLICE);
    pollinterrupt();
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
  }
}

stepresult input(activation& a) {
  if (!pushable(a) || !nestable(a)) return ERROREXIT;
  waitforinput();
  point* before = a.top;
  auto code = std::make_unique<point[]>(CODEPOINTS);
  // The typed line runs in a frame of its own: it cannot reach the values below. An interrupt
  // that dropped it on a line that continued it abandons the sentence, as one while INPUT waits.
  if (translatefrom(code.get(), a, stdin, 1)) {
    runsentence(a, code.get(), a.top + 1, a.top + 1);
  } else if (int signal = droppedby()) {
    interrupted = signal;
    interruptjump();
  }
  if (a.top <= before) *++a.top = emptyvector(0);
  return NEXT;
}

stepresult quotedin(activation& a) {
  if (!pushable(a)) return ERROREXIT;
  std::string line;
  for (;;) {
    waitforinput();
    int c = inputbyte(stdin);
    if (c == EOF || c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  *++a.top = textvalue(line);
  return NEXT;
}

stepresult wait(activation&) {
  std::fputs("\nWaiting... press ENTER to continue: ", stderr);
  waitforinput();
  inputbyte(stdin);
  return NEXT;
}

// The usual forms end the line (an empty value is only the line end); REVEAL and TELL do not.
void show(activation& a) {
  if (a.pc->aux != op::PRINT) {
    dump(stdout, "", *a.top);
  } else if (a.top->flags & ISEMPTY) {
    std::fputs("\n", stdout);
  } else {
    dump(stdout, "", *a.top);
    std::fputs("\n", stdout);
  }
}

stepresult output(activation& a) {
  show(a);
  return NEXT;
}

stepresult print(activation& a) {
  show(a);
  return discard(a);
}

// Sleeps for t; false when a signal ended the sleep early (an interrupt is reported).
bool doze(timespec t) {
  if (nanosleep(&t, nullptr) == 0) return true;
  pollinterrupt();
  return false;
}

// Whole seconds in slices that fit a timespec whatever the duration, then the microseconds.
void pause(double seconds) {
  constexpr double SLICE = 86400;
  double whole = std::floor(seconds);
  long micro = static_cast<long>((seconds - whole) * 1000000);
  for (double left = whole; left > 0; left -= SLICE) {
    double slice = left < SLICE ? left : SLICE;
    if (!doze(timespec{static_cast<time_t>(slice), 0})) return;
  }
  doze(timespec{0, micro * 1000});
}

stepresult sleepinstruction(activation& a) {
  const point* p = a.top;
  if (!(p->flags & (ISSCALAR | ISONEELEMENT)) || !(p->flags & (HASINTEGER | HASREAL)) ||
      !p->data_pointer)
    return NEXT;
  const dataelement& e = cellat(p, 0);
  double seconds;
  if (e.kind == REAL) seconds = e.real;
  else if (e.kind == INTEGER) seconds = static_cast<double>(e.integer);
  else return NEXT;
  if (!std::isfinite(seconds) || seconds < 0) return machineerror(a, 949);
  pause(seconds);
  return discard(a);
}

stepresult timeinstruction(activation& a) {
  if (!pushable(a)) return ERROREXIT;
  interp.tval = clockseconds();
  point v = summation;
  v.flags = ISSCALAR | HASREAL;
  v.data_pointer = newdata(1);
  cellat(v, 0).kind = REAL;
  cellat(v, 0).form = TIME;
  cellat(v, 0).real = interp.tval / 86400 + 2440587.5;  // the Julian day
  *++a.top = v;
  return NEXT;
}

stepresult names(activation& a, char first) {
  if (!pushable(a)) return ERROREXIT;
  point v = emptyvector(0);
  *++a.top = v;
  // A context without a table of its own binds its names in the basic table.
  list_symbols(&a.top, a.symbols->table ? a.symbols : a.symbols->basic, first);
  return NEXT;
}

stepresult variables(activation& a) { return names(a, '_'); }
stepresult functions(activation& a) { return names(a, '.'); }

}  // namespace

void installterminal() {
  Dispatch[op::INPUT] = input;
  Dispatch[op::QUOTEDIN] = quotedin;
  Dispatch[op::WAIT] = wait;
  Dispatch[op::OUTPUT] = output;
  Dispatch[op::PRINT] = print;
  Dispatch[op::SLEEP] = sleepinstruction;
  Dispatch[op::TIME] = timeinstruction;
  Dispatch[op::VARIABLES] = variables;
  Dispatch[op::FUNCTIONS] = functions;
}
