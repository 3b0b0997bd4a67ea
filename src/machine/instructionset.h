// The machine's own instruction cases, installed into the dispatch table by module, and the
// calls (machine/calls.h), which they and the other folders' cases make.
#pragma once

#include "machine/calls.h"
#include "machine/machine.h"

// The machine's own cases into the dispatch table, every other opcode's being notimplemented
// until the folders above this one install theirs; called once at start-up, first
// (installfolders, environment.h).
void installmachine();

void installstack();
void installcontrol();
void installtracing();
void installprimitives();

void installbinding();
void installfunctions();
void installconditions();

// The cases of the point kinds that are not instructions (a name's: machine/binding.h).
stepresult functionliteral(activation& a);  // FUNCTION points
// LABEL points, their position pushed (a label and its JUMP as one step: jumpstep).
stepresult labelpoint(activation& a);

void installrepetition();
// Executes the top as EXECUTE does: a function is called, character text translated and run.
stepresult executetop(activation& a);
// Character text as EXECUTE and ASSEMBLE take it: rank 0 or 1, characters only.
bool ischaracters(const point* p);
// Translates character text on the top sentence by sentence and runs each sentence (nested.cpp).
stepresult executetext(activation& a);
// The case of the instructions accepted without effect, that of the instructions that report an
// implementation restriction (994), and that of every opcode not built (993), which
// installmachine gives each opcode before any folder installs its own; the reference of the
// vocabulary tells them by it.
stepresult accepted(activation& a);
stepresult restricted(activation& a);
stepresult notimplemented(activation& a);

// A mark MARK pushed, and the highest of the run's, or none: COLLECT's, COUNTTOMARK's and
// CLEARTOMARK's.
inline bool ismark(const point* p) { return p->rank == OPERATOR && p->opcode == op::MARK; }
inline point* highestmark(activation& a) {
  for (point* p = a.top; p >= a.base; --p)
    if (ismark(p)) return p;
  return nullptr;
}

// Shared with the empty-operand rule of the dyadic scalar functions.
stepresult discard(activation& a);
stepresult right(activation& a);
