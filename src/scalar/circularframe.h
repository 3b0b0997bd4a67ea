// The CIRCULAR frame: values on the left, selectors (integers -7 to 7) on the right, and its
// five kernels, one per shape of the operands, shared by the serial call, slice 0 of a posted
// job, the worker slice and nested calls. It follows the dyadic frame's conventions and uses its
// helpers (contexts, storage choice, holds of pushed scalars, the nested call, the join).
//
// A Rules type gives the element rule of every selector, written through the dyadic frame's
// writer (o.real, o.complex, o.quaternion, o.octonion, o.flops) as every family's rules are:
//   template <numbertag T> static void rule(T, int s, const dataelement& v, dyadicresult& o);
// with the value's kind tag (Int, Real, Cplx, Quat or Octo), its selector s and the value as it
// stood before its cell is written (its form and attributes are the result's, less NAMED).
#pragma once

#include <utility>

#include "scalar/dyadiccall.h"
#include "scalar/dyadicverdict.h"
#include "scalar/packedpairs.h"

namespace circularframe {

using namespace dyadicframe;

// The five kernels: L values, R selectors; v many, s one; c the values or selectors mixed.
enum kernel { LvcRs, LvRs, LsRvs, LvcRvs, LvRvs };

// One share of a CIRCULAR call.
struct circularshare {
  dataelement* left;    // the values, or the one value
  dataelement* right;   // the selectors, or the one selector
  dataelement* output;  // the result elements
  uint64_t count;       // at least 1
  int kernel;
  destination to;       // where the result goes
  point* scratch;       // the two points a nested call pushes its operands to
};

inline const dataelement& valueat(const circularshare& s, uint64_t i) {
  return s.kernel == LsRvs ? s.left[0] : s.left[i];
}
inline const dataelement& selectorat(const circularshare& s, uint64_t i) {
  return s.kernel == LvcRs || s.kernel == LvRs ? s.right[0] : s.right[i];
}

// What one position gets: a rule (RULE), a nested call (NESTEDSTEP), or the error. The selector
// is tested first: it must be an integer from -7 to 7 or a nested array of selectors; then the
// value: a number, or a nested value.
inline int pairverdict(const dataelement& v, const dataelement& s) {
  if (s.kind == SUBARRAY) return numberkind(v.kind) || v.kind == SUBARRAY ? NESTEDSTEP : 162;
  if (s.kind != INTEGER || s.integer < -7 || s.integer > 7) return 85;
  return numberkind(v.kind) ? RULE : v.kind == SUBARRAY ? NESTEDSTEP : 994;
}

// Every position of the share has a rule or a nested call; else the error of the first one
// that has none, before anything is written or posted. Uniform values with one selector are
// read at their first element; one value of no kind with a rule is refused before any selector
// is looked at.
inline void checkshare(const circularshare& s, const serialcall& c) {
  if (s.kernel == LsRvs && !numberkind(s.left[0].kind) && s.left[0].kind != SUBARRAY)
    c.fail(994);
  uint64_t n = s.kernel == LvRs ? 1 : s.count;
  for (uint64_t i = 0; i < n; ++i) {
    int verdict = pairverdict(valueat(s, i), selectorat(s, i));
    if (verdict > NESTEDSTEP) c.fail(verdict);
  }
}

template <class Rules>
void circular(point** top, point* instruction, point* quads, calledby from);

// The rules as a dyadic family's pairs of a value and one selector, for the walk over packed
// values (packedpairs.h), which takes the values of integers or reals beside a selector from -7
// to 7 alone: the selector is checked before.
template <class Rules>
struct circularpairs : dyadicrules {
  static constexpr uint32_t forbidden = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool valuesprobable = true;
  template <realtag T>
  static void pair(T, Int, const dataelement& v, const dataelement& s, dyadicresult& o) {
    Rules::rule(T{}, static_cast<int>(s.integer), v, o);
  }
};

// Whether the call is packed values of integers or reals beside one selector from -7 to 7 (a
// cell: a packed vector of selectors takes the cells' walk, which checks each of them).
inline bool packedselection(const point* top) {
  const point& values = top[-1];
  if (!ispacked(values) || packedkindof(values) == ASCII || ispacked(*top) ||
      packedsidekind(*top) != INTEGER)
    return false;
  const int64_t s = top->data_pointer[0].integer;
  return s >= -7 && s <= 7;
}

// Which operand is the extended scalar in a kernel's shares.
constexpr side extendedof(int kernel) {
  return kernel == LvcRs || kernel == LvRs ? side::right : kernel == LsRvs ? side::left : side::none;
}

// Whether an element the share's result replaces may hold anything: on a mixed share any may;
// else an octonion's block, or a scalar's name.
inline bool replacedmayhold(const circularshare& s) {
  return s.kernel == LvcRs || s.kernel == LvcRvs || holdsblocks(s.left[0].kind) || s.to.namedholds;
}

// The position's value through the rule of its kind and the selector (the verdict has found one).
template <class Rules>
inline void apply(int selector, const dataelement& v, dyadicresult& o) {
  withkind(v.kind, [&](auto t) {
    if constexpr (numbertag<decltype(t)>) Rules::rule(t, selector, v, o);
  });
}

// The uniform kernel over values of kind T with one selector S: both decided once, outside the
// loop, so that each selector's rule is compiled on its own. The kinds hold no blocks: a
// replaced element holds at most a scalar's name, given up once its cell is written, out of the
// loop (as the dyadic frame's pairloop does).
template <class Rules, int S, class T>
totals uniformrun(const circularshare& s, dyadicplace& place) {
  const dataelement* const values = s.left;
  dataelement* const output = s.output;
  const uint64_t count = s.count;
  const bool named = place.holding;
  const dataelement replaced = named ? *output : dataelement{};
  dyadicresult o(place, side::right, false, place.fresh());
  for (uint64_t i = 0; i < count; ++i) {
    const dataelement v = values[i];  // read before its cell, which may be its own, is written
    o.begin(&output[i]);
    Rules::rule(T{}, S, v, o);
  }
  if (named) place.giveup(replaced);
  return o.collected();
}

template <class Rules, class T, int... S>
totals uniformruns(int selector, const circularshare& share, dyadicplace& place,
                   std::integer_sequence<int, S...>) {
  totals made;
  ((selector == S - 7 ? (made = uniformrun<Rules, S - 7, T>(share, place), 0) : 0), ...);
  return made;
}

// Every other share: the verdict of each position, its rule or its nested call.
template <class Rules, class Ctx>
totals mixedrun(const circularshare& s, const Ctx& c, dyadicplace& place) {
  dyadicresult o(place, extendedof(s.kernel), place.holding, place.fresh());
  for (uint64_t i = 0; i < s.count; ++i) {
    const dataelement v = valueat(s, i), selector = selectorat(s, i);
    int verdict = pairverdict(v, selector);
    if (verdict > NESTEDSTEP) c.fail(verdict);
    o.begin(&s.output[i]);
    // A nested result keeps the value's form and attributes.
    if (verdict == NESTEDSTEP)
      o.nested(nestedbox(s.scratch, c, circular<Rules>, v, selector), v);
    else apply<Rules>(static_cast<int>(selector.integer), v, o);
  }
  return o.collected();
}

// Walks one share; its kinds go to `kinds`, its count to the running thread's counter.
template <class Rules, class Ctx>
void walk(const circularshare& s, const Ctx& c, uint64_t& kinds) {
  dyadicplace place(c, s.to, replacedmayhold(s));
  totals made;
  const int32_t first = s.left[0].kind;
  if ((first == INTEGER || first == REAL || first == COMPLEX) && s.kernel == LvRs &&
      selectorat(s, 0).kind == INTEGER) {
    int v = pairverdict(s.left[0], s.right[0]);
    if (v != RULE) c.fail(v);
    withkind(first, [&](auto t) {
      using T = decltype(t);
      if constexpr (realtag<T> || std::same_as<T, Cplx>)
        made = uniformruns<Rules, T>(static_cast<int>(s.right[0].integer), s, place,
                                     std::make_integer_sequence<int, 15>{});
    });
  } else {
    made = mixedrun<Rules>(s, c, place);
  }
  kinds |= made.kinds;
  tally::flops(made.counted);
}

}  // namespace circularframe

