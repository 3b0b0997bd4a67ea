// Literal values of program text: numbers in every form, binary numbers and characters, strings.
// Each converter fills one data element from the token text and returns an error code to report
// (0 when none); the token text may be rewritten in place.
#pragma once

#include "core/refderef.h"

using converter = int (*)(dataelement& e, char* text);

// Turns every high minus (0xAF) of the text into "-".
void fixsign(char* text);

// The value of an integer's text (sign, digits, an optional exponent of "E" or "e", an optional
// "+" and digits; the sign already fixed), exactly, when it lies in -2^63 to 2^63 - 1.
bool exactinteger(const char* text, int64_t& v);
int integervalue(dataelement& e, char* text);
int realvalue(dataelement& e, char* text);
int complexvalue(dataelement& e, char* text);
int quaternionvalue(dataelement& e, char* text);
int octonionvalue(dataelement& e, char* text);
int polarcomplexvalue(dataelement& e, char* text);
int polarquaternionvalue(dataelement& e, char* text);
int polaroctonionvalue(dataelement& e, char* text);
int binarynumber(dataelement& e, char* text);     // "0#" digits; 809 when too long
int binarycharacter(dataelement& e, char* text);  // "`0#" digits "`"; 810 when too long

// Places an element a converter made, by `place`; should placing it be refused storage, what
// the conversion made for it (an octonion's component block) is let go first.
template <typename F>
void placeconverted(dataelement& e, F&& place) {
  try {
    place();
  } catch (...) {
    dereferencedataelems(&e, 1);
    throw;
  }
}

// A scalar point holding the element in a new data block.
point scalarpoint(const dataelement& e);
// Writes the literal of text as a scalar at the write position, then reports any error with it.
void writeliteral(point*& pc, char* text, converter convert);

// A vector under construction, without elements yet: rank 1, depth 1, the given shape flag.
point openlevel(uint32_t shapeflag);
// The data block of a value under construction, with room for at least n elements. A full block
// doubles, so that a literal of n elements costs O(n) copies whether or not the allocator can
// grow a block in place; fitdata gives back the room left over once the value is complete.
dataelement* roomfor(dataelement* block, uint32_t n);
void fitdata(point& p);
// A string under construction: the empty character vector, a character appended, the end.
point openstring();
void appendcharacter(point& p, unsigned char c, uint16_t form);
void endstring(point& p);
