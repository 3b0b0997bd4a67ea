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
// The settings a Rules type may override (dyadicrules holds their defaults):
//   forbidden        flag bits refused in either operand with 17 (ISADDRESS at least)
//   exchanged        the rules depend on the order: a nested step under scalar extension pushes
//                    the operands in operand order (otherwise the scalar's first)
//   characters       character elements take part (pairs with Char); unicode elements are
//                    refused (see `verdict`)
//   refusequaternion, refuseoctonion   such an element is refused (see `verdict`)
//   narrowrefusal    with equal shapes and one kind each, a refused element is 162, except a
//                    quaternion or octonion left operand beside integers (994)
//   nestrefusescharacters  between equal shapes, a subarray element of a uniform left operand
//                    (whose flags deny it) beside a character of a mixed right one is 162
//   filesfirst       on the mixed paths a pair holding a file element is 162, also beside a
//                    refused quaternion or octonion examined first
//   usesct           the rules read o.ct (#CT; on a worker, as posted)
//   valuefailures    a rule may call o.fail(code) on a value: the result never overwrites an
//                    operand, so that the operands survive the error
//   failingkinds     the operand flags under which it may (any by default): without them the
//                    result may overwrite an operand all the same
// A rule gets both operands as copies made before anything is written, and writes its result
// through o: o.integer, o.real, o.complex, o.quaternion, o.octonion, o.character or o.copy
// (each sets kind, form, attributes and the kind bit), o.flops(n) for its count. o.extended
// tells which operand, if any, is the extended scalar; formsource(l, r, o) the element whose
// form and attributes a result keeps when its rule gives none of its own.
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
// share, for a new block and for a rewrite, so its rule is compiled six times. `bash bench/run.sh build` prints the slowest sources to compile.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>

#include <concepts>
#include <type_traits>

#include "core/flops.h"
#include "core/instructions.h"
#include "machine/primitives.h"
#include "scalar/context.h"
#include "scalar/tags.h"

// An integer or real operand as a double.
inline double realof(const dataelement& e) {
  return e.kind == INTEGER ? static_cast<double>(e.integer) : e.real;
}

struct dyadicrules {
  static constexpr uint32_t forbidden = ISADDRESS;
  static constexpr bool exchanged = false;
  static constexpr bool characters = false;
  static constexpr bool refusequaternion = false;
  static constexpr bool refuseoctonion = false;
  static constexpr bool narrowrefusal = false;
  static constexpr bool nestrefusescharacters = false;
  static constexpr bool filesfirst = false;
  static constexpr bool usesct = false;
  static constexpr bool valuefailures = false;
  static constexpr uint32_t failingkinds = ~0u;
};


// What a loop's writer collected, handed back as the loop returns: the kind bits of the results
// written and the rules' floating-point operations. A failed loop hands back nothing: the call
// it fails is abandoned, its kinds unread and its count not added.
struct totals {
  uint64_t kinds = 0;
  uint64_t counted = 0;  // whole ones: a loop of integer additions does not wait on each add
};

// Where a share's results go: the cold state of the whole share, kept in memory, which its
// loops' writers reach through a pointer: the destination, how an error goes back, what a
// replaced element held, the extended scalar's derived values.
class dyadicplace {
 public:
  const bool holding;  // a replaced element may hold something: its copy is kept as it is
                       // written over, and given up once the cell is written

  // `replacedmayhold` tells whether an element the result replaces may hold anything (a
  // uniform share knows it from its first pair; a new block's cells hold nothing).
  dyadicplace(const scalarcontext& c, destination to, bool replacedmayhold)
      : holding(!to.fresh() && replacedmayhold), context(&c), to(to) {}

  // The result goes into a new block, whose cells hold nothing yet.
  bool fresh() const { return to.fresh(); }
  [[noreturn]] void fail(int code) const { context->fail(code); }
  void giveup(const dataelement& replaced) const {
    giveupelement(replaced, to.holders, to.namedholds);
  }

 private:
  friend class dyadicresult;
  const scalarcontext* context;
  const destination to;
  dataelement old{};           // what the cell held before the step (holding)
  double scalarvalue[2] = {};  // what fromscalar made, once scalarmade
  bool scalarmade = false;
};

// Where one result element goes: what a rule writes through. A loop makes its own, a local whose
// address no call takes, so that the cursor, the kinds and the count stay in registers, which
// the element stores cannot alias; the loop returns them (`collected`) as it ends. So a helper a
// rule hands o to is compiled into the loop, not called.
class dyadicresult : public elementwrites<dyadicresult> {
 public:
  // A new block's cells are written whole, once: a result keeps nothing of the cell it
  // replaces.
  bool wholecells() const { return fresh; }
  const double ct;       // #CT, for the rules that compare
  const side extended;   // which operand is the extended scalar

