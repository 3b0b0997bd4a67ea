#include "machine/nested.h"

#include "core/exception.h"
#include "machine/instructionset.h"
#include "parallel/coprocessor.h"
#include "translator/tokens.h"

int64_t translatefrom(point* code, activation& a, FILE* in, int32_t mode) {
  translationphase reading;
  return fill(code, a.symbols, a.quads, in, nullptr, mode);
}

void runsentence(activation& a, point* code, point* locals, point* base) {
  // A job record no job is pending on may name an instruction of an earlier sentence.
  if (!interp.workersposted) to_coprocessors.step = -1;
  callturn sentence{a, code, nullptr, 0, nullptr};
  sentence.framestart = locals;
  sentence.framebase = base;
  try {
    runturn(a, sentence, 0, true);
  } catch (...) {
    cleanup(code);  // the failed run has joined
    throw;
  }
  // The code goes back to be refilled or freed, once the call has joined a job its last
  // instruction posted. The instruction that ran the sentence takes over that instruction's
  // count (`interp.lastflops`), which holds only the main thread's share of a job that instruction posted:
  // the workers' share joins it there, so that the count is the serial one. Once only: a
  // sentence this one ends takes the count over as it stands.
  if (to_coprocessors.step == interp.sentencesteps) {
    int64_t flops = interp.lastflops;
    for (uint32_t i = 1; i < to_coprocessors.slots; ++i) flops += interp.from_coprocessor[i].sliceflops;
    tally::endof(flops);
    to_coprocessors.step = -1;
  }
  cleanup(code);
}

point textvalue(const std::string& bytes) {
  size_t n = bytes.size();
  if (n > UINT32_MAX) exceptionjump(27);  // more elements than a value can count
  point v{};
  v.elements = static_cast<uint32_t>(n);
  // The elements first: they are what storage may not hold, and nothing is yet to let go.
  if (n) {
    v.data_pointer = newdata(n);
    for (size_t i = 0; i < n; ++i) {
      cellat(v, i).kind = ASCII;
      cellat(v, i).ascii = static_cast<unsigned char>(bytes[i]);
    }
  }
  if (n == 1) {
    v.flags = ISSCALAR | HASASCII;
    return v;
  }
  v.rank = 1;
  v.flags = ISVECTOR | HASASCII;
  if (n == 0) v.flags |= ISEMPTY;
  v.depth = 1;
  v.last = n ? static_cast<int32_t>(n - 1) : 0;
  int64_t extent = static_cast<int64_t>(n);
  try {
    v.shape_pointer = newshape(&extent, 1);
  } catch (...) {
    release(v.data_pointer);
    throw;
  }
  return v;
}
