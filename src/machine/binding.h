// Names at run time, the part the run's loop compiles in: a name point's push and the store
// after an address point.
#pragma once

#include <cstdint>

#include "core/instructions.h"
#include "core/selfheld.h"
#include "core/symtab.h"
#include "machine/instructionset.h"
#include "machine/machine.h"

// Whether the name point's binding stands under the running context: a plain name and a ".name"
// live in one table wherever their programme runs; a "$" or "_" name, found along the chain,
// stands only under the context it was found in. A meaning that holds a value (flags set) was not
// forgotten: most names are decided by that test before their scope is looked at.
[[gnu::always_inline]] inline bool boundhere(const activation& a, const point* p) {
  return p->scope == namescope::SGIG || p->scope == namescope::SLIL || p->context == a.symbols;
}
[[gnu::always_inline]] inline bool stillbound(const activation& a, const point* p) {
  const point* m = p->body;
  if (!m || (!m->flags && forgotten(m))) return false;
  return boundhere(a, p);
}

// Binds the name point p under the running context; false after reporting 23.
bool resolve(activation& a, point* p);

// #IO or #CT, a store into which converts the value (systemvalue).
inline bool systemvariable(const activation& a, const point* meaningpoint) {
  return meaningpoint == &a.quads[2] || meaningpoint == &a.quads[6];
}

// After a store into a name (not a slot): the holds that would keep a table alive by its own
// values given up (storedathome) or watched (watchstore).
[[gnu::always_inline]] inline void storedinto(point* target, const point* address) {
  if (target->rank == ADDRESS) [[unlikely]] storedathome(*target, address->name);
  if (mayleadback(*target)) [[unlikely]] watchstore(address->context, *target, address->name);
}
// The top stored into `target`, kept on the stack by ASSIGN (`keep`), then what a name's store
// asks (storedinto; `address` null for a slot). The old value goes first, so that nothing of the
// top is kept aside across its release, which never reaches the stack.
[[gnu::always_inline]] inline void storeintoname(activation& a, point* target, bool keep,
                                                 const point* address) {
  letgoheld(target);
  *target = *a.top;
  if (keep) holdvalue(target);
  else --a.top;
  if (address) storedinto(target, address);
}

// The address at a.pc and its SET or ASSIGN, once their class check cleared them: the name
// resolved as its push would resolve it, the top stored, the address never pushed; not taken
// where the instruction would convert (a system variable) or refuse the address.
enum class storing : uint8_t { nottaken, stored, failed };
[[gnu::always_inline]] inline storing storeataddress(activation& a, bool keep) {
  point* p = a.pc;
  point* target;
  if (p->rank == LOCALADDRESS) {
    // A slot of the running frame below the value, as assign finds a local address.
    if (!localslot(a, *p, target) || target >= a.top) return storing::nottaken;
  } else {
    if (!stillbound(a, p) && !resolve(a, p)) return storing::failed;
    target = p->body;
    if (!target || systemvariable(a, target)) return storing::nottaken;
  }
  storeintoname(a, target, keep, p->rank == LOCALADDRESS ? nullptr : p);
  return storing::stored;
}

// A name's value, a constant pair on it and the SET back into the same name (NAMESTORE): the
// value moved off its name onto the stack, so that the pair writes into its block where the name
// alone held it, and moved back. Only where both points are bound here to one meaning holding a
// value, no job is posted and the pushes find room; false, with nothing done, elsewhere.
bool storedpair(activation& a);

inline bool hasvalue(const point* meaningpoint) { return meaningpoint && meaningpoint->flags; }

// The value of a meaning point pushed as it stands (a store left no condition marks); a verb is
// called, its run opened for the loop to step when `Inloop`, or run to its end here.
template <bool Inloop>
[[gnu::always_inline]] inline stepresult pushvalue(activation& a, const point& value) {
  if (value.rank == FUNCTION) {
    if (callsverb(value)) return Inloop ? openinloop(a, value, false) : callnamed(a, value);
    *++a.top = value;
    a.top->flags = a.top->body[0].flags;
  } else {
    *++a.top = value;
  }
  holdvalue(a.top);
  return NEXT;
}

// An ADDRESS or VARIABLE point. `pushed` is offered a scalar or packed value first, where it
// stands (pushedstep), and is true when it took it with the points after it.
template <bool Inloop, class Pushed>
[[gnu::always_inline]] inline stepresult namepoint(activation& a, Pushed&& pushed) {
  point* p = a.pc;
  if (!pushable(a)) return ERROREXIT;
  const point* value = p->body;
  if (!hasvalue(value) || !boundhere(a, p)) [[unlikely]] {
    if (!stillbound(a, p) && !resolve(a, p)) return ERROREXIT;
    value = p->body;
    if (p->rank != ADDRESS && !hasvalue(value)) return machineerror(a, 23);
  }
  if (p->rank == ADDRESS) return pushcopy(a, *p);
  if ((value->rank == 0 || ispacked(*value)) && pushed(*value)) return NEXT;
  return pushvalue<Inloop>(a, *value);
}
