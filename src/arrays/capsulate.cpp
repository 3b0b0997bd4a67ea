#include "arrays/capsulate.h"

#include <cmath>
#include <cstring>

#include "core/kinds.h"
#include "core/reshape.h"
#include "core/exception.h"
#include "machine/machine.h"

namespace {

void warn(int code, point* at, point* instruction) { exception(code, &at, instruction); }

bool isvalue(const point* p) {
  return p->rank >= 0 && !(p->flags & ISEMPTY) && p->elements && p->data_pointer;
}

// True when the boxes below p nest no deeper than `room` scratch slots.
bool fits(const point* p, int64_t room) {
  if (!isvalue(p) || !(p->flags & STRUCTURED)) return true;
  if (room <= 0) return false;
  for (uint32_t i = 0; i < p->elements; ++i) {
    const dataelement& e = cellat(p, i);
    if (e.kind == SUBARRAY && e.subarray && !fits(e.subarray, room - 1)) return false;
  }
  return true;
}

// Converts the operand whole or not at all. A value whose conversion may be refused storage after
// a cell is written (any boxed value; with `cellwise`, any array) is converted as a copy in the
// slot above, which takes the operand's place only once whole: a refusal part-way lets the
// half-made copy go and leaves the operand as it was. Every nested level is converted in the
// next free slot above that, so the deepest must fit below the stack limit; checked before
// anything is written.
template <typename Convert>
void convertwhole(point** top, point* instruction, bool cellwise, Convert convert) {
  point* p = *top;
  bool copy = isvalue(p) && ((p->flags & STRUCTURED) || (cellwise && p->rank > 0));
  if (!copy) return convert(p);
  if (p >= interp.stacklast || !fits(p, interp.stacklast - p - 1)) exceptionjump(806, top, instruction);
  point* work = p + 1;
  *work = *p;
  holdvalue(work);
  try {
    convert(work);
  } catch (const pelmar_error&) {
    dropvalue(work);
    throw;
  }
  dropvalue(p);
  *p = *work;
}

// A block that others hold is copied before it is written. What its elements hold belongs to
// the block, which its other holders keep: the copy takes holds of its own.
bool ownblock(point* p) {
  if (blockcount(p->data_pointer) == 1) return false;
  size_t n = p->rank == 0 ? 1 : p->elements;
  dataelement* copy = newunsetdata(n);  // written whole by the copy
  std::memcpy(copy, cells(p), cellbytes(n));
  try {
    referencedataelems(copy, static_cast<uint32_t>(n));
  } catch (const pelmar_error&) {
    release(copy);
    throw;
  }
  release(p->data_pointer);
  p->data_pointer = copy;
  return true;
}

// A scalar's holder holds its element's name: an element that stops being named lets it go.
void unname(const point* p, dataelement& e) {
  if (p->rank == 0) letgoname(e);
  else e.attributes = static_cast<uint16_t>(e.attributes & ~(NAMED | HIDDEN));
}

// The kind bits name exactly the kinds held inline.
void settle(point* p) {
  uint32_t kinds = 0;
  for (const dataelement& e : cellspan(*p, p->elements)) kinds |= kindflag(e.kind);
  constexpr uint32_t held = KINDBITS | STRUCTURED;
  p->flags = (p->flags & ~(held | HASFILE | COMPLEXED)) | kinds;
  if (p->elements >= 2 && severalbits(p->flags & held)) p->flags |= COMPLEXED;
}

// Converts the value boxed in e (a cell of a block p alone holds) in the slot above p and leaves
// it in a box that p alone holds: a box other blocks hold too is replaced by one of p's own,
// holding the value again.
template <typename Convert>
point& nested(point* p, dataelement& e, Convert convert) {
  if (blockcount(e.subarray) != 1) {
    point* own = newbox(*e.subarray);
    holdvalue(own);
    release(e.subarray);
    e.subarray = own;
  }
  point* slot = p + 1;
  *slot = *e.subarray;
  try {
    convert(slot);
  } catch (const pelmar_error&) {
    *e.subarray = *slot;
    throw;
  }
  *e.subarray = *slot;
  return *e.subarray;
}

// The scalar boxed in e (a box p alone holds) takes the box's place as an inline element.
void unbox(dataelement& e) {
  point* box = e.subarray;
  point q = *box;
  dataelement x = cellat(q, 0);
  if (blockcount(q.data_pointer) != 1) referencedataelems(&x, 1);
  release(q.data_pointer);
  release(q.shape_pointer);
  letgoname(x);
  e = x;
  release(box);
}

// Boxed results and the depth of the value that holds them.
struct boxes {
  bool any = false;
  int16_t deepest = 0;
  void add(const point& q) {
    any = true;
    if (q.depth > deepest) deepest = q.depth;
  }
  int16_t depth() const { return static_cast<int16_t>(any ? deepest + 1 : 1); }
};

// ---- ENASCII and DEASCII ----

struct recoding {
  bool (*rule)(const point* p, dataelement& e, double ct);
  double ct;
};

bool toascii(const point* p, dataelement& e, double ct) {
  int64_t code;
  if (e.kind == INTEGER && e.integer >= 0 && e.integer <= 255) code = e.integer;
  else if (e.kind == REAL && e.real - std::floor(e.real) < ct && e.real >= 0 && e.real <= 255)
    code = static_cast<int64_t>(e.real);
  else return false;
  unname(p, e);
  dataelement c{};
  c.kind = ASCII;
  c.ascii = static_cast<unsigned char>(code);
  e = c;
  return true;
}

bool fromascii(const point*, dataelement& e, double) {
  if (e.kind != ASCII) return false;
  int64_t code = e.ascii;
  e.kind = INTEGER;
  e.form = NUMBER;
  e.integer = code;
  return true;
}

void recode(point* p, const recoding& how) {
  if (!isvalue(p)) return;
  bool fresh = ownblock(p);
  int16_t depth = p->depth;
  for (uint32_t i = 0; i < p->elements; ++i) {
    dataelement& e = cellat(p, i);
    if (!fresh) unname(p, e);
    if (e.kind != SUBARRAY) {
      how.rule(p, e, how.ct);
    } else if (e.subarray) {
      point& q = nested(p, e, [&](point* slot) { recode(slot, how); });
      if (q.depth + 1 > depth) depth = static_cast<int16_t>(q.depth + 1);
    }
  }
  p->depth = depth;
  settle(p);
  tally::mainelements(p->elements);
}

// ---- ENCAPSULATE ----

bool packable(const point* p) {
  for (uint32_t i = 0; i < p->elements; ++i)
    if (cellat(p, i).kind != INTEGER && cellat(p, i).kind != REAL) return false;
  return true;
}

void pack(point* p) {
  uint32_t n = p->elements;
  double c[8] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const dataelement& e = cellat(p, i);
    c[i] = e.kind == REAL ? e.real : static_cast<double>(e.integer);
  }
  int32_t kind = n == 2 ? COMPLEX : n <= 4 ? QUATERNION : OCTONION;
  dataelement* d = newdata(1);
  d[0].kind = kind;
  d[0].form = NUMBER;
  if (kind == COMPLEX) std::memcpy(d[0].complex, c, 2 * sizeof(double));
  else if (kind == QUATERNION) std::memcpy(d[0].quaternion, c, 4 * sizeof(double));
  else {
    try {
      d[0].octonion = newblockof<double>(8);
    } catch (const pelmar_error&) {
      release(d);
      throw;
    }
    std::memcpy(d[0].octonion, c, 8 * sizeof(double));
  }
  dropvalue(p);
  point v = summation;
  v.flags = ISSCALAR | kindflag(kind);
  v.data_pointer = d;
  *p = v;
  tally::mainelements(1);
}

