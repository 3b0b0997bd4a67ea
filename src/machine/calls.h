// The calls: how every run of a function body or nested sentence is opened, run and ended (the
// checks, the callee's table, the frame, the end), the turns and the call records.
#pragma once

#include "core/symtab.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"

// Where the function value a call runs stands, and what its end or refusal (800, 806) does with
// the hold on it:
enum class callhold : uint8_t {
  caller,   // held off the stack by the caller, which lets go of it (RESULT, REEVALUATE)
  operand,  // on the top as an operand (EXECUTE, YIELDTO, DIP): taken off, put back if refused
  pushed,   // pushed for its literal, one word with the call: let go of even if refused
};
// The record of a call: the callee's activation, the caller's, and what the call gives back
// however its run ends (givenback). The records stand in `interp.calls`, one above the other as
// each run calls the next, where an error's or fault's unwinding finds them (unwound). A named
// verb's call runs on one its caller's loop steps; every other on its turn's (callturn).
struct callrecord {
  activation run;
  activation* caller;
  // The run's hold on the body, which a rebinding of the name during the run would let go of;
  // none for the caller's own body (its run holds it) and for a turn's (its caller holds it).
  point* body;
  symtab* pushed;  // the callee's own table pushed onto the caller's context, or none
  // A turn's: the function value its caller holds off the stack, which only a fault's unwinding
  // lets go of, the caller's frame being gone; no FUNCTION otherwise.
  point held;
};
// A called run its caller makes once and runs at each turn: its record and what stays from one
// run to the next (for a sentence, no function, the frame it runs in).
struct callturn {
  callrecord* record;  // the next in interp.calls as the turn was made, or `own`
  const point* function;
  hashtable table;    // none for a function without a table of its own, and for a sentence
  int32_t slots;
  int32_t above;      // the room the caller needs above the frame
  point* framestart;  // a sentence's frame: its local slots from here, its base at framebase
  point* framebase;
  bool opened = false;  // a run of a function without slots checked what every later one would
                        // find again: the count, the depth, the room, the start join
  callrecord own;

  // The turn of f (none for a sentence) from `code`, called from `a`; `held` the value its caller
  // holds for the runs, or none; its runs `walked` or as a's.
  callturn(activation& a, point* code, const point* f, int32_t above, const point* held,
           bool walked = false);
  // The record given back: the last in use, for the runs it made have ended.
  ~callturn();
  callturn(const callturn&) = delete;
  callturn& operator=(const callturn&) = delete;
};
// The turn's runs go on from one to the next within one run (betweenturns) for a function with
// no table or slots of its own, whose caller has no watch of its own to take up again (callended).
inline void goonbetween(callturn& t, const activation& caller, betweenturns& between) {
  if (!t.table && !t.slots && !caller.localwatch) t.record->run.between = &between;
}
// The turn of f's body, f held off the stack by its caller and read at every run.
inline callturn callof(activation& a, const point& f) { return {a, f.body + 1, &f, 0, &f}; }
// Whether the n arguments are there; a negative n takes the whole stack.
inline bool hasarguments(const activation& a, int n) { return n < 0 || holds(a, n); }
// Whether the stack has room for `room` points above its top.
inline bool hasroom(const activation& a, int64_t room) { return a.top + room <= interp.stacklast; }
// A call's checks, before anything moves, as the refusal's code or 0: the n arguments (800), a
// function's depth (806; a sentence's caller asked it) and `room` points above the top (806).
[[gnu::always_inline]] inline int refusal(const activation& a, int n, bool function,
                                          int64_t room) {
  if (!hasarguments(a, n)) return 800;
  if (function && !belowlimit(a)) return 806;
  return room > 0 && !hasroom(a, room) ? 806 : 0;
}
// The checks (refusal) after the start join, a refusal reported as the refused run is `walked`
// or not (refusedfull): false then.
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
// The arguments from `start` up to `end` moved up to `base`, the slots below it opened unset;
// out of the loops, for most frames have none. Point by point: they are few.
[[gnu::noinline]] inline void openslots(point* start, point* end, point* base) {
  point* to = end + (base - start);
  while (end != start) *--to = *--end;
  for (point* slot = start; slot != base; ++slot) *slot = unsetpoint;
}
// The frame of a run over its n arguments (n negative: the caller's whole stack, no slots), with
// `slots` local slots below them: its start, and its base in *base.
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
// The stores the body opens with (its FUNCTIONEND point's `stores`: pairs of a slot's address
// and SET), made into the new frame from `start` as those points would make them.
[[gnu::always_inline]] inline void storeatopen(activation& a, const point* body, point* start,
                                               uint32_t stores) {
  for (uint32_t j = 0; j < stores; ++j) copycell(&start[body[1 + 2 * j].slotindex - 1], a.top--);
}
// What a call gives back once its run has ended, however it ended (its end, a refusal, an
// unwinding): the contexts its run pushed (CONTEXT's; a run the loop stepped ends without
// steprun's pop), the callee's table and the run's hold on the body (most took neither: one
// test), cleared so that nothing is given back twice; left as they are (`Cleared` false) where
// the record's next call writes them over before anything reads them (openadmitted).
template <bool Cleared = true>
[[gnu::always_inline]] inline void givenback(callrecord& r) {
  popcontexts(r.run);
  if (!(reinterpret_cast<uintptr_t>(r.pushed) | reinterpret_cast<uintptr_t>(r.body))) return;
  if (r.pushed) takebackpush(r.pushed);
  if (r.body) letgobody(r.body);
  if (Cleared) {
    r.pushed = nullptr;
    r.body = nullptr;
  }
}
// The one end of a call on the record r, whose run ended at `top`: what the record took given
// back (givenback), the top to the caller, the run's time to the instruction that made the call
// (`timed` as in startrun), and the caller's own watch taken up again (the callee may have
// cleared it, see watched); the caller, which it returns, read once the rest is given back.
template <bool Cleared = true>
[[gnu::always_inline]] inline activation& callended(callrecord& r, point* top,
                                                    bool timed = interp.opstime) {
  givenback<Cleared>(r);
  activation& c = *r.caller;
  c.top = top;
  if (timed) c.nested += interp.duration;
  if (c.localwatch) attention = 1;
  return c;
}
// A record given back by its turn or an unwinding (givenback), as a named verb's call expects to
// find it: no value held for a turn, no steps between turns.
inline void retired(callrecord& r) {
  givenback(r);
  r.held = point{};
  r.run.between = nullptr;
}
// The context of f's own table, or none, on its FUNCTIONEND point (back from the end: one load).
inline symtab* owncontext(const point& f) { return (f.body + f.elements)[-1].context; }