  // `givesup`: the writer gives up what each replaced element held as it writes the cell (a
  // loop whose kinds hold blocks, where the place is holding; a loop over kinds that hold none
  // gives up the one name a scalar's cell may hold itself, once). `fresh` is the place's
  // (p.fresh()), given by the loop, which may compile it in.
  dyadicresult(dyadicplace& p, side extended, bool givesup, bool fresh)
      : ct(p.context->ct), extended(extended), place(&p), fresh(fresh), givesup(givesup) {
    assert(fresh == p.fresh());
  }

  void flops(double n) { made.counted += static_cast<uint64_t>(n); }
  // The kinds and the count the loop's rules gave, for the loop to return.
  totals collected() const { return made; }
  // Up to two doubles a rule derives from the extended scalar alone (its logarithm, say): made
  // by `make` at the share's first pair and kept for the others, whose scalar is the same.
  template <class F>
  const double* fromscalar(F&& make) {
    if (!place->scalarmade) {
      make(place->scalarvalue);
      place->scalarmade = true;
    }
    return place->scalarvalue;
  }
  [[noreturn]] void fail(int code) const { place->fail(code); }

  // The element writes are elementwrites'; a result drops NAMED.
  // An octonion result goes into the replaced element's own block when nothing else holds it
  // (the cell keeps that block and its name: nothing is given up), else into a new block.
  void octonion(const double o[8], uint16_t form = NUMBER, uint16_t attributes = 0) {
    const dataelement& old = place->old;
    if (givesup && old.kind == OCTONION && place->to.holders == 1 &&
        blockcount(old.octonion) == 1) {
      std::memcpy(old.octonion, o, 8 * sizeof(double));
      header(OCTONION, form, attributes);
      made.kinds |= HASOCTONION;
      return;
    }
    double* block = newblockof<double>(8);
    std::memcpy(block, o, 8 * sizeof(double));
    if (fresh) {
      cell(OCTONION, form, attributes, 0, reinterpret_cast<uintptr_t>(block));
    } else {
      header(OCTONION, form, attributes);
      at->name = nullptr;
      at->octonion = block;
    }
    written(HASOCTONION);
  }
  // An operand element as it is, without NAMED.
  void copy(const dataelement& e) {
    if (e.kind == OCTONION) return octonion(e.octonion, e.form, e.attributes);
    *at = e;
    at->attributes &= ~NAMED;
    written(kindflag(e.kind));
  }

  // The walk's side.
  void begin(dataelement* next) {
    at = next;
    if (givesup) place->old = *next;
  }
  // A nested result: its box, with the form and attributes of the element it keeps them from.
  void nested(point* box, const dataelement& keep) {
    if (fresh) {
      cell(SUBARRAY, keep.form, keep.attributes, 0, reinterpret_cast<uintptr_t>(box));
    } else {
      header(SUBARRAY, keep.form, keep.attributes);
      at->subarray = box;
    }
    written(STRUCTURED);
  }

 private:
  friend class elementwrites<dyadicresult>;
  dataelement& header(int32_t kind, uint16_t form, uint16_t attributes) {
    return writeheader(*at, kind, form, attributes & ~NAMED);
  }
  void cell(int32_t kind, uint16_t form, uint16_t attributes, uint64_t name, uint64_t first,
            uint64_t second = 0, uint64_t last = 0) {
    writecell(*at, kind, form, attributes & ~NAMED, name, first, second, last);
  }
  // The cell is written: what it held before (its copy in the place) is given up after, so that
  // the result's value need not be kept across the call.
  void written(uint64_t kind) {
    made.kinds |= kind;
    if (givesup) place->giveup(place->old);
  }

  dyadicplace* const place;
  const bool fresh;          // the cells are a new block's
  const bool givesup;        // gives up each replaced element (see the constructor)
  totals made;
  dataelement* at = nullptr;
};

// The element whose form and attributes a result keeps when its rule gives none of its own: the
// left one in the same shape, the array's under scalar extension, whichever block the result
// goes to, so that a variable and a temporary give the same result.
inline const dataelement& formsource(const dataelement& l, const dataelement& r,
                                     const dyadicresult& o) {
  return o.extended == side::left ? r : l;
}

// One share of a dyadic call, as the frame or the job describes it.
struct dyadicshare {
  dataelement* other;   // scalar extension: the scalar's element; same shape: the left elements
  dataelement* input;   // the array's elements, or the right operand's
  dataelement* output;  // the result elements
  uint64_t count;       // at least 1
  uint32_t flags;       // both operands' flags merged
  uint32_t leftflags, rightflags;
  side extended;        // the operand that is the extended scalar; none: equal shapes
  destination to;
  point* scratch;       // the two points a nested step pushes its operands to
};

