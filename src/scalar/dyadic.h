// The dyadic frame: the one body of every dyadic scalar primitive but CIRCULAR, and its walks,
// shared by the serial call, slice 0 of a posted job, the worker kernels and nested calls.
//
// How a family adds a primitive (ADD in addsub.cpp is the example):
//
//   struct addrules : dyadicrules {                      // the defaults: no settings
//     static constexpr uint32_t forbidden = ISADDRESS | HASASCII | HASUNICODE;   // 17
//     static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
//       ... o.integer(sum) or o.real(sum); o.flops(1); ...
//     }
//     // one `pair` per kind pair that has a rule, in operand order (left, right); the tags are
//     // Int, Real, Cplx, Quat, Octo and Char (scalar/tags.h). A pair without a member is 162.
//   };
//   void installaddsub() { installdyadic<addrules>(op::ADD); }   // function, pair, kernel
//
// and calls its install function from installscalars() (scalars.cpp).
//
// Each installdyadic compiles a frame with a loop per kind pair, seconds of the compiler's time.
// A family of several primitives whose sources would take longer than about ten seconds holds its
// rules in its header, in an unnamed namespace, so that each source's are its own as they would
// be in one source (logic.h is the example), and compiles each primitive's frame in a source of
// its own, whose install function the family's install calls (logic.cpp, or.cpp, ...).
//
// The settings a Rules type may override and what a rule writes through are dyadicrules.h's; the
// frame's parts: which pair gets what (dyadicverdict.h), the walks (dyadicwalks.h), the operands
// and where the result goes (operands.h), the posting (dyadicjob.h), the call (dyadiccall.h), two
// plain scalars (scalarpair.h) and the constant pair (constantpair.h). Here: the frame's entries,
// the function, its general path and the worker kernel, registered by installdyadic.
#pragma once

#include <array>
#include <cstdint>

#include "core/instructions.h"
#include "scalar/constantcheck.h"
#include "scalar/constantpair.h"
#include "scalar/dyadicwalks.h"
#include "scalar/integertruths.h"
#include "scalar/packedpairs.h"

namespace dyadicframe {

// The general frame: every shape, kind and place of the result.
template <class Rules>
[[gnu::noinline]] void dyadicarrays(point** top, point* instruction, point* quads, calledby from);

}  // namespace dyadicframe

namespace dyadicframe {

// The frame after its start, its operands found two plain scalars (`merged`, plainpair's) or not
// (0): the pair's own way, else the arrays'. A machine's call has tried the short packed way
// (fewpackedarrays) already, which no plain scalar takes.
template <class Rules, bool nested>
[[gnu::always_inline]] inline void framefrom(point** top, point* instruction, point* quads,
                                             uint32_t merged) {
  point* R = *top;
  if (merged && scalarpair<Rules>(top, R - 1, R, merged, instruction, quads, nested)) return;
  dyadicarrays<Rules>(top, instruction, quads, nested ? calledby::nested : calledby::machine);
}

// The function for calls from one side, `nested` or the machine's, each compiled on its own: the
// rule of a scalar pair is compiled into it (flatten), the general frame is not.
template <class Rules, bool nested>
[[gnu::flatten, gnu::noinline]] void dyadicfrom(point** top, point* instruction, point* quads) {
  point* R = *top;
  framefrom<Rules, nested>(top, instruction, quads, plainpair<Rules>(R - 1, R));
}

// A machine's call: the frame's one join, at the start of an outermost call (the opcode table
// asks none for a dyadic scalar primitive): an operand may be a pending job's result, the result
// may rewrite a block a pending job still reads, and a call that posts writes the one job
// record. Then the short packed way (a packed operand is never a plain scalar), before and
// apart from the rest of the frame, so that its calls save only the registers it needs.
template <class Rules>
[[gnu::always_inline]] inline void machinecall(point** top, point* instruction, point* quads) {
  join();
  tally::begin(true);
  if (fewpackedarrays<Rules>(top, instruction, quads)) return;
  dyadicfrom<Rules, false>(top, instruction, quads);
}

}  // namespace dyadicframe

template <class Rules>
plainrun dyadicframe::plainframe(point** top, point* instruction, point* quads, uint32_t merged) {
  tally::begin(true);
  framefrom<Rules, false>(top, instruction, quads, merged);
  return plainrun::frame;
}

