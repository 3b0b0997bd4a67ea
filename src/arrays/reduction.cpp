// Reductions along an axis. The frame checks the operand and the function, computes every
// result cell into a new data block by one of two paths, and only then rewrites the operand
// point, so that an error anywhere leaves the operand as it arrived:
// - the fast paths of ADD, SUBTRACT, MULTIPLY and DIVIDE fold plain items in double-precision
//   accumulators, one per component, without calling the primitive but with its sums, products
//   and quotients (core/products.h), so that they give the bits a step by the primitive gives;
//   those of MINIMUM and MAXIMUM choose among integers, reals or characters as the primitive
//   would;
// - a cell of integers alone, reduced by ADD or SUBTRACT, gives its exact total whatever the
//   order of its steps (core/integers.h: exact when it fits in 64 bits, else the double nearest
//   it), and reduced by MULTIPLY its exact product while that fits in 128 bits, on every path;
//   on the mixed path a cell of integers and reals gives the value ADD's steps give, an integer
//   when that is whole and in range, and a cell of reals alone a real;
// - the generic step calls the function's dyadic primitive once per item after the first, on
//   the stack slots above the operand.
#include "arrays/reduction.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cmath>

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

constexpr double TWO63 = 9223372036854775808.0;
// The shape bits a producer sets afresh.
constexpr uint32_t SHAPE = SHAPEBITS | ISSTRUCTURE;

// The order of combination: left to right folds acc = acc F item from the first item on, right
// to left folds acc = item F acc from the last item down.
bool lefttoright(uint16_t f) {
  return f == op::ADD || f == op::AND || f == op::OR || f == op::GREATER ||
         (f >= op::STRONGAND && f <= op::STRONGNOR);
}

bool reducible(uint16_t f) {
  return f >= op::ADD && f <= op::NOTEQUIVALENT && f != op::NAND && f != op::NOR;
}

// Functions that order or compare characters take them; the others refuse them.
bool takescharacters(uint16_t f) {
  return f == op::MINIMUM || f == op::MAXIMUM || (f >= op::IDENTICAL && f <= op::NOTEQUIVALENT);
}

int componentsof(int32_t kind) {
  switch (kind) {
    case COMPLEX: return 2;
    case QUATERNION: return 4;
    case OCTONION: return 8;
    default: return 1;
  }
}

// ---- The fast paths ----

// ---- Cells of integers: their exact totals ----

// The items of a cell in the order of their index: x[k * stride] for k from 0 to n - 1.
struct cellitems {
  const dataelement* x;
  int64_t stride, n;
  const dataelement& operator[](int64_t k) const { return x[k * stride]; }
};

cellitems itemsof(const point& v, const reductioncells& g, int64_t c) {
  return {cells(v) + g.item(c, 0), g.itemstride, g.n};
}

// The same of a packed vector of integers or reals (core/elements.h): each value read as the
// fields of a cell that the folds read.
struct packeditems {
  struct item {
    int32_t kind;
    int64_t integer;
    double real;
  };
  const uint64_t* x;
  int64_t stride, n;
  int32_t kind;
  item operator[](int64_t k) const {
    const uint64_t bits = x[k * stride];
    return {kind, static_cast<int64_t>(bits), std::bit_cast<double>(bits)};
  }
};

packeditems packeditemsof(const point& v, const reductioncells& g, int64_t c) {
  return {packedbase<uint64_t>(v.data_pointer) + g.item(c, 0), g.itemstride, g.n,
          packedkindof(v)};
}

// A number's cell written whole, field by field, as a zero-filled cell with its kind, form and
// value would hold it (a fold's result: a few stores rather than a fill of the cell first).
void writenumber(dataelement& r, int32_t kind, uint64_t bits) {
  r.kind = kind;
  r.form = NUMBER;
  r.attributes = 0;
  r.name = nullptr;
  r.slot1 = bits;
  r.slot2 = r.slot3 = 0;
}

void writeinteger(dataelement& r, int64_t v) { writenumber(r, INTEGER, static_cast<uint64_t>(v)); }

