#include "arrays/interval.h"

#include <cmath>
#include <cstring>

#include "core/kinds.h"
#include "core/reshape.h"
#include "parallel/coprocessor.h"
#include "core/exception.h"
#include "machine/machine.h"

static dataelement element(int32_t kind, uint16_t form) {
  dataelement e{};
  e.kind = kind;
  e.form = form;
  return e;
}

// start + i * step, without turning a start of an infinite step into NaN at i = 0.
static double along(double start, uint64_t i, double step) {
  return i ? start + static_cast<double>(i) * step : start;
}

const latticelayout* layoutof(int32_t kind) {
  static const latticelayout complexes{2, 2, 12, 17, 2, 2};
  static const latticelayout quaternions{4, 1, 11, 16, 3, 4};
  static const latticelayout octonions{8, 0, 16, 24, 5, 8};
  switch (kind) {
    case COMPLEX: return &complexes;
    case QUATERNION: return &quaternions;
    case OCTONION: return &octonions;
    default: return nullptr;
  }
}

static void store(dataelement& e, int32_t kind, const double* v) {
  switch (kind) {
    case COMPLEX: e.complex[0] = v[0], e.complex[1] = v[1]; break;
    case QUATERNION: std::memcpy(e.quaternion, v, 4 * sizeof(double)); break;
    default: {
      auto* o = newblockof<double>(8);
      std::memcpy(o, v, 8 * sizeof(double));
      e.octonion = o;
    }
  }
}

// Lattice elements [first, last]: axis 0 varies fastest, the last axis takes what is left.
static int64_t filllattice(const intervalslot* b, int32_t kind, uint16_t form, int32_t rank,
                           dataelement* out, int64_t first, int64_t last) {
  const latticelayout* l = layoutof(kind);
  if (!l || rank < l->minrank || rank > l->maxrank) return 0;
  uint64_t extent[8], at[8] = {};
  for (int a = 0; a < rank - 1; ++a) {
    double x = b[l->extent + a].real;
    if (!(x >= 1 && x < 18446744073709551616.0)) return 0;
    extent[a] = static_cast<uint64_t>(x);
  }
  auto j = static_cast<uint64_t>(first);
  for (int a = 0; a < rank - 1; ++a) at[a] = j % extent[a], j /= extent[a];
  at[rank - 1] = j;
  double v[8] = {};
  for (int c = 0; c < rank; ++c) v[c] = along(b[l->start + c].real, at[c], b[l->step + c].real);
  const dataelement made = element(kind, form);  // as in the numeric fill below
  for (int64_t k = first; k <= last; ++k) {
    out[k] = made;
    store(out[k], kind, v);
    // The odometer: a wrapped axis returns to its start and carries into the next.
    int a = 0;
    ++at[0], v[0] += b[l->step].real;
    while (a < rank - 1 && at[a] == extent[a]) {
      at[a] = 0, v[a] = b[l->start + a].real;
      ++a;
      ++at[a], v[a] += b[l->step + a].real;
    }
  }
  return (last - first + 1) * (kind == COMPLEX ? 2 : rank);
}

int64_t fillinterval(const intervalslot* b, int32_t kind, uint16_t form, int32_t rank,
                     dataelement* out, int64_t first, int64_t last) {
  if (!b || first > last) return 0;
  switch (kind) {
    // Each element is stored whole from one made before the loop, then given its value: one
    // built anew for every element goes through memory and costs more than the fill itself.
    case INTEGER: {
      const dataelement made = element(INTEGER, form);
      // Unsigned arithmetic wraps where a signed progression would overflow.
      uint64_t v = static_cast<uint64_t>(b[2].integer) +
                   static_cast<uint64_t>(first) * static_cast<uint64_t>(b[12].integer);
      for (int64_t k = first; k <= last; ++k, v += static_cast<uint64_t>(b[12].integer)) {
        out[k] = made;
        out[k].integer = static_cast<int64_t>(v);
      }
      return 0;
    }
    case REAL: {
      const dataelement made = element(REAL, form);
      double v = along(b[2].real, static_cast<uint64_t>(first), b[12].real);
      for (int64_t k = first; k <= last; ++k, v += b[12].real) {
        out[k] = made;
        out[k].real = v;
      }
      return last - first + 1;
    }
    default: return filllattice(b, kind, form, rank, out, first, last);
  }
}

