// The calls: how every run of a function body or of a nested sentence is opened, run and ended
// (the checks, the callee's own table, the frame, the end), the turns of a caller that runs one
// body turn after turn and the records of the calls the run's loop steps, with what the loop
// compiles in of them.
#pragma once

#include "core/symtab.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"

// Where the function value a call runs stands, and what the call does with its hold on it. The
// end of the run and a refusal before it (too few arguments, 800; too deep or no room, 806)
// alike:
enum class callhold : uint8_t {
  // The caller holds the value off the stack and lets go of it itself (RESULT and REEVALUATE;
  // LOOP, REPEAT, EACH and MASK hold theirs so too, and run the turn they make once through
  // runturn at every turn): the call takes and gives up nothing.
  caller,
  // The value is on the top, above its arguments, as an instruction's operand (EXECUTE, YIELDTO,
  // DIP, RESULT of a function it must not remember): the call takes it off; a refused call puts
  // it back, the end of the run lets it go.
  operand,
  // The value is on the top, pushed by the machine for its literal: the push and the call are one
  // word to its user, so a refused call lets it go as the end of the run does, and the stack
  // stands as before the word.
  pushed,
};
// The record of a call: the callee's activation, the caller's to return to, and what the call
// gives back as its run ends, however it ends (takenback). Every call runs on one of the records
// in `interp.calls` (zero when made), one above the other as each run calls the next, so that a
// fault's unwinding finds what each took (unwound): a verb called through its name, the
// commonest call, on one the caller's loop steps, whose run is never an Inspect line's nor asks
// its caller for a next turn (`inspecting` and `between` stay as made, see callfrom, and a turn
// gives its record back so); every other call on its turn's (callturn), which runs on a record of
// its own only while every one is in use.
struct callrecord {
  activation run;
  activation* caller;
  // The run's own hold on the body the meaning holds, which a rebinding of the name during the
  // run would otherwise let go of; none for the body the caller runs (a function calling itself):
  // whatever holds the caller's body for the caller's run holds it for the shorter run of the call,
  // and none for a turn's, whose caller holds the value it runs.
  point* body;
  symtab* pushed;  // the callee's own table pushed onto the caller's context, or none
  // A turn's alone: the function value its caller holds off the stack for the turn's runs, which
  // only a fault's unwinding lets go of, in place of the caller's frame the fault left; no
  // FUNCTION otherwise.
  point held;
};
// A called run made once by its caller and run at each of its turns: the record of the runs one
// level down (its activation, the push of each run) and what does not change from one run to the next: the function value
// whose body they run, its own table, pushed onto the caller's context for each run alone, the
// local slots its frame opens with and the points its caller writes above the frame before a
// run (MASK's weighing of a neighbourhood); for a sentence (no function) the frame it runs in. A
// function's frame is made at each run from its arguments.
struct callturn {
  callrecord* record;  // the next in interp.calls as the turn was made, or `own`
  const point* function;
  hashtable table;    // none for a function without a table of its own, and for a sentence
  int32_t slots;
  int32_t above;      // the room the caller needs above the frame
  point* framestart;  // a sentence's frame: its local slots from here, its base at framebase
  point* framebase;
  bool opened = false;  // a run has checked what every later run of a function without slots
                        // would find again: the count, the depth, the room, the start join
  callrecord own;

