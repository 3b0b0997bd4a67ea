// Two plain scalars through their rule at once, without a share, a walk or a posting: from the
// dyadic instruction (`dyadic`) and from the constant pair (constantpair.h), with the results,
// flags, counts and errors of the general path.
#pragma once

#include <cassert>

#include "core/plainscalar.h"
#include "scalar/dyadiccall.h"

namespace dyadicframe {

// A constant of the programme (the pair's right operand) as plainscalar<refused> finds it: one
// the translator marked (PAIRS, core/point.h) was found plain as it was written, all but a kind
// the rules refuse, which its flags tell. Only a point of a programme is asked: a value's field
// there may be another point kind's.
template <uint32_t refused>
inline bool plainconstant(const point* c) {
  assert(!(c->step & PAIRS) || c->rank == 0);  // only a constant point is ever marked
  return c->step & PAIRS ? !(c->flags & refused) : plainscalar<refused>(c);
}

// Calls f with the tags of two plain elements' kinds (an integer or truth value, a real, a
// character unless `characters` is false) where the rules have a pair for them, and returns what
// it returns; false for any other kinds, without a call.
template <class Rules, bool characters, class F>
[[gnu::always_inline]] inline bool withplainpair(int32_t lk, int32_t rk, F&& f) {
  auto pair = [&](auto l, auto r) {
    if constexpr (haspair<Rules, decltype(l), decltype(r)>) return f(l, r);
    else return false;
  };
  auto right = [&](auto l) {
    switch (rk) {
      case INTEGER: return pair(l, Int{});
      case REAL: return pair(l, Real{});
      case ASCII: if constexpr (characters) return pair(l, Char{}); else return false;
      default: return false;
    }
  };
  switch (lk) {
    case INTEGER: return right(Int{});
    case REAL: return right(Real{});
    case ASCII: if constexpr (characters) return right(Char{}); else return false;
    default: return false;
  }
}

// The merged flags of two plain scalars whose flags the rules refuse nothing of (SAMERANK among
// them, as the general path merges them); 0 for any other operands.
template <class Rules>
[[gnu::always_inline]] inline uint32_t plainpair(const point* L, const point* R) {
  if (!plainscalar<Rules::forbidden>(L) || !plainscalar<Rules::forbidden>(R)) return 0;
  return L->flags | R->flags | SAMERANK;
}

// The same of the top and a constant of the programme (plainconstant), which is none that is
// probable: a marked constant's flags are its kind's alone, and an unmarked one is refused when
// probable (the points then run as they stand), so that a pair's result is probable where the
// top is.
template <class Rules>
[[gnu::always_inline]] inline uint32_t plainconstantpair(const point* L, const point* constant) {
  if (!plainscalar<Rules::forbidden>(L) || !plainconstant<Rules::forbidden | ISPROBABLE>(constant))
    return 0;
  return L->flags | constant->flags | SAMERANK;
}

// Two integers, the commonest pair of a program's small steps (a count, an index, a comparison
// under CHECK), told before any other kinds where the rules have a pair for them: whether L is a
// plain scalar of an integer and the constant one the translator marked PAIRS whose flags (its
// kind's alone) are an integer's. The run's steps meet marked constants alone; any other takes
// the way of every kind.
template <class Rules>
[[gnu::always_inline]] inline bool integerpair(const point* L, const point* constant) {
  if constexpr (!haspair<Rules, Int, Int> || (Rules::forbidden & HASINTEGER)) return false;
  return plainscalar<Rules::forbidden>(L) && cellat(L, 0).kind == INTEGER &&
         (constant->step & PAIRS) && constant->flags == (ISSCALAR | HASINTEGER);
}

// The one pair of the plain elements l and r written into `block` as the frame writes it to
// `to`, counted as it counts: the result's kinds and floating-point operations.
template <class Rules, class L, class R>
[[gnu::always_inline]] inline totals writtenpair(point** top, destination to, dataelement* block,
                                                 dataelement l, dataelement r,
                                                 point* instruction, point* quads) {
  serialcall c{{top, instruction, quads, Rules::usesct ? comparisontolerance(quads) : 0.0}};
  dyadicplace place(c, to, false);  // a plain scalar's element holds nothing
  dyadicresult o(place, side::right, false, to.fresh());
  writepair<Rules, L, R>(o, block, l, r);
  return o.collected();
}

// The flags of such a pair's result over its left operand's `flags`: its kinds, probable where
// either operand is (`probable` the right one's bit).
constexpr uint32_t pairflags(uint32_t flags, const totals& made, uint32_t probable) {
  return (flags & ~(RESULTKINDS | STRUCTURED | ISSTRUCTURE)) | static_cast<uint32_t>(made.kinds) |
         probable;
}

// Two plain scalars (plainpair) of kinds L and R, which have a rule: the rule at once, without a
// share, a walk or a posting, written over L the way the general path writes it, with the same
// flags, counts and errors, into `block`: the operand's own block that `to` names, or a new one
// the caller has made (to.fresh()), which a failing rule gives up. `probable` is R's ISPROBABLE
// bit, which the caller knows of a constant (plainconstantpair). L gives up the block of its own
// that the result does not take; what becomes of R is the caller's, as are the choice of `to`
// and the counts, made last: the floating-point operations the rules counted are returned.
template <class Rules, class L, class R>
[[gnu::always_inline]] inline uint64_t plainresult(point** top, point* Lp, const point* Rp,
                                                   destination to, dataelement* block,
                                                   point* instruction, point* quads,
                                                   uint32_t probable) {
  assert(probable == (Rp->flags & ISPROBABLE));
  totals made;
  try {
    made = writtenpair<Rules, L, R>(top, to, block, cellat(Lp, 0), cellat(Rp, 0), instruction,
                                    quads);
  } catch (...) {
    if (to.fresh()) release(block);  // a plain pair's result holds no block
    throw;
  }
  // The result keeps L's geometry; its fields are written into L one by one, not as a copy of a
  // whole point made on the way. It is probable where either operand is: L's bit stays, R's
  // is added.
  Lp->flags = pairflags(Lp->flags, made, probable);
  if (to.owner != side::left) {
    releasecell(Lp->data_pointer);
    Lp->data_pointer = block;
  }
  return made.counted;
}

// The dyadic instruction on two plain scalars (plainpair, `merged` their flags), the result in
// L's slot; false, with nothing done, for kinds without a rule, which the general path refuses.
template <class Rules>
[[gnu::always_inline]] inline bool scalarpair(point** top, point* L, point* R, uint32_t merged,
                                              point* instruction, point* quads, bool nested) {
  return withplainpair<Rules, true>(
      cellat(L, 0).kind, cellat(R, 0).kind, [&](auto lt, auto rt) {
        const destination to =
            plaindestination(L, R, rewritable(nested, merged, failsonvalues<Rules>(merged)));
        dataelement* block = to.owner == side::left    ? cells(L)
                             : to.owner == side::right ? cells(R)
                                                       : newunsetcells(1);
        const uint64_t counted = plainresult<Rules, decltype(lt), decltype(rt)>(
            top, L, R, to, block, instruction, quads, R->flags & ISPROBABLE);
        // A call of the machine's began its count (core/flops.h) and ends it here.
        tally::flops(static_cast<int64_t>(counted));
        tally::elements(1);
        if (!nested) tally::end();
        // R gives up the data block the result does not take over, and its shape.
        if (to.owner != side::right) releasecell(R->data_pointer);
        release(R->shape_pointer);
        --*top;
        return true;
      });
}

// Lets go of the holds on the blocks the plain lane gives up that it cannot let go of in line
// (a block of another size, a full list of kept blocks), out of line; null for none.
[[gnu::noinline, gnu::cold]] inline void letgocold(dataelement* first, dataelement* second) {
  release(first);
  release(second);
}

// The plain lane's result (see plainlane) of kinds LT and RT into `block`, the operand's that
// `owner` names or a kept one (side::none), and the rest of the instruction but for what the
// operands give up that cannot go in line, left in `cold` for letgocold.
template <class Rules, class LT, class RT, side owner>
[[gnu::always_inline]] inline void planeresult(point** top, point* L, point* R, dataelement* block,
                                               point* instruction, point* quads,
                                               dataelement* (&cold)[2]) {
  constexpr destination to = owner == side::none ? destination{} : destination{owner, 1, true};
  dataelement* const ld = cells(L);
  dataelement* const rd = cells(R);
  const totals made = writtenpair<Rules, LT, RT>(top, to, block, *ld, *rd, instruction, quads);
  L->flags = pairflags(L->flags, made, R->flags & ISPROBABLE);
  L->data_pointer = block;
  tally::alone(static_cast<int64_t>(made.counted));
  --*top;
  // What the result does not take, last.
  if (owner != side::right && !holdcount::letgocell(rd)) cold[0] = rd;
  if (owner != side::left && !holdcount::letgocell(ld)) cold[1] = ld;
}

// Two plain scalars (plainpair, `merged` their flags) the lane below does not take, run by the
// frame as the instruction's case would run them once its class check had cleared them
// (dyadic.h); plainrun::frame. A call the lane ends in, so that the lane saves no register.
template <class Rules>
[[gnu::noinline]] plainrun plainframe(point** top, point* instruction, point* quads,
                                      uint32_t merged);
// The machine's call on a packed operand (never a plain scalar) while no job is posted, taken
// before the lane (plainstep, dyadic.h): the short packed way (fewpackedarrays), else the
// frame, as the instruction's case would run them once its class check had cleared them and
// joined for nothing: every dyadic row's class demands two operands, refuses an OPERATOR point
// and settles an empty one, and joins for none (installdyadic). So a short packed vector's
// instruction takes no class check, no dispatch and no refusal of the lane; plainrun::frame,
// or none, with nothing done, where the class check would refuse or settle the operands.
template <class Rules>
[[gnu::noinline]] plainrun packedstep(activation& a);

// The plain lane (below) on two plain scalars of kinds LT and RT whose result goes where
// `owner` says (a kept block for side::none, the frame's way where the thread keeps none): one
// function for each, so that each compiles to the few registers of its own case and saves none
// on its way.
template <class Rules, class LT, class RT, side owner>
[[gnu::noinline, gnu::flatten]] plainrun planeowner(point** top, point* instruction,
                                                    point* quads) {
  point* R = *top;
  point* L = R - 1;
  dataelement* block;
  if constexpr (owner == side::right) block = cells(R);
  else if constexpr (owner == side::left) block = cells(L);
  else if (!(block = keptunsetcell()))
    return plainframe<Rules>(top, instruction, quads, L->flags | R->flags | SAMERANK);
  dataelement* cold[2] = {};
  planeresult<Rules, LT, RT, owner>(top, L, R, block, instruction, quads, cold);
  // One call, after the lane has done all else: nothing of it is kept across the call.
  if (cold[0] || cold[1]) [[unlikely]]
    letgocold(cold[0], cold[1]);
  return plainrun::lane;
}

// The lane's kinds LT and RT: where the result goes (plaindestination; the lane takes only
// rules that cannot fail on the operands, whose result may rewrite either).
template <class Rules, class LT, class RT>
[[gnu::always_inline]] inline plainrun laneowner(point** top, point* instruction, point* quads) {
  point* R = *top;
  point* L = R - 1;
  switch (plaindestination(L, R, rewrites::either).owner) {
    case side::right: return planeowner<Rules, LT, RT, side::right>(top, instruction, quads);
    case side::left: return planeowner<Rules, LT, RT, side::left>(top, instruction, quads);
    default: return planeowner<Rules, LT, RT, side::none>(top, instruction, quads);
  }
}
template <class Rules, class LT, class RT>
[[gnu::noinline]] plainrun planekinds(point** top, point* instruction, point* quads) {
  return laneowner<Rules, LT, RT>(top, instruction, quads);
}

// A plain scalar of an integer whose flags the rules refuse nothing of (plainscalar), where the
// rules have a pair of two integers: its kind's bit asked in the one compare of its flags.
template <class Rules>
[[gnu::always_inline]] inline bool plaininteger(const point* p) {
  if constexpr (!haspair<Rules, Int, Int> || (Rules::forbidden & HASINTEGER)) return false;
  return plainscalar<Rules::forbidden, NAMED | HIDDEN, HASINTEGER>(p) &&
         cellat(p, 0).kind == INTEGER;
}

// Whether the lane takes the top two of `top` as two integers (the commonest pair of a program's
// small steps: a count, an index, a sum of two calls' results), told before any other operands
// with no call on the way (plainstep, dyadic.h): as the lane below would find them, no job
// posted, two plain integers, no shape block, a rule that cannot fail on them.
template <class Rules>
[[gnu::always_inline]] inline bool laneintegers(point* const* top) {
  const point* R = *top;
  const point* L = R - 1;
  return !interp.workersposted && plaininteger<Rules>(R) && plaininteger<Rules>(L) &&
         !R->shape_pointer && !failsonvalues<Rules>(L->flags | R->flags | SAMERANK);
}

// The machine's dyadic instruction (an outermost call, no job posted) on two plain scalars of
// numbers' kinds without a shape block, whose rules cannot fail on them, as one lane without a
// call on its way: the result where resultdestination puts it (a new block only where the
// thread keeps one), written over L as plainresult writes it, and what the operands give up let
// go of in line. Any other two plain scalars go to the frame at once (plainframe), which the
// class check would clear; plainrun::none, with nothing done, for any other operands. Each
// way on ends in a call, made as a jump.
template <class Rules>
[[gnu::noinline]] plainrun plainlane(point** top, point* instruction, point* quads) {
  if (interp.workersposted) return plainrun::none;
  point* R = *top;
  point* L = R - 1;
  const uint32_t merged = plainpair<Rules>(L, R);
  if (!merged) return plainrun::none;
  plainrun (*kinds)(point**, point*, point*) = nullptr;
  if (!failsonvalues<Rules>(merged) && !R->shape_pointer)
    withplainpair<Rules, false>(cellat(L, 0).kind, cellat(R, 0).kind,
                                [&](auto lt, auto rt) {
                                  kinds = planekinds<Rules, decltype(lt), decltype(rt)>;
                                  return true;
                                });
  if (kinds) return kinds(top, instruction, quads);
  return plainframe<Rules>(top, instruction, quads, merged);
}

}  // namespace dyadicframe