template <class Rules>
void dyadic(point** top, point* instruction, point* quads, calledby from);

namespace dyadicframe {

constexpr uint32_t SCALARLIKE = ISSCALAR | ISONEELEMENT;
constexpr uint32_t MIXED = COMPLEXED | STRUCTURED;

// A share's elements as the walks read them: the left and the right element of pair i stand at
// left[i * leftstep] and right[i * rightstep], the extended scalar's step being 0, so that one
// loop serves every shape.
struct elementpairs {
  const dataelement* left;
  const dataelement* right;
  uint64_t leftstep, rightstep;
  explicit elementpairs(const dyadicshare& s)
      : left(s.extended == side::right ? s.input : s.other),
        right(s.extended == side::right ? s.other : s.input),
        leftstep(s.extended != side::left),
        rightstep(s.extended != side::right) {}
  const dataelement& l(uint64_t i) const { return left[i * leftstep]; }
  const dataelement& r(uint64_t i) const { return right[i * rightstep]; }
};

template <class Rules, class L, class R>
constexpr bool haspair = requires(const dataelement& e, dyadicresult& o) {
  Rules::pair(L{}, R{}, e, e, o);
};

template <class Rules>
inline bool refused(int32_t k) {
  return (Rules::refusequaternion && k == QUATERNION) || (Rules::refuseoctonion && k == OCTONION);
}

// How a path looks at the two kinds of a pair: which one first, and whether the first pair's
// kinds stand for the whole share (a uniform path).
struct examination {
  bool leftfirst;
  bool uniform;
  bool scalarcase;
  bool once = false;  // between equal shapes on a mixed path: the kind examined first is a
                      // uniform operand's
};

// What a pair of element kinds gets: 0 a rule, 1 a nested step, else the error code. Which code
// a refused pair gets follows the order in which the path examines the two kinds:
// - a refused kind (a unicode element where characters take part, a refused quaternion or
//   octonion) examined first is 994 whatever it meets; a refused number examined second is 994
//   beside a number and 162 beside anything else, a unicode element examined second 994 beside a
//   character (162 on the uniform scalar path, whose character case knows only characters) and
//   162 beside anything else; a unicode scalar on the mixed scalar path is 994 in every
//   function, characters or not;
// - a subarray beside a kind that can be pushed is a nested step; on a uniform path, where no
//   element should be one, it is 991 under scalar extension when the array's kind (examined
//   first) is a subarray or a number, else 162;
// - with filesfirst, a file element on a mixed path is 162 beside anything;
// - with nestrefusescharacters, a uniform left operand's subarray beside a character is 162;
// - with narrowrefusal, the uniform same-shape path examines the right kind first and has no
//   case for a refused number there (162); of a refused left number it knows one beside an
//   integer (994).
constexpr int RULE = 0, NESTEDSTEP = 1;
template <class Rules>
int verdict(int32_t lk, int32_t rk, examination x) {
  int32_t first = x.leftfirst ? lk : rk, second = x.leftfirst ? rk : lk;
  bool unicode = Rules::characters;
  bool narrow = Rules::narrowrefusal && x.uniform && !x.scalarcase;
  if (first == UNICODE && (unicode || (x.scalarcase && !x.uniform))) return 994;
  if (Rules::filesfirst && !x.uniform && (lk == FILEKIND || rk == FILEKIND)) return 162;
  if (refused<Rules>(first)) return narrow ? 162 : 994;
  if (lk == SUBARRAY || rk == SUBARRAY) {
    if (x.uniform)
      return x.scalarcase && (first == SUBARRAY || numberkind(first)) ? 991 : 162;
    auto pushable = [&](int32_t k) {
      return numberkind(k) || k == SUBARRAY || (unicode && (k == ASCII || k == UNICODE));
    };
    if (Rules::nestrefusescharacters && x.once && x.leftfirst && lk == SUBARRAY &&
        (rk == ASCII || rk == UNICODE))
      return 162;
    return pushable(lk) && pushable(rk) ? NESTEDSTEP : 162;
  }
  if (refused<Rules>(second))
    return numberkind(first) && (!narrow || first == INTEGER) ? 994 : 162;
  if (unicode && second == UNICODE)
    return first == ASCII && !(x.uniform && x.scalarcase) ? 994 : 162;
  bool found = false;
  withkind(lk, [&](auto l) {
    withkind(rk, [&](auto r) { found = haspair<Rules, decltype(l), decltype(r)>; });
  });
  return found ? RULE : 162;
}

// The examination order of each path: the scalar's kind first on the mixed scalar path, the
// array's on the uniform one; between operands of one shape the kind of a uniform operand
// first, the left one's when both are mixed or both uniform but the right one's then.
inline examination examinationof(const dyadicshare& s, bool uniform) {
  if (s.extended != side::none) return {uniform == (s.extended == side::right), uniform, true};
  if (uniform) return {false, true, false};
  bool leftmixed = s.leftflags & MIXED, rightmixed = s.rightflags & MIXED;
  bool leftonly = leftmixed && !rightmixed;
  return {!leftonly, false, false, leftmixed != rightmixed};
}

// The verdict of element i's pair as the share's walk examines it.
template <class Rules>
int stepverdict(const dyadicshare& s, uint64_t i) {
  const elementpairs p(s);
  return verdict<Rules>(p.l(i).kind, p.r(i).kind, examinationof(s, !(s.flags & MIXED)));
}

// One pair through its rule (the verdict has found one).
template <class Rules, class L, class R>
inline void apply(const dataelement& l, const dataelement& r, dyadicresult& o) {
  if constexpr (haspair<Rules, L, R>) Rules::pair(L{}, R{}, l, r, o);
  else o.fail(162);
}

// An element as an operand point of a nested call, at p. A subarray gives its value with holds
// of its own; a simple element a scalar in a new block, which holds what the element holds and
// drops NAMED (the nested call releases what its operands hold).
inline void pushoperand(point* p, const dataelement& e) {
  if (e.kind == SUBARRAY) {
    *p = *e.subarray;
    holdvalue(p);
    return;
  }
  point q = summation;
  q.flags = ISSCALAR | kindflag(e.kind);
  q.data_pointer = newdata(1);
  q.data_pointer[0] = e;
  q.data_pointer[0].attributes &= ~NAMED;
  if (e.kind == OCTONION) {
    takeblock(e.octonion);
    takeblock(e.name);
  }
  *p = q;
}

// A nested call of f on the two elements as operands, pushed at p and p + 1, serially: a box
// holding its result.
inline point* nestedbox(point* p, const scalarcontext& c, dyadicfunction f,
                        const dataelement& first, const dataelement& second) {
  if (p + 1 > scratchlimit()) c.fail(806);
  pushoperand(p, first);
  try {
    pushoperand(p + 1, second);
  } catch (...) {
    dropvalue(p);
    throw;
  }
  point* t = p + 1;
  try {
    f(&t, c.instruction, c.quads, calledby::nested);
  } catch (...) {
    dropvalue(p);
    dropvalue(p + 1);
    throw;
  }
  try {
    return newbox(*p);
  } catch (...) {
    dropvalue(p);
    throw;
  }
}

// The nested step: the function of the two values, serially, boxed into the result element,
// which keeps the form and attributes of `keep`.
template <class Rules>
void nestedstep(const dyadicshare& s, const scalarcontext& c, const dataelement& first,
                const dataelement& second, const dataelement& keep, dyadicresult& o) {
  o.nested(nestedbox(s.scratch, c, dyadic<Rules>, first, second), keep);
}

// The mixed path: both kinds tested at every element.
template <class Rules>
totals mixedwalk(const dyadicshare& s, const scalarcontext& c, dyadicplace& place) {
  const elementpairs p(s);
  dyadicresult o(place, s.extended, place.holding, place.fresh());
  for (uint64_t i = 0; i < s.count; ++i) {
    dataelement l = p.l(i), r = p.r(i);
    o.begin(&s.output[i]);
    int v = stepverdict<Rules>(s, i);
    if (v == NESTEDSTEP) {
      // A symmetric function's nested call has the scalar's operand on its left.
      const dataelement& keep = formsource(l, r, o);
      if (o.extended == side::right && !Rules::exchanged)
        nestedstep<Rules>(s, c, r, l, keep, o);
      else nestedstep<Rules>(s, c, l, r, keep, o);
      continue;
    }
    if (v != RULE) o.fail(v);
    withkind(l.kind, [&](auto lt) {
      withkind(r.kind, [&](auto rt) { apply<Rules, decltype(lt), decltype(rt)>(l, r, o); });
    });
  }
  return o.collected();
}

// One pair through the rule of kinds L and R into `cell`, from copies of its elements made before
// the cell is written (it may be an operand's own). The loop's flatten compiles it in; inlined
// earlier on its own (always_inline), it would leave the rule's helpers that take o as calls.
template <class Rules, class L, class R>
inline void writepair(dyadicresult& o, dataelement* cell, const dataelement l,
                      const dataelement r) {
  o.begin(cell);
  Rules::pair(L{}, R{}, l, r, o);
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

// The uniform path: the kinds of the first pair stand for every pair of the share, whose loop
// is that pair's.
template <class Rules>
totals uniformwalk(const dyadicshare& s, dyadicplace& place) {
  const elementpairs p(s);
  int32_t lk = p.l(0).kind, rk = p.r(0).kind;
  int v = stepverdict<Rules>(s, 0);
  if (v != RULE) place.fail(v);
  totals made;
  withkind(lk, [&](auto lt) {
    withkind(rk, [&](auto rt) {
      using L = decltype(lt);
      using R = decltype(rt);
      if constexpr (haspair<Rules, L, R>) made = pairloop<Rules, L, R>(s, place);
    });
  });
  return made;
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
  countflops(made.counted);
}

// Every pair the share will meet has a rule or a nested step; else the error of the first one
// that has none, before anything is written or posted.
template <class Rules, class Ctx>
void checkpairs(const dyadicshare& s, const Ctx& c) {
  uint64_t n = s.flags & MIXED ? s.count : 1;
  for (uint64_t i = 0; i < n; ++i) {
    int v = stepverdict<Rules>(s, i);
    if (v > NESTEDSTEP) c.fail(v);
  }
}

inline bool heldonce(const point* p) { return p->data_pointer && blockcount(p->data_pointer) == 1; }

// A point standing for what an operand gives up at the end of the call: released with
// dropvalue (its shape and data as given, what its elements hold with its data).
inline point giveup(const point& p, bool shape, bool data) {
  point g = p;
  if (!shape) g.shape_pointer = nullptr;
  if (!data) {
    g.data_pointer = nullptr;
    if (!g.shape_pointer) return point{};
  }
  if (!g.flags) g.flags = ISVECTOR;  // a record with flags 0 stands for none
  return g;
}

// The frame's end: the call's count becomes the instruction's (an outermost call only).
inline void reportflops(bool nested) {
  if (!nested) endinstructionflops();
}

// A frame call's two operands, what becomes of them and how the call runs; the dyadic and
// CIRCULAR frames share how the operands are given up, how a job is posted and joined and how
// the result is made.
struct operands {
  point** top;
  point* L;
  point* R;
  uint32_t merged = 0;           // both operands' flags merged
  bool nested = false;           // a nested call: its count is the outermost call's
  point* base = nullptr;         // the point the result is made from
  bool promote = false;          // the result takes R's geometry (a scalar against one element)
  side extended = side::none;    // the operand that is the extended scalar; none: equal shapes
  dataelement* block = nullptr;  // the result's elements
  destination to{};              // where they go (resultdestination)
  point given[2] = {};           // what the operands give up: released at the end, or by the join
};

// Which operands' blocks a call's result may rewrite: neither (a nested call, rules that fail on
// values, nested operands), the left one alone (its right operand is a constant in its
// programme), or either.
enum class rewrites : int8_t { neither, left, either };

// What a call's result may rewrite: neither operand in a nested call, with nested operands (a
// nested step may fail half-way) or where the rules may fail on values, else either.
inline rewrites rewritable(bool nested, uint32_t merged, bool valuefailure) {
  return nested || (merged & STRUCTURED) || valuefailure ? rewrites::neither : rewrites::either;
}

// Where a call's result goes, chosen once for every frame: the block of an operand held once, or
// of the one block both operands hold, when `may` allows it; else a new block. Under scalar
// extension the array's block, or the right scalar's against a one-element array; between equal
// shapes held once each, `preferred`, by default the right one where it holds octonions or boxes
// and else the left one. None after all where the walk would make octonion blocks as it rewrites,
// for storage could run out half-way through.
inline destination resultdestination(const point* L, const point* R, side extended, rewrites may,
                                     side preferred = side::none) {
  if (may == rewrites::neither) return {};
  const bool lonce = heldonce(L), ronce = may == rewrites::either && heldonce(R);
  side owner = side::none;
  int8_t holders = 1;
  if (extended == side::right) {
    owner = ronce && (L->flags & SCALARLIKE) ? side::right : lonce ? side::left : side::none;
  } else if (extended == side::left) {
    owner = ronce ? side::right : side::none;
  } else if (lonce && ronce) {
    owner = preferred != side::none                  ? preferred
            : R->flags & (HASOCTONION | STRUCTURED) ? side::right
                                                     : side::left;
  } else if (lonce || ronce) {
    owner = lonce ? side::left : side::right;
  } else if (may == rewrites::either && L->data_pointer == R->data_pointer &&
             blockcount(L->data_pointer) == 2) {
    owner = side::left;
    holders = 2;
  }
  if (owner == side::none) return {};
  const point* at = owner == side::left ? L : R;
  if (!makesnoblocks(at, (owner == side::left ? R : L)->flags, holders)) return {};
  return {owner, holders, at->rank == 0};
}

// The operand point whose block the result rewrites; null for a new block.
inline point* ownerof(const operands& o) {
  return o.to.owner == side::left ? o.L : o.to.owner == side::right ? o.R : nullptr;
}

// What each operand gives up: its shape unless the result takes it, its data unless the
// result is built in it (one block held by both: one of the two holds goes).
inline void giveupoperands(operands& o) {
  point* shapeowner = o.promote ? o.R : o.base;
  for (int k = 0; k < 2; ++k) {
    point* p = k ? o.R : o.L;
    bool shared = o.to.holders == 2 && p == o.R;
    o.given[k] = giveup(*p, p != shapeowner, p->data_pointer != o.block || shared);
    if (shared) o.given[k].flags &= ~(STRUCTURED | HASOCTONION | HASFILE);
  }
}

// The job record of a posted call of `count` elements, `other` and `input` as each frame hands
// them to its kernels. A job that runs on (`pending`) leaves its result in L's slot and the join
// gives up what the operands give up; one joined at once leaves both to the frame. The kernels
// read the call's destination as the frame made it. A job has more elements than one, so it
// never rewrites a scalar's block, whose element's name its point holds: no worker lets go of a
// name's hold.
inline jobrecord& dyadicjob(const operands& o, const serialcall& c, dataelement* other,
                            dataelement* input, uint64_t count, bool pending) {
  assert(!o.to.namedholds);
  jobrecord& job = to_coprocessors;
  job.argument = o.L;
  job.to = o.to;
  job.extended = o.extended;
  job.flags = o.merged;
  job.leftflags = o.L->flags;
  job.rightflags = o.R->flags;
  job.count = count;
  job.other = other;
  job.input = input;
  job.output = o.block;
  job.quads = c.quads;
  job.ct = c.ct;
  job.room = scratchlimit() - o.R;
  job.kept[0] = pending ? o.given[0] : point{};
  job.kept[1] = pending ? o.given[1] : point{};
  return job;
}

// A worker's scratch points for a share with nested steps (none without: no step pushes);
// false, with the slice failed, when they cannot be had.
inline bool sharescratch(uint32_t flags, int64_t room, int64_t first, point*& scratch) {
  scratch = nullptr;
  if (!(flags & STRUCTURED)) return true;
  scratch = workerscratch(room);
  if (!scratch) slice_failed(27, first);  // storage running out
  return scratch != nullptr;
}

// The result point in L's slot, made from the base with the kinds the walk produced and the
// given ISPROBABLE; then the operands are given up (unless a pending job's join gives them up)
// and the call's count reported.
inline void finishcall(operands& o, uint64_t kinds, uint32_t probable, bool pending) {
  const uint32_t merged = o.merged;
  point result = *o.base;
  if (o.promote) {
    result.shape_pointer = o.R->shape_pointer;
    result.rank = o.R->rank;
    result.flags = (result.flags & ~SHAPEBITS) | (o.R->flags & SHAPEBITS);
    result.depth = 1;
  }
  result.data_pointer = o.block;
  if (result.elements >= 2 && std::popcount(kinds & KINDBITS) >= 2) kinds |= COMPLEXED;
  // A nested operand element gives a nested result, whichever slice computes it.
  uint32_t structured = static_cast<uint32_t>(kinds | merged) & STRUCTURED;
  result.flags = (result.flags & ~(RESULTKINDS | STRUCTURED | ISSTRUCTURE | ISPROBABLE)) |
                 static_cast<uint32_t>(kinds) | structured | (probable & ISPROBABLE);
  if (structured) {
    result.flags |= ISSTRUCTURE;
    result.depth = std::max(o.L->depth, o.R->depth);
  }
  if (!pending)
    for (point& g : o.given)
      if (g.flags) dropvalue(&g);
  *o.L = result;
  --*o.top;
  countoperations(static_cast<double>(result.elements));
  reportflops(o.nested);
}

// Runs the call over its `count` elements and ends it (finishcall): serially, or posted
// (`post`) with slice 0 walked here. `walkfirst(context, n, kinds)` walks the share's first n
// elements in the context given and adds their kinds. A job that may fail (postedmayfail) is joined
// at once and adds what its workers made; on any failure a new result block is abandoned, so
// that the operands stand as they were before the call.
template <class Walk>
void runcall(operands& o, const serialcall& c, bool post, dataelement* other, dataelement* input,
             uint64_t count, uint32_t probable, Walk&& walkfirst) {
  uint64_t kinds = 0;
  const bool pending = post && !postedmayfail(o.merged);
  try {
    if (post) {
      jobrecord& job = dyadicjob(o, c, other, input, count, pending);
      point made{};  // a joined job's workers merge the kinds of their slices into it
      if (!pending) job.argument = &made;
      slicecall sc{{c.top, c.instruction, c.quads, c.ct}};
      runjob(c.instruction, !pending, [&] { walkfirst(sc, static_cast<uint64_t>(jobslice(0).last + 1), kinds); });
      kinds |= made.flags;
    } else {
      walkfirst(c, count, kinds);
    }
  } catch (...) {
    if (o.to.fresh()) abandonresult(o.block, count, o.merged);
    throw;
  }
  finishcall(o, kinds, probable, pending);
}

// An operand without elements (a nested item, a reduction step) is the result, unread; the
// other operand is released. False when both have elements.
inline bool emptyoperand(point** top, bool nested) {
  point* R = *top;
  point* L = R - 1;
  if (L->elements != 0 && R->elements != 0) return false;
  bool right = R->elements == 0;
  point result = right ? *R : *L;
  point other = right ? *L : *R;
  if (other.flags) dropvalue(&other);
  *L = result;
  --*top;
  reportflops(nested);
  return true;
}

inline void extentscheck(const point* l, const point* r, const serialcall& c) {
  for (int32_t i = l->rank - 1; i >= 0; --i)
    if (l->shape_pointer[i].integer != r->shape_pointer[i].integer) c.fail(17);
}

// The opening the dyadic and CIRCULAR frames share: the two operands' merged flags (SAMERANK
// among them) once they are arrays of one rank or one is scalar-like, with equal extents and
// no `forbidden` flag (else 17); 0 when an operand without elements was the result.
inline uint32_t openpair(point** top, const serialcall& c, uint32_t forbidden, bool nested) {
  point* R = *top;
  point* L = R - 1;
  if (L->rank < 0 || R->rank < 0) c.fail(17);
  uint32_t merged = L->flags | R->flags | (L->rank == R->rank ? SAMERANK : 0u);
  if (!(merged & (SAMERANK | SCALARLIKE)) || (merged & forbidden)) c.fail(17);
  if (!(merged & SCALARLIKE)) extentscheck(L, R, c);
  return emptyoperand(top, nested) ? 0 : merged;
}

// Whether a call is worth posting: an outermost call on the main thread with operands that
// large.
inline bool postable(const point* L, const point* R, bool nested) {
  return !nested && !thisthread.onworker &&
         worth_posting(std::max<uint64_t>(L->elements, R->elements), std::max(L->depth, R->depth));
}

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

// Whether the rules may fail on values of operands with these merged flags.
template <class Rules>
constexpr bool failsonvalues(uint32_t merged) {
  return Rules::valuefailures && (merged & Rules::failingkinds);
}

// Two plain scalars (plainpair, `merged` their flags) of kinds L and R, which have a rule: the
// rule at once, without a share, a walk or a posting, written over L the way the general path
// writes it, with the same flags, counts and errors, into the block `to` names. L gives up the
// block the result does not take; what becomes of R is the caller's, as is the choice of `to`.
template <class Rules, class L, class R>
[[gnu::always_inline]] inline void plainresult(point** top, point* Lp, const point* Rp,
                                               uint32_t merged, destination to,
                                               point* instruction, point* quads, bool nested) {
  serialcall c{{top, instruction, quads, Rules::usesct ? comparisontolerance(quads) : 0.0}};
  dataelement* block = to.owner == side::left    ? Lp->data_pointer
                       : to.owner == side::right ? Rp->data_pointer
                                                 : resultdata(1, merged);
  dyadicplace place(c, to, false);  // a plain scalar's element holds nothing
  dyadicresult o(place, side::right, false, to.fresh());
  const dataelement l = Lp->data_pointer[0], r = Rp->data_pointer[0];
  try {
    o.begin(block);
    Rules::pair(L{}, R{}, l, r, o);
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
                                              point* instruction, point* quads, bool nested) {
  return withplainkinds<characters>(
      L->data_pointer[0].kind, R->data_pointer[0].kind, [&](auto lt, auto rt) {
        using LT = decltype(lt);
        using RT = decltype(rt);
        if constexpr (!haspair<Rules, LT, RT>) {
          return false;
        } else {
          plainresult<Rules, LT, RT>(top, L, R, merged, to, instruction, quads, nested);
          return true;
        }
      });
}

// The general frame: every shape, kind and place of the result.
template <class Rules>
[[gnu::noinline]] void dyadicarrays(point** top, point* instruction, point* quads, calledby from);

}  // namespace dyadicframe

// The rule of a scalar pair is compiled into the call (flatten): the general frame is not.
template <class Rules>
[[gnu::flatten]] void dyadic(point** top, point* instruction, point* quads, calledby from) {
  using namespace dyadicframe;
  const bool nested = from == calledby::nested;
  if (!nested) {
    // The frame's one join, at the start of an outermost call (the opcode table asks none for a
    // dyadic scalar primitive): an operand may be a pending job's result, the result may rewrite
    // a block a pending job still reads, and a call that posts writes the one job record.
    join();
    startinstructionflops(true);
  }
  point* R = *top;
  point* L = R - 1;
  if (uint32_t merged = plainpair<Rules>(L, R)) {
    // Where the general path puts the result: the right scalar stands as the extended one.
    const destination to = resultdestination(
        L, R, side::right, rewritable(nested, merged, failsonvalues<Rules>(merged)));
    if (scalarpair<Rules>(top, L, R, merged, to, instruction, quads, nested)) {
      // R gives up the data block the result does not take over, and its shape.
      dataelement* givenright = to.owner != side::right ? R->data_pointer : nullptr;
      dataelement* givenshape = R->shape_pointer;
      --*top;
      release(givenright);
      release(givenshape);
      return;
    }
  }
  dyadicarrays<Rules>(top, instruction, quads, from);
}

// The push of a plain constant and the dyadic instruction after it, as one step: the constant
// is read in its programme, neither held nor given up, and the result written into the top's
// own block, as the push and the instruction would leave it. False, with nothing done, for any
// pair that could fail, needs a new block or is not two plain scalars: the push and the
// instruction then run as they stand.
template <class Rules>
bool constantpair(point** top, const point* constant, point* instruction, point* quads);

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

// Where the constant pair writes the result: L's block, which is where resultdestination puts
// it for every pair the constant pair takes, so that no call of it is needed: with a constant
// on the right it may rewrite L's block alone (rewrites::left); L is a plain scalar held once
// (heldonce), so under the right scalar's extension the owner is L, with one holder, and a
// plain scalar holds no octonion, so makesnoblocks lets it be; a scalar's point holds the name
// its element has. The Debug build asks resultdestination all the same.
constexpr destination ownblock{side::left, 1, true};

// The constant pair of plain scalars with a character, out of line: a character's rules may
// refuse a value (a call), and the numbers' pairs beside them then save no register for it.
template <class Rules>
[[gnu::noinline]] bool characterpair(point** top, const point* constant, uint32_t merged,
                                     point* instruction, point* quads) {
  return scalarpair<Rules>(top, *top, constant, merged, ownblock, instruction, quads, false);
}
}  // namespace dyadicframe

template <class Rules>
[[gnu::flatten]] bool constantpair(point** top, const point* constant, point* instruction,
                                   point* quads) {
  using namespace dyadicframe;
  // The pair's one join, as the dyadic frame's: the top may be a pending job's result, and the
  // result rewrites its block. Out of line, so that the pair itself calls nothing and has no
  // register to save.
  if (workersposted) [[unlikely]] return joinedpair<Rules>(top, constant, instruction, quads);
  point* L = *top;
  const uint32_t merged = plainpair<Rules>(L, constant);
  if (!merged || failsonvalues<Rules>(merged) || !heldonce(L)) return false;
  assert(resultdestination(L, constant, side::right, rewrites::left) == ownblock);
  startinstructionflops(true);
  if (scalarpair<Rules, false>(top, L, constant, merged, ownblock, instruction, quads, false))
    return true;
  // A character's rules that fail on it never come here (failsonvalues).
  if constexpr (Rules::characters && !failsonvalues<Rules>(HASASCII))
    return characterpair<Rules>(top, constant, merged, instruction, quads);
  return false;
}

template <class Rules>
void dyadicframe::dyadicarrays(point** top, point* instruction, point* quads, calledby from) {
  bool nested = from == calledby::nested;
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
  bool post = !valuefailure && postable(L, R, nested);
  operands o{top, L, R, merged, nested};
  if (scalarcase) {
    bool swapped = R->flags & SCALARLIKE;
    o.extended = swapped ? side::right : side::left;
    point* scalar = swapped ? R : L;
    point* array = swapped ? L : R;
    s.other = scalar->data_pointer;
    s.input = array->data_pointer;
    s.count = array->elements;
    o.base = array;
    o.promote = swapped && (L->flags & ISSCALAR) && (R->flags & ISONEELEMENT);
  } else {
    s.other = L->data_pointer;
    s.input = R->data_pointer;
    s.count = R->elements;
    o.base = R;
  }
  o.to = resultdestination(L, R, o.extended, rewritable(nested, merged, valuefailure));
  s.extended = o.extended;
  s.to = o.to;

  checkpairs<Rules>(s, c);
  o.block = o.to.fresh() ? resultdata(s.count, merged) : ownerof(o)->data_pointer;
  s.output = o.block;
  giveupoperands(o);

  runcall(o, c, post, s.other, s.input, s.count, merged,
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
  from_coprocessor[slot].kinds = kinds;
  thisthread.scratchend = nullptr;
}

// Registers the primitive's function, its pair function and its worker kernel under its opcode.
template <class Rules>
void installdyadic(uint16_t opcode) {
  registerdyadic(opcode, dyadic<Rules>, constantpair<Rules>);
  registerkernel(opcode, dyadickernel<Rules>);
}