// The same progression's values [first, last] into a packed block: the values the cells get,
// by the same steps.
int64_t fillpackedinterval(const intervalslot* b, int32_t kind, void* block, int64_t first,
                           int64_t last) {
  if (!b || first > last) return 0;
  if (kind == INTEGER) {
    // The step read once: the block's stores could otherwise be taken to change it.
    const auto step = static_cast<uint64_t>(b[12].integer);
    int64_t* out = packedbase<int64_t>(block);
    uint64_t v = static_cast<uint64_t>(b[2].integer) + static_cast<uint64_t>(first) * step;
    for (int64_t k = first; k <= last; ++k, v += step) out[k] = static_cast<int64_t>(v);
    return 0;
  }
  const double step = b[12].real;
  double* out = packedbase<double>(block);
  double v = along(b[2].real, static_cast<uint64_t>(first), step);
  for (int64_t k = first; k <= last; ++k, v += step) out[k] = v;
  return last - first + 1;
}

// The fill of elements [first, last] of a result in either layout.
static int64_t fillslice(const intervaljob& fill, void* block, int64_t first, int64_t last) {
  if (fill.packed) return fillpackedinterval(fill.parameters, fill.kind, block, first, last);
  return fillinterval(fill.parameters, fill.kind, fill.form, fill.rank,
                      static_cast<dataelement*>(block), first, last);
}

void intervalkernel(point** argument, point* instruction, point* quads, uint32_t slot,
                    int64_t* state) {
  (void)argument, (void)instruction, (void)quads, (void)state;
  const jobrecord& job = to_coprocessors;
  slice s = jobslice(slot);
  if (s.first > s.last) return;
  const intervaljob& fill = job.interval;
  tally::flops(fillslice(fill, job.output, s.first, s.last));
  interp.from_coprocessor[slot].kinds = kindflag(fill.kind);
}

