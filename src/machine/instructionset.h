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

// Where the function value a call runs stands, and what the call does with its hold on it. The
// end of the run and a refusal before it (too few arguments, 800; too deep, 806) alike:
enum class callhold : uint8_t {
  // The caller holds the value off the stack and lets go of it itself (LOOP and REPEAT, with
  // the activation of their turns, REMEMBER): the call takes and gives up nothing.
  caller,
  // The value is on the top, above its arguments, as an instruction's operand (EXECUTE, YIELDTO,
  // DIP, REMEMBER of a function it must not remember): the call takes it off; a refused call
  // puts it back, the end of the run lets it go.
  operand,
  // The value is on the top, pushed by the machine for its name or its literal: the push and
  // the call are one word to its user, so a refused call lets it go as the end of the run does,
  // and the stack stands as before the word.
  pushed,
  // The value is a name's meaning, a verb called where it is bound (see callsverb): the run holds
  // the body alone, which a rebinding of the name during the run would let go of.
  named,
};
// Calls the function value f with the top n values as its arguments (those below f itself when
// f is on the top), or over the whole stack when n is negative. `turn` is the activation of f's
// runs that callof made, for a caller that calls f at every turn; without it the call makes one.
stepresult call(activation& a, const point& f, int n, callhold hold, activation* turn = nullptr);
activation callof(const activation& a, const point& f);
// The FUNCTION value on the top as an operand: call(a, *a.top, its arguments, operand).
stepresult callfunction(activation& a);
// Whether a value met through a name is a verb called as it stands (callhold::named): one whose
// arguments are there, with room on the stack for the copy a push would make; any other is
// pushed, and called as pushed when it is a verb.
inline bool callsverb(const activation& a, const point& value) {
  return value.rank == FUNCTION && (value.body[0].flags & ISOPERATOR) && a.top < stacktop &&
         (value.arguments <= 0 || holds(a, value.arguments));
}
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
