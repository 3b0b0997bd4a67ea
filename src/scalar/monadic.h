// The monadic frame: everything a monadic scalar primitive does around its element rules.
//
// How a family adds a primitive (NEGATIVE in sign.cpp is an example):
//
//   struct negative : monadicrules {                   // the defaults: no settings
//     template <elementtag T>                         // the kinds that have a rule
//     static void rule(const dataelement& s, monadicresult& o) {
//       ... o.real(-s.real, form, attributes); o.flops(1); ...
//     }
//   };
//   void installsign() { installmonadic<negative>(op::NEGATIVE); }   // function, kernel
//
// A rule is chosen by the kind tags of scalar/tags.h (Int, Real, Cplx, Quat, Octo, Char), as a
// dyadic family's pairs are: a template over the tag, constrained to the tags that have a rule
// (numbertag, elementtag, ...; `hasrule` asks, as `haspair` does), and a kind without one is 994.
// The tag is the template's argument, not an argument of the call as a dyadic pair's: a monadic
// loop is not flattened, and an empty argument left to drop changes which rules the compiler
// compiles into their loops (CONJUGATE's loop over reals called its rule out of line,
// at 16 more instructions an element).
// A rule writes its result from the source s through o, as a dyadic rule does (dyadicresult):
// o.integer, o.real, o.complex, o.quaternion, o.octonion, o.character, o.number<T> (from
// components), o.copy (the element as it is, or with another form and attributes) each set
// kind, form, attributes and the kind bit; o.fromsource() first where the result keeps the
// source's name slot; o.flops(n) counts the rule's operations, o.ct is #CT, o.state the
// generator state, o.marked the draw mark (below), o.probable() marks the point ISPROBABLE,
// o.fail(code) stops with an error. s is a copy of the source element, so a rule may write
// before it has finished reading s even when the result is the source's own slot; only an
// octonion's component block is shared, and putoctonion reads before it writes.
//
// One walk serves the serial call, the main thread's slice, the worker kernels and nested calls,
// which are always serial. Refusals (a kind without a rule, a character a rule refuses) are found
// by a scan before anything is written, so that a failing call leaves its operand as it was;
// errors that depend on computed values can only arise in rules that always write a new block.
// A walk that may fail even so (a nested value, an octonion block to make, a value error only
// the rule can find) never rewrites its operand, and a posted job of such a walk is joined
// before the call returns; before posting any other job, the frame also finds the errors the
// rule's values decide (R::valuefailure), so that the job cannot fail once it runs on.
//
// The draw mark of a point: set when the point was ISPROBABLE before the call, and by a rule once
// one of its elements has been decided by a draw; rules that mark their results by it read
// o.marked, and a point whose mark is set ends ISPROBABLE. Which element first sets it depends on
// values alone (R::marks), so a posted job carries its index and every slice starts with the
// mark the serial walk would have there.
#pragma once

#include <cmath>
#include <concepts>
#include <cstring>

#include "core/products.h"
#include "core/refderef.h"
#include "machine/machine.h"
#include "machine/primitives.h"
#include "parallel/coprocessor.h"
#include "scalar/context.h"
#include "scalar/packedside.h"
#include "scalar/tags.h"

struct monadicrules {
  static constexpr bool tolerance = false;    // reads #CT, after normalising it
  static constexpr bool alwaysfresh = false;  // value-dependent errors: never write in place
  static constexpr bool random = false;       // draws from the thread's generator state
  static constexpr bool checkscharacters = false;  // refuse() looks at every character
  static constexpr bool drawmark = false;     // rules read and set o.marked
  // The error an accepted character is refused with, 0 when none.
  static int refuse(const dataelement&) { return 0; }
  // The kind bits of elements whose errors only the rule finds, as it computes; for the others
  // valuefailure gives the error a (non-nested) element's rule stops with, 0 when none.
  static constexpr uint32_t undecided = 0;
  static constexpr bool valuefailures = false;  // valuefailure finds errors of some values
  static int valuefailure(const dataelement&) { return 0; }
  // With drawmark: whether the rule of this (non-nested) element sets the draw mark.
  static bool marks(const dataelement&) { return false; }
};

// Attribute masks of computed results.
constexpr uint16_t unnamed(uint16_t a) { return a & 0x3FFF; }         // NAMED, HIDDEN cleared
constexpr uint16_t unnamedradians(uint16_t a) { return a & 0x3EFF; }  // and RADIANS

// Result forms: the source's when it has the CARTESIAN or POLAR bit; when it is exactly
// CARTESIAN; when it is exactly BINARY; when it is exactly POLAR or CARTESIAN. Else NUMBER.
constexpr uint16_t numberform = NUMBER;
constexpr uint16_t axesform(uint16_t f) { return f & (CARTESIAN | POLAR) ? f : numberform; }
constexpr uint16_t cartesianform(uint16_t f) { return f == CARTESIAN ? f : numberform; }
constexpr uint16_t binaryform(uint16_t f) { return f == BINARY ? f : numberform; }
constexpr uint16_t planeform(uint16_t f) { return f == POLAR || f == CARTESIAN ? f : numberform; }

