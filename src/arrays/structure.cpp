// The machine's cases for the structure primitives: each rewrites the top in place, and its
// errors unwind the sentence by themselves.
#include "core/instructions.h"
#include "arrays/capsulate.h"
#include "machine/instructionset.h"
#include "arrays/interval.h"
#include "arrays/reduction.h"

namespace {

using primitive = void (*)(point** top, point* instruction, point* quads);

template <primitive f>
stepresult call(activation& a) {
  f(&a.top, a.pc, a.quads);
  return NEXT;
}

}  // namespace

void installstructure() {
  Dispatch[op::INTERVAL] = call<interval>;
  Dispatch[op::ENASCII] = call<enascii>;
  Dispatch[op::ENCAPSULATE] = call<encapsulate>;
  Dispatch[op::DEASCII] = call<deascii>;
  Dispatch[op::DECAPSULATE] = call<decapsulate>;
  Dispatch[op::GROUP] = call<group>;
  Dispatch[op::REDUCE] = call<reduce>;
  Dispatch[op::REDUCELASTAXIS] = call<reducelastaxis>;
}
