// What a dyadic family's rules are written against: the settings a Rules type may override, the
// writer a rule writes its result through (`dyadicresult`) with the share's cold state behind it
// (`dyadicplace`), and the one call of a rule (`writepair`). How a family adds a primitive is
// told at the top of dyadic.h.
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
//   truthresults     the rules give truth values, which a CHECK after a constant pair takes at
//                    once (constantcheck.h)
//   realsstayreal    every pair of a real and a real or an integer gives a real of one form and
//                    attributes, whatever the values: a packed result may rewrite its operand
//   valuesprobable   a result under the right operand's extension is ISPROBABLE where the left
//                    operand is (CIRCULAR's, whose right operand selects), not where either is
// A rule gets both operands as copies made before anything is written, and writes its result
// through o: o.integer, o.real, o.complex, o.quaternion, o.octonion, o.character or o.copy
// (each sets kind, form, attributes and the kind bit), o.flops(n) for its count. o.extended
// tells which operand, if any, is the extended scalar; formsource(l, r, o) the element whose
// form and attributes a result keeps when its rule gives none of its own.
#pragma once

#include <cassert>
#include <concepts>
#include <cstring>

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
  static constexpr bool truthresults = false;
  static constexpr bool realsstayreal = false;
  static constexpr bool valuesprobable = false;
};

// Whether the rules may fail on values of operands with these merged flags.
template <class Rules>
constexpr bool failsonvalues(uint32_t merged) {
  return Rules::valuefailures && (merged & Rules::failingkinds);
}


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
    giveupelement(replaced, to.namedholds);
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

  // A count is a whole number: a rule's own is a constant or a sum of them.
  template <std::integral N>
  void flops(N n) { made.counted += static_cast<uint64_t>(n); }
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

namespace dyadicframe {

constexpr uint32_t SCALARLIKE = ISSCALAR | ISONEELEMENT;
constexpr uint32_t MIXED = COMPLEXED | STRUCTURED;

template <class Rules, class L, class R>
constexpr bool haspair = requires(const dataelement& e, dyadicresult& o) {
  Rules::pair(L{}, R{}, e, e, o);
};

// One pair through the rule of kinds L and R into `cell`, from copies of its elements made before
// the cell is written (it may be an operand's own): the one call of a rule. The frame makes it
// two ways. A share whose pairs all have the kinds of its first runs it in that kind pair's loop
// (`pairloop`, dyadicwalks.h), which the rule is compiled into, so that it is not called per
// element. Else one pair at a time, its kinds read for it, where a loop would not pay: on a
// mixed share, whose kinds change from pair to pair (`mixedwalk`), and for two plain scalars,
// whose one pair needs no share (`plainresult`, scalarpair.h). A loop's flatten compiles it in;
// inlined earlier on its own (always_inline), it would leave the rule's helpers that take o as
// calls.
template <class Rules, class L, class R>
inline void writepair(dyadicresult& o, dataelement* cell, const dataelement l,
                      const dataelement r) {
  o.begin(cell);
  Rules::pair(L{}, R{}, l, r, o);
}

}  // namespace dyadicframe
