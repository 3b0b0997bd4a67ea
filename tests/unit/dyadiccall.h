// Fixtures that call a dyadic scalar function, as the machine does, on a stack of their own,
// serially and with worker threads, and an independent model of one number.
#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "core/instructions.h"
#include "machine/primitives.h"
#include "parallel/coprocessor.h"
#include "scalar/scalars.h"
#include "structure_values.h"

namespace structuretest {

struct Dyadic : Stack {
  void SetUp() override {
    Stack::SetUp();
    installscalars();
  }
  // Pushes both operands and runs the function; the code it raised, 0 when none. Afterwards the
  // result (or, after an error, the right operand) is on the top.
  int call(uint16_t opcode, point l, point r) {
    if (top > &stack[1] || top->data_pointer || top->shape_pointer) ++top;
    *top = l;
    *++top = r;
    instruction.opcode = opcode;
    point* before = top;
    try {
      dyadicof(opcode)(&top, &instruction, quads, calledby::machine);
    } catch (const pelmar_error& e) {
      EXPECT_EQ(top, before);
      return e.code;
    }
    EXPECT_EQ(top, before - 1);
    return 0;
  }
  // Takes the top off the stack.
  point take() {
    point p = *top;
    *top = point{};
    if (top > &stack[1]) --top;
    return p;
  }
  // Runs the function and expects the error, with both operands as they were; then takes them.
  void expectrefused(uint16_t opcode, point l, point r, int code, const std::string& where) {
    std::string dl = describe(l), dr = describe(r);
    dataelement* ld = l.data_pointer;
    dataelement* rd = r.data_pointer;
    EXPECT_EQ(call(opcode, l, r), code) << where;
    EXPECT_EQ(describe(top[-1]), dl) << where;
    EXPECT_EQ(describe(top[0]), dr) << where;
    EXPECT_EQ(top[-1].data_pointer, ld) << where;
    EXPECT_EQ(top[0].data_pointer, rd) << where;
    for (int k = 0; k < 2; ++k) {
      point p = take();
      // Flagged for what its elements hold (a malformed value denies it), so all is released.
      for (uint32_t i = 0; p.data_pointer && i < p.elements; ++i)
        p.flags |= kindflag(p.data_pointer[i].kind);
      dropvalue(&p);
    }
  }
};

// The same with worker threads on the parameter's slots.
class ParallelDyadic : public Dyadic, public ::testing::WithParamInterface<uint32_t> {
 protected:
  int64_t savedmin = interp.MIN_PARALLEL;
  void TearDown() override {
    stop();
    Dyadic::TearDown();
  }
  // Back to the main thread alone, as before start().
  void stop() {
    if (interp.processors > 1) {
      stopcoprocessors();
      releasecoprocessors();
    }
    interp.MIN_PARALLEL = savedmin;
  }
  void start() {
    makecoprocessors(GetParam());
    ASSERT_EQ(startcoprocessors(quads), GetParam());
    interp.MIN_PARALLEL = 1001 * GetParam();
  }
  double totalflops() {
    double t = 0;
    for (uint32_t i = 0; i < interp.processors; ++i) t += interp.from_coprocessor[i].flops;
    return t;
  }
  // Computes a finished result serially, then again with the workers started, and expects the
  // same: flags, elements, each element's kind, form and attributes, and the flop total.
  void expectparity(const std::function<point()>& compute, const std::string& where) {
    interp.from_coprocessor[0].flops = 0;
    point serial = compute();
    double serialflops = totalflops();
    start();
    for (uint32_t i = 0; i < interp.processors; ++i) interp.from_coprocessor[i].flops = 0;
    point parallel = compute();
    EXPECT_EQ(parallel.flags, serial.flags) << where;
    EXPECT_EQ(describe(parallel), describe(serial)) << where;
    for (uint32_t j = 0; j < serial.elements && j < parallel.elements; ++j) {
      const dataelement &p = parallel.data_pointer[j], &s = serial.data_pointer[j];
      ASSERT_EQ(p.kind, s.kind) << where << " element " << j;
      ASSERT_EQ(p.form, s.form) << where << " element " << j;
      ASSERT_EQ(p.attributes, s.attributes) << where << " element " << j;
    }
    EXPECT_EQ(totalflops(), serialflops) << where;
    dropvalue(&parallel);
    dropvalue(&serial);
    stop();
  }
  // A call one of whose worker slices refuses: the call itself raises the refusal with its
  // code, reported once however many slices saw it, leaves both operands as they were, counts no
  // flops anywhere (the threads' totals, the instruction's timing row), and leaves nothing for a
  // later join.
  void expectslicerefusal(uint16_t opcode, point l, point r, int code) {
    ASSERT_TRUE(worth_posting(std::max(l.elements, r.elements)));
    double before = totalflops(), row = InstructionTiming[opcode].flops;
    testing::internal::CaptureStderr();
    expectrefused(opcode, l, r, code, "sliced");
    std::string err = testing::internal::GetCapturedStderr();
    std::string report = std::to_string(code) + " - ";
    EXPECT_NE(err.find(report), std::string::npos) << err;
    EXPECT_EQ(err.find(report), err.rfind(report)) << err;
    EXPECT_EQ(totalflops(), before);
    EXPECT_EQ(InstructionTiming[opcode].flops, row);
    EXPECT_NO_THROW(wait_for_coprocessors());
  }
  // The same for one call of a function, which must post its work to the workers.
  void expectparity(uint16_t opcode, const std::function<point()>& l, const std::function<point()>& r,
                    const std::string& where) {
    expectparity(
        [&] {
          EXPECT_EQ(call(opcode, l(), r()), 0) << where;
          if (interp.processors > 1) {
            // The job runs on its own copy of the instruction.
            EXPECT_EQ(to_coprocessors.instruction.opcode, instruction.opcode) << where;
            wait_for_coprocessors();
          }
          return take();
        },
        where);
  }
};

// An independent model of one number: its kind and its eight components.
struct model {
  int32_t kind;
  double c[8];
};
inline int width(int32_t kind) {
  return kind == COMPLEX ? 2 : kind == QUATERNION ? 4 : kind == OCTONION ? 8 : 1;
}
inline model modelof(const dataelement& e) {
  model m{e.kind, {}};
  switch (e.kind) {
    case INTEGER: m.c[0] = static_cast<double>(e.integer); break;
    case REAL: m.c[0] = e.real; break;
    case COMPLEX: m.c[0] = e.complex[0], m.c[1] = e.complex[1]; break;
    case QUATERNION: for (int i = 0; i < 4; ++i) m.c[i] = e.quaternion[i]; break;
    default: for (int i = 0; i < 8; ++i) m.c[i] = e.octonion[i];
  }
  return m;
}

}  // namespace structuretest
