// The constant pair whose truth value the CHECK after it takes at once (`constantcheck`): the
// push of a plain scalar constant, a dyadic scalar instruction whose rules give truth values,
// and CHECK, run as one step by the machine when nothing watches or times the run and no job is
// posted.
#pragma once

#include "core/items.h"
#include "scalar/scalarpair.h"

// The pair's rule on L, the value the pair would find on the top, read where it stands, and the
// constant, written into a cell of its own that no value holds: where CHECK would decide its
// element without a draw (decidedcondition), the pair's counts are made as the pair makes them
// and the condition set, and the caller lets go of L where it was pushed (the pair would have
// written over it, CHECK let the result go); else, as for any pair the constant pair would not
// take, false with nothing done, and the points run as they stand.
template <class Rules>
[[gnu::flatten]] bool constantcheck(point** top, const point* L, const point* constant,
                                    point* instruction, point* quads, int32_t& condition) {
  using namespace dyadicframe;
  auto decide = [&](auto lt, auto rt) {
    serialcall c{{top, instruction, quads, Rules::usesct ? comparisontolerance(quads) : 0.0}};
    dyadicplace place(c, destination{}, false);
    dyadicresult o(place, side::right, false, true);
    dataelement truth;
    writepair<Rules, decltype(lt), decltype(rt)>(o, &truth, cellat(L, 0), cellat(constant, 0));
    if (!decidedcondition(truth, condition)) return false;
    tally::alone(static_cast<int64_t>(o.collected().counted));
    return true;
  };
  if (integerpair<Rules>(L, constant) &&
      !failsonvalues<Rules>(L->flags | constant->flags | SAMERANK))
    return decide(Int{}, Int{});
  const uint32_t merged = plainconstantpair<Rules>(L, constant);
  if (!merged || failsonvalues<Rules>(merged)) return false;
  return withplainpair<Rules, Rules::characters>(cellat(L, 0).kind, cellat(constant, 0).kind,
                                                 decide);
}
