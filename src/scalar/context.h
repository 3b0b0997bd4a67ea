// The execution context of a scalar frame's walk: the call's own arguments, the comparison
// tolerance, where nested steps may push, and how an error goes back. One walk serves the serial
// call, slice 0 of a posted job, a worker's slice and a nested call; only the context differs.
#pragma once

#include <bit>
#include <cstring>

#include "core/exception.h"
#include "core/refderef.h"
#include "core/reshape.h"
#include "machine/machine.h"
#include "machine/primitives.h"
#include "parallel/coprocessor.h"

// The last point a nested step on this thread may push to: the operand stack's limit on the
// main thread, the end of the worker's scratch points on a worker (set by the kernel for its
// slice).
inline point* scratchlimit() { return thisthread.scratchend ? thisthread.scratchend : interp.stacklast; }

// The scratch points of a worker's nested steps, as many as the main thread had above the
// right operand of the posted call (`room`), so that nesting runs out of points on a worker
// exactly where it does serially; sets the thread's `scratchend`. Null when the storage cannot be had.
point* workerscratch(int64_t room);

// Whether a walk that rewrites the cells of `owner` in place makes no octonion block on the
// way, so that storage cannot run out half-way through the rewrite: every octonion cell holds
// its component block alone (`holders` 1: the cells are not shared by the other operand too),
// and where the other operand (its flags) may put an octonion result, the cell is one. A walk
// that would make blocks computes into a new block instead, which a failure simply abandons.
inline bool makesnoblocks(const point* owner, uint32_t otherflags, int holders = 1) {
  if (!((owner->flags | otherflags) & HASOCTONION)) return true;
  if (holders != 1) return false;
  bool octonions = true;  // every cell is an octonion
  for (uint32_t i = 0; i < owner->elements; ++i) {
    const dataelement& e = cellat(owner, i);
    if (e.kind != OCTONION) octonions = false;
    else if (!e.octonion || blockcount(e.octonion) != 1) return false;
  }
  return octonions || !(otherflags & HASOCTONION);
}

// Whether the results of a walk over operands with these flags may hold blocks of their own
// (nested results, octonions' components); no rule makes one from elements that hold none.
inline bool resultsholdblocks(uint32_t flags) { return flags & (STRUCTURED | HASOCTONION); }

// Whether a posted walk over such operands may fail on a worker: a nested step (whatever the
// nested call meets), or an octonion block to make (storage). Such a job is joined before the
// call returns; any other one cannot fail once the frame's checks have passed, and runs on
// while the machine goes on.
inline bool postedmayfail(uint32_t flags) { return resultsholdblocks(flags); }

// A new result block of n elements for operands with these flags. The walks write each cell of a
// new block whole (the dyadic and CIRCULAR writer's cells in one pass, writecell; the monadic
// writer's cleared first, freshcell, since a rule may start the cell as its source), so where
// the results can hold no blocks the block is not zero-filled first: abandoned half-written, it
// then holds nothing to give up.
inline dataelement* resultdata(uint64_t n, uint32_t flags) {
  return resultsholdblocks(flags) ? newdata(n) : newunsetdata(n);
}

// A cell of a new result block before its rule sets the fields: all of it written, as zero.
inline void freshcell(dataelement& e) { e = dataelement{}; }

// Gives up a result block from resultdata that was not completed: what its written elements
// hold (the others are still zero), then the block.
inline void abandonresult(dataelement*& block, uint64_t n, uint32_t flags) {
  if (resultsholdblocks(flags))
    for (uint64_t i = 0; i < n; ++i)
      if (holdsblocks(block[i].kind)) dereferencedataelems(&block[i], 1);
  release(block);
}

// Releases what a replaced operand element held: the one hold its block had on its octonion block
// or box, however many hold the block; the hold on its name when a scalar's point owned one. Out of line: a walk calls it only where
// a replaced element may hold a block, and its loops over elements that hold none carry none of
// the holds' code.
void giveupelement(const dataelement& old, bool namedholds);

// A cell's kind, form and attributes.
inline dataelement& writeheader(dataelement& at, int32_t kind, uint16_t form, uint16_t attributes) {
  at.kind = kind;
  at.form = form;
  at.attributes = attributes;
  return at;
}

// A cell written whole, in one pass: its kind, form and attributes, then its four words from the
// name slot on, as three stores (two of 16 bytes: the header with the name slot, the two value
// words). So a cell of a new block is not cleared first and written again.
inline void writecell(dataelement& at, int32_t kind, uint16_t form, uint16_t attributes,
                      uint64_t name, uint64_t first, uint64_t second = 0, uint64_t last = 0) {
  using pair = uint64_t __attribute__((vector_size(16)));
  const pair head = {static_cast<uint32_t>(kind) | uint64_t{form} << 32 | uint64_t{attributes} << 48,
                     name};
  const pair value = {first, second};
  auto* bytes = reinterpret_cast<unsigned char*>(&at);
  static_assert(sizeof(dataelement) == 2 * sizeof(pair) + sizeof last);
  std::memcpy(bytes, &head, sizeof head);
  std::memcpy(bytes + sizeof head, &value, sizeof value);
  std::memcpy(bytes + 2 * sizeof head, &last, sizeof last);
}

