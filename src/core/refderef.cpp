#include "core/refderef.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/instructions.h"
#include "core/exception.h"
#include "core/keptblocks.h"
#include "core/selfheld.h"
#include "core/storage.h"
#include "core/symtab.h"

const char Ranks[12][32] = {"END",      "LOCAL VARIABLE", "LOCAL ADDRESS", "ADDRESS",
                            "OPERATOR", "FUNCTION",       "VARIABLE",      "LABEL",
                            "UNUSED",   "INVALID",        "SCALAR",        "ARRAY"};


// A payload so large that its header would not fit beside it is out of storage too.
static size_t withheader(size_t bytes) {
  if (bytes > SIZE_MAX - sizeof(blockheader)) exceptionjump(27);
  return sizeof(blockheader) + bytes;
}

// A block of a size the thread keeps comes from its kept blocks while they last.
[[gnu::always_inline]] static inline void* allocate(size_t bytes, int64_t count,
                                                    void* (*get)(size_t) = getstorage) {
  const int list = bytes == sizeof(dataelement) ? -1 : smallclass(bytes);
  if (void* kept = bytes == sizeof(dataelement) ? keptunsetcell()
                   : list >= 0                  ? keptunsetcells(static_cast<size_t>(list) + 2)
                                                : nullptr) {
    // A one-element block, the commonest, is cleared by the stores of one cell, not a call.
    if (get == getstorage && bytes == sizeof(dataelement)) *static_cast<dataelement*>(kept) = {};
    else if (get == getstorage) std::memset(kept, 0, bytes);
    if (count != 1) headerof(kept)->count = count;  // a kept block comes held once
    return kept;
  }
  auto* h = static_cast<blockheader*>(get(withheader(bytes)));
  if (!h) exceptionjump(27);
  h->count = count;
  h->size = static_cast<int64_t>(bytes);
  return h + 1;
}

void* newblock(size_t bytes) { return allocate(bytes, 1); }
void* newunsetblock(size_t bytes) { return allocate(bytes, 1, getunsetstorage); }
void* permanentblock(size_t bytes) { return allocate(bytes, -1); }

// The releases below free their blocks through this, compiled into each: a block of a size the
// thread keeps goes to its kept blocks while they have room.
[[gnu::always_inline]] static inline void giveback(void* payload) {
  if (holdcount::keepcell(payload)) return;
  const auto bytes = static_cast<size_t>(blocksize(payload));
  const int list = smallclass(bytes);
  if (list >= 0 && keepsmall(headerof(payload), list)) return;
  putstorage(headerof(payload), sizeof(blockheader) + bytes);
}

void freeblock(void* payload) {
  if (payload) giveback(payload);
}

// The last hold on a field's block, or a permanent block's.
void outofline::release(void** field) {
  if (!*field) return;
  void* payload = *field;
  if (blockcount(payload) < 0) return;  // never counted: the holder may keep it
  // The holder gives up its hold whether or not others remain: a field left pointing at a
  // shared block would release it a second time later.
  *field = nullptr;
  if (holdcount::lastrelease(payload)) giveback(payload);
}

using holdcount::lastrelease;

// Releases one hold counted in a field of a block that other holders may share (a box, a body,
// an array's elements): the field stays as the others see it, and is cleared only with the block.
template <typename T>
[[gnu::always_inline]] static inline void releaseshared(T*& field) {
  if (field && lastrelease(field)) {
    giveback(field);
    field = nullptr;
  }
}

dataelement* newdata(size_t n) {
  return static_cast<dataelement*>(allocate(cellbytes(n), 1));
}
dataelement* newunsetdata(size_t n) {
  return static_cast<dataelement*>(allocate(cellbytes(n), 1, getunsetstorage));
}

// A shape block of `rank` extents, extent i read by `at(i)`, each cell written whole.
template <typename At>
static dataelement* shapeblock(int32_t rank, At at) {
  dataelement* s = newunsetdata(static_cast<size_t>(rank));
  for (int32_t i = 0; i < rank; ++i) writeextent(s[i], at(i));
  return s;
}

dataelement* outofline::newshape(const int64_t* extents, int32_t rank) {
  return shapeblock(rank, [extents](int32_t i) { return extents[i]; });
}

dataelement* outofline::newshapeof(const point* p, int32_t rank) {
  return shapeblock(rank, [shape = p->shape_pointer](int32_t i) { return shape[i].integer; });
}