// Writes the eight components of an octonion result: into the element's own component block
// when it is rewritten in place and holds that block alone, else into a new block (a result in
// a new data block also gets an empty name slot).
inline void putoctonion(bool fresh, const dataelement& s, dataelement& r, const double v[8]) {
  double w[8];
  std::memcpy(w, v, sizeof w);  // v may be the component block itself
  if (!fresh && s.kind == OCTONION && s.octonion && blockcount(s.octonion) == 1) {
    r.octonion = s.octonion;
    std::memcpy(r.octonion, w, sizeof w);
    return;
  }
  double* block = newblockof<double>(8);
  std::memcpy(block, w, sizeof w);
  if (fresh) {
    r.name = nullptr;
  } else if (s.kind == OCTONION) {
    double* shared = s.octonion;
    release(shared);
  }
  r.octonion = block;
}

// The components of an octonion source, read before anything is written.
inline void octonionof(const dataelement& s, double v[8]) {
  if (s.octonion) std::memcpy(v, s.octonion, 8 * sizeof(double));
  else std::memset(v, 0, 8 * sizeof(double));
}

// The doubles of a real, complex, quaternion or octonion element of tag T, as stored (widthof<T>
// of them); an octonion's block is read only when it has one.
template <class T>
void readcomponents(const dataelement& s, double v[8]) {
  if constexpr (std::same_as<T, Real>) v[0] = s.real;
  else if constexpr (std::same_as<T, Cplx>) v[0] = s.complex[0], v[1] = s.complex[1];
  else if constexpr (std::same_as<T, Quat>) std::memcpy(v, s.quaternion, 4 * sizeof(double));
  else octonionof(s, v);
}

// The sum of the squares of the components from first on, added in storage order.
template <class T>
double sumofsquares(const double v[8], int first = 0) {
  double d = 0;
  for (int i = first; i < widthof<T>; ++i) d += v[i] * v[i];
  return d;
}

// The same sum; where it left the normal range although the components are finite and not all
// zero, the components are scaled by 2^-e first, exactly, and the sum formed again (e is 0 where
// they stay). So a rule that divides by a modulus or its square never loses a result within
// range to the sum.
template <class T>
double scaledsquares(double v[8], int& e) {
  const double d = sumofsquares<T>(v);
  e = divisorscale(v, widthof<T>, d);
  if (e == 0) [[likely]] return d;
  for (int i = 0; i < widthof<T>; ++i) v[i] = std::ldexp(v[i], -e);
  return sumofsquares<T>(v);
}

// The kinds of nested results and of the kinds that keep a name in the name slot.
inline bool nameslot(int32_t kind) { return kind >= SUBARRAY && kind <= COMPLEX; }

// Where one result element goes, and what a walk collects for its elements: the monadic
// rules' writer, of the dyadic rules' shape (dyadicresult). One is made for each walk, the call's
// destination fixed in it: the serial call's, slice 0's and each worker's slice's, and one of its
// own for each nested value (a new block, the value's draw mark).
class monadicresult : public elementwrites<monadicresult> {
 public:
  double ct;                 // #CT, as the rules read it (normalised; on a worker, as posted)
  int64_t* state;            // the computing thread's generator state
  bool marked;               // the draw mark (see the top)
  uint32_t kinds = 0;        // the kind bits of the results written
  uint64_t counted = 0;      // the rules' floating-point operations

  monadicresult(const scalarcontext& c, destination to, int64_t* state, bool marked)
      : ct(c.ct), state(state), marked(marked), context(&c), to(to) {}
  // The writer of a nested value's walk: the same call, a new block, the value's own mark.
  monadicresult fornested(const point& value) const {
    return {*context, destination{}, state, (value.flags & ISPROBABLE) != 0};
  }

  template <std::integral N>
  void flops(N n) { counted += static_cast<uint64_t>(n); }
  [[noreturn]] void fail(int code) const { context->fail(code); }

  // The element writes are elementwrites', with the attributes as given: a rule that keeps the
  // source's name keeps NAMED.
  // An octonion's components go where putoctonion puts them. This and copy are compiled into
  // the rule (always_inline), so that no call takes the writer's address: a loop keeps its copy
  // of the writer in registers only then.
  [[gnu::always_inline]] void octonion(const double o[8], uint16_t form = NUMBER, uint16_t attributes = 0) {
    putoctonion(to.fresh(), *source, header(OCTONION, form, attributes), o);
    written(HASOCTONION);
  }
  // A number of tag T from its components (as readcomponents reads them).
  template <class T>
  void number(const double v[8], uint16_t form, uint16_t attributes) {
    if constexpr (std::same_as<T, Real>) real(v[0], form, attributes);
    else if constexpr (std::same_as<T, Cplx>) complex(v[0], v[1], form, attributes);
    else if constexpr (std::same_as<T, Quat>) quaternion(v, form, attributes);
    else octonion(v, form, attributes);
  }
  // An element as it is but for its form and attributes, its name slot included; an octonion's
  // components go where putoctonion puts them, so that a new block holds blocks of its own (and
  // an octonion cell of a new block takes nothing of the source before its own block is made).
  [[gnu::always_inline]] void copy(const dataelement& e, uint16_t form, uint16_t attributes) {
    if (e.kind == OCTONION) {
      double v[8];
      octonionof(e, v);
      return octonion(v, form, attributes);
    }
    *at = e;
    at->form = form;
    at->attributes = attributes;
    written(kindflag(e.kind));
  }
  void copy(const dataelement& e) { copy(e, e.form, e.attributes); }
  // The cell starts as the source element, so that what the next write leaves (the name slot)
  // is the source's in a new block too, as it is in place.
  void fromsource() { *at = *source; }
  // The result was decided by a draw: the point ends ISPROBABLE.
  void probable() { kinds |= ISPROBABLE; }