namespace {

constexpr double TWO63 = 9223372036854775808.0;
// The most elements a point can count.
constexpr uint64_t MOSTELEMENTS = UINT32_MAX;

struct request {
  point** top;
  point* instruction;
  int64_t io;
  double ct;
};

[[noreturn]] void refuse(const request& r, int code) {
  exceptionjump(code, r.top, r.instruction);
}

// An item of a numeric progression: an integer while integer mode lasts, else a real.
struct number {
  bool integral;
  int64_t i;
  double r;
};

double realof(const number& n) { return n.integral ? static_cast<double>(n.i) : n.r; }

// (to - from) / step for finite bounds whose difference overflows: halved first, which is exact
// for bounds that large, so the quotient is the one the unbounded difference gives.
double steps(double from, double to, double step) {
  const double d = to - from;
  if (std::isfinite(d) || !std::isfinite(from) || !std::isfinite(to)) return d / step;
  return (to * 0.5 - from * 0.5) / step * 2;
}

// 2^63 itself has no integer to stand for, so the rule stops just below it.
bool tolerantinteger(double x, double ct, int64_t& value) {
  if (!(x >= -TWO63 && x < TWO63)) return false;
  double f = std::floor(x), c = std::ceil(x);
  if (f == std::ceil(x - ct)) value = static_cast<int64_t>(f);
  else if (c == std::floor(x + ct)) value = static_cast<int64_t>(c);
  else return false;
  return true;
}

// Keeps n an integer when it is one or a tolerant integer; false when integer mode must end.
bool integerize(number& n, double ct) {
  if (n.integral) return true;
  int64_t v;
  if (!tolerantinteger(n.r, ct, v)) return false;
  n = {true, v, 0};
  return true;
}

// |a - b| without the overflow of a signed difference.
uint64_t distance(int64_t a, int64_t b) {
  return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : v; }

// Everything the result is built from, for a numeric progression or a lattice.
struct plan {
  int32_t kind = INTEGER;
  uint16_t form = CARTESIAN;
  int32_t rank = 1;
  int64_t extent[8] = {};
  uint64_t n = 0;
  uint32_t flags = 0;
  intervalslot block[32] = {};
};

void install(point* p, const point& v) {
  dropvalue(p);
  *p = v;
}

// Gives back a result that could not be completed, with the octonion blocks its fill made
// (only an octonion lattice's cells start zero; any other may still be unset).
void discard(point& v) {
  for (uint32_t i = 0; (v.flags & HASOCTONION) && v.data_pointer && i < v.elements; ++i)
    if (cellat(v, i).kind == OCTONION) release(cellat(v, i).octonion);
  release(v.data_pointer);
  release(v.shape_pointer);
}

// The workers fill their slices of v, whose rank the job holds. A lattice of octonions makes a
// component block for every element, so storage may run out on any slice: that job is joined
// here and v replaces the operand only once it is whole, so that a failure leaves the operand.
// Any other fill cannot fail once posted: v replaces the operand first and the job runs on.
void handoff(const request& r, plan& pl, point& v, intervalslot* block) {
  std::memcpy(block, pl.block, sizeof pl.block);
  const bool joined = pl.kind == OCTONION;
  if (!joined) install(*r.top, v);
  point* p = joined ? &v : *r.top;
  jobrecord& job = to_coprocessors;
  job.argument = p;
  job.interval = {block, pl.kind, pl.form, p->rank, ispacked(*p)};
  job.count = pl.n;
  // The job's output is the block in either layout; its kernel's fill tells which.
  job.output = p->data_pointer;
  try {
    runjob(r.instruction, joined,
           [&] { tally::flops(fillslice(job.interval, p->data_pointer, 0, jobslice(0).last)); });
  } catch (const pelmar_error&) {
    if (joined) discard(v);  // else v is the stack's already
    throw;
  }
  if (joined) install(*r.top, v);
}

// Whether the progression is made packed: a vector of two or more integers or reals (their
// form is the plan's, their attributes none), as settlelayout would hold it.
bool packs(const plan& pl) {
  return packing && pl.rank == 1 && pl.n >= 2 && (pl.kind == INTEGER || pl.kind == REAL);
}

void build(const request& r, plan& pl) {
  // The fill writes each cell whole; an octonion lattice's may fail half-way and is then given
  // up cell by cell, so its cells start zero.
  point v = packs(pl) ? newpackedresult(pl.extent, pl.rank, pl.n, pl.flags, pl.kind, pl.form)
                      : newresult(pl.extent, pl.rank, pl.n, pl.flags, pl.kind != OCTONION);
  if (pl.n > 1 && worth_posting(pl.n, 1, op::INTERVAL)) {
    intervalslot* block;
    try {
      block = newblockof<intervalslot>(32);
    } catch (const pelmar_error&) {
      discard(v);
      throw;
    }
    handoff(r, pl, v, block);
    return;
  }
  if (pl.n) {
    // Filled before it replaces the operand, so that running out of storage leaves the operand.
    try {
      const intervaljob fill{pl.block, pl.kind, pl.form, pl.rank, ispacked(v)};
      tally::flops(fillslice(fill, v.data_pointer, 0, pl.n - 1));
    } catch (const pelmar_error&) {
      discard(v);
      throw;
    }
    if (pl.n == 1) cellat(v, 0).form = pl.form == POLAR ? POLAR : NUMBER;
  }
  install(*r.top, v);
}

void numericplan(const request& r, plan& pl, bool integral, uint64_t n, number start,
                 number step) {
  if (n > MOSTELEMENTS) refuse(r, 146);
  pl.kind = integral ? INTEGER : REAL;
  pl.flags = ISVECTOR | (n == 0 ? 0 : kindflag(pl.kind));
  pl.n = n;
  pl.extent[0] = static_cast<int64_t>(n);
  if (integral) {
    pl.block[2].integer = start.i;
    pl.block[12].integer = step.i;
  } else {
    pl.block[2].real = realof(start);
    pl.block[12].real = realof(step);
  }
}

void progression(const request& r, number* item, int items) {
  plan pl;
  bool integral = integerize(item[0], r.ct);
  if (items == 1) {
    if (!integral) refuse(r, 153);
    int64_t k = item[0].i;
    int64_t origin = k < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(r.io)) : r.io;
    numericplan(r, pl, true, magnitude(k), {true, origin, 0}, {true, k < 0 ? -1 : 1, 0});
    build(r, pl);
    return;
  }
  for (int i = 1; i < items && integral; ++i) integral = integerize(item[i], r.ct);
  number from = item[0], to = item[1];
  if (integral) {
    bool down = to.i < from.i;
    int64_t step = down ? -1 : 1;
    uint64_t d = distance(to.i, from.i);
    if (items == 3) {
      step = item[2].i;
      if (step == 0) refuse(r, 158);
      d /= magnitude(step);
    }
    if (d >= MOSTELEMENTS) refuse(r, 146);
    if (items == 3 && (down ? step > 0 : step < 0)) refuse(r, 158);
    numericplan(r, pl, true, d + 1, from, {true, step, 0});
  } else {
    bool down = realof(to) < realof(from);
    double step = down ? -1.0 : 1.0;
    double d = realof(to) - realof(from);
    if (items == 3) {
      step = realof(item[2]);
      if (step == 0) refuse(r, 158);
      d = steps(realof(from), realof(to), step);
    }
    d = std::trunc(d);
    if (!(std::fabs(d) < static_cast<double>(MOSTELEMENTS))) refuse(r, 146);
    if (items == 3 && !(down ? step < 0 : step > 0)) refuse(r, 158);
    numericplan(r, pl, false, static_cast<uint64_t>(std::fabs(d)) + 1, from,
                {false, 0, step});
  }
  build(r, pl);
}

