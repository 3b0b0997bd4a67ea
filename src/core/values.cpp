// The makers of new scalars, of the empty vector and of text, and of system variables' values;
// text read back as a C string.
#include "core/values.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/refderef.h"

namespace {

// A one-element block for a new scalar, its cell written whole by the caller: one the thread
// keeps where it can, so that no block is zero-filled only to be overwritten.
dataelement* scalarcell(int32_t kind, uint16_t form) {
  dataelement* d = newunsetcells(1);
  d->kind = kind;
  d->form = form;
  d->attributes = 0;
  d->name = nullptr;
  d->slot2 = d->slot3 = 0;
  return d;
}

}  // namespace

void integerat(point* at, int64_t v, uint16_t form) {
  dataelement* d = scalarcell(INTEGER, form);
  d->integer = v;
  *at = summation;
  at->flags = ISSCALAR | HASINTEGER;
  at->data_pointer = d;
}

point integerscalar(int64_t v, uint16_t form) {
  point p;
  integerat(&p, v, form);
  return p;
}

point realscalar(double v) {
  point p = summation;
  p.flags = ISSCALAR | HASREAL;
  p.data_pointer = scalarcell(REAL, NUMBER);
  cellat(p, 0).real = v;
  return p;
}

point emptyvector(uint32_t extraflags) {
  point p{};
  p.rank = 1;
  p.flags = ISVECTOR | ISEMPTY | extraflags;
  int64_t zero = 0;
  p.shape_pointer = newshape(&zero, 1);
  return p;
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

bool ischaracters(const point* p) {
  return p->rank >= 0 && p->rank <= 1 && (p->flags & HASASCII) &&
         !(p->flags & (COMPLEXED | STRUCTURED));
}

char* textof(const point* p) {
  size_t n = p->elements;
  char* text = static_cast<char*>(std::malloc(n + 3));
  if (!text) exceptionjump(27);
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(cellat(p, i).ascii);
  std::memcpy(text + n, " .", 3);
  return text;
}

bool systemvalue(bool io, const point& v, point* fitted) {
  if (v.rank != 0 || !v.data_pointer) return false;
  const dataelement& e = cellat(v, 0);
  if (io) {
    int64_t n;
    if (e.kind == INTEGER) n = e.integer;
    else if (e.kind == REAL && std::fabs(e.real) < 9223372036854775808.0 && std::trunc(e.real) == e.real)
      n = static_cast<int64_t>(e.real);
    else return false;
    if (n == INT64_MIN) return false;
    *fitted = integerscalar(n);
    return true;
  }
  double x;
  if (e.kind == REAL) x = e.real;
  else if (e.kind == INTEGER) x = static_cast<double>(e.integer);
  else return false;
  if (std::isnan(x)) return false;
  *fitted = realscalar(x);
  return true;
}
