// The environment the main loop runs sentences in: the large symbol table and its basic
// context, the system variables and the operand stack.
#pragma once

#include "core/refderef.h"
#include "core/symtab.h"

constexpr int STACKPOINTS = 16584;

extern hashtable memory;
extern symtab* variables;
extern point quads[8];   // point 2 is #IO, point 6 is #CT
extern point* sp;         // the stack top between sentences

// Makes it afresh; false when storage runs out.
bool environment();
// Releases everything it holds, and forgets it, so that nothing it held stays reachable.
void releaseenvironment();
