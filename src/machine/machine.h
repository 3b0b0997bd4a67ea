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
// so that a run goes straight on to its next turn without ending: `next` does the caller's work
// between runs and makes the next frame (nextframe), true; or, with nothing done, false, and the
// run ends. Asked only where the next run would start in the same context with nothing but a
// new frame (no slots, no table of its own) and no clock is read.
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
  // Set only by an Inspect line's run and a turn's that goes on between runs (see callrecord).
  uint8_t inspecting = 0;  // the run of one Inspect line
  bool walked;          // under a walk of EACH or MASK: a refusal abandons the sentence
  betweenturns* between = nullptr;  // the caller's steps to the next turn, or none
};

enum : uint8_t { LOCALTRACE = 1, LOCALSTEP = 2 };

// Whether anything looks at the point before it runs (a trace, the Inspect prompt, a budget of
// instructions, an interrupt), as one test: whoever sets Trace, Step or a run's localwatch sets
// attention, and a run that watches itself sets it again as a call hands back (callended).
inline bool watched(const activation&) { return attention != 0; }

// The trace line and Inspect prompt of p (a.pc's point or the instruction it conditions).
void announce(activation& a, const point& p);

// How an instruction's case ends.
enum stepresult {
  NEXT,           // bookkeeping, then the next point
  NOBOOKKEEPING,  // straight on to the next point
  ERROREXIT,      // the run ends by its error exit
  ENDRUN,         // the run ends as at its END point
  CALLED,         // a call opened on the next call record (openinloop), for the loop to step
  NAMENEXT,       // a pair's step done, the name after it to run at once (THENNAMES)
};

using instruction = stepresult (*)(activation&);

// One case per opcode; an opcode not built has notimplemented, which reports so.
extern instruction Dispatch[];

// The top-level run of `code` (a sentence or an Inspect line, `walked` as the run it inspects),
// which reports and recovers from the errors and faults of the runs below it.
point* machine(point* code, symtab* symbols, point* locals, point* base, point* sp, point* quads,
               bool walked = false);

// What a run of `code` one level below `caller` takes from it, written once into an activation
// its caller runs as often as it wants: the body of the function whose header is `header` (none
// for text), the caller's system variables and `walked`. The rest is each run's (startrun).
inline void callfrom(activation& c, point* code, point* header, const activation& caller) {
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
// The frame a turn's run starts again on (see betweenturns), as runcalled makes it.
inline void nextframe(activation& run, point* base, point* top) {
  run.locals = run.base = base;
  run.top = top;
  run.frameend = top + 1;
  run.pc = run.code - 1;
}

// What every run starts with: its context, its frame (slots from `locals`, base, top, and
// `frameend`, past what a local index may reach), no condition, no watch of its own, and the
// start time where the instructions' rows are kept (`timed`; the untimed loop passes false).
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
  if (timed) a.starttime = interp.tval = clockseconds();
}
// The contexts the run pushed (CONTEXT's) taken back, at every run's end.
[[gnu::always_inline]] inline void popcontexts(activation& a) {
  while (a.symbols != a.started) a.symbols = popsymtabs(a.symbols);
}
// Steps the started run `a` to its end, however it ends: the contexts it pushed are popped, and
// an error that abandons the sentence passes its error exit and its calls' on its way up.
point* steprun(activation& a);
// A called run started and stepped (a unit's instruction run as a body would run it).
point* runcalled(activation& c, symtab* symbols, point* locals, point* base, point* top);

// Whether the run's stack holds n >= 0 values, compared as addresses (a count would divide).
inline bool holds(const activation& a, int64_t n) { return a.top - (n - 1) >= a.base; }

// A full stack or nesting (806): the run ends, or, where it is `walked` (no later element of the
// walk could run either), the sentence (a raise).
stepresult refusedfull(activation& a, bool walked);
inline stepresult refusedfull(activation& a) { return refusedfull(a, a.walked); }
// The push rule: false when the stack is full, after stackfull has reported 806.
bool stackfull(activation& a);
inline bool pushable(activation& a) { return a.top < interp.stacklast || !stackfull(a); }
// Reports a machine error with the instruction listed; the caller takes the error exit.
stepresult machineerror(activation& a, int code);

// Runs the OPERATOR point at a.pc: the class check, the case and the bookkeeping.
stepresult operatorpoint(activation& a);
// A local slot nothing was stored into, as a frame opens its slots: it holds nothing.
[[gnu::always_inline]] inline bool unsetslot(const point& p) {
  return p.rank == VARIABLE && !p.name && !p.context && !p.body;
}
// Lets go of what a slot or a meaning holds as it is overwritten or its frame ends: a plain
// scalar's block in line (letgocell), an unset slot nothing, any other value by dropvalue.
[[gnu::always_inline]] inline void letgoheld(point* p) {
  if (p->rank == 0 && p->data_pointer && !p->shape_pointer &&
      !(cellat(p, 0).attributes & NAMED) && !holdsblocks(cellat(p, 0).kind) &&
      holdcount::letgocell(p->data_pointer))
    return;
  if (!unsetslot(*p)) dropvalue(p);
}
// Whether the LOCALVARIABLE or LOCALADDRESS point p names a slot of the running frame, then
// `slot`. The translator's resolved index first, the cell's beyond it. Compared as addresses: an
// index of 2^32 or more (a negative one too) lies past every frame, one below moves the address
// by less than 2^38 bytes.
[[gnu::always_inline]] inline bool localslot(const activation& a, const point& p, point*& slot) {
  const uint16_t resolved = p.slotindex;
  auto i = resolved ? uint64_t{resolved} - 1 : static_cast<uint64_t>(cellat(p, 0).integer);
  const auto at = reinterpret_cast<uintptr_t>(a.locals) + i * sizeof(point);
  if ((i >> 32) || at >= reinterpret_cast<uintptr_t>(a.frameend)) return false;
  slot = reinterpret_cast<point*>(at);
  return true;
}
// The slot of p, which the translator found in every frame of its body (framed): no test.
[[gnu::always_inline]] inline point* framedslot(const activation& a, const point& p) {
  return a.locals + (p.slotindex - 1);
}
// Pushes a copy of p with its holds (806 when full). A programme point's condition and step
// marks stay with it: no value carries them, so none is written or keyed with them.
inline stepresult pushcopy(activation& a, const point& p) {
  if (!pushable(a)) return ERROREXIT;
  storecell(++a.top, pushedpieces(p));
  holdvalue(a.top);
  return NEXT;
}

// In the handler of an error that abandoned a nested run whose stack began at `from`: lets go of
// what it left from `from` up to the error's top, which it takes. False when no nested run failed.
bool unwindnested(point* from);

// The instructions left before the run is interrupted as by the user (0: no limit), for a
// harness that must bound every run.
void budgetsteps(int64_t n);

// The deepest nesting of runs; a deeper call is refused as a full stack.
constexpr int32_t MAXLEVEL = 2000;
// Whether a run may nest one level below `a`: the one depth check, a call's (refusal) and a nested
// sentence's, asked before it reads the sentence (nestable, false after 806).
inline bool belowlimit(const activation& a) { return a.level + 1 < MAXLEVEL; }
inline bool nestable(activation& a) { return belowlimit(a) || refusedfull(a) != ERROREXIT; }
