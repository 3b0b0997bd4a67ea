// Names at run time: resolving name points, and the instructions that bind, read and forget.
#include <cassert>
#include <cstdint>
#include <cstring>

#include "core/instructions.h"
#include "core/contentkeys.h"
#include "core/exception.h"
#include "machine/binding.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "machine/ownsteps.h"
#include "core/printer.h"
#include "core/symtab.h"

namespace {

// A name point holds its meaning and its context once (a body holds its points' once, however
// many values hold it): the hold moved, taken before it is let go of.
template <class T, class Let>
void movehold(T*& field, T* to, Let let) {
  takeblock(to);
  T* held = field;
  let(held);
  field = to;
}

}  // namespace

bool resolve(activation& a, point* p) {
  if (stillbound(a, p)) return true;
  symbol* s = nullptr;
  bool alongchain = false;  // found along the chain: the point takes the running context
  if (p->scope == namescope::SLIL) {
    s = athome(p);
  } else {
    // A plain name whose symbol was let go binds again in the basic table, as when translated.
    if (p->scope == namescope::SGIG && p->body) s = createin(a.symbols->basic->table, p->name);
    if (!s) alongchain = (s = checkmeaning(a.symbols, p->name)) != nullptr;
    if (!s && p->rank == ADDRESS && (p->scope == namescope::SAIL || p->scope == namescope::SAIG)) {
      hashtable t = p->scope == namescope::SAIL && a.symbols->table ? a.symbols->table : a.symbols->basic->table;
      s = createin(t, p->name);
    }
  }
  point* meaning = s ? s->meaning : nullptr;  // unbound: the point no longer holds its old one
  if (p->body != meaning) movehold(p->body, meaning, [](point*& m) { release(m); });
  if (!s) {
    exception(23, &a.top, a.pc);
    return false;
  }
  if (alongchain && p->context != a.symbols) movehold(p->context, a.symbols, releasecontext);
  return true;
}

namespace {

template <bool keep>
stepresult assign(activation& a) {
  if (a.top->rank != ADDRESS) return machineerror(a, 55);
  // An address whose name was forgotten since it was made stands for the name as bound now.
  if (!(a.top->flags & ISLOCAL) && a.top->body && forgotten(a.top->body) && !resolve(a, a.top))
    return ERROREXIT;
  point* target = a.top->body;
  // GET of a name without a value gives its meaning, an address of no variable. A local address
  // reaches a slot of a live frame only: those lie below the value.
  if (!target || ((a.top->flags & ISLOCAL) && (target <= interp.stack || target >= a.top - 1)))
    return machineerror(a, 55);
  bool system = systemvariable(a, target);
  point fitted{};
  if (system && !systemvalue(target == &a.quads[2], a.top[-1], &fitted)) return machineerror(a, 994);
  point address = *a.top--;
  if (system) {
    dropvalue(target);
    *target = fitted;  // a scalar of its own: the operand goes as any SET's would
    if (!keep) dropvalue(a.top--);
  } else {
    storeintoname(a, target, keep, address.flags & ISLOCAL ? nullptr : &address);
  }
  dropvalue(&address);
  return NEXT;
}

stepresult forget(activation& a) {
  if (symbol* s = toforget(a.symbols, a.started, *a.top)) forgethash(s);
  dropvalue(a.top--);
  return NEXT;
}

stepresult context(activation& a) {
  switch (a.pc->aux) {
    case op::BASIC:
      a.symbols = pushtable(a.symbols, a.symbols->basic->table);
      break;
    case op::PREVIOUS:
      // Never below the context the run started with.
      if (a.symbols != a.started) a.symbols = takebackpush(a.symbols);
      break;
    case op::SMALL:
      a.symbols = pushowntable(a.symbols, makesmallhashtab());
      break;
    case op::LARGE:
      a.symbols = pushowntable(a.symbols, makehashtab());
      break;
    default:
      if (a.top < a.base) return machineerror(a, 800);
  }
  return NEXT;
}

stepresult at(activation& a) {
  symbol* s = madeforkey(a.symbols, a.started, TOAddr(*a.top, 0));
  if (!s) return machineerror(a, 23);
  dropvalue(a.top);
  *a.top = addressto(*s);
  return NEXT;
}

// GET's and DO's keyed way: the top becomes the value or the empty vector; true for a value.
bool keyedvalue(activation& a) {
  symbol* s = keyed(a.symbols, TOAddr(*a.top, 0));
  const bool found = s && hasvalue(s->meaning);
  const point value = found ? *s->meaning : emptyvector(0);  // made before the key goes
  dropvalue(a.top);
  *a.top = value;
  if (found) holdvalue(a.top);
  return found;
}

stepresult get(activation& a) {
  if (a.top->rank != ADDRESS) {
    keyedvalue(a);
    return NEXT;
  }
  if (!(a.top->flags & ISLOCAL)) {
    // An address of no variable (GET of a name without a value): nothing to read.
    if (!a.top->name) return machineerror(a, 23);
    if (!resolve(a, a.top)) return ERROREXIT;
  }
  point address = *a.top;
  *a.top = *address.body;
  holdvalue(a.top);
  dropvalue(&address);
  return NEXT;
}

stepresult doinstruction(activation& a) {
  if (!keyedvalue(a)) return NEXT;
  return executetop(a);
}

}  // namespace

void installbinding() {
  Dispatch[op::ASSIGN] = assign<true>;
  Dispatch[op::SET] = assign<false>;
  Dispatch[op::FORGET] = forget;
  Dispatch[op::CONTEXT] = context;
  Dispatch[op::AT] = at;
  Dispatch[op::GET] = get;
  Dispatch[op::DO] = doinstruction;
}

bool storedpair(activation& a) {
  point* p = a.pc;
  point* address = p + 3;
  point* value = p->body;
  if (!hasvalue(value) || !boundhere(a, p) || address->body != value || !boundhere(a, address) ||
      systemvariable(a, value) || (value->rank != 0 && !ispacked(*value)) ||
      interp.workersposted || a.top + 1 >= interp.stacklast)
    return false;
  pairfunction pair = pairof(p[2].opcode);
  assert(pair);  // as every instruction the translator pairs a constant with has
  // The value moves with its hold: nothing reads the name meanwhile, and it is the name's
  // again however the pair ends but taken.
  copycell(++a.top, value);
  bool taken = false;
  {
    const onexit back{[&] { if (!taken) --a.top; }};
    taken = pair(&a.top, p + 1, p + 2, a.quads);
  }
  if (!taken) return false;
  copycell(value, a.top--);
  storedinto(value, address);
  stepped(a, 4);  // at the SET
  return true;
}
