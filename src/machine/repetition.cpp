// Running a function more than once or instead of once: LOOP and REPEAT, the remembered
// results of RESULT and REEVALUATE, and the checks of EACH and MASK.
#include "core/instructions.h"
#include "core/contentkeys.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "machine/structureoperators.h"
#include "core/printer.h"
#include "core/symtab.h"

structureoperator monadiceachoperator;
structureoperator maskoperator;

namespace {

constexpr uint16_t REPEATFORM = op::DISCARD;

// LOOP's counter: the value pushed at each turn, beside LOOP's own hold on its block. When after a
// turn LOOP alone holds the block again (the body has let go of the counter, as one that discards
// it or adds to it does), the next counter is written into that block: a turn then makes no block
// and gives none back. No one else writes into the block meanwhile: LOOP's hold keeps it shared.
class loopcounter {
 public:
  loopcounter() = default;
  loopcounter(const loopcounter&) = delete;
  loopcounter& operator=(const loopcounter&) = delete;
  ~loopcounter() { release(held); }

  void pushat(point* at, int64_t i) {
    if (held && blockcount(held) == 1) {
      join();  // a job the last turn posted may still read the last counter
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
  join();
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
  activation turn = callof(a, f);
  loopcounter counter;
  for (int64_t i = 1; i <= n; ++i) {
    if (args > 0 && !holds(a, args - 1)) return machineerror(a, 800);
    if (repeat) {
      call(a, f, -1, callhold::caller, &turn);
    } else {
      if (args > 0) {
        if (!pushable(a)) return ERROREXIT;
        counter.pushat(a.top + 1, i);
        ++a.top;
      }
      call(a, f, args, callhold::caller, &turn);
    }
    if (a.top != level) {
      join();  // a value the turn left may be a job's result, its block the workers' to write
      while (a.top > level) dropvalue(a.top--);
      return machineerror(a, args == 0 ? 980 : 978);
    }
  }
  operations += static_cast<double>(n);
  return NEXT;
}

bool hasvalue(const point* meaningpoint) { return meaningpoint->flags != 0; }

stepresult remembered(activation& a, bool reevaluate) {
  join();
  if (a.top->rank != FUNCTION) return machineerror(a, 975);
  point f = *a.top;
  int n = f.arguments;
  if ((f.body[0].flags & (ISPROBABLE | INOUT)) || n < 0) return callfunction(a);
  if (!holds(a, n + 1)) return machineerror(a, 800);  // the arguments below f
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
  join();  // the answer may be a job's, complete only once joined: the memory keeps a copy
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

stepresult each(activation& a) {
  join();
  if ((a.top->flags & ISEMPTY) || (a.top[-1].flags & ISEMPTY)) {
    dropvalue(a.top--);
    return NEXT;
  }
  if (a.top->rank != FUNCTION) return machineerror(a, 990);
  if (a.top->arguments != 1 && a.top->arguments != 2) return machineerror(a, 989);
  // Only the monadic form is built; a dyadic function is refused, its operands left alone.
  if (a.top->arguments == 2 || !monadiceachoperator) return machineerror(a, a.top->arguments == 2 ? 994 : 993);
  // A function body is no value to walk.
  if (a.top[-1].rank < 0) return machineerror(a, 994);
  if (a.level + 1 >= MAXLEVEL) return machineerror(a, 806);
  point f = *a.top--;
  try {
    a.top = monadiceachoperator(&f, callcontext(a, f), a.locals, a.base, a.top, a.pc, a.quads,
                                a.level + 1, a.processor);
  } catch (...) {
    *++a.top = f;  // the walk failed with its operand in place: the function goes back above it
    throw;
  }
  dropvalue(&f);
  return NEXT;
}

stepresult mask(activation& a) {
  join();
  if (a.top->rank != FUNCTION) return machineerror(a, 986);
  if (a.top->arguments != 1) return machineerror(a, 987);
  // Names and function bodies are no data and no weights to walk, as for EACH.
  if (a.top[-1].rank < 0 || a.top[-2].rank < 0) return machineerror(a, 994);
  const point& m = a.top[-1];
  if (m.rank != a.top[-2].rank) return machineerror(a, 985);
  for (int32_t i = 0; i < m.rank; ++i)
    if (m.shape_pointer && m.shape_pointer[i].integer % 2 == 0) return machineerror(a, 984);
  if (!maskoperator) return machineerror(a, 993);
  point f = *a.top--;
  try {
    a.top = maskoperator(&f, a.symbols, a.locals, a.base, a.top, a.pc, a.quads, a.level + 1,
                         a.processor);
  } catch (...) {
    *++a.top = f;  // a failed MASK leaves its operands as they were
    throw;
  }
  dropvalue(&f);
  if (a.top > a.base) {
    dropvalue(a.top - 1);
    a.top[-1] = *a.top;
    --a.top;
  }
  return NEXT;
}

}  // namespace

void installrepetition() {
  Dispatch[op::LOOP] = loop;
  Dispatch[op::RESULT] = result;
  Dispatch[op::REEVALUATE] = reevaluate;
  Dispatch[op::EACH] = each;
  Dispatch[op::MASK] = mask;
}
