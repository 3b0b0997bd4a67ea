// The array instructions the machine performs itself on the operand stack: queries of shape,
// rank and depth, restructuring, enclosure, selection, reordering, joining, dealing and matching.
// The class check of every case joins a pending job first (its row of core/instructions.def): the
// operand may be a result the workers still write.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/instructions.h"
#include "core/random.h"
#include "parallel/coprocessor.h"
#include "parallel/postedcopies.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "arrays/arrays.h"
#include "arrays/nestedwalks.h"
#include "core/items.h"
#include "core/reshape.h"

namespace {

bool isvalue(const point* p) { return p->rank >= 0; }
bool hasdata(const point* p) { return isvalue(p) && p->data_pointer && p->elements > 0; }
int64_t extent(const point* p, int32_t axis) { return p->shape_pointer[axis].integer; }

// COMPLEXED marks two or more of the given bits.
uint32_t complexed(uint32_t flags, uint32_t counted) {
  return severalbits(flags & counted) ? COMPLEXED : 0u;
}

int16_t nesteddepth(const point* p) { return isvalue(p) && p->depth > 0 ? p->depth : 0; }
// The depth of a value enclosing p, which fits: no value is made as deep as the field's largest
// value (see enclosable).
int16_t enclosingdepth(const point* p) { return static_cast<int16_t>(nesteddepth(p) + 1); }

// The kind bits of n elements, with the depth their nested values give.
struct kinds {
  uint32_t flags = 0;
  int16_t depth = 1;
};
// In line: a short result's few cells are read without a call.
[[gnu::always_inline]] inline kinds kindsof(const dataelement* e, uint64_t n) {
  kinds k;
  for (uint64_t i = 0; i < n; ++i) {
    k.flags |= kindflag(e[i].kind);
    if (e[i].kind == SUBARRAY) {
      k.flags |= ISSTRUCTURE;
      k.depth = std::max<int16_t>(k.depth, enclosingdepth(e[i].subarray));
    }
  }
  return k;
}

bool copyable(const dataelement* e, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    if (!copyablekind(e[i].kind)) return false;
  return true;
}

// Whether every element of p can be copied: of a value of one kind, its first tells, and a
// packed value's always can.
bool copyableall(const point* p) {
  return ispacked(*p) ||
         copyable(cells(p), p->flags & (COMPLEXED | STRUCTURED) ? p->elements : 1);
}

std::vector<int64_t> extentsof(const point* p) {
  std::vector<int64_t> e(static_cast<size_t>(p->rank));
  for (int32_t k = 0; k < p->rank; ++k) e[k] = extent(p, k);
  return e;
}

void setcount(point* p, uint64_t n) {
  p->elements = static_cast<uint32_t>(n);
  p->first = 0;
  p->last = n ? static_cast<int32_t>(n - 1) : 0;
}

// A new block of `cells` cells that hold no block, written by `plan` over `positions`, in
// slices over the workers when large.
dataelement* plaincopy(copyplan plan, uint64_t cells, uint64_t positions, point* instruction) {
  plan.to = newunsetdata(cells);
  runcopy(plan, positions, instruction);
  return static_cast<dataelement*>(plan.to);
}

// The same for a packed block of n values with p's head (core/elements.h), the plan's elements
// p's values.
dataelement* packedcopy(const point* p, copyplan plan, uint64_t n, uint64_t positions,
                        point* instruction) {
  const packedhead& h = headof(*p);
  const int32_t kind = packedkindof(*p);
  void* block = newpacked(kind, h.form, h.attributes, n);
  plan.to = packedbase<unsigned char>(block);
  plan.width = static_cast<uint8_t>(packedwidth(kind));
  try {
    runcopy(plan, positions, instruction);
  } catch (...) {
    release(block);
    throw;
  }
  return static_cast<dataelement*>(block);
}

// A new block of copies of n cells from `from`, of a value with these flags, each cell of a kind
// an array copies (the callers ask `copyable` first): their holds are taken without a request,
// so nothing fails once the block is had, and it is not cleared first. Cells no job would take
// (splittable) and cells that hold blocks are copied here at once, as the plan's serial copy
// would. In line: a short vector's few cells (REST's of a pair) are copied without a call.
[[gnu::always_inline]] inline dataelement* copiedrun(const dataelement* from, uint64_t n,
                                                     uint32_t flags, point* instruction) {
  if (cellsholdblocks(flags) || !splittable(n)) {
    dataelement* to = newunsetcells(n);
    copycells(to, from, n, flags, false);
    return to;
  }
  return plaincopy({.how = copyplan::straight, .from = from, .length = n}, n, n, instruction);
}

point blank() {
  point p = summation;
  p.flags = ISSCALAR | HASASCII;
  p.data_pointer = newdata(1);
  cellat(p, 0).kind = ASCII;
  cellat(p, 0).ascii = ' ';
  return p;
}

point emptyresult(uint32_t flags, int16_t depth) {
  point p = emptyvector(0);
  p.flags = ISVECTOR | ISEMPTY | flags;
  p.depth = depth;
  return p;
}

// The right operand is consumed and popped; the left entry holds the result.
void popright(activation& a) { dropvalue(a.top--); }

// ---- Shape, rank and depth ----

stepresult shape(activation& a) {
  point* p = a.top;
  if (p->rank == ADDRESS && !(p->flags & ISLOCAL)) {
    uint32_t n = p->elements;
    int64_t extent = n;
    // Both blocks are made before the address is let go: running out of storage leaves it whole.
    dataelement* extents = newshape(&extent, 1);
    dataelement* name = orrelease(extents, [n] { return newdata(n); });
    for (uint32_t i = 0; i < n; ++i) {
      name[i].kind = ASCII;
      name[i].ascii = static_cast<unsigned char>(p->name[i]);
    }
    dropvalue(p);
    *p = point{};
    p->rank = 1;
    p->depth = 1;
    p->shape_pointer = extents;
    p->data_pointer = name;
    p->flags = ISVECTOR | HASASCII | (n == 1 ? ISONEELEMENT : 0u);
    setcount(p, n);
    tally::mainelements(n);
    return NEXT;
  }
  if (!isvalue(p)) return machineerror(a, 994);
  int64_t r = p->rank;
  dataelement* extents = vectorshape(r);
  releasedata(p);
  p->data_pointer = p->shape_pointer;  // its elements already are the integer extents
  p->shape_pointer = extents;
  p->rank = 1;
  p->depth = 1;
  p->flags = r == 0 ? ISVECTOR | ISEMPTY : ISVECTOR | HASINTEGER | (r == 1 ? ISONEELEMENT : 0u);
  setcount(p, static_cast<uint64_t>(r));
  return NEXT;
}

// RANK's and DEPTH's integer in place of the value.
stepresult query(activation& a, int64_t value) {
  dropvalue(a.top);
  queryat(a.top, value);
  return NEXT;
}

stepresult rank(activation& a) {
  return query(a, a.top->rank);
}

stepresult depth(activation& a) {
  return query(a, a.top->depth);
}

// ---- Ravel and enlist ----

stepresult ravelled(activation& a) {
  point* p = a.top;
  if (!isvalue(p)) return machineerror(a, 994);
  if (p->rank == 1) return NEXT;
  int64_t n = p->rank == 0 && !p->data_pointer ? 0 : p->elements;
  dataelement* shape = vectorshape(n);
  if (p->rank == 0) {
    try {
      holdasarray(p);
    } catch (...) {
      release(shape);
      throw;
    }
    p->depth = std::max<int16_t>(p->depth, 1);
  }
  release(p->shape_pointer);
  p->shape_pointer = shape;
  p->rank = 1;
  p->flags &= ~(ISSCALAR | ISARRAY | ISONEELEMENT);
  p->flags |= ISVECTOR | (n == 1 ? ISONEELEMENT : 0u);
  return NEXT;
}

stepresult ravel(activation& a) {
  return ravelled(a);
}

stepresult enlist(activation& a) {
  point* p = a.top;
  if (!(p->flags & STRUCTURED) || !hasdata(p)) return ravelled(a);
  point r{};
  r.flags = p->flags;
  uint64_t n = enlist1(&r, p, p->elements);
  if (n > UINT32_MAX) return machineerror(a, 1100);
  if (n == 0) {
    dropvalue(p);
    *p = emptyresult(0, 1);
    return NEXT;
  }
  int64_t extent = static_cast<int64_t>(n);
  r.shape_pointer = vectorshape(extent);
  // enlist2 writes each of the n leaves whole.
  try {
    r.data_pointer = newunsetdata(n);
  } catch (...) {
    release(r.shape_pointer);
    throw;
  }
  enlist2(cells(r), cells(p), p->elements);
  for (uint64_t i = 0; i < n; ++i) copyelement(&cellat(r, i), cellat(r, i), false);
  // Leaves that are enclosed non-values stay boxed: the kinds come from what was written.
  kinds k = kindsof(cells(r), n);
  uint32_t kept = r.flags & ~(RESULTKINDS | STRUCTURED | SHAPEBITS | ISSTRUCTURE);
  r.flags = kept | k.flags | shapeclass(1, n) | complexed(k.flags, KINDBITS);
  r.rank = 1;
  r.depth = k.depth;
  setcount(&r, n);
  tally::mainelements(n);
  dropvalue(p);
  *p = r;
  return NEXT;
}

// ---- Enclose and disclose ----

stepresult enclose(activation& a) {
  point* p = a.top;
  bool atom = a.pc->aux == op::NUMBER;
  if (!atom && (p->flags & ISSCALAR)) return NEXT;
  if (!atom && !enclosable(*p)) return machineerror(a, 994);
  point e{};
  e.shape_pointer = vectorshape(1);
  try {
    e.data_pointer = newdata(1);
    cellat(e, 0).subarray = newbox(*p);
  } catch (...) {
    release(e.data_pointer);
    release(e.shape_pointer);
    throw;
  }
  cellat(e, 0).kind = SUBARRAY;
  // The atom keeps the depth of what it encloses, as a backquoted vector constant is of depth 0.
  e.depth = atom ? p->depth : enclosingdepth(p);
  e.elements = 1;
  e.rank = 1;
  // Both forms hold one extent; the atom is marked a scalar enclosure, as a backquoted vector
  // constant is.
  e.flags = atom ? ISSCALAR | ISSTRUCTURE | STRUCTURED
                 : ISSTRUCTURE | ISVECTOR | ISONEELEMENT | STRUCTURED;
  *p = e;
  return NEXT;
}

// The value of a one-element enclosure replaces it.
void open(point* p) { openenclosure(p); }

stepresult disclose(activation& a) {
  point* p = a.top;
  if (!(p->flags & STRUCTURED) || !hasdata(p)) return NEXT;
  if (p->elements != 1) return machineerror(a, 973);
  if (enclosure(p)) open(p);
  return NEXT;
}

// ---- First and rest ----

// FIRST of a vector of cells: element 0 as a scalar, whose data block then owns what it holds.
// Out of line, so that a packed vector's, the commoner, saves no registers for it.
[[gnu::noinline]] stepresult firstcell(activation& a) {
  point* p = a.top;
  dataelement& e0 = cellat(p, 0);
  if (!copyablekind(e0.kind)) return machineerror(a, 994);
  int32_t kind = e0.kind;
  int16_t depth = kind == SUBARRAY ? enclosingdepth(e0.subarray) : 0;
  if (blockcount(p->data_pointer) == 1) {
    // A block of one cell already (a one-element vector's) is kept as it is, without a call. A
    // larger one's first cell moves into a one-cell block, made before anything is given up,
    // and the larger one goes back unwalked, as its other cells' holds have gone: made smaller
    // in place, it would take the allocator's slow way at every such step.
    dataelement* one = blocksize(p->data_pointer) == cellbytes(1) ? nullptr : newunsetcells(1);
    if (p->elements > 1) dereferencedataelems(cells(p) + 1, p->elements - 1);
    if (one) {
      *one = e0;
      freeblock(p->data_pointer);
      p->data_pointer = one;
    }
  } else {
    // A small integer is the shared block that holds it.
    dataelement* one = kind == OCTONION || kind == FILEKIND ? copiedcells(&e0, 1, 1, p->flags, true)
                                                            : sharedcopy(e0);
    if (!one) one = copiedcell(e0);
    releasedata(p);
    p->data_pointer = one;
  }
  releaseshape(p->shape_pointer);
  p->rank = 0;
  p->depth = depth;
  setcount(p, 1);
  p->flags = elementflags(p->flags, kind);
  return NEXT;
}

// FIRST of a vector: element 0 as a scalar.
stepresult firstelement(activation& a) {
  point* p = a.top;
  if (!ispacked(*p)) return firstcell(a);
  dataelement* one = newunsetcells(1);  // written whole
  *one = cellvalue(*p, 0);
  releasedata(p);
  p->data_pointer = one;
  releaseshape(p->shape_pointer);
  p->rank = 0;
  p->depth = 0;
  setcount(p, 1);
  p->flags &= ~(SHAPEBITS | PACKED);
  p->flags |= ISSCALAR;
  return NEXT;
}

// FIRST of an array: item 0 along the last axis. Out of line, so that FIRST's commoner ways (an
// enclosure opened, a vector's first element) save no registers for it.
[[gnu::noinline]] stepresult firstitem(activation& a) {
  point* p = a.top;
  int32_t r = p->rank;
  uint64_t m = p->elements / static_cast<uint64_t>(extent(p, r - 1));
  // A packed item of two elements or more stays packed; fewer are cells.
  if (m < 2) ascells(*p);
  const bool packed = ispacked(*p);
  bool shared = blockcount(p->data_pointer) != 1;
  bool mixedkinds = p->flags & (COMPLEXED | STRUCTURED);
  if (shared && !packed && !copyable(cells(p), mixedkinds ? m : 1)) return machineerror(a, 994);
  dataelement* shape = newshapeof(p, r - 1);
  if (shared) {
    dataelement* fresh;
    try {
      fresh = packed ? packedcopy(p,
                                  {.how = copyplan::straight,
                                   .from = packedbase<unsigned char>(p->data_pointer),
                                   .length = m},
                                  m, m, a.pc)
                     : copiedrun(cells(p), m, p->flags, a.pc);
    } catch (...) {
      release(shape);
      throw;
    }
    releasedata(p);
    p->data_pointer = fresh;
  } else {
    if (!packed) dereferencedataelems(cells(p) + m, static_cast<int64_t>(p->elements - m));
    p->data_pointer = static_cast<dataelement*>(Reallocate(
        p->data_pointer, packed ? packedbytes(packedkindof(*p), m) : cellbytes(m)));
  }
  releasecell(p->shape_pointer);  // the array's, of rank 2 or more
  p->shape_pointer = shape;
  p->rank = r - 1;
  p->depth = 1;
  setcount(p, m);
  if (mixedkinds) {
    kinds k = kindsof(cells(p), m);
    p->flags &= ~(HASFILE | KINDBITS | STRUCTURED | COMPLEXED | ISSTRUCTURE);
    p->flags |= k.flags;
    p->depth = k.depth;
  }
  p->flags |= complexed(p->flags, KINDBITS | STRUCTURED);
  p->flags = (p->flags & ~SHAPEBITS) | shapeclass(r - 1, m);
  tally::mainelements(m);
  return NEXT;
}

stepresult first(activation& a) {
  point* p = a.top;
  if (p->rank <= 0) return NEXT;
  bool firstone = a.pc->aux == op::FIRST;
  if (!hasdata(p)) {
    point fill = p->flags & HASASCII ? blank() : integerscalar(0, NUMBER);
    dropvalue(p);
    *p = fill;
    return NEXT;
  }
  if (firstone && enclosure(p)) {
    open(p);
    return NEXT;
  }
  if (firstone || p->rank == 1) return firstelement(a);
  return firstitem(a);
}

// REST's empty result: r extents of 0, no elements.
void emptyrest(point* p, int32_t r) {
  uint32_t ascii = p->flags & HASASCII;
  std::vector<int64_t> zeros(static_cast<size_t>(r), 0);
  dataelement* shape = r ? newshape(zeros.data(), r) : nullptr;
  releasedata(p);
  release(p->shape_pointer);
  p->shape_pointer = shape;
  p->rank = r;
  p->flags &= ~(SHAPEBITS | ISSTRUCTURE | HASFILE | KINDBITS | STRUCTURED | COMPLEXED | PACKED);
  p->flags |= ISEMPTY | ascii | (r == 1 ? ISVECTOR : 0u);
  p->depth = 0;
  setcount(p, 0);
}

// REST's result in p: `fresh`, `count` elements of rank `rank` in `shape`, their kinds k (of
// every element where the operand's kinds were mixed); the operand's blocks let go of.
[[gnu::always_inline]] inline void restresult(point* p, dataelement* fresh, dataelement* shape,
                                              int32_t rank, uint64_t count, kinds k,
                                              bool mixedkinds) {
  releasedata(p);
  releaseshape(p->shape_pointer);
  p->data_pointer = fresh;
  p->shape_pointer = shape;
  p->rank = rank;
  p->depth = rank == 0 && !(k.flags & STRUCTURED) ? 0 : k.depth;
  if (mixedkinds)
    p->flags = (p->flags & ~(HASFILE | KINDBITS | STRUCTURED | COMPLEXED | ISSTRUCTURE)) | k.flags;
  else
    p->flags = k.flags;
  p->flags |= complexed(p->flags, KINDBITS);
  p->flags = (p->flags & ~SHAPEBITS) | shapeclass(rank, count);
  setcount(p, count);
  tally::mainelements(count);
}

// REST of a vector of cells, the commonest (a pair's second half, a list's tail): its cells after
// the first, with their holds, without the axes and layouts of the general path below. A pair's,
// a tree node's, is compiled apart with its one cell's count known, so that its loops fold away.
[[gnu::always_inline]] inline stepresult vectorrestof(activation& a, point* p, uint64_t count) {
  const dataelement* from = cells(p) + 1;
  const bool mixedkinds = p->flags & (COMPLEXED | STRUCTURED);
  if (!copyable(from, mixedkinds ? count : 1)) return machineerror(a, 994);
  // A short vector's shape is the shared one, which nothing gives back should the copy fail.
  dataelement* shape = count < VECTORSHAPES ? vectorshape(static_cast<int64_t>(count)) : nullptr;
  dataelement* fresh = shape ? copiedrun(from, count, p->flags, a.pc) : nullptr;
  if (!shape) {
    shape = vectorshape(static_cast<int64_t>(count));
    fresh = orrelease(shape, [&] { return copiedrun(from, count, p->flags, a.pc); });
  }
  restresult(p, fresh, shape, 1, count, kindsof(fresh, mixedkinds ? count : 1), mixedkinds);
  return NEXT;
}
stepresult vectorrest(activation& a, point* p) {
  if (p->elements == 2) return vectorrestof(a, p, 1);
  return vectorrestof(a, p, p->elements - 1);
}

// REST of a short packed vector that no job would take: its values after the first copied at
// once into a block of its head, without the copy plan, as the plan's serial copy would. The
// block has the room of p's, up to the largest the thread keeps, so that the joins that put
// values back (a rotation's) grow nothing.
stepresult fewpackedrest(point* p) {
  const uint64_t count = p->elements - 1;
  const packedhead& h = headof(*p);
  const int32_t kind = packedkindof(*p);
  const size_t w = packedwidth(kind);
  const size_t held =
      std::min(static_cast<size_t>(blocksize(p->data_pointer)), cellbytes(KEPTCELLS));
  const size_t room = (held - sizeof(packedhead)) / w;
  void* block = newpacked(kind, h.form, h.attributes, std::max<size_t>(count, room));
  std::memcpy(packedbase<unsigned char>(block), packedbase<unsigned char>(p->data_pointer) + w,
              count * w);
  kinds k;
  k.flags = kindflag(kind) | PACKED;
  restresult(p, static_cast<dataelement*>(block), vectorshape(static_cast<int64_t>(count)), 1,
             count, k, false);
  return NEXT;
}

// REST of a packed pair: its second value as a cell, as the general way's copy of the pair's
// cells makes it, without the pair made cells first, in a block of the room of p's (as a short
// packed REST's).
stepresult packedpairrest(point* p) {
  const size_t room = cellsinbytes(static_cast<size_t>(blocksize(p->data_pointer)));
  dataelement* one = newunsetcells(std::clamp<size_t>(room, 1, KEPTCELLS));  // written whole
  *one = cellvalue(*p, 1);
  kinds k;
  k.flags = kindflag(one->kind);
  restresult(p, one, vectorshape(1), 1, 1, k, false);
  return NEXT;
}

stepresult rest(activation& a) {
  point* p = a.top;
  if (!isvalue(p)) return NEXT;
  bool rrest = a.pc->aux == op::REDUCE;
  if (!hasdata(p) || p->elements == 1) {
    emptyrest(p, rrest ? 1 : p->rank);
    return NEXT;
  }
  int32_t r = p->rank;
  if (r == 1 && !rrest && !ispacked(*p)) return vectorrest(a, p);
  if (r == 1 && !rrest && p->elements == 2) return packedpairrest(p);
  if (r == 1 && !rrest && p->elements > 2 && p->elements <= VECTORSHAPES &&
      !worth_posting(p->elements - 1, 1, a.pc->opcode))
    return fewpackedrest(p);
  uint64_t n = p->elements;
  uint64_t er = static_cast<uint64_t>(extent(p, r - 1));
  uint64_t m = n / er;
  if (er == 1) {
    emptyrest(p, rrest ? 1 : r);
    return NEXT;
  }
  uint64_t count = n - m;
  // A packed rest of two elements or more stays packed; fewer are cells.
  if (count < 2) ascells(*p);
  const bool packed = ispacked(*p);
  bool mixedkinds = p->flags & (COMPLEXED | STRUCTURED);
  if (!packed && !copyable(cells(p) + m, mixedkinds ? n - m : 1)) return machineerror(a, 994);
  const auto last = static_cast<int64_t>(er - 1);
  int32_t rank = rrest && last == 1 ? r - 1 : r;
  // A vector's shape is the shared one of its extent; an array's a new block.
  dataelement* shape = rank == 1 ? vectorshape(rank == r ? last : extent(p, 0))
                       : rank    ? newshapeof(p, rank)
                                 : nullptr;
  if (rank == r && rank > 1) shape[r - 1].integer = last;
  dataelement* fresh;
  try {
    fresh = packed ? packedcopy(p,
                                {.how = copyplan::straight,
                                 .from = packedbase<unsigned char>(p->data_pointer) +
                                         m * packedwidth(packedkindof(*p)),
                                 .length = count},
                                count, count, a.pc)
                   : copiedrun(cells(p) + m, count, p->flags, a.pc);
  } catch (...) {
    release(shape);
    throw;
  }
  kinds k;
  if (packed) k.flags = kindflag(packedkindof(*p)) | PACKED;
  else k = kindsof(fresh, mixedkinds ? count : 1);
  restresult(p, fresh, shape, rank, count, k, mixedkinds);
  return NEXT;
}

// ---- Mirror, reverse and transpose ----

// Replaces the data block with one whose element i is old element from(i), taken in order, and
// the shape block with `shape` when one is given. Storage running out while the cells are
// copied gives up the new blocks and leaves the value as it was.
// A packed value's values in a new packed block of its head, value i old value from(i), T of
// their width.
template <class T, typename Source>
dataelement* reorderedvalues(const point* p, Source& from) {
  const packedhead& h = headof(*p);
  void* block = newpacked(packedkindof(*p), h.form, h.attributes, p->elements);
  const T* old = packedbase<T>(p->data_pointer);
  T* to = packedbase<T>(block);
  for (uint64_t i = 0; i < p->elements; ++i) to[i] = old[from(i)];
  return static_cast<dataelement*>(block);
}

template <typename Source>
void reorder(point* p, Source from, dataelement* shape = nullptr) {
  uint64_t n = p->elements;
  uint32_t flags = p->flags;
  dataelement* fresh;
  try {
    if (ispacked(*p)) {
      fresh = packedwidth(packedkindof(*p)) == 1 ? reorderedvalues<unsigned char>(p, from)
                                                 : reorderedvalues<uint64_t>(p, from);
    } else {
      const dataelement* old = cells(p);
      fresh = filledcells(n, flags, [&](dataelement* to) {
        if (cellsholdblocks(flags)) {
          for (uint64_t i = 0; i < n; ++i) copyelement(to + i, old[from(i)], true);
        } else {
          for (uint64_t i = 0; i < n; ++i) copyplaincell(to[i], old[from(i)]);
        }
      });
    }
  } catch (...) {
    release(shape);
    throw;
  }
  releasedata(p);
  p->data_pointer = fresh;
  if (shape) {
    release(p->shape_pointer);
    p->shape_pointer = shape;
  }
  tally::mainelements(n);
}

stepresult mirror(activation& a) {
  point* p = a.top;
  if (!hasdata(p) || p->elements == 1) return NEXT;
  uint64_t n = p->elements;
  if (ispacked(*p) && !worth_posting(n, 1, a.pc->opcode)) {
    // Serially by the values' one loop, without the copy plan: most reversed vectors are short.
    // A block held by p alone has its values change places in it.
    const bool bytes = packedwidth(packedkindof(*p)) == 1;
    if (blockcount(p->data_pointer) == 1) {
      if (bytes) std::ranges::reverse(packedvalues<unsigned char>(*p));
      else std::ranges::reverse(packedvalues<uint64_t>(*p));
    } else {
      const auto from = [last = n - 1](uint64_t i) { return last - i; };
      dataelement* fresh = bytes ? reorderedvalues<unsigned char>(p, from)
                                 : reorderedvalues<uint64_t>(p, from);
      releasedata(p);
      p->data_pointer = fresh;
    }
    tally::mainelements(n);
    return NEXT;
  }
  if (ispacked(*p)) {
    dataelement* fresh = packedcopy(
        p, {.how = copyplan::reversed, .from = packedbase<unsigned char>(p->data_pointer), .length = n},
        n, n, a.pc);
    releasedata(p);
    p->data_pointer = fresh;
    tally::mainelements(n);
    return NEXT;
  }
  if (!copyableall(p)) return machineerror(a, 994);
  if (cellsholdblocks(p->flags)) {
    reorder(p, [last = n - 1](uint64_t i) { return last - i; });
    return NEXT;
  }
  dataelement* fresh =
      plaincopy({.how = copyplan::reversed, .from = cells(p), .length = n}, n, n, a.pc);
  releasedata(p);
  p->data_pointer = fresh;
  tally::mainelements(n);
  return NEXT;
}

stepresult transpose(activation& a) {
  point* p = a.top;
  if (p->flags & ISADDRESS) return machineerror(a, 159);
  if (!hasdata(p) || p->rank < 2) return NEXT;
  if (p->rank > 8) return machineerror(a, 970);
  if (!copyableall(p)) return machineerror(a, 994);
  int32_t r = p->rank;
  std::vector<int64_t> e = extentsof(p), step(static_cast<size_t>(r)), index(static_cast<size_t>(r));
  step[0] = 1;
  for (int32_t k = 1; k < r; ++k) step[k] = step[k - 1] * e[k - 1];
  std::vector<int64_t> reversed(e.rbegin(), e.rend());
  dataelement* shape = newshape(reversed.data(), r);
  // Walks the old positions with the old last axis fastest, which is the new storage order.
  int64_t position = 0;
  reorder(p, [&](uint64_t i) {
    if (i == 0) return static_cast<uint64_t>(0);
    int32_t k = r - 1;
    for (++index[k], position += step[k]; k > 0 && index[k] == e[k]; --k) {
      position -= e[k] * step[k];
      index[k] = 0;
      ++index[k - 1];
      position += step[k - 1];
    }
    return static_cast<uint64_t>(position);
  }, shape);
  return NEXT;
}

// ---- Catenate ----

// What CATENATE joins: the elements of values and the file elements OPEN makes, whose copies
// share the file's stream.
bool joinable(int32_t kind) { return copyablekind(kind) || kind == FILEKIND; }

// Copies the elements of p into data from cell `at` on, each octonion with a block of its own.
void joincopies(dataelement* data, const point* p, uint64_t at) {
  copycells(data + at, cells(p), p->elements, p->flags, true);
}

// The cells of L and R joined. L's own block (held by L alone) grows in place and stays L's
// should R's copies fail, holding L's cells as before; any other L is copied into a new block.
// Cells that hold no block, in a copy no job would take, are copied at once, without the copy
// plan, as packedjoined copies values. Nothing of either operand is given up here.
dataelement* joined(point* l, const point* r, uint64_t n, point* instruction) {
  uint64_t nl = l->elements;
  bool plain = !cellsholdblocks(r->flags);
  if (blockcount(l->data_pointer) != 1) {
    if (plain && !cellsholdblocks(l->flags)) {
      if (!worth_posting(n, 1, instruction->opcode)) {
        dataelement* to = newunsetdata(n);
        copyplain(to, cells(l), nl);
        copyplain(to + nl, cells(r), n - nl);
        return to;
      }
      return plaincopy({.how = copyplan::straight, .from = cells(l), .length = nl,
                        .then = cells(r)},
                       n, n, instruction);
    }
    return filledcells(n, l->flags | r->flags, [&](dataelement* data) {
      joincopies(data, l, 0);
      joincopies(data, r, nl);
    });
  }
  if (plain && !worth_posting(n - nl, 1, instruction->opcode)) {
    // Copied at once, every cell past L's written: the grown part needs no zeros. A block made
    // with room for more (a short COMPRESS's) takes them as it is.
    if (static_cast<size_t>(blocksize(l->data_pointer)) < cellbytes(n))
      l->data_pointer =
          static_cast<dataelement*>(growunset(l->data_pointer, cellbytes(n), cellbytes(nl)));
    copyplain(cells(l) + nl, cells(r), n - nl);
    return cells(l);
  }
  l->data_pointer = static_cast<dataelement*>(Reallocate(l->data_pointer, cellbytes(n)));
  if (plain) {
    runcopy({.how = copyplan::straight, .to = cells(l) + nl, .from = cells(r), .length = n - nl},
            n - nl, instruction);
    return cells(l);
  }
  try {
    joincopies(cells(l), r, nl);
  } catch (...) {
    giveupcells(cells(l) + nl, n - nl);  // the grown part is zero where no copy reached
    throw;
  }
  return cells(l);
}

// The head an operand's elements would have in a packed join, as a packed block holds it
// (core/elements.h): a packed vector's, or a one-element operand's of a packable kind, its name
// aside; 0 for any other. In line: every join asks it of both operands.
[[gnu::always_inline]] inline uint64_t joinhead(const point* p) {
  uint64_t w;
  if (ispacked(*p)) {
    std::memcpy(&w, p->data_pointer, sizeof w);
    return w;
  }
  if (p->elements != 1 || p->rank > 1 || (p->flags & (COMPLEXED | STRUCTURED))) return 0;
  const dataelement& c = cellat(p, 0);
  if (!packablekind(c.kind)) return 0;
  const packedhead h{c.kind + PACKEDKIND, c.form, unnamedattributes(c)};
  std::memcpy(&w, &h, sizeof w);
  return w;
}

// The values of an operand in a packed join, whose width is w: a packed vector's, or a one-element
// operand's value in its cell.
const unsigned char* joinvalues(const point* p, size_t w) {
  if (ispacked(*p)) return packedbase<unsigned char>(p->data_pointer);
  const dataelement& c = cellat(p, 0);
  return w == 1 ? &c.ascii : reinterpret_cast<const unsigned char*>(&c.integer);
}

// A serial join's copy of values: one 8-byte value, the commonest right operand (a number
// ravelled), without a call.
inline void joinedvalues(unsigned char* to, const unsigned char* from, size_t bytes) {
  if (bytes == 8) std::memcpy(to, from, 8);
  else std::memcpy(to, from, bytes);
}

// The block a packed join of n values of head h writes into: L's own, held by L alone and packed
// (a block with room for them, made for more as a mask's that COMPRESS reused, taking them as it
// is, any other grown in place), else a new one, into which L's values are still to be copied.
[[gnu::always_inline]] inline void* joinblock(point* l, const packedhead& h, uint64_t n) {
  if (!ispacked(*l) || blockcount(l->data_pointer) != 1)
    return newpacked(h.kind, h.form, h.attributes, n);
  const size_t bytes = packedbytes(h.kind, n);
  if (static_cast<size_t>(blocksize(l->data_pointer)) < bytes)
    l->data_pointer = static_cast<dataelement*>(
        growunset(l->data_pointer, keptsize(bytes), packedbytes(h.kind, l->elements)));
  return l->data_pointer;
}

// The head of a packed join's values, from the head word of its operands (joinhead).
inline packedhead joinedhead(uint64_t head) {
  packedhead h;
  std::memcpy(&h, &head, sizeof h);
  h.kind -= PACKEDKIND;
  return h;
}

// The values of L and R, of head h, joined at once, without the copy plan, as a join no job would
// take is: most joins of a program's small steps are short. Nothing of either operand is given
// up here.
[[gnu::always_inline]] inline dataelement* serialjoined(point* l, const point* r, uint64_t n,
                                                        const packedhead& h) {
  void* block = joinblock(l, h, n);
  const size_t w = packedwidth(h.kind);
  const uint64_t nl = l->elements;
  unsigned char* to = packedbase<unsigned char>(block);
  if (block != l->data_pointer) std::memcpy(to, joinvalues(l, w), nl * w);
  joinedvalues(to + nl * w, joinvalues(r, w), (n - nl) * w);
  return static_cast<dataelement*>(block);
}

// The values of L and R joined into a packed block of L's head (joinblock's). Nothing of either
// operand is given up here.
dataelement* packedjoined(point* l, const point* r, uint64_t n, uint64_t head,
                          point* instruction) {
  const packedhead h = joinedhead(head);
  if (!worth_posting(n, 1, instruction->opcode)) return serialjoined(l, r, n, h);
  void* block = joinblock(l, h, n);
  const size_t w = packedwidth(h.kind);
  const uint64_t nl = l->elements;
  unsigned char* to = packedbase<unsigned char>(block);
  if (block == l->data_pointer) {
    runcopy({.how = copyplan::straight, .to = to + nl * w, .from = joinvalues(r, w),
             .length = n - nl, .width = static_cast<uint8_t>(w)},
            n - nl, instruction);
    return l->data_pointer;
  }
  try {
    runcopy({.how = copyplan::straight, .to = to, .from = joinvalues(l, w), .length = nl,
             .then = joinvalues(r, w), .width = static_cast<uint8_t>(w)},
            n, instruction);
  } catch (...) {
    release(block);
    throw;
  }
  return static_cast<dataelement*>(block);
}

// The code refusing the copy of an operand's elements, 0 when they can be copied.
int catenaterefusal(const point* p) {
  if (p->flags & (COMPLEXED | STRUCTURED)) {
    for (uint64_t i = 0; i < p->elements; ++i)
      if (!joinable(cellat(p, i).kind)) return 994;
    return 0;
  }
  int32_t kind = cellat(p, 0).kind;
  return kind != SUBARRAY && joinable(kind) ? 0 : 991;
}

// CATENATE's end: L takes the join's shape, data and flags, its own let go of, and R goes.
[[gnu::always_inline]] inline void joinend(activation& a, dataelement* shape, dataelement* data, uint32_t flags, int16_t depth,
             uint64_t n) {
  point* l = a.top - 1;
  if (data == l->data_pointer) {
    // A scalar's holder holds its element's name; the array's cell holds none.
    if (l->rank == 0) letgoname(data[0]);
    l->data_pointer = nullptr;
  } else {
    releasedata(l);
  }
  release(l->shape_pointer);
  l->shape_pointer = shape;
  l->data_pointer = data;
  l->rank = 1;
  l->depth = depth;
  l->flags = flags;
  setcount(l, n);
  popright(a);
  tally::mainelements(n);
}

// The commonest join of a program's small steps: a packed vector and a packed vector or one
// element of its head, into a short packed vector that no job would take. The general join's
// steps (its shape is shared, its flags the left operand's), without the tests of the ways such
// operands cannot take; false, nothing done, for any other operands.
[[gnu::flatten]] bool fewjoin(activation& a, point* l, point* r) {
  if (!((l->flags | r->flags) & PACKED) || l->rank > 1 || r->rank > 1) return false;
  // A packed operand has its data, two elements or more: only the other is asked.
  if (const point* other = ispacked(*l) ? r : l; !ispacked(*other) && !hasdata(other))
    return false;
  const uint64_t n = l->elements + r->elements;
  if (static_cast<int64_t>(n) >= VECTORSHAPES || worth_posting(n, 1, a.pc->opcode)) return false;
  const uint64_t head = joinhead(l);
  if (!head || joinhead(r) != head) return false;
  dataelement* data = serialjoined(l, r, n, joinedhead(head));
  // One head: one kind, neither operand mixed, none a file or a box.
  joinend(a, vectorshape(static_cast<int64_t>(n)), data,
          (l->flags & ~(SHAPEBITS | ISSTRUCTURE)) | ISVECTOR | PACKED, 1, n);
  return true;
}

stepresult catenate(activation& a) {
  point* l = a.top - 1;
  point* r = a.top;
  if (fewjoin(a, l, r)) return NEXT;
  if (!isvalue(l) || !isvalue(r)) return machineerror(a, 994);
  if (!hasdata(l)) {
    if (hasdata(r)) {
      dropvalue(l);
      *l = *r;
      --a.top;
    } else {
      popright(a);
    }
    return NEXT;
  }
  if (l->rank >= 2 || r->rank >= 2) return machineerror(a, 994);
  if (!hasdata(r)) {
    popright(a);
    return NEXT;
  }
  uint64_t nl = l->elements, nr = r->elements, n = nl + nr;
  if (n > UINT32_MAX) return machineerror(a, 1100);
  // Packed operands of one head join packed, and so do two numbers of one head, as a literal of
  // them is (a string stays cells); else the cells' join takes them as cells.
  const uint32_t kinds = (l->flags | r->flags) & KINDBITS;
  const bool twonumbers = n == 2 && packing && (kinds == HASINTEGER || kinds == HASREAL);
  const uint64_t head = (l->flags | r->flags) & PACKED || twonumbers ? joinhead(l) : 0;
  const bool packedjoin = head && joinhead(r) == head;
  if (!packedjoin) {
    ascells(*l);
    ascells(*r);
  }
  bool inplace = blockcount(l->data_pointer) == 1;
  int code = packedjoin ? 0 : catenaterefusal(r);
  if (!code && !inplace && !packedjoin) code = catenaterefusal(l);
  if (code) return machineerror(a, code);

  // The whole result is made before either operand gives up anything: storage running out
  // leaves both as they were.
  // A short result's shape is shared; a longer one's is an operand's it alone holds, or new.
  int64_t extent = static_cast<int64_t>(n);
  const bool shared = extent < VECTORSHAPES;
  bool leftshape = !shared && l->rank == 1 && blockcount(l->shape_pointer) == 1;
  bool rightshape = !shared && !leftshape && r->rank == 1 && blockcount(r->shape_pointer) == 1;
  dataelement* shape = leftshape    ? l->shape_pointer
                       : rightshape ? r->shape_pointer
                                    : vectorshape(extent);
  dataelement* data;
  try {
    data = packedjoin ? packedjoined(l, r, n, head, a.pc) : joined(l, r, n, a.pc);
  } catch (...) {
    if (!leftshape && !rightshape) release(shape);
    throw;
  }
  if (leftshape) l->shape_pointer = nullptr;
  if (rightshape) r->shape_pointer = nullptr;
  if (!shared) shape[0].integer = extent;
  uint32_t flags = l->flags | (r->flags & (HASFILE | KINDBITS | STRUCTURED));
  flags = (flags & ~(SHAPEBITS | ISSTRUCTURE)) | ISVECTOR;
  flags |= (l->flags | r->flags) & COMPLEXED;
  // A file among elements of another kind makes a mixed vector, as COLLECT and the vector
  // constants make one: its readers look at every element.
  if (flags & STRUCTURED) flags |= ISSTRUCTURE;
  else flags |= complexed(flags, KINDBITS | HASFILE);
  if (packedjoin) flags |= PACKED;
  joinend(a, shape, data, flags, flags & STRUCTURED ? std::max(l->depth, r->depth) : 1, n);
  return NEXT;
}

// ---- Compress and replicate ----

bool onevalue(const point* p) { return p->flags & (ISSCALAR | ISONEELEMENT); }

// The indices of a packed mask's positive values, into `at`, found without a branch an element;
// how many there are.
[[gnu::always_inline]] inline uint64_t keptindices(const point& c, uint8_t* at) {
  // The mask and its length read once: a store of an index may alias any value.
  const int64_t* mask = packedintegers(c).data();
  const uint64_t n = c.elements;
  uint64_t kept = 0;
  for (uint64_t i = 0; i < n; ++i) {
    at[kept] = static_cast<uint8_t>(i);
    kept += mask[i] > 0;
  }
  return kept;
}

// fewcompressed of a packed d by a mask c that keeps fewer than two of its values, or that holds
// its blocks alone (a comparison's result): the mask's block, which holds as many 8-byte values
// as d has elements, takes two values or more, and the result's shape is the shared one of its
// extent, so that the step makes and lets go of no block. One value kept is a cell, as the
// general way makes it, made in line whoever holds the mask (a name's mask, a body's position
// picked out of a vector).
[[gnu::noinline]] void intomask(activation& a, point* d, point* c, const uint8_t* at,
                                uint64_t kept) {
  const int64_t extent = static_cast<int64_t>(kept);
  dataelement* data = nullptr;
  if (kept == 1) {
    data = newunsetcells(1);  // before anything is given up
    *data = cellvalue(*d, at[0]);
  }
  if (kept >= 2) {
    void* block = c->data_pointer;
    c->data_pointer = nullptr;
    assert(static_cast<size_t>(blocksize(block)) >= packedbytes(packedkindof(*d), kept));
    *static_cast<packedhead*>(block) = headof(*d);
    selectpacked(*d, at, kept, block);
    data = static_cast<dataelement*>(block);
  }
  releaseshape(c->shape_pointer);
  if (c->data_pointer) popright(a);
  else --a.top;  // it holds nothing more
  d->flags = (d->flags & ~(SHAPEBITS | (kept >= 2 ? 0u : PACKED))) | shapeclass(1, kept);
  releasedata(d);
  releaseshape(d->shape_pointer);
  d->shape_pointer = vectorshape(extent);
  d->data_pointer = data;
  setcount(d, kept);
}

// fewcompressed of any other d: a new block for what it keeps. Out of line, as intomask is.
[[gnu::noinline]] void fewselected(activation& a, point* d, const uint8_t* at, uint64_t kept) {
  bool made;
  const point result = selection(*d, at, kept, false, made);
  popright(a);
  dropvalue(d);
  *d = result;
}

// A vector d compressed by a mask c of few elements, a packed vector of integers, which no job
// would take: the result the copy plan's passes make, at once, counted as the general way
// counts it. Two values or more kept of a packed d stay packed, with its head; else they are
// cells. d is packed, or of cells of one kind that hold no block. False, with nothing done, for
// any other operands.
bool fewcompressed(activation& a, point* d, point* c) {
  const uint64_t length = c->elements;
  if (!fewselectable(*d) || d->elements != length || worth_posting(length, 1, a.pc->opcode))
    return false;
  tally::mainelements(length);
  uint8_t at[FEWSELECTED];
  const uint64_t kept = keptindices(*c, at);
  if (ispacked(*d) && (kept < 2 || blockcount(c->data_pointer) == 1)) intomask(a, d, c, at, kept);
  else fewselected(a, d, at, kept);
  return true;
}

// Keeps the items of D whose mask value is positive: along the first axis, items of one element
// repeating every e1; along the last, runs of m elements.
stepresult compressalong(activation& a, bool lastaxis) {
  point* d = a.top - 1;
  point* c = a.top;
  if (!isvalue(d) || !isvalue(c)) return machineerror(a, !isvalue(c) ? 4 : 994);
  tally::mainelements(d->elements);
  if ((c->flags & (KINDBITS | HASFILE)) != HASINTEGER) return machineerror(a, 4);
  if (onevalue(c) && hasdata(c)) {
    if (cellat(c, 0).kind != INTEGER) return machineerror(a, 4);
    if (cellat(c, 0).integer > 0) {
      popright(a);
    } else {
      popright(a);
      dropvalue(d);
      *d = emptyresult(0, 0);
    }
    return NEXT;
  }
  if (!(c->flags & ISVECTOR)) return machineerror(a, 4);
  if (d->rank == 0) return machineerror(a, 31);
  int32_t axis = lastaxis ? d->rank - 1 : 0;
  uint64_t length = hasdata(c) ? c->elements : 0;
  if (static_cast<int64_t>(length) != extent(d, axis)) return machineerror(a, 31);
  uint64_t n = hasdata(d) ? d->elements : 0;
  // Each pass over the items meets `span` elements of each: along the last axis one pass over
  // runs of m, along the first n / e1 passes of one element each.
  uint64_t span = lastaxis && length ? n / length : 1;
  uint64_t passes = lastaxis ? 1 : length ? n / length : 0;
  copyplan plan{.how = copyplan::counting, .items = length, .span = span, .passes = passes};
  if (ispacked(*c)) plan.packedmask = packedintegers(*c).data();
  else plan.mask = cells(c);
  uint64_t kept = runcopy(plan, length, a.pc);
  if (kept == UINT64_MAX) return machineerror(a, 4);
  uint64_t count = length ? n / length * kept : 0;
  // Packed data gives a packed result of two elements or more; fewer are cells.
  if (count < 2) ascells(*d);
  if (ispacked(*d)) {
    plan.from = packedbase<unsigned char>(d->data_pointer);
    plan.width = static_cast<uint8_t>(packedwidth(packedkindof(*d)));
  } else if (hasdata(d)) {
    plan.from = cells(d);
  }

  plan.how = copyplan::selecting;
  plan.kept = kept;
  auto select = [&](dataelement* data) {
    const dataelement* from = cells(d);
    uint64_t out = 0;
    for (uint64_t pass = 0; pass < passes; ++pass)
      for (uint64_t item = 0; item < length; ++item, from += span) {
        if ((plan.packedmask ? plan.packedmask[item] : plan.mask[item].integer) <= 0) continue;
        copycells(data + out, from, span, d->flags, false);
        out += span;
      }
  };
  dataelement* shape = newshapeof(d, d->rank);
  shape[axis].integer = static_cast<int64_t>(kept);
  dataelement* data = nullptr;
  try {
    if (count && ispacked(*d)) data = packedcopy(d, plan, count, length, a.pc);
    else if (count && !cellsholdblocks(d->flags)) data = plaincopy(plan, count, length, a.pc);
    else if (count) data = filledcells(count, d->flags, select);
  } catch (...) {
    release(shape);
    throw;
  }
  uint32_t flags = d->flags;
  int16_t depth = d->depth;
  if (flags & (COMPLEXED | STRUCTURED | HASOCTONION)) {
    kinds k = kindsof(data, count);
    flags = (flags & ~(HASFILE | KINDBITS | STRUCTURED | COMPLEXED | ISSTRUCTURE)) | k.flags;
    flags |= complexed(k.flags, KINDBITS | STRUCTURED);
  }
  flags = (flags & ~SHAPEBITS) | shapeclass(d->rank, count);
  point result{};
  result.rank = d->rank;
  result.flags = flags;
  result.depth = depth;
  result.shape_pointer = shape;
  result.data_pointer = data;
  setcount(&result, count);
  popright(a);
  dropvalue(d);
  *d = result;
  return NEXT;
}

// A vector by a packed vector of integers, the commonest mask, tries the short way before the
// general entry, whose checks such operands pass.
template <bool lastaxis>
stepresult compressing(activation& a) {
  point* c = a.top;
  if ((c->flags & (KINDBITS | HASFILE | ISVECTOR | PACKED)) == (HASINTEGER | ISVECTOR | PACKED) &&
      fewcompressed(a, a.top - 1, c))
    return NEXT;
  return compressalong(a, lastaxis);
}

// The RESHAPE case: the data below, the shape on top.
stepresult reshapecase(activation& a, point* shape) {
  if (reshape(a.top - 1, shape, a.pc, runcopy)) return ERROREXIT;
  tally::mainelements(a.top[-1].elements);
  return NEXT;
}

stepresult reshapeinstruction(activation& a) {
  if (reshapecase(a, a.top) == ERROREXIT) return ERROREXIT;
  --a.top;  // reshape consumed the shape point
  return NEXT;
}

stepresult replicate(activation& a) {
  point* d = a.top - 1;
  point* c = a.top;
  if (!(c->flags & HASINTEGER) || !hasdata(c) || cellvalue(*c, 0).kind != INTEGER)
    return machineerror(a, 994);
  int64_t count = cellvalue(*c, 0).integer;
  if (count < 0) return machineerror(a, 113);
  if (count == 0) {
    popright(a);
    dropvalue(d);
    *d = emptyresult(0, 1);
    return NEXT;
  }
  if (count == 1) {
    popright(a);
    tally::mainelements(d->elements);
    return NEXT;
  }
  uint64_t n = hasdata(d) ? d->elements : 0;
  if (n && static_cast<uint64_t>(count) > UINT32_MAX / n) return machineerror(a, 1100);
  int64_t length = count * static_cast<int64_t>(n);
  point shape{};
  shape.rank = 1;
  shape.depth = 1;
  shape.flags = ISVECTOR | ISONEELEMENT | HASINTEGER;
  shape.shape_pointer = vectorshape(1);
  try {
    shape.data_pointer = newshape(&length, 1);
  } catch (...) {
    release(shape.shape_pointer);
    throw;
  }
  shape.elements = 1;
  stepresult made;
  try {
    made = reshapecase(a, &shape);
  } catch (...) {  // storage ran out: the shape is not consumed
    dropvalue(&shape);
    throw;
  }
  if (made == ERROREXIT) {
    dropvalue(&shape);
    return ERROREXIT;
  }
  popright(a);
  return NEXT;
}

// ---- Deal ----

constexpr double TWO63 = 9223372036854775808.0;
constexpr double PERIOD = 2147483646.0;  // the draws 1 to 2^31 - 2

double systemreal(const point& q) {
  if (!q.data_pointer) return 0.0;
  const dataelement& e = cellat(q, 0);
  return e.kind == REAL ? e.real : e.kind == INTEGER ? static_cast<double>(e.integer) : 0.0;
}

int64_t systeminteger(const point& q) {
  return q.data_pointer && cellat(q, 0).kind == INTEGER ? cellat(q, 0).integer : 0;
}

// A real within #CT of a non-negative integer gives that integer; else 42.
int tolerantcount(double x, double ct, uint64_t* n) {
  if (!(x >= 0) || !(x < TWO63)) return 42;
  double v;
  if (std::floor(x) == std::ceil(x - ct)) v = std::floor(x);
  else if (std::ceil(x) == std::floor(x + ct)) v = std::ceil(x);
  else return 42;
  if (!(v < TWO63)) return 42;
  *n = static_cast<uint64_t>(v);
  return 0;
}

int dealcounts(const dataelement& left, const dataelement& right, double ct, uint64_t* m,
               uint64_t* k) {
  if (left.kind == INTEGER && right.kind == INTEGER && left.integer >= 0 && right.integer >= 0) {
    *m = static_cast<uint64_t>(left.integer);
    *k = static_cast<uint64_t>(right.integer);
    return 0;
  }
  if (left.kind != REAL) return 144;
  if (int code = tolerantcount(left.real, ct, m)) return code;
  if (right.kind == REAL) return tolerantcount(right.real, ct, k);
  if (right.kind != INTEGER) return 144;
  if (right.integer < 0) return 42;
  *k = static_cast<uint64_t>(right.integer);
  return 0;
}

double draw(double m, double g, double divisor) { return std::trunc(m * g / divisor); }

// How many distinct values the draws of a population of m can give: every integer between
// the lowest and the highest draw when one step of the generator moves a draw by less than 1,
// one value per generator state otherwise. 0 when the draws would not fit in an integer.
double reachable(double m, double divisor, int64_t io) {
  if (divisor == 0) return 0;
  double low = draw(m, 1, divisor), high = draw(m, PERIOD, divisor);
  if (std::fabs(low) + std::fabs(static_cast<double>(io)) >= TWO63 / 2 ||
      std::fabs(high) + std::fabs(static_cast<double>(io)) >= TWO63 / 2)
    return 0;
  return std::fabs(m / divisor) < 1 ? std::fabs(high - low) + 1 : PERIOD;
}

stepresult deal(activation& a) {
  std::swap(a.top[0], a.top[-1]);  // DEAL's own effect, kept also when it fails
  point* left = a.top;
  point* right = a.top - 1;
  if (!onevalue(left) || !onevalue(right) || !hasdata(left) || !hasdata(right))
    return machineerror(a, 42);
  uint64_t m = 0, k = 0;
  double ct = systemreal(a.quads[6]);
  if (int code = dealcounts(cellat(left, 0), cellat(right, 0), ct, &m, &k))
    return machineerror(a, code);
  if (m < k) return machineerror(a, 43);
  int64_t io = systeminteger(a.quads[2]);
  double divisor = static_cast<double>(io) + 2147483647.0;
  double md = static_cast<double>(m);
  if (k > 0 && static_cast<double>(k) > reachable(md, divisor, io)) return machineerror(a, 43);

  // Drawn first: the containers are what storage may fail, and no block is yet to let go.
  std::vector<int64_t> values;
  values.reserve(k);
  std::unordered_set<int64_t> drawn;
  drawn.reserve(k);
  while (values.size() < k) {
    double g = static_cast<double>(static_cast<uint64_t>(PRNGS(&interp.prngs_seed)));
    int64_t v = io + static_cast<int64_t>(draw(md, g, divisor));
    if (drawn.insert(v).second) values.push_back(v);
  }
  int64_t extent = static_cast<int64_t>(k);
  point result = newresult(&extent, 1, k, ISVECTOR | ISPROBABLE | (k ? HASINTEGER : 0u), true);
  dataelement made{};
  made.kind = INTEGER;
  made.form = NUMBER;
  for (uint64_t i = 0; i < k; ++i) {
    dataelement& e = cellat(result, i);
    e = made;
    e.integer = values[i];
  }
  popright(a);
  dropvalue(right);
  *right = result;
  tally::mainelements(k);
  return NEXT;
}

// ---- Match ----

stepresult matchcase(activation& a) {
  point* l = a.top - 1;
  point* r = a.top;
  int32_t lowrank = std::max(std::min(l->rank, r->rank), 0);
  int32_t axes = 0;  // the leading axes on which the extents agree
  while (axes < lowrank && extent(l, axes) == extent(r, axes)) ++axes;
  point result;
  if (a.pc->aux == op::EXACT) {
    tally::mainelements(std::max(l->elements, r->elements));
    bool equal = l->elements == r->elements && l->depth == r->depth && l->rank == r->rank &&
                 axes == lowrank && exactmatch(l, r);
    result = integerscalar(equal, BOOLEAN);
  } else {
    matchscore s = match(l, r);
    tally::mainelements(s.weight / 2);
    s.weight += static_cast<uint64_t>(std::max({l->rank, r->rank, 0})) + 2;
    s.matches += (l->depth == r->depth) + (l->rank == r->rank);
    for (int32_t k = 0; k < lowrank; ++k) s.matches += extent(l, k) == extent(r, k);
    result = summation;
    result.flags = ISSCALAR | HASREAL;
    result.data_pointer = newdata(1);
    cellat(result, 0).kind = REAL;
    cellat(result, 0).form = LOGICAL;
    cellat(result, 0).real = static_cast<double>(s.matches) / static_cast<double>(s.weight);
  }
  popright(a);
  dropvalue(l);
  *l = result;
  return NEXT;
}

}  // namespace

