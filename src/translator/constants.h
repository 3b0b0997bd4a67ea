// Literal values built while translating: named constants, vector constants (nested, holding
// strings, or enclosed) and the shape lists that give a string or a vector its extents.
#pragma once

#include "translator/literals.h"
#include "core/refderef.h"

// Where the scanner goes after a literal is complete.
enum class after { TOPLEVEL, INVECTOR };

// Clears the nesting record at the start of a translation.
void resetvectors();
// True while a nested vector or string is being built inside a vector constant.
bool nestedliteral();
// An abandoned translation lets go of the nested levels still open: their boxes are not yet
// part of the value around them.
void abandonvectors();

// A named constant at the top level ("#PI", "-#E", "T", "#NIL", ...) written at the write position.
void namedconstant(point*& pc, const char* word);
// The same word as an element of the vector being built at the write position.
void namedelement(point* vector, const char* word);
// The makers the derived forms and the constants share.
void named_constant(point* p, int32_t kind, uint16_t form, uint16_t attributes, const char* name);
void named_vector_constant(point* p, uint32_t kindflag, int32_t kind, uint16_t form,
                           uint16_t attributes, const char* name);
void constant(point* p, int32_t kind);

// "(" at the top level, or a backquote and "(" for an enclosure, written at the write position.
void openvector(point*& pc, bool enclosure);
// A number literal as an element of the vector at the write position.
void numberelement(point* vector, char* text, converter convert);
// A character element: the byte between quotes, of form BINARY when written in binary.
void characterelement(point* vector, unsigned char c, uint16_t form = 0);
// "(" or "'" inside a vector: the write position moves to the new nested value's box.
void nestvector(point*& pc);
void neststring(point*& pc);
// The end of the literal at the write position (after ")" or the closing quote): the write
// position moves past it or back to the vector around it.
after completeliteral(point*& pc);
// ")" marks the vector at the write position complete; completion follows unless a shape list does.
void closevector(point* vector);

// A shape list for the literal at the write position: "[" extents "]".
void beginshape();
void addextent(char* text);
void endshape(point* literal);

// The end of the input inside a literal: every open level is completed as it stands, so that
// the write position returns to the top level, past the literal (the innermost level is ended
// already).
void finishliterals(point*& pc);