  // The turn of the function f (none for a sentence), whose runs start at `code`, called from
  // the run `a`; `held`, a value its caller holds for the runs (see callrecord), or none; its
  // runs `walked` (see walkof) or as a's.
  callturn(activation& a, point* code, const point* f, int32_t above, const point* held,
           bool walked = false);
  // The record given back as made: it is the last in use, for the runs it made have ended.
  ~callturn();
  callturn(const callturn&) = delete;
  callturn& operator=(const callturn&) = delete;
};
// The turn's runs go on from one to the next within one run (see betweenturns) where the next
// would start in the same context with nothing but its frame between: a function with no table
// and no slots of its own, whose caller traces nothing of its own to take up again as each run
// hands back (endcall).
inline void goonbetween(callturn& t, const activation& caller, betweenturns& between) {
  if (!t.table && !t.slots && !caller.localwatch) t.record->run.between = &between;
}
// The turn of f's body (f is read at every run of the turn), the value f held off the stack by
// its caller. (A translated sentence's turn is made with no function, and runs in the frame
// its caller gives it, once its caller has found it nestable: the depth is asked before the
// sentence is read, which a refused nesting must leave unread.)
inline callturn callof(activation& a, const point& f) { return {a, f.body + 1, &f, 0, &f}; }
// A record as a turn gives it back, and a fault's unwinding in the turn's place: nothing held,
// no steps between turns, as a named verb's call expects to find it.
inline void retired(callrecord& r) {
  r.held = point{};
  r.run.between = nullptr;
}
// Whether the n arguments a call of a function takes are there; a negative n takes the whole
// stack.
inline bool hasarguments(const activation& a, int n) { return n < 0 || holds(a, n); }
// Whether the stack has room for `room` points above its top.
inline bool hasroom(const activation& a, int64_t room) { return a.top + room <= interp.stacklast; }
// The checks a call makes, each here alone and before anything moves, as the code of the
// refusal they find, or 0: the count of the n arguments (800), the depth of a function's run
// (806; a nested sentence's caller has asked it before reading the sentence) and the room for
// `room` points above the top (806). Asked quietly by the run's loop, which leaves a refusal to
// `admitted` (openinloop), and reported by admitted.
[[gnu::always_inline]] inline int refusal(const activation& a, int n, bool function,
                                          int64_t room) {
  if (!hasarguments(a, n)) return 800;
  if (function && !belowlimit(a)) return 806;
  return room > 0 && !hasroom(a, room) ? 806 : 0;
}
// The checks of a call (refusal) after the start join, a refusal reported and reaching as far as
// the refused run's, `walked` or not (refusedfull). False after reporting the refusal.
[[gnu::always_inline]] inline bool admitted(activation& a, int n, bool function, int64_t room,
                                            bool walked) {
  join();  // the frame moves the values it takes
  switch (refusal(a, n, function, room)) {
    case 0: return true;
    case 800: return machineerror(a, 800), false;
    default: return refusedfull(a, walked), false;
  }
}
// A slot nothing was stored into yet (unsetslot).
inline constexpr point unsetpoint = [] {
  point p{};
  p.rank = VARIABLE;
  return p;
}();
// The arguments from `start` up to `end` moved up to `base`, the local slots below it opening
// unset: apart from the loops that make most frames, which have none.
[[gnu::noinline]] inline void openslots(point* start, point* end, point* base) {
  // A call's arguments and slots are few: moved and cleared point by point, the highest
  // argument first, with no call of the library's and no index scaled at every point.
  point* to = end + (base - start);
  while (end != start) *--to = *--end;
  for (point* slot = start; slot != base; ++slot) *slot = unsetpoint;
}
// The frame of a function's run over its n arguments, or over the caller's whole stack (none of
// its local slots) when n is negative, with `slots` local slots below the arguments: its start,
// and its base in *base.
[[gnu::always_inline]] inline point* openframe(activation& a, int n, int slots, point** base) {
  if (n < 0) return *base = a.base;
  point* start = a.top - n + 1;
  *base = start;
  if (slots > 0) [[unlikely]] {
    *base += slots;
    openslots(start, a.top + 1, *base);
    a.top += slots;
  }
  return start;
}
// The stores a body opens with (the FUNCTIONEND point's `stores`, at most the arguments), made
// into the frame openframe made for it (a.locals from `start`) as its points make them: each
// takes the argument then on the top into its slot, which is unset.
[[gnu::always_inline]] inline void storeatopen(activation& a, const point* body, point* start,
                                               uint32_t stores) {
  // The body's first points, a slot's address and its SET each (translator/pairmarks), each
  // into one of the function's slots, whose index its point holds resolved. Each point through
  // registers (copycell).
  for (uint32_t j = 0; j < stores; ++j) copycell(&start[body[1 + 2 * j].slotindex - 1], a.top--);
}
// What the caller takes back after a run that left its stack's top at `top` (`timed` as startrun
// has it).
[[gnu::always_inline]] inline void endcall(activation& a, point* top, bool timed = interp.opstime) {
  a.top = top;
  if (timed) a.nested += interp.duration;  // read by the instructions' rows alone (timed)
  if (a.localwatch) attention = 1;    // the run may have looked no more (see watched)
}
// The one push of a call: the callee's context for its run, the caller's with the callee's own
// table (none for a function without one, and for a sentence) pushed onto it for that run alone,
// the node pushed in `pushed` (or none). However the run ends, the push is taken back
// (takenback), so that the caller's names find after the call what they found before it.
[[gnu::always_inline]] inline symtab* pushcallee(symtab* caller, hashtable table,
                                                 symtab*& pushed) {
  symtab* in = table ? pushtable(caller, table) : caller;
  pushed = table ? in : nullptr;
  return in;
}
// What a call's end gives back once its run has ended, however it ended: the callee's table, the
// hold on the body; for a record the caller's loop stepped, whose run's end did not, first the
// contexts the run left pushed (CONTEXT's; runfrom's own end pops them). The caller's names then
// find what they found before the call.
[[gnu::always_inline]] inline void takenback(callrecord& r) {
  // Most calls took neither (a function calling itself with no table of its own): one test.
  if (!(reinterpret_cast<uintptr_t>(r.pushed) | reinterpret_cast<uintptr_t>(r.body))) return;
  if (r.pushed) takebackpush(r.pushed);
  if (r.body) letgobody(r.body);
}
[[gnu::always_inline]] inline void givenback(callrecord& r) {
  popcontexts(r.run);
  takenback(r);
}
// The context of a function's own table, or none: the FUNCTIONEND point of a
// body of `elements` + 1 points stands just before its END point, and holds the context of a
// function with a table.
inline symtab* owncontext(const point& f) { return f.body[f.elements - 1].context; }

