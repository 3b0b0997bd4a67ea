// The machine's own instruction cases, installed by module, and the calls (calls.h).
#pragma once

#include "machine/calls.h"
#include "machine/machine.h"

// Called once at start-up, first (installfolders): every other opcode is notimplemented until
// the folders above install theirs.
void installmachine();
void installstack();
void installcontrol();
void installtracing();
void installprimitives();
void installbinding();
void installfunctions();
void installconditions();
void installrepetition();

// The cases of the point kinds that are not instructions (a name's: binding.h).
stepresult functionliteral(activation& a);
stepresult labelpoint(activation& a);

// EXECUTE of the top: a function called, character text translated and run.
stepresult executetop(activation& a);
stepresult executetext(activation& a);
// The cases of the instructions accepted without effect, of those restricted (994) and of every
// opcode not built (993), by which the vocabulary's reference tells them.
stepresult accepted(activation& a);
stepresult restricted(activation& a);
stepresult notimplemented(activation& a);

// A mark MARK pushed, and the highest of the run's, or none.
inline bool ismark(const point* p) { return p->rank == OPERATOR && p->opcode == op::MARK; }
inline point* highestmark(activation& a) {
  for (point* p = a.top; p >= a.base; --p)
    if (ismark(p)) return p;
  return nullptr;
}

// Shared with the empty-operand rule of the dyadic scalar functions.
stepresult discard(activation& a);
stepresult right(activation& a);
