// The translator: its entry `fill`, the state that one translation keeps, and the routines the
// scanner's rules write points with.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/refderef.h"

struct symtab;

// Every code area holds this many points: at most 1024 of a programme and its END point.
constexpr int64_t CODEPOINTS = 1025;
constexpr int64_t RETURNSTACKSIZE = 16584;
constexpr int64_t VARSTACKSIZE = 512;

// What one level of nesting (a definition, a vector constant) saves of the level around it.
struct returnentry {
  point* pc;         // where the level's own point lies in the enclosing code
  point* pctop;      // the enclosing code's write limit
  int64_t funcvars;  // the enclosing definition's number of locals
  symtab* symbols;   // the context in force when the level opened
  point* start;      // the first code point of the level
};

// Points are written only below this limit; reaching it abandons the translation (807).
extern point* pctop;
extern returnentry returnstack[RETURNSTACKSIZE];
extern uint16_t pcsp;       // first free entry of returnstack: 1 at the top level
extern int64_t funcvars;    // locals of the innermost open definition
extern uint8_t varstack[VARSTACKSIZE];
extern uint16_t varsp;
extern uint8_t nofend;      // a sentence end is finishing a definition
extern uint8_t pelmar_op;   // "::" was read: the next word is the primitive
extern bool reachedend;     // the sentence's end, or the input's, has been read

// Translates one sentence into code (CODEPOINTS points) from the text *text when text is given,
// else from the stream in. mode 0 ends at "." or END, 1 also at a line feed, 2 at a line feed
// with an ENDPROCESS point while stepping. Returns the points written including END, or 0 when
// the translation was abandoned; what an abandoned translation wrote has been released already,
// and from a stream the rest of its sentence has been read and thrown away, so that none of the
// sentence runs. A given text pointer is moved past what the scanner consumed.
int64_t fill(point* code, symtab* symbols, point* quads, FILE* in, char** text, int32_t mode);

// The write position checked against the limit: reports 807 and abandons when it is reached.
point* slot(point* pc);
// Writes the word as instruction opcode, or as a call of the user's meaning of the word.
// Returns 1 for an OPERATOR point, 0 for a call point.
int oper(point*& pc, symtab* symbols, const char* word, uint16_t opcode);
// Writes the END point that closes the sentence and returns its address.
point* endsentence(point* pc);
// The end of the input: ENDPROCESS, whatever the user bound to its name, and END.
point* endinput(point* pc, symtab* symbols);
