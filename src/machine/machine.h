// The virtual machine: runs a programme of points against the operand stack.
#pragma once

#include "core/exception.h"
#include "core/flops.h"
#include "core/refderef.h"
#include "core/symtab.h"
#include "core/timing.h"
#include "core/values.h"

struct symtab;
struct activation;

// What a caller that runs one body turn after turn (LOOP, REPEAT, EACH) does between two runs,
// asked by a run at the end of a turn so that it goes straight on to the next without ending:
// `next`, given the run, does what the caller does after a run and before the next (the join,
// its checks, the next run's arguments) and makes the next run's frame (nextframe), true; or,
// with nothing done, false, and the run ends as every run ends, for the caller's own way to take
// it from there. Only a run its caller would start again in the same context with nothing
// between but the frame asks (a function with no slots or table of its own), and only where no
// clock is read, for the next run's time would start over.
struct betweenturns {
  bool (*next)(betweenturns& self, activation& run);
};

// One run of the machine over one programme.
struct activation {
  point* code;
  symtab* symbols;      // the working context; CONTEXT may change it
  symtab* started;      // the context the run was started with
  point* locals;        // local &n is locals[n-1]
  point* base;          // the lowest stack point of this run
  point* top;           // the run's stack top
  point* quads;
  int32_t level;        // 0 for a top-level run
  point* pc;
  int32_t condition;    // -1 before the first CHECK, then 0 or 1
  uint8_t localwatch;   // LOCALTRACE and LOCALSTEP: tracing and stepping of this run alone
  point* frameend;      // past the local slots and arguments a local index may reach
  double starttime;     // kept, as `nested` is, only for the instructions' rows (opstime)
  double nested;        // time the current instruction spent in nested runs
  point* header;        // the header point of the function whose body runs, or none
  // These two are made 0 and none for every run but an Inspect line's and a turn's that goes on
  // between runs, which set them; a call's run never changes them (see callrecord).
  uint8_t inspecting = 0;  // the run of one Inspect line
  bool walked;          // the run is an element's of a walk of EACH or MASK, or runs below
                        // one: a refused call or push abandons the sentence (refusedfull)
  betweenturns* between = nullptr;  // the caller's steps to the next turn, or none: the run ends
};

enum : uint8_t { LOCALTRACE = 1, LOCALSTEP = 2 };

// Whether anything looks at the point before it runs: a trace or the Inspect prompt (the run's
// own or every run's), a budget of instructions, an interrupt. One test in the common case of
// none: whoever sets Trace, Step or a run's localwatch sets attention, and a run that watches
// itself sets it again as a run it started hands back (runturn). announce has nothing to do
// unless it holds.
inline bool watched(const activation&) { return attention != 0; }

// Before the point p runs at a.pc's position (p is a.pc's point, or the instruction an IF_YES
// or IF_NO point conditions): its trace line and the Inspect prompt, while those are on.
void announce(activation& a, const point& p);

// How an instruction's case ends.
enum stepresult {
  NEXT,           // bookkeeping, then the next point
  NOBOOKKEEPING,  // straight on to the next point
  ERROREXIT,      // the run ends by its error exit
  ENDRUN,         // the run ends as at its END point
  CALLED,         // a named verb's run was opened on the next call record (openinloop): the
                  // run's loop steps it, and goes on with this run once it has ended
};

using instruction = stepresult (*)(activation&);

// One case per opcode; an opcode not built has notimplemented, which reports so.
extern instruction Dispatch[];

// The top-level run (level 0) of `code`, a sentence or an Inspect line, which reports and
// recovers from the errors and faults of the runs below it. An Inspect line is `walked` when the
// run it inspects is.
point* machine(point* code, symtab* symbols, point* locals, point* base, point* sp, point* quads,
               bool walked = false);

// A nested run of `code`, one level below `caller`, the body of the function whose header is
// `header` (none for translated text): the caller makes its activation once (calledrun, or
// callfrom into one it keeps) and runs it as often as it wants, each run on its own frame. LOOP
// and EACH run one body at every turn without making the activation anew. It runs in the
// caller's system variables and, like every run below a walk of EACH or MASK, is `walked` when
// the caller is. callfrom writes what a call's run takes from its caller into an activation that
// is no Inspect line's and has no caller's steps between turns (`inspecting` 0, `between` none),
// as calledrun makes one and as a call record's run stays (see callrecord).
inline void callfrom(activation& c, point* code, point* header, const activation& caller) {
  // The context, the frame and the rest are each run's own: startrun writes them all.
  c.code = code;
  c.quads = caller.quads;
  c.level = caller.level + 1;
  c.header = header;
  c.walked = caller.walked;
}
inline activation calledrun(point* code, point* header, const activation& caller) {
  activation c;
  callfrom(c, code, header, caller);
  return c;
}
// The frame a run of a turn starts again on (see betweenturns), as runcalled makes it: its
// arguments and the caller's stack below them from `base`, its top at `top`, its first point next.
inline void nextframe(activation& run, point* base, point* top) {
  run.locals = run.base = base;
  run.top = top;
  run.frameend = top + 1;
  run.pc = run.code - 1;
}

