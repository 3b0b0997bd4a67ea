// Builders of elements and values for the unit tests. Each value is made as the interpreter
// would hold it: counted blocks, kind flags from its elements, depth one above its deepest item.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/kinds.h"
#include "core/refderef.h"

namespace testvalues {

inline dataelement integer(int64_t v, uint16_t form = NUMBER) {
  dataelement e{};
  e.kind = INTEGER;
  e.form = form;
  e.integer = v;
  return e;
}

inline dataelement real(double v) {
  dataelement e{};
  e.kind = REAL;
  e.form = NUMBER;
  e.real = v;
  return e;
}

inline dataelement character(char c, uint16_t form = CHARACTERS) {
  dataelement e{};
  e.kind = ASCII;
  e.form = form;
  e.ascii = static_cast<unsigned char>(c);
  return e;
}

inline dataelement complexnumber(double re, double im, uint16_t form = CARTESIAN,
                                 uint16_t attributes = 0) {
  dataelement e{};
  e.kind = COMPLEX;
  e.form = form;
  e.attributes = attributes;
  e.complex[0] = re;
  e.complex[1] = im;
  return e;
}

inline dataelement quaternion(double a, double b, double c, double d, uint16_t form = CARTESIAN,
                              uint16_t attributes = 0) {
  dataelement e{};
  e.kind = QUATERNION;
  e.form = form;
  e.attributes = attributes;
  e.quaternion[0] = a;
  e.quaternion[1] = b;
  e.quaternion[2] = c;
  e.quaternion[3] = d;
  return e;
}

// The element owns a new component block; components not given are 0.
inline dataelement octonion(std::vector<double> c, uint16_t form = CARTESIAN) {
  dataelement e{};
  e.kind = OCTONION;
  e.form = form;
  e.octonion = newblockof<double>(8);
  for (size_t k = 0; k < c.size() && k < 8; ++k) e.octonion[k] = c[k];
  return e;
}

inline dataelement named(dataelement e, const char* name) {
  e.attributes |= NAMED;
  e.name = stringdup(name);
  return e;
}

// An element boxing the value; the box takes over what the value holds.
inline dataelement sub(point item) {
  dataelement e{};
  e.kind = SUBARRAY;
  e.subarray = newbox(item);
  return e;
}

inline uint32_t kindsof(const std::vector<dataelement>& es) {
  uint32_t k = 0;
  for (const auto& e : es) k |= kindflag(e.kind);
  return k;
}

// A plain scalar has depth 0, whatever its depth field says.
inline int16_t depthof(const point& p) {
  return p.rank == 0 && !(p.flags & STRUCTURED) ? 0 : p.depth;
}

inline point scalar(dataelement e, uint32_t extra = 0) {
  point p{};
  p.flags = ISSCALAR | kindflag(e.kind) | extra;
  if (e.kind == SUBARRAY) {
    p.flags |= ISSTRUCTURE;
    p.depth = static_cast<int16_t>(depthof(*e.subarray) + 1);
  }
  p.elements = 1;
  p.data_pointer = newdata(1);
  p.data_pointer[0] = e;
  return p;
}

// An array of the given extents (a vector when none are given), first axis first, its elements
// in storage order; it takes over what they hold.
inline point array(std::vector<dataelement> es, std::vector<int64_t> extents = {},
                   uint32_t extra = 0) {
  if (extents.empty()) extents = {static_cast<int64_t>(es.size())};
  point p{};
  p.rank = static_cast<int32_t>(extents.size());
  p.shape_pointer = newshape(extents.data(), p.rank);
  p.elements = static_cast<uint32_t>(es.size());
  p.last = static_cast<int32_t>(es.size()) - 1;
  uint32_t kinds = kindsof(es);
  p.flags = (p.rank == 1 ? ISVECTOR : ISARRAY) | kinds | extra;
  if (std::popcount(kinds & (KINDBITS | STRUCTURED)) > 1 && es.size() > 1) p.flags |= COMPLEXED;
  if (es.size() == 1) p.flags |= ISONEELEMENT;
  int16_t depth = 0;
  for (const auto& e : es)
    if (e.kind == SUBARRAY) depth = std::max(depth, depthof(*e.subarray));
  p.depth = static_cast<int16_t>(depth + 1);
  if (es.empty()) {
    p.flags |= ISEMPTY;
    p.last = 0;
    return p;
  }
  p.data_pointer = newdata(es.size());
  std::copy(es.begin(), es.end(), p.data_pointer);
  return p;
}

inline point integers(std::vector<int64_t> vs, std::vector<int64_t> extents = {}) {
  std::vector<dataelement> es;
  for (auto v : vs) es.push_back(integer(v));
  return array(es, extents);
}

inline point reals(std::vector<double> vs, std::vector<int64_t> extents = {}) {
  std::vector<dataelement> es;
  for (auto v : vs) es.push_back(real(v));
  return array(es, extents);
}

inline point text(const char* s) {
  std::vector<dataelement> es;
  for (; *s; ++s) es.push_back(character(*s));
  return array(es);
}

inline point operatorpoint(uint16_t opcode, uint16_t aux = 0, const char* name = nullptr,
                           uint16_t inneraux = 0) {
  point p{};
  p.rank = OPERATOR;
  p.flags = ISOPERATOR;
  p.opcode = opcode;
  p.aux = aux;
  p.inneraux = inneraux;
  if (name) p.name = stringdup(name);
  return p;
}

inline point namepoint(int32_t rank, uint8_t scope, const char* name, uint32_t flags) {
  point p{};
  p.rank = rank;
  p.flags = flags;
  p.scope = scope;
  p.name = stringdup(name);
  p.elements = static_cast<uint32_t>(std::strlen(name));
  return p;
}

}  // namespace testvalues
