// The instructions that steer the interpreter: parallel work, seeding, the end.
#include <cstdio>

#include "core/instructions.h"
#include "core/items.h"
#include "core/random.h"
#include "parallel/coprocessor.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"

namespace {

// The low 32 bits of a one-element integer operand.
int32_t low32(const point* p) { return static_cast<int32_t>(cellat(p, 0).integer); }

// Posts a job of this instruction on the top to every worker in use.
void postcontrol(activation& a) {
  // The argument is set before the post, because seedkernel reads the operand through it.
  to_coprocessors.argument = a.top;
  post_to_coprocessors(a.pc);
}

// Sets how many processors later work may use. The operand's low 32 bits count as signed, and zero
// or less becomes 1.
stepresult parallel(activation& a) {
  if (!oneelement(a.top, HASINTEGER)) return machineerror(a, 202);
  int32_t n = low32(a.top);
  if (n <= 0) n = 1;
  // Asking for too many is a warning, not a refusal: with 4 started, a request for 6 reports 204,
  // continues with 4 and still pops the operand.
  if (static_cast<uint32_t>(n) > interp.cpus) {
    std::fprintf(stderr, "WARNING: 204 - requested more than started processors (%ld):",
                 static_cast<long>(interp.cpus));
    exception(204, &a.top, a.pc);
    interp.processors = interp.cpus;
  } else {
    interp.processors = static_cast<uint32_t>(n);
  }
  dropvalue(a.top--);
  return NEXT;
}

stepresult serial(activation& a) {
  if (!oneelement(a.top, HASINTEGER)) return machineerror(a, 203);
  uint32_t n = static_cast<uint32_t>(low32(a.top));
  // The threshold never falls below the processors in use: with 8 of them, an operand of 100 gives
  // 100 and an operand of 3 gives 8.
  interp.MIN_PARALLEL = n > interp.processors ? n : interp.processors;
  interp.followcosts = false;
  dropvalue(a.top--);
  return NEXT;
}

stepresult seed(activation& a) {
  // The flags admit either number type, so the cell's own kind is tested too; a refusal leaves the
  // operand on the stack.
  if (!oneelement(a.top, HASINTEGER | HASREAL) ||
      (cellat(a.top, 0).kind != INTEGER && cellat(a.top, 0).kind != REAL))
    return machineerror(a, 850);
  SEED_PRNGS(0, &interp.prngs_seed, seedvalue(a.top));
  if (interp.processors >= 2) {
    postcontrol(a);
    // The workers read the operand where it stands on the stack, so they must finish before it is
    // dropped.
    join();
  }
  dropvalue(a.top--);
  return NEXT;
}

// The workers' share of SEED and RANDOMISE: each seeds its own generator, from the operand or
// from the clock.
void seedkernel(point** argument, point*, point*, uint32_t slot, int64_t* state) {
  SEED_PRNGS(slot, state, seedvalue(*argument));
}
void randomisekernel(point**, point*, point*, uint32_t slot, int64_t* state) {
  SEED_PRNGS(slot, state, -1);
}

stepresult randomise(activation& a) {
  // Posted before this thread seeds its own generator, so both go on together; the kernel ignores
  // the argument, and no operand is popped.
  if (interp.processors >= 2) postcontrol(a);
  SEED_PRNGS(0, &interp.prngs_seed, -1);
  join();
  return NEXT;
}

stepresult noop(activation&) {
  tally::mainelements(1);
  return NEXT;
}

stepresult endprocessinstruction(activation& a) {
  // A nested run just ends here, handing control back to its caller; only a run at level 0 goes on
  // to end the process.
  if (a.level > 0) return ENDRUN;
  if (a.inspecting && !a.pc[1].flags) {  // the point that closes an Inspect line
    interp.endprocess = interp.inspectclosed = 1;
    return ERROREXIT;
  }
  // Does not return, so no result follows it.
  endjump();
}

}  // namespace

stepresult accepted(activation&) { return NEXT; }

stepresult restricted(activation& a) { return machineerror(a, 994); }

// Must run after installmachine has filled the table with notimplemented, which would otherwise
// overwrite these entries.
void installcontrol() {
  Dispatch[op::PARALLEL] = parallel;
  Dispatch[op::SERIAL] = serial;
  Dispatch[op::SEED] = seed;
  Dispatch[op::RANDOMISE] = randomise;
  registerkernel(op::SEED, seedkernel);
  registerkernel(op::RANDOMISE, randomisekernel);
  Dispatch[op::NOOP] = noop;
  Dispatch[op::ENDPROCESS] = endprocessinstruction;
  // These do nothing when dispatched and leave the stack as it is, unless a later installer
  // replaces the entry.
  for (uint16_t o : {op::RAVELAXIS, op::TABLE, op::ENCLOSEAXIS, op::DISCLOSEAXIS, op::GRADEUP,
                     op::GRADEDOWN, op::MATRIXINVERSE, op::FORMAT, op::REVERSEAXIS,
                     op::REVERSELASTAXIS, op::CATENATEAXIS, op::CATENATELASTAXIS, op::LAMINATE,
                     op::PARTITION, op::PARTITIONAXIS, op::PICK, op::DROP, op::DROPAXIS, op::TAKE,
                     op::TAKEAXIS, op::WITHOUT, op::INDEXOF, op::MEMBER, op::GRADEUPCOLLATING,
                     op::GRADEDOWNCOLLATING, op::DISPERSE, op::OPTIMISED, op::CALL})
    Dispatch[o] = accepted;
  Dispatch[op::POSITION] = restricted;
}
