#include "core/reshape.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/copyplans.h"
#include "core/exception.h"

// The kinds whose name slot holds nothing but a name.
static bool onlyname(int32_t kind) { return kind >= SUBARRAY && kind <= COMPLEX; }

// The shape of a fresh result of the given extents, into which no caller writes an extent: a
// short vector's shared one, any other a new block.
static dataelement* valueshape(const int64_t* extents, int32_t rank) {
  return rank == 1 ? vectorshape(extents[0]) : newshape(extents, rank);
}

dataelement unnamedcopy(const dataelement& e) {
  dataelement u = e;
  if ((e.attributes & NAMED) && onlyname(e.kind)) u.name = nullptr;
  u.attributes = unnamedattributes(e);
  return u;
}

void outofline::letgoname(dataelement& e) {
  if (e.attributes & NAMED) {
    char* name = e.name;  // a file's element keeps its own hold on the same block
    ::release(name);
  }
  e = unnamed(e);
}

void outofline::copyelement(dataelement* to, const dataelement& from, bool freshoctonion) {
  if (from.kind == OCTONION && freshoctonion) {
    double* own = newblockof<double>(8);
    if (from.octonion) std::memcpy(own, from.octonion, 8 * sizeof(double));
    *to = unnamed(from);
    to->octonion = own;
    takeblock(to->name);
    return;
  }
  *to = unnamed(from);
  referencedataelems(to, 1);
}

void giveupcells(dataelement* cells, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    if (cells[i].kind) dereferencedataelems(cells + i, 1);
  std::memset(static_cast<void*>(cells), 0, cellbytes(n));
}

dataelement* newcells(uint64_t n, uint32_t flags) {
  return cellsholdblocks(flags) ? newdata(n) : newunsetdata(n);
}

dataelement* copiedcells(const dataelement* from, uint64_t n, uint64_t size, uint32_t flags,
                         bool freshoctonion) {
  return filledcells(size, flags,
                     [&](dataelement* to) { copycells(to, from, n, flags, freshoctonion); });
}

void outofline::releasedata(point* p) {
  // An array whose cells hold no block lets go of the block alone.
  if (p->rank > 0 && !cellsholdblocks(p->flags)) return release(p->data_pointer);
  point held = *p;
  held.shape_pointer = nullptr;
  ::dropvalue(&held);
  p->data_pointer = nullptr;
}

void holdasarray(point* p) {
  if (p->rank != 0 || !p->data_pointer) return;
  if (blockcount(p->data_pointer) == 1) {
    letgoname(cellat(p, 0));
    return;
  }
  dataelement& e = cellat(p, 0);
  if (!holdsblocks(e.kind) && !(e.attributes & (NAMED | HIDDEN))) {
    // A cell that holds nothing (a pushed constant's, a slot's) is copied whole into a block
    // the thread keeps, and the shared hold goes in line.
    dataelement* copy = copiedcell(e);
    release(p->data_pointer);
    p->data_pointer = copy;
    return;
  }
  dataelement* copy = newdata(1);
  copyelement(copy, e, false);
  releasedata(p);
  p->data_pointer = copy;
}

void movecell(dataelement& cell, point& value) {
  if (value.rank != 0) {
    ascells(value);  // a boxed value is held as cells
    cell = dataelement{};
    cell.kind = SUBARRAY;
    cell.subarray = newbox(value);
    return;
  }
  dataelement* block = cells(value);
  cell = block[0];
  // What the element holds is its block's: the cell takes holds of its own where others hold the
  // block too, and takes the block's over where it goes.
  if (blockcount(block) != 1) referencedataelems(&cell, 1);
  letgoname(cell);
  release(block);
}

void releasepartial(point* p) {
  for (uint32_t i = 0; p->data_pointer && i < p->elements; ++i)
    if (!cellat(p, i).kind) cellat(p, i).kind = INTEGER;
  dropvalue(p);
}

