// EACH of a function of one argument: the function runs once per element, and the values it
// leaves make the elements of a result of the operand's shape.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "arrays/arrays.h"
#include "parallel/coprocessor.h"
#include "core/exception.h"
#include "core/plainscalar.h"
#include "core/reshape.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "core/instructions.h"

namespace {

// The kinds whose element holds no block: a copy takes no holds.
bool plainnumberorcharacter(int32_t kind) { return kind >= ASCII && kind <= QUATERNION; }

// The one-element block of a run's scalar result that nothing else holds once its element has
// moved into the result array: the next run's argument is written into it, so that a turn of
// scalars makes no block and gives none back.
class spareblock {
 public:
  spareblock() = default;
  spareblock(const spareblock&) = delete;
  spareblock& operator=(const spareblock&) = delete;
  ~spareblock() { release(block); }

  dataelement* take() { return block ? std::exchange(block, nullptr) : newunsetdata(1); }
  // Keeps a block its holder lets go of, or lets it go; count is the block's hold count.
  void keep(dataelement* given, int64_t count) {
    if (!block && count == 1 && blocksize(given) == cellbytes(1)) block = given;
    else release(given);
  }
  bool holds() const { return block; }

 private:
  dataelement* block = nullptr;
};

// Writes the argument of one run into *at, with holds of its own: the nested point of a subarray
// element, or a scalar of the element. The fields go straight to their places: a point or an
// element returned whole would be copied out before its last fields have settled, a stall at
// every element.
void argument(point* at, const dataelement& e, spareblock& spare) {
  if (e.kind == SUBARRAY) {
    *at = *e.subarray;
    holdvalue(at);
    return;
  }
  dataelement* d = spare.take();
  ::new (static_cast<void*>(d)) dataelement(unnamed(e));
  if (!plainnumberorcharacter(e.kind)) referencedataelems(d, 1);
  *at = summation;
  at->flags = ISSCALAR | kindflag(e.kind);
  at->data_pointer = d;
}

// Moves a run's result into element r: arrays and other points in a box, a scalar's element
// inline. The result point is consumed only once nothing can fail.
void store(dataelement& r, point& result, spareblock& spare) {
  if (result.rank != 0 || !result.data_pointer) {
    ascells(result);  // a boxed value is held as cells
    point* box = newbox(result);
    r = dataelement{};  // the cell holds the box alone
    r.kind = SUBARRAY;
    r.subarray = box;
    return;
  }
  dataelement* block = cells(result);
  r = block[0];
  // What the element holds is its block's: the cell takes holds of its own where others hold the
  // block too, and takes the block's over where it goes.
  int64_t count = blockcount(block);
  if (count != 1) referencedataelems(&r, 1);
  letgoname(r);
  spare.keep(block, count);
}

// A walk of EACH: the operand, the result's cells, the cells done, the kinds met, and where the
// runs stand on the stack: the next run's frame and the highest point holding a value of the
// runs.
struct eachwalk : betweenturns {
  const point* operand;  // read in either layout; the runs change no value below their frames
  dataelement* r;
  uint32_t n;
  uint32_t done = 0;
  uint32_t collected = 0;
  point* slot;
  point* live;
  spareblock spare;
};

// Between two runs of a walk (see betweenturns), where the run's result is a plain scalar in a
// one-element block it alone holds, the next cell a plain one, neither of them named, and no
// block kept aside: the result's element stored and the next argument written into its block,
// as store and argument below do through the spare block, so that the run goes on; any other
// end, the last run's, and one that would join, are the walk's.
bool eachnext(betweenturns& b, activation& run) {
  auto& w = static_cast<eachwalk&>(b);
  point* t = run.top;
  if (t < w.slot || w.done + 1 == w.n || interp.workersposted || t->rank != 0) return false;
  dataelement* block = cells(t);
  const dataelement next = cellvalue(*w.operand, w.done + 1);
  if (!block || !plaincell(block[0]) || !plaincell(next) || blockcount(block) != 1 ||
      blocksize(block) != cellbytes(1) || w.spare.holds())
    return false;
  w.collected |= t->flags & ~SHAPEBITS;
  w.r[w.done++] = block[0];
  block[0] = next;
  *t = summation;
  t->flags = ISSCALAR | kindflag(next.kind);
  t->data_pointer = block;
  w.slot = w.live = t;
  nextframe(run, t, t);
  return true;
}

// The walk: f runs once per element of the top, through one turn made for them all. The operand
// stays where it is until every result is made, so that a failing run leaves it, and a refused
// call (806: too deep, or no room), which abandons the sentence, leaves the stack as before the
// walk.
void monadiceach(activation& a, const point& f) {
  point* top = a.top;
  const point& v = *top;
  uint32_t n = v.elements;
  if (!n || !v.data_pointer) return;
  if (v.flags & STRUCTURED)
    for (uint32_t i = 0; i < n; ++i)
      if (!copyablekind(cellvalue(v, i).kind)) exceptionjump(994);
  // Each run's result is stored whole into its cell, and a failure gives up only the cells done.
  eachwalk w;
  w.next = eachnext;
  w.r = newunsetdata(n);
  w.operand = &v;
  w.n = n;
  int16_t depth = 0;
  bool boxed = false;
  w.slot = top + 1;  // where the next run's frame begins
  w.live = top;      // the highest stack point holding a value of the runs
  callturn turn = walkof(a, f);
  goonbetween(turn, a, w);
  auto giveup = [&] {
    // What the runs left above the operand goes with the results made so far.
    if (!unwindnested(top + 1))
      for (point* p = top + 1; p <= w.live; ++p) dropvalue(p);
    dereferencedataelems(w.r, w.done);
    release(w.r);
    a.top = top;
  };
  try {
    for (; w.done < n; ++w.done) {
      argument(w.slot, cellvalue(v, w.done), w.spare);
      a.top = w.live = w.slot;
      runturn(a, turn, 1, true);  // a refusal abandons the sentence
      point* t = a.top;
      if (t < w.slot) {  // the run's results begin where its frame began
        t = w.slot;
        *t = emptyvector(0);
      }
      w.live = t;
      if (!enclosable(*t)) exceptionjump(994);  // still the run's, let go of with the others
      w.collected |= t->flags & ~(SHAPEBITS | PACKED);  // a packed result is boxed
      store(w.r[w.done], *t, w.spare);
      addnesting(w.r[w.done], boxed, depth);
      w.slot = t;
      w.live = t - 1;
    }
  } catch (...) {
    giveup();
    throw;
  }
  point out = v;
  out.data_pointer = w.r;
  out.flags = (v.flags & ~(KINDBITS | HASFILE | COMPLEXED | STRUCTURED | PACKED)) | w.collected;
  out.flags &= ~STRUCTURED;
  if (boxed) out.flags |= STRUCTURED | ISSTRUCTURE;
  if (n >= 2 && severalbits(out.flags & KINDBITS)) out.flags |= COMPLEXED;
  out.depth = boxed ? depth : (v.rank == 0 ? 0 : 1);
  takeblock(out.shape_pointer);
  dropvalue(top);
  // Values a run left below its result stay, below the result.
  int64_t kept = w.slot - (top + 1);
  std::memmove(static_cast<void*>(top), top + 1, static_cast<size_t>(kept) * sizeof(point));
  top[kept] = out;
  tally::mainelements(n);
  a.top = top + kept;
}

// EACH: the checks, then the walk with the function off the stack (withfunction).
stepresult each(activation& a) {
  if ((a.top->flags & ISEMPTY) || (a.top[-1].flags & ISEMPTY)) {
    dropvalue(a.top--);
    return NEXT;
  }
  if (a.top->rank != FUNCTION) return machineerror(a, 990);
  if (a.top->arguments != 1 && a.top->arguments != 2) return machineerror(a, 989);
  // Only the monadic form is built; a dyadic function is refused, its operands left alone.
  if (a.top->arguments == 2) return machineerror(a, 994);
  // A function body is no value to walk.
  if (a.top[-1].rank < 0) return machineerror(a, 994);
  withfunction(a, monadiceach);
  return NEXT;
}

}  // namespace

void installeach() { Dispatch[op::EACH] = each; }
