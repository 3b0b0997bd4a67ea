// The machine's own instruction cases, installed into the dispatch table by module.
#pragma once

#include "machine.h"

// Fills the dispatch table; called once at start-up.
void installinstructions();

void installstack();
void installcontrol();
void installprimitives();

// Shared with the empty-operand rule of the dyadic scalar functions.
stepresult discard(activation& a);
stepresult right(activation& a);
