// The CIRCULAR frame: values on the left, selectors (integers -7 to 7) on the right, and its
// five kernels, one per shape of the operands, shared by the serial call, slice 0 of a posted
// job, the worker slice and nested calls. It follows the dyadic frame's conventions and uses its
// helpers (contexts, storage choice, holds of pushed scalars, the nested call, the join).
//
// A Rules type gives the element rules of one selector:
//   static double real(int s, double x, double& flops);          integers and reals
//   static circlepair complex(int s, double x, double y, circlecounts& n);
// the latter for a complex value and for the first two components of a quaternion or octonion,
// with the count of its steps and of its formula's closing terms apart: a complex value counts
// both, a quaternion one more under -2, an octonion its steps alone.
#pragma once

#include <utility>

#include "scalar/dyadic.h"

struct circlepair {
  double re, im;
};
struct circlecounts {
  double steps = 0, extra = 0;
};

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

// A complex value's selected function, written into `out`, which may be the value's own cell;
// it counts both the steps and the closing terms.
template <class Rules>
inline void complexrule(int s, const dataelement& v, dataelement& out, double& flops) {
  circlecounts n;
  circlepair z = Rules::complex(s, v.complex[0], v.complex[1], n);
  out.complex[0] = z.re, out.complex[1] = z.im;
  out.kind = COMPLEX;
  flops += n.steps + n.extra;
}

// The value's selected function, written into `out`, which may be the value's own cell. Reads
// every component before it writes one. Returns the kind bit of the result.
template <class Rules>
uint64_t applyrule(int s, const dataelement& v, dataelement& out, double& flops) {
  bool own = &out == &v;
  uint16_t form = v.form, attributes = static_cast<uint16_t>(v.attributes & ~NAMED);
  uint64_t kind;
  switch (v.kind) {
    case INTEGER: case REAL:
      out.real = Rules::real(s, realof(v), flops);
      out.kind = REAL;
      kind = HASREAL;
      break;
    case COMPLEX:
      complexrule<Rules>(s, v, out, flops);
      kind = HASCOMPLEX;
      break;
    case QUATERNION: {
      double rest[2] = {v.quaternion[2], v.quaternion[3]};
      circlecounts n;
      circlepair z = Rules::complex(s, v.quaternion[0], v.quaternion[1], n);
      out.quaternion[0] = z.re, out.quaternion[1] = z.im;
      out.quaternion[2] = rest[0], out.quaternion[3] = rest[1];
      out.kind = QUATERNION;
      flops += n.steps + n.extra + (s == -2 ? 1 : 0);
      kind = HASQUATERNION;
      break;
    }
    default: {  // an octonion: in its own block only while nothing else holds that block
      circlecounts n;
      circlepair z = Rules::complex(s, v.octonion[0], v.octonion[1], n);
      if (own && blockcount(v.octonion) == 1) {
        out.octonion[0] = z.re, out.octonion[1] = z.im;
      } else {
        double* block = newblockof<double>(8);
        std::memcpy(block + 2, v.octonion + 2, 6 * sizeof(double));
        block[0] = z.re, block[1] = z.im;
        if (own) giveupelement(out, 1, false);
        out.name = nullptr;
        out.octonion = block;
      }
      out.kind = OCTONION;
      flops += n.steps;
      kind = HASOCTONION;
    }
  }
  out.form = form;
  out.attributes = attributes;
  return kind;
}

template <class Rules>
void circular(point** top, point* instruction, point* quads, calledby from);

// A position with a nested value or selector: CIRCULAR of the two as operands, serially, boxed
// into the result element, which takes the value's form and attributes less NAMED.
template <class Rules, class Ctx>
uint64_t nestedposition(const circularshare& s, const Ctx& c, const dataelement& v,
                        const dataelement& selector, dataelement& out) {
  uint16_t form = v.form, attributes = static_cast<uint16_t>(v.attributes & ~NAMED);
  dataelement old = out;
  point* box = nestedbox(s.scratch, c, Ctx::reports, circular<Rules>, v, selector);
  if (!s.to.fresh()) giveupelement(old, 1, false);
  out.kind = SUBARRAY;
  out.form = form;
  out.attributes = attributes;
  out.subarray = box;
  return STRUCTURED;
}

