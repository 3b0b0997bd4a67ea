// For the tests of AND, OR, NAND, NOR and the strong ones: a small independent model of the
// truth-value primitives (the degree of every component, the combination of two degrees by role,
// the leading element first, the result kind, form and flops of every pair of kinds), operands
// with the edges of the degrees, and the fixtures that run a function against the model,
// serially and with worker threads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/kinds.h"
#include "core/refderef.h"
#include "dyadiccall.h"

namespace truthtest {

using namespace structuretest;

enum Fn { AND, OR, NAND, NOR, STRONGAND, STRONGOR, STRONGNAND, STRONGNOR };
inline const char* name(Fn f) {
  static const char* names[] = {"AND",       "OR",       "NAND",       "NOR",
                                "STRONGAND", "STRONGOR", "STRONGNAND", "STRONGNOR"};
  return names[f];
}
inline bool strong(Fn f) { return f >= STRONGAND; }

inline int components(int32_t kind) {
  switch (kind) {
    case COMPLEX: return 2;
    case QUATERNION: return 4;
    case OCTONION: return 8;
    default: return 1;
  }
}
inline double component(const dataelement& e, int j) {
  switch (e.kind) {
    case INTEGER: return static_cast<double>(e.integer);
    case REAL: return e.real;
    case COMPLEX: return e.complex[j];
    case QUATERNION: return e.quaternion[j];
    default: return e.octonion[j];
  }
}
inline double degree(const dataelement& e, int j) {
  if (e.kind == INTEGER) return e.integer > 0 ? 1.0 : 0.0;
  double x = component(e, j);
  if (1.0 < x) return 1.0;
  if (x < 0.0) return 0.0;
  return x;
}
inline bool truth(const dataelement& e) { return e.kind == ASCII ? e.ascii >= 33 : e.integer > 0; }

// a is the leading element's degree, b the other's.
inline double combine(Fn f, double a, double b) {
  switch (f) {
    case AND: return b < a ? b : a;
    case OR: return a > b ? a : b;
    case NAND: return 1.0 - (b < a ? b : a);
    case NOR: return 1.0 - (b < a ? a : b);
    case STRONGAND: {
      double s = (a + b) + (-1.0);
      return s < 0.0 ? 0.0 : s;
    }
    case STRONGOR: {
      double s = a + b;
      return s < 1.0 ? s : 1.0;
    }
    case STRONGNAND: {
      double t = (a + b) + (-1.0);
      return 1.0 - (t < 0.0 ? 0.0 : t);
    }
    default: {
      double s = a + b;
      return s < 1.0 ? 1.0 - s : 0.0;
    }
  }
}
inline bool booleanof(Fn f, bool a, bool b) {
  switch (f) {
    case AND:
    case STRONGAND: return a && b;
    case OR:
    case STRONGOR: return a || b;
    case NAND:
    case STRONGNAND: return !(a && b);
    default: return !a && !b;
  }
}

// What one pair gives: an error code, or the result element and its flops.
struct Expected {
  int code = 0;
  int32_t kind = 0;
  uint16_t form = 0;
  int64_t integer = 0;
  unsigned char ascii = 0;
  std::vector<double> comps;
  double flops = 0;
};

inline bool isnumber(int32_t kind) { return kind >= INTEGER && kind <= OCTONION; }

inline Expected expect(Fn f, const dataelement& lead, const dataelement& other) {
  Expected x;
  bool chars = lead.kind == ASCII && other.kind == ASCII;
  if (strong(f) ? !(isnumber(lead.kind) && isnumber(other.kind))
                : !(chars || (isnumber(lead.kind) && isnumber(other.kind)))) {
    x.code = 162;
    return x;
  }
  uint16_t common = lead.form & other.form;
  if (chars || (lead.kind == INTEGER && other.kind == INTEGER)) {
    if (f == OR && (common & (BOOLEAN | BINARY))) {
      x.kind = lead.kind, x.form = common;
      x.integer = lead.integer | other.integer, x.ascii = lead.ascii | other.ascii;
      return x;
    }
    x.kind = INTEGER, x.form = BOOLEAN;
    x.integer = booleanof(f, truth(lead), truth(other));
    return x;
  }
  if (f == OR && lead.kind == INTEGER && other.kind == REAL && (common & BOOLEAN)) {
    x.kind = INTEGER, x.form = BOOLEAN;
    x.integer = lead.integer != 0 || other.real != 0.0;
    return x;
  }
  x.kind = std::max({lead.kind, other.kind, static_cast<int32_t>(REAL)});
  x.form = f == AND && lead.kind == QUATERNION && other.kind == QUATERNION ? NUMBER : LOGICAL;
  int k = std::min(components(lead.kind), components(other.kind));
  x.comps.assign(components(x.kind), 0.0);
  for (int j = 0; j < k; ++j) x.comps[j] = combine(f, degree(lead, j), degree(other, j));
  if (f == AND)
    x.flops = lead.kind == INTEGER || other.kind == INTEGER ? 3 : 4 * k;
  else
    x.flops = k;
  return x;
}

inline std::vector<double> componentsof(const dataelement& e) {
  std::vector<double> c;
  for (int j = 0; j < components(e.kind); ++j) c.push_back(component(e, j));
  return c;
}

inline bool samebits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Checks one result element against the model, with attributes 0.
inline void check(const dataelement& got, const Expected& x, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(got.kind, x.kind);
  EXPECT_EQ(got.form, x.form);
  EXPECT_EQ(got.attributes, 0);
  if (got.kind == INTEGER) {
    EXPECT_EQ(got.integer, x.integer);
  } else if (got.kind == ASCII) {
    EXPECT_EQ(got.ascii, x.ascii);
  } else {
    for (int j = 0; j < components(got.kind); ++j)
      EXPECT_TRUE(samebits(component(got, j), x.comps[j]))
          << "component " << j << ": " << component(got, j) << " expected " << x.comps[j];
    if (got.kind == OCTONION) {
      EXPECT_EQ(blockcount(got.octonion), 1);
      EXPECT_EQ(got.name, nullptr);
    }
  }
}

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double INF = std::numeric_limits<double>::infinity();

inline uint16_t opcodeof(Fn f) {
  static const uint16_t codes[] = {op::AND,       op::OR,       op::NAND,       op::NOR,
                                   op::STRONGAND, op::STRONGOR, op::STRONGNAND, op::STRONGNOR};
  return codes[f];
}

// Four operands of each kind, with the edges of the degrees: NaN, -0.0, infinities, values
// outside [0, 1]; attributes that no result keeps.
inline dataelement sample(int32_t kind, int i) {
  dataelement e;
  switch (kind) {
    case ASCII: e = character("a !\xC8"[i]); break;
    case INTEGER: e = integer(std::vector<int64_t>{3, 0, -2, 1}[i]); break;
    case REAL: e = real(std::vector<double>{0.7, NaN, -0.0, 1.5}[i]); break;
    case COMPLEX: {
      double c[][2] = {{0.7, 0.2}, {NaN, 1.5}, {-0.0, 0.4}, {2, -3}};
      e = complexnumber(c[i][0], c[i][1]);
      break;
    }
    case QUATERNION: {
      double q[][4] = {
          {0.1, 0.2, 1.5, -1}, {0.3, NaN, 0.5, 0.5}, {-0.0, 0.9, 0.9, 0.9}, {INF, -INF, 0.25, 0}};
      e = quaternion(q[i][0], q[i][1], q[i][2], q[i][3], POLAR);
      break;
    }
    default: {
      std::vector<std::vector<double>> o = {{0.25, 1.5, -0.5, 0.5, 0.75, 0.5, NaN, 0.875},
                                            {0.5, 0.125, 0.75, 0.5, 2.0, -1.0, 0.25, NaN},
                                            {-0.0, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3},
                                            {1, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}};
      e = octonion(o[i]);
    }
  }
  e.attributes |= HIDDEN | DEGREES;
  return e;
}
inline point samples(int32_t kind, int rotate = 0) {
  std::vector<dataelement> es;
  for (int i = 0; i < 4; ++i) es.push_back(sample(kind, (i + rotate) % 4));
  return array(es);
}
// One element of each number kind.
inline point mixednumbers(int rotate = 0) {
  std::vector<dataelement> es;
  for (int k = 0; k < 5; ++k) es.push_back(sample(INTEGER + (k + rotate) % 5, k % 4));
  return array(es);
}

// A unicode element, which no value the interpreter makes holds.
inline dataelement unicode() {
  dataelement e{};
  e.kind = UNICODE;
  e.unicode = 0x263A;
  return e;
}

// The value with a flag taken away, as no value the interpreter makes would be.
inline point withoutflag(point p, uint32_t flag) {
  p.flags &= ~flag;
  return p;
}

// Releases a value off the top, what its nested elements hold included, whatever its flags say.
inline void releasevalue(point* p) {
  for (uint32_t i = 0; p->data_pointer && i < p->elements; ++i)
    if (p->data_pointer[i].kind == SUBARRAY) p->flags |= STRUCTURED;
  dropvalue(p);
  *p = point{};
}

inline const std::vector<int32_t> KINDS = {ASCII, INTEGER, REAL, COMPLEX, QUATERNION, OCTONION};
inline const std::vector<int32_t> NUMBERS = {INTEGER, REAL, COMPLEX, QUATERNION, OCTONION};

struct Truth : Dyadic {
  // Runs f on l and r against the model, computed before the call (a result may overwrite an
  // operand). With `fresh` both operands are also held elsewhere: the result must go to a new
  // block and the operands stay as they were. A refused pair must leave both operands intact.
  void expectmodel(Fn f, point l, point r, bool fresh, const std::string& where) {
    SCOPED_TRACE(where);
    bool rightleads = r.flags & (ISSCALAR | ISONEELEMENT);
    uint32_t n = std::max(l.elements, r.elements);
    std::vector<Expected> want;
    int code = 0;
    double flops = 1;
    uint32_t kinds = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const dataelement& le = l.data_pointer[l.elements == 1 ? 0 : i];
      const dataelement& re = r.data_pointer[r.elements == 1 ? 0 : i];
      want.push_back(rightleads ? expect(f, re, le) : expect(f, le, re));
      if (!code) code = want.back().code;
      flops += want.back().flops;
      kinds |= kindflag(want.back().kind);
    }
    if (n >= 2 && std::popcount(kinds & KINDBITS) >= 2) kinds |= COMPLEXED;
    std::string dl = describe(l), dr = describe(r);
    point keep[2] = {l, r};
    if (fresh)
      for (point& k : keep) holdvalue(&k);
    ASSERT_EQ(call(opcodeof(f), l, r), code);
    if (code) {
      EXPECT_EQ(describe(top[-1]), dl);
      EXPECT_EQ(describe(top[0]), dr);
      releasevalue(top--);
      releasevalue(top);
    } else {
      point result = take();
      ASSERT_EQ(result.elements, n);
      for (uint32_t i = 0; i < n; ++i)
        check(result.data_pointer[i], want[i], "position " + std::to_string(i));
      EXPECT_EQ(interp.lastflops, flops);
      EXPECT_EQ(result.flags & (KINDBITS | COMPLEXED | STRUCTURED), kinds);
      if (fresh) {
        EXPECT_NE(result.data_pointer, keep[0].data_pointer);
      }
      if (fresh) {
        EXPECT_NE(result.data_pointer, keep[1].data_pointer);
      }
      dropvalue(&result);
    }
    if (fresh) {
      EXPECT_EQ(describe(keep[0]), dl);
      EXPECT_EQ(describe(keep[1]), dr);
      for (point& k : keep) dropvalue(&k);
    }
  }
  // Every pair of the kinds, with the scalar on either side, both one element and equal
  // shapes, in place and fresh.
  void expectpairs(std::initializer_list<Fn> fns, const std::vector<int32_t>& kinds) {
    for (Fn f : fns)
      for (int32_t lk : kinds)
        for (int32_t rk : kinds)
          for (bool fresh : {false, true}) {
            std::string where = std::string(name(f)) + " " + std::to_string(lk) + "," +
                                std::to_string(rk) + (fresh ? " fresh" : " in place");
            for (int s = 0; s < 4; ++s) {
              expectmodel(f, scalar(sample(lk, s)), samples(rk), fresh, where + " scalar left");
              expectmodel(f, samples(lk), scalar(sample(rk, s)), fresh, where + " scalar right");
              expectmodel(f, scalar(sample(lk, s)), array({sample(rk, 3 - s)}), fresh,
                          where + " one element each");
            }
            expectmodel(f, samples(lk), samples(rk, 1), fresh, where + " same shape");
          }
  }
  // The walks that test each element's kind: a mixed operand of numbers beside a scalar or a
  // uniform operand on either side, and two mixed operands.
  void expectmixedwalks(std::initializer_list<Fn> fns, const std::vector<int32_t>& kinds) {
    for (Fn f : fns)
      for (bool fresh : {false, true}) {
        std::string where = std::string(name(f)) + (fresh ? " fresh" : " in place");
        for (int32_t k : kinds) {
          for (int s = 0; s < 4; ++s) {
            expectmodel(f, scalar(sample(k, s)), mixednumbers(), fresh, where + " scalar left");
            expectmodel(f, mixednumbers(), scalar(sample(k, s)), fresh, where + " scalar right");
          }
          std::vector<dataelement> es, fs;
          for (int i = 0; i < 5; ++i)
            es.push_back(sample(k, i % 4)), fs.push_back(sample(k, (i + 1) % 4));
          expectmodel(f, mixednumbers(), array(es), fresh, where + " left mixed");
          expectmodel(f, array(fs), mixednumbers(), fresh, where + " right mixed");
        }
        expectmodel(f, mixednumbers(), mixednumbers(2), fresh, where + " both mixed");
      }
  }
  // Each refusal with its code; both operands stay as they were.
  struct refusal {
    const char* name;
    std::function<point()> l, r;
    int code;
  };
  void expectrefusals(std::initializer_list<Fn> fns, const std::vector<refusal>& rows) {
    for (Fn f : fns)
      for (const refusal& w : rows) {
        SCOPED_TRACE(std::string(name(f)) + " " + w.name);
        point l = w.l(), r = w.r();
        std::string dl = describe(l), dr = describe(r);
        dataelement* ld = l.data_pointer;
        EXPECT_EQ(call(opcodeof(f), l, r), w.code);
        EXPECT_EQ(describe(top[-1]), dl);
        EXPECT_EQ(describe(top[0]), dr);
        EXPECT_EQ(top[-1].data_pointer, ld);
        releasevalue(top--);
        releasevalue(top);
      }
  }
  // Refused before any rule, by every function: an address, shapes that do not conform, at the
  // top or inside nested values.
  static std::vector<refusal> commonrefusals() {
    return {
        {"address", [] { return integers({1, 2}); },
         [] { return scalar(integer(1), ISADDRESS); }, 17},
        {"extents", [] { return integers({1, 2}); }, [] { return integers({1, 2, 3}); }, 17},
        {"nested values that do not conform",
         [] { return array({sub(integers({1, 2})), integer(1)}); },
         [] { return array({sub(integers({1, 2, 3})), integer(1)}); }, 17},
    };
  }
  // The one result element of f on two values, the right one on the top afterwards.
  dataelement one(Fn f, point l, point r) {
    EXPECT_EQ(call(opcodeof(f), l, r), 0);
    return top->data_pointer[0];
  }
};

