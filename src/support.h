// Support routines: counted strings, the timing line, the printer of values and code, and the
// debugging printers of points and blocks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "refderef.h"

// New counted strings of count 1; a failed allocation reports 27 and unwinds.
char* stringdup(const char* text);
char* stringcat(const char* a, const char* b);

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

// The timing line of option -t, to standard output: the time since prevtime; restarts the
// interval.
void writetime(int32_t kind, int32_t opcode);

// Debugging printers, to standard output.
void detail_type(const char* prefix, uint32_t flags);
void type(uint32_t flags);
int64_t refr(const void* payload);   // the block's count, -777 for none
void* refer(const void* payload);    // the block's header, or none
void at(const point* p);