void writereal(dataelement& r, double v) { writenumber(r, REAL, std::bit_cast<uint64_t>(v)); }

// The real total of a cell that mixes kinds (or whose components beyond the first cancel): the
// integer when it is whole and lies in [-2^63, 2^63), else the real.
uint32_t writewhole(dataelement& r, double v) {
  if (v >= -TWO63 && v < TWO63 && std::trunc(v) == v) {
    writeinteger(r, static_cast<int64_t>(v));
    return HASINTEGER;
  }
  writereal(r, v);
  return HASREAL;
}

// The total when it fits in 64 bits, else the double nearest it.
uint32_t writetotal(dataelement& r, const exacttotal& total) {
  int64_t exact;
  if (total.fits(exact)) {
    writeinteger(r, exact);
    return HASINTEGER;
  }
  writereal(r, total.nearest());
  return HASREAL;
}

// One term into a running part of 64 bits; a step that overflows moves the part and the term
// into the exact total instead.
template <bool minus>
[[gnu::always_inline]] inline void addterm(int64_t& part, int64_t y, exacttotal& total) {
  int64_t next;
  const bool overflow =
      minus ? __builtin_sub_overflow(part, y, &next) : __builtin_add_overflow(part, y, &next);
  if (overflow) [[unlikely]] {
    total.add(part);
    total.add(minus ? -static_cast<__int128>(y) : static_cast<__int128>(y));
    next = 0;
  }
  part = next;
}

// The sum, and for SUBTRACT (x0 - (x1 - (x2 - ...))) the alternating sum, of items first to
// last of a cell of integers (first 0 for SUBTRACT, whose signs follow the index), added to
// `total`. Terms go into 64 bits while they fit: only a step that overflows moves the running
// part into the exact total, so the loop of every large sum stays one add and one branch a term.
// Four parts run side by side, each of every fourth term (SUBTRACT's second and fourth ones
// subtracted), so that no add waits on another.
template <bool alternating, class Item>
void addrun(Item x, int64_t first, int64_t last, exacttotal& total) {
  int64_t part[4] = {0, 0, 0, 0};
  int64_t k = first;
  for (; k + 3 <= last; k += 4) {
    addterm<false>(part[0], x(k), total);
    addterm<alternating>(part[1], x(k + 1), total);
    addterm<false>(part[2], x(k + 2), total);
    addterm<alternating>(part[3], x(k + 3), total);
  }
  for (int j = 0; k <= last; ++k, ++j) {
    if (alternating && j % 2) addterm<true>(part[j], x(k), total);
    else addterm<false>(part[j], x(k), total);
  }
  for (int64_t p : part) total.add(p);
}

int64_t integerof(const dataelement& e) { return e.integer; }
int64_t integerof(uint64_t bits) { return static_cast<int64_t>(bits); }

// The items as the loop reads them: a vector's one after another (the commonest cell, whose
// loop then takes no multiplication by the stride), or by the stride.
template <bool alternating, class Items>
void addterms(Items x, int64_t first, int64_t last, exacttotal& total) {
  if (x.stride == 1)
    addrun<alternating>([p = x.x](int64_t k) { return integerof(p[k]); }, first, last, total);
  else
    addrun<alternating>([&x](int64_t k) { return x[k].integer; }, first, last, total);
}

template <bool alternating, class Items>
uint32_t integertotal(Items x, dataelement& r) {
  exacttotal total;
  addterms<alternating>(x, 0, x.n - 1, total);
  return writetotal(r, total);
}

// The exact total of one cell of integers by ADD, split over the slots: each slice adds its
// items into an exact total in its slot's thread record, and the totals of every slice make the
// cell's. The total is exact whatever the order of its terms, so the result, its kind and its
// count (none) are the serial sum's.
void slicetotal(uint32_t slot) {
  const jobrecord& job = to_coprocessors;
  exacttotal total;
  slice s = jobslice(slot);
  if (s.first > s.last) {
  } else if (job.flags & PACKED) {
    addterms<false>(packeditems{packedbase<uint64_t>(job.input), 1, s.last + 1, INTEGER}, s.first,
                    s.last, total);
  } else {
    addterms<false>(cellitems{job.input, 1, s.last + 1}, s.first, s.last, total);
  }
  interp.from_coprocessor[slot].total = total;
}

