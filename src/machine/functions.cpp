// User functions: the calls out of the loop, and the instructions that call or change functions.
#include <cstring>

#include "core/instructions.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "core/printer.h"
#include "core/symtab.h"

namespace {

// The run's end drops the frame (endofrun).
stepresult functionendinstruction(activation&) { return ENDRUN; }

// Gives the function value a body of its own; its name and context stay as they are.
void privatebody(point* f) {
  point* body = copyfun(f);
  letgobody(f->body);
  f->body = body;
}

stepresult yield(activation& a) {
  if (a.top < a.base || a.top->rank != FUNCTION) return machineerror(a, 950);
  privatebody(a.top);
  point* body = a.top->body;
  a.top->flags = body[0].flags;
  // The continuation: the frame up to the top behind a record of where it stood. Its last point,
  // the function itself, holds nothing: the body holds the continuation, not both ways round.
  int64_t depth = a.top - a.locals + 1;
  point* continuation = newblockof<point>(static_cast<size_t>(depth) + 1);
  continuation[0].rank = op::YIELD;
  continuation[0].body = a.pc;
  continuation[0].elements = static_cast<uint32_t>(a.pc - a.code);
  continuation[0].first = continuation[0].last = static_cast<int32_t>(a.base - a.locals);
  std::memcpy(continuation + 1, a.locals, static_cast<size_t>(depth) * sizeof(point));
  for (int64_t i = 1; i < depth; ++i) holdvalue(&continuation[i]);
  releasecontinuation(body[0]);  // the one an earlier YIELD left, which the copy shares
  body[0].context = reinterpret_cast<symtab*>(continuation);
  return functionendinstruction(a);
}

stepresult yieldto(activation& a) {
  if (a.top->rank != FUNCTION) return machineerror(a, 950);
  return callfunction(a);
}

stepresult verb(activation& a) {
  if (a.top->rank != FUNCTION) return NEXT;
  if (blockcount(a.top->body) > 1) privatebody(a.top);
  a.top->body[0].flags |= ISOPERATOR;
  a.top->flags = a.top->body[0].flags;
  return NEXT;
}

stepresult dip(activation& a) {
  if (a.top->rank != FUNCTION) return machineerror(a, 995);
  // The operand set aside is held here until it goes back: a refusal in a walk unwinds past it.
  point kept = a.top[-1];
  bool held = true;
  const onexit keep{[&] { if (held) dropvalue(&kept); }};
  a.top[-1] = *a.top;
  --a.top;
  if (callfunction(a) == ERROREXIT) {  // a refused call put the function back: as before
    a.top[1] = *a.top;
    held = false;
    *a.top++ = kept;
    return ERROREXIT;
  }
  if (!pushable(a)) return ERROREXIT;
  held = false;
  *++a.top = kept;
  return NEXT;
}

}  // namespace

stepresult executetop(activation& a) {
  if (a.top->rank == FUNCTION) return callfunction(a);
  join();
  if (!ischaracters(a.top) || !a.top->data_pointer) return machineerror(a, 995);
  return executetext(a);
}

callturn::callturn(activation& a, point* code, const point* f, int32_t above, const point* held,
                   bool walked)
    : record(interp.nextcall != interp.callsend ? interp.nextcall++ : &own),
      function(f),
      table(nullptr),
      slots(f ? localsof(*f) : 0),
      above(above),
      framestart(nullptr),
      framebase(nullptr) {
  if (const symtab* o = f ? owncontext(*f) : nullptr) table = o->table;
  callrecord& r = *record;
  callfrom(r.run, code, f ? f->body : nullptr, a);
  r.run.walked |= walked;
  r.run.symbols = r.run.started = nullptr;  // no contexts of its own until a run starts
  r.caller = &a;
  r.body = nullptr;
  r.pushed = nullptr;
  r.held = held ? *held : point{};
}

callturn::~callturn() {
  retired(*record);  // what a failed run took, or a refused named verb's hold on its body
  if (record != &own) interp.nextcall = record;
}

stepresult openapart(activation& a, const point& f) {
  if (interp.nextcall == interp.callsend) return callnamed(a, f);
  int n = f.arguments, slots = n >= 0 ? localsof(f) : 0;
  if (!admitted(a, n, true, slots, a.walked)) return ERROREXIT;
  openadmitted(a, f, n, slots, owncontext(f), *interp.nextcall++);
  return CALLED;
}

stepresult runonce(activation& a, const point& f, int n, bool handsback) {
  callturn t = callof(a, f);
  return runturn(a, t, n, handsback);
}

stepresult callnamed(activation& a, const point& f) {
  // The run's own hold on the body the meaning holds (see callrecord), given back as it ends.
  callturn t{a, f.body + 1, &f, 0, nullptr};
  t.record->body = holdbody(a, f.body);
  return runturn(a, t, f.arguments, false);
}

// The value comes off the top, its hold kept in `taken` until the run has ended; `keep` puts
// it back after a refusal.
stepresult calltaken(activation& a, const point& f, int n, bool keep) {
  point taken = f;
  --a.top;
  bool putback = false;
  const onexit let{[&] { if (!putback) dropvalue(&taken); }};
  const stepresult r = runonce(a, taken, n, true);
  putback = r == ERROREXIT && keep;
  if (putback) *++a.top = taken;
  return r;
}

stepresult callfunction(activation& a) {
  return call(a, *a.top, a.top->arguments, callhold::operand);
}

stepresult functionliteral(activation& a) {
  if (pushcopy(a, *a.pc) != NEXT) return ERROREXIT;
  return (a.top->flags & ISOPERATOR) ? call(a, *a.top, a.top->arguments, callhold::pushed) : NEXT;
}

void installfunctions() {
  Dispatch[op::FUNCTIONEND] = functionendinstruction;
  Dispatch[op::RETURN] = functionendinstruction;
  Dispatch[op::YIELD] = yield;
  Dispatch[op::YIELDTO] = yieldto;
  Dispatch[op::OPERATOR] = verb;
  Dispatch[op::DIP] = dip;
  Dispatch[op::DEEP] = dip;
  Dispatch[op::EXECUTE] = executetop;
}