number numberof(const dataelement& e) {
  return e.kind == INTEGER ? number{true, e.integer, 0} : number{false, 0, e.real};
}

void numeric(const request& r, const dataelement* items, int n) {
  number item[3];
  for (int i = 0; i < n; ++i) {
    if (i > 0 && items[i].kind != INTEGER && items[i].kind != REAL) refuse(r, 157);
    item[i] = numberof(items[i]);
  }
  progression(r, item, n);
}

void characters(const request& r, const dataelement* items, int n) {
  if (n == 3) refuse(r, 155);
  int start = 32, step = 1, count;
  unsigned char a = items[0].ascii;
  if (n == 1) {
    if (a < 32) refuse(r, 158);
    count = a - 31;
  } else {
    if (items[1].kind != ASCII || ((*r.top)->flags & COMPLEXED)) refuse(r, 156);
    unsigned char b = items[1].ascii;
    start = a;
    step = b < a ? -1 : 1;
    count = (b < a ? a - b : b - a) + 1;
  }
  int64_t extent = count;
  point v = newresult(&extent, 1, count, ISVECTOR | HASASCII);
  for (int i = 0; i < count; ++i) {
    cellat(v, i).kind = ASCII;
    cellat(v, i).ascii = static_cast<unsigned char>(start + i * step);
  }
  install(*r.top, v);
}

int componentcount(int32_t kind) { return kind == COMPLEX ? 2 : kind == QUATERNION ? 4 : 8; }

int32_t latticekind(int rank) { return rank == 2 ? COMPLEX : rank <= 4 ? QUATERNION : OCTONION; }

// One more than the last component that is non-zero in any of the items.
int latticerank(double (*z)[8], int items, int count) {
  int rank = 0;
  for (int i = 0; i < items; ++i)
    for (int c = 0; c < count; ++c)
      if (z[i][c] != 0 && c + 1 > rank) rank = c + 1;
  return rank;
}

// Lattice items hold their stored cartesian components whatever their form, so no item is
// converted; a POLAR item only marks the lattice's elements POLAR.
void lattice(const request& r, const dataelement* items, int n) {
  int32_t kind = items[0].kind;
  int count = componentcount(kind);
  double z[3][8] = {};
  for (int i = 0; i < n; ++i) {
    if (items[i].kind != kind) refuse(r, 157);
    components(items[i], z[i]);
  }
  plan pl;
  if (n == 1) {
    for (int c = 0; c < count; ++c) {
      if (!(std::fabs(z[0][c]) < TWO63)) refuse(r, 153);
      int64_t v;
      if (tolerantinteger(z[0][c], r.ct, v)) z[0][c] = static_cast<double>(v);
    }
  }
  int rank = latticerank(z, n, count);
  if (rank <= 1) {
    number item[3];
    for (int i = 0; i < n; ++i) item[i] = {false, 0, z[i][0]};
    if (n == 1) item[0] = {true, static_cast<int64_t>(std::trunc(z[0][0])), 0};
    progression(r, item, n);
    return;
  }
  pl.rank = rank;
  pl.kind = latticekind(rank);
  pl.form = CARTESIAN;
  for (int i = 0; i < n; ++i)
    if (items[i].form == POLAR) pl.form = POLAR;
  if (n == 1) pl.form = items[0].form;
  double start[8], step[8];
  for (int k = 0; k < rank; ++k) {
    double x = z[0][k];
    if (n == 1) {
      double origin = static_cast<double>(r.io);
      start[k] = x < 0 ? -origin : origin;
      step[k] = x < 0 ? -1 : 1;
      pl.extent[k] = static_cast<int64_t>(std::fabs(std::trunc(x)));
      continue;
    }
    double y = z[1][k], span = y - x;
    start[k] = x;
    step[k] = y < x ? -1 : 1;
    if (n == 3) {
      step[k] = z[2][k];
      if (step[k] == 0) refuse(r, 158);
      span = steps(x, y, step[k]);
    }
    span = std::trunc(span);
    if (!(std::fabs(span) < static_cast<double>(MOSTELEMENTS))) refuse(r, 146);
    pl.extent[k] = static_cast<int64_t>(std::fabs(span)) + 1;
  }
  uint64_t total = 1;
  bool none = false;
  for (int k = 0; k < rank; ++k) {
    auto e = static_cast<uint64_t>(pl.extent[k]);
    if (e == 0) none = true;
    else if (total > MOSTELEMENTS / e) total = MOSTELEMENTS + 1;
    else total *= e;
  }
  if (none) total = 0;
  if (total > MOSTELEMENTS) refuse(r, 146);
  if (n == 3)
    for (int k = 0; k < rank; ++k)
      if (!(z[1][k] < z[0][k] ? step[k] < 0 : step[k] > 0)) refuse(r, 158);
  pl.n = total;
  // A lattice with an extent 0 is an empty array of its shape.
  pl.flags = ISARRAY | (total ? kindflag(pl.kind) : 0);
  // A numeric progression keeps its one component where a complex lattice keeps its two.
  const latticelayout& s = *layoutof(pl.kind == QUATERNION || pl.kind == OCTONION ? pl.kind : COMPLEX);
  for (int k = 0; k < rank; ++k) {
    pl.block[s.start + k].real = start[k];
    pl.block[s.step + k].real = step[k];
    pl.block[s.extent + k].real = static_cast<double>(pl.extent[k]);
  }
  build(r, pl);
}

