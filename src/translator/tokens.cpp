/*
 * Writes single points of code and holds the state a translation shares; oper moves the caller's
 * position on, endsentence does not.
 */
#include "translator/tokens.h"

#include <cstring>

#include "core/instructions.h"
#include "core/exception.h"
#include "core/printer.h"
#include "core/symtab.h"

point* pctop;
returnentry returnstack[RETURNSTACKSIZE];
uint16_t pcsp;
int64_t funcvars;
uint8_t varstack[VARSTACKSIZE];
uint16_t varsp;
uint8_t nofend;
uint8_t pelmar_op;
bool reachedend;

point* slot(point* pc) {
  if (pc >= pctop) exceptionjump(807);
  return pc;
}

int oper(point*& pc, symtab* symbols, const char* word, uint16_t opcode) {
  // Checked before a block is taken or the name copied, so that a full area abandons with neither
  // held.
  point* at = slot(pc);
  point p{};
  symbol* s = checkmeaning(symbols, word);
  if (s && !pelmar_op) {
    p.rank = VARIABLE;
    p.flags = ISVARIABLE | ISOPERATOR;
    takeblock(s->name);
    p.name = s->name;
    p.opcode = 1;
    p.scope = namescope::SGIG;  // the call keeps the meaning found here
    p.elements = static_cast<uint32_t>(std::strlen(s->name));
    takeblock(symbols);
    p.context = symbols;
    takeblock(s->meaning);
    p.body = s->meaning;
  } else {
    // Serves one word: left set, it would make the next word skip its user's meaning too.
    pelmar_op = 0;
    p.rank = OPERATOR;
    p.flags = ISOPERATOR;
    p.name = stringdup(word);
    p.opcode = opcode;
  }
  *at = p;
  ++pc;
  return p.rank == OPERATOR;
}

// Makes no check against the limit: after a point at pctop - 1, END lands on pctop itself, which
// must be writable.
point* endsentence(point* pc) {
  *pc = point{};
  return pc;
}

point* endinput(point* pc, symtab* symbols) {
  pelmar_op = 1;
  oper(pc, symbols, "", op::ENDPROCESS);
  return endsentence(pc);
}