point outofline::elementscalar(const dataelement& e) {
  point p{};
  p.flags = ISSCALAR | kindflag(e.kind);
  p.elements = 1;
  if (holdsblocks(e.kind)) {
    p.data_pointer = copiedcells(&e, 1, 1, p.flags, true);
  } else {
    // Nothing to hold and nothing that can fail once the block is had: a nested step of the
    // scalar frames makes one for each scalar operand.
    p.data_pointer = newunsetdata(1);
    copyplaincell(cellat(p, 0), e);
  }
  return p;
}

point namedscalar(const char* name, int32_t kind, uint16_t form) {
  point p{};
  p.flags = ISSCALAR | kindflag(kind);
  p.elements = 1;
  p.data_pointer = newdata(1);
  dataelement& e = cellat(p, 0);
  e.kind = kind;
  e.form = form;
  e.attributes = NAMED;
  try {
    e.name = stringdup(name);
  } catch (...) {
    release(p.data_pointer);
    throw;
  }
  return p;
}

namespace {

constexpr double TWO63 = 9223372036854775808.0;

// The integer a real extent stands for, when it is integral and within range.
bool integral(double x, int64_t* extent) {
  if (!(std::fabs(x) < TWO63) || std::trunc(x) != x) return false;
  *extent = static_cast<int64_t>(x);
  return true;
}

bool zero(const double* c, int from, int to) {
  for (int i = from; i < to; ++i)
    if (c[i] != 0.0) return false;
  return true;
}

// An extent of the shape operand: 0, 1102 for a character, 113 for a non-integral element.
int extentof(const dataelement& e, int64_t* extent) {
  switch (e.kind) {
    case ASCII: case UNICODE: return 1102;
    case INTEGER: *extent = e.integer; return 0;
    case REAL: return integral(e.real, extent) ? 0 : 113;
    case COMPLEX: return zero(e.complex, 1, 2) && integral(e.complex[0], extent) ? 0 : 113;
    case QUATERNION:
      return zero(e.quaternion, 1, 4) && integral(e.quaternion[0], extent) ? 0 : 113;
    case OCTONION:
      return e.octonion && zero(e.octonion, 1, 8) && integral(e.octonion[0], extent) ? 0 : 113;
    default: return 113;
  }
}

// Reads the extents in order: a character refuses at once, anything else non-integral or
// negative refuses after the whole shape was read.
int readextents(const point* shape, std::vector<int64_t>& extents) {
  extents.assign(shape->elements, 0);
  bool bad = false;
  for (uint32_t i = 0; i < shape->elements; ++i) {
    int code = extentof(cellat(shape, i), &extents[i]);
    if (code == 1102) return code;
    bad |= code != 0 || extents[i] < 0;
  }
  return bad ? 113 : 0;
}

// The product of the extents, or 1100 when a block could not hold it.
int product(const std::vector<int64_t>& extents, uint64_t* p) {
  *p = 0;
  for (int64_t e : extents)
    if (static_cast<uint64_t>(e) > UINT32_MAX) return 1100;
  for (int64_t e : extents)
    if (e == 0) return 0;
  uint64_t n = 1;
  for (int64_t e : extents) {
    n *= static_cast<uint64_t>(e);  // both factors below 2^32: no overflow
    if (n > UINT32_MAX) return 1100;
  }
  *p = n;
  return 0;
}

bool mixed(const point* p) { return p->flags & (COMPLEXED | STRUCTURED); }

// The code refusing the copies a reshape from n to p elements makes, 0 when all can be made.
int copyrefusal(const point* data, uint64_t p, uint64_t n, bool shared) {
  if (p == n || (p < n && !shared)) return 0;
  uint64_t copied = p < n ? p : n;
  if (!mixed(data)) {
    int32_t kind = cellat(data, 0).kind;
    return kind >= ASCII && kind <= OCTONION ? 0 : (p > n ? 991 : 994);
  }
  for (uint64_t i = 0; i < copied; ++i) {
    int32_t kind = cellat(data, i).kind;
    if (!copyablekind(kind) && kind != FUNCTION) return 994;
  }
  return 0;
}

// The data's own copy of its elements when the shape leaves them as they are.
void emptyshape(point* data) {
  if (data->rank < 0 || (data->flags & ISFUNCTION) || !data->data_pointer) return;
  if (blockcount(data->data_pointer) == 1) {
    data->flags |= INOUT;
    return;
  }
  holdasarray(data);
  if (data->rank == 0) return;  // holdasarray gave it a block of its own
  dataelement* fresh =
      copiedcells(cells(data), data->elements, data->elements, data->flags, false);
  releasedata(data);
  data->data_pointer = fresh;
}

// Writes cells n to p of a block with the first n over and over, octonions each with a block of
// their own.
void repeat(dataelement* block, uint64_t n, uint64_t p, bool byelement) {
  for (uint64_t done = n; done < p;) {
    uint64_t run = p - done < n ? p - done : n;
    if (byelement) {
      for (uint64_t i = 0; i < run; ++i) copyelement(block + done + i, block[i], true);
    } else {
      std::memcpy(block + done, block, cellbytes(run));
    }
    done += run;
  }
}

// The data's block becomes a new packed block of p values of `kind`, value i the i % n-th of
// the n values of that width at `from`. The old block is let go of only once the new is written.
static void cycledpacked(point* data, int32_t kind, uint16_t form, uint16_t attributes,
                         const void* from, uint64_t n, uint64_t p, copier copy,
                         point* instruction) {
  void* fresh = newpacked(kind, form, attributes, p);
  try {
    copy({.how = copyplan::cycled, .to = packedbase<unsigned char>(fresh), .from = from,
          .length = n, .width = static_cast<uint8_t>(packedwidth(kind))},
         p, instruction);
  } catch (...) {
    release(fresh);
    throw;
  }
  releasedata(data);
  data->data_pointer = static_cast<dataelement*>(fresh);
}

// The elements for p of the old n, the block being held by the data point alone or shared.
// Every cell is made before the data lets go of its block: storage running out leaves the
// data as it was. Cells that hold no block are copied by `copy` for `instruction`.
void resize(point* data, uint64_t p, uint64_t n, copier copy, point* instruction) {
  dataelement*& block = data->data_pointer;
  if (p == n) {
    holdasarray(data);
    return;
  }
  // A packed vector's values into a new packed block: new value i is old value i % n.
  if (ispacked(*data)) {
    const packedhead& h = headof(*data);
    cycledpacked(data, packedkindof(*data), h.form, h.attributes, packedbase<unsigned char>(block),
                 n, p, copy, instruction);
    return;
  }
  // One integer or real filled into p: its value into a new packed block, the layout the cells
  // of its copies would settle in (settlelayout), without making them.
  if (packing && n == 1 && (cellat(data, 0).kind == INTEGER || cellat(data, 0).kind == REAL)) {
    const dataelement& e = cellat(data, 0);
    cycledpacked(data, e.kind, e.form, unnamedattributes(e), &e.slot1, 1, p, copy, instruction);
    data->flags |= PACKED;
    return;
  }
  // A scalar's block owns what its element holds, and its element may carry a name: its
  // copies are made into a new block as a shared one's are.
  bool shared = blockcount(block) != 1 || data->rank == 0;
  uint32_t flags = data->flags;
  // Cells that hold no block, copied whole: new cell i is old cell i % n.
  if (!cellsholdblocks(flags) && (shared || p > n)) {
    copyplan cycle{.how = copyplan::cycled, .from = block, .length = n};
    if (shared) {
      cycle.to = newunsetdata(p);
      copy(cycle, p, instruction);
      releasedata(data);
      block = static_cast<dataelement*>(cycle.to);
      return;
    }
    block = static_cast<dataelement*>(Reallocate(block, cellbytes(p)));
    cycle.from = block;
    cycle.to = block + n;
    copy(cycle, p - n, instruction);
    return;
  }
  if (p < n) {
    if (shared) {
      dataelement* fresh = copiedcells(block, p, p, flags, false);
      releasedata(data);
      block = fresh;
    } else {
      dereferencedataelems(block + p, static_cast<int64_t>(n - p));
      block = static_cast<dataelement*>(Reallocate(block, cellbytes(p)));
    }
    return;
  }
  bool byelement = mixed(data) || (flags & HASOCTONION);
  if (shared) {
    dataelement* fresh = filledcells(p, flags, [&](dataelement* to) {
      copycells(to, block, n, flags, true);
      repeat(to, n, p, byelement);
    });
    releasedata(data);
    block = fresh;
    return;
  }
  block = static_cast<dataelement*>(Reallocate(block, cellbytes(p)));
  try {
    repeat(block, n, p, byelement);
  } catch (...) {
    giveupcells(block + n, p - n);
    throw;
  }
}

}  // namespace