void emptyoperand(point* p) {
  point v = summation;
  v.flags = ISSCALAR | HASINTEGER;
  v.data_pointer = newdata(1);
  cellat(v, 0).kind = INTEGER;
  cellat(v, 0).form = NUMBER;
  install(p, v);
}

double tolerance(const point* quads) {
  const dataelement& e = cellat(quads[6], 0);
  return e.kind == INTEGER ? static_cast<double>(e.integer) : e.real;
}

// The progression of one integer k, 2 <= |k| <= MOSTFEW, made packed at once: the values,
// head and flags progression's plan gives it, without the plan (a short one is made at every
// small step of a program), its shape the shared one of its extent. False, with nothing done,
// for any other operand or one a job would take.
constexpr int64_t MOSTFEW = 64;
static_assert(MOSTFEW < VECTORSHAPES);
bool fewintegers(point* p, int64_t io) {
  if (p->rank < 0 || p->elements != 1 || ispacked(*p) || !packing ||
      cellat(p, 0).kind != INTEGER)
    return false;
  const int64_t k = cellat(p, 0).integer;
  if (k < -MOSTFEW || k > MOSTFEW || (k > -2 && k < 2)) return false;
  const int64_t n = k < 0 ? -k : k;
  if (worth_posting(static_cast<uint64_t>(n), 1, op::INTERVAL)) return false;
  intervalslot b[13];
  b[2].integer = k < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(io)) : io;
  b[12].integer = k < 0 ? -1 : 1;
  void* block = newpacked(INTEGER, CARTESIAN, 0, n);
  fillpackedinterval(b, INTEGER, block, 0, n - 1);
  dropvalue(p);
  // Written in the operand's place, once it is let go of, rather than copied there.
  *p = point{};
  p->rank = 1;
  p->depth = 1;
  p->elements = static_cast<uint32_t>(n);
  p->last = static_cast<int32_t>(n - 1);
  p->flags = ISVECTOR | HASINTEGER | PACKED;
  p->data_pointer = static_cast<dataelement*>(block);
  p->shape_pointer = vectorshape(n);
  return true;
}

}  // namespace

void interval(point** top, point* instruction, point* quads) {
  tally::begin(false);
  point* p = *top;
  if (fewintegers(p, cellat(quads[2], 0).integer)) {
    tally::end();
    tally::mainelements(p->elements);
    return;
  }
  request r{top, instruction, cellat(quads[2], 0).integer, tolerance(quads)};
  if (p->rank < 0) refuse(r, 142);
  if ((p->flags & ISEMPTY) || p->elements == 0) {
    emptyoperand(p);
  } else {
    if (p->elements > 3 || (p->flags & STRUCTURED)) refuse(r, 154);
    int n = static_cast<int>(p->elements);
    dataelement values[3];  // a packed operand's, as cells
    for (int i = 0; ispacked(*p) && i < n; ++i) values[i] = cellvalue(*p, static_cast<size_t>(i));
    const dataelement* items = ispacked(*p) ? values : cells(p);
    switch (items[0].kind) {
      case ASCII: characters(r, items, n); break;
      case INTEGER: case REAL: numeric(r, items, n); break;
      case COMPLEX: case QUATERNION: case OCTONION: lattice(r, items, n); break;
      case SUBARRAY: refuse(r, 154);
      default: refuse(r, 142);
    }
  }
  tally::end();
  tally::mainelements((*top)->elements);
}