// The product of a cell of integers, right to left as MULTIPLY's steps go. A factor other than 0
// never lowers the magnitude, so once a partial product would leave 128 bits the cell's product
// fits only if a factor still to come is 0, and then it is 0. Else the steps go on in doubles
// from the real nearest the exact partial product, the factor that would have left 128 bits
// first.
template <class Items>
uint32_t cellproduct(Items x, dataelement& r) {
  __int128 exact = x[x.n - 1].integer;  // the product of the items above k
  int64_t k = x.n - 2;
  for (; k >= 0; --k) {
    __int128 next;
    if (__builtin_mul_overflow(exact, static_cast<__int128>(x[k].integer), &next)) break;
    exact = next;
  }
  if (k < 0) {
    if (exact >= INT64_MIN && exact <= INT64_MAX) {
      writeinteger(r, static_cast<int64_t>(exact));
      return HASINTEGER;
    }
    writereal(r, static_cast<double>(exact));
    return HASREAL;
  }
  for (int64_t j = k; j >= 0; --j)
    if (x[j].integer == 0) {
      writeinteger(r, 0);
      return HASINTEGER;
    }
  double product = static_cast<double>(exact);
  for (; k >= 0; --k) product = realproduct(static_cast<double>(x[k].integer), product);
  writereal(r, product);
  return HASREAL;
}

// The exact total of a cell of integers by ADD, SUBTRACT or MULTIPLY.
template <class Items>
uint32_t integercell(uint16_t f, Items x, dataelement& r) {
  switch (f) {
    case op::ADD: return integertotal<false>(x, r);
    case op::SUBTRACT: return integertotal<true>(x, r);
    default: return cellproduct(x, r);
  }
}

bool integersonly(cellitems x) {
  for (int64_t k = 0; k < x.n; ++k)
    if (x[k].kind != INTEGER) return false;
  return true;
}

// ADD's steps over a cell of integers and reals, from the first item on: integers exactly
// while they stay integers, reals in doubles. A total of integers and reals is an integer where
// it is whole and in range; one of reals alone stays real.
uint32_t addchain(cellitems x, dataelement& r) {
  bool real = x[0].kind == REAL, integers = !real;
  int64_t whole = real ? 0 : x[0].integer;
  double acc = real ? x[0].real : 0;
  for (int64_t k = 1; k < x.n; ++k) {
    const dataelement& y = x[k];
    integers = integers || y.kind == INTEGER;
    if (!real && y.kind == INTEGER) {
      real = !integersum(whole, y.integer, whole, acc);
    } else {
      if (!real) acc = static_cast<double>(whole);
      acc += y.kind == INTEGER ? static_cast<double>(y.integer) : y.real;
      real = true;
    }
  }
  if (!real) {
    writeinteger(r, whole);
    return HASINTEGER;
  }
  if (integers) return writewhole(r, acc);
  writereal(r, acc);
  return HASREAL;
}

// ---- Cells of reals ----

// The steps of the four functions on a running value v and an item x, in the function's operand
// order (for SUBTRACT, MULTIPLY and DIVIDE the item is the left operand).
struct addstep {
  static double real(double v, double x) { return v + x; }
};
struct subtractstep {
  static double real(double v, double x) { return x - v; }
};
struct multiplystep {
  static double real(double v, double x) { return realproduct(x, v); }
};
struct dividestep {
  static double real(double v, double x) { return realquotient(x, v); }
};

// The cells of reals, and DIVIDE's of integers (a quotient of integers is real here), each
// folded in the function's order (ADD's from the first item, the others' from the last) into
// one accumulator: the loop every large reduction of reals spends its time in.
// `items(c)` the items of cell c, cells or packed values.
template <class Step, bool integers, class Items>
uint32_t foldcells(Items items, const reductioncells& g, dataelement* out) {
  constexpr bool forward = std::same_as<Step, addstep>;
  auto real = [](const auto& x) { return integers ? static_cast<double>(x.integer) : x.real; };
  for (int64_t c = 0; c < g.C; ++c) {
    auto x = items(c);
    if (!forward) x.x += (g.n - 1) * x.stride, x.stride = -x.stride;
    double acc = real(x[0]);
    for (int64_t k = 1; k < g.n; ++k) acc = Step::real(acc, real(x[k]));
    writereal(out[c], acc);
  }
  return HASREAL;
}

