// Names at run time, the part the run's loop compiles in: a name point's push, whether its
// binding still stands, and the store of the SET or ASSIGN after an address point (storestep).
#pragma once

#include <cstdint>

#include "core/instructions.h"
#include "core/selfheld.h"
#include "core/symtab.h"
#include "machine/instructionset.h"
#include "machine/machine.h"

// Whether the name point's binding stands under the running context: a plain name's and a
// ".name"'s always, for each lives in one table (the basic one; its home, see writename)
// wherever its programme runs. A "$" or "_" name may be found further along the chain, in a
// caller's table or among the globals, which another caller's run would not find: it stands
// under the context it was found in alone. Asked at every name point, so in line. A meaning
// that holds a value (flags set) was not forgotten: most names are decided by that one test,
// before their scope is looked at.
[[gnu::always_inline]] inline bool boundhere(const activation& a, const point* p) {
  return p->scope == namescope::SGIG || p->scope == namescope::SLIL || p->context == a.symbols;
}
[[gnu::always_inline]] inline bool stillbound(const activation& a, const point* p) {
  const point* m = p->body;
  if (!m || (!m->flags && forgotten(m))) return false;
  return boundhere(a, p);
}

// Binds the name point p (at a.pc, or an address on the stack) under the running context; false
// after reporting (23) when it cannot be bound.
bool resolve(activation& a, point* p);

// Whether the meaning point is #IO or #CT, a store into which converts the value (systemvalue).
inline bool systemvariable(const activation& a, const point* meaningpoint) {
  return meaningpoint == &a.quads[2] || meaningpoint == &a.quads[6];
}

// The top becomes the value of the variable `target` (no system variable), which SET takes off
// the stack and ASSIGN leaves there. The old value goes first, so that nothing of the top is
// kept aside across its release (letgoheld): the top is a stack point, which the release of a
// variable's value never reaches.
[[gnu::always_inline]] inline void storetop(activation& a, point* target, bool keep) {
  letgoheld(target);
  *target = *a.top;
  if (keep) holdvalue(target);
  else --a.top;
}

// Stores the top into the meaning point `target` that `address` names, or into a local slot (no
// address), as SET does: an address of one of the function's own names kept at home gives up its
// hold on the function's context (storedathome); any other value that may lead back to the table
// it is stored in has the table's node watched (watchstore).
[[gnu::always_inline]] inline void storedinto(point* target, const point* address) {
  if (target->rank == ADDRESS) [[unlikely]] storedathome(*target, address->name);
  if (mayleadback(*target)) [[unlikely]] watchstore(address->context, *target, address->name);
}
[[gnu::always_inline]] inline void storeintoname(activation& a, point* target, bool keep,
                                                 const point* address) {
  storetop(a, target, keep);
  if (address) storedinto(target, address);
}

// The address point at a.pc (a name's or a local slot's) and the SET (keep false) or ASSIGN
// (keep true) after it as one step, once the instruction's class check has cleared the two: the
// name resolved as its push would resolve it (failed, reported as the push reports it), then
// the top stored as the instruction would store it, the address never pushed; not taken, with
// nothing done but the resolution, wherever the instruction would convert (a system variable)
// or refuse the address, which the two points then meet as they stand. In line: the run's loop
// takes it at every such pair.
enum class storing : uint8_t { nottaken, stored, failed };
[[gnu::always_inline]] inline storing storeataddress(activation& a, bool keep) {
  point* p = a.pc;
  point* target;
  if (p->rank == LOCALADDRESS) {
    // A slot of the running frame below the value, as SET finds a local address (see assign);
    // the frame lies above the stack's first point.
    if (!localslot(a, *p, target) || target >= a.top) return storing::nottaken;
  } else {
    if (!stillbound(a, p) && !resolve(a, p)) return storing::failed;
    target = p->body;
    if (!target || systemvariable(a, target)) return storing::nottaken;
  }
  storeintoname(a, target, keep, p->rank == LOCALADDRESS ? nullptr : p);
  return storing::stored;
}

// The name's value at a.pc, the constant and the dyadic scalar instruction after it, and the
// address of the same name and the SET after those, which the translator marked NAMESTORE, as
// one step: the value moved off its name onto the stack, the constant pair (pairfunction) run
// on it there, writing into its block where the name alone held it, and the result moved back
// into the name, the constant, the address and the SET never pushed; counted as the points
// count. Taken where nothing watches the run, no job is posted, both points are bound where
// they stand to the one meaning, which holds a value (no system variable's) a push and the
// pair's push would find room for; false, with nothing done, for any other finding and where
// the pair function does not take the two: the points then run as they stand.
bool storedpair(activation& a);

// A name's meaning point has flags 0 until it is given a value.
inline bool hasvalue(const point* meaningpoint) { return meaningpoint && meaningpoint->flags; }

// Pushes the value of a meaning point, for which the stack has room (see namepoint); a verb found
// so is called at once, its run opened for the run's loop to step when `Inloop` (CALLED), or
// run to its end here. A meaning holds a value as a store took it off the stack, without a
// programme point's condition marks: it is pushed as it stands.
template <bool Inloop>
[[gnu::always_inline]] inline stepresult pushvalue(activation& a, const point& value) {
  if (value.rank == FUNCTION) {
    if (callsverb(value)) return Inloop ? openinloop(a, value) : callnamed(a, value);
    *++a.top = value;
    a.top->flags = a.top->body[0].flags;
  } else {
    *++a.top = value;
  }
  holdvalue(a.top);
  return NEXT;
}

// An ADDRESS or VARIABLE point: the address pushed, or the name's value (a verb called, see
// pushvalue). In line: the run's loop meets one at every use of a name. `pushed` is asked first
// of a scalar or packed value, read where it stands: the run's loop's step that takes it with the points
// after it as one (pushedstep), true when it did.
template <bool Inloop, class Pushed>
[[gnu::always_inline]] inline stepresult namepoint(activation& a, Pushed&& pushed) {
  point* p = a.pc;
  if (!pushable(a)) return ERROREXIT;
  const point* value = p->body;
  // Most names are bound where they stand to a meaning that holds a value: that found, nothing
  // more is asked of the binding.
  if (!hasvalue(value) || !boundhere(a, p)) [[unlikely]] {
    if (!stillbound(a, p) && !resolve(a, p)) return ERROREXIT;
    value = p->body;
    if (p->rank != ADDRESS && !hasvalue(value)) return machineerror(a, 23);
  }
  if (p->rank == ADDRESS) return pushcopy(a, *p);
  if ((value->rank == 0 || ispacked(*value)) && pushed(*value)) return NEXT;
  return pushvalue<Inloop>(a, *value);
}