// One run of the turn's body with the top n values as its arguments, or over the whole stack
// when n is negative: the checks (admitted: the count, the depth and the room for the frame's
// slots and what the caller needs above them), the context, the frame, the run and, for a
// caller that keeps, moves or frees what the run leaves (`handsback`), the join. The function
// value is read only before the body starts. In line: every turn of LOOP, REPEAT, EACH and
// MASK, every nested sentence and every call run at once (runonce) comes here; a call the run's
// loop steps makes the same steps on a call record (openadmitted).
[[gnu::always_inline]] inline stepresult runturn(activation& a, callturn& t, int n,
                                                 bool handsback) {
  if (t.opened && !t.table) {
    // A later run of a function without slots or a table of its own (see `opened` below):
    // nothing to check, push or take back, its frame its arguments or the caller's stack, and
    // the join as below.
    point* frame = n < 0 ? a.base : a.top - n + 1;
    endcall(a, runcalled(t.record->run, a.symbols, frame, frame, a.top));
    if (handsback) join();
    return NEXT;
  }
  int slots = n >= 0 ? t.slots : 0;
  if (!t.opened) {
    if (!admitted(a, n, t.function, slots + t.above, t.record->run.walked)) return ERROREXIT;
    // A later run of a function without slots finds what this one found: its arguments (LOOP
    // refuses a turn that moves the level, EACH and MASK put each one there), the caller's level,
    // room (MASK's frame stands where the first stood, EACH's needs none above it), and nothing
    // to join, for the run before it joined as it handed back and the frame moves nothing.
    t.opened = t.function && slots == 0 && handsback;
  }
  callrecord& r = *t.record;
  symtab* context = pushcallee(a.symbols, t.table, r.pushed);
  struct giveback {
    callrecord& r;
    ~giveback() {
      takenback(r);
      r.pushed = nullptr;  // nothing left for a fault's unwinding to give back
      r.body = nullptr;
    }
  } keep{r};
  point *framestart, *base;
  if (t.opened) {
    // A function without slots, as openframe makes it: its arguments, or the caller's stack.
    framestart = base = n < 0 ? a.base : a.top - n + 1;
  } else if (!t.function) {
    framestart = t.framestart;  // a sentence runs in the frame its caller gave it
    base = t.framebase;
  } else {
    framestart = openframe(a, n, slots, &base);
  }
  endcall(a, runcalled(r.run, context, framestart, base, a.top));
  // A job the run's last instruction posted may still be making the values it left (see
  // endofrun): the caller keeps, moves or frees them, or gives the run's code back, next.
  if (handsback) join();
  return NEXT;
}

