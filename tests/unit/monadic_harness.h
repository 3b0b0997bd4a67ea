// Running the monadic scalar primitives in the unit tests: serially, on a new block, and in
// slices with worker threads; and comparing results field by field.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/random.h"
#include "scalar/scalars.h"
#include "machine/primitives.h"
#include "parallel/coprocessor.h"
#include "structure_values.h"

namespace monadictest {

using namespace structuretest;

// Doubles are the same when their bits are, or when both are NaN.
inline bool samedouble(double a, double b) {
  if (a != a && b != b) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string samepoint(const point& a, const point& b);

// "" when the elements agree in kind, form, attributes, value and what they hold; else what
// differs.
inline std::string sameelement(const dataelement& a, const dataelement& b) {
  if (a.kind != b.kind) return "kind " + std::to_string(a.kind) + " != " + std::to_string(b.kind);
  if (a.form != b.form) return "form " + std::to_string(a.form) + " != " + std::to_string(b.form);
  if (a.attributes != b.attributes)
    return "attributes " + std::to_string(a.attributes) + " != " + std::to_string(b.attributes);
  int n = 0;
  const double *x = nullptr, *y = nullptr;
  switch (a.kind) {
    case ASCII: return a.ascii == b.ascii ? "" : "character";
    case INTEGER: return a.integer == b.integer ? "" : element(a) + " != " + element(b);
    case REAL: n = 1, x = &a.real, y = &b.real; break;
    case COMPLEX: n = 2, x = a.complex, y = b.complex; break;
    case QUATERNION: n = 4, x = a.quaternion, y = b.quaternion; break;
    case OCTONION: n = 8, x = a.octonion, y = b.octonion; break;
    case SUBARRAY: return samepoint(*a.subarray, *b.subarray);
    default: return "";
  }
  for (int i = 0; i < n; ++i)
    if (!samedouble(x[i], y[i])) return element(a) + " != " + element(b);
  return "";
}

inline std::string samepoint(const point& a, const point& b) {
  if (a.flags != b.flags) return "flags " + std::to_string(a.flags) + " != " + std::to_string(b.flags);
  if (a.rank != b.rank || a.elements != b.elements) return "shape";
  for (uint32_t i = 0; i < a.elements && a.data_pointer; ++i) {
    std::string d = sameelement(a.data_pointer[i], b.data_pointer[i]);
    if (!d.empty()) return "element " + std::to_string(i) + ": " + d;
  }
  return "";
}

// The floating-point operations every thread record has counted.
inline double allflops() {
  double f = 0;
  for (uint32_t i = 0; i < interp.cpus; ++i) f += interp.from_coprocessor[i].flops;
  return f;
}

// What one call left: the result (joined), the code raised, the flops counted.
struct outcome {
  point result{};
  int code = 0;
  double flops = 0;
};

// An operand the primitive must refuse, and the code it raises.
struct refusal {
  const char* name;
  uint16_t opcode;
  std::function<point()> operand;
  int code;
};

// A primitive and the operand it is run on.
struct paritycase {
  uint16_t opcode;
  std::function<point()> operand;
};

struct Monadic : Stack {
  int64_t savedmin = interp.MIN_PARALLEL;
  int64_t seed = 0;

  void SetUp() override {
    Stack::SetUp();
    installscalars();
    quads[6].data_pointer[0].form = LOGICAL;
  }
  void TearDown() override {
    stopslots();
    interp.MIN_PARALLEL = savedmin;
    Stack::TearDown();
  }
  // Worker threads for `slots` processor slots, every operand of more than one element split.
  void startslots(uint32_t slots) {
    makecoprocessors(slots);
    ASSERT_EQ(startcoprocessors(quads), slots);
    interp.MIN_PARALLEL = 1;
  }
  void stopslots() {
    if (interp.processors > 1) {
      stopcoprocessors();
      releasecoprocessors();
    }
  }

  // Calls the primitive on the top as the machine does, and joins.
  int call(uint16_t opcode) {
    instruction.opcode = opcode;
    tally::begin(false);
    try {
      if (randomfunction f = randomof(opcode))
        f(top, &instruction, quads, calledby::machine, &seed);
      else monadicof(opcode)(top, &instruction, quads, calledby::machine);
      if (interp.processors > 1) wait_for_coprocessors();
    } catch (const pelmar_error& e) {
      return e.code;
    }
    return 0;
  }

  // The outcome of the primitive on a new copy of the operand; `shared` holds the operand's
  // blocks a second time, as a variable would, and checks that the holder's value stays.
  outcome apply(uint16_t opcode, const std::function<point()>& operand, bool shared = false) {
    put(operand());
    point holder = *top;
    std::string before = describe(holder);
    if (shared) holdvalue(&holder);
    double flops = allflops();
    outcome o;
    o.code = call(opcode);
    o.flops = allflops() - flops;
    if (shared) {
      EXPECT_EQ(describe(holder), before) << "opcode " << opcode;
      dropvalue(&holder);
    }
    o.result = *top;
    *top = point{};
    return o;
  }

  // Every refusal is found before anything is written: with the operand held once or twice, the
  // call raises the code and the operand keeps its block, flags and value.
  void checkrefusals(const std::vector<refusal>& cases) {
    for (const refusal& c : cases)
      for (bool shared : {false, true}) {
        put(c.operand());
        point before = *top;
        std::string value = describe(*top);
        if (shared) holdvalue(&before);
        testing::internal::CaptureStderr();
        EXPECT_EQ(call(c.opcode), c.code) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(top->data_pointer, before.data_pointer) << c.name;
        EXPECT_EQ(top->flags, before.flags) << c.name;
        EXPECT_EQ(describe(*top), value) << c.name;
        if (shared) dropvalue(&before);
        // The malformed operand is released as the value it really is.
        if (top->data_pointer[0].kind == SUBARRAY) top->flags |= STRUCTURED;
      }
  }

  // Each run serially and then in `slots` slots, its operand held once and twice: the same
  // code, flops and result, field by field.
  void checkparity(const std::vector<paritycase>& runs, uint32_t slots) {
    std::vector<outcome> serial;
    for (bool shared : {false, true})
      for (const paritycase& r : runs) {
        testing::internal::CaptureStderr();
        serial.push_back(apply(r.opcode, r.operand, shared));
        testing::internal::GetCapturedStderr();
      }
    startslots(slots);
    size_t k = 0;
    for (bool shared : {false, true})
      for (const paritycase& r : runs) {
        testing::internal::CaptureStderr();
        outcome p = apply(r.opcode, r.operand, shared);
        testing::internal::GetCapturedStderr();
        outcome& s = serial[k++];
        EXPECT_EQ(p.code, s.code) << r.opcode;
        EXPECT_EQ(p.flops, s.flops) << r.opcode;
        EXPECT_EQ(samepoint(p.result, s.result), "") << r.opcode << (shared ? " shared" : "");
        dropvalue(&p.result);
        dropvalue(&s.result);
      }
  }
};

// Elements with a form and attributes of their own (octonions own a new component block).
inline dataelement I(int64_t v, uint16_t form = NUMBER, uint16_t attributes = 0) {
  dataelement e = integer(v, form);
  e.attributes = attributes;
  return e;
}
inline dataelement R(double v, uint16_t form = NUMBER, uint16_t attributes = 0) {
  dataelement e = real(v);
  e.form = form;
  e.attributes = attributes;
  return e;
}
inline dataelement C(double a, double b, uint16_t form = NUMBER, uint16_t attributes = 0) {
  return complexnumber(a, b, form, attributes);
}
inline dataelement Q(double a, double b, double c, double d, uint16_t form = NUMBER,
                     uint16_t attributes = 0) {
  return quaternion(a, b, c, d, form, attributes);
}
inline dataelement O(std::vector<double> v, uint16_t form = NUMBER, uint16_t attributes = 0) {
  dataelement e = octonion(v, form);
  e.attributes = attributes;
  return e;
}
inline dataelement B(unsigned char c, uint16_t form = BINARY) {
  return character(static_cast<char>(c), form);
}

inline dataelement withattributes(dataelement e, uint16_t attributes) {
  e.attributes = attributes;
  return e;
}

inline void forget(dataelement& e) {
  if (e.kind == OCTONION) release(e.octonion);
}

// One element rule: the source, the expected result and the flops it counts.
struct row {
  const char* name;
  uint16_t opcode;
  std::function<dataelement()> source;
  std::function<dataelement()> expected;
  double flops;  // per element
};

// The result of every row, with the operand held once (in place) or twice (a new block), as a
// vector of n copies of the source element.
inline void checkrows(Monadic& t, const std::vector<row>& rows, uint32_t n, bool shared,
                      const char* how) {
  for (const row& r : rows) {
    outcome o = t.apply(r.opcode, [&] {
      std::vector<dataelement> es;
      for (uint32_t i = 0; i < n; ++i) es.push_back(r.source());
      return array(es);
    }, shared);
    ASSERT_EQ(o.code, 0) << r.name << " " << how;
    dataelement want = r.expected();
    for (uint32_t i = 0; i < n; ++i)
      EXPECT_EQ(sameelement(o.result.data_pointer[i], want), "") << r.name << " " << how << " " << i;
    EXPECT_EQ(o.result.flags & (KINDBITS | COMPLEXED), kindflag(want.kind)) << r.name << " " << how;
    EXPECT_EQ(o.flops, r.flops * n) << r.name << " " << how;
    forget(want);
    dropvalue(&o.result);
  }
}

}  // namespace monadictest