inline point vectorof(uint32_t n, const std::function<dataelement(uint32_t)>& make) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) es.push_back(make(i));
  return array(es);
}

// With worker threads: every function on large uniform, mixed and nested operands, the scalar
// on either side and equal shapes, gives the serial result, flags and flop totals.
class ParallelTruth : public ParallelDyadic {
 protected:
  void expectfamilyparity(std::initializer_list<Fn> fns) {
    uint32_t n = 1001 * GetParam() + 1;
    auto uniform = [n] { return vectorof(n, [](uint32_t i) { return real(i % 7 / 5.0); }); };
    auto mixed = [n] {
      return vectorof(n, [](uint32_t i) {
        switch (i % 4) {
          case 0: return integer(i % 3);
          case 1: return real(i % 9 / 7.0);
          case 2: return complexnumber(0.5, i % 5 / 4.0);
          default: return octonion({0.1 * (i % 11), 0.9});
        }
      });
    };
    auto nested = [n] {
      return vectorof(n, [](uint32_t i) {
        return i % 3 ? real(i % 4 / 3.0) : sub(reals({0.25, i % 2 / 1.0}));
      });
    };
    std::vector<std::pair<std::function<point()>, std::function<point()>>> cases = {
        {uniform, [] { return scalar(real(0.5)); }},
        {[] { return scalar(real(0.25)); }, uniform},
        {uniform, uniform},
        {[] { return scalar(integer(1)); }, mixed},
        {mixed, uniform},
        {uniform, mixed},
        {nested,
         [] {
           return scalar(octonion({0.3, 0.6}));
         }},
        {nested, mixed},
    };
    for (Fn f : fns)
      for (size_t k = 0; k < cases.size(); ++k)
        expectparity(opcodeof(f), cases[k].first, cases[k].second, std::string(name(f)) + " " + std::to_string(k));
  }
};
}  // namespace truthtest
