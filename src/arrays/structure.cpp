// The machine's cases for the structure primitives: each rewrites the top in place, and its
// errors unwind the sentence by themselves.
#include "core/instructions.h"
#include "arrays/capsulate.h"
#include "machine/instructionset.h"
#include "arrays/interval.h"
#include "arrays/arrays.h"
#include "arrays/reduction.h"
#include "parallel/coprocessor.h"

namespace {

using primitive = void (*)(point** top, point* instruction, point* quads);

// The instruction's case: the primitive on the machine's stack.
template <primitive f>
stepresult primitivecase(activation& a) {
  f(&a.top, a.pc, a.quads);
  return NEXT;
}

}  // namespace

void installstructure() {
  Dispatch[op::INTERVAL] = primitivecase<interval>;
  registerkernel(op::INTERVAL, intervalkernel);
  Dispatch[op::ENASCII] = primitivecase<enascii>;
  Dispatch[op::ENCAPSULATE] = primitivecase<encapsulate>;
  Dispatch[op::DEASCII] = primitivecase<deascii>;
  Dispatch[op::DECAPSULATE] = primitivecase<decapsulate>;
  Dispatch[op::GROUP] = primitivecase<group>;
  Dispatch[op::REDUCE] = primitivecase<reduce>;
  registerkernel(jobkind::INTEGERSUM, sumkernel);
  Dispatch[op::REDUCELASTAXIS] = primitivecase<reducelastaxis>;
}