int reshape(point* data, point* shape, point* instruction, copier copy) {
  auto fail = [&](int code) {
    exception(code, &data, instruction);
    return 1;
  };
  if (shape->rank >= 2) return fail(10);
  if (shape->rank < 0) return fail(113);
  // The extents are read as cells; a packed vector of fewer than two elements is none.
  ascells(*shape);
  if ((shape->flags & ISEMPTY) || !shape->data_pointer) {
    ascells(*data);
    emptyshape(data);
    dropvalue(shape);
    return 0;
  }
  if (shape->flags & STRUCTURED) return fail(1101);
  std::vector<int64_t> extents;
  if (int code = readextents(shape, extents)) return fail(code);
  uint64_t p;
  if (int code = product(extents, &p)) return fail(code);
  if (data->rank < 0) return fail(994);
  bool hasdata = data->data_pointer && data->elements > 0;
  if (p > 0 && !hasdata) return fail(11);
  uint64_t n = hasdata ? data->elements : 0;
  if (p < 2) ascells(*data);
  if (p > 0 && !ispacked(*data))
    if (int code = copyrefusal(data, p, n, blockcount(data->data_pointer) != 1)) return fail(code);

  int32_t rank = static_cast<int32_t>(extents.size());
  dataelement* newshapeblock = valueshape(extents.data(), rank);
  if (p > 0) {
    // Storage may run out while the elements grow: the operands then stay as they were.
    try {
      resize(data, p, n, copy, instruction);
    } catch (...) {
      release(newshapeblock);
      throw;
    }
  }
  release(data->shape_pointer);
  dropvalue(shape);
  if (p == 0) {
    releasedata(data);
    *data = point{};
    data->flags = (rank <= 1 ? ISVECTOR : ISARRAY) | ISEMPTY;
    data->depth = 1;
  } else {
    if (data->depth == 0) data->depth = 1;
    data->flags &= ~(SHAPEBITS | ISSTRUCTURE);
    data->flags |= (rank <= 1 ? ISVECTOR : ISARRAY) | (p == 1 ? ISONEELEMENT : 0u);
    if (data->flags & STRUCTURED) data->flags |= ISSTRUCTURE;
    data->first = 0;
    data->last = static_cast<int32_t>(p - 1);
    data->elements = static_cast<uint32_t>(p);
  }
  data->rank = rank;
  data->shape_pointer = newshapeblock;
  return 0;
}