// The sum of a large cell of integers, the whole operand, split over the slots (slicetotal) in
// a job of its own kind, posted by the REDUCE instruction.
uint32_t splittotal(const point& v, int64_t n, dataelement& r, const point* instruction) {
  jobrecord& job = to_coprocessors;
  job.argument = nullptr;
  job.count = static_cast<uint64_t>(n);
  job.flags = v.flags & PACKED;  // the slices read a packed block's values
  job.input = v.data_pointer;
  runjob(instruction, jobkind::INTEGERSUM, true, [] { slicetotal(0); });
  exacttotal total;
  for (uint32_t i = 0; i < job.slots; ++i) total.add(interp.from_coprocessor[i].total);
  return writetotal(r, total);
}

// The cells of integers by ADD, SUBTRACT or MULTIPLY: their exact totals.
uint32_t integercells(uint16_t f, const point& v, const reductioncells& g, dataelement* out,
                      const point* instruction) {
  if (f == op::ADD && g.C == 1 && !thisthread.onworker && worth_posting(static_cast<uint64_t>(g.n), 1, jobkind::INTEGERSUM))
    return splittotal(v, g.n, out[0], instruction);
  uint32_t kinds = 0;
  for (int64_t c = 0; c < g.C; ++c)
    kinds |= ispacked(v) ? integercell(f, packeditemsof(v, g, c), out[c])
                         : integercell(f, itemsof(v, g, c), out[c]);
  return kinds;
}

template <class Step>
uint32_t foldcells(const point& v, const reductioncells& g, dataelement* out) {
  auto cellsof = [&](int64_t c) { return itemsof(v, g, c); };
  auto packedof = [&](int64_t c) { return packeditemsof(v, g, c); };
  if (ispacked(v))
    return packedkindof(v) == INTEGER ? foldcells<Step, true>(packedof, g, out)
                                      : foldcells<Step, false>(packedof, g, out);
  return cellat(v, 0).kind == INTEGER ? foldcells<Step, true>(cellsof, g, out)
                                      : foldcells<Step, false>(cellsof, g, out);
}

// A packed vector of reals folded as foldcells folds its one cell, its doubles read where they
// stand, without the cells' accessors: a short vector's fold (a SUM of five) is its few steps.
template <class Step>
uint32_t foldpacked(const point& v, dataelement& out) {
  constexpr bool forward = std::same_as<Step, addstep>;
  const uint64_t* x = packedbase<uint64_t>(v.data_pointer);
  const auto n = static_cast<int64_t>(v.elements), last = n - 1;
  double acc = std::bit_cast<double>(x[forward ? 0 : last]);
  for (int64_t k = 1; k < n; ++k)
    acc = Step::real(acc, std::bit_cast<double>(x[forward ? k : last - k]));
  writereal(out, acc);
  return HASREAL;
}

// What fold<Step>() gives for the step of f: ADD, SUBTRACT, MULTIPLY or DIVIDE.
template <class Fold>
[[gnu::always_inline]] inline uint32_t bystep(uint16_t f, Fold&& fold) {
  switch (f) {
    case op::ADD: return fold.template operator()<addstep>();
    case op::SUBTRACT: return fold.template operator()<subtractstep>();
    case op::MULTIPLY: return fold.template operator()<multiplystep>();
    default: return fold.template operator()<dividestep>();
  }
}

// The folds of reals (and DIVIDE's of integers) by ADD, SUBTRACT, MULTIPLY and DIVIDE.
uint32_t foldreals(uint16_t f, const point& v, const reductioncells& g, dataelement* out) {
  return bystep(f, [&]<class Step> { return foldcells<Step>(v, g, out); });
}

