// The value model's counted blocks, and the operations that take and release references on
// points, data elements and blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "core/elements.h"
#include "core/keptblocks.h"
#include "core/point.h"
#include "core/state.h"

// A number's components as doubles: integer and real 1, complex 2, quaternion 4, octonion 8.
// Returns how many the element has, 0 for an element that is no number.
inline int components(const dataelement& e, double c[8]) {
  switch (e.kind) {
    case INTEGER: c[0] = static_cast<double>(e.integer); return 1;
    case REAL: c[0] = e.real; return 1;
    case COMPLEX: c[0] = e.complex[0], c[1] = e.complex[1]; return 2;
    case QUATERNION: for (int k = 0; k < 4; ++k) c[k] = e.quaternion[k]; return 4;
    case OCTONION: for (int k = 0; k < 8; ++k) c[k] = e.octonion[k]; return 8;
    default: return 0;
  }
}

// The names of the point kinds, for ranks -10 to 1.
extern const char Ranks[12][32];
inline const char* rankname(int32_t rank) {
  return rank >= -10 && rank <= 1 ? Ranks[rank + 10] : "";
}

// Counted blocks: a 16-byte header in front of the payload that holders point at.
struct blockheader {
  int64_t count;  // 1 when made, negative for a permanent block
  int64_t size;   // payload bytes
};
static_assert(sizeof(blockheader) == 16);
static_assert(ONEELEMENT == sizeof(blockheader) + sizeof(dataelement));

inline blockheader* headerof(const void* payload) {
  return reinterpret_cast<blockheader*>(const_cast<char*>(static_cast<const char*>(payload)) -
                                        sizeof(blockheader));
}
// Other threads may take and release holds on the block meanwhile (nested steps on workers share
// inner blocks), so the count is read as they write it: atomically.
//
// They do so only for a posted job: a worker touches no block before its job is posted or after
// it has posted its completion, and the join waits for that completion. So while no job is
// posted (`interp.workersposted` clear) the main thread alone reaches any count, and a hold is taken or
// let go of by a plain read and write, without the locked instruction a small step would
// otherwise pay at every hold. Set by the main thread before it wakes the workers, cleared once
// the join has collected every one; a worker reads it only while its job runs, when it is set.
// The count read and written relaxed by the builtins, always in line: std::atomic_ref's members
// may be left out of line by a large caller such as the run's loop, a call at every hold.
[[gnu::always_inline]] inline int64_t blockcount(const void* payload) {
  return __atomic_load_n(&headerof(payload)->count, __ATOMIC_RELAXED);
}
[[gnu::always_inline]] inline void setcount(const void* payload, int64_t c) {
  __atomic_store_n(&headerof(payload)->count, c, __ATOMIC_RELAXED);
}
inline int64_t blocksize(const void* payload) { return headerof(payload)->size; }

// A new zero-filled block of count 1; reports 27 and unwinds when storage runs out.
void* newblock(size_t bytes);
// A new block of count 1 whose contents are not set, for a caller that writes every byte of it
// before anything reads one; a large one may lie on pages given back lately (getunsetstorage).
void* newunsetblock(size_t bytes);
// A new zero-filled block with a count of -1: never counted and never freed by a release.
void* permanentblock(size_t bytes);
// Frees a block whatever its count: a permanent block when the interpreter shuts down.
void freeblock(void* payload);
template <typename T>
T* newblockof(size_t n) {
  return static_cast<T*>(newblock(n * sizeof(T)));
}

// A number element of a real, complex, quaternion or octonion kind from its components (as
// `components` reads them), of form NUMBER and attributes 0, an octonion's in a new block; an
// element of another kind gets no value.
inline dataelement fromcomponents(int32_t kind, const double* v) {
  dataelement e{};
  e.kind = kind;
  e.form = NUMBER;
  switch (kind) {
    case REAL: e.real = v[0]; break;
    case COMPLEX: e.complex[0] = v[0], e.complex[1] = v[1]; break;
    case QUATERNION: for (int k = 0; k < 4; ++k) e.quaternion[k] = v[k]; break;
    case OCTONION:
      e.octonion = newblockof<double>(8);
      for (int k = 0; k < 8; ++k) e.octonion[k] = v[k];
      break;
    default: break;
  }
  return e;
}

