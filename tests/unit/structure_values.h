// Values for the tests of the structure primitives: builders, a compact description of a value,
// and the stack and system variables the primitives run against.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "core/elements.h"
#include "core/kinds.h"
#include "core/instructions.h"
#include "core/exception.h"
#include "machine/machine.h"
#include "core/refderef.h"
#include "values.h"

namespace structuretest {

using namespace testvalues;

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
    for (int32_t k = 0; k < p.rank; ++k) {
      if (k) s += ' ';
      s += std::to_string(p.shape_pointer[k].integer);
    }
    s += "]";
  }
  for (uint32_t i = 0; i < p.elements && p.data_pointer; ++i) {
    s += ' ';
    s += element(cellvalue(p, i));
  }
  return s;
}

// An operand stack with room above the top, and the system variables #IO = 1 and #CT = 1e-15.
struct Stack : ::testing::Test {
  std::vector<point> stack = std::vector<point>(64);
  point* top = &stack[1];
  point quads[8]{};
  point instruction{};

  void SetUp() override {
    interp.stacklast = &stack.back();
    quads[2] = scalar(integer(1));
    quads[6] = scalar(real(1e-15));
    instruction.rank = OPERATOR;
    instruction.flags = ISOPERATOR;
  }
  void TearDown() override {
    for (point* p = &stack[1]; p <= top; ++p) dropvalue(p);
    dropvalue(&quads[2]);
    dropvalue(&quads[6]);
  }
  // Puts the value on the top (the stack's one value).
  void put(point v) {
    dropvalue(top);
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