// ADD over items of mixed kinds. A cell of integers gives its exact total and one of integers
// and reals what ADD's steps give; any other cell eight sums, in the simplest kind that holds
// them.
uint32_t addmixed(const point& v, const reductioncells& g, dataelement* out, point** top,
                  point* instruction) {
  uint32_t kinds = 0;
  for (int64_t c = 0; c < g.C; ++c) {
    const cellitems x = itemsof(v, g, c);
    bool integers = true, reals = true;
    for (int64_t k = 0; k < g.n && reals; ++k) {
      integers = integers && x[k].kind == INTEGER;
      reals = x[k].kind == INTEGER || x[k].kind == REAL;
    }
    if (reals) {
      kinds |= integers ? integertotal<false>(x, out[c]) : addchain(x, out[c]);
      continue;
    }
    double s[8] = {};
    for (int64_t k = 0; k < g.n; ++k) {
      const dataelement& e = cellat(v, g.item(c, k));
      double x[8];
      int m = components(e, x);
      if (!m) exceptionjump(e.kind == SUBARRAY ? 991 : 994, top, instruction);
      for (int i = 0; i < m; ++i) s[i] += x[i];
    }
    dataelement& r = out[c];
    if (s[4] != 0 || s[5] != 0 || s[6] != 0 || s[7] != 0) r = fromcomponents(OCTONION, s);
    else if (s[2] != 0 || s[3] != 0) r = fromcomponents(QUATERNION, s);
    else if (s[1] != 0) r = fromcomponents(COMPLEX, s);
    else writewhole(r, s[0]);
    kinds |= kindflag(r.kind);
  }
  return kinds;
}

// One function over items of one kind. Integers give their exact totals (DIVIDE's quotients of
// integers are real); every other kind keeps its kind.
uint32_t uniform(uint16_t f, const point& v, const reductioncells& g, dataelement* out, point** top,
                 point* instruction, int64_t& flops) {
  int32_t kind = ispacked(v) ? packedkindof(v) : cellat(v, 0).kind;
  if (kind < INTEGER || kind > OCTONION) exceptionjump(994, top, instruction);
  int n = componentsof(kind);
  bool forward = f == op::ADD;
  uint32_t kinds = 0;
  if (kind == INTEGER && f != op::DIVIDE) return integercells(f, v, g, out, instruction);
  if (n == 1) return foldreals(f, v, g, out);
  for (int64_t c = 0; c < g.C; ++c) {
    double acc[8], x[8];
    components(cellat(v, g.item(c, forward ? 0 : g.n - 1)), acc);
    for (int64_t j = 1; j < g.n; ++j) {
      components(cellat(v, g.item(c, forward ? j : g.n - 1 - j)), x);
      switch (f) {
        case op::ADD:
          for (int i = 0; i < n; ++i) acc[i] += x[i];
          flops += n;
          break;
        case op::SUBTRACT:
          for (int i = 0; i < n; ++i) acc[i] = x[i] - acc[i];
          flops += n;
          break;
        // The item is the left factor and the dividend, the accumulator the right operand.
        case op::MULTIPLY: flops += numberproduct(x, n, acc, n, acc); break;
        default: flops += numberquotient(x, n, acc, n, acc); break;
      }
    }
    out[c] = fromcomponents(kind, acc);
    kinds |= kindflag(out[c].kind);
  }
  return kinds;
}

// MINIMUM and MAXIMUM over items of one plain kind (integers, reals or characters): the generic
// step's choice without a call per item. Right to left, the accumulator is the scalar the frame
// extends, so an item replaces it only when strictly smaller (larger): a NaN accumulator stays.
// The result is the chosen item, NAMED cleared; each step counts the call's 1.
// T the values' type, `field` where a cell keeps it.
template <class T>
void choose(bool smallest, const point& v, const reductioncells& g, dataelement* out,
            T dataelement::*field) {
  for (int64_t c = 0; c < g.C; ++c) {
    const dataelement* acc = &cellat(v, g.item(c, g.n - 1));
    for (int64_t k = g.n - 2; k >= 0; --k) {
      const dataelement* x = &cellat(v, g.item(c, k));
      if (smallest ? x->*field < acc->*field : acc->*field < x->*field) acc = x;
    }
    dataelement& r = out[c];
    r = dataelement{};
    r.kind = acc->kind;
    r.form = acc->form;
    r.attributes = acc->attributes & ~NAMED;
    r.*field = acc->*field;
  }
}