void encapsulateat(point* p, point* instruction) {
  if (!isvalue(p)) return;
  if (p->rank == 1 && !(p->flags & STRUCTURED)) {
    // Characters, hypercomplex numbers and files have nothing to pack; a vector of one item or
    // of more than eight keeps all its items.
    if (packable(p) && p->elements >= 2 && p->elements <= 8) pack(p);
    return;
  }
  if (!(p->flags & STRUCTURED)) return warn(1004, p, instruction);
  if (p->flags & COMPLEXED) return warn(1003, p, instruction);
  ownblock(p);
  boxes boxed;
  for (uint32_t i = 0; i < p->elements; ++i) {
    dataelement& e = cellat(p, i);
    if (e.kind != SUBARRAY || !e.subarray) continue;
    point& q = nested(p, e, [&](point* slot) { encapsulateat(slot, instruction); });
    if (q.rank == 0) {
      unbox(e);
    } else {
      unname(p, e);
      e.form = NUMBER;
      e.attributes = 0;
      boxed.add(q);
    }
  }
  p->depth = boxed.depth();
  settle(p);
  tally::mainelements(p->elements);
}

// ---- DECAPSULATE ----

// A vector of n elements of one kind, unfilled.
point vectorof(uint32_t n, uint32_t kindbit) {
  int64_t extent = n;
  return newresult(&extent, 1, n, ISVECTOR | kindbit);
}