// The run's own hold on the body it runs in the caller's run `a` (see callrecord), or none.
[[gnu::always_inline]] inline point* holdbody(const activation& a, point* body) {
  point* held = body != a.header ? body : nullptr;
  if (held) takeinline(held);
  return held;
}
// Opens the call of the verb f, met through its name, over its arguments in the caller's run
// `a`, once the checks have cleared it (refusal found none): the callee's table pushed onto the
// caller's context, the hold on the body, the frame, and the callee's run in r started on it as
// startrun starts a run of the untimed loop. f is read here alone: the run may rebind the name.
// What the call reads is read before the record is written where it can: the record could alias
// anything to the compiler, which would read it all again after every write. The caller gives
// what it has read of f already: its arguments, n (negative: the whole stack), the slots of a
// function over its arguments, and its own context (owncontext; none for a function without a
// table of its own). With `stores` (at most n), the frame opens with the stores the body begins
// with made (storeatopen), and the run starts after their points, counted as the loop counts them;
// `inplace` as the body's FUNCTIONEND point has it (core/point.h).
[[gnu::always_inline]] inline void openadmitted(activation& a, const point& f, int n, int slots,
                                                const symtab* own, callrecord& r,
                                                uint32_t stores = 0, bool inplace = false) {
  point* body = f.body;
  // First: the push may want storage.
  symtab* context = pushcallee(a.symbols, own ? own->table : nullptr, r.pushed);
  // As holdbody holds it, written out: the copy in line keeps the loop's registers its own.
  point* held = body != a.header ? body : nullptr;
  if (held) takeinline(held);
  r.body = held;
  r.caller = &a;
  callfrom(r.run, body + 1, body, a);
  point *framestart, *base, *frameend;
  if (inplace) {
    // Each argument is where its store would put it (the stores in place are the n arguments'):
    // the slots above them open unset.
    framestart = a.top - n + 1;
    base = framestart + slots;
    for (point* slot = a.top + 1; slot != base; ++slot) *slot = unsetpoint;
    a.top = base - 1;
    frameend = base + n;
  } else {
    framestart = openframe(a, n, slots, &base);
    frameend = a.top + 1;
    if (stores) storeatopen(a, body, framestart, stores);
  }
  // One start however the frame opened: each copy in line (the loop has three) then holds one
  // start's locals in an unoptimized build, whose C stack a deep nesting of calls fills.
  startrun(r.run, context, framestart, base, a.top, frameend, false);
  r.run.pc += 2 * stores;
  interp.sentencesteps += 2 * stores;
}
// A call of f over its n arguments (negative: the whole stack) run at once as one turn
// (runturn), a refused call moving nothing: every call that is no turn of a caller that runs one
// body turn after turn and that the caller's loop does not step itself, a named verb's where its
// caller's loop does not step it (callnamed), a direct call, EXECUTE, DIP, RESULT and REEVALUATE
// (call). With `handsback`, it joins as the run hands its values back.
stepresult runonce(activation& a, const point& f, int n, bool handsback);
// The verb f met through its name (see callsverb), called where it is bound without a push: its
// run holds the body alone (see callrecord); a refused call leaves the stack as before the word.
// The one call whose run may hand back values a job is still making: its caller's next
// instruction joins as it reads them, as it would a job of its own run's.
stepresult callnamed(activation& a, const point& f);
// The call of the verb f met through its name in the run `a`, opened on the next record for the
// run's loop to step (CALLED), or refused (ERROREXIT); with every record in use (top-level runs
// nested in called ones), run at once as callnamed runs it. Only the untimed loop steps a call
// itself. In line for a call the checks clear (refusal, asked quietly), of a function over its
// arguments, with nothing to join: what it calls out of line before the callee's run starts is
// only what a few calls need (a new node for the table, the slots), so that the loop's registers
// stay its own; any other goes out of line (openapart), whose checks report what they find. Every
// call record, this way's and openapart's, is opened by openadmitted.
stepresult openapart(activation& a, const point& f);
[[gnu::always_inline]] inline stepresult openinloop(activation& a, const point& f) {
  callrecord* r = interp.nextcall;
  int n = f.arguments;
  if (r == interp.callsend || interp.workersposted || n < 0 || refusal(a, n, true, 0))
      [[unlikely]]
    return openapart(a, f);
  if (localsof(f) || owncontext(f)) {
    // What this way reads of f is read again here, not kept from the checks above across the
    // plainer way, which would then keep the loop's registers for it: the compiler is told
    // nothing of where `g` points.
    const point* g = &f;
    asm("" : "+r"(g));
    int count = g->arguments;
    if (count < 0) __builtin_unreachable();  // as f's, found not negative above
    int slots = localsof(*g);
    const point& end = g->body[g->elements - 1];  // its FUNCTIONEND point (owncontext)
    // The stores the body opens with (at most its arguments), made as the frame opens where
    // nothing watches the run and the stack has room for the address each store's first point
    // would push.
    if (!slots) {
      openadmitted(a, *g, count, 0, end.context, *r);
    } else {
      // That room is more than the checks ask for (hasroom): a frame with less, or one something
      // watches, opens apart, where its checks report what they find and its body makes the stores.
      if (watched(a) || a.top + slots >= interp.stacklast) [[unlikely]] return openapart(a, *g);
      openadmitted(a, *g, count, slots, end.context, *r, end.stores, end.inplace);
    }
  } else {
    // The commonest call (a helper, a recursion): no slots and no table of its own.
    openadmitted(a, f, n, 0, nullptr, *r);
  }
  interp.nextcall = r + 1;
  return CALLED;
}