template <class Rules>
void circularframe::circular(point** top, point* instruction, point* quads, calledby from) {
  bool nested = from == calledby::nested;
  if (!nested) {
    // The frame's one join, as the dyadic frame's, at the start of an outermost call: an operand
    // may be a pending job's result, the result may rewrite a block a pending job still reads,
    // and a call that posts writes the one job record.
    join();
    tally::begin(true);
  } else {
    tally::flops(1);
  }
  if (packedselection(*top) &&
      ((!nested && fewpackedarrays<circularpairs<Rules>>(top, instruction, quads)) ||
       packedarrays<circularpairs<Rules>>(top, instruction, quads, nested)))
    return;
  madecells(top);
  serialcall c{{top, instruction, quads, 0.0}};
  uint32_t merged = openpair(top, c, ISADDRESS | HASASCII | HASUNICODE, nested);
  if (!merged) return;
  point* R = *top;
  point* L = R - 1;
  bool scalarcase = merged & SCALARLIKE;

  circularshare s{};
  s.left = cells(L);
  s.right = cells(R);
  s.scratch = R + 1;
  bool post = postable(L, R, nested, installedas<Rules>);
  operands o{top, L, R, merged, nested};
  if (scalarcase && (R->flags & SCALARLIKE)) {
    s.kernel = merged & MIXED ? LvcRs : LvRs;
    s.count = L->elements;
    o.base = L;
    // A scalar value takes a one-element selector array's geometry.
    o.promote = (L->flags & ISSCALAR) && (R->flags & ISONEELEMENT);
    o.extended = side::right;
  } else if (scalarcase) {
    s.kernel = LsRvs;
    o.extended = side::left;
    s.count = R->elements;
    o.base = R;
  } else {
    // A mixed operand on either side takes the mixed kernel: a nested selector is computed.
    s.kernel = merged & MIXED ? LvcRvs : LvRvs;
    s.count = R->elements;
    o.base = R;
  }
  // Between equal shapes held once each, the values' block takes the result.
  o.to = resultdestination(L, R, o.extended, rewritable(nested, merged, false), side::left);
  s.to = o.to;
  point* owner = ownerof(o);

  checkshare(s, c);
  o.block = owner ? cells(owner) : resultdata(s.count, merged);
  s.output = o.block;
  giveupoperands(o);

  // The job's input is the array's elements and its other the scalar's; with equal shapes the
  // values, then the selectors. With one selector the result is the values' point, with its own
  // ISPROBABLE only.
  bool lsrvs = s.kernel == LsRvs;
  runcall(o, c, installedas<Rules>, post, lsrvs ? s.left : s.right, lsrvs ? s.right : s.left,
          s.count,
          o.extended == side::right ? L->flags : merged,
          [&](const auto& context, uint64_t n, uint64_t& kinds) {
            s.count = n;
            walk<Rules>(s, context, kinds);
          });
}