point* newbox(const point& p) {
  point* box = newblockof<point>(1);
  *box = p;
  return box;
}

// A file's name block counts the holders of its stream: the stream closes with the last one.
static void releasefile(dataelement* e) {
  bool last = lastrelease(e->name);
  if (last) {
    if (e->file.stream && e->file.stream != stdin && e->file.stream != stdout &&
        e->file.stream != stderr)
      std::fclose(e->file.stream);
    e->file.stream = nullptr;
    freeblock(e->name);
    e->name = nullptr;
  }
  releaseshared(e->file.fileblock);
  if (e->file.filebox) {
    dropvalue(e->file.filebox);
    if (last) releaseshared(e->file.filebox);
  }
}

// A context held in a point that other holders may share: cleared only when it goes.
static void releasesharedcontext(symtab*& context) {
  bool last = context && blockcount(context) == 1;
  symtab* held = context;
  releasecontext(held);
  if (last) context = nullptr;
}

static void releasefunctionbody(point*& body);

template <bool take>
static void walk(dataelement* e, int64_t n);

// A box whose last hold is let go of: its storage to the thread's kept boxes while they have
// room, where the next box is taken from, else as any block's.
[[gnu::always_inline]] static inline void givebackbox(point* box) {
  if (blocksize(box) == sizeof(point) && keepbox(headerof(box))) return;
  giveback(box);
}

static bool freenode(point* p);

// The last hold on a value's data block let go of: what its elements hold belongs to the block
// and goes when the block goes, a scalar's and an array's alike.
[[gnu::always_inline]] static inline void freedatablock(point* p, bool scalar) {
  if (scalar ? holdsblocks(cellat(p, 0).kind) : cellsholdblocks(p->flags)) {
    if (!scalar && freenode(p)) return;
    walk<false>(cells(p), scalar ? 1 : p->elements);
  }
  giveback(p->data_pointer);
  p->data_pointer = nullptr;
}

[[gnu::always_inline]] static inline void releasedatablock(point* p) {
  if (p->data_pointer && lastrelease(p->data_pointer)) freedatablock(p, p->rank == 0);
}

// What an array holds: its two blocks, and through the data block what its cells hold. A short
// vector's shared shape is never freed, so its count is left as it stands.
[[gnu::always_inline]] static inline void droparrayblocks(point* p) {
  if (!sharedvectorshape(p->shape_pointer)) releaseshared(p->shape_pointer);
  if (p->data_pointer && lastrelease(p->data_pointer)) freedatablock(p, false);
}

// What a box held, let go of with the box: a nested array, the commonest, by its blocks.
[[gnu::always_inline]] static inline void dropboxed(point* inner) {
  if (inner->rank > 0) droparrayblocks(inner);
  else dropvalue(inner);
}

// Lets go of a hold on a box (none for a null one); where it was the last, the box's value is
// copied into `inner`, which then holds what the box held, the box given back, and true.
[[gnu::always_inline]] static inline bool takenout(point* box, point& inner) {
  if (!box || !lastrelease(box)) return false;
  inner = *box;
  givebackbox(box);
  return true;
}

// A tree's node, a pair of boxes: its block, then the boxes whose last hold goes, the second
// first, given back before what they hold, and that too the second first. The kept lists hand
// out the block let go of last first, so a tree's blocks come back in the order its making takes
// them (each subtree's, then the node's block and its two boxes): a node's boxes, and a
// subtree's blocks, lie together from one tree to the next. False, nothing done, for any other
// block.
static bool freenode(point* p) {
  dataelement* c = cells(p);
  if (p->elements != 2 || c[0].kind != SUBARRAY || c[1].kind != SUBARRAY) return false;
  point* const first = c[0].subarray;
  point* const second = c[1].subarray;
  giveback(p->data_pointer);
  p->data_pointer = nullptr;
  point firstinner, secondinner;
  const bool secondlast = takenout(second, secondinner);
  const bool firstlast = takenout(first, firstinner);
  if (secondlast) dropboxed(&secondinner);
  if (firstlast) dropboxed(&firstinner);
  return true;
}