// The same over a packed operand's values, which share one form and attributes: the chosen
// value alone is kept, by the same steps.
template <bool smallest, class T>
T chosenvalue(const T* x, const reductioncells& g, int64_t c) {
  x += g.item(c, 0);
  const int64_t stride = g.itemstride;
  T acc = x[(g.n - 1) * stride];
  for (int64_t k = g.n - 2; k >= 0; --k) {
    const T y = x[k * stride];
    acc = (smallest ? y < acc : acc < y) ? y : acc;
  }
  return acc;
}

template <class T>
void choosepacked(bool smallest, const point& v, const reductioncells& g, dataelement* out,
                  T dataelement::*field) {
  const packedhead& h = headof(v);
  const T* values = packedbase<T>(v.data_pointer);
  for (int64_t c = 0; c < g.C; ++c) {
    dataelement& r = out[c];
    r = dataelement{};
    r.kind = packedkindof(v);
    r.form = h.form;
    r.attributes = h.attributes & ~NAMED;
    r.*field = smallest ? chosenvalue<true>(values, g, c) : chosenvalue<false>(values, g, c);
  }
}

// The kind of a value's first element, whatever its layout.
int32_t firstkind(const point& v) { return ispacked(v) ? packedkindof(v) : cellat(v, 0).kind; }

bool choosable(uint16_t f, const point& v, const reductioncells& g) {
  if (f != op::MINIMUM && f != op::MAXIMUM) return false;
  int32_t kind = firstkind(v);
  return g.n >= 2 && !(v.flags & (STRUCTURED | COMPLEXED)) &&
         (kind == INTEGER || kind == REAL || kind == ASCII);
}

uint32_t choice(uint16_t f, const point& v, const reductioncells& g, dataelement* out, int64_t& flops) {
  bool smallest = f == op::MINIMUM;
  const int32_t kind = firstkind(v);
  auto chooseby = [&](auto field) {
    if (ispacked(v)) choosepacked(smallest, v, g, out, field);
    else choose(smallest, v, g, out, field);
  };
  switch (kind) {
    case INTEGER: chooseby(&dataelement::integer); break;
    case REAL: chooseby(&dataelement::real); break;
    default: chooseby(&dataelement::ascii); break;
  }
  const int64_t steps = g.C * (g.n - 1);
  flops += steps;
  tally::mainelements(steps);
  return kindflag(kind);
}

// ---- The generic step ----

struct generic {
  uint32_t kinds = 0;
  int16_t depth = 0;
  bool boxed = false;
};

generic step(uint16_t f, const point& v, const reductioncells& g, dataelement* out, point** top,
             point* instruction, point* quads, int64_t& flops) {
  dyadicfunction F = dyadicof(f);
  if (!F && g.n >= 2) exceptionjump(993, top, instruction);
  bool forward = lefttoright(f);
  // A cell of integers alone gets its exact total, whatever the other cells hold.
  bool totals = g.n >= 2 && (f == op::ADD || f == op::SUBTRACT || f == op::MULTIPLY);
  const innercall call{top, instruction, quads, calledby::machine};
  point* slots = *top + 1;  // where each step's two operands are pushed
  if (slots > interp.stacklast) exceptionjump(806, top, instruction);  // the cell's own value
  generic result;
  for (int64_t i = 0; i < g.C; ++i) {
    int64_t c = forward ? i : g.C - 1 - i;
    if (totals && integersonly(itemsof(v, g, c))) {
      result.kinds |= integercell(f, itemsof(v, g, c), out[c]);
      continue;
    }
    // The cell's value so far stands in the first slot, where each step's call, which takes
    // it over with the next item, leaves its result; the join that reading it needs comes last.
    slots[0] = elementvalue(cellat(v, g.item(c, forward ? 0 : g.n - 1)));
    bool held = true;  // the slot holds the value (not while a call has it)
    try {
      for (int64_t j = 1; j < g.n; ++j) {
        point item = elementvalue(cellat(v, g.item(c, forward ? j : g.n - 1 - j)));
        tally::begin(false);
        held = false;
        if (forward) calldyadic(F, slots, interp.stacklast, slots[0], item, call);
        else calldyadic(F, slots, interp.stacklast, item, slots[0], call);
        held = true;
        flops += interp.lastflops;
      }
      join();
      point cell = slots[0];
      result.kinds |= cell.flags & ~(SHAPE | PACKED);  // a packed cell value is boxed
      movecell(out[c], cell);
    } catch (...) {
      if (held) dropvalue(slots);
      throw;
    }
    addnesting(out[c], result.boxed, result.depth);
  }
  return result;
}

