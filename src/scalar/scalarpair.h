// Two plain scalars through their rule at once, without a share, a walk or a posting: from the
// dyadic instruction (`dyadic`) and from the constant pair (constantpair.h), with the results,
// flags, counts and errors of the general path.
#pragma once

#include <cstring>

#include "scalar/dyadiccall.h"

namespace dyadicframe {

// A point's first eight bytes, its rank and its flags, as one word: one compare tests both.
inline uint64_t rankandflags(const point* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A scalar whose element holds nothing, has no name of its own and is no word's hidden operand
// (which the error exit must find as it was pushed), of any kind, without any of the flags
// `refused`: withplainkinds takes only integers and truth values, reals and characters from
// there.
template <uint32_t refused>
inline bool plainscalar(const point* p) {
  constexpr uint32_t held = COMPLEXED | STRUCTURED | HASOCTONION | HASFILE | ISADDRESS;
  constexpr uint64_t tested = uint64_t{SHAPEBITS | held | refused} << 32 | UINT32_MAX;
  return (rankandflags(p) & tested) == uint64_t{ISSCALAR} << 32 && p->elements == 1 &&
         p->data_pointer && !(p->data_pointer[0].attributes & (NAMED | HIDDEN));
}

// Calls f with the tags of two plain elements' kinds (an integer or truth value, a real, a
// character unless `characters` is false) and returns what it returns; false for any other
// kind, without a call.
template <bool characters, class F>
inline bool withplainkinds(int32_t lk, int32_t rk, F&& f) {
  auto right = [&](auto l) {
    switch (rk) {
      case INTEGER: return f(l, Int{});
      case REAL: return f(l, Real{});
      case ASCII: if constexpr (characters) return f(l, Char{}); else return false;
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

// Two plain scalars (plainpair, `merged` their flags) of kinds L and R, which have a rule: the
// rule at once, without a share, a walk or a posting, written over L the way the general path
// writes it, with the same flags, counts and errors, into the block `to` names (for a new one,
// `given` when the caller has made it). L gives up the block the result does not take; what
// becomes of R is the caller's, as is the choice of `to`.
template <class Rules, class L, class R>
[[gnu::always_inline]] inline void plainresult(point** top, point* Lp, const point* Rp,
                                               uint32_t merged, destination to,
                                               point* instruction, point* quads, bool nested,
                                               dataelement* given = nullptr) {
  serialcall c{{top, instruction, quads, Rules::usesct ? comparisontolerance(quads) : 0.0}};
  dataelement* block = to.owner == side::left    ? Lp->data_pointer
                       : to.owner == side::right ? Rp->data_pointer
                       : given                   ? given
                                                 : resultdata(1, merged);
  dyadicplace place(c, to, false);  // a plain scalar's element holds nothing
  dyadicresult o(place, side::right, false, to.fresh());
  const dataelement l = Lp->data_pointer[0], r = Rp->data_pointer[0];
  try {
    writepair<Rules, L, R>(o, block, l, r);
  } catch (...) {
    if (to.fresh()) abandonresult(block, 1, merged);
    throw;
  }
  // The result keeps L's geometry; its fields are written into L one by one, not as a copy of a
  // whole point made on the way. It is probable where either operand is: L's bit stays, R's
  // is added.
  const totals made = o.collected();
  Lp->flags = (Lp->flags & ~(RESULTKINDS | STRUCTURED | ISSTRUCTURE)) |
              static_cast<uint32_t>(made.kinds) | (Rp->flags & ISPROBABLE);
  if (to.owner != side::left) {
    release(Lp->data_pointer);
    Lp->data_pointer = block;
  }
  // The counts last, the floating-point one first: what it adds is then known here.
  if (made.counted) countflops(static_cast<double>(made.counted));
  reportflops(nested);
  // A call of the machine's runs on the main thread, whose count is the machine's.
  if (nested) countoperations(1);
  else interp.sentenceelements += 1;
}

// Two plain scalars through plainresult, characters among them or not; false, with nothing
// done, for kinds without a rule, which the general path refuses, and characters where not
// taken.
template <class Rules, bool characters = true>
[[gnu::always_inline]] inline bool scalarpair(point** top, point* L, const point* R,
                                              uint32_t merged, destination to,
                                              point* instruction, point* quads, bool nested,
                                              dataelement* made = nullptr) {
  return withplainkinds<characters>(
      L->data_pointer[0].kind, R->data_pointer[0].kind, [&](auto lt, auto rt) {
        using LT = decltype(lt);
        using RT = decltype(rt);
        if constexpr (!haspair<Rules, LT, RT>) {
          return false;
        } else {
          plainresult<Rules, LT, RT>(top, L, R, merged, to, instruction, quads, nested, made);
          return true;
        }
      });
}

}  // namespace dyadicframe
