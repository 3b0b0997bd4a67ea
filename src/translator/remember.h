// The bindings of the symbol tables as program text, and the listings of names.
#pragma once

#include <cstdio>

#include "core/refderef.h"

struct symtab;

// Writes every binding with a value along the chain from `context` outward: the value in
// source form, its name's address and SET, a sentence end after at most 257 bindings (fewer
// when names are spelled for AT, so that each sentence fits a code buffer) and after each
// table, and a last sentence end.
void remember(FILE* stream, symtab* context);
// Whether every binding remember writes reads back: false when a value is nested deeper than
// the translator reads.
bool rememberable(symtab* context);
// Appends to the vector at the stack top the names of the context's own table that begin with
// the byte `first`, each as a character vector, in the order of the table.
void list_symbols(point** top, symtab* context, char first);
