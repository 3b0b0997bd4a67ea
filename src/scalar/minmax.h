// MINIMUM and MAXIMUM: their element rules over the dyadic frame, and the kinds RESIDUE's rules
// share with them. Each primitive's frame is compiled in a source of its own (minimum.cpp,
// maximum.cpp; RESIDUE's rules and frame and installminmax in minmax.cpp), each taking seconds;
// the rules are each source's own, in an unnamed namespace, as they would be in one source.
//
// MINIMUM and MAXIMUM order two elements by their keys (keys.h): a character by its code, two
// integers exactly, other numbers as doubles, a complex number or quaternion by its signed
// magnitude. They choose by roles, not sides: the first element F is the left one between equal
// shapes and the scalar's under scalar extension, on whichever side it stands; G is the other.
// A plain pair (characters, integers and reals) takes G only when it is strictly on the
// function's side of F, so equal keys and NaN keep F; a pair holding a complex number or
// quaternion decides on the difference of the keys, so equal keys take G and NaN keeps F.
//
// A chosen element keeps its own form and attributes, NAMED cleared, whichever block receives
// it: an integer taken from beside booleans is not shown as one, nor a cartesian complex number
// as a polar one.
#pragma once

#include <concepts>
#include <cstring>

#include "scalar/dyadicrules.h"
#include "scalar/keys.h"
#include "scalar/packedside.h"

namespace {

template <class T>
concept plain = std::same_as<T, Int> || std::same_as<T, Real>;
template <class T>
concept signedkind = std::same_as<T, Cplx> || std::same_as<T, Quat>;
template <class T>
concept ordered = plain<T> || signedkind<T>;

// The chosen element as it is, in its own kind.
inline void chosen(const dataelement& e, dyadicresult& o) {
  switch (e.kind) {
    case ASCII: return o.character(e.ascii, e.form, e.attributes);
    case INTEGER: return o.integer(e.integer, e.form, e.attributes);
    case REAL: return o.real(e.real, e.form, e.attributes);
    case COMPLEX: return o.complex(e.complex[0], e.complex[1], e.form, e.attributes);
    default: return o.quaternion(e.quaternion, e.form, e.attributes);
  }
}

// The two orders, as whether G is taken over F, and what each function refuses beyond the
// octonions.
struct smaller {
  static constexpr bool quaternions = true;
  static constexpr bool nestrefusescharacters = false;
  template <class T>
  static bool plain(T f, T g) { return g < f; }
  static bool magnitudes(double d) { return d >= 0; }
};
struct larger {
  static constexpr bool quaternions = false;
  // Its walk of a uniform left operand beside a mixed right one knows no character beside a
  // subarray.
  static constexpr bool nestrefusescharacters = true;
  template <class T>
  static bool plain(T f, T g) { return f < g; }
  static bool magnitudes(double d) { return d <= 0; }
};

template <class Order>
struct choicerules : dyadicrules {
  static constexpr bool quaternions = Order::quaternions;
  static constexpr bool characters = true;
  static constexpr bool refusequaternion = !quaternions;
  static constexpr bool refuseoctonion = true;
  static constexpr bool narrowrefusal = true;
  static constexpr bool nestrefusescharacters = Order::nestrefusescharacters;

  // Whether the left element is the one chosen, given the keys of both.
  template <class K>
  static bool left(K kl, K kr, const dyadicresult& o, bool magnitudes) {
    bool leftfirst = o.extended != side::right;
    K f = leftfirst ? kl : kr, g = leftfirst ? kr : kl;
    bool takeg = magnitudes ? Order::magnitudes(static_cast<double>(f) - static_cast<double>(g))
                            : Order::plain(f, g);
    return leftfirst != takeg;
  }

  // Of one kind the chosen element is written as that kind, as chosen writes it, without its
  // switch.
  static void pair(Char, Char, const dataelement& l, const dataelement& r, dyadicresult& o) {
    const dataelement& e = left(l.ascii, r.ascii, o, false) ? l : r;
    o.character(e.ascii, e.form, e.attributes);
  }
  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    const dataelement& e = left(l.integer, r.integer, o, false) ? l : r;
    o.integer(e.integer, e.form, e.attributes);
  }
  // An integer beside a real gives the chosen key, a real: a number.
  template <plain L, plain R>
    requires(!(std::same_as<L, Int> && std::same_as<R, Int>))
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    const dataelement& e = left(realof(l), realof(r), o, false) ? l : r;
    if (e.kind == REAL) o.real(e.real, e.form, e.attributes);
    else o.real(realof(e), NUMBER, e.attributes);
  }
  // Packed reals beside a real scalar on their right (the first element, F) of their own form and
  // attributes, so that either choice gives one head: G where Order takes it over F, in a loop
  // that vectorizes, NaN and equal keys keeping F as the pair does.
  static uint64_t constantpairs(Real, Real, const packedside& vector, const dataelement& f,
                                uint64_t* out, uint64_t first, uint64_t end) {
    if (f.form != vector.cell.form || f.attributes != vector.cell.attributes) return first;
    const unsigned char* const values = vector.values;
    const double k = f.real;  // read once: out may be any block
    for (uint64_t i = first; i < end; ++i) {
      double g;
      std::memcpy(&g, values + 8 * i, 8);
      const double v = Order::plain(k, g) ? g : k;
      std::memcpy(&out[i], &v, 8);
    }
    return end;
  }
  // Both keys are formed and counted, whichever element is taken.
  template <ordered L, ordered R>
    requires((signedkind<L> || signedkind<R>) &&
             (quaternions || (!std::same_as<L, Quat> && !std::same_as<R, Quat>)))
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double kl = orderkey<L>(l, o), kr = orderkey<R>(r, o);
    chosen(left(kl, kr, o, true) ? l : r, o);
  }
};

}  // namespace

void installminimum();
void installmaximum();