// The one push of a call, first, before anything moves (it may find no storage): the callee's
// context, the caller's with the callee's own table (if any) pushed onto it for the run alone, the
// node in r's `pushed` for givenback to take back however the run ends.
[[gnu::always_inline]] inline symtab* pushcallee(const activation& a, callrecord& r,
                                                 hashtable table) {
  symtab* in = table ? pushtable(a.symbols, table) : a.symbols;
  r.pushed = table ? in : nullptr;
  return in;
}
// The run's own hold on the body it runs in the caller's run `a` (see callrecord), or none.
[[gnu::always_inline]] inline point* holdbody(const activation& a, point* body) {
  point* held = body != a.header ? body : nullptr;
  if (held) takeinline(held);
  return held;
}

// One run of the turn's body over the top n values (n negative: the whole stack): the checks
// (at the first run alone where a later one would find the same), the frame, the run and, where
// the caller keeps, moves or frees what it leaves (`handsback`), the join. Every turn, nested
// sentence and call run at once (runonce) comes here.
[[gnu::always_inline]] inline stepresult runturn(activation& a, callturn& t, int n,
                                                 bool handsback) {
  int slots = n >= 0 ? t.slots : 0;
  if (!t.opened) {
    if (!admitted(a, n, t.function, slots + t.above, t.record->run.walked)) return ERROREXIT;
    // A later run without slots finds what this one found: its arguments (LOOP refuses a turn
    // that moves the level; EACH and MASK put each there), the level, the room, nothing to join.
    t.opened = t.function && slots == 0 && handsback;
  }
  callrecord& r = *t.record;
  symtab* context = pushcallee(a, r, t.table);
  point *framestart = t.framestart, *base = t.framebase;  // a sentence's, given by its caller
  if (t.function) framestart = openframe(a, n, slots, &base);
  startrun(r.run, context, framestart, base, a.top, a.top + 1);
  callended(r, steprun(r.run));  // a failed run's record is given back by its turn (~callturn)
  if (handsback) join();  // a job of the run's last instruction may still make what it left
  return NEXT;
}