// A packed vector folded to a scalar, its blocks let go of, the scalar's block `one` written.
void foldedinto(point& p, dataelement* one, uint32_t kinds) {
  p.rank = 0;
  p.elements = 1;
  p.last = 0;
  p.depth = 0;
  p.data_pointer = one;
  p.flags = (p.flags & ~(SHAPE | RESULTKINDS | STRUCTURED | PACKED)) | kinds | ISSCALAR;
}

// A packed vector of integers folded to a scalar by ADD, SUBTRACT, MULTIPLY or DIVIDE: the
// general path's fold and counts, into a one-element block, without its result's set-up.
void foldvector(point& p, uint16_t f, point** top, point* instruction) {
  const auto n = static_cast<int64_t>(p.elements);
  const reductioncells g{.n = n, .C = 1, .cellstride = n, .itemstride = 1};
  tally::mainelements(n);
  tally::begin(false);
  dataelement* one = newunsetcells(1);  // each fold writes its cell whole
  int64_t flops = 0;
  uint32_t kinds;
  try {
    kinds = uniform(f, p, g, one, top, instruction, flops);
  } catch (...) {
    release(one);
    throw;
  }
  release(p.data_pointer);  // packed values hold no block
  releasecell(p.shape_pointer);  // a vector's: one cell
  foldedinto(p, one, kinds);
  tally::end(flops);
}

// A packed vector of reals folded to a scalar by ADD, SUBTRACT, MULTIPLY or DIVIDE, the
// commonest reduction of a program's short vectors (a SUM of five), asked at the instruction's
// entry: such an operand passes every check of reduceaxis's, and the fold can fail only for
// want of the scalar's block, before anything is changed. The general path's fold and counts
// (none: a fold of reals counts none), the operand's blocks let go of in line.
[[gnu::always_inline]] inline bool foldedreals(point& p, uint16_t f) {
  if ((p.flags & (PACKED | HASREAL | ISADDRESS)) != (PACKED | HASREAL) || p.rank != 1 || f < op::ADD ||
      f > op::DIVIDE)
    return false;
  tally::mainelements(static_cast<int64_t>(p.elements));
  tally::begin(false);
  dataelement* one = newunsetcells(1);  // the fold writes its cell whole
  const uint32_t kinds = bystep(f, [&]<class Step> { return foldpacked<Step>(p, *one); });
  releaseshort(p.data_pointer);  // packed values hold no block
  releaseshape(p.shape_pointer);
  foldedinto(p, one, kinds);
  tally::end(0);
  return true;
}

