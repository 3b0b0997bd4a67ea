// The walks of a dyadic share, the same for the serial call, slice 0 of a posted job, a worker's
// slice and a nested call: the mixed path, which hands each run of one kind pair to that pair's
// loop, and the uniform one, whose first pair's kinds choose the loop of the whole share.
//
// What a rule compiles into: each kind pair's loop of the uniform walk is a function of its own
// (`pairloop`) with the rule and all it calls compiled in (flatten), so the rule is not called
// per element, and the time and memory the optimiser takes grow with the size of that one loop.
// So nothing that takes or lets go of a hold is compiled into a loop over elements that hold
// none: giving up a replaced element (`giveupelement`) is a call, made only where that element
// may hold a block, and a helper a rule calls that takes or releases holds (refderef.h's are in
// line) is called, not inlined, or reached only from the kinds that hold blocks. Choose by the
// tags, not by a kind read at each element (truth.h's `writedegrees`): a pair's loop then holds
// only the writer it uses. The o a rule gets is its loop's own, kept in registers, and the loop
// returns what it collected (`totals`); what stays for the whole share, the destination, how an
// error goes back, what a replaced element held, is the share's `dyadicplace`, reached through
// o. A helper that is handed o and left out of line (a call) puts o back in memory at every
// element. A pair of narrow kinds (integers, reals, characters) has a loop for each shape of
// share, for a new block and for a rewrite, so its rule is compiled six times. `bash
// bench/run.sh build` prints the slowest sources to compile.
#pragma once

#include <concepts>
#include <type_traits>

#include "core/flops.h"
#include "machine/primitives.h"
#include "scalar/dyadicverdict.h"

template <class Rules>
void dyadic(point** top, point* instruction, point* quads, calledby from);

