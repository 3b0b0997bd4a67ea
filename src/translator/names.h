// Names in program text: the lookup prefixes, addresses, labels, local variables and comments.
// Each writes one point at the write position and advances it.
#pragma once

#include <cstddef>

#include "core/refderef.h"

struct symtab;

// The lookup forms of a name: none (a plain name), or the byte of its prefix.
enum : char { PLAIN = 0, ANYGLOBAL = '_', ANYLOCAL = '$', LOCALONLY = '.' };

// A name use, or with `address` its address ("@"). `symbols` may become a context of its own.
void writename(point*& pc, symtab*& symbols, char prefix, bool address, const char* name);
// The text between the bytes 0x02 and 0x03 (without them): a leading prefix byte followed by a
// letter or "_" chooses that lookup form; a second 0x02 first makes the rest a plain name as
// it stands. The empty name is refused.
void quotedname(point*& pc, symtab*& symbols, bool address, const char* text);
// "%name" defines a label at the point written next; "@%name" uses it. `start` is the first
// point of the code being written, the origin of label positions.
void labeldefinition(point*& pc, point* start, symtab*& symbols, const char* name);
void labeluse(point*& pc, symtab*& symbols, const char* name);
// "&n" and "@&n": text is what follows the "&".
void localvariable(point*& pc, char* text, bool address);
// A comment's text becomes a NOOP point that the printer writes back between double quotes.
void comment(point*& pc, const char* text);

// The plain name or the comment being read, a piece at a time.
void namebegin(const char* text, size_t length);
void nameappend(const char* text, size_t length);
const char* namedone();

// A context stored in a point takes a hold on it; one without a table is first given its basic
// context's table.
symtab* heldcontext(symtab* context);
// The innermost definition's header copy, or none at the top level.
point* headercopy();
// Notes a name use in a definition: 1 when it was not resolved while translating.
void recordname(uint8_t unresolved);