// The vector of an element's components up to the last non-zero one; an element without
// components gives a one-element vector holding a copy of it.
point componentsof(const dataelement& e) {
  double c[8] = {};
  uint32_t n = 1;
  switch (e.kind) {
    case INTEGER: {
      point v = vectorof(1, HASINTEGER);
      cellat(v, 0).kind = INTEGER;
      cellat(v, 0).form = NUMBER;
      cellat(v, 0).integer = e.integer;
      return v;
    }
    case REAL: c[0] = e.real; break;
    case COMPLEX: n = 2, std::memcpy(c, e.complex, sizeof e.complex); break;
    case QUATERNION: n = 4, std::memcpy(c, e.quaternion, sizeof e.quaternion); break;
    case OCTONION:
      n = 8;
      if (e.octonion) std::memcpy(c, e.octonion, 8 * sizeof(double));
      break;
    default: {
      point v = vectorof(1, kindflag(e.kind));
      dataelement& x = cellat(v, 0);
      x = unnamed(e);
      try {
        referencedataelems(&x, 1);
      } catch (const pelmar_error&) {
        release(v.data_pointer);
        release(v.shape_pointer);
        throw;
      }
      return v;
    }
  }
  while (n > 1 && c[n - 1] == 0.0) --n;
  point v = vectorof(n, HASREAL);
  for (uint32_t i = 0; i < n; ++i) {
    cellat(v, i).kind = REAL;
    cellat(v, i).form = NUMBER;
    cellat(v, i).real = c[i];
  }
  return v;
}

void decapsulateat(point* p) {
  if (!isvalue(p)) return;
  if ((p->flags & ISSCALAR) && !(p->flags & STRUCTURED)) {
    point v = componentsof(cellat(p, 0));
    dropvalue(p);
    *p = v;
    tally::mainelements(v.elements);
    return;
  }
  ownblock(p);
  boxes boxed;
  for (uint32_t i = 0; i < p->elements; ++i) {
    dataelement& e = cellat(p, i);
    if (e.kind == SUBARRAY) {
      if (!e.subarray) continue;
      point& q = nested(p, e, [](point* slot) { decapsulateat(slot); });
      if (q.rank == 0) unbox(e);
      else boxed.add(q);
      continue;
    }
    point v = componentsof(e);
    point* box;
    try {
      box = newbox(v);
    } catch (const pelmar_error&) {
      dropvalue(&v);
      throw;
    }
    uint16_t form = e.form;
    unname(p, e);
    dereferencedataelems(&e, 1);
    e = dataelement{};
    e.kind = SUBARRAY;
    e.form = form;
    e.subarray = box;
    p->flags |= STRUCTURED;  // so that a refusal at a later cell lets this box go with the value
    boxed.add(v);
  }
  p->depth = boxed.depth();
  settle(p);
  tally::mainelements(p->elements);
}

}  // namespace

void enascii(point** top, point* instruction, point* quads) {
  recoding how{toascii, cellat(quads[6], 0).real};
  convertwhole(top, instruction, false, [&](point* p) { recode(p, how); });
}

void deascii(point** top, point* instruction, point*) {
  convertwhole(top, instruction, false, [](point* p) { recode(p, {fromascii, 0}); });
}

void encapsulate(point** top, point* instruction, point*) {
  convertwhole(top, instruction, false, [&](point* p) { encapsulateat(p, instruction); });
}

void decapsulate(point** top, point* instruction, point*) {
  convertwhole(top, instruction, true, [](point* p) { decapsulateat(p); });
}

void group(point** top, point* instruction, point*) { exceptionjump(994, top, instruction); }
