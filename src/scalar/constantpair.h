// The constant pair: the push of a plain scalar constant and the dyadic scalar instruction after
// it, run as one step by the machine when nothing watches or times the instruction.
#pragma once

#include <cassert>
#include <type_traits>

#include "scalar/packedpairs.h"
#include "scalar/scalarpair.h"

// The push of a plain constant and the dyadic instruction after it, as one step: the constant
// is read in its programme, neither held nor given up, and the result written where the push
// and the instruction would leave it: into the top's own block when the top holds it alone,
// else (a duplicate's, a name's, a local slot's top) into a new block, which is one the thread
// keeps, so that nothing can fail for want of storage. False, with nothing done, for any pair
// that could fail, would need storage the thread does not keep, or is not two plain scalars
// or a short packed vector beside the constant (fewconstant): the push and the instruction then
// run as they stand.
template <class Rules>
bool constantpair(point** top, const point* constant, point* instruction, point* quads);

// The same pair on `value`, a plain scalar a duplicate, a local slot or a name would push below the
// constant, read where it stands: the result pushed above the top, written into a copy of the
// value made in a block the thread keeps (the pair on a top held twice writes it so), the value
// left as it is; false, with nothing done, where the thread keeps none, and as constantpair
// refuses the rest.
template <class Rules>
bool pushedpair(point** top, const point* value, const point* constant, point* instruction,
                point* quads);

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

// Where the constant pair writes the result: as plaindestination puts it with a constant on the
// right, which it may not rewrite (rewrites::left): L's block when L holds it alone (ownblock),
// else a new block, one the thread keeps (the pushed pair's always, its value held where it
// stands).
constexpr destination ownblock{side::left, 1, true};
[[gnu::always_inline]] inline bool inownblock(const point* L, const point* constant) {
  return plaindestination(L, constant, rewrites::left).owner == side::left;
}

// The pair of kinds LT and RT (which have a rule) on L and the constant (plainpair), written
// into `block`: L's own (ownblock) or a new one (destination{}).
template <class Rules, class LT, class RT>
[[gnu::always_inline]] inline void constantresult(point** top, point* L, const point* constant,
                                                  destination to, dataelement* block,
                                                  point* instruction, point* quads) {
  tally::alone(static_cast<int64_t>(
      plainresult<Rules, LT, RT>(top, L, constant, to, block, instruction, quads, 0)));
}

// Whether the pair takes characters: where the rules have pairs for them and no value of theirs
// can fail (failsonvalues).
template <class Rules>
constexpr bool pairscharacters = Rules::characters && !failsonvalues<Rules>(HASASCII);

// The constant pair on a top whose block another holds as well, out of line, so that the pair
// on a top held once saves no register for it: the result goes into a block the thread keeps;
// false, with nothing done, where it keeps none or the kinds have no rule.
template <class Rules>
[[gnu::noinline, gnu::flatten]] bool sharedpair(point** top, const point* constant,
                                                point* instruction, point* quads) {
  point* L = *top;
  return withplainpair<Rules, pairscharacters<Rules>>(
      cellat(L, 0).kind, cellat(constant, 0).kind, [&](auto lt, auto rt) {
        dataelement* made = keptunsetcell();
        if (!made) return false;
        constantresult<Rules, decltype(lt), decltype(rt)>(top, L, constant, destination{}, made,
                                                          instruction, quads);
        return true;
      });
}

// The constant pair of kinds LT and RT with a character on a top held once, out of line: a
// character's rules may refuse a value (a call), and the numbers' pairs beside them then save
// no register for it.
template <class Rules, class LT, class RT>
[[gnu::noinline, gnu::flatten]] bool characterpair(point** top, const point* constant,
                                                   point* instruction, point* quads) {
  constantresult<Rules, LT, RT>(top, *top, constant, ownblock, cells(*top), instruction,
                                quads);
  return true;
}

