// Elements for the tests of the comparisons: numbers as their generated tables write them, made
// into values each with its own octonion block, and kinds no operation makes.
#pragma once

#include <string>
#include <vector>

#include "structure_values.h"

namespace structuretest {

// An element as the table writes it; made into a value (with its own octonion block) by make.
struct numbercase {
  int32_t kind;
  double c[8];
  int64_t i;
  uint16_t form;
};
inline numbercase A(unsigned char c) { return {ASCII, {}, c, CHARACTERS}; }
inline numbercase I(int64_t v) { return {INTEGER, {}, v, NUMBER}; }
inline numbercase R(double v) { return {REAL, {v}, 0, NUMBER}; }
inline numbercase C(double re, double im, uint16_t form = CARTESIAN) { return {COMPLEX, {re, im}, 0, form}; }
inline numbercase Q(std::vector<double> v) { return {QUATERNION, {v[0], v[1], v[2], v[3]}, 0, CARTESIAN}; }
inline numbercase O(std::vector<double> v) {
  numbercase s{OCTONION, {}, 0, CARTESIAN};
  for (int k = 0; k < 8; ++k) s.c[k] = v[k];
  return s;
}
inline dataelement make(const numbercase& s) {
  switch (s.kind) {
    case ASCII: return character(static_cast<char>(s.i));
    case INTEGER: return integer(s.i);
    case REAL: return real(s.c[0]);
    case COMPLEX: return complexnumber(s.c[0], s.c[1], s.form);
    case QUATERNION: return quaternion(s.c[0], s.c[1], s.c[2], s.c[3]);
    default: return octonion({s.c, s.c + 8});
  }
}

inline std::string shown(const numbercase& s) {
  dataelement e = make(s);
  std::string t = element(e);
  if (e.kind == OCTONION) release(e.octonion);
  return t;
}

inline dataelement unicode() {
  dataelement e{};
  e.kind = UNICODE;
  e.unicode = 0x263a;
  return e;
}
// A file element without a stream.
inline dataelement filelike() {
  dataelement e{};
  e.kind = FILEKIND;
  e.name = static_cast<char*>(newblock(8));
  return e;
}

// A value whose flags deny what it holds, as only a malformed value does: the uniform paths
// meet a subarray or a unicode element they do not expect.
inline point uniform(std::vector<dataelement> es, uint32_t flags) {
  point p = array(es);
  p.flags = ISVECTOR | flags;
  return p;
}

}  // namespace structuretest