// The hold verbs. Three operations, one public name each, their commonest case in line and the
// rest out of line in `outofline`, which no caller names; the steps on a count that the in-line
// halves share are `holdcount`'s:
//   holdvalue(p)    takes the holds a copy of the value in p needs: one on its data block (and
//                   shape), which stands for what the block's cells hold, as one hold on a body
//                   stands for what its points hold;
//   dropvalue(p)    lets go of what the value in p holds; the last holder of the data block lets
//                   go of what its cells hold, once;
//   release(field)  lets go of the block a field holds and clears the field;
// with takeblock for one hold on a block, letgobody for a function value's body and letgoname
// for an element's name.
namespace holdcount {
// Lowers the count; true when no holder remains and the caller must free the block. A count of
// 1 is the caller's own hold: no other holder is left to take one more, so the block goes
// without a locked write, and the count stays as it was until then. The locked ways here and in
// takeinline are a posted job's alone: laid apart from the plain ones, so that the lines a small
// step runs, which hold these verbs in line many times over, hold none of their loops.
[[gnu::always_inline]] inline bool lastrelease(void* payload) {
  int64_t c = __atomic_load_n(&headerof(payload)->count, __ATOMIC_SEQ_CST);
  if (c == 1) return true;
  if (!interp.workersposted) [[likely]] {
    if (c > 1) setcount(payload, c - 1);
    return c == 0;
  }
  std::atomic_ref<int64_t> count(headerof(payload)->count);
  while (c > 0 && !count.compare_exchange_weak(c, c - 1)) {
  }
  return c == 0 || c == 1;
}
// Lets go of a hold that others share as well, in line; false, with nothing done, for the last
// hold (which frees the block) and a permanent block's, which go out of line.
inline bool letgoshared(void* payload) {
  int64_t c = blockcount(payload);
  if (c <= 1) return false;
  // The main thread alone reaches the count: one read, one write.
  if (!interp.workersposted) [[likely]] {
    setcount(payload, c - 1);
    return true;
  }
  return !lastrelease(payload);
}
// Gives the storage of a block whose last hold is let go of to the thread's kept blocks, in
// line, when it is a one-element block (its cell's contents are the caller's); false, with
// nothing done, when it is not or the thread keeps no more, and the caller frees it. Every
// release of a block asks it first.
[[gnu::always_inline]] inline bool keepcell(void* payload) {
  return headerof(payload)->size == sizeof(dataelement) && keepblock(headerof(payload));
}
// Lets go of a hold on a scalar's block in line, its count read once: the last hold keeps a
// one-element block's storage (keepcell), a hold others share goes by a plain write while no
// job is posted; false, with nothing done, for the rest, which goes out of line.
[[gnu::always_inline]] inline bool letgocell(void* payload) {
  const int64_t c = blockcount(payload);
  if (c == 1) return keepcell(payload);
  if (c < 1 || interp.workersposted) return false;
  setcount(payload, c - 1);
  return true;
}
}  // namespace holdcount
// Takes one hold on a block (none for a null or permanent block). The counts change atomically
// (or plainly, see workersposted) and without a lock: a fault on a bad header, recovered by its
// long jump, then leaves nothing locked behind. While no job is posted the main thread alone
// reaches the count: one read, one write, and a test of workersposted the caller made just
// before is not made again.
// takeinline is compiled in wherever it is called (a call's hold on its body, in the run's
// loop); takeblock is the same, left to the compiler.
[[gnu::always_inline]] inline void takeinline(void* payload) {
  if (!payload) return;
  if (!interp.workersposted) [[likely]] {
    const int64_t c = blockcount(payload);
    if (c >= 0) setcount(payload, c + 1);
    return;
  }
  std::atomic_ref<int64_t> count(headerof(payload)->count);
  int64_t c = count.load();
  while (c >= 0 && !count.compare_exchange_weak(c, c + 1)) {
  }
}
inline void takeblock(void* payload) { takeinline(payload); }
namespace outofline {
// The out-of-line halves of the verbs below.
void release(void** field);
void holdvalue(point* p);
void dropvalue(point* p);
void droparray(point* p);
void droplastscalar(point* p);
void letgobody(point*& body);
void letgoname(dataelement& e);
void openalone(point* p);
}  // namespace outofline
// Releases the block held in a field (none for a null one) and clears the field; frees the block
// when no hold remains. A hold that others share goes in line (a pushed constant's, given up by
// ADD); the last, which frees the block, and a permanent block's go out of line.
template <typename T>
void release(T*& field) {
  void* payload = field;
  if (!payload) return;
  if (holdcount::letgoshared(payload)) {
    field = nullptr;
    return;
  }
  outofline::release(reinterpret_cast<void**>(&field));
}
// The same for a field that holds a block, for a small step that gives up a scalar's: the last
// hold on a one-element block goes to the blocks the thread keeps in line too.
template <typename T>
void releasecell(T*& field) {
  if (holdcount::letgocell(field)) {
    field = nullptr;
    return;
  }
  outofline::release(reinterpret_cast<void**>(&field));
}
// The same for a field that holds a short vector's data block (a packed one of a few values):
// its last hold gives the storage to the blocks of its size the thread keeps, in line too.
template <typename T>
[[gnu::always_inline]] inline void releaseshort(T*& field) {
  void* payload = field;
  if (holdcount::letgoshared(payload)) {
    field = nullptr;
    return;
  }
  if (blockcount(payload) == 1) {
    const int list = smallclass(static_cast<size_t>(blocksize(payload)));
    if (list >= 0 && keepsmall(headerof(payload), list)) {
      field = nullptr;
      return;
    }
  }
  outofline::release(reinterpret_cast<void**>(&field));
}
// Makes what `make` makes; should that fail (no storage, an error), the block in `held`, made
// for the same value a step before, is let go first, so that it is not lost.
template <typename T, typename F>
auto orrelease(T*& held, F&& make) -> decltype(make()) {
  try {
    return make();
  } catch (...) {
    release(held);
    throw;
  }
}