// The element writes a scalar rule calls on its result writer (dyadicresult, which the CIRCULAR
// frame's rules write through too, and monadicresult), one shape for every frame. Where the writer's `wholecells` says so (a new block's cells) each cell
// is written whole through its `cell` (the kind, form and attributes it keeps, the value's words,
// zero around them); else the cell's kind, form and attributes through its `header` (which says
// which attributes a result keeps), then the value, the rest of the cell kept: fewer stores for
// a cell rewritten in place. Then each tells the
// writer's `written` the kind bit (which collects it, and gives up what the replaced element
// held once the cell no longer needs it).
template <class Writer>
class elementwrites {
 public:
  void integer(int64_t v, uint16_t form = NUMBER, uint16_t attributes = 0) {
    if (!whole(INTEGER, form, attributes, 0, static_cast<uint64_t>(v)))
      writer().header(INTEGER, form, attributes).integer = v;
    writer().written(HASINTEGER);
  }
  void real(double v, uint16_t form = NUMBER, uint16_t attributes = 0) {
    if (!whole(REAL, form, attributes, 0, std::bit_cast<uint64_t>(v)))
      writer().header(REAL, form, attributes).real = v;
    writer().written(HASREAL);
  }
  void complex(double re, double im, uint16_t form = NUMBER, uint16_t attributes = 0) {
    if (!whole(COMPLEX, form, attributes, 0, std::bit_cast<uint64_t>(re),
               std::bit_cast<uint64_t>(im))) {
      dataelement& e = writer().header(COMPLEX, form, attributes);
      e.complex[0] = re, e.complex[1] = im;
    }
    writer().written(HASCOMPLEX);
  }
  void quaternion(const double q[4], uint16_t form = NUMBER, uint16_t attributes = 0) {
    uint64_t w[4];
    std::memcpy(w, q, sizeof w);
    if (!whole(QUATERNION, form, attributes, w[0], w[1], w[2], w[3]))
      std::memcpy(writer().header(QUATERNION, form, attributes).quaternion, w, sizeof w);
    writer().written(HASQUATERNION);
  }
  void character(unsigned char c, uint16_t form = CHARACTERS, uint16_t attributes = 0) {
    if (!whole(ASCII, form, attributes, 0, c)) writer().header(ASCII, form, attributes).ascii = c;
    writer().written(HASASCII);
  }

 private:
  Writer& writer() { return static_cast<Writer&>(*this); }
  // Writes the cell whole where the writer has a `cell` and its `wholecells` says so; false
  // when the caller is to write it through `header`.
  bool whole(int32_t kind, uint16_t form, uint16_t attributes, uint64_t name, uint64_t first,
             uint64_t second = 0, uint64_t last = 0) {
    if constexpr (requires(Writer& w) { w.cell(kind, form, attributes, name, first); }) {
      if (writer().wholecells()) {
        writer().cell(kind, form, attributes, name, first, second, last);
        return true;
      }
    }
    return false;
  }
};

struct scalarcontext {
  point** top;         // the caller's stack-top pointer, for reports
  point* instruction;  // the instruction being run (for a reduction step, the REDUCE point)
  point* quads;        // the system variables
  double ct;           // #CT as read at entry (as posted, on a worker)
  // Every error of a walk, its nested steps' too, is raised here: reported at once on the main
  // thread; in a slice (a worker's, or slice 0, which runslice marks as a worker's) reported
  // by no one but the join, which raises the job's error once.
  [[noreturn]] void fail(int code) const { exceptionjump(code, top, instruction); }
};

// A call on the main thread that is not a slice of a posted job.
struct serialcall : scalarcontext {};

// One slice of a posted job, on a worker or slice 0 on the main thread.
struct slicecall : scalarcontext {};

// #CT as the primitives read it: a real, or an integer assigned to it as its value; anything
// else counts as the tolerance #CT starts with.
inline double comparisontolerance(const point* quads) {
  const point& ct = quads[6];
  if (!ct.data_pointer || ct.elements == 0) return 1e-15;
  const dataelement& e = cellat(ct, 0);
  if (e.kind == INTEGER) return static_cast<double>(e.integer);
  return e.kind == REAL ? e.real : 1e-15;
}

// A frame's nested step: f on the two elements as its operands, pushed at p and p + 1 below the
// thread's limit (scratchlimit), serially; a box holding its result.
inline point* nestedbox(point* p, const scalarcontext& c, dyadicfunction f,
                        const dataelement& first, const dataelement& second) {
  calldyadic(f, p, scratchlimit(), first, second, {c.top, c.instruction, c.quads, calledby::nested});
  try {
    ascells(*p);  // a boxed value is held as cells
    return newbox(*p);
  } catch (...) {
    dropvalue(p);
    throw;
  }
}