namespace circularframe {

// A worker's slice of a posted job: the kernel the frame chose, from the job alone.
template <class Rules>
void circularkernel(point** argument, point* instruction, point* quads, uint32_t slot,
                    int64_t*) {
  const jobrecord& job = to_coprocessors;
  if (job.flags & PACKED) return packedkernel<circularpairs<Rules>>(argument, instruction, quads, slot);
  slice cut = jobslice(slot);
  if (cut.first > cut.last) return;
  auto flags = static_cast<uint32_t>(job.flags);
  point* scratch;
  if (!sharescratch(flags, job.room, cut.first, scratch)) return;
  auto first = static_cast<uint64_t>(cut.first);
  circularshare s{};
  if (job.extended == side::none) {
    s.kernel = (job.leftflags | job.rightflags) & MIXED ? LvcRvs : LvRvs;
    s.left = job.input + first;
    s.right = job.other + first;
  } else if (job.extended == side::right) {
    s.kernel = flags & MIXED ? LvcRs : LvRs;
    s.left = job.input + first;
    s.right = job.other;
  } else {
    s.kernel = LsRvs;
    s.left = job.other;
    s.right = job.input + first;
  }
  s.output = job.output + first;
  s.count = static_cast<uint64_t>(cut.last - cut.first + 1);
  s.to = job.to;
  s.scratch = scratch;
  slicecall c{{argument, instruction, quads, 0.0}};
  uint64_t kinds = 0;
  runslice([&] { walk<Rules>(s, c, kinds); }, cut.first);
  interp.from_coprocessor[slot].kinds = kinds;
  thisthread.scratchend = nullptr;
}

}  // namespace circularframe

// Registers CIRCULAR's function and its worker kernel under the opcode, which its calls' jobs name
// (installedas).
template <class Rules>
void installcircularrules(uint16_t opcode) {
  dyadicframe::installedas<Rules> = opcode;
  dyadicframe::installedas<circularframe::circularpairs<Rules>> = opcode;
  // CIRCULAR has no pair: its row holds its function alone.
  registerdyadic(opcode,
                 {circularframe::circular<Rules>, nullptr, nullptr, nullptr, nullptr, nullptr, 0});
  registerkernel(opcode, circularframe::circularkernel<Rules>);
}
