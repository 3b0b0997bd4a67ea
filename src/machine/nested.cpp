#include "machine/nested.h"

#include "core/exception.h"
#include "parallel/coprocessor.h"
#include "translator/tokens.h"

int64_t translatefrom(point* code, activation& a, FILE* in, int32_t mode) {
  translationphase reading;
  return fill(code, a.symbols, a.quads, in, nullptr, mode);
}

bool nestable(activation& a) {
  if (a.level + 1 < MAXLEVEL) return true;
  exception(806, &a.top, a.pc);
  return false;
}

void runsentence(activation& a, point* code, point* locals, point* base) {
  try {
    activation c = calledrun(code, nullptr, a.quads, a.level + 1, a.processor);
    a.top = runcalled(c, a.symbols, locals, base, a.top);
  } catch (...) {
    cleanup(code);  // the failed run has joined
    throw;
  }
  a.nested += duration;
  // The code goes back to be refilled or freed: a job its last instruction posted ends with
  // the sentence, before its constants and names are let go of.
  join();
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
      v.data_pointer[i].kind = ASCII;
      v.data_pointer[i].ascii = static_cast<unsigned char>(bytes[i]);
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
