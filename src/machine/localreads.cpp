// A slot's value read where it stands by RANK, FIRST, REST and FIRST ELEMENT (a recursion over a
// tree does so at every call), no copy pushed, held or let go; and a short vector's elements
// selected by their indices (a program taking a vector apart does so at every step), no index,
// mask or second copy made: the steps of the SLOT marks (core/point.h), out of the run's loop,
// which keeps its own way.
#include "core/items.h"
#include "machine/ownsteps.h"
#include "parallel/coprocessor.h"
#include "scalar/integertruths.h"

namespace {

// SLOTPICKS and SLOTPICKSFIRST: v's elements whose indices compare with the other slot's integer,
// as COMPRESS by the comparison of v's INTERVAL leaves them, counted as those three count. Only
// where they take their short ways (a short selectable v, packing on, no job posted, #IO 0 or 1),
// room for the three pushes and a kept block for the result. Where the plain CATENATE after them
// would join them onto the top (THENJOINS), joined there at once as it would, counted as it
// counts; so with the plain REVERSE after them (THENREVERSES), their order turned in the result's
// own block. Out of line, so that the other reads save no registers for it.
[[gnu::noinline]] bool picked(activation& a, const point& v) {
  const point* pc = a.pc;
  const bool first = pc->step == SLOTPICKSFIRST;
  point* other;
  int64_t b;
  const uint64_t n = v.elements;
  if (a.top + 3 > interp.stacklast || v.rank != 1 || n < 2 || !v.data_pointer ||
      !fewselectable(v) || !packing || static_cast<int64_t>(n) > interp.MIN_PARALLEL ||
      !localslot(a, pc[4], other) || !comparedinteger(*other, first, b))
    return false;
  const int64_t io = cellat(a.quads[2], 0).integer;
  if (io != 0 && io != 1) return false;
  const keptrun run = runthat(pc[first ? 6 : 5].opcode, io, b, n);
  int after = first ? 7 : 6;
  const bool joins = (pc->then & THENJOINS) && holds(a, 1) &&
                     !worth_posting(a.top->elements + run.count(), 1, op::CATENATE) &&
                     runjoined(*a.top, v, run);
  if (!joins) {
    bool made;
    const point result = runselection(v, run, true, made);
    if (!made) return false;
    copycell(++a.top, &result);
  }
  tally::mainelements(3 * static_cast<int64_t>(n));
  tally::begin(true);
  tally::end();
  if (joins || ((pc->then & THENREVERSES) && reversedhere(*a.top))) {
    // CATENATE's count (none of an empty join) or REVERSE's, and its start of the floating-point
    // counts, as its point makes them.
    tally::mainelements(joins && !run.count() ? 0 : a.top->elements);
    tally::begin(false);
    ++after;
  }
  stepped(a, after);
  return true;
}

// SLOTJOINS and SLOTFIRSTJOINS: the slot's plain scalar, or the first element of its vector,
// joined onto the top as RAVEL and CATENATE of it would join it (celljoined), counted as the
// points count, where no job would take the join; false, nothing done, for any other finding.
[[gnu::noinline]] bool joinedslot(activation& a, const point& v) {
  const bool first = a.pc->step == SLOTFIRSTJOINS;
  dataelement made;
  if (!holds(a, 1) || !(first ? v.rank == 1 && v.elements && v.data_pointer : plainscalar(&v)) ||
      worth_posting(a.top->elements + 1, 1, op::CATENATE) ||
      !celljoined(*a.top, readcell(v, 0, made)))
    return false;
  tally::mainelements(a.top->elements);
  tally::begin(false);
  stepped(a, first ? 3 : 2);
  return true;
}

// The three ways below apart, each out of line with the registers its own work needs: a tree's
// recursion reads its argument's rank at every call, saving none of the registers items take.

// SLOTRANK: the slot's rank, with the pair and the CHECK after it where its `then` takes them.
[[gnu::noinline]] int rankread(activation& a, const point& slot, point* to) {
  if (!sharedinteger(slot.rank)) return -1;
  // Decided before the rank is written where it can be; to holds no block to let go (queryat).
  const uint8_t then = a.pc->then;
  const bool decided = (then & THENCHECK) && integerchecked(slot.rank, a.pc + 2, a.condition);
  if (!decided) queryat(to, slot.rank);
  if (decided || ((then & THENCHECK) && checkafter(a, a.pc + 2, *to))) {
    stepped(a, 4);
    return then;
  }
  a.top = to;
  stepped(a, 1);
  return 0;
}

// SLOTFIRST, SLOTOPENED and SLOTSECOND (SLOTFIRSTCHECKS as SLOTFIRST): one item of the slot.
[[gnu::noinline]] int itemread(activation& a, const point& slot, point* to) {
  const bool second = a.pc->step == SLOTSECOND;  // REST's FIRST ELEMENT, two instructions
  if (second ? !secondread(slot, to) : !firstread(slot, a.pc->step == SLOTOPENED, to)) return -1;
  a.top = to;
  stepped(a, second ? 2 : 1);
  return 0;
}

// SLOTFIRSTCHECKS: the FIRST with the pair and CHECK after it where they take it; else the FIRST.
[[gnu::noinline]] int firstchecked(activation& a, const point& slot, point* to) {
  const uint8_t then = a.pc->then;
  dataelement made;
  point looked;
  // looked holds no block of its own (firstlooked): a check that takes it lets go of nothing.
  if (firstlooked(slot, made, &looked) && checkafter(a, a.pc + 2, looked)) {
    stepped(a, 4);
    return then;
  }
  return itemread(a, slot, to);
}

}  // namespace

int slotread(activation& a) {
  point* slot;
  if (interp.workersposted || a.top >= interp.stacklast || !localslot(a, *a.pc, slot) ||
      slot->rank < 0)
    return -1;
  // In the order of the marks (core/point.h), a tree's reads of its items first.
  const uint8_t step = a.pc->step;
  if (step == SLOTRANK) return rankread(a, *slot, a.top + 1);
  if (step <= SLOTSECOND) return itemread(a, *slot, a.top + 1);
  if (step <= SLOTPICKSFIRST) return picked(a, *slot) ? 0 : -1;
  if (step <= SLOTFIRSTJOINS) return joinedslot(a, *slot) ? 0 : -1;
  return firstchecked(a, *slot, a.top + 1);
}