void installarrays() {
  installcollect();
  installeach();
  installmask();
  installremembered();
  installstructure();
  Dispatch[op::SHAPE] = shape;
  Dispatch[op::RANK] = rank;
  Dispatch[op::DEPTH] = depth;
  Dispatch[op::RAVEL] = ravel;
  Dispatch[op::ENLIST] = enlist;
  Dispatch[op::ENCLOSE] = enclose;
  Dispatch[op::DISCLOSE] = disclose;
  Dispatch[op::FIRST] = first;
  Dispatch[op::REST] = rest;
  Dispatch[op::MIRROR] = mirror;
  Dispatch[op::REVERSE] = mirror;
  Dispatch[op::TRANSPOSE] = transpose;
  Dispatch[op::CATENATE] = catenate;
  Dispatch[op::COMPRESS] = compressing<false>;
  Dispatch[op::COMPRESSLASTAXIS] = compressing<true>;
  Dispatch[op::REPLICATE] = replicate;
  Dispatch[op::RESHAPE] = reshapeinstruction;
  Dispatch[op::DEAL] = deal;
  Dispatch[op::MATCH] = matchcase;
  for (uint16_t o : {op::FIRST, op::REST, op::MIRROR, op::REVERSE, op::CATENATE, op::COMPRESS,
                     op::COMPRESSLASTAXIS, op::RESHAPE, op::REPLICATE})
    registerkernel(o, copykernel);
}
