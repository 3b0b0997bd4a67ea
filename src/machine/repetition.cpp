// Running a function more than once or instead of once: LOOP and REPEAT, and the remembered
// results of RESULT and REEVALUATE.
#include "core/instructions.h"
#include "core/contentkeys.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "core/printer.h"
#include "core/symtab.h"

namespace {

constexpr uint16_t REPEATFORM = op::DISCARD;

// LOOP's counter: the value pushed at each turn, beside LOOP's own hold on its block. When after a
// turn LOOP alone holds the block again (the body has let go of the counter, as one that discards
// it or adds to it does), the next counter is written into that block: a turn then makes no block
// and gives none back. No one else writes into the block meanwhile: LOOP's hold keeps it shared,
// and the turn's call has joined any job that read the last counter.
class loopcounter {
 public:
  loopcounter() = default;
  loopcounter(const loopcounter&) = delete;
  loopcounter& operator=(const loopcounter&) = delete;
  ~loopcounter() { release(held); }

  void pushat(point* at, int64_t i) {
    if (held && blockcount(held) == 1) {
      held[0].integer = i;
      *at = pushed;
    } else {
      release(held);
      integerat(at, i);
      pushed = *at;
      held = at->data_pointer;
    }
    takeblock(held);
  }

 private:
  dataelement* held = nullptr;
  point pushed{};
};

stepresult loop(activation& a) {
  if (a.top->rank != FUNCTION) return machineerror(a, 976);
  const point& count = a.top[-1];
  if (count.rank != 0 || !count.data_pointer || count.data_pointer[0].kind != INTEGER ||
      count.data_pointer[0].integer < 0)
    return machineerror(a, 977);
  bool repeat = a.pc->aux == REPEATFORM;
  point f = *a.top;
  int args = f.arguments;
  if (f.locals > 0) return machineerror(a, 988);
  if (!repeat && args < 0) return machineerror(a, 979);
  int64_t n = count.data_pointer[0].integer;
  --a.top;
  dropvalue(a.top--);
  point* level = a.top;
  struct holder {
    point& f;
    ~holder() { dropvalue(&f); }
  } keep{f};
  callturn turn = callof(a, f);
  loopcounter counter;
  for (int64_t i = 1; i <= n; ++i) {
    bool pushed = !repeat && args > 0;
    if (pushed) {
      if (!pushable(a)) return ERROREXIT;
      counter.pushat(a.top + 1, i);
      ++a.top;
    }
    if (call(a, turn, repeat ? -1 : args) == ERROREXIT) {
      if (pushed) dropvalue(a.top--);  // a refused turn leaves the stack as before it
      return ERROREXIT;
    }
    if (a.top != level) {
      while (a.top > level) dropvalue(a.top--);
      return machineerror(a, args == 0 ? 980 : 978);
    }
  }
  operations += static_cast<double>(n);
  return NEXT;
}

bool hasvalue(const point* meaningpoint) { return meaningpoint->flags != 0; }

stepresult remembered(activation& a, bool reevaluate) {
  if (a.top->rank != FUNCTION) return machineerror(a, 975);
  point f = *a.top;
  int n = f.arguments;
  if ((f.body[0].flags & (ISPROBABLE | INOUT)) || n < 0) return callfunction(a);
  if (!hasarguments(a, n, true)) return machineerror(a, 800);
  // The key: every argument's content key from the deepest up, then the function's own.
  bool probable = false;
  char* key = stringdup("");
  for (point* p = a.top - n; p < a.top; ++p) {
    probable |= (p->flags & ISPROBABLE) != 0;
    p->flags &= ~ISPROBABLE;
    char* k = TOAddr(*p, 0);
    char* joined = stringcat(key, k);
    release(k);
    release(key);
    key = joined;
  }
  char* k = TOAddr(f, 0);
  char* joined = stringcat(key, k);
  release(k);
  release(key);
  --a.top;
  symbol* s = hashtab(a.symbols->basic->table, joined);
  if (s->name == joined) release(joined);  // a new symbol holds the name itself; a found one
                                           // has let go of it already
  if (!reevaluate && hasvalue(s->meaning)) {
    for (int i = 0; i < n; ++i) dropvalue(a.top--);
    stepresult r = pushcopy(a, *s->meaning);
    dropvalue(&f);
    if (r == NEXT && probable) a.top->flags |= ISPROBABLE;
    return r;
  }
  point* below = a.top - n;
  try {
    call(a, f, n, callhold::caller);
  } catch (...) {
    dropvalue(&f);
    throw;
  }
  int64_t results = a.top - below;
  if (results != 1) {
    forgethash(s);  // nothing, or several values, is not one result to remember
  } else if (a.top->flags & ISPROBABLE) {
    forgethash(s);
    f.body[0].flags |= ISPROBABLE;
  } else {
    dropvalue(s->meaning);
    *s->meaning = *a.top;
    holdvalue(s->meaning);
  }
  dropvalue(&f);
  if (results >= 1 && probable) a.top->flags |= ISPROBABLE;
  return NEXT;
}

stepresult result(activation& a) { return remembered(a, false); }
stepresult reevaluate(activation& a) { return remembered(a, true); }

}  // namespace

void installrepetition() {
  Dispatch[op::LOOP] = loop;
  Dispatch[op::RESULT] = result;
  Dispatch[op::REEVALUATE] = reevaluate;
}