void reduceaxis(point** top, point* instruction, point* quads, bool lastaxis) {
  point& p = **top;
  if (p.flags & ISADDRESS) exceptionjump(145, top, instruction);
  if (p.rank < 0) exceptionjump(994, top, instruction);
  if (!p.data_pointer || !p.elements || p.rank == 0) return;
  uint16_t f = instruction->aux;
  if (!reducible(f)) exceptionjump(79, top, instruction);
  if (!takescharacters(f) && (p.flags & (HASASCII | HASUNICODE))) exceptionjump(75, top, instruction);
  if (p.rank == 1 && ispacked(p) && f >= op::ADD && f <= op::DIVIDE)
    return foldvector(p, f, top, instruction);

  int32_t rank = p.rank - 1;
  const reductioncells g = cellsof(p, lastaxis);
  tally::mainelements(g.C * g.n);
  tally::begin(false);

  // The result lives in a new block until every cell is computed.
  point result = p;
  result.rank = 1;
  result.elements = static_cast<uint32_t>(g.C);
  result.shape_pointer = nullptr;
  result.flags = ISVECTOR | STRUCTURED | HASOCTONION | HASFILE;
  result.data_pointer = newdata(g.C);
  // The result's shape is made with it, so that nothing fails once its cells are computed.
  dataelement* shape =
      rank == 0 ? nullptr : orrelease(result.data_pointer, [rank] { return newdata(rank); });
  uint32_t kinds;
  int16_t depth = rank == 0 ? 0 : 1;
  int64_t flops = 0;
  bool plain = !(p.flags & STRUCTURED);
  bool mixed = p.flags & COMPLEXED;
  // The folds of packed integers and reals and the choices of MINIMUM and MAXIMUM read them as
  // they stand; every other path cells.
  if (ispacked(p) && !(f >= op::ADD && f <= op::DIVIDE && packedkindof(p) != ASCII) &&
      !choosable(f, p, g)) {
    try {
      ascells(p);
    } catch (...) {
      releasepartial(&result);
      release(shape);
      throw;
    }
  }
  bool chosen = choosable(f, p, g);
  bool fast = chosen || (plain && (f == op::ADD || (f <= op::DIVIDE && !mixed)));
  try {
    if (chosen) {
      kinds = choice(f, p, g, cells(result), flops);
    } else if (fast && mixed) {
      kinds = addmixed(p, g, cells(result), top, instruction);
    } else if (fast) {
      kinds = uniform(f, p, g, cells(result), top, instruction, flops);
    } else {
      generic s = step(f, p, g, cells(result), top, instruction, quads, flops);
      kinds = s.kinds & ~STRUCTURED;
      if (s.boxed) kinds |= STRUCTURED | ISSTRUCTURE, depth = s.depth;
    }
  } catch (...) {
    releasepartial(&result);
    release(shape);
    throw;
  }
  if (g.C >= 2 && severalbits(kinds & KINDBITS)) kinds |= COMPLEXED;

  for (int32_t k = 0; k < rank; ++k) shape[k] = p.shape_pointer[k + (lastaxis ? 0 : 1)];
  releasedata(&p);
  releasecell(p.shape_pointer);  // a vector's: one cell
  p.rank = rank;
  p.shape_pointer = shape;
  p.elements = static_cast<uint32_t>(g.C);
  p.last = static_cast<int32_t>(g.C - 1);
  p.depth = depth;
  p.data_pointer = result.data_pointer;
  p.flags &= ~(SHAPE | RESULTKINDS | STRUCTURED | PACKED);
  p.flags |= kinds | (rank == 0 ? ISSCALAR : rank == 1 ? ISVECTOR : ISARRAY);
  if (rank >= 1 && g.C == 1) p.flags |= ISONEELEMENT;
  // The primitives the generic step called have published their own counts.
  if (fast) tally::end(flops);
  else tally::endof(flops);
}

}  // namespace

void sumkernel(point** argument, point* instruction, point* quads, uint32_t slot,
               int64_t* state) {
  (void)argument, (void)instruction, (void)quads, (void)state;
  slicetotal(slot);
}

reductioncells cellsof(const point& p, bool lastaxis) {
  reductioncells g;
  g.n = p.shape_pointer[lastaxis ? p.rank - 1 : 0].integer;
  g.C = p.elements / g.n;
  g.cellstride = lastaxis ? 1 : g.n;
  g.itemstride = lastaxis ? g.C : 1;
  return g;
}

void reduce(point** top, point* instruction, point* quads) {
  if (foldedreals(**top, instruction->aux)) return;
  reduceaxis(top, instruction, quads, false);
}

void reducelastaxis(point** top, point* instruction, point* quads) {
  if (foldedreals(**top, instruction->aux)) return;
  reduceaxis(top, instruction, quads, true);
}
