// User functions: the call with its frame, the end of a function's run with its results, and
// the instructions that call or change functions; EXECUTE of text.
#include <cstring>

#include "core/instructions.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "core/printer.h"
#include "core/symtab.h"

namespace {

stepresult functionendinstruction(activation& a) {
  dropframe(a);
  return ENDRUN;
}

// Gives the function value a body of its own; its name and context stay as they are.
void privatebody(point* f) {
  point* body = copyfun(f);
  releasebody(f);
  f->body = body;
}

stepresult yield(activation& a) {
  join();  // the continuation copies the frame's values
  if (a.top < a.base || a.top->rank != FUNCTION) return machineerror(a, 950);
  privatebody(a.top);
  point* body = a.top->body;
  a.top->flags = body[0].flags;
  // The continuation: the frame from its start to the top, behind a record of where it stood.
  // Its last point is the function itself, which holds nothing: the body holds the continuation,
  // and a hold the other way round would keep both alive for ever.
  int64_t depth = a.top - a.locals + 1;
  point* continuation = newblockof<point>(static_cast<size_t>(depth) + 1);
  continuation[0].rank = op::YIELD;
  continuation[0].body = a.pc;
  continuation[0].elements = static_cast<uint32_t>(a.pc - a.code);
  continuation[0].first = continuation[0].last = static_cast<int32_t>(a.base - a.locals);
  std::memcpy(continuation + 1, a.locals, static_cast<size_t>(depth) * sizeof(point));
  for (int64_t i = 1; i < depth; ++i) referencepoint(&continuation[i]);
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
  join();
  if (a.top->rank != FUNCTION) return machineerror(a, 995);
  point kept = a.top[-1];
  a.top[-1] = *a.top;
  --a.top;
  stepresult r;
  try {
    r = callfunction(a);
  } catch (...) {
    dereferencepoint(&kept);
    throw;
  }
  if (!pushable(a)) {
    dereferencepoint(&kept);
    return ERROREXIT;
  }
  *++a.top = kept;
  return r == ERROREXIT ? ERROREXIT : NEXT;
}

stepresult execute(activation& a) { return executetop(a); }

}  // namespace

stepresult executetop(activation& a) {
  if (a.top->rank == FUNCTION) return callfunction(a);
  join();
  if (!ischaracters(a.top) || !a.top->data_pointer) return machineerror(a, 995);
  return executetext(a);
}

namespace {

// A call's checks, context and frame, then its run: compiled into both ways of calling.
[[gnu::always_inline]] inline stepresult callwith(activation& a, activation& c, const point& f,
                                                  int n) {
  join();
  int locals = n < 0 ? 0 : f.locals;
  if (a.level + 1 >= MAXLEVEL) return machineerror(a, 806);
  if (n > 0 && !holds(a, n)) return machineerror(a, 800);  // fewer than n values
  if (locals > 0 && a.top + locals > stacktop) return machineerror(a, 806);
  symtab* context = callcontext(a, f);
  point *framestart, *base;
  if (n < 0) {
    framestart = base = a.base;  // the caller's whole stack, but none of its local slots
  } else {
    base = framestart = a.top - n + 1;
    if (locals > 0) {
      std::memmove(base + locals, base, static_cast<size_t>(n) * sizeof(point));
      std::memset(static_cast<void*>(base), 0, static_cast<size_t>(locals) * sizeof(point));
      for (int i = 0; i < locals; ++i) base[i].rank = VARIABLE;
      base += locals;
      a.top += locals;
    }
  }
  a.top = runcalled(c, context, framestart, base, a.top);
  a.nested += duration;
  return NEXT;
}

}  // namespace

activation callof(const activation& a, const point& f) {
  return calledrun(f.body + 1, f.body, a.quads, a.level + 1, a.processor);
}

stepresult invoke(activation& a, const point& f, int n) {
  activation c = callof(a, f);
  return callwith(a, c, f, n);
}

stepresult invokeagain(activation& a, activation& c, const point& f, int n) {
  return callwith(a, c, f, n);
}

namespace {

// Runs f, whose holds the caller has taken, and lets go of them once the run has ended. A call
// refused before its run puts f back on the stack where `keep` says so, as the operand of the
// instruction that called it; else f goes, as a value pushed for the call alone does.
stepresult runheld(activation& a, point& f, bool keep) {
  stepresult r;
  try {
    r = invoke(a, f, f.arguments);
  } catch (...) {
    dereferencepoint(&f);
    throw;
  }
  if (r == ERROREXIT && keep) *++a.top = f;
  else dereferencepoint(&f);
  return r;
}

}  // namespace

stepresult callfunction(activation& a) {
  point f = *a.top;
  if (f.arguments > a.top - a.base) return machineerror(a, 800);  // checked before f moves
  --a.top;  // the function's own hold is kept in f until its run has ended
  return runheld(a, f, true);
}

stepresult callpushed(activation& a) {
  point f = *a.top;
  if (f.arguments > a.top - a.base) {
    stepresult r = machineerror(a, 800);
    discard(a);
    return r;
  }
  --a.top;
  return runheld(a, f, false);
}

namespace {

// Lets go of the hold callverb took on the body for a run.
void letgobody(point& f) {
  if (!letgoshared(f.body)) releasebody(&f);
}

}  // namespace

stepresult callverb(activation& a, const point& value) {
  point f = value;
  f.flags = f.body[0].flags;
  // The run holds the body, which the value's rebinding during the run would otherwise let go
  // of. The name stays unheld: nothing reads the copy's name while the body runs (the body's
  // header shares it without a hold of its own), and the context the value was named in is not
  // the run's.
  f.context = nullptr;
  takeblock(f.body);
  activation c = callof(a, f);
  stepresult r;
  try {
    r = callwith(a, c, f, f.arguments);
  } catch (...) {
    letgobody(f);
    throw;
  }
  letgobody(f);
  return r;
}

stepresult functionliteral(activation& a) {
  if (pushcopy(a, *a.pc) != NEXT) return ERROREXIT;
  return (a.top->flags & ISOPERATOR) ? callpushed(a) : NEXT;
}

void installfunctions() {
  Dispatch[op::FUNCTIONEND] = functionendinstruction;
  Dispatch[op::RETURN] = functionendinstruction;
  Dispatch[op::YIELD] = yield;
  Dispatch[op::YIELDTO] = yieldto;
  Dispatch[op::OPERATOR] = verb;
  Dispatch[op::DIP] = dip;
  Dispatch[op::DEEP] = dip;
  Dispatch[op::EXECUTE] = execute;
}
