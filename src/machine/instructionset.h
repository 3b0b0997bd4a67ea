// The machine's own instruction cases, installed into the dispatch table by module.
#pragma once

#include "core/symtab.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"

// Fills the dispatch table; called once at start-up.
void installinstructions();

void installstack();
void installcontrol();
void installprimitives();
void installarrays();
void installstructure();

void installbinding();
void installfunctions();
void installconditions();

// The cases of the point kinds that are not instructions.
stepresult namepoint(activation& a);        // ADDRESS and VARIABLE points
stepresult functionliteral(activation& a);  // FUNCTION points
stepresult labelpoint(activation& a);       // LABEL points

// Calls the FUNCTION value on the top, which it takes off the stack. A call refused before its
// run leaves the value there, as the operand of the instruction that called it (EXECUTE, YIELD,
// DIP, LOOP).
stepresult callfunction(activation& a);
// Calls a verb the machine has just pushed for its name or its literal: the push and the call are
// one word to its user, so a refused call gives the value up, as an error that unwinds the call
// does, and the stack stands as before the word.
stepresult callpushed(activation& a);
// Whether a value met through a name is a verb that callverb calls as it stands: one whose
// arguments are there, with room on the stack for the copy a push would make.
inline bool callsverb(const activation& a, const point& value) {
  return value.rank == FUNCTION && (value.body[0].flags & ISOPERATOR) && a.top < stacktop &&
         (value.arguments <= 0 || holds(a, value.arguments));
}
// Calls such a verb as callpushed calls a pushed copy of it, without the copy.
stepresult callverb(activation& a, const point& value);
// Calls f with the top n values as its arguments, or over the whole stack when n is negative.
stepresult invoke(activation& a, const point& f, int n);
// The same with c, the activation of f's runs that callof made, for a caller that calls f at
// every turn.
activation callof(const activation& a, const point& f);
stepresult invokeagain(activation& a, activation& c, const point& f, int n);
// The context a run of f's body takes: a function with a table of its own has it pushed onto
// the caller's context, which the caller's run pops when it ends. In line: every call asks.
inline symtab* callcontext(activation& a, const point& f) {
  // The FUNCTIONEND point of a body of `elements` + 1 points stands just before its END point.
  const point& end = f.body[f.elements - 1];
  if (end.context && end.context->table) a.symbols = pushtable(a.symbols, end.context->table);
  return a.symbols;
}
void installrepetition();
void installeach();
void installmask();
// Executes the top as EXECUTE does: a function is called, character text translated and run.
stepresult executetop(activation& a);
// Character text as EXECUTE and ASSEMBLE take it: rank 0 or 1, characters only.
bool ischaracters(const point* p);
// Translates character text on the top sentence by sentence and runs each sentence.
stepresult executetext(activation& a);
void installtext();
// The terminal, program files, workspaces and file values.
void installinputoutput();
// The case of the instructions accepted without effect, and that of the instructions that
// report an implementation restriction (994); the reference of the vocabulary tells them by it.
stepresult accepted(activation& a);
stepresult restricted(activation& a);

// Shared with the empty-operand rule of the dyadic scalar functions.
stepresult discard(activation& a);
stepresult right(activation& a);