// What every run starts with: its context, its frame (its local slots from `locals`, its base,
// its top), the end of what a local index may reach (`frameend`: a call's arguments and slots,
// none at the top level), no condition, no trace or step of its own, and, for the instructions'
// rows (`timed`: opstime, which the untimed loop knows to be off), the time it starts at.
[[gnu::always_inline]] inline void startrun(activation& a, symtab* symbols, point* locals,
                                            point* base, point* top, point* frameend,
                                            bool timed = interp.opstime) {
  a.symbols = a.started = symbols;
  a.locals = locals;
  a.base = base;
  a.top = top;
  a.pc = a.code - 1;
  a.condition = -1;
  a.localwatch = 0;
  a.frameend = frameend;
  // Only the instructions' rows read the time a run starts at and what its nested runs took
  // (timed, which starts the latter over at each instruction).
  if (timed) a.starttime = interp.tval = clockseconds();
}
// The contexts the run pushed above the one it started with (CONTEXT's), taken back: at every
// run's end, however it ends.
[[gnu::always_inline]] inline void popcontexts(activation& a) {
  while (a.symbols != a.started) a.symbols = popsymtabs(a.symbols);
}
// Every run, called or top-level, is runfrom's: its start (startrun) and the one copy of the run's
// loop. A named verb's call stepped by its caller's loop is started in line (openinloop).
point* runfrom(activation& c, symtab* symbols, point* locals, point* base, point* top,
               point* frameend);
inline point* runcalled(activation& c, symtab* symbols, point* locals, point* base, point* top) {
  return runfrom(c, symbols, locals, base, top, top + 1);
}

// Whether the run's stack holds n >= 0 values or more. Compared as addresses: a count of points
// would divide by a point's size, at every instruction that asks.
inline bool holds(const activation& a, int64_t n) { return a.top - (n - 1) >= a.base; }

// A full stack or nesting (806), reported: the run `a` ends (a return), or, when the refused
// run is `walked` (under a walk of EACH or MASK, where no later element could run either), the
// sentence (a raise).
stepresult refusedfull(activation& a, bool walked);
inline stepresult refusedfull(activation& a) { return refusedfull(a, a.walked); }
// The push rule: false when the stack is full, after stackfull has reported 806.
bool stackfull(activation& a);
inline bool pushable(activation& a) { return a.top < interp.stacklast || !stackfull(a); }
// Reports a machine error with the instruction listed; the caller takes the error exit.
stepresult machineerror(activation& a, int code);

// Runs the OPERATOR point at a.pc: the class check, the case and the bookkeeping.
stepresult operatorpoint(activation& a);
// A frame's local slot that nothing was stored into: the frame opens its slots so (runturn), and
// such a slot holds nothing to let go of.
[[gnu::always_inline]] inline bool unsetslot(const point& p) {
  return p.rank == VARIABLE && !p.name && !p.context && !p.body;
}
// Lets go of the value a slot or a name's meaning holds as it is overwritten or its frame ends:
// most hold a scalar whose element holds no block and no name, whose block goes in line (its
// last hold keeping the block's storage, letgocell); a slot nothing was stored into holds
// nothing; any other value goes by dropvalue.
[[gnu::always_inline]] inline void letgoheld(point* p) {
  if (p->rank == 0 && p->data_pointer && !p->shape_pointer &&
      !(cellat(p, 0).attributes & NAMED) && !holdsblocks(cellat(p, 0).kind) &&
      holdcount::letgocell(p->data_pointer))
    return;
  if (!unsetslot(*p)) dropvalue(p);
}
// Whether the LOCALVARIABLE or LOCALADDRESS point p names a slot of the running frame (a
// negative index lies as far outside as a large one); then `slot` is that slot.
// Compared as addresses, as holds compares: a count of points would divide by a point's size at
// every reading of a slot. An index of 2^32 or more lies past every frame, and one below it moves
// the address by less than 2^38 bytes.
// The index the translator resolved into the point is read first; the cell's only for one
// beyond it.
[[gnu::always_inline]] inline bool localslot(const activation& a, const point& p, point*& slot) {
  const uint16_t resolved = p.slotindex;
  auto i = resolved ? uint64_t{resolved} - 1 : static_cast<uint64_t>(cellat(p, 0).integer);
  const auto at = reinterpret_cast<uintptr_t>(a.locals) + i * sizeof(point);
  if ((i >> 32) || at >= reinterpret_cast<uintptr_t>(a.frameend)) return false;
  slot = reinterpret_cast<point*>(at);
  return true;
}
// The slot of the LOCALVARIABLE point p that the translator marked as one every run of its body
// finds in its frame (translator/pairmarks: framed), read by its index with no test.
[[gnu::always_inline]] inline point* framedslot(const activation& a, const point& p) {
  return a.locals + (p.slotindex - 1);
}
// Pushes a copy of p and takes a reference on what it holds (806 when the stack is full). The
// condition marks and the step mark of a programme point (a constant, an address) stay with the
// point: no value on the stack carries them, so none is written or keyed with them.
inline stepresult pushcopy(activation& a, const point& p) {
  if (!pushable(a)) return ERROREXIT;
  *++a.top = p;
  a.top->flags &= ~(CONDITIONAL | YES);
  a.top->step = 0;
  holdvalue(a.top);
  return NEXT;
}

// In the handler of an error that abandoned a nested run whose stack began at `from`: releases
// what that run left from `from` up (the top the error carries, which it then no longer
// carries), so that the sentence ends with the stack as it was below `from`. False when no
// nested run failed.
bool unwindnested(point* from);

// Sets the instructions left before the run is interrupted as by the user; 0 means no limit.
// Only a harness that must bound every run sets one.
void budgetsteps(int64_t n);

// The deepest nesting of runs; a deeper call is refused as a full stack.
constexpr int32_t MAXLEVEL = 2000;
// Whether a run may nest one level below `a`: the one depth check, of a call's (refusal, in
// machine/calls.h) and of a nested sentence's, which its caller makes before it reads
// the sentence (a refused nesting leaves it unread) by nestable, false after reporting 806.
inline bool belowlimit(const activation& a) { return a.level + 1 < MAXLEVEL; }
inline bool nestable(activation& a) { return belowlimit(a) || refusedfull(a) != ERROREXIT; }
