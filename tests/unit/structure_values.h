// Values for the tests of the structure primitives: builders, a compact description of a value,
// and the stack and system variables the primitives run against.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "core/kinds.h"
#include "core/instructions.h"
#include "core/exception.h"
#include "machine/machine.h"
#include "core/refderef.h"

namespace structuretest {

inline dataelement integer(int64_t v) {
  dataelement e{};
  e.kind = INTEGER;
  e.form = NUMBER;
  e.integer = v;
  return e;
}
inline dataelement real(double v) {
  dataelement e{};
  e.kind = REAL;
  e.form = NUMBER;
  e.real = v;
  return e;
}
inline dataelement character(char c) {
  dataelement e{};
  e.kind = ASCII;
  e.ascii = static_cast<unsigned char>(c);
  return e;
}
inline dataelement complexnumber(double a, double b, uint16_t form = NUMBER) {
  dataelement e{};
  e.kind = COMPLEX;
  e.form = form;
  e.complex[0] = a, e.complex[1] = b;
  return e;
}
inline dataelement quaternion(double a, double b, double c, double d, uint16_t form = NUMBER) {
  dataelement e{};
  e.kind = QUATERNION;
  e.form = form;
  e.quaternion[0] = a, e.quaternion[1] = b, e.quaternion[2] = c, e.quaternion[3] = d;
  return e;
}
// The element owns a new octonion block.
inline dataelement octonion(std::vector<double> c, uint16_t form = NUMBER) {
  dataelement e{};
  e.kind = OCTONION;
  e.form = form;
  e.octonion = newblockof<double>(8);
  for (size_t i = 0; i < c.size() && i < 8; ++i) e.octonion[i] = c[i];
  return e;
}

inline uint32_t kindsof(const std::vector<dataelement>& es) {
  uint32_t k = 0;
  for (auto& e : es) k |= kindflag(e.kind);
  return k;
}

inline point scalar(dataelement e) {
  point p = summation;
  p.flags = ISSCALAR | kindflag(e.kind);
  p.data_pointer = newdata(1);
  p.data_pointer[0] = e;
  return p;
}

// An array of the elements (a vector unless extents are given); it takes over what they hold.
inline point array(std::vector<dataelement> es, std::vector<int64_t> extents = {}) {
  if (extents.empty()) extents = {static_cast<int64_t>(es.size())};
  point p{};
  p.rank = static_cast<int32_t>(extents.size());
  p.depth = 1;
  p.elements = static_cast<uint32_t>(es.size());
  p.last = static_cast<int32_t>(es.size()) - 1;
  p.shape_pointer = newshape(extents.data(), p.rank);
  p.flags = (p.rank == 1 ? ISVECTOR : ISARRAY) | kindsof(es) | (es.size() == 1 ? ISONEELEMENT : 0u);
  int16_t depth = 0;
  for (auto& e : es)
    if (e.kind == SUBARRAY && e.subarray->depth > depth) depth = e.subarray->depth;
  p.depth = static_cast<int16_t>(depth + 1);
  if (std::popcount(p.flags & (KINDBITS | STRUCTURED)) >= 2 && es.size() >= 2) p.flags |= COMPLEXED;
  if (es.empty()) {
    p.flags |= ISEMPTY;
    return p;
  }
  p.data_pointer = newdata(es.size());
  for (size_t i = 0; i < es.size(); ++i) p.data_pointer[i] = es[i];
  return p;
}

inline point integers(std::vector<int64_t> vs) {
  std::vector<dataelement> es;
  for (auto v : vs) es.push_back(integer(v));
  return array(es);
}
inline point reals(std::vector<double> vs) {
  std::vector<dataelement> es;
  for (auto v : vs) es.push_back(real(v));
  return array(es);
}
inline point text(const char* s) {
  std::vector<dataelement> es;
  for (; *s; ++s) es.push_back(character(*s));
  return array(es);
}
// An element boxing the value (the box takes over its holds).
inline dataelement boxed(point v) {
  dataelement e{};
  e.kind = SUBARRAY;
  e.form = NUMBER;
  e.subarray = newbox(v);
  return e;
}

inline std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// One element as text: 7, 2.5, 'a', (1,2) for the components of hypercomplex numbers, <...>
// for a nested value.
inline std::string describe(const point& p);
inline std::string element(const dataelement& e) {
  switch (e.kind) {
    case INTEGER: return std::to_string(e.integer);
    case REAL: return number(e.real);
    case ASCII: return std::string("'") + static_cast<char>(e.ascii) + "'";
    case COMPLEX: return "(" + number(e.complex[0]) + "," + number(e.complex[1]) + ")";
    case QUATERNION: {
      std::string s = "(";
      for (int i = 0; i < 4; ++i) s += (i ? "," : "") + number(e.quaternion[i]);
      return s + ")";
    }
    case OCTONION: {
      std::string s = "(";
      for (int i = 0; i < 8; ++i) s += (i ? "," : "") + number(e.octonion[i]);
      return s + ")";
    }
    case SUBARRAY: return "<" + describe(*e.subarray) + ">";
    default: return "?" + std::to_string(e.kind);
  }
}

// "[extents] elements", the extents omitted for a scalar.
inline std::string describe(const point& p) {
  std::string s;
  if (p.rank > 0) {
    s = "[";
    for (int32_t k = 0; k < p.rank; ++k) s += (k ? " " : "") + std::to_string(p.shape_pointer[k].integer);
    s += "]";
  }
  for (uint32_t i = 0; i < p.elements && p.data_pointer; ++i) s += " " + element(p.data_pointer[i]);
  return s;
}

// An operand stack with room above the top, and the system variables #IO = 1 and #CT = 1e-15.
struct Stack : ::testing::Test {
  std::vector<point> stack = std::vector<point>(64);
  point* top = &stack[1];
  point quads[8]{};
  point instruction{};

  void SetUp() override {
    stacktop = &stack.back();
    quads[2] = scalar(integer(1));
    quads[6] = scalar(real(1e-15));
    instruction.rank = OPERATOR;
    instruction.flags = ISOPERATOR;
  }
  void TearDown() override {
    for (point* p = &stack[1]; p <= top; ++p) dereferencepoint(p);
    dereferencepoint(&quads[2]);
    dereferencepoint(&quads[6]);
  }
  // Puts the value on the top (the stack's one value).
  void put(point v) {
    dereferencepoint(top);
    *top = v;
  }
  // Runs the primitive; the code it raised, 0 when none.
  int run(void (*f)(point**, point*, point*), uint16_t opcode) {
    // A pending job may still be reading the instruction.
    if (instruction.opcode != opcode) instruction.opcode = opcode;
    point* before = top;
    try {
      f(&top, &instruction, quads);
    } catch (const pelmar_error& e) {
      EXPECT_EQ(top, before);
      return e.code;
    }
    EXPECT_EQ(top, before);
    return 0;
  }
};

}  // namespace structuretest
