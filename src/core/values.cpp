// The makers of new scalars and of the empty vector.
#include "core/values.h"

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
