// The printer of values and code: source form, which the translator reads back, and display form.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/refderef.h"

// Writes a point after the title: source form (17 digits, read back by the translator) when
// exact is set, display form otherwise; indent counts units of three blanks, -1 inside an
// enclosure. Printing may demote elements in the value's own data block.
void disass(FILE* stream, const char* title, point p, int32_t indent, uint8_t exact);
// The mark a name's lookup scope puts before it: "." local, "$" any local, "_" any global.
const char* scopemark(uint16_t aux);
// One point in display form at the top level, with PrintOut set meanwhile.
void dump(FILE* stream, const char* title, point p);
// The stack dump file: every point from first to last in source form, one a line, then ".".
void dumpstack(FILE* stream, point* first, point* last);
