// The kind tags the scalar rules are written for: a family gives one rule per tag (a dyadic one
// per pair of tags), and a frame asks whether a kind has a rule by whether the call compiles.
#pragma once

#include <concepts>
#include <cstdint>

#include "core/kinds.h"
#include "core/refderef.h"

struct Int {};
struct Real {};
struct Cplx {};
struct Quat {};
struct Octo {};
struct Char {};

// The components a number of the tag's kind has (an integer or a real one).
template <class T>
constexpr int widthof = std::same_as<T, Cplx>   ? 2
                        : std::same_as<T, Quat> ? 4
                        : std::same_as<T, Octo> ? 8
                                                : 1;
// A number's stored components (an integer has none of its own: it is widened where it is read).
template <class T>
const double* partsof(const dataelement& e) {
  if constexpr (std::same_as<T, Real>) return &e.real;
  else if constexpr (std::same_as<T, Cplx>) return e.complex;
  else if constexpr (std::same_as<T, Quat>) return e.quaternion;
  else return e.octonion;
}

// A number's components as doubles, as many as its tag's kind has (widthof<T>), so that a rule
// over them is bounded by the tags alone.
template <class T>
void componentsof(const dataelement& e, double c[8]) {
  if constexpr (std::same_as<T, Int>) {
    c[0] = static_cast<double>(e.integer);
  } else {
    const double* p = partsof<T>(e);
    for (int k = 0; k < widthof<T>; ++k) c[k] = p[k];
  }
}

// The families of number tags that rules constrain their pair templates by.
template <class T>
concept realtag = std::same_as<T, Int> || std::same_as<T, Real>;

// An integer or real operand as a double, by its tag, so that a loop over one kind reads no kind
// at its elements.
template <realtag T>
double realvalue(const dataelement& e) {
  double v[8];
  componentsof<T>(e, v);
  return v[0];
}
template <class T>
concept hypercomplextag = std::same_as<T, Quat> || std::same_as<T, Octo>;
template <class T>
concept numbertag = realtag<T> || std::same_as<T, Cplx> || hypercomplextag<T>;
// Two numbers of which a quaternion or an octonion is one (a character is no number).
template <class L, class R>
concept hypercomplexnumbers = numbertag<L> && numbertag<R> && (hypercomplextag<L> || hypercomplextag<R>);

// A tag a monadic rule may take: a number's or a character's.
template <class T>
concept elementtag = numbertag<T> || std::same_as<T, Char>;

// Calls f with the tag of an element kind; false for a kind without one.
template <class F>
inline bool withkind(int32_t kind, F&& f) {
  switch (kind) {
    case INTEGER: f(Int{}); return true;
    case REAL: f(Real{}); return true;
    case COMPLEX: f(Cplx{}); return true;
    case QUATERNION: f(Quat{}); return true;
    case OCTONION: f(Octo{}); return true;
    case ASCII: f(Char{}); return true;
    default: return false;
  }
}
