// RESULT and REEVALUATE: a function's result remembered under the content key of its arguments,
// in the basic table, and given again (RESULT) or made anew (REEVALUATE) for the same arguments.
#include <vector>

#include "arrays/arrays.h"
#include "core/contentkeys.h"
#include "core/instructions.h"
#include "core/symtab.h"
#include "machine/binding.h"
#include "machine/instructionset.h"
#include "machine/machine.h"

namespace {

template <bool reevaluate>
stepresult remembered(activation& a) {
  if (a.top->rank != FUNCTION) return machineerror(a, 975);
  point f = *a.top;
  int n = f.arguments;
  // Nothing to remember or nothing to key: the call, which refuses the latter.
  if ((f.body[0].flags & (ISPROBABLE | INOUT)) || n < 0 || !holds(a, n + 1))
    return callfunction(a);
  // The probable arguments are noted, to be marked again should the call be refused.
  std::vector<int> probables;
  char* key = resultkey(a.top - n, n, f, probables);
  const onexit held{[&key] { release(key); }};
  hashtable store = a.symbols->basic->table;
  symbol* s = keyentry(store, key);
  const bool probable = !probables.empty();
  --a.top;
  if (!reevaluate && hasvalue(s->meaning)) {
    for (int i = 0; i < n; ++i) dropvalue(a.top--);
    stepresult r = pushcopy(a, *s->meaning);
    dropvalue(&f);
    if (r == NEXT && probable) a.top->flags |= ISPROBABLE;
    return r;
  }
  // The run may forget the key's symbol (a function calling itself on its arguments), so it is
  // looked up again after; a failed or refused run leaves not even the symbol made for it.
  auto forgetunvalued = [&] {
    symbol* left = checkhash(store, key);
    if (left && !hasvalue(left->meaning)) forgethash(left);
  };
  point* below = a.top - n;
  stepresult r;
  try {
    r = call(a, f, n, callhold::caller);
  } catch (...) {
    forgetunvalued();
    dropvalue(&f);
    throw;
  }
  if (r == ERROREXIT) {
    // Refused before anything moved (806): the function back on the top, as EXECUTE leaves it.
    forgetunvalued();
    for (int i : probables) below[1 + i].flags |= ISPROBABLE;
    *++a.top = f;
    return ERROREXIT;
  }
  int64_t made = a.top - below;
  symbol* now = checkhash(store, key);
  if (made != 1 || (a.top->flags & ISPROBABLE)) {
    if (now) forgethash(now);
    if (made == 1) f.body[0].flags |= ISPROBABLE;
  } else {
    if (!now) now = keyentry(store, key);
    dropvalue(now->meaning);
    *now->meaning = *a.top;
    holdvalue(now->meaning);
  }
  dropvalue(&f);
  if (made >= 1 && probable) a.top->flags |= ISPROBABLE;
  return NEXT;
}

}  // namespace

void installremembered() {
  Dispatch[op::RESULT] = remembered<false>;
  Dispatch[op::REEVALUATE] = remembered<true>;
}