// Takes (take) or lets go of what n cells hold, each way compiled apart.
template <bool take>
static void walk(dataelement* e, int64_t n) {
  for (int64_t i = 0; i < n; ++i, ++e) {
    switch (e->kind) {
      case SUBARRAY:  // a box holds its value once, however many cells hold the box
        if (take) {
          takeblock(e->subarray);
        } else if (e->subarray && lastrelease(e->subarray)) {
          point* box = e->subarray;
          dropboxed(box);
          givebackbox(box);
          e->subarray = nullptr;
        }
        break;
      case ASCII: case UNICODE: case INTEGER: case REAL: case COMPLEX: case QUATERNION: case 10:
        break;
      case OCTONION:
        if (take) {
          takeblock(e->name);
          takeblock(e->octonion);
        } else {
          releaseshared(e->name);
          releaseshared(e->octonion);
        }
        break;
      case FILEKIND:
        if (take) {
          takeblock(e->name);
          takeblock(e->file.fileblock);
          holdvalue(e->file.filebox);
        } else {
          releasefile(e);
        }
        break;
      case FUNCTION: case LOCALVARIABLE: case LOCALADDRESS: case ADDRESS: case VARIABLE: case LABEL:
        if (take) {
          takeblock(e->name);
          takeblock(e->instruction.body);
        } else {
          releaseshared(e->name);
          if (e->kind == FUNCTION) releasefunctionbody(e->instruction.body);
          else releaseshared(e->instruction.body);
        }
        break;
      default:
        exceptionjump(991);
    }
  }
}

void referencedataelems(dataelement* e, uint32_t n) { walk<true>(e, n); }
void dereferencedataelems(dataelement* e, int64_t n) {
  if (n > 0) walk<false>(e, n);
}

static bool isinstruction(int32_t rank) { return rank <= LABEL && rank >= LOCALVARIABLE; }
// A name point holds its name and its context whether or not it is bound yet.
static bool isname(int32_t rank) { return isinstruction(rank) && rank != OPERATOR && rank != FUNCTION; }

void outofline::holdvalue(point* p) {
  if (!p) return;
  if (p->rank == ADDRESS && (p->flags & ISLOCAL)) return;  // a stack slot, not a block
  if (!p->data_pointer && !isname(p->rank)) {
    takeblock(p->shape_pointer);
    return;
  }
  if (isinstruction(p->rank)) {  // a FUNCTION value too: one hold on its body stands for all
    // A copy of an address kept at home holds the context as every other copy does.
    p->flags &= ~ATHOME;
    takeblock(p->context);
    takeblock(p->name);
    takeblock(p->body);
  } else {  // one hold on the data block stands for what its elements hold, as on a body
    takeblock(p->shape_pointer);
    takeblock(p->data_pointer);
  }
}

void outofline::letgobody(point*& body) { releasefunctionbody(body); }

// The enclosure's one cell is the only hold its block has on the box: that hold passes to the
// value, with the box's own holds where it was the box's last, and the block goes unwalked.
void outofline::openalone(point* p) {
  point* box = cellat(p, 0).subarray;
  point inner = *box;
  if (lastrelease(box)) giveback(box);
  else ::holdvalue(&inner);
  giveback(p->data_pointer);
  releaseshape(p->shape_pointer);
  *p = inner;
}

[[gnu::always_inline]] static inline void dropscalar(point* p) {
  if (cellat(p, 0).attributes & NAMED) releaseshared(cellat(p, 0).name);
  releaseshared(p->shape_pointer);
  releasedatablock(p);
}

// The last hold on such a scalar's data block (see dropvalue).
void outofline::droplastscalar(point* p) { freedatablock(p, true); }

// An array's: its blocks alone, apart from the other kinds of value, so that the commonest
// drop takes no steps of theirs.
void outofline::droparray(point* p) { droparrayblocks(p); }

void outofline::dropvalue(point* p) {
  if (!p) return;
  if (p->rank > 0) return droparray(p);
  if (p->rank == 0 && p->data_pointer) return dropscalar(p);
  if (p->rank == ADDRESS && (p->flags & ISLOCAL)) return;
  if (!p->data_pointer && !isname(p->rank)) {
    releaseshared(p->shape_pointer);
    return;
  }
  if (p->rank == FUNCTION) {
    releasefunctionbody(p->body);
    releasesharedcontext(p->context);
    releaseshared(p->name);
  } else if (isinstruction(p->rank)) {
    if (!(p->flags & ATHOME)) releasesharedcontext(p->context);
    releaseshared(p->name);
    releaseshared(p->body);
  } else {
    releaseshared(p->shape_pointer);
    releasedatablock(p);
  }
}