// Opens the call of the verb f on the record r once the checks cleared it, as the untimed loop
// starts a run, from what the caller read of f: n arguments (negative: the whole stack), the
// slots, its own context (owncontext) and the `stores` the frame opens with (storeatopen;
// `Inplace` as its FUNCTIONEND point has it), the run starting after their points. In line where
// optimized, else a call: the sanitizer build's deepest nestings cannot spare the loop's frame.
template <bool Inplace = false>
#if defined(__OPTIMIZE__)
[[gnu::always_inline]]
#endif
inline void openadmitted(activation& a, const point& f, int n, int slots, const symtab* own,
                         callrecord& r, uint32_t stores = 0) {
  point* body = f.body;
  symtab* context = pushcallee(a, r, own ? own->table : nullptr);
  r.body = holdbody(a, body);
  r.caller = &a;
  callfrom(r.run, body + 1, body, a);
  point *framestart, *base, *frameend;
  if (Inplace) {
    // Each argument is where its store would put it: the slots above them open unset.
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
  startrun(r.run, context, framestart, base, a.top, frameend, false);
  r.run.pc += 2 * stores;
  interp.sentencesteps += 2 * stores;
}
// A call of f over its n arguments (negative: the whole stack) run at once as one turn, a refused
// call moving nothing (call); with `handsback`, it joins as the run hands its values back.
stepresult runonce(activation& a, const point& f, int n, bool handsback);
// The verb f met through its name, called where the loop does not step it: the run holds the body
// (see callrecord); a refusal leaves the stack as before the word. Its caller's next instruction
// joins as it reads what the run left.
stepresult callnamed(activation& a, const point& f);
// The untimed loop's call of the verb f met through its name, opened on the next record for the
// loop to step (CALLED) or refused (ERROREXIT): in line where the checks clear (after a pair's
// step, `paired`, which asked), as its header's `opening` says, the loop's registers kept its own,
// the stores made as the frame opens where nothing watches and the stack has room for them; any
// other apart (openapart, whose checks report; callnamed with no record free).
stepresult openapart(activation& a, const point& f);
[[gnu::always_inline]] inline stepresult openinloop(activation& a, const point& f, bool paired) {
  callrecord* r = interp.nextcall;
  int n = f.arguments;
  if (r == interp.callsend || (!paired && interp.workersposted) || n < 0 || refusal(a, n, true, 0))
      [[unlikely]]
    return openapart(a, f);
  const uint16_t opening = f.body[0].opening;
  if (opening == OPENSPLAIN) {  // the commonest call (a helper, a recursion)
    openadmitted(a, f, n, 0, nullptr, *r);
  } else if (opening == OPENSINPLACE) {
    if (watched(a) || a.top + n >= interp.stacklast) [[unlikely]] return openapart(a, f);
    openadmitted<true>(a, f, n, n, nullptr, *r, n);
  } else {
    // f read again through `g`, opaque to the compiler: what the checks read holds no registers.
    const point* g = &f;
    asm("" : "+r"(g));
    int count = g->arguments;
    if (count < 0) __builtin_unreachable();  // as f's, found not negative above
    int slots = localsof(*g);
    const point& end = (g->body + g->elements)[-1];  // its FUNCTIONEND point (owncontext)
    if (!slots) openadmitted(a, *g, count, 0, end.context, *r);
    else if (watched(a) || a.top + slots >= interp.stacklast) [[unlikely]] return openapart(a, *g);
    else if (end.inplace) openadmitted<true>(a, *g, count, slots, end.context, *r, end.stores);
    else openadmitted(a, *g, count, slots, end.context, *r, end.stores);
  }
  interp.nextcall = r + 1;
  return CALLED;
}

// Calls the function value f over the top n values (below f where it is on the top; n negative:
// the whole stack) at once, joining before it returns, by the policy of its hold (`keep` puts a
// refused operand back).
stepresult calltaken(activation& a, const point& f, int n, bool keep);
inline stepresult call(activation& a, const point& f, int n, callhold hold) {
  if (hold == callhold::caller) return runonce(a, f, n, true);
  return calltaken(a, f, n, hold == callhold::operand);
}
// The turn of a walk of EACH or MASK over f, `above` points above each frame: its runs and all
// below them are `walked`, so that a refusal among them abandons the sentence.
inline callturn walkof(activation& a, const point& f, int32_t above = 0) {
  return {a, f.body + 1, &f, above, &f, true};
}
// walk(a, f) with f taken off the top (EACH, MASK): put back if the walk fails, else let go of.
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
// Whether a value met through a name is a verb, called as it stands; any other is pushed. Asked
// once the name's point found room for a push (806 otherwise), as a verb pushed and called would.
inline bool callsverb(const point& value) {
  return value.rank == FUNCTION && (value.body[0].flags & ISOPERATOR);
}