// The uniform kernels over reals and over complex values with one selector: the value kind and
// the selector are decided once, outside the loop, and each selector's rule is compiled on its own.
template <class Rules, int S, bool Reals>
void uniformrun(const circularshare& s, double& flops) {
  for (uint64_t i = 0; i < s.count; ++i) {
    const dataelement& v = s.left[i];
    dataelement& out = s.output[i];
    if (s.to.fresh()) freshcell(out);
    uint16_t form = v.form, attributes = static_cast<uint16_t>(v.attributes & ~NAMED);
    if constexpr (Reals) {
      out.real = Rules::real(S, realof(v), flops);
      out.kind = REAL;
    } else {
      complexrule<Rules>(S, v, out, flops);
    }
    out.form = form;
    out.attributes = attributes;
  }
}

template <class Rules, int... S>
void uniformruns(bool reals, int s, const circularshare& share, double& flops,
                 std::integer_sequence<int, S...>) {
  if (reals) ((s == S - 7 ? uniformrun<Rules, S - 7, true>(share, flops) : void()), ...);
  else ((s == S - 7 ? uniformrun<Rules, S - 7, false>(share, flops) : void()), ...);
}

// Walks one share; its kinds go to `kinds`, its count to the running thread's counter.
template <class Rules, class Ctx>
void walk(const circularshare& s, const Ctx& c, uint64_t& kinds) {
  double flops = 0;
  uint64_t k = 0;
  try {
    int32_t first = s.left[0].kind;
    bool reals = first == INTEGER || first == REAL;
    if ((reals || first == COMPLEX) && s.kernel == LvRs && selectorat(s, 0).kind == INTEGER) {
      int v = pairverdict(s.left[0], s.right[0]);
      if (v != RULE) c.fail(v);
      uniformruns<Rules>(reals, static_cast<int>(s.right[0].integer), s, flops,
                         std::make_integer_sequence<int, 15>{});
      k = reals ? HASREAL : HASCOMPLEX;
    } else {
      for (uint64_t i = 0; i < s.count; ++i) {
        const dataelement& v = valueat(s, i);
        const dataelement& selector = selectorat(s, i);
        int verdict = pairverdict(v, selector);
        if (verdict > NESTEDSTEP) c.fail(verdict);
        if (s.to.fresh()) freshcell(s.output[i]);
        if (verdict == NESTEDSTEP) k |= nestedposition<Rules>(s, c, v, selector, s.output[i]);
        else k |= applyrule<Rules>(static_cast<int>(selector.integer), v, s.output[i], flops);
      }
    }
  } catch (...) {
    kinds |= k;
    countflops(flops);
    throw;
  }
  kinds |= k;
  countflops(flops);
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
    startinstructionflops(true);
  } else {
    countflops(1);
  }
  serialcall c{{top, instruction, quads, 0.0}};
  uint32_t merged = openpair(top, c, ISADDRESS | HASASCII | HASUNICODE, nested);
  if (!merged) return;
  point* R = *top;
  point* L = R - 1;
  bool scalarcase = merged & SCALARLIKE;

  circularshare s{};
  s.left = L->data_pointer;
  s.right = R->data_pointer;
  s.scratch = R + 1;
  bool post = postable(L, R, nested);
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
  o.block = owner ? owner->data_pointer : resultdata(s.count, merged);
  s.output = o.block;
  // The result clears NAMED: a scalar's own cell gives up the name its point held.
  if (owner && owner->rank == 0) {
    dataelement& e = o.block[0];
    if (e.kind != QUATERNION && e.kind != OCTONION && (e.attributes & NAMED)) {
      release(e.name);
      e.attributes &= ~NAMED;
    }
  }
  giveupoperands(o);

  // The job's input is the array's elements and its other the scalar's; with equal shapes the
  // values, then the selectors. With one selector the result is the values' point, with its own
  // ISPROBABLE only.
  bool lsrvs = s.kernel == LsRvs;
  runcall(o, c, post, lsrvs ? s.left : s.right, lsrvs ? s.right : s.left, s.count,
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
  from_coprocessor[slot].kinds = kinds;
  scratchend = nullptr;
}

}  // namespace circularframe

// Registers CIRCULAR's function and its worker kernel under the opcode.
template <class Rules>
void installcircularrules(uint16_t opcode) {
  registerdyadic(opcode, circularframe::circular<Rules>);
  registerkernel(opcode, circularframe::circularkernel<Rules>);
}