  // The walk's side: the cell the next result goes to, and its source as stored in the operand
  // (in place the cell itself: read only for what a write keeps of it).
  void begin(const dataelement& stored, dataelement& cell) {
    source = &stored;
    at = &cell;
    if (to.fresh()) freshcell(cell);
  }
  // The walk's side let go, where its cell and source were the walk's own locals.
  void leave() { at = nullptr, source = nullptr; }
  // A nested result: the source element with its new box.
  void nested(point* box, const dataelement& keep) {
    *at = keep;
    at->subarray = box;
    written(STRUCTURED);
  }
  bool freshblock() const { return to.fresh(); }
  // The kind bits the walk wrote, and ISPROBABLE where the draw mark is set.
  uint32_t made() const { return marked ? kinds | ISPROBABLE : kinds; }
  // Hands the count to the running thread's record.
  void publishflops() {
    tally::flops(counted);
    counted = 0;
  }

 private:
  friend class elementwrites<monadicresult>;
  dataelement& header(int32_t kind, uint16_t form, uint16_t attributes) {
    return writeheader(*at, kind, form, attributes);
  }
  void written(uint32_t kind) { kinds |= kind; }

  const scalarcontext* context;
  destination to;
  dataelement* at = nullptr;
  const dataelement* source = nullptr;
};