namespace dyadicframe {

// The nested step: the function of the two values, serially (nestedbox, context.h), boxed into
// the result element, which keeps the form and attributes of `keep`.
template <class Rules>
void nestedstep(const dyadicshare& s, const scalarcontext& c, const dataelement& first,
                const dataelement& second, const dataelement& keep, dyadicresult& o) {
  o.nested(nestedbox(s.scratch, c, dyadic<Rules>, first, second), keep);
}

// The kinds whose rules are small beside a loop's own steps: a pair of them has a loop for each
// shape of share. A wider kind's rule outweighs the steps, and one loop serves every shape, so
// that the rule is compiled once.
template <class T>
concept narrowtag = realtag<T> || std::same_as<T, Char>;

// One kind pair's loop of the uniform walk: its own function, with the rule compiled in
// (flatten), so that the rule is not called per element and no other pair's loop grows it. It
// takes no context (a rule fails through the result) and is not compiled into its caller. For
// narrow kinds, under scalar extension the scalar's element is read once, before the loop, which
// then has one cursor, over the array and the result. It returns what its writer collected.
template <class Rules, class L, class R>
[[gnu::flatten, gnu::noinline]] totals pairloop(const dyadicshare& s, dyadicplace& place) {
  // Read once: what the rules write through o could otherwise be the share's own fields.
  const dataelement* const input = s.input;
  const dataelement* const other = s.other;
  const uint64_t count = s.count;
  dataelement* const output = s.output;
  const side extended = s.extended;
  // Where the kinds hold no blocks, a replaced element holds at most a name, which only a
  // scalar's own element has (to.namedholds): the share's one pair, whose name is given up once
  // it is written, out of the loop, which then tests nothing for it.
  constexpr bool blocks = std::same_as<L, Octo> || std::same_as<R, Octo>;
  const bool named = !blocks && place.holding;
  const dataelement replaced = named ? *output : dataelement{};
  // A narrow pair's loops are compiled for a new block and for a rewrite apart (`fresh` a
  // constant), so that no element tests which way its cell is written.
  auto loops = [&](auto fresh) {
    dyadicresult o(place, extended, blocks && place.holding, fresh);
    if constexpr (!narrowtag<L> || !narrowtag<R>) {
      const elementpairs p(s);
      for (uint64_t i = 0; i < count; ++i) writepair<Rules, L, R>(o, &output[i], p.l(i), p.r(i));
    } else if (extended == side::none) {
      for (uint64_t i = 0; i < count; ++i)
        writepair<Rules, L, R>(o, &output[i], other[i], input[i]);
    } else {
      const dataelement scalar = *other;
      if (extended == side::right)
        for (uint64_t i = 0; i < count; ++i)
          writepair<Rules, L, R>(o, &output[i], input[i], scalar);
      else
        for (uint64_t i = 0; i < count; ++i)
          writepair<Rules, L, R>(o, &output[i], scalar, input[i]);
    }
    return o.collected();
  };
  totals made;
  if constexpr (narrowtag<L> && narrowtag<R>)
    made = place.fresh() ? loops(std::true_type{}) : loops(std::false_type{});
  else made = loops(place.fresh());
  if (named) place.giveup(replaced);
  return made;
}

// The mixed path takes runs: each run of one kind pair goes to that pair's loop of the uniform
// path (pairloop) as a share of its own, so that a kind pair is dispatched once a run and its
// rule is compiled into its loop; a pair with a nested step takes it element by element. The
// runs' elements and order are the share's, so the results, kinds and counts are the ones pair
// by pair would give, however the share is sliced.
template <class Rules>
totals mixedwalk(const dyadicshare& s, const scalarcontext& c, dyadicplace& place) {
  const elementpairs p(s);
  dyadicresult o(place, s.extended, place.holding, place.fresh());
  totals made;
  for (uint64_t i = 0; i < s.count;) {
    const int32_t lk = p.l(i).kind, rk = p.r(i).kind;
    uint64_t end = i + 1;
    while (end < s.count && p.l(end).kind == lk && p.r(end).kind == rk) ++end;
    const int v = stepverdict<Rules>(s, i);
    if (v == NESTEDSTEP) {
      for (; i < end; ++i) {
        o.begin(&s.output[i]);
        // A symmetric function's nested call has the scalar's operand on its left.
        const dataelement &l = p.l(i), &r = p.r(i), &keep = formsource(l, r, o);
        if (o.extended == side::right && !Rules::exchanged) nestedstep<Rules>(s, c, r, l, keep, o);
        else nestedstep<Rules>(s, c, l, r, keep, o);
      }
      continue;
    }
    if (v != RULE) place.fail(v);
    dyadicshare run = s;
    run.input += i, run.output += i, run.count = end - i;
    if (s.extended == side::none) run.other += i;
    withkind(lk, [&](auto lt) {
      withkind(rk, [&](auto rt) {
        using L = decltype(lt);
        using R = decltype(rt);
        if constexpr (haspair<Rules, L, R>) {
          const totals t = pairloop<Rules, L, R>(run, place);
          made.kinds |= t.kinds, made.counted += t.counted;
        }
      });
    });
    i = end;
  }
  const totals nested = o.collected();
  made.kinds |= nested.kinds, made.counted += nested.counted;
  return made;
}

// The loop of the kind pair of the share's first pair, over the whole share.
template <class Rules>
totals firstpairsloop(const dyadicshare& s, dyadicplace& place) {
  const elementpairs p(s);
  totals made;
  withkind(p.l(0).kind, [&](auto lt) {
    withkind(p.r(0).kind, [&](auto rt) {
      using L = decltype(lt);
      using R = decltype(rt);
      if constexpr (haspair<Rules, L, R>) made = pairloop<Rules, L, R>(s, place);
    });
  });
  return made;
}

// The uniform path: the kinds of the first pair stand for every pair of the share, whose loop
// is that pair's.
template <class Rules>
totals uniformwalk(const dyadicshare& s, dyadicplace& place) {
  int v = stepverdict<Rules>(s, 0);
  if (v != RULE) place.fail(v);
  return firstpairsloop<Rules>(s, place);
}

// The path of a share, the same for the serial call and a slice: how an error goes back is the
// result's to know.
template <class Rules>
[[gnu::noinline]] totals walkshare(const dyadicshare& s, const scalarcontext& c,
                                   dyadicplace& place) {
  if (s.flags & MIXED) return mixedwalk<Rules>(s, c, place);
  return uniformwalk<Rules>(s, place);
}

// Whether an element the share's result replaces may hold anything: on a mixed share any may; on
// a uniform one, where the first pair's kinds stand for all, an octonion's block or a box, or a
// scalar's name.
inline bool replacedmayhold(const dyadicshare& s) {
  if (s.flags & MIXED) return true;
  const elementpairs p(s);
  return holdsblocks(p.l(0).kind) || holdsblocks(p.r(0).kind) || s.to.namedholds;
}

// Walks one share; its kinds go to `kinds`, its count to the running thread's counter.
template <class Rules, class Ctx>
void walk(const dyadicshare& s, const Ctx& c, uint64_t& kinds) {
  dyadicplace place(c, s.to, replacedmayhold(s));
  const totals made = walkshare<Rules>(s, c, place);
  kinds |= made.kinds;
  tally::flops(made.counted);
}

}  // namespace dyadicframe
