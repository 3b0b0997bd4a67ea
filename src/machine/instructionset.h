// The machine's own instruction cases, installed into the dispatch table by module.
#pragma once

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

// Calls the FUNCTION value on the top, which it takes off the stack.
stepresult callfunction(activation& a);
// Whether a value met through a name is a verb that callverb calls as it stands: one the push
// and the call of a copy would not refuse.
bool callsverb(const activation& a, const point& value);
// Calls such a verb as if a copy of it had been pushed and called, without the copy.
stepresult callverb(activation& a, const point& value);
// Calls f with the top n values as its arguments, or over the whole stack when n is negative.
stepresult invoke(activation& a, const point& f, int n);
// The context a run of f's body takes: a function with a table of its own has it pushed onto
// the caller's context, which the caller's run pops when it ends.
symtab* callcontext(activation& a, const point& f);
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
// Joins a pending worker job before a value on the stack is read or moved.
inline void join() {
  if (processors > 1) wait_for_coprocessors();
}

// Shared with the empty-operand rule of the dyadic scalar functions.
stepresult discard(activation& a);
stepresult right(activation& a);
