// The printer of values and code: source form, which the translator reads back, and display form.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/refderef.h"

// Writes a point after the title: source form (17 digits, read back by the translator) when
// exact is set, display form otherwise; indent counts units of three blanks, -1 inside an
// enclosure. Printing only reads the value: an element written demoted (an integral real as an
// integer) stays as it is in its block.
void disass(FILE* stream, const char* title, point p, int32_t indent, uint8_t exact);
// Whether the source form of p reads back as p: the translator holds vector constants nested at
// most 256 levels deep, and none that holds an instruction cell (a function, an address...), so
// p holds none below its top level. SAVE, REMEMBER, DUMPSTACK, WRITE, APPEND and EDIT refuse a
// value that does not read back.
bool readsback(const point& p);
// The bytes that open and close a quoted name.
constexpr char QUOTEOPEN = '\x02', QUOTECLOSE = '\x03';
// Writes a plain name quoted so that it reads back as exactly that name: one that begins like
// a prefixed form ("_u", ".v", "$w") or with the opening byte gets a second opening byte.
// False, with nothing written, for a name holding the closing byte, which no quoted form holds.
bool quotename(FILE* stream, const char* name);
// The mark a name's lookup scope puts before it: "." local, "$" any local, "_" any global.
const char* scopemark(uint8_t scope);
// One point in display form at the top level, with PrintOut set meanwhile.
void dump(FILE* stream, const char* title, point p);
// A point as the trace line before it shows it: a vector's value in source form.
void tracetitle(FILE* stream, const point& p);
// The stack dump file: every value from first to last in source form, one a line, with a
// sentence end after every few hundred values and after the last.
void dumpstack(FILE* stream, point* first, point* last);
