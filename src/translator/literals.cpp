/*
 * Turns the text of numeric and binary literals into data elements, and builds strings one
 * character at a time. For a literal, writeliteral runs the chosen converter on a zeroed element,
 * places that element as a scalar point, moves the write position on, and only then reports the
 * converter's error code. A string goes through openstring, then appendcharacter for its
 * characters, then endstring, which trims the spare room and settles the rank. In between, its
 * element count, shape and last index must agree.
 */
#include "translator/literals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/math.h"
#include "translator/tokens.h"

namespace {

constexpr double PI = 3.141592653589793;

// Complex numbers, quaternions and octonions, cartesian or polar: the components are read from
// left to right, each a real form followed by the letter that names the next component.
int hypercomplex(dataelement& e, char* text, int32_t kind, bool polar) {
  fixsign(text);
  const char* s = text;
  uint16_t form = polar ? POLAR : CARTESIAN;
  uint16_t attributes = 0;
  if (!polar && *s == '#') {
    form = NUMBER;
    ++s;
  }
  if (polar && *s == 'd') {
    attributes |= DEGREES;
    ++s;
  }
  if (*s == 'r') {
    attributes |= RADIANS;
    ++s;
  }
  // A letter's place in this string, plus one, is the component it introduces: "i" or "p" leads to
  // c[1], "k" or "r" to c[3].
  const char* letters = polar ? "pqrstuv" : "ijklmno";
  double c[8] = {};
  char* end;
  c[0] = std::strtod(s, &end);
  // strtod leaves end at the first byte it cannot use, which should be the next letter. Cartesian
  // "3i4k5" gives c[0]=3, c[1]=4, c[3]=5, and the skipped c[2] stays 0. Any other byte ends the
  // reading.
  for (s = end; *s; s = end) {
    const char* letter = std::strchr(letters, *s);
    if (!letter) break;
    c[letter - letters + 1] = std::strtod(s + 1, &end);
  }
  // c[0] is the magnitude, not an angle, so the conversion starts at 1.
  if (attributes & DEGREES)
    for (int i = 1; i < 8; ++i) c[i] = c[i] / 180 * PI;
  e.kind = kind;
  e.form = form;
  e.attributes = attributes;
  switch (kind) {
    case COMPLEX:
      e.name = nullptr;
      std::memcpy(e.complex, c, 2 * sizeof(double));
      if (polar) cartesiancomplex(e.complex, e.complex);
      break;
    case QUATERNION:
      std::memcpy(e.quaternion, c, 4 * sizeof(double));
      if (polar) cartesianquat(e.quaternion, e.quaternion);
      break;
    default:
      e.name = nullptr;
      // The element owns this block until it is placed; placeconverted lets it go if placing
      // throws.
      e.octonion = newblockof<double>(8);
      std::memcpy(e.octonion, c, 8 * sizeof(double));
      if (polar) cartesianocto(e.octonion, e.octonion);
  }
  return 0;
}

// The value of binary digits ("|" counts as 0), leading zeros skipped, at most keep of them used.
uint64_t binaryvalue(const char* digits, size_t count, size_t keep, bool& toolong) {
  while (count && *digits == '0') {
    ++digits;
    --count;
  }
  // The leading digits are the ones kept: nine ones with keep 8 give 255 and set toolong.
  toolong = count > keep;
  if (toolong) count = keep;
  uint64_t v = 0;
  for (size_t i = 0; i < count; ++i) v = v * 2 + (digits[i] == '1');
  return v;
}

}  // namespace

// The cast matters where char is signed, since 0xAF would then read as a negative number and never
// match.
void fixsign(char* text) {
  for (; *text; ++text)
    if (static_cast<unsigned char>(*text) == 0xAF) *text = '-';
}

bool exactinteger(const char* text, int64_t& v) {
  bool negative = *text == '-';
  if (negative) ++text;
  // The magnitude, given up as soon as it passes the limit.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t m = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (__builtin_mul_overflow(m, 10, &m) || __builtin_add_overflow(m, *text - '0', &m) || m > limit)
      return false;
  if (*text == 'E' || *text == 'e') {
    ++text;
    if (*text == '+') ++text;
    int exponent = 0;  // held at 20: 10^20 exceeds every magnitude in range
    for (; *text >= '0' && *text <= '9'; ++text) exponent = std::min(exponent * 10 + (*text - '0'), 20);
    // "12E3" multiplies 12 by ten three times. "1E19" fails on its last step: 10^19 still fits 64
    // unsigned bits but passes the limit.
    for (int k = 0; k < exponent && m != 0; ++k)
      if (__builtin_mul_overflow(m, 10, &m) || m > limit) return false;
  }
  // Negating while unsigned lets a magnitude of 2^63 become -2^63 without signed overflow.
  v = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
  return true;
}

int integervalue(dataelement& e, char* text) {
  fixsign(text);
  e.form = NUMBER;
  int64_t v;
  // v is set only on success. An integer out of range, such as 9223372036854775808, becomes a real
  // instead.
  if (exactinteger(text, v)) {
    e.kind = INTEGER;
    e.integer = v;
  } else {
    e.kind = REAL;
    e.real = std::strtod(text, nullptr);
  }
  return 0;
}

int realvalue(dataelement& e, char* text) {
  fixsign(text);
  e.kind = REAL;
  e.form = NUMBER;
  e.real = std::strtod(text, nullptr);
  return 0;
}

