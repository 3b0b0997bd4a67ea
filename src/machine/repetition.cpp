// Running a function more than once or instead of once: LOOP and REPEAT, and the remembered
// results of RESULT and REEVALUATE.
#include <vector>

#include "core/instructions.h"
#include "core/contentkeys.h"
#include "machine/binding.h"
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

  // Whether the next counter goes into the block of the last, which rewriteat writes.
  bool rewritable() const { return held && blockcount(held) == 1; }
  void rewriteat(point* at, int64_t i) {
    discardedat(at, i);
    takeblock(held);
  }
  // The counter i written into the block of the last with no hold of its own, at `at`: what a
  // push of it leaves above the top once the body has discarded it.
  void discardedat(point* at, int64_t i) {
    held[0].integer = i;
    *at = pushed;
  }
  void pushat(point* at, int64_t i) {
    if (rewritable()) {
      rewriteat(at, i);
    } else {
      release(held);
      integerat(at, i);
      pushed = *at;
      held = at->data_pointer;
      takeblock(held);
    }
  }

 private:
  dataelement* held = nullptr;
  point pushed{};
};

// Where LOOP stands between two turns: the turn that ends next and the last, the level each
// turn must leave the stack at and the counter. A turn that ends as it should goes on to the
// next (see betweenturns) with what the loop below and runturn do between two runs; any other
// end, the last, and one that would join, make a block or report the full stack, are the loop's.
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
    // The counter pushed and the DISCARD run, as the run's loop runs it, where nothing looks
    // at the point first: the stack as it leaves it, one step counted, the run on at the next.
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
  struct holder {
    point& f;
    ~holder() { dropvalue(&f); }
  } keep{f};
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

// The symbol of a key in the table of results, found or made without a value; the caller keeps
// its own hold on the key.
symbol* keyentry(hashtable store, char* key) {
  takeblock(key);
  symbol* s = hashtab(store, key);
  if (s->name == key) release(key);  // a new symbol holds the key itself; a found one has let go
  return s;
}

stepresult remembered(activation& a, bool reevaluate) {
  if (a.top->rank != FUNCTION) return machineerror(a, 975);
  point f = *a.top;
  int n = f.arguments;
  // A function it must not remember, or one whose arguments are not all there below it, which
  // gives nothing to key: the call, which refuses the latter.
  if ((f.body[0].flags & (ISPROBABLE | INOUT)) || n < 0 || !holds(a, n + 1))
    return callfunction(a);
  // The key: every argument's content key from the deepest up, then the function's own, made in
  // `held` a part at a time, each let go of however this ends. The arguments that were probable
  // are noted, to be marked again should the call be refused or storage run out meanwhile.
  std::vector<int> probables;
  struct keyhold {
    char* key = nullptr;
    ~keyhold() { release(key); }
    void append(char* more) {
      char* joined = stringcat(key, more);
      release(key);
      key = joined;
    }
  } held, part;
  try {
    held.key = stringdup("");
    for (int i = 0; i < n; ++i) {
      point* p = a.top - n + i;
      if (p->flags & ISPROBABLE) probables.push_back(i);
      p->flags &= ~ISPROBABLE;
      part.key = TOAddr(*p, 0);
      held.append(part.key);
      release(part.key);
    }
    part.key = TOAddr(f, 0);
    held.append(part.key);
  } catch (...) {
    for (int i : probables) a.top[-n + i].flags |= ISPROBABLE;
    throw;
  }
  hashtable store = a.symbols->basic->table;
  symbol* s = keyentry(store, held.key);
  const bool probable = !probables.empty();
  --a.top;
  if (!reevaluate && hasvalue(s->meaning)) {
    for (int i = 0; i < n; ++i) dropvalue(a.top--);
    stepresult r = pushcopy(a, *s->meaning);
    dropvalue(&f);
    if (r == NEXT && probable) a.top->flags |= ISPROBABLE;
    return r;
  }
  // The run may ask for the same key (a function that calls itself on its own arguments) and
  // forget its symbol: after the run the key is looked up again. A run that failed or was
  // refused leaves nothing remembered, not even the symbol made for it without a value.
  auto forgetunvalued = [&] {
    symbol* left = checkhash(store, held.key);
    if (left && !hasvalue(left->meaning)) forgethash(left);
  };
  point* below = a.top - n;
  stepresult r;
  try {
    r = call(a, f, n, callhold::caller);
  } catch (...) {
    forgetunvalued();
    dropvalue(&f);
    throw;
  }
  if (r == ERROREXIT) {
    // Refused before anything moved (806): the run ends with its operands as they were, the
    // function on the top as EXECUTE's refused call leaves it.
    forgetunvalued();
    for (int i : probables) below[1 + i].flags |= ISPROBABLE;
    *++a.top = f;
    return ERROREXIT;
  }
  int64_t made = a.top - below;
  symbol* now = checkhash(store, held.key);
  if (made != 1 || (a.top->flags & ISPROBABLE)) {
    // Nothing, or several values, is not one result to remember; a probable one never is.
    if (now) forgethash(now);
    if (made == 1) f.body[0].flags |= ISPROBABLE;
  } else {
    if (!now) now = keyentry(store, held.key);
    dropvalue(now->meaning);
    *now->meaning = *a.top;
    holdvalue(now->meaning);
  }
  dropvalue(&f);
  if (made >= 1 && probable) a.top->flags |= ISPROBABLE;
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
