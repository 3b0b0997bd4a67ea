// Function definitions: a header opens a body that the following words are written into, ";"
// or FUNCTIONEND closes it, and the end of a sentence closes every definition still open.
#pragma once

#include "core/refderef.h"

struct symtab;

// The translation's current code: the write position, the first point of the code being
// written (the origin of label positions) and the context names are bound in.
struct codeposition {
  point*& pc;
  point*& start;
  symtab*& symbols;
};

// A header as matched, its counts read from the text; a count out of range refuses it.
void opendefinition(codeposition at, const char* text);
// Closes the innermost definition with a FUNCTIONEND point named by the closing word.
void closedefinition(codeposition at, const char* word);
// "." and END (and a line feed in the one-line modes): the END point of the sentence.
point* sentenceend(codeposition at, const char* word);
// The end of the input: open definitions are finished, then ENDPROCESS and END.
point* inputend(codeposition at);
// An abandoned translation lets go of the contexts its levels' local names made, from the one
// in force (`symbols`) out to the one the translation began in; its points let go of theirs.
void abandoncontexts(symtab* symbols);
// A sentence's code of `written` points, its END point among them, that is not a function literal
// (ASSEMBLE's) made a function over the whole stack: the block becomes its body, its header
// copy, its points, FUNCTIONEND and END.
point assembled(point* code, int64_t written);
