// EACH of a function of one argument: the function runs once per element, and the values it
// leaves make the elements of a result of the operand's shape.
#include <algorithm>

#include "parallel/coprocessor.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "machine/structureoperators.h"

namespace {

bool plainkind(int32_t kind) { return kind >= SUBARRAY && kind <= OCTONION; }

// The argument of one run: the nested point of a subarray element, or a scalar of the element.
point argument(const dataelement& e, const point& v, bool ownsholds) {
  if (e.kind == SUBARRAY) {
    point a = *e.subarray;
    if (ownsholds) {
      point* box = e.subarray;
      release(box);  // the argument takes over the operand's holds on the nested point
    } else {
      referencepoint(&a);
    }
    return a;
  }
  if ((v.flags & STRUCTURED) && !plainkind(e.kind)) exceptionjump(994);
  point a = summation;
  a.flags = ISSCALAR | (v.flags & (KINDBITS | HASFILE));
  a.data_pointer = newdata(1);
  dataelement& c = a.data_pointer[0];
  c = e;
  c.attributes &= static_cast<uint16_t>(~(NAMED | HIDDEN));
  if (e.attributes & NAMED) c.name = nullptr;
  if (!ownsholds && e.kind != SUBARRAY && (e.kind == OCTONION || e.kind == FILEKIND))
    referencedataelems(&c, 1);
  return a;
}

// Stores a run's result as element i: arrays and other points in a box, a scalar's element inline.
void store(dataelement& r, const dataelement& source, point& result) {
  if (result.rank != 0) {
    r = source;
    r.kind = SUBARRAY;
    r.name = nullptr;
    r.subarray = newbox(result);
    return;
  }
  dataelement* block = result.data_pointer;
  r = block[0];
  if (r.attributes & NAMED) {
    char* name = r.name;
    release(name);
    r.name = nullptr;
  }
  r.attributes &= static_cast<uint16_t>(~(NAMED | HIDDEN));
  // A scalar's block owns what its element holds; the result array holds it per holder.
  if (blockcount(block) != 1) referencedataelems(&r, 1);
  release(block);
}

point* monadiceach(point* f, symtab* symbols, point*, point*, point* top, point*, point* quads,
                   int32_t level, int32_t processor) {
  if (processors > 1) wait_for_coprocessors();
  point v = *top;
  uint32_t n = v.elements;
  if (!n || !v.data_pointer) return top;
  bool shared = blockcount(v.data_pointer) != 1;
  // A scalar's block owns what its element holds; an array's holders each hold it.
  bool ownsholds = !(v.rank == 0 && shared);
  dataelement* r = shared ? newdata(n) : v.data_pointer;
  uint32_t collected = 0;
  int16_t depth = 0;
  bool boxed = false;
  point* slot = top;
  int locals = f->locals;
  for (uint32_t i = 0; i < n; ++i) {
    dataelement source = v.data_pointer[i];
    if (slot + locals > stacktop) exceptionjump(806);
    point a = argument(source, v, ownsholds);
    point* base = slot + locals;
    for (int k = 0; k < locals; ++k) {
      slot[k] = point{};
      slot[k].rank = VARIABLE;
    }
    *base = a;
    calledheader = f->body;
    point* t = machine(f->body + 1, symbols, slot, base, base, quads, level, processor);
    if (t < slot) {  // the run's results begin where its frame began
      t = slot;
      *t = emptyvector(0);
    }
    point result = *t;
    if (result.rank != 0) {
      boxed = true;
      if (result.rank > 0) depth = std::max<int16_t>(depth, static_cast<int16_t>(result.depth + 1));
    }
    collected |= result.flags & ~SHAPEBITS;
    store(r[i], source, result);
    slot = t;
  }
  if (shared) release(v.data_pointer);
  point out = v;
  out.data_pointer = r;
  out.flags = (v.flags & ~(KINDBITS | HASFILE | COMPLEXED | STRUCTURED)) | collected;
  out.flags &= ~STRUCTURED;
  if (boxed) out.flags |= STRUCTURED | ISSTRUCTURE;
  if (n >= 2 && __builtin_popcount(out.flags & KINDBITS) >= 2) out.flags |= COMPLEXED;
  out.depth = boxed ? depth : (v.rank == 0 ? 0 : 1);
  *slot = out;
  operations += n;
  return slot;
}

}  // namespace

void installeach() { monadiceachoperator = monadiceach; }
