// Running a function more than once: LOOP and REPEAT.
#include "core/instructions.h"
#include "core/counter.h"
#include "machine/instructionset.h"
#include "machine/machine.h"

namespace {

constexpr uint16_t REPEATFORM = op::DISCARD;

// Where LOOP stands between turns. A turn that ends as it should goes straight on to the next
// (betweenturns); any other end, the last, and one that would join, make a block or report the
// full stack, go back to the loop in `loop`.
struct loopturns : betweenturns {
  int64_t i, n;
  point* level;
  int args;       // the frame's arguments, the counter pushed for each turn among them when
                  // above 0; none for REPEAT (-1: the caller's whole stack)
  bool discards;  // the body begins with a DISCARD, of the counter, as its end's mark says
  loopcounter counter;
};

bool loopnext(betweenturns& b, activation& run) {
  auto& t = static_cast<loopturns&>(b);
  point* top = run.top;
  if (top != t.level || t.i == t.n || interp.workersposted) return false;
  if (t.args < 0) {
    nextframe(run, run.base, top);
  } else if (t.args == 0) {
    nextframe(run, top + 1, top);
  } else if (top >= interp.stacklast || !t.counter.rewritable()) {
    return false;
  } else if (t.discards) {
    // The counter pushed and the DISCARD run as the run's loop would, where nothing watches.
    if (attention) return false;
    t.counter.discardedat(top + 1, t.i + 1);
    nextframe(run, top + 2 - t.args, top + 1);
    run.top = top;
    ++run.pc;
    interp.sentencesteps += 1;
  } else {
    t.counter.rewriteat(top + 1, t.i + 1);
    nextframe(run, top + 2 - t.args, top + 1);
  }
  ++t.i;
  return true;
}

stepresult loop(activation& a) {
  if (a.top->rank != FUNCTION) return machineerror(a, 976);
  const point& count = a.top[-1];
  if (count.rank != 0 || !count.data_pointer || cellat(count, 0).kind != INTEGER ||
      cellat(count, 0).integer < 0)
    return machineerror(a, 977);
  bool repeat = a.pc->aux == REPEATFORM;
  point f = *a.top;
  int args = f.arguments;
  if (localsof(f) > 0) return machineerror(a, 988);
  if (!repeat && args < 0) return machineerror(a, 979);
  int64_t n = cellat(count, 0).integer;
  --a.top;
  dropvalue(a.top--);
  point* level = a.top;
  const onexit keep{[&f] { dropvalue(&f); }};
  callturn turn = callof(a, f);
  const bool pushed = !repeat && args > 0;
  loopturns turns;
  turns.next = loopnext;
  turns.args = repeat ? -1 : args;
  turns.n = n;
  turns.level = level;
  turns.discards = f.body[f.elements - 1].discards;
  goonbetween(turn, a, turns);
  for (turns.i = 1; turns.i <= n; ++turns.i) {
    if (pushed) {
      if (!pushable(a)) return ERROREXIT;
      turns.counter.pushat(a.top + 1, turns.i);
      ++a.top;
    }
    if (runturn(a, turn, turns.args, true) == ERROREXIT) {
      if (pushed) dropvalue(a.top--);  // a refused turn leaves the stack as before it
      return ERROREXIT;
    }
    if (a.top != level) {
      while (a.top > level) dropvalue(a.top--);
      return machineerror(a, args == 0 ? 980 : 978);
    }
  }
  tally::mainelements(n);
  return NEXT;
}

}  // namespace

void installrepetition() {
  Dispatch[op::LOOP] = loop;
}
