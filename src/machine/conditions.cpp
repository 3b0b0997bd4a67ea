// CHECK and IF, IF_YES and IF_NO, JUMP and labels.
#include <cassert>

#include "core/instructions.h"
#include "core/items.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "machine/ownsteps.h"

namespace {

stepresult check(activation& a) {
  const point* v = a.top;
  if (oneelement(v)) {
    bool probable;
    if (!truthcondition(*cells(v), a.condition, probable)) return machineerror(a, 804);
    if (probable && a.header) a.header->flags |= ISPROBABLE;
  } else {
    a.condition = (v->flags & ISEMPTY) ? 0 : 1;
  }
  dropvalue(a.top--);
  return NEXT;
}

// The conditioned instruction runs from a copy of the point, never rewriting a programme other
// runs may share, and is announced, counted and class-checked as any point.
template <bool yes>
stepresult conditioned(activation& a) {
  if (a.condition < 0) return machineerror(a, yes ? 147 : 148);
  bool runs = (a.condition == 1) == yes;
  if (a.pc->aux == CONDITIONALCALL) {
    if (!runs) {
      if (a.top >= a.base) dropvalue(a.top--);
      return NEXT;
    }
    if (a.top < a.base) return machineerror(a, 800);
    return executetop(a);
  }
  if (!runs) return NEXT;
  point* own = a.pc;
  point copy = *own;
  copy.opcode = own->aux;
  copy.aux = own->inneraux;
  if (watched(a)) announce(a, copy);
  a.pc = &copy;
  interp.sentencesteps += 1;
  stepresult r = operatorpoint(a);
  if (a.pc == &copy) a.pc = own;  // JUMP has moved on otherwise
  return r == NEXT ? NOBOOKKEEPING : r;
}

stepresult ifinstruction(activation& a) {
  ownsteps::swap(a);  // a refusal leaves the operands exchanged
  const point* c = a.top;
  if (!oneelement(c)) return machineerror(a, 801);
  const dataelement& element = cellat(c, 0);
  if (element.kind != INTEGER && element.kind != REAL) return machineerror(a, 802);
  int32_t truth;
  bool probable;
  truthcondition(element, truth, probable);  // a real strictly between 0 and 1 draws
  // The empty vector is made before either operand goes, so that storage refused leaves both.
  point e{};
  if (!truth) {
    e = emptyvector(0);
    e.depth = 1;
  }
  dropvalue(a.top--);
  if (!truth) {
    dropvalue(a.top);
    *a.top = e;
  }
  return NEXT;
}

// The END point's position from 1: a body's header knows it, a sentence's code is walked.
int64_t endposition(const activation& a) {
  int64_t n = 1;
  if (a.header) {
    n = static_cast<int64_t>(a.header->elements) + 1;
    assert(a.code[n - 1].flags == 0 && a.code[n - 2].opcode == op::FUNCTIONEND);
    return n;
  }
  while (a.code[n - 1].flags) ++n;
  return n;
}

stepresult jump(activation& a) {
  const point* v = a.top;
  if ((v->flags & ISVECTOR) && (v->flags & ISEMPTY)) {
    dropvalue(a.top--);
    return NEXT;
  }
  bool scalar = v->rank == 0;
  bool firstextent = v->rank > 0 && v->shape_pointer && v->shape_pointer[0].integer >= 1;
  if (!(scalar || firstextent) || !v->data_pointer || cellat(v, 0).kind != INTEGER ||
      cellat(v, 0).integer < 0 || cellat(v, 0).integer > endposition(a))
    return machineerror(a, 138);
  int64_t n = cellat(v, 0).integer;
  dropvalue(a.top--);
  if (n == 0) return Dispatch[op::FUNCTIONEND](a);
  a.pc = a.code + n - 2;  // the loop steps on to position n
  return NEXT;
}

}  // namespace

stepresult labelpoint(activation& a) {
  const point* value = a.pc->body;
  if (!value || !value->flags) return machineerror(a, 23);
  return pushcopy(a, *value);
}

void installconditions() {
  Dispatch[op::CHECK] = check;
  Dispatch[op::IF_YES] = conditioned<true>;
  Dispatch[op::IF_NO] = conditioned<false>;
  Dispatch[op::IF] = ifinstruction;
  Dispatch[op::JUMP] = jump;
}