point newpackedresult(const int64_t* extent, int32_t rank, uint64_t n, uint32_t flags,
                      int32_t kind, uint16_t form) {
  point v{};
  v.rank = rank;
  v.depth = 1;
  v.elements = static_cast<uint32_t>(n);
  v.last = static_cast<int32_t>(n - 1);
  v.flags = flags | PACKED;
  v.shape_pointer = valueshape(extent, rank);
  v.data_pointer = static_cast<dataelement*>(
      orrelease(v.shape_pointer, [&] { return newpacked(kind, form, 0, n); }));
  return v;
}

point newresult(const int64_t* extent, int32_t rank, uint64_t n, uint32_t flags, bool whole) {
  point v{};
  v.rank = rank;
  v.depth = 1;
  v.elements = static_cast<uint32_t>(n);
  v.last = n ? static_cast<int32_t>(n - 1) : 0;
  v.flags = flags | (n == 1 ? ISONEELEMENT : 0u) | (n == 0 ? ISEMPTY : 0u);
  v.shape_pointer = valueshape(extent, rank);
  if (n) {
    try {
      v.data_pointer = whole ? newunsetdata(n) : newdata(n);
    } catch (const pelmar_error&) {
      release(v.shape_pointer);
      throw;
    }
  }
  return v;
}