namespace dyadicframe {

// A packed step's operands the short way has not taken: the frame, where the class check would
// clear them.
template <class Rules>
[[gnu::noinline]] plainrun packedframe(point** top, point* instruction, point* quads) {
  const point& R = **top;
  const point& L = (*top)[-1];
  if (R.rank == OPERATOR || L.rank == OPERATOR || ((R.flags | L.flags) & ISEMPTY))
    return plainrun::none;
  dyadicfrom<Rules, false>(top, instruction, quads);
  return plainrun::frame;
}

// A packed vector below a plain scalar of kinds L and R: the pair step's short way on the scalar
// read as its constant and then let go of, as fewpackedarrays takes them, else fewpacked's.
template <class Rules, class L, class R>
[[gnu::noinline]] plainrun fewconstantstep(point** top, point* instruction, point* quads) {
  point* right = *top;
  point* left = right - 1;
  point* vectortop = left;  // the vector the top, as the pair step has it
  if (fewconstant<Rules, L, R, fewcaller::constanton>(&vectortop, left, right, instruction,
                                                      quads)) {
    dropnumber(right);
    --*top;
    return plainrun::frame;
  }
  return fewpacked<Rules, L, R, true>(top, instruction, quads);
}


// The packed step of two packed vectors, by the operands' two kinds (fewkind), left major: the
// short way of the pair's kinds (fewpacked, stepped) where the rules have a rule for them, else
// the frame (packedframe), which the short way would decline to as well.
// So too a plain scalar beside a packed vector (fewcellkind), its short way fewpacked's, or
// fewconstantstep's for the scalar on the right (constant).
template <class Rules, bool constant = false>
constexpr auto packedpairsteps = kindpairsteps<Rules, plainrun (*)(point**, point*, point*)>(
    packedframe<Rules>, []<class L, class R>() {
      if constexpr (constant) return fewconstantstep<Rules, L, R>;
      else return fewpacked<Rules, L, R, true>;
    });

// A packed vector beside any other operand a packed side may be read as (pairedsidekind: a
// scalar that is no plain one, such as a word's hidden operand, or a vector of cells of one
// head): their kinds' short way at once, as the frame's entry would find it, else the frame.
template <class Rules>
[[gnu::noinline]] plainrun packedsides(point** top, point* instruction, point* quads) {
  const int32_t lk = pairedsidekind((*top)[-1]), rk = pairedsidekind(**top);
  if (!lk || !rk) return packedframe<Rules>(top, instruction, quads);
  return packedpairsteps<Rules>[(lk == REAL) * 3 + (rk == REAL)](top, instruction, quads);
}

}  // namespace dyadicframe

// Two packed vectors, or a packed vector beside a plain scalar, go to their kinds' step at once,
// without fewpackedarrays' looks and its kinds read from the blocks: every way on ends in a
// call, made as a jump, so that the step saves no register.
template <class Rules>
plainrun dyadicframe::packedstep(activation& a) {
  if (interp.workersposted) return plainrun::none;
  tally::begin(true);
  const point* right = a.top;
  const point* left = right - 1;
  const uint32_t lf = left->flags, rf = right->flags;
  assert(!(lf & PACKED) || (lf & KINDBITS) == kindflag(packedkindof(*left)));
  assert(!(rf & PACKED) || (rf & KINDBITS) == kindflag(packedkindof(*right)));
  if (lf & rf & PACKED)
    return packedpairsteps<Rules>[fewkind(lf) * 3 + fewkind(rf)](&a.top, a.pc, a.quads);
  if ((lf & PACKED) && plainscalar<Rules::forbidden, NAMED>(right))  // SQRT's hidden exponent too
    return packedpairsteps<Rules, true>[fewkind(lf) * 3 + fewcellkind(*right)](&a.top, a.pc,
                                                                               a.quads);
  if ((rf & PACKED) && plainscalar(left))
    return packedpairsteps<Rules>[fewcellkind(*left) * 3 + fewkind(rf)](&a.top, a.pc, a.quads);
  return packedsides<Rules>(&a.top, a.pc, a.quads);
}

template <class Rules>
void dyadic(point** top, point* instruction, point* quads, calledby from) {
  if (from == calledby::nested) return dyadicframe::dyadicfrom<Rules, true>(top, instruction, quads);
  if (dyadicframe::plainlane<Rules>(top, instruction, quads) == plainrun::none)
    dyadicframe::machinecall<Rules>(top, instruction, quads);
}

