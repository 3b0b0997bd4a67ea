// MASK: for every element of the data, the neighbourhood shaped like the mask and centred on
// it, each neighbour weighted by the mask element at its place, is handed to a monadic function;
// what the function leaves is the result element there. The neighbourhoods and the function's
// runs use the stack slots above the mask; the data and the mask are read, never written, so an
// error leaves both as they were.
#include <algorithm>
#include <cmath>
#include <vector>

#include "arrays/arrays.h"
#include "arrays/reduction.h"
#include "core/exception.h"
#include "core/instructions.h"
#include "core/integers.h"
#include "core/products.h"
#include "core/reshape.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "machine/primitives.h"
#include "parallel/coprocessor.h"

namespace {

struct weighing {
  point** top;         // the slot the nested products are pushed above
  point* instruction;
  point* quads;
};

dataelement number(int32_t kind) {
  dataelement e{};
  e.kind = kind;
  e.form = NUMBER;
  return e;
}

dataelement character(unsigned char c) {
  dataelement e{};
  e.kind = ASCII;
  e.ascii = c;
  return e;
}

dataelement integer(int64_t v) {
  dataelement e = number(INTEGER);
  e.integer = v;
  return e;
}

dataelement real(double v) {
  dataelement e = number(REAL);
  e.real = v;
  return e;
}

// An integer product as MULTIPLY forms it: exact where it fits, else the real nearest it.
dataelement integerweighted(int64_t a, int64_t b) {
  int64_t p;
  double rounded;
  return integerproduct(a, b, p, rounded) ? integer(p) : real(rounded);
}

// The zero of d's kind; false for a kind without one.
bool zeroof(const dataelement& d, dataelement& e) {
  double v[8] = {};
  switch (d.kind) {
    case ASCII: e = character(' '); return true;
    case INTEGER: e = integer(0); return true;
    case REAL: case COMPLEX: case QUATERNION: case OCTONION: e = fromcomponents(d.kind, v); return true;
    default: return false;
  }
}

// d times w by the multiplication primitive, on two slots above the neighbourhood's; the product
// is boxed whatever its rank.
dataelement nestedproduct(const dataelement& d, const dataelement& w, const weighing& at) {
  dyadicfunction multiply = dyadicof(op::MULTIPLY);
  if (!multiply) exceptionjump(993, at.top, at.instruction);
  point* slot = *at.top + 1;
  calldyadic(multiply, slot, interp.stacklast, d, w,
             {at.top, at.instruction, at.quads, calledby::machine});
  join();
  dataelement e{};
  e.kind = SUBARRAY;
  try {
    ascells(*slot);  // a boxed value is held as cells
    e.subarray = newbox(*slot);
  } catch (...) {
    dropvalue(slot);
    throw;
  }
  return e;
}

// The kind of a number of n components.
int32_t kindof(int n) {
  switch (n) {
    case 1: return REAL;
    case 2: return COMPLEX;
    case 4: return QUATERNION;
    default: return OCTONION;
  }
}

// The neighbour d weighted by w, the data element on the left. Zero weights give a zero of d's
// kind and characters have rules of their own; every other pair of numbers is MULTIPLY's product,
// by MULTIPLY's rules, except those of an octonion with a complex number or a quaternion.
dataelement weighted(const dataelement& d, const dataelement& w, const weighing& at) {
  auto impossible = [&]() -> dataelement { exceptionjump(994, at.top, at.instruction); };
  if (w.kind == SUBARRAY) {
    if (d.kind == SUBARRAY || d.kind == ASCII || numberkind(d.kind)) return nestedproduct(d, w, at);
    return impossible();
  }
  if (d.kind == SUBARRAY && numberkind(w.kind)) return nestedproduct(d, w, at);
  if (w.kind == ASCII) {
    if (d.kind == ASCII) return character(w.ascii <= 32 ? ' ' : d.ascii);
    if (d.kind == INTEGER) return character(d.integer == 0 ? ' ' : w.ascii);
    if (d.kind == REAL) return character(std::clamp(d.real, 0.0, 1.0) > 0.5 ? w.ascii : ' ');
    return impossible();
  }
  if (!numberkind(w.kind)) return impossible();
  double v[8], x[8], r[8];
  const int nw = components(w, x);
  const bool zero = std::all_of(x, x + nw, [](double c) { return c == 0; });
  dataelement z;
  if (w.kind == INTEGER || w.kind == REAL) {
    if (zero && zeroof(d, z)) return z;
    if (d.kind == ASCII)
      return character(w.kind == INTEGER || std::clamp(w.real, 0.0, 1.0) > 0.5 ? d.ascii : ' ');
  } else if (w.kind == COMPLEX && zero && (d.kind == COMPLEX || d.kind == QUATERNION)) {
    zeroof(d, z);
    return z;
  }
  if (!numberkind(d.kind)) return impossible();
  if (d.kind == INTEGER && w.kind == INTEGER) return integerweighted(d.integer, w.integer);
  const int nd = components(d, v);
  if (std::max(nd, nw) == 8 && std::min(nd, nw) > 1) return impossible();
  numberproduct(v, nd, x, nw, r);
  return fromcomponents(kindof(std::max(nd, nw)), r);
}

int32_t extentof(const point& p, int32_t axis) {
  return static_cast<int32_t>(p.shape_pointer[axis].integer);
}

// The index along one axis that a neighbour at i stands for; -1 when it lies outside.
int64_t boundary(int64_t i, int64_t extent, uint16_t mode) {
  if (i >= 0 && i < extent) return i;
  if (mode == 0) return -1;
  if (mode == op::WRAP) i = i < 0 ? i + extent : i - extent;
  else i = i < 0 ? -i : 2 * extent - 2 - i;
  return i >= 0 && i < extent ? i : -1;
}


// Whether F only sums its argument (SUM or SUMLASTAXIS, and which): then a neighbourhood of
// integers weighted by integers has an exact total per cell, which MASK forms from the exact
// products, since a product outside 64 bits reaches the neighbourhood as the real nearest it.
bool sumsonly(const point* f, bool& lastaxis) {
  const point* b = f->body + 1;
  if (b[0].rank != OPERATOR || b[0].aux != op::ADD ||
      (b[0].opcode != op::REDUCE && b[0].opcode != op::REDUCELASTAXIS))
    return false;
  lastaxis = b[0].opcode == op::REDUCELASTAXIS;
  return b[1].rank == OPERATOR && b[1].opcode == op::FUNCTIONEND;
}

// The sums F formed over a neighbourhood of m's shape, replaced by the exact totals of the
// products in each of its cells, the cells laid out as the reduction F runs lays them out, and
// the kinds they give.
void exacttotals(point& sums, const std::vector<__int128>& products, const point& m, bool lastaxis) {
  const reductioncells g = cellsof(m, lastaxis);
  if (sums.rank < 0 || !sums.data_pointer || sums.elements != g.C) return;
  uint32_t kinds = 0;
  for (int64_t c = 0; c < g.C; ++c) {
    exacttotal total;
    for (int64_t k = 0; k < g.n; ++k) total.add(products[g.item(c, k)]);
    dataelement& e = cellat(sums, c);
    int64_t exact;
    e = total.fits(exact) ? integer(exact) : real(total.nearest());
    kinds |= kindflag(e.kind);
  }
  if (g.C >= 2 && kinds == (HASINTEGER | HASREAL)) kinds |= COMPLEXED;
  sums.flags = (sums.flags & ~RESULTKINDS) | kinds;
}

uint32_t withmixedkinds(uint32_t collected, uint64_t count) {
  if (count >= 2 && severalbits(collected & KINDBITS)) collected |= COMPLEXED;
  return collected;
}

// The walk: f runs once per neighbourhood, through one turn made for them all; a refused call
// (806: too deep, or no room), which abandons the sentence, leaves the stack as before the walk.
void maskwalk(activation& a, const point& f) {
  point* top = a.top;
  point* instruction = a.pc;
  point* quads = a.quads;
  point& m = *top;
  point& d = top[-1];
  uint16_t mode = instruction->aux;
  if (!d.data_pointer || !d.elements) {  // empty data is its own result; the function never runs
    point same = d;
    holdvalue(&same);
    dropvalue(&m);
    m = same;
    return;
  }
  int32_t rank = d.rank;
  uint32_t n = d.elements, k = m.elements;
  std::vector<int64_t> stride(rank), half(rank), at(rank), offset(rank);
  for (int32_t a = 0, s = 1; a < rank; s *= extentof(d, a), ++a) {
    stride[a] = s;
    half[a] = (extentof(m, a) - 1) / 2;
  }
  bool lastaxis = false;
  const bool sums = rank >= 1 && sumsonly(&f, lastaxis);
  std::vector<__int128> products(sums ? k : 0);
  point* slot = top + 1;  // where each neighbourhood is run, the function's locals first
  // Each run's value is moved whole into its cell, and a failure gives up only the cells done.
  point result = d;
  result.flags &= ~PACKED;  // the results are cells
  result.data_pointer = newunsetdata(n);
  uint32_t done = 0;
  uint32_t collected = 0;
  int16_t depth = d.rank == 0 ? 0 : 1;
  bool boxed = false;
  point* t = slot - 1;
  point* building = nullptr;  // the neighbourhood while its elements are written
  weighing weigh{&t, instruction, quads};
  // Room above each run's frame for the two values of a weighing (nestedproduct), asked of every
  // function, whatever its neighbourhoods hold.
  callturn turn = walkof(a, f, 2);
  auto giveup = [&] {
    // A run that failed left its values to unwindnested; otherwise the walk's own are there.
    if (!unwindnested(slot))
      for (; t >= slot; --t) t == building ? releasepartial(t) : dropvalue(t);
    dereferencedataelems(cells(result), done);
    release(result.data_pointer);
    a.top = top;
  };
  try {
    for (uint32_t p = 0; p < n; ++p) {
      t = slot - 1;
      point hood = m;
      hood.data_pointer = newdata(k);
      takeblock(hood.shape_pointer);
      hood.flags = ISVECTOR | STRUCTURED | HASOCTONION | HASFILE;  // for a release on failure
      *++t = hood;
      building = t;
      std::fill(offset.begin(), offset.end(), 0);
      uint32_t kinds = 0;
      int16_t hooddepth = m.depth;
      bool integers = sums;  // every neighbour and weight an integer
      for (uint32_t j = 0; j < k; ++j) {
        int64_t place = 0;
        for (int32_t a = 0; a < rank && place >= 0; ++a) {
          int64_t i = boundary(at[a] + offset[a] - half[a], extentof(d, a), mode);
          place = i < 0 ? -1 : place + i * stride[a];
        }
        const dataelement neighbour = place < 0 ? integer(0) : cellvalue(d, place);
        const dataelement weight = cellvalue(m, j);
        dataelement e = place < 0 ? integer(0) : weighted(neighbour, weight, weigh);
        if (integers) {
          if (place < 0) products[j] = 0;
          else if (neighbour.kind == INTEGER && weight.kind == INTEGER)
            products[j] = static_cast<__int128>(neighbour.integer) * weight.integer;
          else integers = false;
        }
        cellat(t, j) = e;
        if (e.kind == SUBARRAY) {
          kinds |= STRUCTURED | ISSTRUCTURE;
          hooddepth = std::max<int16_t>(hooddepth, static_cast<int16_t>(e.subarray->depth + 1));
        } else {
          kinds |= kindflag(e.kind);
        }
        for (int32_t a = 0; a < rank && ++offset[a] == extentof(m, a); ++a) offset[a] = 0;
      }
      tally::mainelements(k);
      t->flags = m.flags & ~PACKED;
      if (k >= 2) t->flags &= ~(ISSCALAR | ISONEELEMENT);
      t->flags = (t->flags & ~(RESULTKINDS | STRUCTURED | ISSTRUCTURE)) | withmixedkinds(kinds, k);
      t->depth = hooddepth;
      building = nullptr;

      a.top = t;
      runturn(a, turn, 1, true);  // a refusal abandons the sentence
      t = a.top;
      if (t < slot) *(t = slot) = emptyvector(0);
      for (; t > slot; --t) {  // only the top value counts
        dropvalue(slot);
        *slot = *t;
      }
      // F only sums (its body is SUM or SUMLASTAXIS alone), and a weighted neighbour outside
      // 64 bits reached it as the real nearest its product, so its sums may have lost the exact
      // totals a cell of integers has. The exact products were kept beside the neighbourhood:
      // their totals take the place of F's sums, cell for cell.
      if (integers) exacttotals(*slot, products, m, lastaxis);
      point value = *slot;
      collected |= value.flags & ~(SHAPEBITS | ISSTRUCTURE | PACKED);  // a packed value is boxed
      movecell(cellat(result, p), value);  // the value stays on the slot should its box fail
      t = slot - 1;
      done = p + 1;
      addnesting(cellat(result, p), boxed, depth);
      for (int32_t a = 0; a < rank && ++at[a] == extentof(d, a); ++a) at[a] = 0;
    }
  } catch (...) {
    giveup();
    throw;
  }
  takeblock(result.shape_pointer);
  collected &= ~STRUCTURED;
  if (boxed) collected |= STRUCTURED | ISSTRUCTURE;
  result.flags =
      (d.flags & ~(RESULTKINDS | STRUCTURED | ISSTRUCTURE | PACKED)) | withmixedkinds(collected, n);
  result.depth = boxed ? depth : (d.rank == 0 ? 0 : 1);
  tally::mainelements(n);
  dropvalue(&m);
  m = result;
  a.top = top;
}

// MASK: the checks, then the walk with the function off the stack (withfunction); a failed
// walk leaves its operands as they were. The result takes the data's place.
stepresult mask(activation& a) {
  if (a.top->rank != FUNCTION) return machineerror(a, 986);
  if (a.top->arguments != 1) return machineerror(a, 987);
  // Names and function bodies are no data and no weights to walk, as for EACH.
  if (a.top[-1].rank < 0 || a.top[-2].rank < 0) return machineerror(a, 994);
  const point& m = a.top[-1];
  if (m.rank != a.top[-2].rank) return machineerror(a, 985);
  for (int32_t i = 0; i < m.rank; ++i)
    if (m.shape_pointer && m.shape_pointer[i].integer % 2 == 0) return machineerror(a, 984);
  withfunction(a, maskwalk);
  return right(a);
}

}  // namespace

void installmask() { Dispatch[op::MASK] = mask; }