// Takes the holds a copy of the value in p needs. A scalar's and an array's, the commonest (a
// constant pushed, a counter, an argument, a vector read from its name), are taken in line: a
// small step makes no call for them.
[[gnu::always_inline]] inline void holdvalue(point* p) {
  if (p && p->rank > 0) {
    takeblock(p->shape_pointer);
    takeblock(p->data_pointer);
    return;
  }
  if (!p || p->rank != 0 || !p->data_pointer) return outofline::holdvalue(p);
  if (cellat(p, 0).attributes & NAMED) takeblock(cellat(p, 0).name);
  takeblock(p->shape_pointer);
  takeblock(p->data_pointer);
}
// Lets go of what the value in p holds. A scalar without a name or a shape block whose element's
// block another holds as well (a counter LOOP keeps, a copy of a constant) lets go of its one
// hold in line, and its last hold, which frees the block, goes straight to that; so does an
// array whose two blocks others hold as well (a named value's copy that a word read); any other
// array goes to the drop of its blocks alone, and any other value out of line.
inline void dropvalue(point* p) {
  if (p && p->rank == 0 && p->data_pointer && !p->shape_pointer &&
      !(cellat(p, 0).attributes & NAMED)) {
    if (holdcount::lastrelease(p->data_pointer)) outofline::droplastscalar(p);
    return;
  }
  if (p && p->rank > 0) {
    if (p->data_pointer && p->shape_pointer && holdcount::letgoshared(p->data_pointer)) {
      if (!holdcount::letgoshared(p->shape_pointer))
        outofline::release(reinterpret_cast<void**>(&p->shape_pointer));
      return;
    }
    return outofline::droparray(p);
  }
  outofline::dropvalue(p);
}
// Puts in p the value the box of its first cell holds, with the holds a copy of it needs, p let
// go of; a one-element enclosure that p alone holds (REST's result) without a walk of its block.
inline void openenclosure(point* p) {
  if (p->elements == 1 && blockcount(p->data_pointer) == 1) return outofline::openalone(p);
  point inner = *cellat(p, 0).subarray;
  holdvalue(&inner);
  dropvalue(p);
  *p = inner;
}
// Lets go of a hold on a FUNCTION value's body, held in the field `body` (a value's, or a run's
// own); the body's last holder lets go of what the body's points hold and of the function's own
// context, then of the body itself, and clears the field. A hold that others share goes in line
// (a verb called through its name holds its body for the run).
inline void letgobody(point*& body) {
  if (body && holdcount::letgoshared(body)) return;
  outofline::letgobody(body);
}
// A scalar's holder holds its element's name (NAMED) apart from what the element holds; when the
// element passes to another holder that hold is given up and the element is unnamed. Most
// elements have neither attribute: that test is made in line.
inline void letgoname(dataelement& e) {
  if (e.attributes & (NAMED | HIDDEN)) outofline::letgoname(e);
}
// Lets go of one hold on the continuation that YIELD stored in a body's header copy; the last
// hold takes the frame's points with it and clears the field.
void releasecontinuation(point& header);
// Whether the cells of an array with these flags may hold blocks (boxes, octonion component
// blocks, files, names): giving up the last hold on such a value's data block, or copying its
// cells, visits them; a value without them is let go of without a look at its cells.
inline bool cellsholdblocks(uint32_t flags) { return flags & (STRUCTURED | HASOCTONION | HASFILE); }
// Whether an element of this kind holds a block of its own (a box, an octonion's components, a
// file's stream).
inline bool holdsblocks(int32_t kind) {
  return kind == SUBARRAY || kind == OCTONION || kind == FILEKIND;
}
// The holds n cells take where they are copied into another block: one on each box, octonion
// block, file and name, not on what a box holds (the box holds that once). 991 for a cell of no
// kind a value holds.
void referencedataelems(dataelement* e, uint32_t n);
// Lets go of what n cells hold: a box whose last hold goes takes what it holds with it.
void dereferencedataelems(dataelement* e, int64_t n);
void cleanup(point* programme);
point* copyfun(point* function);
// The block resized to `bytes`, in place when only the caller holds it; a block that shrinks
// keeps its old storage when the system has none to give.
void* Reallocate(void* payload, size_t bytes);
// A block only the caller holds grown to `bytes`, its first `used` bytes as they were and the
// rest not set, for a caller that writes them before anything reads them: a short vector's into
// a block its thread keeps, with a copy of what it uses alone (CATENATE's left operand), any
// other as Reallocate grows it.
void* growunset(void* payload, size_t bytes, size_t used);
// The same into a block its thread keeps alone: none, the block left as it was, where it keeps
// none of that size (for a step that may not fail).
void* growkept(void* payload, size_t bytes, size_t used);