// The machine's case of the instruction: the machine's call, without the table of functions
// between. The run's loop has found the operands no two plain scalars (plainstep), or runs no
// such step (a timed or watched run, a conditioned instruction, a job posted): the frame takes
// them.
template <class Rules>
stepresult dyadicstep(activation& a) {
  dyadicframe::machinecall<Rules>(&a.top, a.pc, a.quads);
  return NEXT;
}
// The instruction on two plain scalars before its class check (plainfunction), which asks for
// the two operands first, two integers told before other kinds (laneintegers), or on a packed
// operand by its own way (packedstep).
template <class Rules>
plainrun plainstep(activation& a) {
  if (a.top <= a.base) return plainrun::none;
  if ((a.top->flags | a.top[-1].flags) & PACKED) return dyadicframe::packedstep<Rules>(a);
  if (dyadicframe::laneintegers<Rules>(&a.top))
    return dyadicframe::laneowner<Rules, Int, Int>(&a.top, a.pc, a.quads);
  return dyadicframe::plainlane<Rules>(&a.top, a.pc, a.quads);
}

namespace dyadicframe {

// The most elements of a share the frame takes without its general set-up (fewcells).
constexpr uint64_t FEWCELLS = 16;

// A machine's call on FEWCELLS elements at most of numbers or characters that hold no blocks,
// uniform and of one kind pair with a rule, which no job would take, by a rule that cannot fail
// on them: the pair's loop at once, without the general frame's set-up. Every step it takes is
// the general frame's own (where the result goes, its block, what the operands give up, the
// loop, the end), so the results and counts are the same; it only leaves out the checks such a
// call passes and the ways it cannot take. False, having done nothing, for any other call: a
// nested one, extents that differ, a scalar against one element, an error to report.
template <class Rules>
[[gnu::always_inline]] inline bool fewcells(point** top, point* instruction, point* quads) {
  constexpr uint32_t plainkinds = HASINTEGER | HASREAL | HASASCII;
  point* R = *top;
  point* L = R - 1;
  const uint32_t merged = L->flags | R->flags | (L->rank == R->rank ? SAMERANK : 0u);
  if ((merged & ((KINDBITS & ~plainkinds) | HASFILE | MIXED | Rules::forbidden)) ||
      failsonvalues<Rules>(merged) || L->rank < 0 || R->rank < 0 || !L->elements ||
      !R->elements)
    return false;
  dyadicshare s{};
  operands o{top, L, R, merged, false};
  if (merged & SCALARLIKE) {
    const bool swapped = R->flags & SCALARLIKE;
    if (swapped && (L->flags & ISSCALAR) && (R->flags & ISONEELEMENT)) return false;
    point* array = swapped ? L : R;
    o.extended = swapped ? side::right : side::left;
    s.other = cells(swapped ? R : L);
    o.base = array;
  } else {
    if (!(merged & SAMERANK)) return false;
    for (int32_t i = 0; i < L->rank; ++i)
      if (L->shape_pointer[i].integer != R->shape_pointer[i].integer) return false;
    s.other = cells(L);
    o.base = R;
  }
  s.input = cells(o.base);
  s.count = o.base->elements;
  // No job: worth_posting takes none of MIN_PARALLEL elements or fewer.
  if (s.count > FEWCELLS || static_cast<int64_t>(s.count) > interp.MIN_PARALLEL) return false;
  s.flags = merged;
  s.leftflags = L->flags;
  s.rightflags = R->flags;
  s.scratch = R + 1;
  s.extended = o.extended;
  // Between two kinds of these the verdict is a rule where the rules have a pair, else 162.
  const elementpairs p(s);
  if (!hasrulefor<Rules>(p.l(0).kind, p.r(0).kind)) return false;
  o.to = resultdestination(L, R, o.extended, rewrites::either);
  s.to = o.to;
  o.block = o.to.fresh() ? resultdata(s.count, merged) : cells(ownerof(o));
  s.output = o.block;
  giveupoperands(o);
  serialcall c{{top, instruction, quads, comparisontolerance(quads)}};
  dyadicplace place(c, s.to, replacedmayhold(s));
  const totals made = firstpairsloop<Rules>(s, place);
  tally::flops(made.counted);
  finishcall(o, made.kinds, merged, false);
  return true;
}

}  // namespace dyadicframe