// The pushed pair of kinds LT and RT: the result written whole into a block the thread keeps,
// then the push's copy of the value stored above the top, with the result's flags and that block
// for its data: the copy holds what the value's point holds besides, a shape block at most. No
// field is written twice nor read back. False, with nothing done, where the thread keeps no
// block. The rules cannot fail on these operands (pushedpair asks), so nothing is undone.
template <class Rules, class LT, class RT>
[[gnu::always_inline]] inline bool pushedresult(point** top, const point* value,
                                                const point* constant, point* instruction,
                                                point* quads) {
  dataelement* made = keptunsetcell();
  if (!made) return false;
  const totals t = writtenpair<Rules, LT, RT>(top, destination{}, made, cellat(value, 0),
                                              cellat(constant, 0), instruction, quads);
  // The flags as pairflags makes them (a marked constant is not probable), in one word with the
  // rank: made from the flags' field alone, they cost this step a few instructions more.
  constexpr uint64_t kept = ~(uint64_t{RESULTKINDS | STRUCTURED | ISSTRUCTURE} << 32);
  const uint64_t flags = (rankandflags(value) & kept) | t.kinds << 32;
  dataelement* const shape = value->shape_pointer;
  point* L = *top + 1;
  // Each field once: the flags, the shape, the next 16 bytes as they stand, the data.
  std::memcpy(L, &flags, sizeof flags);
  L->shape_pointer = shape;
  std::memcpy(&L->depth, &value->depth, offsetof(point, data_pointer) - offsetof(point, depth));
  L->data_pointer = made;
  takeblock(shape);
  *top = L;
  tally::alone(static_cast<int64_t>(t.counted));
  return true;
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
  if (integerpair<Rules>(L, constant) &&
      !failsonvalues<Rules>(L->flags | constant->flags | SAMERANK) &&
      inownblock(L, constant)) {
    constantresult<Rules, Int, Int>(top, L, constant, ownblock, cells(L), instruction, quads);
    return true;
  }
  const uint32_t merged = plainconstantpair<Rules>(L, constant);
  if (!merged)
    return ispacked(*L) &&
           fewconstantarrays<Rules, fewcaller::constanton>(top, L, constant, instruction, quads);
  if (failsonvalues<Rules>(merged)) return false;
  if (!inownblock(L, constant)) return sharedpair<Rules>(top, constant, instruction, quads);
  return withplainpair<Rules, pairscharacters<Rules>>(
      cellat(L, 0).kind, cellat(constant, 0).kind, [&](auto lt, auto rt) {
        using LT = decltype(lt);
        using RT = decltype(rt);
        if constexpr (std::is_same_v<LT, Char> || std::is_same_v<RT, Char>) {
          return characterpair<Rules, LT, RT>(top, constant, instruction, quads);
        } else {
          constantresult<Rules, LT, RT>(top, L, constant, ownblock, cells(L), instruction,
                                        quads);
          return true;
        }
      });
}

template <class Rules>
[[gnu::flatten]] bool pushedpair(point** top, const point* value, const point* constant,
                                 point* instruction, point* quads) {
  using namespace dyadicframe;
  // Its callers read the value only with no job posted, which could still be writing it.
  assert(!interp.workersposted);
  if (integerpair<Rules>(value, constant) &&
      !failsonvalues<Rules>(value->flags | constant->flags | SAMERANK))
    return pushedresult<Rules, Int, Int>(top, value, constant, instruction, quads);
  const uint32_t merged = plainconstantpair<Rules>(value, constant);
  if (!merged)
    return ispacked(*value) &&
           fewconstantarrays<Rules, fewcaller::pushedon>(top, const_cast<point*>(value), constant,
                                                         instruction, quads);
  if (failsonvalues<Rules>(merged)) return false;
  return withplainpair<Rules, pairscharacters<Rules>>(
      cellat(value, 0).kind, cellat(constant, 0).kind, [&](auto lt, auto rt) {
        return pushedresult<Rules, decltype(lt), decltype(rt)>(top, value, constant,
                                                               instruction, quads);
      });
}