namespace monadicframe {

inline bool empty(const point* p) {
  return p->elements == 0 || !p->data_pointer || (p->flags & ISEMPTY);
}

// Whether the rules have one for the tag's kind, as haspair asks of a dyadic family; and the same
// for an element's kind, read at run time.
template <class R, class T>
constexpr bool hasrule = requires(const dataelement& e, monadicresult& o) {
  R::template rule<T>(e, o);
};

template <class R>
bool kindhasrule(int32_t kind) {
  bool found = false;
  withkind(kind, [&](auto t) { found = hasrule<R, decltype(t)>; });
  return found;
}

template <class R>
int refusal(const dataelement& e) {
  if (!kindhasrule<R>(e.kind)) return 994;
  return e.kind == ASCII ? R::refuse(e) : 0;
}

// Finds, in element order and through nested values, the first element the call would refuse.
template <class R>
void scan(const serialcall& c, const point* p) {
  if (empty(p)) return;
  const dataelement* e = cells(p);
  if (p->flags & (COMPLEXED | STRUCTURED)) {
    for (uint32_t i = 0; i < p->elements; ++i) {
      if (e[i].kind == SUBARRAY) {
        if (e[i].subarray) scan<R>(c, e[i].subarray);
      } else if (int code = refusal<R>(e[i])) {
        c.fail(code);
      }
    }
    return;
  }
  if (e[0].kind == SUBARRAY) c.fail(991);
  if (!kindhasrule<R>(e[0].kind)) c.fail(994);
  if constexpr (R::checkscharacters)
    if (e[0].kind == ASCII)
      for (uint32_t i = 0; i < p->elements; ++i)
        if (int code = R::refuse(e[i])) c.fail(code);
}

// Before a flat operand is posted: the error of the first element whose rule would stop on its
// value, as the walk would meet it. False when an element whose error only the rule can find
// comes first (the job must then be joined at once); true when no element fails.
template <class R>
bool decided(const serialcall& c, const point* p) {
  if constexpr (!R::undecided && !R::valuefailures) return true;
  const dataelement* e = cells(p);
  for (uint32_t i = 0; i < p->elements; ++i) {
    if (kindflag(e[i].kind) & R::undecided) return false;
    if (int code = R::valuefailure(e[i])) c.fail(code);
  }
  return true;
}

template <class R>
void compute(monadicresult& o, point* p);

// One element of tag T's kind, from its cell in the operand (`stored`, r's own in place). The
// rule reads a copy made before anything is written. An octonion that becomes another kind in
// place lets its blocks go. Compiled into each loop, so that a loop holds its rule.
template <class R, class T>
[[gnu::always_inline]] inline void one(monadicresult& o, const dataelement& stored,
                                       dataelement& r) {
  if constexpr (!hasrule<R, T>) {
    o.fail(994);
  } else {
    const dataelement s = stored;
    o.begin(stored, r);
    R::template rule<T>(s, o);
    if constexpr (std::same_as<T, Octo>) {
      if (r.kind != OCTONION) {
        if (!o.freshblock()) {
          dataelement gone = s;
          release(gone.name);
          release(gone.octonion);
        }
        r.name = nullptr;
      }
    }
    // A quaternion's components fill the name slot; another kind finds it empty.
    if constexpr (std::same_as<T, Quat>)
      if (r.kind != QUATERNION) r.name = nullptr;
  }
}

// A nested element: the nested value is computed serially, into a new block, and boxed anew,
// by a walk of its own whose operations the element's walk counts. An operand holding one is
// never rewritten in place (see monadicdestination): the nested value, held as a copy of it
// (elementvalue), is read into the new block, and its result holds that block and the shape.
template <class R>
void nested(monadicresult& o, const dataelement& s, dataelement& r) {
  point value = elementvalue(s);  // an empty value is boxed as it stands
  monadicresult inner = o.fornested(value);
  point* box;
  try {
    compute<R>(inner, &value);
    ascells(value);  // a boxed value is held as cells
    box = newbox(value);
  } catch (...) {
    o.flops(inner.counted);
    dropvalue(&value);
    throw;
  }
  o.flops(inner.counted);
  o.begin(s, r);
  o.nested(box, s);
}

// One kind's loop. It writes through a copy of the writer of its own, which it hands back, also
// when a rule fails: the copy's fields stay in registers, where the caller's writer, which the
// result cells might alias as far as the compiler knows, is read and written at every element.
template <class R, class T>
void loop(monadicresult& o, const dataelement* in, dataelement* out, int64_t n) {
  if constexpr (!hasrule<R, T>) {
    o.fail(994);
  } else {
    monadicresult w = o;
    try {
      for (int64_t i = 0; i < n; ++i) one<R, T>(w, in[i], out[i]);
    } catch (...) {
      o = w;
      throw;
    }
    o = w;
  }
}

// Elements [0, n) of in into out: element by element on a mixed operand, else one loop for the
// kind of the first. The kind bits written go to o (STRUCTURED for nested results).
template <class R>
void walk(monadicresult& o, const dataelement* in, dataelement* out, int64_t n, bool mixed) {
  if (!mixed) {
    switch (in[0].kind) {
      case ASCII: return loop<R, Char>(o, in, out, n);
      case INTEGER: return loop<R, Int>(o, in, out, n);
      case REAL: return loop<R, Real>(o, in, out, n);
      case COMPLEX: return loop<R, Cplx>(o, in, out, n);
      case QUATERNION: return loop<R, Quat>(o, in, out, n);
      case OCTONION: return loop<R, Octo>(o, in, out, n);
      case SUBARRAY: o.fail(991);
      default: o.fail(994);
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    const dataelement& s = in[i];
    dataelement& r = out[i];
    switch (s.kind) {
      case SUBARRAY: nested<R>(o, s, r); break;
      case ASCII: one<R, Char>(o, s, r); break;
      case INTEGER: one<R, Int>(o, s, r); break;
      case REAL: one<R, Real>(o, s, r); break;
      case COMPLEX: one<R, Cplx>(o, s, r); break;
      case QUATERNION: one<R, Quat>(o, s, r); break;
      case OCTONION: one<R, Octo>(o, s, r); break;
      default: o.fail(994);
    }
  }
}

// The point's kind flags become those written; COMPLEXED when two or more kinds share an array.
inline void setflags(point* p, uint32_t kinds) {
  uint32_t held = kinds & KINDBITS;
  if (p->elements >= 2 && severalbits(held)) kinds |= COMPLEXED;
  p->flags = (p->flags & ~RESULTKINDS) | kinds;
}

// A scalar's holders each hold its element's name: the result keeps that hold when it keeps the
// name, takes one when it copied it into a new block, and lets it go when it dropped it.
inline void namerule(const point* p, const dataelement& before, dataelement& after, bool inplace) {
  if (p->rank != 0) return;
  bool had = (before.attributes & NAMED) && nameslot(before.kind) && before.name;
  bool has = (after.attributes & NAMED) && nameslot(after.kind) && after.name;
  if (!inplace) {
    if (has) takeblock(after.name);
    return;
  }
  if (had && !(has && after.name == before.name)) {
    char* name = before.name;
    release(name);
    if (nameslot(after.kind) && !has) after.name = nullptr;
  }
}

// Where a call's result goes, chosen once: the operand's own block (its `right`) where the
// caller allows it (`rewrites`), the block is held once and nothing can fail half-way (no value
// error, no nested value, no octonion block to make); else a new block.
template <class R>
[[gnu::always_inline]] inline destination monadicdestination(const point* p, bool rewrites) {
  if (!rewrites || R::alwaysfresh || blockcount(p->data_pointer) != 1 ||
      (p->flags & STRUCTURED) || !makesnoblocks(p, 0))
    return {};
  return {side::right};
}

// A finished walk's result takes the point: the name rule, the kinds found, and a new block in
// place of the source, which goes with the flags it was held under.
inline void settle(point* p, const dataelement& before, dataelement* result, bool inplace,
                   uint32_t kinds) {
  namerule(p, before, result[0], inplace);
  point old = *p;
  setflags(p, kinds);
  if (!inplace) {
    old.shape_pointer = nullptr;
    p->data_pointer = result;
    dropvalue(&old);
  }
}

// A whole value, serially, where the walk's destination puts it: in place, or into a new block
// that replaces the source once it is complete.
template <class R>
void compute(monadicresult& o, point* p) {
  if (empty(p)) return;
  uint32_t n = p->elements;
  dataelement* source = cells(p);
  const bool inplace = !o.freshblock();
  dataelement* result = inplace ? source : resultdata(n, p->flags);
  dataelement before = source[0];
  try {
    walk<R>(o, source, result, n, p->flags & (COMPLEXED | STRUCTURED));
  } catch (...) {
    if (!inplace) abandonresult(result, n, p->flags);
    throw;
  }
  settle(p, before, result, inplace, o.made());
  tally::elements(n);
}

// A scalar whose element holds nothing: an integer or truth value, a real or a character. Its
// rule is applied at once, as compute applies it (where the walk's destination puts it; the
// name rule, the flags and the count alike), without the walk over the kinds. False, with
// nothing done, for any other operand.
template <class R>
bool scalar(monadicresult& o, point* p) {
  constexpr uint32_t held = COMPLEXED | STRUCTURED | HASOCTONION | HASFILE;
  if (p->rank != 0 || (p->flags & (SHAPEBITS | held)) != ISSCALAR || p->elements != 1 ||
      !p->data_pointer)
    return false;
  dataelement* source = cells(p);
  const dataelement before = source[0];
  if (before.kind != INTEGER && before.kind != REAL && before.kind != ASCII) return false;
  const bool inplace = !o.freshblock();
  dataelement* result = inplace ? source : resultdata(1, p->flags);
  try {
    if (before.kind == INTEGER) one<R, Int>(o, *source, *result);
    else if (before.kind == REAL) one<R, Real>(o, *source, *result);
    else one<R, Char>(o, *source, *result);
  } catch (...) {
    if (!inplace) abandonresult(result, 1, p->flags);
    throw;
  }
  settle(p, before, result, inplace, o.made());
  tally::elements(1);
  return true;
}

// #CT as FLOOR, CEILING and FACTORIAL read it: a real in [0, 1]. A real first element is clamped
// where it stands (in a block of #CT's own); anything else makes #CT the scalar real it stands
// for. The caller has joined a pending job where #CT changes (normalct false).
double normalisect(point* quads);
// Whether #CT is already as normalisect leaves it: a real first element in [0, 1], or NaN.
bool normalct(const point* quads);

// The first of the n elements whose rule sets the draw mark; n when none does.
template <class R>
int64_t firstmark(const dataelement* e, uint32_t n) {
  if constexpr (R::drawmark)
    for (uint32_t i = 0; i < n; ++i)
      if (e[i].kind != SUBARRAY && R::marks(e[i])) return i;
  return n;
}

// The draw mark a slice of a posted job starts with: the one the serial walk has there.
inline bool markat(const jobrecord& job, int64_t first) {
  return (job.flags & ISPROBABLE) || job.mark < first;
}

// A large operand: the job is posted and slice 0 computed here. A job that cannot fail runs on,
// and a later join completes it; one that may (`joined`) is joined here: a failed slice gives
// the operand back as it was and raises the error at this instruction.
template <class R>
void post(const serialcall& c, point* top, destination to, int64_t* state, bool joined) {
  uint32_t n = top->elements;
  dataelement* source = cells(top);
  const bool inplace = !to.fresh();
  dataelement* result = inplace ? source : resultdata(n, top->flags);
  bool mixed = top->flags & (COMPLEXED | STRUCTURED);
  jobrecord& job = to_coprocessors;
  job.argument = top;
  job.to = to;
  job.flags = top->flags;
  job.count = n;
  job.input = source;
  job.output = result;
  job.quads = c.quads;
  job.ct = c.ct;
  job.mark = firstmark<R>(source, n);
  // The source, with the flags it was held under: given up by the join of a job that runs on,
  // by this call after its own join otherwise.
  point old = *top;
  old.shape_pointer = nullptr;
  point& kept = job.kept[0];
  kept = inplace || joined ? point{} : old;
  top->data_pointer = result;
  post_to_coprocessors(c.instruction);
  slicecall sc{{c.top, c.instruction, c.quads, c.ct}};
  monadicresult w(sc, to, state, markat(job, 0));
  uint32_t kinds = 0;
  int64_t last = jobslice(0).last;
  runslice([&] {
    if (last < 0) return;
    walk<R>(w, source, result, last + 1, mixed);
    kinds = w.kinds;
  }, 0);
  if (w.marked) kinds |= ISPROBABLE;
  w.publishflops();
  setflags(top, kinds);
  if (joined) {
    try {
      join();  // the job's own: it may fail, and must do so before the call returns
    } catch (...) {
      top->data_pointer = source;
      top->flags = old.flags;
      if (!inplace) abandonresult(result, n, old.flags);
      throw;
    }
    if (!inplace) dropvalue(&old);
  }
  tally::mainelements(n);
}

// A rule's own loop over a packed vector of tag T's kind, where its rules give one:
// `R::ownvalues(T{}, side, head, out, first, end, counted)` stores, from element `first` on, the
// values of the elements it takes, each the value the rule gives it and of head `head` (the head
// the rule gave an element of the vector, or 0), adds what the rule counts for them to counted,
// and returns the index of the first element it leaves to the rule (first when it takes none).
// So a rule may give a loop the compiler vectorizes, which the writer's steps at every element
// keep it from; packedones asks it first, fewpacked after the first element.
template <class R, class T>
constexpr bool hasownvalues = requires(const packedside& s, uint64_t* out, uint64_t i) {
  { R::ownvalues(T{}, s, i, out, i, i, i) } -> std::same_as<uint64_t>;
};

// The walk over a packed operand (packedside.h): elements [first, end) of s into out, the index
// of the first whose result's head is not `head`, end when none; the writer's count is that of
// the results stored.
template <class R, class T>
[[gnu::noinline]] uint64_t packedones(monadicresult& o, const packedside& s, uint64_t* out,
                                      uint64_t first, uint64_t end, uint64_t head) {
  monadicresult w = o;
  dataelement e = s.cell, cell;  // the source's value alone changes from element to element
  if constexpr (hasownvalues<R, T>)
    if (s.step == 8) first = R::ownvalues(T{}, s, head, out, first, end, w.counted);
  uint64_t stored = w.counted;
  // What the walk gives back is its counts and marks; its cell and source are this frame's own.
  auto giveback = [&] {
    w.leave();
    o = w;
  };
  for (uint64_t i = first; i < end; ++i) {
    std::memcpy(&e.slot1, s.values + i * s.step, 8);
    w.begin(e, cell);
    R::template rule<T>(e, w);
    if (headword(cell) != head) {
      w.counted = stored;
      giveback();
      return i;
    }
    std::memcpy(&out[i], &cell.slot1, 8);
    stored = w.counted;
  }
  giveback();
  return end;
}

// Elements [first, end) of s through the rule into cells, as the cells' walk writes them.
template <class R, class T>
void cellones(monadicresult& o, const packedside& s, dataelement* cells, uint64_t first,
              uint64_t end) {
  for (uint64_t i = first; i < end; ++i) {
    const dataelement e = packedelement(s, i);
    one<R, T>(o, e, cells[i]);
  }
}

// Whether the walk over a packed operand of tag T's kind may be posted: no rule of it fails on a
// value, so that no slice fails past where another stopped.
template <class R>
constexpr bool packedposts = !R::alwaysfresh && !R::undecided && !R::valuefailures;

// A worker's slice of a posted packed job.
template <class R, class T>
void packedkernel(const slicecall& c, uint32_t slot, int64_t* state) {
  const jobrecord& job = to_coprocessors;
  const packedjob& pj = packedposted;
  const slice cut = jobslice(slot);
  threadrecord& own = interp.from_coprocessor[slot];
  own.kinds = 0;
  if (cut.first > cut.last) return;
  own.packedstop = static_cast<uint64_t>(cut.last) + 1;
  monadicresult w(c, destination{}, state, job.flags & ISPROBABLE);
  runslice([&] {
    own.packedstop = packedones<R, T>(w, pj.right, pj.output, static_cast<uint64_t>(cut.first),
                                      own.packedstop, pj.head);
  }, cut.first);
  w.publishflops();
}

// A packed call's end where every result was stored in its packed block of head `head`: the
// block takes the operand's place, which it lets go of, with the writer's counts.
inline void packedend(point* top, void* block, uint64_t head, monadicresult& w) {
  const packedhead h = headofword(head);
  *static_cast<packedhead*>(block) = {h.kind + PACKEDKIND, h.form, h.attributes};
  dataelement* old = top->data_pointer;  // a packed block, whose values hold nothing
  top->data_pointer = static_cast<dataelement*>(block);
  w.publishflops();
  // One kind: setflags' test of several would find none.
  top->flags = (top->flags & ~RESULTKINDS) | kindflag(h.kind) | PACKED |
               (w.marked ? ISPROBABLE : 0u);
  release(old);
  tally::elements(static_cast<int64_t>(top->elements));
}

// A call on a packed operand of FEWPACKED elements at most, which no job takes: packedcall's
// serial steps, the first element's result naming the head, the rest taken by the rule's own loop
// where it has one (hasownvalues). A result of another head gives the call back (false, nothing
// done) to packedcall, which makes it cells. The rule is compiled into
// its loop (flatten): a rule left a call costs each element more than the few elements' work.
template <class R, class T>
[[gnu::flatten]] bool fewpacked(const serialcall& c, point* top, int64_t* state) {
  const uint64_t n = top->elements;
  dataelement e{}, cell;
  std::memcpy(&e, top->data_pointer, sizeof(packedhead));
  e.kind -= PACKEDKIND;
  const uint64_t* values = packedbase<uint64_t>(top->data_pointer);
  monadicresult w(c, destination{}, state, top->flags & ISPROBABLE);
  const auto rule = [&](uint64_t i) {
    std::memcpy(&e.slot1, &values[i], 8);
    w.begin(e, cell);
    R::template rule<T>(e, w);
  };
  rule(0);
  const uint64_t head = packablehead(cell);
  if (!head) return false;
  void* block = newpacked(REAL, 0, 0, n);
  uint64_t* out = packedbase<uint64_t>(block);
  std::memcpy(&out[0], &cell.slot1, 8);
  uint64_t first = 1;
  if constexpr (hasownvalues<R, T>)
    first = R::ownvalues(T{}, packedside{reinterpret_cast<const unsigned char*>(values), 8, e},
                         head, out, first, n, w.counted);
  try {
    for (uint64_t i = first; i < n; ++i) {
      rule(i);
      if (headword(cell) != head) {
        release(block);
        return false;
      }
      std::memcpy(&out[i], &cell.slot1, 8);
    }
  } catch (...) {
    release(block);
    throw;
  }
  w.leave();
  packedend(top, block, head, w);
  return true;
}

// The call on a packed operand of integers or reals whose kind has a rule: into a packed block
// while every result has the first one's head, else into cells (packedside.h); serially, or
// posted and joined before the call returns. False, with nothing done, for any other operand
// and for the rules that draw or mark.
template <class R, class T>
bool packedcall(const serialcall& c, point* top, int64_t* state, bool posts) {
  const packedside s = sideof(*top);
  const uint64_t n = top->elements;
  monadicresult w(c, destination{}, state, top->flags & ISPROBABLE);
  uint64_t head;
  {
    monadicresult first = w;
    dataelement cell;
    one<R, T>(first, packedelement(s, 0), cell);
    head = packablehead(cell);
  }
  void* block = newpacked(REAL, 0, 0, n);
  uint64_t* out = packedbase<uint64_t>(block);
  uint64_t stop = n;
  uint32_t slices = 1;
  bool whole = true;
  try {
    if (posts && packedposts<R>) {
      jobrecord& job = to_coprocessors;
      job.argument = nullptr;
      job.flags = top->flags;
      job.count = n;
      job.quads = c.quads;
      job.ct = c.ct;
      job.kept[0] = job.kept[1] = point{};
      packedposted = {s, s, out, head};
      slicecall sc{{c.top, c.instruction, c.quads, c.ct}};
      monadicresult w0(sc, destination{}, state, top->flags & ISPROBABLE);
      runjob(c.instruction, c.instruction->opcode, true, [&] {
        const uint64_t end = static_cast<uint64_t>(jobslice(0).last) + 1;
        interp.from_coprocessor[0].packedstop = packedones<R, T>(w0, s, out, 0, end, head);
      });
      w0.publishflops();
      slices = to_coprocessors.slots;
      whole = everysliceended(slices);
    } else {
      stop = packedones<R, T>(w, s, out, 0, n, head);
      whole = stop == n;
    }
  } catch (...) {
    release(block);
    throw;
  }
  if (whole) {
    packedend(top, block, head, w);
    return true;
  }
  dataelement* old = top->data_pointer;  // a packed block, whose values hold nothing
  monadicresult rest = w;  // counts on from the elements stored before a serial stop
  rest.kinds = head ? kindflag(headofword(head).kind) : 0;
  dataelement* cells;
  try {
    cells = cellsafterstop(out, head, n, slices, stop,
                           [&](uint64_t first, uint64_t end, dataelement* to) {
                             cellones<R, T>(rest, s, to, first, end);
                           });
  } catch (...) {
    release(block);
    throw;
  }
  release(block);
  top->data_pointer = cells;
  top->flags &= ~PACKED;
  uint32_t kinds = rest.kinds;
  w.counted = rest.counted;
  if (w.marked) kinds |= ISPROBABLE;
  w.publishflops();
  setflags(top, kinds);
  release(old);
  tally::elements(static_cast<int64_t>(n));
  return true;
}

template <class R>
bool packedfunction(const serialcall& c, point* top, int64_t* state, bool posts) {
  if constexpr (R::random || R::drawmark) {
    return false;
  } else {
    const bool few = !posts && top->elements <= FEWPACKED;
    switch (packedsidekind(*top)) {
      case INTEGER:
        if constexpr (hasrule<R, Int>) return (few && fewpacked<R, Int>(c, top, state)) ||
                                              packedcall<R, Int>(c, top, state, posts);
        return false;
      case REAL:
        if constexpr (hasrule<R, Real>) return (few && fewpacked<R, Real>(c, top, state)) ||
                                               packedcall<R, Real>(c, top, state, posts);
        return false;
      default: return false;
    }
  }
}

// The function the machine calls (out of line, so that plain's test of a short operand
// sets up no frame of its own).
template <class R>
[[gnu::noinline]] void function(point* top, point* instruction, point* quads, calledby from, int64_t* state) {
  point* at = top;
  // (A one-element operand never posts: asked first, the commonest call asks nothing more.)
  const bool posts = top->elements > 1 && !empty(top) && worth_posting(top->elements, top->depth, instruction->opcode);
  // The frame's one join, at the start of the call, where the call needs it (the opcode table
  // asks one of the class check for a large operand of FLOOR, CEILING, TRUNCATE, POW2, POWE and
  // POW10 alone, and a call from REDUCE or a nested step has no class check): the operand may be
  // a pending job's result, which the join completes; a call that posts writes the one job
  // record, which a pending job still reads; and a #CT that FLOOR, CEILING or FACTORIAL
  // normalise may be a pending job's operand.
  if (top == to_coprocessors.argument || posts || (R::tolerance && !normalct(quads))) join();
  serialcall c{{&at, instruction, quads, 0}};
  if constexpr (R::tolerance) c.ct = normalisect(quads);
  if (ispacked(*top)) {
    if (packedfunction<R>(c, top, state, posts)) return tally::end();
    // The other walks read cells.
    join();
    unpack(*top);
  }
  if (!empty(top)) {
    scan<R>(c, top);
    // Where the result goes, chosen once for the serial walk, slice 0 and the kernels: a call of
    // the machine's may rewrite its operand.
    const destination to = monadicdestination<R>(top, from == calledby::machine);
    monadicresult w(c, to, state, top->flags & ISPROBABLE);
    if (scalar<R>(w, top)) {
      w.publishflops();
    } else if (posts) {
      post<R>(c, top, to, state, postedmayfail(top->flags) || !decided<R>(c, top));
    } else {
      compute<R>(w, top);
      w.publishflops();
    }
  }
  tally::end();
}

// A call on a packed operand of FEWPACKED elements at most that no job would take and no
// pending job holds, where #CT needs no normalising: fewpacked, asked before the function's
// entry, so that the commonest call on a short vector takes none of that entry's steps. The
// function's where the operand is not such a one or a result leaves the first one's head.
// NEXT, so that the machine's case ends in it.
template <class R>
[[gnu::flatten, gnu::noinline]] stepresult fewcall(point* top, point* instruction, point* quads,
                                                   calledby from) {
  if constexpr (!R::random && !R::drawmark) {
    if (top != to_coprocessors.argument && (!R::tolerance || normalct(quads))) {
      point* at = top;
      serialcall c{{&at, instruction, quads, 0}};
      if constexpr (R::tolerance) c.ct = normalisect(quads);
      bool done = false;
      // Packed (shortpacked), of 8-byte values unless characters.
      switch (top->flags & HASASCII ? 0 : packedkindof(*top)) {
        case INTEGER:
          if constexpr (hasrule<R, Int>) done = fewpacked<R, Int>(c, top, nullptr);
          break;
        case REAL:
          if constexpr (hasrule<R, Real>) done = fewpacked<R, Real>(c, top, nullptr);
          break;
        default: break;
      }
      if (done) {
        tally::end();
        return NEXT;
      }
    }
  }
  function<R>(top, instruction, quads, from, nullptr);
  return NEXT;
}

// Whether the operand may be fewcall's, asked in line; the rest in fewcall.
inline bool shortpacked(const point* top) {
  return ispacked(*top) && top->elements <= FEWPACKED &&
         static_cast<int64_t>(top->elements) <= interp.MIN_PARALLEL;
}

template <class R>
void plain(point* top, point* instruction, point* quads, calledby from) {
  if (shortpacked(top)) {
    fewcall<R>(top, instruction, quads, from);
    return;
  }
  function<R>(top, instruction, quads, from, nullptr);
}

// The worker's slice of a posted job; it reads only the job record.
template <class R>
void kernel(point** argument, point* instruction, point* quads, uint32_t slot, int64_t* state) {
  const jobrecord& job = to_coprocessors;
  if (job.flags & PACKED) {
    slicecall c{{argument, instruction, quads, job.ct}};
    if constexpr (!R::random && !R::drawmark) {
      if (job.flags & HASINTEGER) {
        if constexpr (hasrule<R, Int>) packedkernel<R, Int>(c, slot, state);
      } else if constexpr (hasrule<R, Real>) {
        packedkernel<R, Real>(c, slot, state);
      }
    }
    return;
  }
  threadrecord& own = interp.from_coprocessor[slot];
  own.kinds = 0;
  slice s = jobslice(slot);
  if (s.first > s.last) return;
  slicecall c{{argument, instruction, quads, job.ct}};
  monadicresult w(c, job.to, state, markat(job, s.first));
  uint32_t kinds = 0;
  runslice([&] {
    walk<R>(w, job.input + s.first, job.output + s.first, s.last - s.first + 1,
            job.flags & (COMPLEXED | STRUCTURED));
    kinds = w.kinds;
  }, s.first);
  // ISPROBABLE goes to the join with the kinds: a worker never writes the shared point.
  if (w.marked) kinds |= ISPROBABLE;
  own.kinds = kinds;
  w.publishflops();
}

// The machine's case of the instruction: the machine's call, without the table of functions
// between, as the dyadic frame's (dyadicstep).
template <class R>
stepresult step(activation& a) {
  if (shortpacked(a.top)) return fewcall<R>(a.top, a.pc, a.quads, calledby::machine);
  function<R>(a.top, a.pc, a.quads, calledby::machine, nullptr);
  return NEXT;
}

}  // namespace monadicframe

// Registers the primitive's function, the machine's case of it where the machine's own takes no
// step before the function's (keepsintegers), and its worker kernel under the opcode.
template <class R>
void installmonadic(uint16_t opcode) {
  if constexpr (R::random) {
    registerrandom(opcode, monadicframe::function<R>);
  } else {
    registermonadic(opcode, monadicframe::plain<R>);
    if (!keepsintegers(opcode)) Dispatch[opcode] = monadicframe::step<R>;
  }
  registerkernel(opcode, monadicframe::kernel<R>);
}
