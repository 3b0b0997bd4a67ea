/*
 * Puts a copy plan in the shared job record, has each slot make its slice, then turns the slots'
 * counts into running offsets; copies not worth posting, or asked for on a worker, run serially.
 */
#include "parallel/postedcopies.h"

#include "parallel/coprocessor.h"

void copykernel(point** argument, point* instruction, point* quads, uint32_t slot,
                int64_t* state) {
  (void)argument, (void)instruction, (void)quads, (void)state;
  const jobrecord& job = to_coprocessors;
  threadrecord& own = interp.from_coprocessor[slot];
  slice s = jobslice(slot);
  // A counting slice always says what it keeps, an empty one none: the join adds every slice's.
  uint64_t made = s.first > s.last ? 0 : copyrange(job.copy, static_cast<uint64_t>(s.first),
                                                   static_cast<uint64_t>(s.last), own.keptbefore);
  if (job.copy.how == copyplan::counting) own.kept = made;
}

uint64_t runcopy(const copyplan& plan, uint64_t n, point* instruction) {
  if (thisthread.onworker || !worth_posting(n, 1, instruction->opcode)) return serialcopy(plan, n, instruction);
  // The job record is shared with the workers, so an earlier job must be finished before its
  // fields are overwritten.
  join();
  bool counting = plan.how == copyplan::counting;
  jobrecord& job = to_coprocessors;
  job.argument = nullptr;
  job.count = n;
  job.copy = plan;
  runjob(instruction, true,
         [instruction] { copykernel(nullptr, instruction, nullptr, 0, nullptr); });
  if (!counting) return 0;
  uint64_t kept = 0;
  for (uint32_t i = 0; i < job.slots; ++i) {
    uint64_t own = interp.from_coprocessor[i].kept;
    // Tested before adding, since UINT64_MAX would wrap the sum; later slots' keptbefore is then
    // left as it was.
    if (own == UINT64_MAX) return UINT64_MAX;
    // Counts of 3, 0 and 5 leave 0, 3 and 3 here, and 8 is returned.
    interp.from_coprocessor[i].keptbefore = kept;
    kept += own;
  }
  return kept;
}
