// The constant pair: the push of a plain scalar constant and the dyadic scalar instruction after
// it, run as one step by the machine when nothing watches or times the instruction.
#pragma once

#include <cassert>

#include "scalar/scalarpair.h"

// The push of a plain constant and the dyadic instruction after it, as one step: the constant
// is read in its programme, neither held nor given up, and the result written where the push
// and the instruction would leave it: into the top's own block when the top holds it alone,
// else (a duplicate's, a name's, a local slot's top) into a new block, which is one the thread
// keeps, so that nothing can fail for want of storage. False, with nothing done, for any pair
// that could fail, would need storage the thread does not keep, or is not two plain scalars:
// the push and the instruction then run as they stand.
template <class Rules>
bool constantpair(point** top, const point* constant, point* instruction, point* quads);

namespace dyadicframe {
// The constant pair's join, out of line, then the pair, which finds no job posted: its one
// caller, the machine's step, runs on the main thread outside every slice, where a join waits.
template <class Rules>
[[gnu::noinline, gnu::cold]] bool joinedpair(point** top, const point* constant,
                                             point* instruction, point* quads) {
  assert(!thisthread.onworker);
  join();
  return constantpair<Rules>(top, constant, instruction, quads);
}

// Where the constant pair writes the result: L's block, which is where resultdestination puts
// it for every pair the constant pair takes, so that no call of it is needed: with a constant
// on the right it may rewrite L's block alone (rewrites::left); L is a plain scalar held once
// (heldonce), so under the right scalar's extension the owner is L, with one holder, and a
// plain scalar holds no octonion, so makesnoblocks lets it be; a scalar's point holds the name
// its element has. The Debug build asks resultdestination all the same.
constexpr destination ownblock{side::left, 1, true};

// The constant pair of plain scalars with a character, out of line: a character's rules may
// refuse a value (a call), and the numbers' pairs beside them then save no register for it.
template <class Rules>
[[gnu::noinline]] bool characterpair(point** top, const point* constant, uint32_t merged,
                                     point* instruction, point* quads) {
  return scalarpair<Rules>(top, *top, constant, merged, ownblock, instruction, quads, false);
}

// The constant pair of numbers on a top whose block another holds as well: the general path
// writes the result into a new block there (neither operand's block may be rewritten), and so
// does this, into a block the thread keeps; with none kept, or characters, nothing is done.
template <class Rules>
[[gnu::noinline]] bool sharedpair(point** top, const point* constant, point* instruction,
                                  point* quads) {
  point* L = *top;
  const uint32_t merged = plainpair<Rules>(L, constant);
  assert(resultdestination(L, constant, side::right, rewrites::left).fresh());
  assert(!resultsholdblocks(merged));
  dataelement* made = keptunsetcell();
  if (!made) return false;
  startinstructionflops(true);
  if (scalarpair<Rules, false>(top, L, constant, merged, destination{}, instruction, quads, false,
                               made))
    return true;
  freeblock(made);
  return false;
}
}  // namespace dyadicframe

template <class Rules>
[[gnu::flatten]] bool constantpair(point** top, const point* constant, point* instruction,
                                   point* quads) {
  using namespace dyadicframe;
  // The pair's one join, as the dyadic frame's: the top may be a pending job's result, and the
  // result rewrites its block. Out of line, so that the pair itself calls nothing and has no
  // register to save.
  if (interp.workersposted) [[unlikely]] return joinedpair<Rules>(top, constant, instruction, quads);
  point* L = *top;
  const uint32_t merged = plainpair<Rules>(L, constant);
  if (!merged || failsonvalues<Rules>(merged)) return false;
  if (!heldonce(L)) return sharedpair<Rules>(top, constant, instruction, quads);
  assert(resultdestination(L, constant, side::right, rewrites::left) == ownblock);
  startinstructionflops(true);
  if (scalarpair<Rules, false>(top, L, constant, merged, ownblock, instruction, quads, false))
    return true;
  // A character's rules that fail on it never come here (failsonvalues).
  if constexpr (Rules::characters && !failsonvalues<Rules>(HASASCII))
    return characterpair<Rules>(top, constant, merged, instruction, quads);
  return false;
}
