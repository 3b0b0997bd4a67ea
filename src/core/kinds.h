// The vocabulary every module shares: point kinds, flag bits, element kinds, forms and attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Point kinds, held in a point's rank when it is negative.
enum : int32_t {
  END_RANK = -10,  // name only: the END point is recognised by flags 0
  LOCALVARIABLE = -9,
  LOCALADDRESS = -8,
  ADDRESS = -7,
  OPERATOR = -6,
  FUNCTION = -5,
  VARIABLE = -4,
  LABEL = -3,
  UNUSED = -2,
  INVALID = -1,
  SCALAR = 0,
  ARRAY = 1,
};

// Flag bits of a point.
enum : uint32_t {
  ISVARIABLE = 0x1,
  ISLOCAL = 0x2,
  ISADDRESS = 0x4,
  ISFUNCTION = 0x8,
  ISOPERATOR = 0x10,
  INOUT = 0x20,
  COMPLEXED = 0x40,
  STRUCTURED = 0x80,
  HASASCII = 0x100,
  HASUNICODE = 0x200,
  HASINTEGER = 0x400,
  HASREAL = 0x800,
  HASCOMPLEX = 0x1000,
  HASQUATERNION = 0x2000,
  HASOCTONION = 0x4000,
  HASFUNCTION = 0x8000,
  ISSCALAR = 0x10000,
  ISONEELEMENT = 0x20000,
  ISVECTOR = 0x40000,
  ISARRAY = 0x80000,
  ISSTRUCTURE = 0x100000,
  ISEMPTY = 0x200000,
  HASFILE = 0x400000,
  ISPROBABLE = 0x800000,
  SAMERANK = 0x1000000,
  LEFTSCALAR = 0x2000000,
  // The data block holds the elements packed, not as cells (see core/elements.h).
  PACKED = 0x4000000,
  // An address stored among the names of the table whose own context it names, without the
  // hold on that context any other copy takes (see storedathome).
  ATHOME = 0x8000000,
  CONDITIONAL = 0x10000000,
  YES = 0x20000000,
  GLOBAL = 0x40000000,
  GLOBALCHANGE = 0x80000000,
};

// The element-kind bits, HASASCII to HASOCTONION, that every producer rewrites.
constexpr uint32_t KINDBITS = HASASCII | HASUNICODE | HASINTEGER | HASREAL | HASCOMPLEX |
                              HASQUATERNION | HASOCTONION;
// Whether two or more of `bits` are set (several kinds make a value COMPLEXED): a test of its
// own, since without a population count instruction std::popcount is a library call.
constexpr bool severalbits(uint64_t bits) { return bits & (bits - 1); }
// What a producer clears before it sets the kinds it wrote.
constexpr uint32_t RESULTKINDS = KINDBITS | HASFILE | COMPLEXED;
constexpr uint32_t SHAPEBITS = ISSCALAR | ISONEELEMENT | ISVECTOR | ISARRAY | ISEMPTY;
// The shape bits of a value of `rank` and n elements.
constexpr uint32_t shapeclass(int32_t rank, uint64_t n) {
  const uint32_t f = rank == 0 ? ISSCALAR : rank == 1 ? ISVECTOR : ISARRAY;
  return f | (n == 1 ? ISONEELEMENT : 0u) | (n == 0 ? ISEMPTY : 0u);
}

// Element kinds.
enum : int32_t {
  SUBARRAY = 1,
  ASCII = 2,
  UNICODE = 3,
  INTEGER = 4,
  REAL = 5,
  COMPLEX = 6,
  QUATERNION = 7,
  OCTONION = 8,
  FILEKIND = 11,
};
// A number's kinds, INTEGER to OCTONION.
constexpr bool numberkind(int32_t k) { return k >= INTEGER && k <= OCTONION; }
// The kinds an array copies, 1 to 8.
constexpr bool copyablekind(int32_t k) { return k >= SUBARRAY && k <= OCTONION; }

// Element forms, compared as whole values.
enum : uint16_t {
  CHARACTERS = 0,
  BOOLEAN = 0x1,
  LOGICAL = 0x2,
  BINARY = 0x4,
  NUMBER = 0x8,
  CARTESIAN = 0x10,
  POLAR = 0x40,
  TIME = 0x200,
  CIRCULAR = 0x1000,
};

// Element attributes.
enum : uint16_t {
  RANDOMISED = 0x1,
  DEGREES = 0x20,
  RADIANS = 0x100,
  NAMED = 0x4000,
  HIDDEN = 0x8000,
};

// The flag bit that marks each element kind in a point (0 for kinds with none).
inline uint32_t kindflag(int32_t kind) {
  switch (kind) {
    case SUBARRAY: return STRUCTURED;
    case ASCII: return HASASCII;
    case UNICODE: return HASUNICODE;
    case INTEGER: return HASINTEGER;
    case REAL: return HASREAL;
    case COMPLEX: return HASCOMPLEX;
    case QUATERNION: return HASQUATERNION;
    case OCTONION: return HASOCTONION;
    case FILEKIND: return HASFILE;
    default: return 0;
  }
}
