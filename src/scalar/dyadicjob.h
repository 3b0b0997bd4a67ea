// The posting of a scalar frame's call: the job record its workers read, and a worker's scratch
// points for the nested steps of its slice.
#pragma once

#include "scalar/operands.h"

namespace dyadicframe {

// The opcode a frame's rules are installed under (installdyadic, installcircularrules), the job
// function of every job their calls post, whichever instruction calls them (a derived form such
// as POW2 calling POWER, MASK's weighing, a step of REDUCE): the workers run the kernel
// installed beside the rules. Written once at start-up, before any worker starts.
template <class Rules>
inline uint16_t installedas = 0;

// The job record of a posted call of `count` elements, `other` and `input` as each frame hands
// them to its kernels. A job that runs on (`pending`) leaves its result in L's slot and the join
// gives up what the operands give up; one joined at once leaves both to the frame. The kernels
// read the call's destination as the frame made it. A job has more elements than one, so it
// never rewrites a scalar's block, whose element's name its point holds: no worker lets go of a
// name's hold.
inline jobrecord& dyadicjob(const operands& o, const serialcall& c, dataelement* other,
                            dataelement* input, uint64_t count, bool pending) {
  assert(!o.to.namedholds);
  jobrecord& job = to_coprocessors;
  job.argument = o.L;
  job.to = o.to;
  job.extended = o.extended;
  job.flags = o.merged;
  job.leftflags = o.L->flags;
  job.rightflags = o.R->flags;
  job.count = count;
  job.other = other;
  job.input = input;
  job.output = o.block;
  job.quads = c.quads;
  job.ct = c.ct;
  job.room = scratchlimit() - o.R;
  job.kept[0] = pending ? o.given[0] : point{};
  job.kept[1] = pending ? o.given[1] : point{};
  return job;
}

// A worker's scratch points for a share with nested steps (none without: no step pushes);
// false, with the slice failed, when they cannot be had.
inline bool sharescratch(uint32_t flags, int64_t room, int64_t first, point*& scratch) {
  scratch = nullptr;
  if (!(flags & STRUCTURED)) return true;
  scratch = workerscratch(room);
  if (!scratch) slice_failed(27, first);  // storage running out
  return scratch != nullptr;
}

}  // namespace dyadicframe
