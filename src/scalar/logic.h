// AND, OR, NAND and NOR of truth values: their element rules over the dyadic frame. Each
// primitive's frame is compiled in a source of its own (logic.cpp: AND and installlogic;
// or.cpp, nand.cpp, nor.cpp), each of the four taking seconds; the rules are each source's
// own, in an unnamed namespace, as they would be in one source.
//
// Two integers and two characters give booleans; every other pair of numbers gives degrees,
// combined component by component. The combination goes by role, not by side: the leading
// element is the extended scalar's, or the left one when the shapes are equal, and it settles
// ties and NaN.
#pragma once

#include "scalar/truth.h"

namespace {

struct roles {
  const dataelement& lead;
  const dataelement& other;
};
// The right element leads when it is the extended scalar.
inline bool rightleads(const dyadicresult& o) { return o.extended == side::right; }
inline roles rolesof(const dataelement& l, const dataelement& r, const dyadicresult& o) {
  if (rightleads(o)) return {r, l};
  return {l, r};
}

// What the four share; F gives the boolean of two truths, the combination of the leading
// degree with the other, the count of a pair and the form of a result of degrees.
template <class F>
struct logicrules : dyadicrules {
  static constexpr bool characters = true;

  static void pair(Char, Char, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer(F::boolean(truecharacter(l), truecharacter(r)), BOOLEAN);
  }
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    o.integer(F::boolean(trueinteger(l), trueinteger(r)), BOOLEAN);
  }
  template <class L, class R>
    requires degreepair<L, R>
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double c[8];
    int k = combinedegrees<L, R>(l, r, c, F::combine, rightleads(o));
    o.flops(F::flops(std::same_as<L, Int> || std::same_as<R, Int>, k));
    writedegrees<L, R>(o, c, F::form(std::same_as<L, Quat> && std::same_as<R, Quat>));
  }
};

// Counts of the functions that count one operation per combined component.
struct percomponent {
  static int flops(bool, int k) { return k; }
  static uint16_t form(bool) { return LOGICAL; }
};

// The smaller degree; the leading one on a tie or a NaN.
struct conjunction : andtruths {
  static double combine(double lead, double other) { return other < lead ? other : lead; }
  // 3 beside an integer, else 4 per compared pair.
  static int flops(bool integer, int k) { return integer ? 3 : 4 * k; }
  // Two quaternions keep the form of numbers.
  static uint16_t form(bool quaternions) { return quaternions ? NUMBER : LOGICAL; }
};

// The larger degree; the other one on a tie or a NaN.
struct disjunction : percomponent, ortruths {
  static double combine(double lead, double other) { return lead > other ? lead : other; }
};

struct negatedconjunction : percomponent, nandtruths {
  static double combine(double lead, double other) {
    return 1.0 - conjunction::combine(lead, other);
  }
};

// One less the larger degree, the leading one only when the other is smaller.
struct negateddisjunction : percomponent, nortruths {
  static double combine(double lead, double other) { return 1.0 - (other < lead ? lead : other); }
};

using andrules = logicrules<conjunction>;
using nandrules = logicrules<negatedconjunction>;
using norrules = logicrules<negateddisjunction>;

// OR also joins bit patterns: two integers or two characters whose common form (the AND of
// both forms) is BOOLEAN or BINARY are ORed bit by bit and keep that form. An integer leading
// beside a real, both BOOLEAN, gives a boolean that a NaN makes true.
struct orrules : logicrules<disjunction> {
  using logicrules<disjunction>::pair;
  static constexpr uint16_t PATTERNS = BOOLEAN | BINARY;

  static void pair(Char, Char, const dataelement& l, const dataelement& r, dyadicresult& o) {
    uint16_t common = l.form & r.form;
    if (common & PATTERNS) o.character(l.ascii | r.ascii, common);
    else o.integer(truecharacter(l) || truecharacter(r), BOOLEAN);
  }
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    uint16_t common = l.form & r.form;
    if (common & PATTERNS) o.integer(l.integer | r.integer, common);
    else o.integer(l.integer > 0 || r.integer > 0, BOOLEAN);
  }
  static void pair(Int, Real, const dataelement& l, const dataelement& r, dyadicresult& o) {
    integerreal(Int{}, Real{}, l, r, o);
  }
  static void pair(Real, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    integerreal(Real{}, Int{}, l, r, o);
  }

 private:
  template <class L, class R>
  static void integerreal(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    auto [lead, other] = rolesof(l, r, o);
    if (lead.kind == INTEGER && (lead.form & other.form & BOOLEAN))
      o.integer(lead.integer != 0 || other.real != 0.0, BOOLEAN);
    else
      logicrules<disjunction>::pair(L{}, R{}, l, r, o);
  }
};

}  // namespace

void installor();
void installnand();
void installnor();