int complexvalue(dataelement& e, char* text) { return hypercomplex(e, text, COMPLEX, false); }
int quaternionvalue(dataelement& e, char* text) { return hypercomplex(e, text, QUATERNION, false); }
int octonionvalue(dataelement& e, char* text) { return hypercomplex(e, text, OCTONION, false); }
int polarcomplexvalue(dataelement& e, char* text) { return hypercomplex(e, text, COMPLEX, true); }
int polarquaternionvalue(dataelement& e, char* text) {
  return hypercomplex(e, text, QUATERNION, true);
}
int polaroctonionvalue(dataelement& e, char* text) { return hypercomplex(e, text, OCTONION, true); }

int binarynumber(dataelement& e, char* text) {
  const char* digits = text + 2;  // past "0#"
  size_t count = std::strlen(digits);
  bool toolong;
  uint64_t v = binaryvalue(digits, count, 64, toolong);
  e.form = BINARY;
  // The kind follows the digits as written, leading zeros included: "0#00000001" is a character,
  // while the same value written with nine digits is an integer.
  if (count <= 8) {
    e.kind = ASCII;
    e.ascii = static_cast<unsigned char>(v);
  } else {
    e.kind = INTEGER;
    e.integer = static_cast<int64_t>(v);
  }
  return toolong ? 809 : 0;
}

int binarycharacter(dataelement& e, char* text) {
  const char* digits = text + 3;  // past "`0#", up to the closing backquote
  bool toolong;
  // The closing backquote must be present, as the - 1 takes it off the count.
  uint64_t v = binaryvalue(digits, std::strlen(digits) - 1, 8, toolong);
  e.kind = ASCII;
  e.form = BINARY;
  e.ascii = static_cast<unsigned char>(v);
  return toolong ? 810 : 0;
}

point scalarpoint(const dataelement& e) {
  point p{};
  p.flags = ISSCALAR | kindflag(e.kind);
  p.elements = 1;
  p.data_pointer = newdata(1);
  cellat(p, 0) = e;
  return p;
}

namespace {

// A literal small integer takes the shared block of its value (sharedcopy), which nothing
// writes or regrows, so that the run may push it without a hold; any other literal a block of
// its own (scalarpoint).
point literalpoint(const dataelement& e) {
  dataelement* shared = sharedcopy(e);
  if (!shared) return scalarpoint(e);
  point p{};
  p.flags = ISSCALAR | HASINTEGER;
  p.elements = 1;
  p.data_pointer = shared;
  return p;
}

}  // namespace

void writeliteral(point*& pc, char* text, converter convert) {
  point* at = slot(pc);
  dataelement e{};
  int error = convert(e, text);
  placeconverted(e, [&] { *at = literalpoint(e); });
  // The point is complete and pc is past it before the error is reported, because exception
  // receives that point's address.
  ++pc;
  if (error) exception(error, nullptr, at);
}

point openlevel(uint32_t shapeflag) {
  point p{};
  p.rank = 1;
  p.flags = shapeflag;
  int64_t none = 0;
  p.shape_pointer = newshape(&none, 1);
  p.depth = 1;
  return p;
}

dataelement* roomfor(dataelement* block, uint32_t n) {
  if (!block) return newdata(n);
  size_t capacity = cellsinbytes(static_cast<size_t>(blocksize(block)));
  if (n <= capacity) return block;
  // With room for 4, asking for 5 grows the block to 8, and asking for 20 grows it to 20. The
  // block may move, so the caller must store the returned pointer.
  size_t grown = std::max<size_t>(n, 2 * capacity);
  return static_cast<dataelement*>(Reallocate(block, cellbytes(grown)));
}

void fitdata(point& p) {
  size_t bytes = cellbytes(p.elements);
  // Only a block of one holder is resized in place; one that others share stays as it is.
  if (p.data_pointer && blockcount(p.data_pointer) == 1 &&
      static_cast<size_t>(blocksize(p.data_pointer)) != bytes)
    p.data_pointer = static_cast<dataelement*>(Reallocate(p.data_pointer, bytes));
}

point openstring() {
  point p = openlevel(ISVECTOR);
  // No character has an index yet; endstring resets this to 0 if the string stays empty.
  p.last = -1;
  return p;
}

void appendcharacter(point& p, unsigned char c, uint16_t form) {
  uint32_t n = p.elements + 1;
  p.data_pointer = roomfor(p.data_pointer, n);
  // Elements of another kind are already present, so adding a character makes the value mixed.
  if (p.flags & (KINDBITS | HASFILE) & ~HASASCII) p.flags |= COMPLEXED;
  p.flags |= HASASCII;
  dataelement& e = cellat(p, n - 1);
  e = dataelement{};
  e.kind = ASCII;
  e.form = form;
  e.ascii = c;
  p.shape_pointer[0].integer = n;
  p.last = static_cast<int32_t>(n - 1);
  p.elements = n;
}

void endstring(point& p) {
  fitdata(p);
  // An empty string never passed through appendcharacter, so its kind is set here.
  p.flags |= HASASCII;
  if (p.elements == 0) {
    p.flags |= ISEMPTY;
    p.last = 0;
  } else if (p.elements == 1) {
    // A single character becomes a scalar, which has no axes, so the shape block goes too. Empty
    // and longer strings remain vectors.
    p.rank = 0;
    p.flags = (p.flags & ~ISVECTOR) | ISSCALAR;
    release(p.shape_pointer);
    p.shape_pointer = nullptr;
    p.depth = 0;
    p.last = 0;
  }
}
