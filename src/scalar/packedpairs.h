// The dyadic frame over packed operands: a packed vector of integers or reals beside another of
// the same shape (or a vector of cells a packed one could hold) or beside a scalar of either
// kind. The walk is packedside.h's: the pair's rule on cells made in registers, each result
// stored as 8 bytes while it has the first result's kind, form and attributes; the rest, where
// one has not, written through the rule into cells.
// Serially or posted with slice 0 walked here; a posted job is joined before the call returns,
// for the result's layout is known only then. Any other operands take the cells' walks.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <type_traits>

#include "scalar/dyadiccall.h"
#include "scalar/packedside.h"
#include "scalar/scalarpair.h"

namespace dyadicframe {

// A step read from the side at run time, not compiled in (steppedpairs).
constexpr uint64_t ANYSTEP = ~uint64_t{0};

// Pairs [first, end) of the two sides into `out`, the steps of the sides (8 or 0 bytes, a
// scalar's) given at compile time, and with them which side is the extended scalar, or both
// ANYSTEP for a vector of cells beside a packed one (pairedsidekind): the index of
// the first whose result's head is not `head`, end when none; `counted` the rules' operations of
// the pairs stored. The rule reads the two cells of the loop's own, whose values alone change
// from pair to pair (a scalar's loaded once), and writes a third; what it derives from the side
// it keeps the form of, or from the scalar, is then the loop's before the first pair. The
// values' bases are locals, so that the stores into `out`, which may be one side's own block, do
// not have them read again at every pair.
template <class Rules, class L, class R, uint64_t LS, uint64_t RS>
[[gnu::flatten, gnu::noinline]] uint64_t steppedpairs(const packedside& l, const packedside& r,
                                                      uint64_t* out, uint64_t first, uint64_t end,
                                                      uint64_t head, dyadicplace& place,
                                                      uint64_t& counted) {
  constexpr side extended = LS == 0 ? side::left : RS == 0 ? side::right : side::none;
  dyadicresult o(place, extended, false, true);
  const unsigned char* const left = l.values;
  const unsigned char* const right = r.values;
  const uint64_t ls = LS == ANYSTEP ? l.step : LS, rs = RS == ANYSTEP ? r.step : RS;
  dataelement lc = l.cell, rc = r.cell, cell;
  if constexpr (LS == 0) std::memcpy(&lc.slot1, left, 8);
  if constexpr (RS == 0) std::memcpy(&rc.slot1, right, 8);
  uint64_t stored = 0;
  for (uint64_t i = first; i < end; ++i) {
    if constexpr (LS != 0) std::memcpy(&lc.slot1, left + i * ls, 8);
    if constexpr (RS != 0) std::memcpy(&rc.slot1, right + i * rs, 8);
    o.begin(&cell);
    Rules::pair(L{}, R{}, lc, rc, o);
    if (headword(cell) != head) {
      counted = stored;
      return i;
    }
    std::memcpy(&out[i], &cell.slot1, 8);
    stored = o.collected().counted;
  }
  counted = stored;
  return end;
}

// A rule's own loop over a packed vector beside a scalar on its right, where its rules give one:
// `Rules::constantpairs(L{}, R{}, vector, scalar, out, first, end)` stores, from pair `first` on,
// the values of the pairs it takes, each the value the pair gives, of the head the pair gives
// every pair it takes and counting no operation, and returns the index of the first pair it
// leaves to the pair's rule (first when it takes none); the vector is its packed side, its
// values and its cell's form and attributes. So a rule may give a loop the compiler vectorizes
// for one constant, which the general rule's tests at every pair keep it from; packedpairs asks
// it once the first pair through the rule has named the head.
template <class Rules, class L, class R>
constexpr bool hasconstantpairs = requires(const packedside& v, const dataelement& e,
                                           uint64_t* out, uint64_t i) {
  { Rules::constantpairs(L{}, R{}, v, e, out, i, i) } -> std::same_as<uint64_t>;
};

// The same, the steps read from the sides: two vectors, or a vector beside a scalar.
template <class Rules, class L, class R>
uint64_t packedpairs(const packedside& l, const packedside& r, [[maybe_unused]] side extended,
                     uint64_t* out, uint64_t first, uint64_t end, uint64_t head,
                     dyadicplace& place, uint64_t& counted) {
  // A scalar side, and it alone, is the extended one (packedcall).
  assert(extended == (l.step == 0 ? side::left : r.step == 0 ? side::right : side::none));
  if (l.step == 0)
    return steppedpairs<Rules, L, R, 0, 8>(l, r, out, first, end, head, place, counted);
  if (r.step == 0) {
    if constexpr (hasconstantpairs<Rules, L, R>) {
      // The first pair through the rule names the head the rule's own loop's pairs have; the
      // pairs' loop takes those it leaves.
      uint64_t made = 0, rest = 0;
      uint64_t i = steppedpairs<Rules, L, R, 8, 0>(l, r, out, first, std::min(first + 1, end),
                                                   head, place, made);
      if (i > first && i < end) {
        i = Rules::constantpairs(L{}, R{}, l, packedelement(r, 0), out, i, end);
        i = steppedpairs<Rules, L, R, 8, 0>(l, r, out, i, end, head, place, rest);
      }
      counted = made + rest;
      return i;
    }
    return steppedpairs<Rules, L, R, 8, 0>(l, r, out, first, end, head, place, counted);
  }
  if (l.step == 8 && r.step == 8)
    return steppedpairs<Rules, L, R, 8, 8>(l, r, out, first, end, head, place, counted);
  // A vector of cells beside a packed one, in either order: one loop that reads both steps.
  return steppedpairs<Rules, L, R, ANYSTEP, ANYSTEP>(l, r, out, first, end, head, place,
                                                     counted);
}

// Pairs [first, end) through the rule into cells, as the cells' walk writes them; their kinds.
template <class Rules, class L, class R>
uint64_t cellpairs(const packedside& l, const packedside& r, side extended, dataelement* cells,
                   uint64_t first, uint64_t end, dyadicplace& place) {
  dyadicresult o(place, extended, false, true);
  for (uint64_t i = first; i < end; ++i)
    writepair<Rules, L, R>(o, &cells[i], packedelement(l, i), packedelement(r, i));
  tally::flops(static_cast<int64_t>(o.collected().counted));
  return o.collected().kinds;
}

// The head of the first pair's result: its rule run once aside, its count not kept.
template <class Rules, class L, class R>
uint64_t firsthead(const packedside& l, const packedside& r, side extended, dyadicplace& place) {
  dyadicresult o(place, extended, false, true);
  dataelement cell;
  writepair<Rules, L, R>(o, &cell, packedelement(l, 0), packedelement(r, 0));
  return packablehead(cell);
}

// A worker's slice of a posted packed job.
template <class Rules>
void packedkernel(point** argument, point* instruction, point* quads, uint32_t slot) {
  const jobrecord& job = to_coprocessors;
  const packedjob& pj = packedposted;
  const slice cut = jobslice(slot);
  threadrecord& own = interp.from_coprocessor[slot];
  if (cut.first > cut.last) return;
  own.packedstop = static_cast<uint64_t>(cut.last) + 1;
  slicecall c{{argument, instruction, quads, job.ct}};
  dyadicplace place(c, destination{}, false);
  withpackedkind(pj.left.cell.kind, [&](auto lt) {
    withpackedkind(pj.right.cell.kind, [&](auto rt) {
      using L = decltype(lt);
      using R = decltype(rt);
      if constexpr (haspair<Rules, L, R>) {
        runslice([&] {
          uint64_t counted = 0;
          own.packedstop = packedpairs<Rules, L, R>(
              pj.left, pj.right, job.extended, pj.output, static_cast<uint64_t>(cut.first),
              own.packedstop, pj.head, place, counted);
          tally::flops(static_cast<int64_t>(counted));
        }, cut.first);
      }
    });
  });
}

// Where a packed call's result may go besides a new block: the block of its packed operand `at`
// held once, when nothing can fail and no result can leave the packed layout half-way: the
// rules give every pair with a real a real of one form, or every pair of integers a truth value
// (an integer of form BOOLEAN, a comparison's).
template <class Rules>
bool rewritespacked(const point* at, bool nested, uint32_t merged, int32_t lk, int32_t rk) {
  const bool onehead = Rules::realsstayreal ? lk == REAL || rk == REAL
                                            : Rules::truthresults && lk == INTEGER && rk == INTEGER;
  return !nested && !failsonvalues<Rules>(merged) && onehead && ispacked(*at) &&
         blockcount(at->data_pointer) == 1;
}

// A packed call's result data: its block and the flags its kinds give the result.
struct packeddata {
  dataelement* data;
  uint32_t kinds;
};
// A packed block of values of the head `head`, its head written.
inline packeddata packedresult(void* block, uint64_t head) {
  // The head's word with packedhead's kind: the kind's field is the word's low half, whose sum
  // never carries, so that the head is one store.
  static_assert(std::endian::native == std::endian::little);
  const uint64_t word = head + PACKEDKIND;
  std::memcpy(block, &word, sizeof word);
  return {static_cast<dataelement*>(block), kindflag(headofword(head).kind) | PACKED};
}

// A packed call's result's flags: those of the operand it is made from (`base`) but for its
// kinds and structure, which are the values made's (`kinds`), and ISPROBABLE as `probable`
// has it (the left operand's where the rules take it from the values, else the merged flags).
inline uint32_t packedresultflags(uint32_t base, uint32_t probable, uint32_t kinds) {
  return (base & ~(RESULTKINDS | STRUCTURED | ISSTRUCTURE | ISPROBABLE | PACKED)) |
         (probable & ISPROBABLE) | kinds;
}

// A scalar side of a packed call (an integer or a real, whose cell holds nothing), let go of
// once the call has made its result: without a name it holds its one block alone, whose hold
// goes in line, the last one kept.
[[gnu::always_inline]] inline void dropnumber(point* p) {
  if (!p->shape_pointer && !(cellat(p, 0).attributes & NAMED) &&
      holdcount::letgocell(p->data_pointer))
    return;
  dropvalue(p);
}

// A packed call's end: the result in the left operand's slot, made from `base` with the data
// made; the operands given up but for the shape the result takes and the block it rewrites (a
// packed one's cells hold nothing: its blocks are let go of as blocks); the call's counts. The
// result is written where it stands, base's point copied only when base is the right operand.
// The right operand is the top, or, where `named` gives it, a value read where it stands, which
// gives nothing up and of which the result takes a hold on the shape alone. Where `leftvalue`
// gives the left operand too, read where it stands as well, nothing is given up and the result
// is pushed above the top.
template <class Rules>
void endpacked(point** top, point* base, point* owner, side extended, uint32_t merged,
               packeddata made, bool nested, point* named = nullptr, point* leftvalue = nullptr) {
  point* right = named ? named : *top;
  point* left = leftvalue ? leftvalue : named ? *top : right - 1;
  const bool fromvalues = Rules::valuesprobable && extended == side::right;
  const uint32_t flags =
      packedresultflags(base->flags, fromvalues ? left->flags : merged, made.kinds);
  const auto giveup = [&](point* p) {
    if (!ispacked(*p)) {
      if (p != base && p != owner) {  // a scalar, or cells the result takes nothing of
        if (p->rank == 0) return dropnumber(p);
        return dropvalue(p);
      }
      point g = dyadicframe::giveup(*p, p != base, p != owner);
      if (g.flags) dropvalue(&g);
      return;
    }
    if (p != base) releaseshape(p->shape_pointer);
    if (p != owner) releaseshort(p->data_pointer);
  };
  point* result = left;
  if (leftvalue) {
    result = *top + 1;
    *result = *base;
    takeblock(result->shape_pointer);
    *top = result;
  } else {
    giveup(left);
    if (!named) giveup(right);
    // Base's own point is as it was but for the data field its block's release cleared.
    if (base != left) *left = *base;
    if (base == named) takeblock(left->shape_pointer);
    if (!named) --*top;
  }
  result->flags = flags;
  result->data_pointer = made.data;
  tally::elements(result->elements);
  reportflops(nested);
}

// The call over packed operands, true once done; false, with nothing done, for operands the
// cells' walks take.
template <class Rules, class L, class R>
bool packedcall(point** top, point* instruction, point* quads, bool nested) {
  point* right = *top;
  point* left = right - 1;
  serialcall c{{top, instruction, quads, Rules::usesct ? comparisontolerance(quads) : 0.0}};
  const uint32_t merged = pairflags(left, right, c, Rules::forbidden);  // neither is empty
  const bool scalarcase = merged & SCALARLIKE;
  operands o{top, left, right, merged, nested};
  if (scalarcase) {
    const bool swapped = right->flags & SCALARLIKE;
    o.extended = swapped ? side::right : side::left;
    o.base = swapped ? left : right;
  } else {
    o.base = right;
  }
  const packedside l = sideof(*left), r = sideof(*right);
  const uint64_t n = o.base->elements;
  dyadicplace place(c, destination{}, false);
  const uint64_t head = firsthead<Rules, L, R>(l, r, o.extended, place);
  // In place: the array's block, or between equal shapes the left one's, else the right one's.
  point* owner = nullptr;
  const int32_t lk = l.cell.kind, rk = r.cell.kind;
  if (rewritespacked<Rules>(o.base, nested, merged, lk, rk)) owner = o.base;
  else if (!scalarcase && rewritespacked<Rules>(left, nested, merged, lk, rk)) owner = left;
  void* block = owner ? owner->data_pointer : newpacked(REAL, 0, 0, n);
  uint64_t* out = packedbase<uint64_t>(block);
  const bool post = !failsonvalues<Rules>(merged) && postable(left, right, nested, installedas<Rules>);
  uint64_t stop = n;  // serially: where the walk stopped
  uint32_t slices = 1;
  bool whole = true;  // every result was stored packed
  try {
    if (post) {
      jobrecord& job = to_coprocessors;
      job.argument = nullptr;
      job.flags = merged;
      job.extended = o.extended;
      job.count = n;
      job.quads = quads;
      job.ct = c.ct;
      job.kept[0] = job.kept[1] = point{};
      packedposted = {l, r, out, head};
      slicecall sc{{top, instruction, quads, c.ct}};
      dyadicplace first(sc, destination{}, false);
      uint64_t counted = 0;
      runjob(instruction, installedas<Rules>, true, [&] {
        const uint64_t end = static_cast<uint64_t>(jobslice(0).last) + 1;
        interp.from_coprocessor[0].packedstop =
            packedpairs<Rules, L, R>(l, r, o.extended, out, 0, end, head, first, counted);
      });
      tally::flops(static_cast<int64_t>(counted));
      slices = to_coprocessors.slots;
      whole = everysliceended(slices);
    } else {
      uint64_t counted = 0;
      stop = packedpairs<Rules, L, R>(l, r, o.extended, out, 0, n, head, place, counted);
      tally::flops(static_cast<int64_t>(counted));
      whole = stop == n;
    }
  } catch (...) {
    if (!owner) release(block);
    throw;
  }
  if (whole) {
    endpacked<Rules>(top, o.base, owner, o.extended, merged, packedresult(block, head), nested);
  } else {
    // A result the packed block cannot hold, which is never an operand's (rewritespacked).
    assert(!owner);
    uint64_t kinds = head ? kindflag(headofword(head).kind) : 0;
    dataelement* cells;
    try {
      cells = cellsafterstop(out, head, n, slices, stop, [&](uint64_t first, uint64_t end,
                                                             dataelement* to) {
        kinds |= cellpairs<Rules, L, R>(l, r, o.extended, to, first, end, place);
      });
    } catch (...) {
      release(block);
      throw;
    }
    release(block);
    if (n >= 2 && std::popcount(kinds & KINDBITS) >= 2) kinds |= COMPLEXED;
    endpacked<Rules>(top, o.base, owner, o.extended, merged,
                     {cells, static_cast<uint32_t>(kinds)}, nested);
  }
  return true;
}

// A side of fewpacked's, of the kind its tag T names: a packed vector's head as a cell, its value
// words zero, or a cell of a scalar or of a vector of cells of one head (pairedsidekind vouches
// for it); and where its values lie, none for a scalar, 8 bytes apart packed, a cell apart for
// cells. The cell's kind is written as the tag's constant, which it is (pairedsidekind chose the
// tag by it), so that a rule's test of the kind at each pair folds away.
struct fewvalues {
  const uint64_t* first;
  uint64_t step;  // in words
};
template <class T, bool packed = false>
fewvalues fewside(const point& p, dataelement& cell) {
  fewvalues values{nullptr, 0};
  if (!packed && !ispacked(p)) {
    cell = p.data_pointer[0];
    if (p.elements > 1) values = {&p.data_pointer[0].slot1, sizeof(dataelement) / 8};
  } else {
    cell = dataelement{};
    std::memcpy(&cell, p.data_pointer, sizeof(packedhead));
    values = {packedbase<uint64_t>(p.data_pointer), 1};
  }
  cell.kind = packedtagkind<T>;
  return values;
}

// fewpacked's pairs: their values in a packed block, the head the first pair names and the
// operand whose block it is (none for a new one); a null block, nothing made, for pairs the
// packed block cannot hold. The scalar side (if any), `extended`, is compiled in: which side's
// values change from pair to pair, and which side a rule takes a form or attributes from, are
// then fixed in the loop rather than tested at each pair. Beside a scalar the vector is packed;
// two vectors' steps are read, for one of them may be cells.
struct fewmade {
  void* block;
  uint64_t head;
  point* owner;
};
// Who asks for the pairs: the machine's call on its two operands, which may take storage from
// the allocator; a pair step on the top and a constant (constanton), which may rewrite the top's
// block but takes only a block the thread keeps; a pair step on a value read where it stands
// (pushedon), whose block is never written, likewise; a name's step on the top and the name's
// value read where it stands as the right operand (named), which may rewrite the top's block
// alone, likewise. Two packed sides (`packed`) are read a value apart, which is then compiled in.
enum class fewcaller { machine, constanton, pushedon, named };
template <class Rules, class L, class R, side extended, fewcaller by = fewcaller::machine,
          bool packed = false>
[[gnu::always_inline]] inline fewmade fewpairs(const serialcall& c, point* left, point* right,
                                               point* base, uint64_t n, uint32_t merged) {
  static_assert(!packed || extended == side::none);
  dataelement lc, rc, cell;
  const fewvalues lv = fewside<L, packed>(*left, lc);
  const fewvalues rv = fewside<R, packed>(*right, rc);
  const uint64_t ls = extended == side::none ? (packed ? 1 : lv.step) : 1,
                 rs = extended == side::none ? (packed ? 1 : rv.step) : 1;
  dyadicplace place(c, destination{}, false);
  dyadicresult o(place, extended, false, true);
  const auto pair = [&](uint64_t i) {
    if constexpr (extended != side::left) std::memcpy(&lc.slot1, &lv.first[i * ls], 8);
    if constexpr (extended != side::right) std::memcpy(&rc.slot1, &rv.first[i * rs], 8);
    o.begin(&cell);
    Rules::pair(L{}, R{}, lc, rc, o);
  };
  pair(0);
  // The ways that give nothing back are rare, and laid apart from the loop, so that the lines a
  // program runs hold the loop alone: every rule, kind and caller has its copy of these pairs.
  const uint64_t head = packablehead(cell);
  if (!head) [[unlikely]] return {};
  point* owner = by == fewcaller::pushedon ? nullptr
                 : by == fewcaller::named
                     ? (rewritespacked<Rules>(left, false, merged, lc.kind, rc.kind) ? left : nullptr)
                 : rewritespacked<Rules>(base, false, merged, lc.kind, rc.kind) ? base
                 : extended == side::none &&
                         rewritespacked<Rules>(left, false, merged, lc.kind, rc.kind)
                     ? left
                     : nullptr;
  void* block = owner                     ? owner->data_pointer
                : by == fewcaller::machine ? newpacked(REAL, 0, 0, n)
                                           : keptpacked(REAL, 0, 0, n);
  if (!block) [[unlikely]] return {};
  uint64_t* out = packedbase<uint64_t>(block);
  std::memcpy(&out[0], &cell.slot1, 8);
  try {
    uint64_t i = 1;
    // A rule's own loop beside a scalar on the right takes what it can after the first pair, as
    // packedpairs asks it.
    if constexpr (extended == side::right && hasconstantpairs<Rules, L, R>)
      i = Rules::constantpairs(L{}, R{}, {reinterpret_cast<const unsigned char*>(lv.first), 8, lc},
                               rc, out, 1, n);
    for (; i < n; ++i) {
      pair(i);
      if (headword(cell) != head) [[unlikely]] {
        assert(!owner);  // rewritespacked: no result leaves the head
        release(block);
        return {};
      }
      std::memcpy(&out[i], &cell.slot1, 8);
    }
  } catch (...) {
    if (!owner) release(block);
    throw;
  }
  tally::flops(static_cast<int64_t>(o.collected().counted));
  return {block, head, owner};
}

// The merged flags of two packed vectors of one shape block (two short vectors of one length
// share theirs), neither with a flag `forbidden`: their own and SAMERANK, as pairable would give
// them, with nothing more to look at; 0 for any other pair, which pairable's own walk decides.
[[gnu::always_inline]] inline uint32_t onepackedshape(const point* l, const point* r,
                                                      uint32_t forbidden) {
  const bool one = (l->flags & r->flags & PACKED) && !((l->flags | r->flags) & forbidden) &&
                   l->shape_pointer == r->shape_pointer && l->rank == r->rank;
  return one ? l->flags | r->flags | SAMERANK : 0;
}

// A machine's call on packed vectors of FEWPACKED elements at most, of one shape (one of them
// may be cells of one head) or beside a scalar, which no job would take: packedcall's serial
// steps, without its set-up for a job, the first pair's result naming the head. A result
// of another head gives the call back (false, nothing done but the checks) to packedcall, which
// makes it cells. Asked by the frame before its general entry (fewpackedarrays), and compiled
// with the rule in its loop (flatten), as the walks' loops are: a rule left a call costs each
// element more than the few elements' work. One operand at least is packed (bypackedkinds).
// The packed step of the run's loop (stepped, dyadic.h) calls it last: it then gives the step's
// result, the frame's (packedframe) where the short way declines.
template <class Rules>
[[gnu::noinline]] plainrun packedframe(point** top, point* instruction, point* quads);
template <class Rules, class L, class R, bool stepped = false>
[[gnu::flatten, gnu::noinline]] std::conditional_t<stepped, plainrun, bool> fewpacked(
    point** top, point* instruction, point* quads) {
  const auto declined = [&] {
    if constexpr (stepped) return packedframe<Rules>(top, instruction, quads);
    else return false;
  };
  point* right = *top;
  point* left = right - 1;
  const bool lp = ispacked(*left), rp = ispacked(*right);
  point* base = rp ? right : left;
  const uint64_t n = base->elements;
  if (n > FEWPACKED || static_cast<int64_t>(n) > interp.MIN_PARALLEL) return declined();
  serialcall c{{top, instruction, quads, Rules::usesct ? comparisontolerance(quads) : 0.0}};
  uint32_t merged = onepackedshape(left, right, Rules::forbidden);
  if (!merged) merged = pairflags(left, right, c, Rules::forbidden);
  // A side of one element is the scalar; a longer one of cells is a vector of the packed one's
  // extents (pairflags).
  const side extended = !lp && left->elements == 1    ? side::left
                        : !rp && right->elements == 1 ? side::right
                                                      : side::none;
  const fewmade made =
      extended == side::left
          ? fewpairs<Rules, L, R, side::left>(c, left, right, base, n, merged)
      : extended == side::right
          ? fewpairs<Rules, L, R, side::right>(c, left, right, base, n, merged)
      : lp && rp
          ? fewpairs<Rules, L, R, side::none, fewcaller::machine, true>(c, left, right, base, n,
                                                                        merged)
          : fewpairs<Rules, L, R, side::none>(c, left, right, base, n, merged);
  if (!made.block) return declined();
  endpacked<Rules>(top, base, made.owner, extended, merged, packedresult(made.block, made.head),
                   false);
  if constexpr (stepped) return plainrun::frame;
  else return true;
}

// A pair step's call on a short packed vector `vector` and the plain scalar constant after it,
// which is read in its programme, neither held nor given up: fewpacked's pairs and counts, the
// constant the extended scalar on the right, the result in the vector's place where the vector
// is the top (constanton), else pushed above the top, the vector a value read where it stands
// and left as it is (pushedon). False, with nothing done, where the call could fail (a flag the
// rules refuse, a rule that may fail on values), where the thread keeps no block for the result,
// and where a result leaves the first one's head: the points then run as they stand.
template <class Rules, class L, class R, fewcaller by>
[[gnu::flatten, gnu::noinline]] bool fewconstant(point** top, point* vector,
                                                 const point* constant, point* instruction,
                                                 point* quads) {
  const uint64_t n = vector->elements;
  if (n > FEWPACKED || static_cast<int64_t>(n) > interp.MIN_PARALLEL) return false;
  // The flags the pushed constant would have, merged as pairflags merges a vector and a scalar.
  const uint32_t merged = vector->flags | (constant->flags & ~(CONDITIONAL | YES));
  if ((merged & Rules::forbidden) || failsonvalues<Rules>(merged)) return false;
  serialcall c{{top, instruction, quads, Rules::usesct ? comparisontolerance(quads) : 0.0}};
  tally::begin(true);
  point* right = const_cast<point*>(constant);  // read alone
  const fewmade made =
      fewpairs<Rules, L, R, side::right, by>(c, vector, right, vector, n, merged);
  if (!made.block) return false;
  const packeddata data = packedresult(made.block, made.head);
  const uint32_t flags =
      packedresultflags(vector->flags, Rules::valuesprobable ? vector->flags : merged, data.kinds);
  point* result = vector;
  if constexpr (by == fewcaller::pushedon) {
    result = *top + 1;
    *result = *vector;
    takeblock(result->shape_pointer);
    *top = result;
  } else if (made.owner != vector) {
    releaseshort(vector->data_pointer);  // packed: its cells hold nothing
  }
  result->flags = flags;
  result->data_pointer = data.data;
  tally::elements(static_cast<int64_t>(n));
  reportflops(false);
  return true;
}

// A name's step's call on the top, or on another name's value before it (`leftvalue`), and the
// name's value after it, each read where it stands and neither held nor given up: fewpacked's
// pairs, counts and result, in the top's place, or pushed above the top where both are names'.
// False, with nothing done, wherever the instruction could fail on the two (17, a flag the rules
// refuse, a rule that may fail on values), where the thread keeps no block for the result, and
// where a result leaves the first one's head: the points then run as they stand.
template <class Rules, class L, class R>
[[gnu::flatten, gnu::noinline]] bool fewnamed(point** top, const point* leftvalue,
                                              const point* value, point* instruction,
                                              point* quads) {
  point* left = leftvalue ? const_cast<point*>(leftvalue) : *top;  // a value read alone
  point* right = const_cast<point*>(value);                        // read alone
  const bool lp = ispacked(*left), rp = ispacked(*right);
  point* base = rp ? right : left;
  const uint64_t n = base->elements;
  if (n > FEWPACKED || static_cast<int64_t>(n) > interp.MIN_PARALLEL) return false;
  uint32_t merged = onepackedshape(left, right, Rules::forbidden);
  if (!merged) merged = pairable(left, right, Rules::forbidden);
  if (!merged || failsonvalues<Rules>(merged)) return false;
  serialcall c{{top, instruction, quads, Rules::usesct ? comparisontolerance(quads) : 0.0}};
  tally::begin(true);
  const side extended = !lp && left->elements == 1    ? side::left
                        : !rp && right->elements == 1 ? side::right
                                                      : side::none;
  const auto pairs = [&]<fewcaller by> {
    return extended == side::left
               ? fewpairs<Rules, L, R, side::left, by>(c, left, right, base, n, merged)
           : extended == side::right
               ? fewpairs<Rules, L, R, side::right, by>(c, left, right, base, n, merged)
           : lp && rp ? fewpairs<Rules, L, R, side::none, by, true>(c, left, right, base, n, merged)
                      : fewpairs<Rules, L, R, side::none, by>(c, left, right, base, n, merged);
  };
  // The top may be rewritten; two names' values are never (pushedon).
  const fewmade made = leftvalue ? pairs.template operator()<fewcaller::pushedon>()
                                 : pairs.template operator()<fewcaller::named>();
  if (!made.block) return false;
  endpacked<Rules>(top, base, made.owner, extended, merged, packedresult(made.block, made.head),
                   false, right, leftvalue ? left : nullptr);
  return true;
}

// Calls call<L, R>() with the tags of the kinds lk and rk where both are packedside.h's (not 0)
// and the rules have a rule for them; false otherwise, nothing done, else what the call gives.
template <class Rules, class Call>
[[gnu::always_inline]] inline bool bysidekinds(int32_t lk, int32_t rk, Call&& call) {
  if (!lk || !rk) return false;
  bool done = false;
  withpackedkind(lk, [&](auto lt) {
    withpackedkind(rk, [&](auto rt) {
      using L = decltype(lt);
      using R = decltype(rt);
      if constexpr (haspair<Rules, L, R>) done = call.template operator()<L, R>();
    });
  });
  return done;
}

// The same with the tags of the operands' kinds, where one is packed.
template <class Rules, class Call>
[[gnu::always_inline]] inline bool bypackedkinds(const point* right, Call&& call) {
  if (!((right->flags | right[-1].flags) & PACKED)) return false;
  return bysidekinds<Rules>(pairedsidekind(right[-1]), pairedsidekind(*right), call);
}

// A pair step's call on a packed vector and a constant by the short way (fewconstant), where
// both have kinds packedside.h reads and the rules a rule for them; false otherwise, nothing
// done, else what the call gives.
template <class Rules, fewcaller by>
[[gnu::always_inline]] inline bool fewconstantarrays(point** top, point* vector,
                                                     const point* constant, point* instruction,
                                                     point* quads) {
  return bysidekinds<Rules>(packedsidekind(*vector), packedsidekind(*constant),
                            [&]<class L, class R> {
                              return fewconstant<Rules, L, R, by>(top, vector, constant,
                                                                  instruction, quads);
                            });
}

// A machine's call by the short way (fewpacked), asked before the frame's general entry: a
// call on a few elements takes none of that entry's steps. A short packed vector below a plain
// scalar, a program's commonest such call (a counter or an item beside an INTERVAL), or below a
// word's hidden operand (SQRT's exponent), is the pair step's, the scalar read as its constant
// and then let go of: the same pairs, counts and result, without the checks and the ends that
// operands of any shape need. Where the call could fail the pair step declines, and the frame
// finds the operands as they were pushed.
template <class Rules>
[[gnu::always_inline]] inline bool fewpackedarrays(point** top, point* instruction,
                                                   point* quads) {
  point* right = *top;
  point* left = right - 1;
  if (ispacked(*left) && plainscalar<Rules::forbidden, NAMED>(right)) {
    point* vectortop = left;  // the vector the top, as the pair step has it
    if (fewconstantarrays<Rules, fewcaller::constanton>(&vectortop, left, right, instruction,
                                                        quads)) {
      dropnumber(right);
      --*top;
      return true;
    }
  }
  return bypackedkinds<Rules>(*top, [&]<class L, class R> {
    return fewpacked<Rules, L, R>(top, instruction, quads);
  });
}

// The index of a packed vector's kind among the short way's (Int, Real), from its flags alone:
// a packed vector's one kind bit names its head's kind; 2 for characters.
[[gnu::always_inline]] inline uint32_t fewkind(uint32_t flags) {
  return flags & HASINTEGER ? 0 : flags & HASREAL ? 1 : 2;
}
// The same of a plain scalar's kind; 2 for any other.
[[gnu::always_inline]] inline uint32_t fewcellkind(const point& p) {
  const int32_t kind = cellat(&p, 0).kind;
  return kind == INTEGER ? 0 : kind == REAL ? 1 : 2;
}
// The same of a side's kind as a packed side reads it (pairedsidekind); 2 for any other.
inline uint32_t fewsidekind(const point& p) {
  const int32_t kind = pairedsidekind(p);
  return kind == INTEGER ? 0 : kind == REAL ? 1 : 2;
}

// A name's step's call by the short way (fewnamed) on the top (or another name's value,
// `leftvalue`) and a name's value, one of them packed and both of kinds a packed side is read
// as; false otherwise, nothing done. The way of the two kinds (left major, fewkind's indices) is
// one entry of a table, called as a jump with the step's own operands, so that the step saves
// no register; a pair without a rule, or a side of another kind, declines.
// A step for each pair of packed kinds the rules have a rule for (`made`), in a table by the
// operands' two kinds (fewkind, left major); `otherwise` for the rest.
template <class Rules, class Step, class Made>
constexpr std::array<Step, 9> kindpairsteps(Step otherwise, Made made) {
  std::array<Step, 9> steps{};
  steps.fill(otherwise);
  const auto put = [&]<class L, class R>(size_t at) {
    if constexpr (haspair<Rules, L, R>) steps[at] = made.template operator()<L, R>();
  };
  put.template operator()<Int, Int>(0);
  put.template operator()<Int, Real>(1);
  put.template operator()<Real, Int>(3);
  put.template operator()<Real, Real>(4);
  return steps;
}
template <class Rules>
bool declinednamed(point**, const point*, const point*, point*, point*) {
  return false;
}
template <class Rules>
constexpr auto fewnamedsteps = kindpairsteps<Rules>(
    declinednamed<Rules>, []<class L, class R>() { return fewnamed<Rules, L, R>; });
// One side packed, the other read as a packed side may be (a scalar, cells of one head).
template <class Rules>
[[gnu::noinline]] bool namedsides(point** top, const point* leftvalue, const point* value,
                                  point* instruction, point* quads) {
  const point& left = leftvalue ? *leftvalue : **top;
  const uint32_t lk = ispacked(left) ? fewkind(left.flags) : fewsidekind(left);
  const uint32_t rk = ispacked(*value) ? fewkind(value->flags) : fewsidekind(*value);
  return fewnamedsteps<Rules>[lk * 3 + rk](top, leftvalue, value, instruction, quads);
}
template <class Rules>
bool namedoperand(point** top, const point* leftvalue, const point* value, point* instruction,
                  point* quads) {
  const point& left = leftvalue ? *leftvalue : **top;
  const uint32_t lf = left.flags, rf = value->flags;
  const auto step = [&](uint32_t lk, uint32_t rk) {
    return fewnamedsteps<Rules>[lk * 3 + rk](top, leftvalue, value, instruction, quads);
  };
  if (lf & rf & PACKED) return step(fewkind(lf), fewkind(rf));
  // A plain scalar beside a packed vector (a counter, an element taken out), read as a packed
  // side reads it.
  if ((rf & PACKED) && plainscalar(&left)) return step(fewcellkind(left), fewkind(rf));
  if ((lf & PACKED) && plainscalar(value)) return step(fewkind(lf), fewcellkind(*value));
  if (!((lf | rf) & PACKED)) return false;
  return namedsides<Rules>(top, leftvalue, value, instruction, quads);
}

// The call over packed operands by packedcall.
template <class Rules>
bool packedarrays(point** top, point* instruction, point* quads, bool nested) {
  return bypackedkinds<Rules>(*top, [&]<class L, class R> {
    return packedcall<Rules, L, R>(top, instruction, quads, nested);
  });
}

}  // namespace dyadicframe