template <class Rules>
void dyadicframe::dyadicarrays(point** top, point* instruction, point* quads, calledby from) {
  bool nested = from == calledby::nested;
  if (packedarrays<Rules>(top, instruction, quads, nested)) return;
  madecells(top);
  if (!nested && fewcells<Rules>(top, instruction, quads)) return;
  serialcall c{{top, instruction, quads, comparisontolerance(quads)}};
  uint32_t merged = openpair(top, c, Rules::forbidden, nested);
  if (!merged) return;
  point* R = *top;
  point* L = R - 1;
  bool scalarcase = merged & SCALARLIKE;

  // The share and where its result goes.
  dyadicshare s{};
  s.flags = merged;
  s.leftflags = L->flags;
  s.rightflags = R->flags;
  s.scratch = R + 1;
  // A rule that fails on values (with such operands) neither overwrites an operand nor posts: a
  // failure found at the join could no longer give the operands back.
  const bool valuefailure = failsonvalues<Rules>(merged);
  bool post = !valuefailure && postable(L, R, nested, installedas<Rules>);
  operands o{top, L, R, merged, nested};
  if (scalarcase) {
    bool swapped = R->flags & SCALARLIKE;
    o.extended = swapped ? side::right : side::left;
    point* scalar = swapped ? R : L;
    point* array = swapped ? L : R;
    s.other = cells(scalar);
    s.input = cells(array);
    s.count = array->elements;
    o.base = array;
    o.promote = swapped && (L->flags & ISSCALAR) && (R->flags & ISONEELEMENT);
  } else {
    s.other = cells(L);
    s.input = cells(R);
    s.count = R->elements;
    o.base = R;
  }
  o.to = resultdestination(L, R, o.extended, rewritable(nested, merged, valuefailure));
  s.extended = o.extended;
  s.to = o.to;

  checkpairs<Rules>(s, c);
  o.block = o.to.fresh() ? resultdata(s.count, merged) : cells(ownerof(o));
  s.output = o.block;
  giveupoperands(o);

  runcall(o, c, installedas<Rules>, post, s.other, s.input, s.count, merged,
          [&](const auto& context, uint64_t n, uint64_t& kinds) {
            s.count = n;
            walk<Rules>(s, context, kinds);
          });
}

// A worker's slice of a posted job: the same walks over the job's description.
template <class Rules>
void dyadickernel(point** argument, point* instruction, point* quads, uint32_t slot, int64_t*) {
  using namespace dyadicframe;
  const jobrecord& job = to_coprocessors;
  if (job.flags & PACKED) return packedkernel<Rules>(argument, instruction, quads, slot);
  slice cut = jobslice(slot);
  if (cut.first > cut.last) return;
  dyadicshare s{};
  s.flags = static_cast<uint32_t>(job.flags);
  if (!sharescratch(s.flags, job.room, cut.first, s.scratch)) return;
  s.leftflags = static_cast<uint32_t>(job.leftflags);
  s.rightflags = static_cast<uint32_t>(job.rightflags);
  s.extended = job.extended;
  s.to = job.to;
  auto first = static_cast<uint64_t>(cut.first);
  s.other = s.extended != side::none ? job.other : job.other + first;
  s.input = job.input + first;
  s.output = job.output + first;
  s.count = static_cast<uint64_t>(cut.last - cut.first + 1);
  slicecall c{{argument, instruction, quads, job.ct}};
  uint64_t kinds = 0;
  runslice([&] { walk<Rules>(s, c, kinds); }, cut.first);
  interp.from_coprocessor[slot].kinds = kinds;
  thisthread.scratchend = nullptr;
}

// Registers the primitive's row (its function, its pair functions, its plain step), the machine's
// case of it and its worker kernel under its opcode, which its calls' jobs name (installedas).
template <class Rules>
void installdyadic(uint16_t opcode) {
  dyadicframe::installedas<Rules> = opcode;
  // packedstep stands for the class check of such a row.
  assert(demandedoperands(Types[opcode]) == 2 && refusesoperators(Types[opcode]) &&
         Joins[opcode] == joins::none && Layouts[opcode] == layouts::packed);
  checkfunction check = nullptr;
  if constexpr (Rules::truthresults) check = constantcheck<Rules>;
  registerdyadic(opcode, {dyadic<Rules>, constantpair<Rules>, check, pushedpair<Rules>,
                          plainstep<Rules>, dyadicframe::namedoperand<Rules>,
                          integertruths<Rules>()});
  Dispatch[opcode] = dyadicstep<Rules>;
  registerkernel(opcode, dyadickernel<Rules>);
}
