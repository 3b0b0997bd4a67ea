// A dyadic share, and what each of its pairs gets: a rule, a nested step or an error, and which
// error, by the order in which the share's path examines the two kinds.
#pragma once

#include "scalar/dyadicrules.h"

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

namespace dyadicframe {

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

// Whether the rules have a pair for the two kinds.
template <class Rules>
bool hasrulefor(int32_t lk, int32_t rk) {
  bool found = false;
  withkind(lk, [&](auto l) {
    withkind(rk, [&](auto r) { found = haspair<Rules, decltype(l), decltype(r)>; });
  });
  return found;
}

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
  return hasrulefor<Rules>(lk, rk) ? RULE : 162;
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

// Every pair the share will meet has a rule or a nested step; else the error of the first one
// that has none, before anything is written or posted. A pair's verdict is its two kinds' under
// the share's one order of examination, so it is asked once a run of one kind pair, as the
// mixed walk takes them: one integer among reals is two runs, not an element each.
template <class Rules, class Ctx>
void checkpairs(const dyadicshare& s, const Ctx& c) {
  const elementpairs p(s);
  const uint64_t n = s.flags & MIXED ? s.count : 1;
  for (uint64_t i = 0; i < n; ++i) {
    if (i && p.l(i).kind == p.l(i - 1).kind && p.r(i).kind == p.r(i - 1).kind) continue;
    const int v = stepverdict<Rules>(s, i);
    if (v > NESTEDSTEP) c.fail(v);
  }
}

}  // namespace dyadicframe
