// The making of the environment the main loop runs sentences in: the large symbol table and
// its basic context, the system variables and the operand stack, all held in `interp`.
#pragma once

#include "core/refderef.h"
#include "core/symtab.h"

constexpr int STACKPOINTS = 16584;


// Installs every folder's instructions and worker kernels into the dispatch and the kernel
// registry, in the order of the folders (machine, arrays, io, scalar): each folder's install
// registers, beside each instruction, the kernel its jobs run. Once, at start-up, before any
// worker starts.
void installfolders();

// Makes it afresh; false when storage runs out.
bool environment();
// Releases everything it holds, and forgets it, so that nothing it held stays reachable.
void releaseenvironment();