void releasecontinuation(point& header) {
  point* held = reinterpret_cast<point*>(header.context);
  if (!held || !lastrelease(held)) return;
  // The last point is the yielded function itself: the only point that holds nothing.
  size_t points = static_cast<size_t>(blocksize(held)) / sizeof(point);
  for (size_t i = 1; i + 1 < points; ++i) dropvalue(&held[i]);
  freeblock(held);
  header.context = nullptr;
}

// A body holds what its points hold once, however many values hold the body: a push or a copy
// of a function value takes one hold on the body block alone. The last holder lets go of point
// 0's context (the continuation), of every point up to the END point, then of the function's own
// context, which the body holds beside its FUNCTIONEND point, and with it the function's table.
static void releasefunctionbody(point*& body) {
  if (!body) return;
  if (!lastrelease(body)) return notebodyletgo(body);
  releasecontinuation(body[0]);
  point* p = body + 1;
  for (; p->flags; ++p) dropvalue(p);
  point& end = p[-1];
  if (p > body + 1 && end.rank == OPERATOR && end.opcode == op::FUNCTIONEND)
    releasesharedcontext(end.context);
  freeblock(body);
  body = nullptr;
}

void cleanup(point* programme) {
  for (point* p = programme; p->flags; ++p) dropvalue(p);
}

point* copyfun(point* function) {
  size_t n = static_cast<size_t>(function->elements) + 1;
  point* copy = newblockof<point>(n);
  std::memcpy(copy, function->body, n * sizeof(point));
  // The header copy stands for the new body itself; the body walk counts only its context.
  copy[0].body = copy;
  takeblock(copy[0].context);
  for (size_t i = 1; i < n; ++i) {
    holdvalue(&copy[i]);
    // Each body holds its function's own context once, through its FUNCTIONEND point.
    if (copy[i].rank == OPERATOR && copy[i].opcode == op::FUNCTIONEND) takeblock(copy[i].context);
  }
  return copy;
}

// A short block held once grown into a block of `bytes` its thread keeps, the first `used` bytes
// copied, its old block kept in turn: no call of the allocator.
void* growkept(void* payload, size_t bytes, size_t used) {
  const int list = smallclass(bytes);
  auto* kept = list >= 0 ? static_cast<blockheader*>(takekeptsmall(list)) : nullptr;
  if (!kept) return nullptr;
  kept->count = 1;
  kept->size = static_cast<int64_t>(bytes);
  std::memcpy(kept + 1, payload, used);
  giveback(payload);
  return kept + 1;
}

void* growunset(void* payload, size_t bytes, size_t used) {
  if (void* grown = growkept(payload, bytes, used)) return grown;
  return Reallocate(payload, bytes);
}

void* Reallocate(void* payload, size_t bytes) {
  blockheader* h = headerof(payload);
  const auto had = static_cast<size_t>(h->size);
  // Held once and asked for its own size (a short packed block made in whole cells that its
  // growth still fits), it stays as it is.
  if (blockcount(payload) == 1 && bytes == had) return payload;
  if (blockcount(payload) == 1 && bytes > had) {
    if (void* grown = growkept(payload, bytes, had)) {
      std::memset(static_cast<char*>(grown) + had, 0, bytes - had);
      return grown;
    }
  }
  if (blockcount(payload) == 1) {
    size_t old = sizeof(blockheader) + static_cast<size_t>(h->size);
    auto* moved = static_cast<blockheader*>(resizestorage(h, old, withheader(bytes)));
    // A block that shrinks keeps its storage when there is none for it smaller: what it holds
    // is all there, so that giving up part of a block never fails.
    if (!moved && bytes <= static_cast<size_t>(h->size)) return payload;
    if (!moved) exceptionjump(27);
    moved->size = static_cast<int64_t>(bytes);
    return moved + 1;
  }
  void* fresh = newblock(bytes);
  size_t keep = bytes < static_cast<size_t>(h->size) ? bytes : static_cast<size_t>(h->size);
  std::memcpy(fresh, payload, keep);
  return fresh;
}

char* stringdup(const char* text) {
  size_t n = std::strlen(text);
  char* s = static_cast<char*>(newblock(n + 1));
  std::memcpy(s, text, n);
  return s;
}

char* stringcat(const char* a, const char* b) {
  size_t n = std::strlen(a), m = std::strlen(b);
  char* s = static_cast<char*>(newblock(n + m + 1));
  std::memcpy(s, a, n);
  std::memcpy(s + n, b, m);
  return s;
}