// Calls the function value f with the top n values as its arguments (those below f itself when
// f is on the top), or over the whole stack when n is negative, at once (runonce), joining
// before it returns. The policies, one for each hold (`keep` puts a
// refused operand back): the hold picks one and nothing more is done here, so that each is
// reached by one direct call from its caller.
stepresult calltaken(activation& a, const point& f, int n, bool keep);
inline stepresult call(activation& a, const point& f, int n, callhold hold) {
  if (hold == callhold::caller) return runonce(a, f, n, true);
  return calltaken(a, f, n, hold == callhold::operand);
}
// The turn of a walk of EACH or MASK over f (callof's), whose caller needs `above` points above
// each run's frame: its runs, and every run below them, are `walked`, so that a refused call or
// push among them abandons the sentence.
inline callturn walkof(activation& a, const point& f, int32_t above = 0) {
  return {a, f.body + 1, &f, above, &f, true};
}
// Runs walk(a, f) with the function value f taken off the top, as EACH and MASK run theirs: f
// goes back above its operands when the walk fails, which abandons the sentence (a refused run
// of f among them, see walkof), and is let go of once it has run.
template <class Walk>
void withfunction(activation& a, Walk walk) {
  point f = *a.top--;
  try {
    walk(a, f);
  } catch (...) {
    *++a.top = f;
    throw;
  }
  dropvalue(&f);
}
// The FUNCTION value on the top as an operand: call(a, *a.top, its arguments, operand).
stepresult callfunction(activation& a);
// Whether a value met through a name is a verb, called as it stands (callnamed); any
// other is pushed. Asked once the name's point has found room on the stack for the copy a push
// would make (806 otherwise), as a verb pushed and called would.
inline bool callsverb(const point& value) {
  return value.rank == FUNCTION && (value.body[0].flags & ISOPERATOR);
}