// A new data block of one element, not set, made of the storage of a kept one-element block
// (none for null storage).
inline dataelement* unsetcellin(void* storage) {
  auto* h = static_cast<blockheader*>(storage);
  if (!h) return nullptr;
  h->count = 1;
  h->size = sizeof(dataelement);
  return reinterpret_cast<dataelement*>(h + 1);
}
// The same made of the storage of a one-element block the running thread keeps, without a request
// of the allocator, in line; none when the thread keeps none. For a caller with another way should
// there be none.
inline dataelement* keptunsetcell() { return unsetcellin(takekeptblock()); }
// The same for a block of n cells' bytes, made of the storage of a block of that size the running
// thread keeps; none when it keeps none, or none of that size (more than KEPTCELLS cells).
inline void* keptunsetcells(size_t n) {
  if (n == 1) return keptunsetcell();
  auto* h = static_cast<blockheader*>(n && n <= KEPTCELLS ? takekeptsmall(static_cast<int>(n) - 2)
                                                          : nullptr);
  if (!h) return nullptr;
  h->count = 1;
  h->size = static_cast<int64_t>(cellbytes(n));
  return h + 1;
}
// A new data block of n cells, not set, for a caller that writes each of them whole: a short
// vector's made in line of a block the thread keeps (keptunsetcells) while it keeps one, any
// other from the allocator.
inline dataelement* newunsetcells(size_t n) {
  auto* kept = static_cast<dataelement*>(keptunsetcells(n));
  return kept ? kept : newunsetdata(n);
}
// A box not set, for a value that moves in whole (COLLECT's): the box the running thread let go
// of last where it keeps one (the walk that lets go of a tree gives its boxes back in the order
// a tree's making takes them again), else a one-element block made as newunsetcells makes one.
inline point* unsetbox() {
  static_assert(sizeof(point) == sizeof(dataelement));
  dataelement* box = unsetcellin(takekeptbox());
  return reinterpret_cast<point*>(box ? box : newunsetcells(1));
}
// The storage of a block for n packed values of `kind`, made of a block of the size the running
// thread keeps (keptsize), in line; none when it keeps none of that size.
inline void* keptforpacked(int32_t kind, size_t n) {
  const size_t cells = keptcells(packedbytes(kind, n));
  return cells ? keptunsetcells(cells) : nullptr;
}
// The maker of packed results: a new block for n values of one kind, form and attributes, its
// head written and its values not set, for a producer that writes every one of them; a short
// vector's made in line of a block the running thread keeps (keptforpacked). Reports 27 and
// unwinds when storage runs out. The point it is given to takes PACKED beside its kind bit.
inline void* newpacked(int32_t kind, uint16_t form, uint16_t attributes, size_t n) {
  void* block = keptforpacked(kind, n);
  if (!block) block = newunsetblock(keptsize(packedbytes(kind, n)));  // none kept of its size
  *static_cast<packedhead*>(block) = {kind + PACKEDKIND, form, attributes};
  return block;
}
// The same made only of a block the thread keeps; none when it keeps none of that size, for a
// caller with another way should there be none (a step that may not fail).
inline void* keptpacked(int32_t kind, uint16_t form, uint16_t attributes, size_t n) {
  void* block = keptforpacked(kind, n);
  if (block) *static_cast<packedhead*>(block) = {kind + PACKEDKIND, form, attributes};
  return block;
}
// A shape block's cell of one extent, written whole, as a zero-filled block with the extent's
// kind, form and value would hold it.
inline void writeextent(dataelement& c, int64_t extent) {
  c.kind = INTEGER;
  c.form = NUMBER;
  c.attributes = 0;
  c.name = nullptr;
  c.slot2 = c.slot3 = 0;
  c.integer = extent;
}
namespace outofline {
dataelement* newshape(const int64_t* extents, int32_t rank);
dataelement* newshapeof(const point* p, int32_t rank);
}  // namespace outofline
// A new shape block for the given extents. A vector's, the commonest, is a one-element block the
// thread keeps, made in line while it keeps one; any other out of line.
inline dataelement* newshape(const int64_t* extents, int32_t rank) {
  dataelement* s = rank == 1 ? keptunsetcell() : nullptr;
  if (!s) return outofline::newshape(extents, rank);
  writeextent(*s, extents[0]);
  return s;
}
// The shape blocks of the vectors of fewer than VECTORSHAPES elements, one for each extent,
// shared by every such vector: a short vector's shape is no block of its own, made and let go
// of at each small step. Each is counted as any block is, from a count so high that no holds
// bring it down to 1: it is never freed, and never written by a caller that writes an extent
// into a shape it alone holds.
constexpr int64_t VECTORSHAPES = 256;
constexpr int64_t SHAREDCOUNT = int64_t{1} << 62;
struct sharedshape {
  blockheader header;
  dataelement cell;
};
static_assert(offsetof(sharedshape, cell) == sizeof(blockheader));
constexpr std::array<sharedshape, VECTORSHAPES> sharedshapes() {
  std::array<sharedshape, VECTORSHAPES> shapes{};
  for (int64_t n = 0; n < VECTORSHAPES; ++n) {
    sharedshape& s = shapes[static_cast<size_t>(n)];
    s.header = {SHAREDCOUNT, sizeof(dataelement)};
    s.cell.kind = INTEGER;
    s.cell.form = NUMBER;
    s.cell.integer = n;
  }
  return shapes;
}
inline constinit std::array<sharedshape, VECTORSHAPES> Vectorshapes = sharedshapes();
// The shape of a vector of n elements: a shared one for a short vector, else a new block.
inline dataelement* vectorshape(int64_t n) {
  if (n >= 0 && n < VECTORSHAPES) return &Vectorshapes[static_cast<size_t>(n)].cell;
  return newshape(&n, 1);
}
// Whether a shape block is one of those shared ones, which vectorshape hands out without a hold:
// a step that lets go of one may leave its count as it is.
inline bool sharedvectorshape(const dataelement* s) {
  return reinterpret_cast<uintptr_t>(s) - reinterpret_cast<uintptr_t>(&Vectorshapes[0].cell) <
         sizeof Vectorshapes;
}
// The data block of an integer scalar of form NUMBER whose value n is at least 0, where there is
// a shared one: the shared shape of a vector of n elements, a cell of that kind, form and value
// (as SHAPE's result takes a short vector's shape for its data); null for another n.
inline dataelement* sharedinteger(int64_t n) {
  return n >= 0 && n < VECTORSHAPES ? &Vectorshapes[static_cast<size_t>(n)].cell : nullptr;
}
// The same for a scalar that copies cell e, where e is such a cell to its last byte (no name, no
// attributes); null for any other cell.
inline dataelement* sharedcopy(const dataelement& e) {
  if (e.kind != INTEGER || e.form != NUMBER || e.attributes || e.name || e.slot2 || e.slot3)
    return nullptr;
  return sharedinteger(e.integer);
}
// Lets go of the shape block held in a field (none for a scalar's) and clears the field: a short
// vector's shared one as it stands, without a look at its count, any other as releasecell lets go
// of it.
inline void releaseshape(dataelement*& shape) {
  if (!shape || sharedvectorshape(shape)) shape = nullptr;
  else releasecell(shape);
}
// A new shape block of p's first `rank` extents, which the caller may then change; made as
// newshape makes one.
inline dataelement* newshapeof(const point* p, int32_t rank) {
  dataelement* s = rank == 1 ? keptunsetcell() : nullptr;
  if (!s) return outofline::newshapeof(p, rank);
  writeextent(*s, p->shape_pointer[0].integer);
  return s;
}
// A box holding a copy of p (the box takes over p's references).
point* newbox(const point& p);

// New counted strings of count 1; a failed allocation reports 27 and unwinds.
char* stringdup(const char* text);
char* stringcat(const char* a, const char* b);
